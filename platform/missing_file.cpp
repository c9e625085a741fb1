// The full path and the reason for a file the door did not find, for the sysop's lines.
#include "platform/missing_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace lintelkit {

std::string FullPath(const std::string& linuxPath) {
  if (linuxPath.empty() || linuxPath[0] == '/') return linuxPath;
  char here[4096];
  if (!getcwd(here, sizeof here)) return linuxPath;
  std::string_view relative = linuxPath;
  while (relative.substr(0, 2) == "./") relative.remove_prefix(2);
  std::string full = here;
  if (relative == "." || relative.empty()) return full;
  if (full.back() != '/') full += '/';
  full.append(relative);
  return full;
}

std::string MissingFileText(const std::string& linuxPath) {
  std::string text = "cannot open " + FullPath(linuxPath) + ": ";
  struct stat info {};
  if (linuxPath.empty()) return text + std::strerror(ENOENT);
  if (stat(linuxPath.c_str(), &info) == 0) return text + (S_ISDIR(info.st_mode) ? "is a directory" : "not a file to read");
  return text + std::strerror(errno);
}

}  // namespace lintelkit

// The one resolver that turns DOS-style paths into paths on a case-sensitive Linux file system.
#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/program_names.h"

namespace lintelkit {

namespace {

bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

char AsciiLower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

// Case folding covers the ASCII letters only: code page 437 text is never converted.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The entry of directory that matches name: the name itself when it exists, otherwise the
// first (in byte order) of the entries equal to it ignoring case. Empty when there is none.
std::string MatchEntry(const std::string& directory, const std::string& name) {
  const std::string exact = directory.empty() ? name : directory + "/" + name;
  if (Exists(exact)) return name;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return {};
  std::string best;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (EqualIgnoringCase(candidate, name) && (best.empty() || candidate < best)) best = candidate;
  }
  closedir(dir);
  return best;
}

void Append(std::string& path, std::string_view component) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += component;
}

}  // namespace

std::string ResolveDosPath(std::string_view dosPath) {
  std::string resolved;
  if (dosPath.size() >= 2 && dosPath[1] == ':' &&
      ((dosPath[0] >= 'A' && dosPath[0] <= 'Z') || (dosPath[0] >= 'a' && dosPath[0] <= 'z'))) {
    const char letter = static_cast<char>(dosPath[0] & ~0x20);
    const std::string variable = ProgramVariable(std::string("DRIVE_") + letter);
    dosPath.remove_prefix(2);
    resolved = EnvironmentValue(variable);
  }
  if (resolved.empty() && !dosPath.empty() && IsSeparator(dosPath.front())) resolved = "/";

  // Once a component does not exist, the ones after it cannot either: they keep their names.
  bool searching = true;
  size_t start = 0;
  while (start <= dosPath.size()) {
    size_t end = start;
    while (end < dosPath.size() && !IsSeparator(dosPath[end])) ++end;
    const std::string component(dosPath.substr(start, end - start));
    start = end + 1;
    if (component.empty()) continue;
    if (searching && component != "." && component != "..") {
      std::string match = MatchEntry(resolved, component);
      if (match.empty()) {
        searching = false;
        Append(resolved, component);
      } else {
        Append(resolved, match);
      }
    } else {
      Append(resolved, component);
    }
  }
  return resolved;
}

bool DosFileExists(std::string_view dosPath) {
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) return false;
  struct stat info;
  // The directory search looks for files: a directory of that name is not one.
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace lintelkit

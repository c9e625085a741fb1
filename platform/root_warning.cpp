// Whether a program runs as root in another user's directory, and what it tells the sysop then.
#include "platform/root_warning.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/missing_file.h"
#include "platform/system_log.h"

namespace lintelkit {

std::string RootWarningText(uid_t effectiveUser, uid_t owner, const std::string& ownerName,
                            const std::string& fullDirectory) {
  if (effectiveUser != 0 || owner == 0) return "";
  return "running as root in " + fullDirectory + ", which belongs to " + ownerName +
         ": the files made now belong to root and lock " + ownerName + " out (run it as " + ownerName +
         ": runuser -u " + ownerName + " -- ...)";
}

void WarnToolRunAsRoot(const std::string& program) {
  const std::string warning = RootInOthersDirectoryWarning(".");
  if (warning.empty()) return;
  std::fprintf(stderr, "%s: warning: %s\n", program.c_str(), warning.c_str());
  SetSystemLogIdentity(program);
  WriteSystemLog(warning, LogPriority::Warning);
}

std::string RootInOthersDirectoryWarning(const std::string& directory) {
  const uid_t effective = geteuid();
  struct stat info {};
  // The user is tested first, so a program that is not root never looks at the directory.
  if (effective != 0 || stat(directory.c_str(), &info) != 0) return "";
  // The number stands in for the name when the owner has no account entry: uid 1005 then reads
  // "belongs to 1005".
  std::string name = std::to_string(info.st_uid);
  passwd entry {};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // A missing entry also returns 0, with found left null, so both are tested. pw_name points into
  // buffer and is copied while that still exists; a buffer too small gives an error and keeps the
  // number.
  if (getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    name = found->pw_name;
  // A directory of root's own gets this far and is turned into "" by RootWarningText.
  return RootWarningText(effective, info.st_uid, name, FullPath(directory));
}

}  // namespace lintelkit

// The warning for a program that runs as root in a directory another user owns.
#pragma once

#include <string>
#include <sys/types.h>

namespace lintelkit {

// The files a program run as root makes in another user's directory belong to root, and that
// user (the board's, as a rule) may then not write them: the next call fails. Returns the
// warning for the directory, or "" when the program does not run as root or the directory is
// root's own (or cannot be looked at).
std::string RootInOthersDirectoryWarning(const std::string& directory = ".");

// For a sysop's tool: the warning for the current directory, if there is one, on standard error
// ("program: warning: running as root in ...") and in the system log under the program's name.
void WarnToolRunAsRoot(const std::string& program);

// The same from given facts: the effective user, and the directory's owner with its name.
std::string RootWarningText(uid_t effectiveUser, uid_t owner, const std::string& ownerName,
                            const std::string& fullDirectory);

}  // namespace lintelkit

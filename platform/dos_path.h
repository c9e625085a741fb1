// DOS-style paths on a case-sensitive Linux file system.
#pragma once

#include <string>
#include <string_view>

namespace lintelkit {

// Resolves a DOS-style path to a Linux path. "\" and "/" both separate; a drive prefix such
// as "C:" maps to $<prefix>_DRIVE_C (TRIVOLANT_DRIVE_C for the game) when set and is otherwise dropped; each existing
// component is matched exactly first, then ignoring case (several case-insensitive matches:
// the first in sorted order). Components that do not exist keep the name as given, so a file
// that is created takes the name as given in the directory that resolved.
std::string ResolveDosPath(std::string_view dosPath);

// The directory search that tests whether a file exists (same resolver).
bool DosFileExists(std::string_view dosPath);

}  // namespace lintelkit

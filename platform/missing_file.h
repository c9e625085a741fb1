// What the sysop is told about a file the door did not find: its full path and the reason.
#pragma once

#include <string>

namespace lintelkit {

// The path as the sysop finds it from anywhere: a relative one gets the current directory in
// front ("" stays "").
std::string FullPath(const std::string& linuxPath);

// "cannot open /full/path: No such file or directory" (or the reason the system gives, or
// "is a directory"), for a file that the door's existence check did not find.
std::string MissingFileText(const std::string& linuxPath);

}  // namespace lintelkit

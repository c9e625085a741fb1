// The system log (syslog(3), facility user): where a door's errors and notes reach the sysop
// when standard error may be the caller's line.
#pragma once

#include <string_view>

namespace lintelkit {

// Sends one line to the system log under the program's name with its process number
// (e.g. "trivolant[4711]: node 3: cannot open ..."), at priority err unless told otherwise.
enum class LogPriority { Error, Warning, Notice };
void WriteSystemLog(std::string_view line, LogPriority priority = LogPriority::Error);

// The name the lines go under; set once at start (argv[0] without its directory).
void SetSystemLogIdentity(std::string_view programName);

}  // namespace lintelkit

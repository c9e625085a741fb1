// Terminal types: whether this system has a description of one.
#pragma once

#include <string>

namespace lintelkit {

// True when the terminal database describes terminalType (descriptor: the terminal it is for).
bool TerminalTypeKnown(const std::string& terminalType, int descriptor);

}  // namespace lintelkit

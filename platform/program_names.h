// The names a program on the kit goes by: the prefix of its environment variables and the
// name of its console sockets. The program gives them; the kit itself names no product.
#pragma once

#include <string>
#include <string_view>

namespace lintelkit {

struct ProgramNames {
  // Settings from the environment: "<prefix>_COM<n>" (device of serial port n),
  // "<prefix>_DRIVE_<X>" (directory of DOS drive X:), "<prefix>_CONSOLE" (the sysop's
  // terminal), "<prefix>_CONSOLE_DIR" (the directory of the console sockets).
  std::string environmentPrefix = "LINTELKIT";
  // The attachable console of node N listens on "<socketName>-node<N>.sock".
  std::string socketName = "lintelkit";
};

// Set once by the program before it makes its platform; read by the platform's parts.
void SetProgramNames(ProgramNames names);
const ProgramNames& CurrentProgramNames();
// The environment variable "<prefix>_<suffix>" of the current names.
std::string ProgramVariable(std::string_view suffix);

// The value of an environment variable, "" when it is not set. Every part of the kit reads
// the environment through this (or through Platform::Environment, which tests may replace).
std::string EnvironmentValue(std::string_view name);

}  // namespace lintelkit

// Trivolant's names on the kit: TRIVOLANT_COM<n>, TRIVOLANT_DRIVE_<X>, TRIVOLANT_CONSOLE,
// TRIVOLANT_CONSOLE_DIR, and the console sockets trivolant-node<N>.sock.
#pragma once

#include "platform/program_names.h"

namespace trivolant {

inline lintelkit::ProgramNames ProgramNames() {
  lintelkit::ProgramNames names;
  names.environmentPrefix = "TRIVOLANT";
  names.socketName = "trivolant";
  return names;
}

}  // namespace trivolant

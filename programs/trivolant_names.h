// Trivolant's names on the kit: TRIVOLANT_COM<n>, TRIVOLANT_DRIVE_<X>, TRIVOLANT_CONSOLE,
// TRIVOLANT_CONSOLE_DIR, and the console sockets trivolant-node<N>.sock; and the release's
// version and licence that every program's --version gives.
#pragma once

#include <string_view>

#include "platform/program_names.h"

namespace trivolant {

inline constexpr std::string_view kVersion = TRIVOLANT_VERSION;
// Under the version line of every program's --version.
inline constexpr std::string_view kLicence = TRIVOLANT_COPYRIGHT "\n" TRIVOLANT_LICENCE "\n";

inline lintelkit::ProgramNames ProgramNames() {
  lintelkit::ProgramNames names;
  names.environmentPrefix = "TRIVOLANT";
  names.socketName = "trivolant";
  return names;
}

}  // namespace trivolant

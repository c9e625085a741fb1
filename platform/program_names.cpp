// The program's names for its environment variables and sockets, and the environment itself.
#include "platform/program_names.h"

#include <cstdlib>

namespace lintelkit {

namespace {

// The process's names: one program per process.
ProgramNames& Names() {
  static ProgramNames names;
  return names;
}

}  // namespace

void SetProgramNames(ProgramNames names) { Names() = std::move(names); }
const ProgramNames& CurrentProgramNames() { return Names(); }

std::string ProgramVariable(std::string_view suffix) {
  std::string name = Names().environmentPrefix;
  name += '_';
  name.append(suffix);
  return name;
}

std::string EnvironmentValue(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? value : "";
}

}  // namespace lintelkit

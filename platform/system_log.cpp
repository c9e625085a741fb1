// Lines for the system log: syslog(3) with the program's name, its process number and the
// user facility, so that `journalctl -t NAME` or a syslog file shows them.
#include "platform/system_log.h"

#include <syslog.h>

#include <cerrno>

#include <string>

namespace lintelkit {
namespace {

struct SystemLogState {
  // openlog keeps the pointer: the text lives here. Until a program names itself, the name
  // it was started by.
  std::string identity = program_invocation_short_name;
  bool opened = false;                 // openlog has been called with identity
};

SystemLogState& State() {
  static SystemLogState state;
  return state;
}

int PriorityValue(LogPriority priority) {
  switch (priority) {
    case LogPriority::Error: return LOG_ERR;
    case LogPriority::Warning: return LOG_WARNING;
    case LogPriority::Notice: return LOG_NOTICE;
  }
  return LOG_ERR;
}

}  // namespace

void SetSystemLogIdentity(std::string_view programName) {
  SystemLogState& state = State();
  if (state.opened) closelog();
  state.identity.assign(programName);
  state.opened = false;
}

void WriteSystemLog(std::string_view line, LogPriority priority) {
  SystemLogState& state = State();
  if (!state.opened) {
    openlog(state.identity.c_str(), LOG_PID | LOG_NDELAY, LOG_USER);
    state.opened = true;
  }
  syslog(PriorityValue(priority), "%.*s", static_cast<int>(line.size()), line.data());
}

}  // namespace lintelkit

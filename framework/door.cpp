// The door's process-wide state and the program entry that every end unwinds to.
#include "framework/door.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

namespace lintelkit {

Door door;

void ResetDoor(Platform* platform) {
  door = Door{};
  door.platform = platform;
  if (platform) door.callClock = CallClock(&platform->clock());
  if (platform) door.CommandTail = platform->commandTail();
}

namespace {

// The error number the report gives an exception that is not a run-time error of the kit:
// the nearest of the classic names, or 51 (an internal error, "Undefined error" in the
// report) for any other.
int ErrorNumberOf(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error)) return 7;  // Out of Memory
  if (dynamic_cast<const std::out_of_range*>(&error) || dynamic_cast<const std::length_error*>(&error))
    return 9;  // Subscript out of range
  if (dynamic_cast<const std::overflow_error*>(&error) || dynamic_cast<const std::range_error*>(&error))
    return 6;  // Overflow
  if (dynamic_cast<const std::invalid_argument*>(&error) || dynamic_cast<const std::domain_error*>(&error))
    return kIllegalFunctionCall;
  return kInternalError;
}

// The exception's type as the sysop reads it ("std::invalid_argument").
std::string TypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

void CloseDoorFiles() {
  door.configFile = TextFile{};
  // Taken off the list before they run: a hook that ends the door (an error report) is not
  // run a second time on the way out.
  while (!door.exitHooks.empty()) {
    const std::function<void()> hook = std::move(door.exitHooks.front());
    door.exitHooks.erase(door.exitHooks.begin());
    if (hook) hook();
  }
}

int RunDoor(Platform& platform, const std::function<void()>& body) {
  ResetDoor(&platform);
  int exitCode = kExitNormal;
  try {
    try {
      body();
    } catch (const RuntimeError& error) {
      ReportError(error.code, error.location, error.what());
    } catch (const DoorEnd&) {
      throw;
    } catch (const std::exception& error) {
      // Any other exception that leaves the door ends it as a run-time error does.
      ReportError(ErrorNumberOf(error), 0, TypeName(typeid(error)) + ": " + error.what());
    } catch (...) {
      ReportError(kInternalError, 0, "an exception of unknown type");
    }
  } catch (const DoorEnd& end) {
    exitCode = end.exitCode;
  } catch (...) {
    // The report itself failed: the door still ends as after an error, and says so.
    platform.TellSysop("the error report failed; the door ends without it");
    exitCode = kExitAfterError;
  }
  // Everything still open is closed in order: files first, then the caller's line.
  CloseDoorFiles();
  platform.serial().Close();
  platform.console().Show(platform.screen());
  return exitCode;
}

}  // namespace lintelkit

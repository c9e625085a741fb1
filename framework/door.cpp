// The door's process-wide state and the program entry that every end unwinds to.
#include "framework/door.h"

#include <utility>

namespace lintelkit {

Door door;

void ResetDoor(Platform* platform) {
  door = Door{};
  door.platform = platform;
  if (platform) door.CommandTail = platform->commandTail();
}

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
  int exitCode = 0;
  try {
    try {
      body();
    } catch (const RuntimeError& error) {
      ReportError(error.code, error.location, error.what());
    }
  } catch (const DoorEnd& end) {
    exitCode = end.exitCode;
  }
  // Everything still open is closed in order: files first, then the caller's line.
  CloseDoorFiles();
  platform.serial().Close();
  platform.console().Show(platform.screen());
  return exitCode;
}

}  // namespace lintelkit

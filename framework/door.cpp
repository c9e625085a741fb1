// The door's process-wide state and the program entry that every end unwinds to.
#include "framework/door.h"

namespace lintelkit {

Door door;

void ResetDoor(Platform* platform) {
  door = Door{};
  door.platform = platform;
  if (platform) door.callClock = CallClock(&platform->clock());
  if (platform) door.CommandTail = platform->commandTail();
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
  door.configFile = TextFile{};
  if (door.closeGameFiles) door.closeGameFiles();
  platform.serial().Close();
  platform.console().Show(platform.screen());
  return exitCode;
}

}  // namespace lintelkit

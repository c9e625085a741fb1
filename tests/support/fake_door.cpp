// A door on the tests' fake platform.
#include "tests/support/fake_door.h"

#include <utility>

#include "platform/clock.h"

namespace lintelkit::testing {

// Points the global door state at a fake platform for as long as a FakeDoor lives; the destructor
// resets it with null while the platform member still exists. BeginRemoteCall works through that
// global, so it needs a platform in place before it runs.
FakeDoor::FakeDoor(std::string commandTail) : platform(std::move(commandTail)) {
  ResetDoor(&platform);
}
FakeDoor::~FakeDoor() { ResetDoor(nullptr); }

int RunFakeDoor(FakePlatform& platform, const std::function<void()>& body) {
  return RunDoor(platform, body);
}

void BeginRemoteCall(int16_t ansi) {
  CallRecord& call = door.call;
  call.LocalMode = 0;
  call.ScreenDisplay = -1;
  call.AnsiEnabled = call.ColorEnabled = ansi;
  call.ConnectSpeed = "38400";
  call.BbsName = "Test BBS";
  call.UserName = "Jo Caller";
  call.NodeNumber = 1;
  door.platform->NameNodeInSysopLines(1);
  call.DropFileKind = 5;  // a kind with nothing to write back
  call.MinutesLeft = 60;
  door.callClock.Start();
  // Read from the call clock, so this has to follow its Start.
  call.DoorStartMinute = call.LogonMinute = MinuteOfDay(door.callClock);
  DrawStatusLine();
  door.LastKeyTime = ClockSeconds();
  SerialDriver& serial = door.platform->serial();
  serial.Open(LinkOpenRequest{});
  // The handler is in place before carrier events are switched on.
  serial.SetCarrierHandler(OnCarrierLost);
  serial.EnableCarrierEvent(true);
}

}  // namespace lintelkit::testing

// The time watch of every input pass (idle timeout, time limit, port refresh), the clock
// reading all timers share, and the carrier-loss handler.
#include <algorithm>
#include <array>
#include <string>

#include "text/numbers.h"
#include "framework/door.h"

namespace lintelkit {

namespace {

constexpr int32_t kSecondsPerDay = 86400;

// Idle times (first and last second, both included) at which the caller's port is closed and
// opened again.
struct RefreshWindow {
  int32_t first, last;
};
constexpr std::array<RefreshWindow, 2> kPortRefreshWindows = {{{50, 55}, {110, 115}}};

// The door's text, or "Keyboard timeout after 5.0 minutes . . ." for a 300-second limit.
std::string IdleTimeoutMessage(const TimeWatchSettings& settings) {
  if (!settings.idleTimeoutText.empty()) return settings.idleTimeoutText;
  const int32_t limit = settings.idleLimitSeconds;
  return "Keyboard timeout after" + SignForm(limit / 60) + "." + BareForm(limit % 60 * 100 / 60) +
         " minutes . . .";
}

bool InRefreshWindow(int32_t idleSeconds) {
  for (const RefreshWindow& window : kPortRefreshWindows) {
    if (idleSeconds >= window.first && idleSeconds <= window.last) return true;
  }
  return false;
}

// Closes the port, waits, opens it again as start-up does and re-arms the carrier event. The
// event is off while the port is closed, so the close itself cannot raise it. The close keeps
// the door's raw line settings: only the door's last close gives the board its own back.
void RefreshCallerPort() {
  SerialDriver& serial = door.platform->serial();
  serial.EnableCarrierEvent(false);
  serial.Suspend();
  WaitSeconds(2);
  OpenCallerPort();
  if (serial.CarrierLost()) OnCarrierLost();
  serial.SetCarrierHandler(OnCarrierLost);
  serial.EnableCarrierEvent(true);
  door.call.LocalMode = 0;
}

// The caller's time is used up (one minute left puts him out), as the clock routine last
// worked it out. Not during a sysop chat: its minutes are given back when it ends, and the
// first prompt after it puts out a caller whose time is still used up.
bool TimeLimitDue() { return door.ChatActive != 1 && door.call.MinutesLeftNow < 2; }

[[noreturn]] void TimeExpired() {
  NewLines(1);
  ShowText(door.timeWatch.timeUpText, {.colour = 12, .beep = true, .newLine = true, .centre = true});
  DoorExit("Y");
}

// The steps of a wait for another node: short at first (an update is over in milliseconds),
// then at most a tenth of a second, so that a caller who hangs up is let go at once.
constexpr int64_t kFirstWaitStepMs = 2;
constexpr int64_t kLongestWaitStepMs = 100;

}  // namespace

int32_t ClockSeconds() { return SecondsSinceMidnight(door.callClock); }

int32_t SecondsSince(int32_t earlierClockSeconds) {
  int32_t seconds = ClockSeconds() - earlierClockSeconds;
  if (seconds < 0) seconds += kSecondsPerDay;
  return seconds;
}

void WatchTime(int32_t& lastKeyTime) {
  if (lastKeyTime < 1) lastKeyTime = ClockSeconds();
  const int32_t idleSeconds = SecondsSince(lastKeyTime);

  const TimeWatchSettings& settings = door.timeWatch;
  if (idleSeconds > settings.idleLimitSeconds) {
    NewLines(2);
    ShowText(IdleTimeoutMessage(settings),
             {.colour = 12, .beep = true, .newLine = true, .centre = true});
    WaitSeconds(3);
    DoorExit("Y");
  }

  if (TimeLimitDue()) TimeExpired();

  LocalLocate(door.CursorRow, door.CursorCol);

  const bool localCall = !CallerOnLine() && door.call.ConnectSpeed == "LOCAL";
  if (InRefreshWindow(idleSeconds) && !localCall) RefreshCallerPort();
}

int32_t SecondsUntilWatchActs(int32_t lastKeyTime) {
  // The half-minute refresh that found the time used up runs after the watch in the same
  // pass: the next pass must come at once, not half a minute later.
  if (TimeLimitDue()) return 0;
  const int32_t idle = lastKeyTime < 1 ? 0 : SecondsSince(lastKeyTime);
  const int32_t limit = door.timeWatch.idleLimitSeconds;
  int32_t ahead = idle <= limit ? limit + 1 - idle : 1;
  const bool localCall = !CallerOnLine() && door.call.ConnectSpeed == "LOCAL";
  if (!localCall) {
    // The refresh runs on every pass inside a window: the next second there, or the window's start.
    for (const RefreshWindow& window : kPortRefreshWindows) {
      if (idle < window.first) ahead = std::min(ahead, window.first - idle);
      else if (idle <= window.last) ahead = 1;
    }
  }
  return std::max(ahead, 1);
}

bool CallUnderWay() { return door.platform != nullptr && door.callClock.Started(); }

void WaitForAnotherNode(int tries) {
  Platform& platform = *door.platform;
  SerialDriver& serial = platform.serial();
  if (CallerOnLine()) {
    if (platform.HangupRequested() || serial.CarrierLost() || serial.PeerGone()) OnCarrierLost();
  } else if (platform.HangupRequested()) {
    DoorExit("N");
  }
  WorkOutMinutes();
  if (TimeLimitDue()) TimeExpired();
  const int shift = std::clamp(tries - 1, 0, 16);
  const int64_t step = std::min(kFirstWaitStepMs << shift, kLongestWaitStepMs);
  platform.WaitForLineDrop(platform.clock().SteadyMs() + step);
}

void OnCarrierLost() {
  // Switched off first: the clear below must not raise the event again.
  door.platform->serial().EnableCarrierEvent(false);
  if (LocalDisplayOn()) {
    ClearScreen(0);
    LocalColour(12, 0);
    LocalLocate(10, 20);
    LocalPrint("Carrier lost ...");
    LocalColour(11, 0);
    LocalPrint(" Loading " + door.call.BbsName + kCrLf);
  }
  DoorExit("N");
}

}  // namespace lintelkit

// Scenario tests of the time watch: idle timeout, time limit, port refresh and the carrier watch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/door.h"
#include "tests/support/fake_door.h"

namespace lintelkit {
namespace {

using testing::BeginRemoteCall;
using testing::FakeDoor;
using testing::FakeLine;
using testing::FakePlatform;


void WaitForALine() { GetInput({.echoColour = 14, .promptColour = 11}); }

class TimeWatchTest : public ::testing::Test {
 protected:
  // Runs body on a remote call; returns the exit code, -1 when the body returned.
  int RunCall(const std::function<void()>& body) {
    bool returned = false;
    const int code = RunFakeDoor(platform, [&] {
      BeginRemoteCall();
      body();
      returned = true;
    });
    return returned ? -1 : code;
  }
  int64_t SecondsSinceStart() const { return (platform.fakeClock().NowMs() - start) / 1000; }
  bool SentHas(const std::string& text) const {
    return platform.line().sent.find(text) != std::string::npos;
  }
  // Notes the clock's seconds since the start the first time the caller was sent text.
  void NoteWhenSent(const std::string& text, int64_t& seconds) {
    platform.keyboard().onShow = [this, text, &seconds](const VirtualScreen&) {
      if (seconds < 0 && SentHas(text)) seconds = SecondsSinceStart();
    };
  }

  FakeDoor fake{"MYDOOR.CFG"};
  FakePlatform& platform = fake.platform;
  const int64_t start = platform.fakeClock().NowMs();
};

TEST_F(TimeWatchTest, ClockSecondsCountFromMidnight) {
  EXPECT_EQ(ClockSeconds(), 21 * 3600 + 7 * 60 + 45);
}

TEST_F(TimeWatchTest, IdleCallerIsPutOutAfterMoreThanThreeHundredSeconds) {
  const std::string message = "Keyboard timeout after 5.0 minutes . . .";
  struct Case {
    int64_t keyAtMs;  // -1 none
    bool ends;
  };
  for (const Case c : {Case{300000, false}, Case{301000, true}, Case{-1, true}}) {
    SCOPED_TRACE(c.keyAtMs);
    platform.line().sent.clear();
    platform.fakeClock().SetMs(start);
    platform.waits = 0;
    if (c.keyAtMs >= 0) platform.CallerTypes(c.keyAtMs, "\r");
    int64_t messageAt = -1;
    NoteWhenSent(message, messageAt);
    EXPECT_EQ(RunCall(WaitForALine), c.ends ? 0 : -1);
    EXPECT_EQ(SentHas(message), c.ends);
    EXPECT_EQ(SentHas("Thank you for using"), c.ends);
    if (c.ends) {
      EXPECT_EQ(messageAt, 301);
      // The loop slept until a timer was due (ten status refreshes, the two port-refresh
      // windows, the timeout), not once a second.
      EXPECT_GT(platform.waits, 10);
      EXPECT_LT(platform.waits, 30);
    }
    platform.line().incoming.clear();
    platform.line().received.clear();
  }
  // Centred on row 23 (the screen has scrolled) in light red, with a bell.
  EXPECT_NE(platform.line().sent.find("\x1b[1;31;40m" + message + "\x1b[0m\a"), std::string::npos);
}

// A door's own idle limit and texts: the limit decides when the call ends and when the input
// loop wakes for it, the default timeout text follows the limit, and a door's text replaces it.
TEST_F(TimeWatchTest, TheDoorSetsItsIdleLimitAndItsTimeTexts) {
  struct Case {
    const char* what;
    int32_t limit;
    std::string idleText;  // the door's, or "" for the default
    std::string shown;
    int64_t endsAt;        // seconds after the last key
  };
  const Case cases[] = {
      {"ten minutes", 600, "", "Keyboard timeout after 10.0 minutes . . .", 601},
      {"ninety seconds", 90, "", "Keyboard timeout after 1.50 minutes . . .", 91},  // 30 s: 50 hundredths
      {"a text of the door's", 45, "Gone quiet: goodbye.", "Gone quiet: goodbye.", 46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform.line().sent.clear();
    platform.fakeClock().SetMs(start);
    platform.waits = 0;
    int64_t shownAt = -1;
    NoteWhenSent(c.shown, shownAt);
    EXPECT_EQ(RunCall([&] {
                door.timeWatch.idleLimitSeconds = c.limit;
                door.timeWatch.idleTimeoutText = c.idleText;
                WaitForALine();
              }),
              0);
    EXPECT_EQ(shownAt, c.endsAt);
    EXPECT_FALSE(SentHas("5.0 minutes"));
    EXPECT_LT(platform.waits, 40) << "the loop slept until the door's limit";
  }

  platform.line().sent.clear();
  EXPECT_EQ(RunCall([&] {
              door.timeWatch.timeUpText = "Your hour is over.";
              door.call.MinutesLeftNow = 1;
              WatchTime(door.LastKeyTime);
            }),
            0);
  EXPECT_TRUE(SentHas("Your hour is over."));
  EXPECT_FALSE(SentHas("Sorry, but your time has expired!"));
}

TEST_F(TimeWatchTest, AKeyRestartsTheIdleCount) {
  platform.CallerTypes(290000, "a");
  int64_t messageAt = -1;
  NoteWhenSent("Keyboard timeout", messageAt);
  EXPECT_EQ(RunCall(WaitForALine), 0);
  EXPECT_EQ(messageAt, 290 + 301);
}

TEST_F(TimeWatchTest, IdleTimerRunsAcrossMidnight) {
  platform.fakeClock().Set(1995, 3, 14, 23, 58, 0);
  const int64_t beforeMidnight = platform.fakeClock().NowMs();
  int64_t messageAt = -1;
  platform.keyboard().onShow = [&](const VirtualScreen&) {
    if (messageAt < 0 && SentHas("Keyboard timeout"))
      messageAt = (platform.fakeClock().NowMs() - beforeMidnight) / 1000;
  };
  EXPECT_EQ(RunCall(WaitForALine), 0);
  EXPECT_EQ(messageAt, 301) << "00:03:01";
}

// The system's clock steps while the caller sits at a prompt (NTP, the sysop's date command):
// neither way is idle time nor time used. Whichever way it steps, the idle timeout still comes
// 301 seconds after the last key, and the caller has used the 5 minutes that took, no more.
TEST_F(TimeWatchTest, AClockThatStepsIsNeitherIdleTimeNorTimeUsed) {
  for (const int64_t step : {-5'000, -60'000, -3'600'000, 600'000, 86'400'000}) {
    SCOPED_TRACE(step);
    platform.line().sent.clear();
    platform.fakeClock().SetMs(start);  // 21:07:45 again (a step back of its own, before the call)
    const int64_t steadyStart = platform.fakeClock().SteadyMs();
    int64_t messageAt = -1;
    bool stepped = false;
    platform.keyboard().onShow = [&](const VirtualScreen&) {
      // Once the caller's prompt waits: the clock steps.
      if (!stepped && door.LastKeyTime > 0) {
        platform.fakeClock().StepWall(step);
        stepped = true;
      }
      if (messageAt < 0 && SentHas("Keyboard timeout"))
        messageAt = (platform.fakeClock().SteadyMs() - steadyStart) / 1000;
    };
    EXPECT_EQ(RunCall(WaitForALine), 0);
    EXPECT_TRUE(stepped);
    EXPECT_EQ(messageAt, 301);
    EXPECT_FALSE(SentHas("Sorry, but your time has expired!"));
    EXPECT_EQ(door.call.MinutesInDoor, 5);
    EXPECT_EQ(door.call.MinutesLeftNow, 55);
  }
}

TEST_F(TimeWatchTest, TimeLimitEndsTheCallBelowTwoMinutes) {
  for (int16_t left : {2, 1, 0}) {
    SCOPED_TRACE(left);
    platform.line().sent.clear();
    EXPECT_EQ(RunCall([&] {
                door.call.MinutesLeftNow = left;
                WatchTime(door.LastKeyTime);
              }),
              left >= 2 ? -1 : 0);
    EXPECT_EQ(SentHas("Sorry, but your time has expired!"), left < 2);
  }
}

// The limit falls due where the clock routine's minute turns, wherever the caller is waiting:
// at a prompt, in a timed guess, at "press ENTER". The fake clock starts at 21:07:45, so a
// caller with 3 minutes has 1 left at 21:09:00, 75 seconds on.
TEST_F(TimeWatchTest, TimeLimitActsAtTheMinuteItFallsDue) {
  const std::string expired = "Sorry, but your time has expired!";
  struct Case {
    const char* where;
    std::function<void()> wait;
  };
  const Case cases[] = {
      {"prompt", WaitForALine},
      {"timed guess", [] { GetInput({.timeout = 180, .echoColour = 15, .autoEnter = AutoEnter::AtLength}); }},
      {"press ENTER", [] { PressEnter(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    platform.line().sent.clear();
    platform.fakeClock().SetMs(start);
    int64_t expiredAt = -1;
    NoteWhenSent(expired, expiredAt);
    EXPECT_EQ(RunCall([&] {
                door.call.MinutesLeft = 3;
                DrawStatusLine();
                c.wait();
              }),
              0);
    EXPECT_EQ(expiredAt, 75) << "the limit waited for the next half-minute refresh";
    EXPECT_EQ(door.call.MinutesLeftNow, 1);
  }
}

// The sysop chats with the caller: the chat's minutes are given back when it ends, so the
// limit does not put the caller out in the middle of it.
TEST_F(TimeWatchTest, TimeLimitWaitsForTheEndOfASysopChat) {
  platform.SysopPresses(1000, ScanKey(scan::F10));
  for (int64_t at = 60000; at < 300000; at += 60000) platform.CallerTypes(at, "hello\r");
  platform.SysopPresses(300000, "\x1b");   // the chat ends at 21:12:45, five minutes on
  platform.CallerTypes(302000, "\r");      // the chat's press ENTER
  platform.CallerTypes(304000, "done\r");
  EXPECT_EQ(RunCall([&] {
              door.call.MinutesLeft = 3;
              DrawStatusLine();
              WaitForALine();
            }),
            -1);
  EXPECT_FALSE(SentHas("Sorry, but your time has expired!"));
  EXPECT_EQ(door.InputResult, "done");
  EXPECT_EQ(door.call.MinutesDeducted, -5);
}

TEST_F(TimeWatchTest, UnsetLastKeyTimeIsSetToNow) {
  RunCall([] {
    door.LastKeyTime = 0;
    WatchTime(door.LastKeyTime);
  });
  EXPECT_EQ(door.LastKeyTime, ClockSeconds());
}

TEST_F(TimeWatchTest, PortIsRefreshedInBothIdleWindows) {
  std::vector<int64_t> closedAt;  // idle seconds at which a wait found the port closed
  int cookedWaits = 0;             // waits during which the board's settings were back
  platform.keyboard().onShow = [&](const VirtualScreen&) {
    if (door.InputResult.empty() && !platform.serial().IsOpen()) {
      closedAt.push_back(SecondsSinceStart());
      if (platform.line().restored) ++cookedWaits;
    }
  };
  platform.CallerTypes(120000, "ok\r");
  EXPECT_EQ(RunCall(WaitForALine), -1);
  EXPECT_EQ(door.InputResult, "ok");
  const FakeLine& line = platform.line();
  const int refreshes = line.opens - 1;  // the first open is start-up's
  EXPECT_GE(refreshes, 4);
  EXPECT_LE(refreshes, 6);
  EXPECT_EQ(static_cast<int>(closedAt.size()), refreshes);
  int first = 0, second = 0;
  for (int64_t idle : closedAt) {
    first += idle >= 50 && idle <= 55;
    second += idle >= 110 && idle <= 115;
  }
  EXPECT_EQ(first + second, static_cast<int>(closedAt.size()));
  EXPECT_GE(first, 2);
  EXPECT_GE(second, 2);
  EXPECT_TRUE(platform.serial().CarrierEventEnabled());
  EXPECT_EQ(cookedWaits, 0) << "a refresh gave the line the board's cooked settings";
  EXPECT_EQ(line.suspends, refreshes);
}

TEST_F(TimeWatchTest, RefreshThatFindsTheCarrierGoneEndsTheCall) {
  platform.line().carrierDropAtMs = start + 51000;  // while the port is closed
  EXPECT_EQ(RunCall(WaitForALine), 0);
  EXPECT_EQ(platform.line().opens, 2) << "one refresh, then the end";
  EXPECT_NE(platform.screen().RowText(10).find("Carrier lost ..."), std::string::npos);
}

TEST_F(TimeWatchTest, RefreshWithoutTheFossilDriverShowsTheMessageAndGoesOn) {
  platform.line().openAnswer = 0;
  platform.CallerTypes(60000, "ok\r");
  EXPECT_EQ(RunCall([] {
              door.call.UseFossil = 1;
              WaitForALine();
            }),
            -1);
  EXPECT_EQ(door.InputResult, "ok");
  EXPECT_TRUE(SentHas("Fossil driver not initialized!"));
  EXPECT_EQ(door.call.LocalMode, 0);
}

TEST(TimeWatchLocalTest, LocalCallIsNeverRefreshed) {
  FakeDoor fake("LOCAL");
  fake.platform.SysopPresses(120000, "\r");
  RunFakeDoor(fake.platform, [] {
    door.call.LocalMode = 1;
    door.call.ConnectSpeed = "LOCAL";
    door.call.ScreenDisplay = -1;
    door.call.MinutesLeftNow = 999;
    WaitForALine();
  });
  EXPECT_EQ(fake.platform.line().closes, 0);
  EXPECT_EQ(fake.platform.line().opens, 0);
}

TEST_F(TimeWatchTest, CarrierLostDuringOutputEndsWithoutGoodbye) {
  EXPECT_EQ(RunCall([&] {
              ShowText("Welcome", {.colour = 14, .row = 1, .column = 1, .newLine = true});
              platform.line().carrierDropAtMs = platform.fakeClock().NowMs();
              ShowText("Lost on the way", {.colour = 14, .newLine = true});
              ADD_FAILURE() << "the output went on after the carrier dropped";
            }),
            0);
  const std::string row10(platform.screen().RowText(10));
  EXPECT_EQ(row10.substr(19, 33), "Carrier lost ... Loading Test BBS");
  EXPECT_EQ(platform.screen().ReadCell(10, 20).attr, 0x0C);
  EXPECT_EQ(platform.screen().ReadCell(10, 37).attr, 0x0B);
  EXPECT_FALSE(SentHas("Lost on the way"));
  EXPECT_FALSE(SentHas("Thank you"));
}

TEST_F(TimeWatchTest, CarrierLostWhileWaitingIsNoticedAtOnce) {
  platform.line().carrierDropAtMs = start + 12500;
  EXPECT_EQ(RunCall(WaitForALine), 0);
  EXPECT_EQ(platform.fakeClock().NowMs(), start + 12500);
  EXPECT_NE(platform.screen().RowText(10).find("Carrier lost ..."), std::string::npos);
}

}  // namespace
}  // namespace lintelkit

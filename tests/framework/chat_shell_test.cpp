// Scenario tests of the sysop's shell and chat and of the redraw of the saved screen.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "framework/door.h"
#include "tests/support/fake_door.h"

namespace lintelkit {
namespace {

using testing::BeginRemoteCall;
using testing::FakeDoor;
using testing::FakePlatform;
using namespace std::string_literals;


// The door's screen: five lines and an answer prompt on row 7.
void PlayAtAPrompt() {
  for (int i = 1; i <= 5; ++i)
    ShowText("Door ^line^ " + std::to_string(i), {.colour = 7, .newLine = true, .codes = true});
  GetInput({.echoColour = 14, .prompt = "Answer: ", .promptColour = 11, .row = 7, .column = 1});
}

// RowText pads with blanks, so comparisons strip them at the end. Leading blanks stay, and a row
// of nothing but blanks becomes "".
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A test schedules keys and hooks on the platform first and then calls RunCall, which plays the
// whole call before it returns. The members are public because the case tables reach them through
// a ChatShellTest&, which C++ does not allow a derived test class to do with protected members.
class ChatShellTest : public ::testing::Test {
 public:
  void RunCall(const std::function<void()>& body) {
    RunFakeDoor(platform, [&] {
      BeginRemoteCall();
      body();
    });
  }
  bool SentHas(const std::string& text) const {
    return platform.line().sent.find(text) != std::string::npos;
  }
  // The caller's screen the first time the half-typed answer stands on it.
  void KeepScreenBeforeTheInterruption() {
    platform.keyboard().onShow = [this](const VirtualScreen&) {
      // "abc" is typed at 1 s and the interruption comes at 2 s, so the copy falls between them.
      // The ChatActive test keeps out a chat screen shown while the half-typed answer is still in
      // InputResult.
      if (!kept && door.InputResult == "abc" && door.ChatActive == 0) {
        before = platform.CallerScreen();
        kept = true;
      }
    };
  }
  void ExpectDoorScreenBack() {
    // ASSERT leaves just this helper, not the calling test, so the case's own check still runs
    // afterwards.
    ASSERT_TRUE(kept);
    const VirtualScreen after = platform.CallerScreen();
    for (int row = 1; row <= 6; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(after.RowText(row), before.RowText(row));
      for (int column = 1; column <= 20; ++column) {
        // A blank's colour may differ after the redraw without failing the test; colours are
        // compared where a character stood.
        if (before.ReadCell(row, column).ch != ' ') {
          EXPECT_EQ(after.ReadCell(row, column).attr, before.ReadCell(row, column).attr);
        }
      }
    }
    // The final "d" shows that typing went on where it stopped. Had the ENTER at 10 s reached the
    // door's line, the answer would have ended as "abc".
    EXPECT_EQ(Trimmed(std::string(after.RowText(7))), "Answer: abcd");
    EXPECT_EQ(door.InputResult, "abcd");
  }

  FakeDoor fake{"MYDOOR.CFG"};
  // Refers into fake, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  FakePlatform& platform = fake.platform;
  VirtualScreen before;
  bool kept = false;
};

TEST_F(ChatShellTest, DoorScreenAndHalfTypedLineComeBackAfterShellAndChat) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> interrupt;  // after "abc" at 1 s, before 10 s
    std::function<void(ChatShellTest&)> check;
  };
  const Case cases[] = {
      {"shell",
       [](FakePlatform& p) { p.SysopPresses(2000, ScanKey(scan::F5)); },
       [](ChatShellTest& t) {
         // The loop does not reset shellRuns, so this count depends on no earlier case having run
         // a shell.
         EXPECT_EQ(t.platform.keyboard().shellRuns, 1);
         EXPECT_TRUE(t.SentHas("Sysop has exited to DOS ..."));
         EXPECT_TRUE(t.SentHas("I'm back. Thanks for waiting!"));
       }},
      {"shell that cannot run",
       [](FakePlatform& p) {
         // This stays false for the cases that follow, so a case that needs a working shell has to
         // come earlier or set it again.
         p.keyboard().shellWorks = false;
         p.SysopPresses(2000, ScanKey(scan::F5));
       },
       [](ChatShellTest& t) {
         EXPECT_TRUE(t.SentHas("I'm back. Thanks for waiting!"));
         EXPECT_FALSE(t.SentHas("no shell on this console")) << "the reason is for the sysop";
       }},
      {"chat left with ESC in mid-line",
       [](FakePlatform& p) {
         p.SysopPresses(2000, ScanKey(scan::F10));
         for (const char* key : {"h", "e", "l"}) p.SysopPresses(3000, key);
         p.SysopPresses(4000, "\x1b");
       },
       [](ChatShellTest& t) {
         EXPECT_TRUE(t.SentHas("Sysop CHAT active at 21:07"));
         // The clock starts at 21:07:45 and ESC comes 4 s later, at 21:07:49, so both chat
         // messages carry the same minute.
         EXPECT_TRUE(t.SentHas("Sysop CHAT ended at 21:07"));
         EXPECT_TRUE(t.SentHas("\x1b[1;32;40mh"));  // the sysop's typing echoed in light green
         EXPECT_EQ(door.ChatActive, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case plays for at least 12 s. Without setting the clock back, the third would begin
    // past 21:08 and the expected chat times would be wrong. It is set before the keys are
    // scheduled, as their times count from it.
    platform.fakeClock().Set(1995, 3, 14, 21, 7, 45);
    platform.line().sent.clear();
    kept = false;
    KeepScreenBeforeTheInterruption();
    platform.CallerTypes(1000, "abc");
    c.interrupt(platform);
    platform.CallerTypes(10000, "\r");   // the ENTER the prompt after it asks for
    platform.CallerTypes(12000, "d\r");  // the door's line goes on
    RunCall(PlayAtAPrompt);
    ExpectDoorScreenBack();
    c.check(*this);
  }
}

TEST_F(ChatShellTest, ShellThatCannotRunTellsTheSysopWhy) {
  std::string shown;
  // The message is caught while it is on show, because row 10 lies within the rows that the redraw
  // of the door's screen covers.
  platform.keyboard().onShow = [&](const VirtualScreen& screen) {
    if (shown.empty() && screen.RowText(10).find("no shell") != std::string::npos)
      shown = Trimmed(std::string(screen.RowText(10)));
  };
  platform.keyboard().shellWorks = false;
  platform.SysopPresses(1000, ScanKey(scan::F5));
  platform.CallerTypes(10000, "\r");
  platform.CallerTypes(12000, "\r");
  RunCall(PlayAtAPrompt);
  EXPECT_EQ(shown, "No shell could be started: no shell on this console");
}

TEST_F(ChatShellTest, ChatTimeIsGivenBack) {
  struct Case {
    int hour, minute;
    int64_t escapeAtMs;
    int16_t minutesBack;
  };
  // The chat starts at 2 s. In the first case it runs from 10:58:02 to 11:05:10, across an hour:
  // 65 - 58 = 7 minutes. In the second it runs from 23:58:02 to 00:03:10, so the count must wrap
  // at midnight to give 5.
  for (const Case c : {Case{10, 58, 430000, 7}, Case{23, 58, 310000, 5}}) {
    SCOPED_TRACE(c.hour);
    platform.fakeClock().Set(1995, 3, 14, c.hour, c.minute, 0);
    platform.SysopPresses(2000, ScanKey(scan::F10));
    for (int64_t at = 100000; at < c.escapeAtMs; at += 100000)
      platform.CallerTypes(at, "still here\r");  // keeps the idle timer from running out
    platform.SysopPresses(c.escapeAtMs, "\x1b");
    // The first ENTER answers the prompt that follows the chat; the second ends the door's own
    // input, which is empty here.
    platform.CallerTypes(c.escapeAtMs + 2000, "\r");
    platform.CallerTypes(c.escapeAtMs + 4000, "\r");
    int16_t leftBefore = 0;
    RunCall([&] {
      leftBefore = door.call.MinutesLeftNow;
      GetInput({.echoColour = 14, .promptColour = 11});
    });
    // Time given back is a negative deduction.
    EXPECT_EQ(door.call.MinutesDeducted, -c.minutesBack);
    EXPECT_EQ(door.call.MinutesLeftNow, leftBefore) << "the chat cost the caller nothing";
    // The status line must agree with the record: offset 70 is column 71, where the minutes left
    // stand in three places.
    EXPECT_EQ(std::string(platform.screen().RowText(25).substr(70, 3)), " 60");
  }
}

// The caller hangs up in the middle of a chat: the chat's minutes are still given back in
// what the drop file gets.
TEST_F(ChatShellTest, ChatCutShortByAHangUpIsGivenBackAllTheSame) {
  platform.SysopPresses(2000, ScanKey(scan::F10));  // 21:07:47
  platform.CallerTypes(100000, "still here\r");
  // This is an absolute clock time, unlike the key times, which are offsets; hence the NowMs()
  // added.
  platform.line().carrierDropAtMs = platform.fakeClock().NowMs() + 300000;  // 21:12:45
  RunCall([&] { GetInput({.echoColour = 14, .promptColour = 11}); });
  EXPECT_TRUE(SentHas("Sysop CHAT active at 21:07"));
  // The chat lasts 298 s, which would be 4 whole minutes, but the clock's minute goes from 21:07
  // to 21:12, which makes 5.
  EXPECT_EQ(door.call.MinutesDeducted, -5);
  EXPECT_EQ(door.call.MinutesLeftNow, 60) << "the chat cost the caller nothing";
}

TEST_F(ChatShellTest, ChatWithTheDisplayOffIsShownAndLeavesTheLocalScreenCleared) {
  std::string chatRow;
  platform.keyboard().onShow = [&](const VirtualScreen& screen) {
    if (door.ChatActive == 1 && chatRow.empty()) chatRow = Trimmed(std::string(screen.RowText(1)));
  };
  // F9 switches the local display off before the chat begins. The chat must still appear locally,
  // and afterwards all 25 rows must be blank again.
  platform.SysopPresses(1000, ScanKey(scan::F9));
  platform.SysopPresses(2000, ScanKey(scan::F10));
  platform.SysopPresses(4000, "\x1b");
  platform.CallerTypes(6000, "\r");
  platform.CallerTypes(8000, "ok\r");
  RunCall([] { PlayAtAPrompt(); });
  EXPECT_EQ(chatRow, "Sysop CHAT active at 21:07");
  EXPECT_EQ(door.call.ScreenDisplay, 0);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Trimmed(std::string(platform.screen().RowText(row))), "");
  EXPECT_EQ(door.InputResult, "ok");
  // The caller gets his door's screen back, although the local screen showed none of it.
  const VirtualScreen caller = platform.CallerScreen();
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(Trimmed(std::string(caller.RowText(i))), "Door line " + std::to_string(i));
  EXPECT_EQ(Trimmed(std::string(caller.RowText(7))), "Answer: ok");
}

TEST_F(ChatShellTest, RedrawSendsRunsOfEqualColoursAndCharactersAsTheyAre) {
  SavedScreen cells;
  cells.fill(0x0720);                          // grey blanks
  // A cell holds the attribute in its high byte and the character in its low byte, at index (row -
  // 1) * 80 + column - 1. In 0x8C the top bit is the blinking and 0x0C the light red.
  cells[0] = 0x8C00;                           // character 0, light red, blinking
  for (int column = 2; column <= 4; ++column)  // "ABC" yellow on blue
    cells[column - 1] = static_cast<uint16_t>(0x1E00 | ('A' + column - 2));
  for (int column = 1; column <= 3; ++column)  // colour-code characters on row 2
    cells[80 + column - 1] = static_cast<uint16_t>(0x0700 | "~x~"[column - 1]);
  // 22 * 80 + 79 = 1839 is the last cell redrawn; the "Z" at 1840 opens row 24.
  cells[22 * 80 + 79] = 0x0F23;                // a white "#" in the last cell of row 23
  cells[23 * 80] = 0x075A;                     // row 24 is not redrawn
  RunCall([&] { RedrawSavedScreen(cells); });

  const std::string& sent = platform.line().sent;
  // The s suffix makes a std::string that keeps the NUL; a plain literal would end there and the
  // reset after it would go unchecked.
  EXPECT_NE(sent.find("\x1b[1;31;40m\x1b[5;31;40m\0\x1b[0m"s), std::string::npos);
  // "ABC" has one colour but is expected as "A" and then "BC", each with its own colour sequence
  // and reset.
  EXPECT_NE(sent.find("\x1b[1;33;44mA\x1b[0m"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[1;33;44mBC\x1b[0m"), std::string::npos);
  // The three characters and 77 blanks make the full 80 columns, sent as one run with the "~" left
  // as text and not taken as a colour code.
  EXPECT_NE(sent.find("\x1b[0;37;40m~x~" + std::string(77, ' ')), std::string::npos);

  const VirtualScreen caller = platform.CallerScreen();
  EXPECT_EQ(caller.ReadCell(1, 1), (Cell{0, 0x8C}));
  EXPECT_EQ(caller.ReadCell(1, 2), (Cell{'A', 0x1E}));
  EXPECT_EQ(std::string(caller.RowText(2).substr(0, 3)), "~x~");
  EXPECT_EQ(caller.ReadCell(23, 80), (Cell{'#', 0x0F}));
  const VirtualScreen& local = platform.screen();
  for (int row = 1; row <= 23; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const uint16_t cell = cells[(row - 1) * 80 + column - 1];
      // ASSERT stops at the first wrong cell, which the message names, instead of reporting up to
      // 1840 of them.
      ASSERT_EQ(local.ReadCell(row, column), (Cell{static_cast<uint8_t>(cell & 0xFF),
                                                   static_cast<uint8_t>(cell >> 8)}))
          << row << "," << column;
    }
  }
  EXPECT_NE(local.ReadCell(24, 1).ch, 'Z');
}

}  // namespace
}  // namespace lintelkit

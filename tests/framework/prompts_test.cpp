// Scenario tests of the ENTER prompts and of text and ANSI screen files shown page by page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/door.h"
#include "tests/support/fake_door.h"

namespace lintelkit {
namespace {

using testing::BeginRemoteCall;
using testing::FakeDoor;
using testing::FakePlatform;
using testing::ScratchDirectory;
using namespace std::string_literals;


// Plays calls on a fake platform and checks what prompts and shown files leave, both as raw bytes
// on the line and as rows of the caller's screen. A test queues any typing first, then passes the
// door's work to RunCall, which drops the bytes of the call before and begins a remote call. Sent,
// Count and Row read the result back. What shows only while the door waits is caught by a keyboard
// hook set before the call.
class PromptsTest : public ::testing::Test {
 protected:
  void RunCall(int16_t ansi, const std::function<void()>& body) {
    platform.line().sent.clear();
    RunFakeDoor(platform, [&] {
      BeginRemoteCall(ansi);
      body();
    });
  }
  std::string Row(int row) const { return std::string(platform.CallerScreen().RowText(row)); }
  const std::string& Sent() const { return platform.line().sent; }
  // The search goes on one byte after the start of a match, so overlapping matches count too: "aa"
  // is found twice in "aaa".
  size_t Count(const std::string& text) const {
    size_t count = 0;
    for (size_t at = Sent().find(text); at != std::string::npos; at = Sent().find(text, at + 1))
      ++count;
    return count;
  }

  ScratchDirectory directory;
  FakeDoor fake{"MYDOOR.CFG"};
  // Refers into fake, so fake must stay declared above it: members are initialised in the order of
  // declaration.
  FakePlatform& platform = fake.platform;
};

// Cuts blanks and NUL bytes off the right end only; blanks on the left stay, so a comparison also
// checks the column where the text begins.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

void DrawDoorLines() {
  for (int i = 1; i <= 5; ++i)
    ShowText("Door line " + std::to_string(i), {.colour = 7, .newLine = true});
}

TEST_F(PromptsTest, PressEnterForAnAnsiCallerUsesRowTwentyThreeAndPutsItBack) {
  std::string promptRow;
  // The prompt is wiped by the time PressEnter returns, so row 23 has to be copied while the
  // prompt is up.
  platform.keyboard().onShow = [&](const VirtualScreen&) {
    if (!Trimmed(Row(23)).empty()) promptRow = Row(23);
  };
  platform.CallerTypes(1000, "xyz\r");
  // Filled inside the body, right after PressEnter, so that nothing the end of the call does to
  // the cursor can count.
  int16_t row = 0, column = 0;
  RunCall(-1, [&] {
    DrawDoorLines();
    PressEnter();
    row = door.CursorRow;
    column = door.CursorCol;
  });
  EXPECT_EQ(Trimmed(promptRow), std::string(26, ' ') + "Press (ENTER) to Continue");
  EXPECT_EQ(Trimmed(Row(23)), "") << "the prompt is wiped";
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(Trimmed(Row(i)), "Door line " + std::to_string(i));
  EXPECT_EQ(Sent().find("xyz"), std::string::npos) << "typing is not shown";
  EXPECT_EQ(row, 6);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(door.SkipNextNewLine, 0);
}

TEST_F(PromptsTest, PressEnterForAPlainCallerWritesOnTheNextLine) {
  platform.CallerTypes(1000, "\r");
  size_t before = 0;
  int16_t column = 0;
  RunCall(0, [&] {
    ShowText("Some text", {.colour = 7});
    before = Sent().size();
    PressEnter();
    column = door.CursorCol;
  });
  EXPECT_EQ(Sent().substr(before), "\r\n" + std::string(27, ' ') + " Press (ENTER) to Continue ");
  // 27 blanks and the 27 characters of the prompt with its outer blanks fill columns 1-54, so the
  // cursor stands at 55.
  EXPECT_EQ(column, 55) << "the cursor stays after the prompt";
}

// Lines "Line 01" to "Line nn", CR LF ends.
std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += (i < 10 ? "Line 0" : "Line ") + std::to_string(i) + "\r\n";
  return text;
}

TEST_F(PromptsTest, LongFileIsShownInPagesOfTwentyOneLines) {
  directory.Write("NEWS.TXT", NumberedLines(50));
  struct Case {
    int16_t ansi;
    std::string answer;  // typed at every prompt
    size_t prompts;
    std::vector<std::string> pageTops;  // row 1 of the caller's screen at each prompt
    std::string lastRow1;               // row 1 at the end
  };
  const Case cases[] = {
      {-1, "\r", 2, {"Line 01", "Line 22"}, "Line 43"},
      {-1, "e", 1, {"Line 01"}, "Line 01"},
      {-1, "x", 2, {"Line 01", "Line 22"}, "Line 43"},  // any other key goes on
      {0, "\r", 2, {}, ""},
      {0, "E", 1, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ansi) + " " + c.answer);
    std::vector<std::string> pageTops;
    size_t promptsSeen = 0;
    platform.keyboard().onShow = [&](const VirtualScreen&) {
      // The hook may run more than once during one prompt; comparing with the prompts already seen
      // records each page top once.
      if (Count("to Exit") > promptsSeen) {
        ++promptsSeen;
        pageTops.push_back(Trimmed(Row(1)));
      }
    };
    platform.CallerTypes(1000, c.answer);
    platform.CallerTypes(2000, c.answer);
    RunCall(c.ansi, [] { ShowFile("NEWS.TXT", 0, 1); });
    // A case that stops at the first prompt can leave its second answer untaken, and that must not
    // reach the next case.
    platform.line().incoming.clear();
    platform.line().received.clear();
    EXPECT_EQ(Count("to Exit"), c.prompts);
    EXPECT_EQ(Count("Line 22") > 0, c.prompts == 2);
    EXPECT_EQ(Count("Line 50\0\r\n"s), c.prompts == 2 ? 1u : 0u);
    if (c.ansi == -1) {
      EXPECT_EQ(pageTops, c.pageTops);
      EXPECT_EQ(Trimmed(Row(1)), c.lastRow1);
      if (c.prompts == 2) {
        EXPECT_EQ(Trimmed(Row(8)), "Line 50");
        EXPECT_EQ(Trimmed(Row(9)), "");
      }
    } else {
      EXPECT_EQ(Sent().find('\x1b'), std::string::npos) << "no ANSI sequence for a plain caller";
      const bool stopped = c.answer == "E";
      // Going on at both prompts gives 1 + 2 = 3 form feeds; stopping at the first leaves just the
      // one from the start.
      EXPECT_EQ(Count("\f"), stopped ? 1u : 1u + c.prompts);  // the first clear and one per page
    }
  }
}

TEST_F(PromptsTest, PositionedAnsiScreenIsSentInOneBlock) {
  // The CR LF after Title is not sent on. The cursor is thus still on row 1 at the cursor-up
  // sequence, which cannot move it higher, and Down lands right behind Title.
  directory.Write("TITLE.ANS", "\x1b[2J\x1b[1;1HTitle\r\n\x1b[ADown\r\n");
  RunCall(-1, [] { ShowFile("TITLE.ANS", 0, 0); });
  EXPECT_NE(Sent().find("\x1b[2J\x1b[1;1HTitle\x1b[ADown"s + '\0'), std::string::npos);
  EXPECT_EQ(Trimmed(Row(1)), "TitleDown");
  EXPECT_EQ(Trimmed(std::string(platform.screen().RowText(1))), "TitleDown");
  EXPECT_EQ(door.CursorRow, 2);
}

TEST_F(PromptsTest, ScreenWithoutCursorMovesIsSentLineByLine) {
  directory.Write("COLOUR.ANS", "\x1b[1;33mTitle\r\nNext\r\n");
  RunCall(-1, [] { ShowFile("COLOUR.ANS", 0, 0); });
  EXPECT_NE(Sent().find("\x1b[1;33mTitle\0\r\nNext\0\r\n"s), std::string::npos);
  EXPECT_EQ(Trimmed(Row(1)), "Title");
  EXPECT_EQ(Trimmed(Row(2)), "Next");
  // Bold adds 8 to colour 6, the DOS number of ANSI 33, and gives 14, yellow on black.
  EXPECT_EQ(platform.CallerScreen().ReadCell(1, 1).attr, 0x0E);
  EXPECT_EQ(door.CursorRow, 3);
}

// A name with blanks around it is found either way; only the classic form, given the name's
// address, trims the caller's string.
TEST_F(PromptsTest, NameWithBlanksIsFoundAndPauseAfterAsksForEnter) {
  directory.Write("intro.txt", "Hello\r\n");
  for (const bool classic : {false, true}) {
    SCOPED_TRACE(classic ? "ShowFile(&name)" : "ShowFile(name)");
    platform.CallerTypes(1000, "\r");
    std::string name = "  intro.txt  ";
    RunCall(-1, [&] {
      if (classic) ShowFile(&name, 1, 1);
      else ShowFile(name, 1, 1);
    });
    EXPECT_EQ(name, classic ? "intro.txt" : "  intro.txt  ");
    EXPECT_EQ(Trimmed(Row(1)), "Hello");
    EXPECT_EQ(Count("to Continue"), 1u);
  }
}

TEST_F(PromptsTest, MissingFileSaysSoAndWaitsTwoSeconds) {
  const int64_t before = platform.fakeClock().NowMs();
  RunCall(-1, [] { ShowFile("NOFILE.TXT", 1, 1); });
  const int64_t waited = platform.fakeClock().NowMs() - before;
  EXPECT_GE(waited, 1900);
  EXPECT_LT(waited, 2100);
  EXPECT_NE(Sent().find("File not found!\x1b[0m\a"), std::string::npos);
  EXPECT_EQ(Trimmed(Row(2)), std::string(31, ' ') + "File not found!");
  EXPECT_EQ(Count("to Continue"), 0u) << "no pause after a missing file";
  // The sysop learns which file, by its full path: on the local screen under the message (the
  // caller's screen holds the message alone) and in the system log.
  const std::string full = directory.path() + "/NOFILE.TXT";
  const VirtualScreen& local = platform.screen();
  EXPECT_EQ(Trimmed(std::string(local.RowText(2))), std::string(31, ' ') + "File not found!");
  // A path of 40 characters gets (80 - 40) / 2 = 20 blanks, one of 41 gets 19. The sum needs a
  // path of at most 80 characters.
  EXPECT_EQ(Trimmed(std::string(local.RowText(3))), std::string((80 - full.size()) / 2, ' ') + full);
  EXPECT_EQ(Trimmed(Row(3)), "");
  ASSERT_EQ(platform.systemLog.size(), 1u);
  EXPECT_EQ(platform.systemLog[0].text,
            "node 1: cannot open " + full + ": No such file or directory (a file the door shows)");
  EXPECT_EQ(platform.systemLog[0].priority, LogPriority::Warning);
}

}  // namespace
}  // namespace lintelkit

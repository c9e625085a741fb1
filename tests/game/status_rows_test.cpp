// The sysop's bottom rows through every screen of a call: whatever the game shows (title, menu,
// the ranking pyramid and the other bulletins, the help file, the play's screens), rows 24 and
// 25 of the local screen hold the status line as the clock routine draws it at that moment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/game/play_scenario.h"

namespace trivolant::testing {
namespace {

using lintelkit::door;
using lintelkit::VirtualScreen;

// The standings file as the game writes it: it opens with an erase of the whole display.
const std::string kPyramidAnsi =
    "\x1b[40m\x1b[2J\r\n\x1b[0;1;37m                                 Trivolant\r\n\r\n"
    "\x1b[0;37m                                    \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF\r\n"
    "\x1b[0;1;32m                        Have you tried your luck lately?\x1b[0;37m\r\n";
// A board's own ANSI screen, drawn with cursor moves over all 25 rows of the caller's screen.
const std::string kFullScreenArt =
    "\x1b[2J\x1b[1;1H\x1b[1;33mTop of the screen\x1b[24;1H\x1b[44mRow 24 of the art\x1b[K"
    "\x1b[25;1HRow 25 of the art\x1b[K\x1b[25;80H!!\x1b[A\x1b[0m\r\n";

class StatusRowsTest : public PlayScenario {
 protected:
  // At every moment the sysop's terminal is shown the screen, rows 24 and 25 are compared with
  // the status line that DrawStatusLine draws then (on the same screen, put back afterwards).
  void WatchStatusRows() {
    watchLocalScreen = [this](const VirtualScreen&) {
      VirtualScreen& live = platform->screen();
      if (door.HelpBarShown != 0 || !lintelkit::LocalDisplayOn()) return;
      const VirtualScreen shown = live;
      lintelkit::DrawStatusLine();
      const VirtualScreen expected = live;
      live = shown;
      ++checks;
      for (int row = 24; row <= 25; ++row) {
        for (int column = 1; column <= VirtualScreen::kCols; ++column) {
          if (shown.ReadCell(row, column) == expected.ReadCell(row, column)) continue;
          if (wiped.empty()) {
            wiped = "row " + std::to_string(row) + " column " + std::to_string(column) +
                    " after the caller saw:\n" + Tail(Sent());
            wipedRows = std::string(shown.RowText(24)) + "\n" + std::string(shown.RowText(25));
          }
          return;
        }
      }
    };
  }
  static std::string Tail(const std::string& text) {
    return text.size() > 200 ? text.substr(text.size() - 200) : text;
  }

  int checks = 0;
  std::string wiped;      // where the status rows first differed, empty when never
  std::string wipedRows;  // what rows 24 and 25 showed then
};

TEST_F(StatusRowsTest, EveryScreenOfTheCallKeepsTheStatusLine) {
  struct Case {
    const char* screen;
    std::string pyramidFile;  // item 4's file, shown by menu choice R
    std::vector<std::string> inputs;
  };
  const std::vector<Case> cases = {
      {"the ranking pyramid", kPyramidAnsi, {"x", "R\r", "\r", "Q\r"}},
      {"a full-screen ANSI bulletin", kFullScreenArt, {"x", "R\r", "\r", "Q\r"}},
      {"the help file's pages", kPyramidAnsi, {"x", "H\r", "\r", "\r", "\r", "\r", "Q\r"}},
      {"a play", kPyramidAnsi, {"x", "\r", "9\r", "\r", "paris\r", "\r", "Q\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    checks = 0;
    wiped.clear();
    WritePlayers(Players(14, 12));
    scratch.Write("pyramid.ans", c.pyramidFile);
    scratch.Write("trvl.hlp", [] {
      std::string help;
      for (int line = 1; line <= 70; ++line) help += "Help line " + std::to_string(line) + "\r\n";
      return help;
    }());
    WatchStatusRows();
    ASSERT_EQ(Play(c.inputs), 0);
    // The call ends in the minute it began (21:07), so the status line's clock and minutes
    // drawn at start-up and at every screen clear need no half-minute refresh to be current.
    EXPECT_EQ(lintelkit::MinuteOfDay(platform->clock()), 21 * 60 + 7);
    EXPECT_GT(checks, 5);
    EXPECT_EQ(wiped, "") << "rows 24-25 showed:\n" << wipedRows;
  }
}

}  // namespace
}  // namespace trivolant::testing

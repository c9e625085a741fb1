// Tests of the console device's ANSI driver: each sequence it renders, split writes, and the
// sequences it swallows.
#include "platform/ansi_interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lintelkit {
namespace {

// Feeds byte strings with ANSI sequences to an AnsiInterpreter and compares the VirtualScreen it
// draws on with hand-worked results. Most tests are tables of Case rows passed to RenderAndCheck,
// which runs them and leaves the comparing to Check. Tests that need a prepared screen, a text
// window or a call between writes drive the two objects directly. The screen holds the cells,
// cursor, attribute and bell count, while a half-received sequence has to survive in the
// interpreter from one Write to the next.
#define ESC "\x1b"

struct CellCheck {
  // Counted from 1, as in the sequences themselves: the corners are 1,1 and 25,80.
  int row, col;
  Cell cell;
};

struct Case {
  const char* name;
  // ESC stays a literal of its own because a hex escape takes in every hex digit that follows:
  // "\x1b7X" would not be ESC and then 7.
  std::string input;
  // Where the cursor stands after the whole input, so one column past the last glyph unless that
  // glyph wrapped.
  int cursorRow, cursorCol;
  std::vector<std::pair<int, std::string>> rows;  // row and its text (padded to 80 columns)
  std::vector<CellCheck> cells;
  int bells = 0;
};

// RowText gives the full row, so a short expectation needs its trailing blanks; text beyond 80
// columns would be cut.
std::string Padded(std::string text) {
  text.resize(VirtualScreen::kCols, ' ');
  return text;
}

// Rows and cells are compared only where the case lists them, but the cursor and the bell count
// are compared for every case, so a stray bell fails a case that never mentions one.
void Check(const Case& c, const VirtualScreen& screen, const char* how) {
  SCOPED_TRACE(std::string(c.name) + " written " + how);
  EXPECT_EQ(screen.CursorRow(), c.cursorRow);
  EXPECT_EQ(screen.CursorCol(), c.cursorCol);
  for (const auto& [row, text] : c.rows) EXPECT_EQ(screen.RowText(row), Padded(text)) << "row " << row;
  for (const CellCheck& check : c.cells) {
    const Cell cell = screen.ReadCell(check.row, check.col);
    // Cast to int so that a failure prints numbers instead of raw characters.
    EXPECT_EQ(int(cell.ch), int(check.cell.ch)) << check.row << "," << check.col;
    EXPECT_EQ(int(cell.attr), int(check.cell.attr)) << check.row << "," << check.col;
  }
  EXPECT_EQ(screen.Bells(), c.bells);
}

// Every case is rendered twice: in one write, and one byte per write (sequences split
// at every possible place).
void RenderAndCheck(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    VirtualScreen whole;
    AnsiInterpreter once;
    once.Write(whole, c.input);
    Check(c, whole, "at once");

    // A second screen and interpreter, so that nothing left by the first rendering can hide a
    // fault in this one.
    VirtualScreen split;
    AnsiInterpreter bytewise;
    // The view has an explicit length of 1, so a zero byte in the input is passed on like any
    // other.
    for (char ch : c.input) bytewise.Write(split, std::string_view(&ch, 1));
    Check(c, split, "byte by byte");
  }
}

// An absent or zero parameter counts as 1, and numbers past the edge stop at row 25 or column 80.
// The glyph lands on the addressed cell, so after 5;10 the X is in column 10 and the cursor in 11.
TEST(AnsiInterpreter, CursorPosition) {
  RenderAndCheck({
      {"H row;col", ESC "[5;10HX", 5, 11, {{5, "         X"}}, {{5, 10, {'X', 0x07}}}},
      {"f row;col", ESC "[7;3fY", 7, 4, {{7, "  Y"}}, {}},
      {"H defaults home", ESC "[12;12H" ESC "[HZ", 1, 2, {{1, "Z"}}, {}},
      {"H column only", ESC "[;5HZ", 1, 6, {{1, "    Z"}}, {}},
      {"H row only", ESC "[4HZ", 4, 2, {{4, "Z"}}, {}},
      {"H zeros count as 1", ESC "[0;0HZ", 1, 2, {{1, "Z"}}, {}},
      {"H clamped", ESC "[99;120H", 25, 80, {}, {}},
  });
}

TEST(AnsiInterpreter, CursorMovesClampedToTheScreen) {
  RenderAndCheck({
      {"up 3", ESC "[10;10H" ESC "[3A", 7, 10, {}, {}},
      {"up default", ESC "[10;10H" ESC "[A", 9, 10, {}, {}},
      {"down 4", ESC "[10;10H" ESC "[4B", 14, 10, {}, {}},
      {"right 5", ESC "[10;10H" ESC "[5C", 10, 15, {}, {}},
      {"left 2", ESC "[10;10H" ESC "[2D", 10, 8, {}, {}},
      {"left default", ESC "[10;10H" ESC "[D", 10, 9, {}, {}},
      {"up past top", ESC "[2;2H" ESC "[9A", 1, 2, {}, {}},
      {"down past bottom", ESC "[50B", 25, 1, {}, {}},
      {"right past edge", ESC "[90C", 1, 80, {}, {}},
      {"left past edge", ESC "[1;5H" ESC "[50D", 1, 1, {}, {}},
  });
}

TEST(AnsiInterpreter, SaveAndRestoreCursor) {
  RenderAndCheck({
      {"s u", ESC "[5;5H" ESC "[s" ESC "[10;10HA" ESC "[uB", 5, 6, {{5, "    B"}, {10, "         A"}}, {}},
      {"u without s goes home", ESC "[5;5H" ESC "[uC", 1, 2, {{1, "C"}}, {}},
  });
}

// Erased cells take the attribute in force: after 44 that is 0x17, blue behind the default 7. K
// starts at the cursor's own cell and leaves the cursor there, so the O in column 5 keeps 0x07
// while columns 6 to 80 become 0x04.
TEST(AnsiInterpreter, EraseDisplayAndLine) {
  RenderAndCheck({
      {"2J clears in the current attribute and homes",
       "hello\r\n" ESC "[20;1Hworld" ESC "[44m" ESC "[2J",
       1, 1, {{1, ""}, {20, ""}}, {{1, 1, {' ', 0x17}}, {25, 80, {' ', 0x17}}}},
      {"K erases to the end of the line",
       "HELLO WORLD" ESC "[1;6H" ESC "[31m" ESC "[K",
       1, 6, {{1, "HELLO"}}, {{1, 5, {'O', 0x07}}, {1, 6, {' ', 0x04}}, {1, 80, {' ', 0x04}}}},
      {"0K is K", "HELLO" ESC "[1;3H" ESC "[0K", 1, 3, {{1, "HE"}}, {}},
  });
}

// The local screen's text window is rows 1-23; rows 24 and 25 are the sysop's status line.
// Whatever a screen file does on the console device, those rows keep what they show.
TEST(AnsiInterpreter, OutputStaysInsideTheTextWindow) {
  struct WindowCase {
    const char* name;
    std::string input;
    int cursorRow, cursorCol;
    std::vector<std::pair<int, std::string>> rows;
  };
  // Below the window the cursor still advances and wraps although nothing is drawn. "hidden X"
  // from 25;75 uses columns 75 to 80 for "hidden", wraps to column 1 of the same row for the
  // blank, and ends in column 3 after the X.
  const WindowCase cases[] = {
      {"2J clears the window and homes to its top", "text" ESC "[44m" ESC "[2J", 1, 1,
       {{1, ""}, {23, ""}}},
      {"glyphs on rows below the window draw nothing", ESC "[24;1Hhidden" ESC "[25;75Hhidden X", 25,
       3, {{22, "inside"}}},
      {"a line erase below the window erases nothing", ESC "[24;1H" ESC "[K" ESC "[25;3H" ESC "[0K",
       25, 3, {}},
      {"moving back into the window draws again", ESC "[25;1Hhidden" ESC "[2AZ", 23, 8,
       {{23, "bottomZ"}}},
      {"a glyph at column 80 below the window wraps without scrolling", ESC "[24;80HXY", 25, 2,
       {{1, "top"}}},
      {"a line feed below the window moves down without scrolling", ESC "[24;1H\r\n\r\n\r\nZ", 25, 2,
       {{1, "top"}, {23, "bottom"}}},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen screen;
    screen.SetCursor(1, 1);
    screen.Print("top");
    screen.SetCursor(22, 1);
    screen.Print("inside");
    screen.SetCursor(23, 1);
    screen.Print("bottom");
    // The status rows get attribute 0x70, unlike the 0x07 used afterwards, so that an erase or
    // overwrite there would show in the colour as well as in the text.
    screen.SetCursor(24, 1);
    screen.SetAttribute(0x70);
    screen.Print("status row 24");
    screen.SetCursor(25, 1);
    screen.Print("status row 25");
    screen.SetAttribute(0x07);
    screen.SetWindow(1, 23);
    // The printing above ended on row 25; the first case writes text without positioning first and
    // relies on starting at the top.
    screen.SetCursor(1, 1);
    AnsiInterpreter cons;
    cons.Write(screen, c.input);
    EXPECT_EQ(screen.RowText(24), Padded("status row 24"));
    EXPECT_EQ(screen.RowText(25), Padded("status row 25"));
    EXPECT_EQ(screen.ReadCell(24, 80).attr, 0x07);  // beyond the text: never touched
    EXPECT_EQ(screen.ReadCell(25, 1).attr, 0x70);
    EXPECT_EQ(screen.CursorRow(), c.cursorRow);
    EXPECT_EQ(screen.CursorCol(), c.cursorCol);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(screen.RowText(row), Padded(text)) << "row " << row;
    EXPECT_EQ(screen.WindowBottom(), 23);
  }
}

// In the attribute byte the low three bits are the foreground, 0x08 is bright, the next three the
// background and 0x80 blink. Reverse swaps only the two colours: 1;33;44 gives 0x1E, and 7 then
// makes it 0x69, with bright still on the foreground.
TEST(AnsiInterpreter, SelectGraphicRendition) {
  RenderAndCheck({
      {"bright red", ESC "[1;31mX", 1, 2, {}, {{1, 1, {'X', 0x0C}}}},
      {"reset", ESC "[1;5;31;44m" ESC "[0mX", 1, 2, {}, {{1, 1, {'X', 0x07}}}},
      {"empty resets", ESC "[32m" ESC "[mX", 1, 2, {}, {{1, 1, {'X', 0x07}}}},
      {"blink", ESC "[5mX", 1, 2, {}, {{1, 1, {'X', 0x87}}}},
      {"reverse", ESC "[7mX", 1, 2, {}, {{1, 1, {'X', 0x70}}}},
      {"reverse keeps bright", ESC "[1;33;44;7mX", 1, 2, {}, {{1, 1, {'X', 0x69}}}},
      {"yellow on blue", ESC "[33;44mX", 1, 2, {}, {{1, 1, {'X', 0x16}}}},
      {"all in one", ESC "[1;5;37;41mX", 1, 2, {}, {{1, 1, {'X', 0xCF}}}},
      {"0 inside the list", ESC "[1;0;36mX", 1, 2, {}, {{1, 1, {'X', 0x03}}}},
      {"unknown numbers ignored", ESC "[4;22;35mX", 1, 2, {}, {{1, 1, {'X', 0x05}}}},
      {"attribute stays for later text", ESC "[32mA" ESC "[42mB", 1, 3, {},
       {{1, 1, {'A', 0x02}}, {1, 2, {'B', 0x22}}}},
  });
}

TEST(AnsiInterpreter, ColourNumbersMapToPcColours) {
  // ANSI has red in bit 0 and blue in bit 2, the PC the other way round, so the table swaps these
  // bits: 1 becomes 4, 3 becomes 6, and 2, 5 and 7 stay.
  const uint8_t pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int ansi = 0; ansi < 8; ++ansi) {
    VirtualScreen screen;
    AnsiInterpreter cons;
    cons.Write(screen, ESC "[" + std::to_string(30 + ansi) + ";" + std::to_string(40 + ansi) + "m");
    EXPECT_EQ(screen.Attribute(), pc[ansi] | pc[ansi] << 4) << ansi;
  }
}

// Backspace moves without erasing and stops at column 1: in the BS case C replaces B, four
// backspaces end on A, and D replaces it. Tabs go to columns 9, 17 and so on, but from column 75
// the tab stops at 80, where the X then wraps the cursor to row 2. The glyph case gives its length
// because it contains a zero byte.
TEST(AnsiInterpreter, ControlBytes) {
  RenderAndCheck({
      {"CR LF", "AB\r\nC", 2, 2, {{1, "AB"}, {2, "C"}}, {}},
      {"LF keeps the column", "AB\nC", 2, 4, {{2, "  C"}}, {}},
      {"BS", "AB\bC\b\b\b\bD", 1, 2, {{1, "DC"}}, {}},
      {"TAB", "A\tB\tC", 1, 18, {{1, "A       B       C"}}, {}},
      {"TAB at the last stop", ESC "[1;75H\tX", 2, 1, {{1, std::string(79, ' ') + "X"}}, {}},
      {"BEL", "A\aB\a", 1, 3, {{1, "AB"}}, {}, 2},
      {"LF at the bottom scrolls", "top" ESC "[25;1Hlast\n", 25, 5, {{1, ""}, {24, "last"}, {25, ""}}, {}},
      {"other bytes are glyphs", std::string("\x01\x00\xDB\x0C\x1A", 5), 1, 6,
       {{1, std::string("\x01\x00\xDB\x0C\x1A", 5)}}, {}},
  });
}

// The line feed on row 23, the window's bottom, moves rows 2 to 23 up by one and blanks row 23;
// row 24 lies outside and must not move.
TEST(AnsiInterpreter, LineFeedScrollsTheTextWindowOnly) {
  VirtualScreen screen;
  screen.SetCursor(24, 1);
  screen.Print("status");
  screen.SetWindow(1, 23);
  AnsiInterpreter cons;
  cons.Write(screen, ESC "[2;1Hsecond" ESC "[23;1Hbottom\r\n");
  EXPECT_EQ(screen.RowText(1), Padded("second"));
  EXPECT_EQ(screen.RowText(22), Padded("bottom"));
  EXPECT_EQ(screen.RowText(23), Padded(""));
  EXPECT_EQ(screen.RowText(24), Padded("status"));
}

// Swallowing a sequence must leave text, cursor and attribute alone, so the X appears as if
// nothing came before it. After ESC without a bracket exactly one more byte goes, which is why the
// B of "ESC ( B" is printed. A row number too big for an integer must end up clamped to 25, not
// wrapped round to some other row.
TEST(AnsiInterpreter, UnknownSequencesAreConsumed) {
  RenderAndCheck({
      {"private mode", ESC "[?25lX", 1, 2, {{1, "X"}}, {}},
      {"status request", ESC "[6nX", 1, 2, {{1, "X"}}, {}},
      {"unknown final", ESC "[1;2;3zX", 1, 2, {{1, "X"}}, {}},
      {"intermediate", ESC "[5 qX", 1, 2, {{1, "X"}}, {}},
      {"erase below", "AB" ESC "[1;1H" ESC "[JX", 1, 2, {{1, "XB"}}, {}},
      {"erase whole line", "AB" ESC "[2KX", 1, 4, {{1, "ABX"}}, {}},
      {"ESC and one byte", ESC "7X" ESC "(B", 1, 3, {{1, "XB"}}, {}},
      {"ESC ESC", ESC ESC "X", 1, 2, {{1, "X"}}, {}},
      {"huge numbers", ESC "[99999999999999999999;3HX", 25, 4, {{25, "  X"}}, {}},
      {"overlong sequence", ESC "[" + std::string(500, '1') + "mX", 1, 2, {{1, "X"}}, {{1, 1, {'X', 0x07}}}},
  });
}

TEST(AnsiInterpreter, ResetForgetsAHalfSequence) {
  VirtualScreen screen;
  AnsiInterpreter cons;
  cons.Write(screen, ESC "[5");
  // Without the reset the next write would complete ESC [5m: the m would vanish and the X would
  // blink.
  cons.Reset();
  cons.Write(screen, "mX");
  EXPECT_EQ(screen.RowText(1), Padded("mX"));
}

}  // namespace
}  // namespace lintelkit

// Tests of the local PC text screen: teletype output, the text window, attributes and cursor.
#include "platform/virtual_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace lintelkit {
namespace {

// Drives a VirtualScreen through its public calls and reads back the rows, cells, cursor, window
// and attribute they leave behind. Every test starts from a fresh screen, so the order of calls
// matters only within a test. Rows and columns count from 1, and a row's text is compared at full
// width, so a match also shows that nothing stray stands to the right of the expected text. Row
// text carries no attributes, which is why colours are checked cell by cell.
std::string Padded(std::string text) {
  text.resize(VirtualScreen::kCols, ' ');
  return text;
}

TEST(VirtualScreen, StartsBlankGreyOnBlackWithCursorHomeAndWholeScreenWindow) {
  VirtualScreen screen;
  for (int row = 1; row <= VirtualScreen::kRows; ++row) {
    EXPECT_EQ(screen.RowText(row), Padded(""));
    EXPECT_EQ(screen.ReadCell(row, 80), (Cell{' ', 0x07}));
  }
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorCol(), 1);
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(screen.WindowTop(), 1);
  EXPECT_EQ(screen.WindowBottom(), 25);
  EXPECT_EQ(screen.Attribute(), 0x07);
}

TEST(VirtualScreen, TeletypeShowsBytesInTheCurrentAttributeAndMovesOn) {
  VirtualScreen screen;
  screen.SetCursor(3, 5);
  screen.SetAttribute(0x1E);
  // The explicit length is needed because the text holds a zero byte, where a plain C string would
  // end after "Hi". The six bytes fill columns 5 to 10, so 0x00, 0x09 and 0x1B take a cell like
  // any glyph.
  screen.Print(std::string("Hi\x00\x09\x1B\xDB", 6));
  EXPECT_EQ(screen.RowText(3), Padded(std::string("    Hi\x00\x09\x1B\xDB", 10)));
  EXPECT_EQ(screen.ReadCell(3, 5), (Cell{'H', 0x1E}));
  EXPECT_EQ(screen.ReadCell(3, 10), (Cell{0xDB, 0x1E}));
  EXPECT_EQ(screen.ReadCell(3, 11), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.CursorRow(), 3);
  EXPECT_EQ(screen.CursorCol(), 11);
}

TEST(VirtualScreen, TeletypeControlCodes) {
  VirtualScreen screen;
  screen.Print("ABC\rX");  // CR: back to column 1
  EXPECT_EQ(screen.RowText(1), Padded("XBC"));
  // After X the cursor is in column 2, so the first BS reaches column 1 and the other two change
  // nothing. Y then replaces X.
  screen.Print("\b\b\bY");  // BS stops at column 1
  EXPECT_EQ(screen.RowText(1), Padded("YBC"));
  screen.Print("\n");  // LF keeps the column
  EXPECT_EQ(screen.CursorRow(), 2);
  EXPECT_EQ(screen.CursorCol(), 2);
  // A bell is counted but takes no cell, so row 2 stays blank.
  screen.Print("\a\a");
  EXPECT_EQ(screen.Bells(), 2);
  EXPECT_EQ(screen.RowText(2), Padded(""));
}

TEST(VirtualScreen, WrapsPastColumn80ToTheNextRow) {
  VirtualScreen screen;
  screen.SetCursor(4, 79);
  screen.Print("abc");
  EXPECT_EQ(screen.ReadCell(4, 79).ch, 'a');
  EXPECT_EQ(screen.ReadCell(4, 80).ch, 'b');
  EXPECT_EQ(screen.ReadCell(5, 1).ch, 'c');
  EXPECT_EQ(screen.CursorRow(), 5);
  EXPECT_EQ(screen.CursorCol(), 2);
}

TEST(VirtualScreen, ScrollsOnlyTheWindowAndLeavesTheRowsBelowAlone) {
  VirtualScreen screen;
  screen.SetCursor(24, 1);
  screen.Print("status one");
  screen.SetCursor(25, 1);
  screen.Print("status two");
  screen.SetWindow(1, 23);
  screen.SetCursor(1, 1);
  screen.Print("first");
  screen.SetCursor(23, 1);
  screen.Print("last");
  // Changed only after "last" is printed, so the row scrolled in can be told from the old ones:
  // its blanks take the attribute current at the scroll.
  screen.SetAttribute(0x1F);
  screen.Print("\r\n");  // LF at the window's bottom
  EXPECT_EQ(screen.RowText(22), Padded("last"));
  EXPECT_EQ(screen.RowText(23), Padded(""));
  EXPECT_EQ(screen.ReadCell(23, 40), (Cell{' ', 0x1F}));
  EXPECT_EQ(screen.RowText(1), Padded(""));
  EXPECT_EQ(screen.RowText(24), Padded("status one"));
  EXPECT_EQ(screen.RowText(25), Padded("status two"));
  EXPECT_EQ(screen.CursorRow(), 23);
  EXPECT_EQ(screen.CursorCol(), 1);

  // A wrap at the window's bottom-right scrolls as well.
  screen.SetCursor(23, 80);
  // x fills row 23, column 80, and the wrap moves it up to row 22 before y lands in column 1.
  screen.Print("xy");
  EXPECT_EQ(screen.ReadCell(22, 80).ch, 'x');
  EXPECT_EQ(screen.RowText(23), Padded("y"));
  EXPECT_EQ(screen.RowText(24), Padded("status one"));
}

TEST(VirtualScreen, LineFeedBelowTheWindowNeverScrolls) {
  VirtualScreen screen;
  screen.SetWindow(1, 23);
  screen.SetCursor(1, 1);
  screen.Print("top");
  screen.SetCursor(24, 1);
  // The first LF goes from row 24 to 25 and the other two stay there, so z lands on row 25 and the
  // window's rows keep their place.
  screen.Print("\n\n\nz");
  EXPECT_EQ(screen.RowText(1), Padded("top"));
  EXPECT_EQ(screen.RowText(25), Padded("z"));
  EXPECT_EQ(screen.CursorRow(), 25);
}

TEST(VirtualScreen, WholeScreenWindowScrollsAtRow25) {
  VirtualScreen screen;
  screen.Print("one");
  screen.SetCursor(25, 1);
  screen.Print("bottom\n");
  EXPECT_EQ(screen.RowText(1), Padded(""));
  EXPECT_EQ(screen.RowText(24), Padded("bottom"));
  EXPECT_EQ(screen.RowText(25), Padded(""));
}

TEST(VirtualScreen, SetColourFollowsColor) {
  struct Case {
    int colour, background;
    uint8_t attr;
  };
  // Colours above 15 set the blink bit: 31 on 4 is 0x80 + 0x40 + 0x0F = 0xCF, or 207. A background
  // of 12 fills the high four bits, giving 0xC4.
  const Case cases[] = {
      {7, 0, 0x07}, {15, 1, 0x1F}, {31, 4, 207}, {4, 12, 0xC4}, {16, 0, 0x80}, {14, 7, 0x7E},
  };
  for (const Case& c : cases) {
    VirtualScreen screen;
    screen.SetColour(c.colour, c.background);
    EXPECT_EQ(screen.Attribute(), c.attr) << c.colour << "," << c.background;
  }
}

TEST(VirtualScreen, CellsCursorAndVersion) {
  VirtualScreen screen;
  uint64_t version = screen.Version();
  // Moves its baseline at each call, so each check covers only the changes since the previous one.
  auto changed = [&] {
    const bool grew = screen.Version() > version;
    version = screen.Version();
    return grew;
  };
  screen.SetCursor(0, 99);  // clamped
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorCol(), 80);
  EXPECT_TRUE(changed());
  screen.SetCursor(10, 20);
  screen.WriteCharAttr('Q', 0x4E);
  EXPECT_TRUE(changed());
  EXPECT_EQ(screen.ReadCell(10, 20), (Cell{'Q', 0x4E}));
  EXPECT_EQ(screen.CursorCol(), 20);  // the cursor stays
  // The string counts from 0, so column 20 is index 19.
  EXPECT_EQ(screen.RowText(10)[19], 'Q');
  screen.PutCell(2, 3, Cell{'P', 0x21});
  EXPECT_TRUE(changed());
  EXPECT_EQ(screen.RowText(2), Padded("  P"));
  screen.PutCell(26, 1, Cell{'!', 0x21});  // off the screen: ignored
  EXPECT_EQ(screen.ReadCell(26, 1), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.ReadCell(1, 81), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.ReadCell(0, 0), (Cell{' ', 0x07}));
  // A row off the screen gives an empty string, while a blank row on it gives 80 spaces.
  EXPECT_TRUE(screen.RowText(0).empty());
  screen.ShowCursor(false);
  EXPECT_FALSE(screen.CursorVisible());
  EXPECT_TRUE(changed());
  screen.Teletype('a');
  EXPECT_TRUE(changed());
  EXPECT_FALSE(screen.CursorVisible());  // output leaves a hidden cursor hidden
  screen.ShowCursor(true);
  EXPECT_TRUE(screen.CursorVisible());
}

TEST(VirtualScreen, ClearsWindowRowsAndEndOfLine) {
  VirtualScreen screen;
  for (int row = 1; row <= 25; ++row) {
    screen.SetCursor(row, 1);
    screen.Print("row text");
  }
  screen.SetWindow(5, 10);
  screen.SetAttribute(0x17);
  // Clears rows 5 to 10 in the current attribute and homes the cursor to the window's top row, not
  // the screen's.
  screen.ClearWindow();
  EXPECT_EQ(screen.RowText(4), Padded("row text"));
  EXPECT_EQ(screen.RowText(5), Padded(""));
  EXPECT_EQ(screen.RowText(10), Padded(""));
  EXPECT_EQ(screen.ReadCell(10, 80), (Cell{' ', 0x17}));
  EXPECT_EQ(screen.RowText(11), Padded("row text"));
  EXPECT_EQ(screen.CursorRow(), 5);
  EXPECT_EQ(screen.CursorCol(), 1);

  screen.SetCursor(12, 4);
  screen.SetAttribute(0x20);
  // Works on row 12 although the window ends at row 10. The cursor's own cell is cleared too;
  // column 4 was already a space, so only its attribute shows it.
  screen.ClearToEndOfLine();
  EXPECT_EQ(screen.RowText(12), Padded("row"));
  EXPECT_EQ(screen.ReadCell(12, 3), (Cell{'w', 0x07}));
  EXPECT_EQ(screen.ReadCell(12, 4), (Cell{' ', 0x20}));
  EXPECT_EQ(screen.ReadCell(12, 80), (Cell{' ', 0x20}));

  // Both end rows are included, and the attribute passed in is used instead of the current 0x20.
  screen.ClearRows(20, 21, 0x30);
  EXPECT_EQ(screen.RowText(19), Padded("row text"));
  EXPECT_EQ(screen.ReadCell(21, 1), (Cell{' ', 0x30}));
  EXPECT_EQ(screen.RowText(22), Padded("row text"));

  screen.Reset();
  EXPECT_EQ(screen.RowText(1), Padded(""));
  EXPECT_EQ(screen.WindowBottom(), 25);
  EXPECT_EQ(screen.Attribute(), 0x07);
}

}  // namespace
}  // namespace lintelkit

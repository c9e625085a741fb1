// Local screen utilities: boxes and shadows read back from the local screen, the banner, waits.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/door.h"
#include "tests/support/fake_door.h"

namespace lintelkit {
namespace {

using testing::FakeDoor;

// Calls the door's screen utilities and reads single cells of the local screen back, character and
// attribute apart. SetUp fakes a remote ANSI call with colour and opens the line, so a test can
// also see whether output reached the caller or stayed local. Marker cells put down before a
// drawing call tell what it repaints from what it leaves alone. Waits are measured on the fake
// platform's clock, with keys queued to come at set times.
class ScreenUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    door.call.LocalMode = 0;
    door.call.ScreenDisplay = -1;
    door.call.AnsiEnabled = -1;
    door.call.ColorEnabled = -1;
    fake.platform.serial().Open(LinkOpenRequest{});
    fake.platform.screen().SetWindow(1, 23);
  }
  VirtualScreen& Local() { return fake.platform.screen(); }
  uint8_t Ch(int row, int column) { return Local().ReadCell(row, column).ch; }
  uint8_t Attr(int row, int column) { return Local().ReadCell(row, column).attr; }
  int64_t Now() { return fake.platform.clock().NowMs(); }
  FakeDoor fake{"MYDOOR.CFG"};
};

TEST_F(ScreenUtilsTest, DoubleBoxWithShadowReachesBothScreens) {
  Local().PutCell(6, 80, Cell{'Y', 0x07});   // right of the box: colour 7 shadows in 8
  Local().PutCell(10, 40, Cell{'Z', 0x07});
  Local().PutCell(10, 80, Cell{'X', 0x0E});  // last cell of the bottom shadow: 14 gives 6
  DrawBox({.topRow = 5, .leftColumn = 1, .bottomRow = 9, .rightColumn = 79, .lineStyle = 2,
           .frameBackground = 1});

  EXPECT_EQ(Ch(5, 1), 0xC9);
  for (int column = 2; column <= 78; ++column) EXPECT_EQ(Ch(5, column), 0xCD) << column;
  EXPECT_EQ(Ch(5, 79), 0xBB);
  // An attribute holds the background above the low four bits: 1 * 16 + 15 is white on blue, 15
  // being the frame colour when none is given.
  EXPECT_EQ(Attr(5, 1), 0x1F);
  for (int row = 6; row <= 8; ++row) {
    EXPECT_EQ(Ch(row, 1), 0xBA);
    EXPECT_EQ(Ch(row, 79), 0xBA);
    EXPECT_EQ(Ch(row, 40), ' ');  // no fill: the inside is left as it was
  }
  EXPECT_EQ(Ch(9, 1), 0xC8);
  EXPECT_EQ(Ch(9, 50), 0xCD);
  EXPECT_EQ(Ch(9, 79), 0xBC);

  // Column 80 of rows 6-9 is re-shown in its shadow colour on black.
  EXPECT_EQ(Local().ReadCell(6, 80), (Cell{'Y', 0x08}));
  for (int row = 7; row <= 9; ++row) EXPECT_EQ(Attr(row, 80), 0x08) << row;
  // Row 10, columns 3-80, all in the colour of the last cell read.
  EXPECT_EQ(Local().ReadCell(10, 40), (Cell{'Z', 0x06}));
  EXPECT_EQ(Local().ReadCell(10, 80), (Cell{'X', 0x06}));
  EXPECT_EQ(Attr(10, 3), 0x06);
  EXPECT_EQ(Attr(10, 2), 0x07);

  const VirtualScreen caller = fake.platform.CallerScreen();
  EXPECT_EQ(caller.ReadCell(5, 1).ch, 0xC9);
  EXPECT_EQ(caller.ReadCell(9, 79).ch, 0xBC);
  // Z was put on the local screen only, so the caller sees it because the shadow sends the
  // characters it recolours.
  EXPECT_EQ(caller.ReadCell(10, 40).ch, 'Z');
}

TEST_F(ScreenUtilsTest, TitlesAreCentredOrDropped) {
  DrawBox({.topRow = 2, .leftColumn = 1, .bottomRow = 4, .rightColumn = 79, .frameColour = 7,
           .shadow = 8, .title = "Question", .titleColour = 14, .titleBackground = 4});
  // Inner width 77: " Question " is 10 long, n = 32 before it and m = 33 after it.
  EXPECT_EQ(Ch(2, 1), 0xDA);
  EXPECT_EQ(Ch(2, 33), 0xC4);
  EXPECT_EQ(Ch(2, 34), 0xB4);
  // The row's text counts from 0, so offset 34 is column 35: the line fills columns 2-33, the end
  // pieces stand at 34 and 45, and the title lies between them.
  EXPECT_EQ(Local().RowText(2).substr(34, 10), " Question ");
  EXPECT_EQ(Attr(2, 36), 0x4E);
  EXPECT_EQ(Ch(2, 45), 0xC3);
  for (int column = 46; column <= 78; ++column) EXPECT_EQ(Ch(2, column), 0xC4) << column;
  EXPECT_EQ(Ch(2, 79), 0xBF);
  EXPECT_EQ(Ch(2, 80), ' ');  // shadow 8: none

  // Inner width 20: a title of 16 fits with n = m = 0, one of 17 is dropped.
  DrawBox({.topRow = 12, .leftColumn = 1, .bottomRow = 14, .rightColumn = 22, .lineStyle = 4,
           .frameColour = 7, .shadow = 9, .title = std::string(16, 'T'), .titleColour = 7});
  EXPECT_EQ(Ch(12, 1), 0xD5);
  EXPECT_EQ(Ch(12, 2), 0xB5);
  EXPECT_EQ(Local().RowText(12).substr(2, 18), " " + std::string(16, 'T') + " ");
  EXPECT_EQ(Ch(12, 21), 0xC6);
  EXPECT_EQ(Ch(12, 22), 0xB8);
  // With two blanks and two end pieces, 16 letters filled the 20 columns; 17 need 21, so the whole
  // title goes and the frame closes over it.
  DrawBox({.topRow = 16, .leftColumn = 1, .bottomRow = 18, .rightColumn = 22, .lineStyle = 3,
           .frameColour = 7, .shadow = 9, .title = std::string(17, 'T'), .titleColour = 7});
  EXPECT_EQ(Ch(16, 1), 0xD6);
  for (int column = 2; column <= 21; ++column) EXPECT_EQ(Ch(16, column), 0xC4) << column;
  EXPECT_EQ(Ch(16, 22), 0xB7);
}

TEST_F(ScreenUtilsTest, FilledBoxLeavesTheFillColour) {
  DrawBox({.topRow = 3, .leftColumn = 10, .bottomRow = 6, .rightColumn = 20, .lineStyle = 9,
           .frameColour = 7, .fillColour = 14, .fillBackground = 1, .fillCharacter = 0xB0,
           .shadow = 9});
  EXPECT_EQ(Ch(3, 10), ' ');  // an unknown style draws blanks
  EXPECT_EQ(Local().ReadCell(4, 11), (Cell{0xB0, 0x1E}));
  EXPECT_EQ(Local().ReadCell(5, 19), (Cell{0xB0, 0x1E}));
  EXPECT_EQ(Local().Attribute(), 0x1E);
}

TEST_F(ScreenUtilsTest, BigBannerPaintsTheFontLocallyOnly) {
  Local().PutCell(15, 20, Cell{'k', 0x07});
  BigBanner("ERROR!", "#", 8, 20, MakeAttribute(31, 4));
  int painted = 0, expected = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell cell = Local().ReadCell(row, column);
      if (cell.ch != '#') continue;
      ++painted;
      EXPECT_GE(row, 8);
      EXPECT_LE(row, 15);
      EXPECT_GE(column, 20);
      EXPECT_LE(column, 67);
      EXPECT_EQ(cell.attr, 207);
    }
  }
  const std::string text = "ERROR!";
  for (int r = 0; r < 8; ++r) {
    for (size_t k = 0; k < text.size(); ++k) {
      const uint8_t bits = FontGlyph(static_cast<uint8_t>(text[k]))[r];
      // Counts the font's set bits apart from the screen, so a stray # outside the letters makes
      // the totals differ.
      for (int bit = 0; bit < 8; ++bit) expected += (bits >> bit) & 1;
      for (int bit = 7; bit >= 0; --bit) {
        const bool set = (bits >> bit) & 1;
        // The highest bit is the leftmost dot: for the second letter (k = 1) bit 7 falls in column
        // 28 and bit 0 in column 35.
        EXPECT_EQ(Ch(8 + r, 20 + 8 * static_cast<int>(k) + 7 - bit) == '#', set);
      }
    }
  }
  EXPECT_EQ(painted, expected);
  // A font without any dots would pass the comparison above with 0 on both sides.
  EXPECT_GT(painted, 100);
  if ((FontGlyph('E')[7] & 0x80) == 0) {
    EXPECT_EQ(Ch(15, 20), 'k');  // clear bits keep the cell
  }
  EXPECT_EQ(fake.platform.line().sent, "");

  BigBanner("I", "", 1, 1, 0x0F);
  bool block = false;
  for (int column = 1; column <= 8; ++column) block |= Ch(1, column) == 0xDB;
  EXPECT_TRUE(block);
  const uint64_t before = Local().Version();
  BigBanner("", "#", 1, 1, 0x0F);
  EXPECT_EQ(Local().Version(), before);
}

TEST_F(ScreenUtilsTest, FontHasDistinctReadableGlyphs) {
  std::set<std::array<uint8_t, 8>> seen;
  for (int code = 33; code <= 126; ++code) {
    const auto& glyph = FontGlyph(static_cast<uint8_t>(code));
    int bits = 0;
    for (uint8_t row : glyph) bits += __builtin_popcount(row);
    EXPECT_GE(bits, 2) << code;
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph " << code << " repeats another";
  }
  EXPECT_EQ(FontGlyph(' '), (std::array<uint8_t, 8>{}));
  EXPECT_EQ(FontGlyph(200), (std::array<uint8_t, 8>{}));
}

TEST_F(ScreenUtilsTest, LocalBackspace) {
  struct Case {
    int row, column, blankRow, blankColumn;
  };
  // From column 1 the cursor goes to column 80 of the row above; at the top left it has nowhere to
  // go and blanks the cell it is on.
  for (const Case& c : {Case{5, 1, 4, 80}, Case{5, 10, 5, 9}, Case{1, 1, 1, 1}}) {
    Local().PutCell(c.blankRow, c.blankColumn, Cell{'q', 0x07});
    Local().SetCursor(c.row, c.column);
    int row = 0, column = 0;
    LocalBackspace(row, column);
    EXPECT_EQ(row, c.blankRow);
    EXPECT_EQ(column, c.blankColumn);
    EXPECT_EQ(Ch(c.blankRow, c.blankColumn), ' ');
  }
}

TEST_F(ScreenUtilsTest, AttributesBothWays) {
  // A colour of 16-31 blinks: 31 is 16 + 15, which makes 128 + 4 * 16 + 15 = 207.
  EXPECT_EQ(MakeAttribute(31, 4), 207);
  EXPECT_EQ(MakeAttribute(7, 0), 7);
  EXPECT_EQ(MakeAttribute(14, 1), 0x1E);
  EXPECT_EQ(MakeAttribute(0, 9), 0x90);  // a background of 8-15 sets the blink bit
  int colour = 0, background = 0;
  SplitAttribute(colour, background, 207);
  // The blink bit comes back as 16 in the colour and not as 8 in the background, so 207 gives 31
  // on 4.
  EXPECT_EQ(colour, 31);
  EXPECT_EQ(background, 4);
  SplitAttribute(colour, background, 0x1E);
  EXPECT_EQ(colour, 14);
  EXPECT_EQ(background, 1);
}

TEST_F(ScreenUtilsTest, SaveScreenCopiesCharacterAndAttribute) {
  Local().PutCell(1, 1, Cell{'A', 0x1E});
  Local().PutCell(25, 80, Cell{'z', 0xCF});
  SavedScreen cells{};
  SaveScreen(cells, 0, 1);
  // The attribute is the high byte and the character the low one. Cells run row by row, so row 25,
  // column 80 is 24 * 80 + 79 = 1999.
  EXPECT_EQ(cells[0], 0x1E41);
  EXPECT_EQ(cells[1999], 0xCF7A);
  EXPECT_EQ(cells[80], 0x0720);
}

TEST_F(ScreenUtilsTest, WaitSecondsCountsTicksWithoutSpinning) {
  const int64_t start = Now();
  WaitSeconds(0);
  EXPECT_EQ(Now(), start);
  // Three units of 18 ticks: 54 ticks of the 18.2 Hz counter, just under three seconds.
  WaitSeconds(3);
  // A tick lasts 10000 / 182, about 55 ms, so the limits are 2912 and 2968 ms. The lower one is a
  // tick short because a wait can begin in the middle of a tick.
  EXPECT_GE(Now() - start, 53 * 10000 / 182);
  EXPECT_LE(Now() - start, 54 * 10000 / 182 + 1);
  EXPECT_LE(fake.platform.waits + fake.platform.pauses, 2);

  // A key does not end an ordinary wait and stays waiting.
  fake.platform.SysopPresses(1000, "k");
  const int64_t second = Now();
  WaitSeconds(2);
  EXPECT_GE(Now() - second, 1900);
  EXPECT_EQ(fake.platform.keyboard().keys.size(), 1u);
  FlushKeyboard();
  EXPECT_TRUE(fake.platform.keyboard().keys.empty());
}

TEST_F(ScreenUtilsTest, KeyEndsTheWaitEarlyAndIsTaken) {
  fake.platform.SysopPresses(1000, "k");
  int64_t start = Now();
  WaitSeconds(5, true);
  EXPECT_EQ(Now() - start, 1000);
  EXPECT_TRUE(fake.platform.keyboard().keys.empty());

  // Bytes from the caller do not end it, are left waiting, and the wait blocks until the key.
  fake.platform.CallerTypes(0, "abc");
  fake.platform.SysopPresses(2000, "\r");
  start = Now();
  const int before = fake.platform.waits + fake.platform.pauses;
  WaitSeconds(5, true);
  EXPECT_EQ(Now() - start, 2000);
  EXPECT_LE(fake.platform.waits + fake.platform.pauses - before, 2);
  EXPECT_TRUE(fake.platform.serial().ByteWaiting());

  start = Now();
  // No key is queued now, so the wait runs its 18 ticks in spite of the caller's bytes, which are
  // still there.
  WaitSeconds(1, true);
  EXPECT_GE(Now() - start, 17 * 10000 / 182);
}

TEST_F(ScreenUtilsTest, FlushKeyboardAndDosVersion) {
  fake.platform.SysopPresses(0, "a");
  fake.platform.SysopPresses(0, ScanKey(scan::F1));
  // Due in five seconds, so it has not come yet when the keyboard is flushed, and it stays queued.
  fake.platform.SysopPresses(5000, "later");
  FlushKeyboard();
  ASSERT_EQ(fake.platform.keyboard().keys.size(), 1u);
  EXPECT_EQ(fake.platform.keyboard().keys.front().key, "later");
  // Starting minor at -1 shows that the 0 expected below was written by DosVersion.
  int major = 0, minor = -1;
  DosVersion(major, minor);
  EXPECT_EQ(major, 7);
  EXPECT_EQ(minor, 0);
}

}  // namespace
}  // namespace lintelkit

// Colour-coded output: the bytes the caller receives and what the local screen shows.
#include <gtest/gtest.h>

#include <string>

#include "framework/door.h"
#include "tests/support/fake_door.h"

namespace lintelkit {
namespace {

using testing::FakeDoor;

// ESC followed by the rest of a sequence.
std::string E(const std::string& rest) { return "\x1b" + rest; }

// A colour ANSI caller on the line, mirrored on the local screen.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    door.call.LocalMode = 0;
    door.call.ScreenDisplay = -1;
    door.call.AnsiEnabled = -1;
    door.call.ColorEnabled = -1;
    door.call.NodeNumber = 1;
    fake.platform.serial().Open(LinkOpenRequest{});
    fake.platform.screen().SetWindow(1, 23);
  }
  std::string& Sent() { return fake.platform.line().sent; }
  VirtualScreen& Local() { return fake.platform.screen(); }
  FakeDoor fake{"MYDOOR.CFG"};
};

TEST_F(OutputTest, ColourSequenceTable) {
  struct Case {
    int colour, background;
    const char* front;
    const char* back;
  };
  // Red and blue change places between the two numberings: colour 1 becomes 34 and colour 4
  // becomes 31. Colours 8 to 15 repeat the digits with 1 for bright, so 9 is 1;34. Numbers out of
  // range give white in front and black behind.
  const Case cases[] = {
      {0, 0, "[0;30;", "40m"},  {1, 1, "[0;34;", "44m"},  {2, 2, "[0;32;", "42m"},
      {3, 3, "[0;36;", "46m"},  {4, 4, "[0;31;", "41m"},  {5, 5, "[0;35;", "45m"},
      {6, 6, "[0;33;", "43m"},  {7, 7, "[0;37;", "47m"},  {8, 0, "[1;30;", "40m"},
      {9, 0, "[1;34;", "40m"},  {10, 0, "[1;32;", "40m"}, {11, 0, "[1;36;", "40m"},
      {12, 0, "[1;31;", "40m"}, {13, 0, "[1;35;", "40m"}, {14, 0, "[1;33;", "40m"},
      {15, 0, "[1;37;", "40m"}, {16, 8, "[1;37;", "40m"}, {-1, -1, "[1;37;", "40m"},
  };
  for (const Case& c : cases) {
    auto [front, back] = ColourSequence(c.colour, c.background);
    EXPECT_EQ(front, E(c.front)) << c.colour;
    EXPECT_EQ(back, c.back) << c.background;
  }
  // Without colour the numbers passed in no longer matter: 4 on 4 comes out as white on black.
  door.call.ColorEnabled = 0;
  auto [front, back] = ColourSequence(4, 4);
  EXPECT_EQ(front + back, E("[1;37;40m"));
}

TEST_F(OutputTest, BlinkFormKeepsBrightness) {
  EXPECT_EQ(BlinkForm(E("[0;37;40m"), 7), E("[5;37;40m"));
  // For a bright colour the blink sequence follows the normal one and does not replace it, since 5
  // takes the place of the 1 that makes it bright. Colour 7 has no brightness to lose and needs
  // one sequence.
  EXPECT_EQ(BlinkForm(E("[1;36;40m"), 11), E("[1;36;40m") + E("[5;36;40m"));
}

// One rendering case: text, call colour and blink, codes switch; coloured and plain results.
struct RenderCase {
  const char* name;
  std::string text;
  int colour, blink, codes;
  std::string coloured, plain;
};

TEST_F(OutputTest, ColourCodeRenderingTable) {
  const std::string base7 = E("[0;37;40m");
  const std::string r = E("[0m");
  // A pair sends reset, its colour, the text, reset and the base colour. The end of an inner pair
  // therefore returns to the base and not to the outer colour, which is why c in {a~b~c{ is plain.
  // A modifier counts when it stands directly before the opener: in %~a~@b@ the used ~ separates %
  // from @, so a blinks and b does not.
  const RenderCase cases[] = {
      {"blink modifier", "%@x@", 7, 0, 1,
       base7 + r + E("[1;36;40m") + E("[5;36;40m") + "x" + r + base7, "x"},
      {"dim modifier", "*@x@", 7, 0, 1, base7 + r + E("[0;36;40m") + "x" + r + base7, "x"},
      {"dim blink", "%*@x@", 7, 0, 1, base7 + r + E("[5;36;40m") + "x" + r + base7, "x"},
      {"blink dim", "*%@x@", 7, 0, 1, base7 + r + E("[5;36;40m") + "x" + r + base7, "x"},
      {"white star", "a }*}", 7, 0, 1, base7 + "a " + r + E("[1;37;40m") + "*" + r + base7,
       "a *"},
      {"unmatched inside a pair", "}a@b%^c}", 7, 0, 1,
       base7 + r + E("[1;37;40m") + "a@b%^c" + r + base7, "a@b%^c"},
      {"pair in a pair", "{a~b~c{", 7, 0, 1,
       base7 + r + E("[1;33;40m") + "a" + r + E("[1;34;40m") + "b" + r + base7 + "c" + r + base7,
       "abc"},
      {"used closer is gone", "~a~b~", 7, 0, 1, base7 + r + E("[1;34;40m") + "a" + r + base7 + "b~",
       "ab~"},
      {"used character ends the look-back", "%~a~@b@", 7, 0, 1,
       base7 + r + E("[1;34;40m") + E("[5;34;40m") + "a" + r + base7 + r + E("[1;36;40m") + "b" +
           r + base7,
       "ab"},
      {"modifier after a used closer", "~a~*@b@", 7, 0, 1,
       base7 + r + E("[1;34;40m") + "a" + r + base7 + r + E("[0;36;40m") + "b" + r + base7, "ab"},
      {"lone code", "~abc", 7, 0, 1, base7 + "~abc", "~abc"},
      {"codes off", "~a~", 7, 0, 0, base7 + "~a~", "~a~"},
      {"blink white codes off", "x", 15, 1, 0, E("[1;37;40m") + E("[5;37;40m") + "x", "x"},
      {"colour out of range is white", "x", 40, 0, 1, E("[1;37;40m") + "x", "x"},
  };
  for (const RenderCase& c : cases) {
    auto [coloured, plain] = RenderColourCodes(c.text, c.colour, 0, c.blink, c.codes);
    EXPECT_EQ(coloured, c.coloured) << c.name;
    EXPECT_EQ(plain, c.plain) << c.name;
  }
}

TEST_F(OutputTest, MenuLineForColourAndPlainCallers) {
  std::string menu = "(`P`) - @Play the Door@";
  ShowText(menu, {.colour = 7, .row = 5, .column = 1, .codes = true});
  const std::string r = E("[0m"), base = E("[0;37;40m");
  EXPECT_EQ(Sent(), E("[5;1f") + base + "(" + r + E("[1;32;40m") + "P" + r + base + ") - " + r +
                        E("[1;36;40m") + "Play the Door" + r + base + r);
  EXPECT_EQ(door.CursorCol, 20);
  EXPECT_EQ(Local().RowText(5).substr(0, 19), "(P) - Play the Door");
  EXPECT_EQ(Local().ReadCell(5, 2).attr, 0x0A);
  EXPECT_EQ(Local().ReadCell(5, 8).attr, 0x0B);

  Sent().clear();
  door.call.AnsiEnabled = 0;
  ShowText(menu, {.colour = 7, .row = 5, .column = 1, .codes = true});
  EXPECT_EQ(Sent(), "(P) - Play the Door");
  EXPECT_EQ(door.CursorCol, 20);
}

TEST_F(OutputTest, AnsiWithoutColourGetsPositionAndPlainText) {
  door.call.ColorEnabled = 0;
  ShowText("~Hi~", {.colour = 7, .row = 2, .column = 3, .codes = true});
  EXPECT_EQ(Sent(), E("[2;3f") + "Hi" + E("[0m"));
  Sent().clear();
  ClearScreen(0);
  EXPECT_EQ(Sent(), E("[1;37;40m") + E("[2J") + E("[H"));
}

TEST_F(OutputTest, CentringAndCursorClamping) {
  struct Case {
    std::string text;
    int row, column, centre;
    std::string position;
    int columnAfter;
  };
  const Case cases[] = {
      {"", 3, 1, 1, "[3;40f", 40},
      {std::string(10, 'x'), 3, 1, 1, "[3;35f", 45},
      {std::string(77, 'x'), 3, 9, 1, "[3;1f", 78},
      {std::string(10, 'x'), 3, 9, 2, "[3;9f", 19},
      {"x", 30, 99, 0, "[23;80f", 80},
      {"x", -4, -4, 0, "[1;1f", 2},
      {std::string(90, 'x'), 4, 1, 0, "[4;1f", 80},
  };
  for (const Case& c : cases) {
    Sent().clear();
    ShowText(c.text,
             {.colour = 7, .row = c.row, .column = c.column, .centre = c.centre == 1});
    EXPECT_EQ(Sent().substr(0, c.position.size() + 1), E(c.position)) << c.text.size();
    EXPECT_EQ(door.CursorCol, c.columnAfter) << c.text.size();
  }
  // Row and column 0 continue where the last text ended.
  ShowText("ab", {.colour = 7, .row = 6, .column = 10});
  Sent().clear();
  ShowText("cd", {.colour = 7});
  EXPECT_EQ(Sent(), E("[6;12f") + E("[0;37;40m") + "cd" + E("[0m"));
}

TEST_F(OutputTest, EmptyTextBeepCaseAndSuppressedCodes) {
  ShowText("", {.colour = 7, .beep = true, .row = 2, .column = 2, .codes = true});
  EXPECT_EQ(Sent(), E("[2;2f") + E("[0;37;40m") + E("[0m") + "\a");
  EXPECT_EQ(Local().Bells(), 0);

  // The case mode converts what is shown; only the classic form, given the text's address,
  // converts the caller's string as well.
  std::string shout = "Mixed Case";
  Sent().clear();
  ShowText(shout, {.colour = 7, .row = 1, .column = 1, .caseMode = CaseChange::Upper});
  EXPECT_EQ(shout, "Mixed Case");
  EXPECT_NE(Sent().find("MIXED CASE"), std::string::npos);
  ShowText(&shout, {.colour = 7, .row = 1, .column = 1, .caseMode = CaseChange::Upper});
  EXPECT_EQ(shout, "MIXED CASE");
  Sent().clear();
  ShowText(&shout, {.colour = 7, .row = 1, .column = 1, .caseMode = CaseChange::Lower});
  EXPECT_EQ(shout, "mixed case");
  EXPECT_NE(Sent().find("mixed case"), std::string::npos);

  Sent().clear();
  door.SuppressCodes = true;
  ShowText("~a~", {.colour = 7, .row = 1, .column = 1, .codes = true});
  EXPECT_EQ(Sent(), E("[1;1f") + E("[0;37;40m") + "~a~" + E("[0m"));
  EXPECT_FALSE(door.SuppressCodes);
  EXPECT_EQ(Local().Attribute(), 0x0F);  // the local default colour is white on black again
}

TEST_F(OutputTest, LocalModeSendsNothingAndDisplayOffDrawsNothing) {
  door.call.LocalMode = 1;
  ShowText("local", {.colour = 14, .row = 3, .column = 5, .newLine = true});
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Local().RowText(3).substr(4, 5), "local");
  EXPECT_EQ(Local().ReadCell(3, 5).attr, 0x0E);

  door.call.LocalMode = 0;
  door.call.ScreenDisplay = 0;
  ShowText("hidden", {.colour = 14, .row = 9, .column = 5});
  EXPECT_EQ(Local().RowText(9).substr(4, 6), "      ");
  EXPECT_NE(Sent().find("hidden"), std::string::npos);
}

TEST_F(OutputTest, NewLinesKeepTheCallerInStepAtTheBottom) {
  door.CursorRow = 20;
  NewLines(10);
  EXPECT_EQ(door.CursorRow, 23);
  EXPECT_EQ(door.CursorCol, 1);
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += "\r\n";
  // Ten line ends are asked for, and seven more go out, the number by which 20 + 10 passes row 23.
  // The tracked row stops at 23.
  EXPECT_EQ(Sent(), seventeen);

  Sent().clear();
  // With a lone CR as the last input the extra line ends are left out: 20 bytes are ten pairs.
  door.InputResult = "\r";
  door.CursorRow = 20;
  NewLines(10);
  EXPECT_EQ(Sent().size(), 20u);

  Sent().clear();
  door.CursorCol = 7;
  NewLines(0);
  NewLines(-2);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(door.CursorCol, 7);
}

TEST_F(OutputTest, ClearScreenReducesTheBackground) {
  struct Case {
    int16_t background, reduced;
    std::string back;
  };
  const Case cases[] = {{12, 4, "41m"}, {8, 0, "40m"}, {20, 4, "41m"}, {27, 3, "46m"},
                        {40, 0, "40m"}, {-3, -3, "40m"}, {6, 6, "43m"}};
  for (const Case& c : cases) {
    Sent().clear();
    door.CursorRow = 9;
    door.CursorCol = 9;
    // The plain form leaves the caller's variable as it is; the classic one reduces it.
    int16_t background = c.background;
    ClearScreen(background);
    EXPECT_EQ(background, c.background);
    EXPECT_EQ(Sent(), E("[1;37;" + c.back) + E("[2J") + E("[H")) << c.background;
    Sent().clear();
    ClearScreen(&background);
    EXPECT_EQ(background, c.reduced);
    EXPECT_EQ(Sent(), E("[1;37;" + c.back) + E("[2J") + E("[H")) << c.background;
    EXPECT_EQ(door.CursorRow, 1);
    EXPECT_EQ(door.CursorCol, 1);
  }
  // The local screen is cleared and the status line drawn again.
  EXPECT_EQ(Local().RowText(24).substr(0, 2), "1 ");
  EXPECT_EQ(Local().ReadCell(24, 1).attr, 0x4E);

  Sent().clear();
  door.call.AnsiEnabled = 0;
  ShowText("text", {.colour = 7, .row = 3, .column = 1});
  ClearScreen(0);
  EXPECT_EQ(Sent(), "text\f");
  EXPECT_EQ(Local().RowText(3).substr(0, 4), "    ");
}

TEST_F(OutputTest, ClearToEol) {
  door.CursorRow = 2;
  door.CursorCol = 2;
  ShowText("0123456789", {.colour = 7, .row = 5, .column = 1});
  Sent().clear();
  ClearToEol(5, 4, 1);
  const std::string empty = E("[0;30;40m") + E("[0m");
  EXPECT_EQ(Sent(), E("[5;4f") + empty + E("[1;37;44m") + E("[0K") + E("[5;4f") + empty);
  EXPECT_EQ(door.CursorRow, 5);
  EXPECT_EQ(door.CursorCol, 4);
  EXPECT_EQ(Local().RowText(5).substr(0, 10), "012       ");
  EXPECT_EQ(Local().ReadCell(5, 4).attr, 0x1F);

  // In local mode nothing is sent and the tracked cursor keeps its place.
  door.call.LocalMode = 1;
  door.CursorRow = 7;
  door.CursorCol = 3;
  Sent().clear();
  ClearToEol(5, 2, 0);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(door.CursorRow, 7);
  EXPECT_EQ(door.CursorCol, 3);
  EXPECT_EQ(Local().RowText(5).substr(0, 3), "0  ");

  // Outside rows 1-23 or columns 1-80 nothing happens.
  door.call.LocalMode = 0;
  ClearToEol(24, 1, 0);
  ClearToEol(3, 81, 0);
  EXPECT_EQ(Sent(), "");
}

// The Linux platform collects the caller's output: a screen made of many texts leaves in one
// write when the door waits for the caller, when the collection is full, or at the first send
// after the hold time; what arrives and its order are those of sending at once.
TEST_F(OutputTest, CollectedOutputLeavesAScreenAtATimeAndNothingWaitsWithTheDoor) {
  testing::FakePlatform& platform = fake.platform;
  testing::BeginRemoteCall();  // time left, so that the prompt's wait may run
  Sent().clear();
  platform.line().sends = 0;
  auto screen = [] {
    ClearScreen(0);
    for (int row = 1; row <= 20; ++row) ShowText("}Row} " + std::to_string(row), {.row = row, .column = 5, .codes = true});
  };
  // What the caller gets when every piece goes out at once, as a reference.
  screen();
  const std::string piecewise = Sent();
  const int piecewiseSends = platform.line().sends;
  ASSERT_EQ(piecewiseSends, 21);  // one for the clear, one for each text
  Sent().clear();
  platform.line().sends = 0;

  platform.serial().CollectOutput(&platform.clock(), {.flushAtBytes = 16384, .holdMs = 20});
  screen();
  EXPECT_EQ(platform.line().sends, 0);  // all still collected
  // A prompt: before the door waits for the key, the screen and the prompt leave in one write.
  platform.CallerTypes(1000, "x");
  GetInput({.maxLength = 1, .autoEnter = AutoEnter::AtLength, .prompt = "Press a key: ", .echo = false});
  ASSERT_EQ(platform.line().sends, 1);  // the screen with its prompt (the line end after the key waits)
  EXPECT_EQ(Sent().substr(0, piecewise.size()), piecewise);
  EXPECT_NE(Sent().find("Press a key: ", piecewise.size()), std::string::npos);

  // The hold time: a send that finds bytes older than 20 ms sends them all.
  platform.line().sends = 0;
  SendToCaller("a");
  platform.fakeClock().Advance(19);
  SendToCaller("b");
  EXPECT_EQ(platform.line().sends, 0);
  platform.fakeClock().Advance(1);
  SendToCaller("c");
  EXPECT_EQ(platform.line().sends, 1);
  EXPECT_EQ(Sent().substr(Sent().size() - 3), "abc");

  // A full collection goes out at once.
  SendToCaller(std::string(16383, 'y'));
  EXPECT_EQ(platform.line().sends, 1);
  SendToCaller("z");
  EXPECT_EQ(platform.line().sends, 2);
  EXPECT_EQ(Sent().back(), 'z');

  // A pause, a timed wait and the close send what is collected first.
  SendToCaller("before the pause");
  WaitSeconds(1);
  EXPECT_EQ(platform.line().sends, 3);
  SendToCaller("before the close");
  platform.serial().Close();
  EXPECT_EQ(platform.line().sends, 4);
  EXPECT_EQ(Sent().substr(Sent().size() - 16), "before the close");
}

}  // namespace
}  // namespace lintelkit

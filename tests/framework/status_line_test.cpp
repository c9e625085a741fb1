// The sysop's status line and key help, read back from rows 24 and 25 of the local screen.
#include <gtest/gtest.h>

#include <string>

#include "framework/door.h"
#include "tests/support/fake_door.h"

namespace lintelkit {
namespace {

using testing::FakeDoor;

// A row of 80 blanks with texts placed at 1-based columns.
std::string Row(std::initializer_list<std::pair<int, std::string>> pieces) {
  std::string row(80, ' ');
  for (const auto& [column, text] : pieces) row.replace(column - 1, text.size(), text);
  return row.substr(0, 80);
}

class StatusLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CallRecord& call = door.call;
    call.ScreenDisplay = -1;
    call.LocalMode = 0;
    call.NodeNumber = 3;
    call.ConnectSpeed = "38400";
    call.UserName = "Jane Doe";
    call.DoorName = "Test Door ";
    call.DoorVersion = "8.16 ";
    call.LogonTime = "21:00";
    call.LogonMinute = 1260;
    call.DoorStartMinute = 1267;  // the fake clock stands at 21:07:45
    call.MinutesLeft = 45;
    call.LastDateOn = "03-12-95";
    call.SecurityLevel = 50;
    call.TimesOn = 7;
    call.TotalUploads = 3;
    call.TotalDownloads = 12;
    call.AnsiEnabled = -1;
    call.DropFileKind = kDoorSys;
    door.CursorRow = 4;
    door.CursorCol = 9;
  }
  VirtualScreen& Local() { return fake.platform.screen(); }
  std::string RowText(int row) { return std::string(Local().RowText(row)); }
  FakeDoor fake{"MYDOOR.CFG"};
};

TEST_F(StatusLineTest, FieldsColumnsAndColours) {
  DrawStatusLine();
  EXPECT_EQ(RowText(24), Row({{1, "3 (38400) Jane Doe"}, {32, "Test Door 8.16 "}, {71, "  7"},
                              {75, "21:00"}}));
  EXPECT_EQ(RowText(25), Row({{1, "G"}, {3, "(03-12-95)  "}, {15, "Sec(0)=50"},
                              {27, "Times On= 7   Up:Dn=3:12"}, {60, "HOME=Help"}, {71, " 45"},
                              {75, "21:07"}}));
  EXPECT_EQ(Local().ReadCell(24, 1).attr, 0x4E);
  EXPECT_EQ(Local().ReadCell(24, 2).attr, 0x4E);
  EXPECT_EQ(Local().ReadCell(24, 3).attr, 0x70);
  EXPECT_EQ(Local().ReadCell(25, 80).attr, 0x70);
  EXPECT_EQ(Local().ReadCell(24, 74).ch, ' ');  // DOOR.SYS has no sysop flag
  // The text window is rows 1-23 again and the cursor back at the tracked position.
  EXPECT_EQ(Local().WindowTop(), 1);
  EXPECT_EQ(Local().WindowBottom(), 23);
  EXPECT_EQ(Local().CursorRow(), 4);
  EXPECT_EQ(Local().CursorCol(), 9);
  EXPECT_TRUE(Local().CursorVisible());
  EXPECT_EQ(Local().Attribute(), 0x0F);
  EXPECT_EQ(fake.platform.line().sent, "");
}

TEST_F(StatusLineTest, NodeSpeedSysopFlagAndGraphics) {
  CallRecord& call = door.call;
  call.NodeNumber = 12;
  call.ErrorCorrecting = 1;
  call.AnsiEnabled = 0;
  call.DropFileKind = kPcboardSys;
  call.SysopFlag = "X";
  DrawStatusLine();
  EXPECT_EQ(RowText(24).substr(0, 20), "12(38400E) Jane Doe ");
  EXPECT_EQ(Local().ReadCell(24, 74), (Cell{'X', 0xF0}));
  EXPECT_EQ(Local().ReadCell(24, 75).attr, 0x70);
  EXPECT_EQ(RowText(25)[0], 'A');

  call.LocalMode = 1;  // no "E" for a local call
  DrawStatusLine();
  EXPECT_EQ(RowText(24).substr(0, 10), "12(38400) ");
}

TEST_F(StatusLineTest, LongNameMovesTheTitle) {
  door.call.UserName = std::string(30, 'N');
  DrawStatusLine();
  // The name ends at column 40, past the title's column 32: the title goes two columns on.
  EXPECT_EQ(RowText(24).substr(40, 17), "  Test Door 8.16 ");
}

TEST_F(StatusLineTest, TimesOnLayouts) {
  struct Case {
    int16_t timesOn;
    std::string shown;
  };
  for (const Case& c : {Case{1234, "Times On=1,234  Up"}, Case{7, "Times On= 7   Up"},
                        Case{12345, "Times On=12,345  Up"}, Case{150, "Times On=150  Up"},
                        Case{42, "Times On=42  Up"}, Case{0, "Times On= 0   Up"}}) {
    door.call.TimesOn = c.timesOn;
    DrawStatusLine();
    EXPECT_EQ(RowText(25).substr(26, c.shown.size()), c.shown) << c.timesOn;
  }
}

TEST_F(StatusLineTest, MinutesAcrossMidnight) {
  CallRecord& call = door.call;
  fake.platform.fakeClock().Set(1995, 3, 15, 0, 10, 0);
  call.LogonMinute = 1430;
  call.DoorStartMinute = 1435;
  call.MinutesLeft = 60;
  DrawStatusLine();
  EXPECT_EQ(call.NowMinute, 1450);
  EXPECT_EQ(call.MinutesUsed, 20);
  EXPECT_EQ(call.MinutesInDoor, 15);
  EXPECT_EQ(call.MinutesLeftNow, 45);
  EXPECT_EQ(RowText(24).substr(70, 3), " 20");
  EXPECT_EQ(RowText(25).substr(70, 10), " 45 00:10 ");
}

TEST_F(StatusLineTest, MinutesLeftNowCases) {
  CallRecord& call = door.call;
  struct Case {
    int16_t left, deducted, inDoor, expected;
  };
  // The largest time a drop file can give (99999 read as 32767) with the sysop's Up key on top
  // stays the largest time, not a negative one that the time limit puts out.
  for (const Case& c : {Case{30, -10, 12, 28}, Case{5, 0, 7, 0}, Case{10, 9, 0, 1}, Case{10, 10, 0, 0},
                        Case{32767, -5, 0, 32767}, Case{32767, -10, 3, 32767}, Case{32767, 0, 2, 32765}}) {
    call.MinutesLeft = c.left;
    call.MinutesDeducted = c.deducted;
    call.DoorStartMinute = static_cast<int16_t>(1267 - c.inDoor);
    call.ScreenDisplay = 0;  // worked out even when nothing is drawn
    WorkOutMinutes();
    EXPECT_EQ(call.MinutesInDoor, c.inDoor);
    EXPECT_EQ(call.MinutesLeftNow, c.expected) << c.left << " " << c.deducted;
  }
  call.ScreenDisplay = 0;
  call.MinutesLeft = 45;
  call.MinutesDeducted = 0;
  call.DoorStartMinute = 1267;
  DrawStatusLine();
  EXPECT_EQ(call.MinutesLeftNow, 45);
  EXPECT_EQ(RowText(24), std::string(80, ' '));
}

TEST_F(StatusLineTest, WideMinutesAndOverflowMark) {
  door.call.MinutesLeft = 1500;
  DrawStatusLine();
  EXPECT_EQ(RowText(25).substr(69, 5), "1500 ");
  door.call.MinutesLeft = 12000;
  DrawStatusLine();
  EXPECT_EQ(RowText(25).substr(69, 5), "%1200");  // the clock at column 75 covers the rest
}

TEST_F(StatusLineTest, HelpBarLongAndShortLabels) {
  CallRecord& call = door.call;
  call.PrinterOn = -1;
  call.CallerAlarm = -1;
  ToggleHelpBar();
  EXPECT_EQ(door.HelpBarShown, 1);
  const std::string longLabels = std::string("3  \x18 = Add Time     \x19 = Subtract Time     ") +
                                 "\x1a = Add Level     \x1b = Subtract Level  ";
  EXPECT_EQ(RowText(24), longLabels);
  EXPECT_EQ(RowText(25),
            Row({{1, "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  "
                     "F10=Chat"}}));
  EXPECT_EQ(Local().ReadCell(24, 1).attr, 0x4E);
  EXPECT_EQ(Local().WindowBottom(), 23);

  ToggleHelpBar();
  EXPECT_EQ(door.HelpBarShown, 0);
  EXPECT_EQ(RowText(25).substr(59, 9), "HOME=Help");

  call.DropFileKind = kUsersSys;
  ToggleHelpBar();
  EXPECT_EQ(RowText(24), std::string("3 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   ") +
                             "\x1a = Level+   \x1b = Level- ");
  // Any status line drawn meanwhile replaces the key help.
  DrawStatusLine();
  EXPECT_EQ(door.HelpBarShown, 0);
}

}  // namespace
}  // namespace lintelkit

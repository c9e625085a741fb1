// The sysop's bottom rows: the clock routine, the status line and the key help bar.
#include <algorithm>
#include <cstdint>
#include <string>

#include "text/numbers.h"
#include "framework/door.h"
#include "platform/clock.h"

namespace lintelkit {

namespace {

constexpr uint8_t kBlackOnGrey = 0x70;
constexpr uint8_t kYellowOnRed = 0x4E;
constexpr uint8_t kBlackFlashingOnGrey = 0xF0;

// Writes text into the cells from (row, column) on, cut at column 80 (the bottom rows must
// never wrap or scroll); returns the column after the text.
int PutText(int row, int column, const std::string& text, uint8_t attribute) {
  VirtualScreen& screen = door.platform->screen();
  for (char c : text) {
    if (column > VirtualScreen::kCols) break;
    screen.PutCell(row, column++, Cell{static_cast<uint8_t>(c), attribute});
  }
  return column;
}

// A number right-aligned in width columns; one wider is written in full behind a "%".
std::string RightAligned(int64_t value, size_t width) {
  const std::string digits = std::to_string(value);
  if (digits.size() > width) return "%" + digits;
  return std::string(width - digits.size(), ' ') + digits;
}

// A number with a comma before its last three digits, right-aligned in width columns.
std::string WithThousands(int64_t value, size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() > 3) digits.insert(digits.size() - 3, ",");
  if (digits.size() > width) return "%" + digits;
  return std::string(width - digits.size(), ' ') + digits;
}

std::string TimesOnText(int16_t timesOn) {
  if (timesOn > 9999) return WithThousands(timesOn, 6);
  if (timesOn > 999) return WithThousands(timesOn, 5);
  if (timesOn > 99) return RightAligned(timesOn, 3);
  if (timesOn > 9) return RightAligned(timesOn, 2);
  return PrintForm(timesOn);
}

// Minutes at column 70 in four columns when above 999, else at column 71 in three.
void PutMinutes(int row, int16_t minutes) {
  if (minutes > 999) {
    PutText(row, 70, RightAligned(minutes, 4), kBlackOnGrey);
  } else {
    PutText(row, 71, RightAligned(minutes, 3), kBlackOnGrey);
  }
}

// Opens the whole screen and blanks rows 24 and 25 in black on grey, cursor hidden at 24,1;
// then the node field. Returns the column after the node field.
int BeginBottomRows() {
  VirtualScreen& screen = door.platform->screen();
  screen.SetWindow(1, VirtualScreen::kRows);
  screen.SetCursor(24, 1);
  screen.ShowCursor(false);
  screen.ClearRows(24, 25, kBlackOnGrey);
  const int16_t node = door.call.NodeNumber;
  return PutText(24, 1, BareForm(node) + (node < 10 ? " " : ""), kYellowOnRed);
}

// Back to the text window, white on black, the cursor shown where the next text goes.
void EndBottomRows() {
  VirtualScreen& screen = door.platform->screen();
  screen.SetWindow(1, 23);
  LocalColour(15, 0);
  screen.SetCursor(door.CursorRow, door.CursorCol);
  screen.ShowCursor(true);
}

}  // namespace

void WorkOutMinutes() {
  CallRecord& call = door.call;
  // On the call's clock: a step of the system's clock is no minute in the door.
  int now = MinuteOfDay(door.callClock);
  if (now < call.DoorStartMinute) now += 1440;  // midnight has passed
  call.NowMinute = static_cast<int16_t>(now);
  call.MinutesInDoor = static_cast<int16_t>(now - call.DoorStartMinute);
  int used = now - call.LogonMinute;
  if (used < 0) used += 1440;
  call.MinutesUsed = static_cast<int16_t>(used);
  // Time the sysop gives on top of the largest time a drop file can give stays the largest.
  const int left = call.MinutesLeft - call.MinutesDeducted - call.MinutesInDoor;
  call.MinutesLeftNow = static_cast<int16_t>(std::clamp(left, 0, int{INT16_MAX}));
}

void DrawStatusLine() {
  WorkOutMinutes();
  CallRecord& call = door.call;
  if (!LocalDisplayOn()) return;
  door.HelpBarShown = 0;
  int column = BeginBottomRows();

  std::string line = "(" + call.ConnectSpeed;
  if (CallerOnLine() && call.ErrorCorrecting != 0) line += "E";
  line += ") " + call.UserName;
  column = PutText(24, column, line, kBlackOnGrey);

  const std::string title = call.DoorName + call.DoorVersion;
  const int length = static_cast<int>(title.size());
  int titleColumn = 79 - length >= 0 ? (79 - length) / 2 : -((length - 79 + 1) / 2);
  if (column > titleColumn) titleColumn = column + 2;
  PutText(24, titleColumn, title, kBlackOnGrey);

  PutMinutes(24, call.MinutesUsed);
  if (call.DropFileKind == kPcboardSys || call.DropFileKind == kUsersSys) {
    PutText(24, 74, call.SysopFlag, kBlackFlashingOnGrey);
  }
  PutText(24, 75, call.LogonTime, kBlackOnGrey);

  PutText(25, 1, AnsiOn() ? "G" : "A", kBlackOnGrey);
  PutText(25, 3, "(" + call.LastDateOn + ")  ", kBlackOnGrey);
  PutText(25, 15, "Sec(0)=" + BareForm(call.SecurityLevel), kBlackOnGrey);
  PutText(25, 27,
          "Times On=" + TimesOnText(call.TimesOn) + "  Up:Dn=" + BareForm(call.TotalUploads) +
              ":" + BareForm(call.TotalDownloads),
          kBlackOnGrey);
  PutText(25, 60, "HOME=Help", kBlackOnGrey);
  PutMinutes(25, call.MinutesLeftNow);
  PutText(25, 75, TimeText(door.platform->clock()).substr(0, 5), kBlackOnGrey);
  EndBottomRows();
}

void ToggleHelpBar() {
  CallRecord& call = door.call;
  if (door.HelpBarShown != 0) {
    door.HelpBarShown = 0;
    if (LocalDisplayOn()) DrawStatusLine();
    return;
  }
  door.HelpBarShown = 1;
  if (!LocalDisplayOn()) return;
  const int column = BeginBottomRows();
  const char up = 24, down = 25, right = 26, left = 27;
  std::string labels;
  if (call.DropFileKind == kPcboardSys || call.DropFileKind == kUsersSys) {
    labels = std::string("ALT-N = NEXT   ALT-X = DOS    ") + up + " = Time+   " + down +
             " = Time-   " + right + " = Level+   " + left + " = Level-";
  } else {
    labels = std::string(" ") + up + " = Add Time     " + down + " = Subtract Time     " + right +
             " = Add Level     " + left + " = Subtract Level ";
  }
  PutText(24, column, labels, kBlackOnGrey);
  PutText(25, 1,
          "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat",
          kBlackOnGrey);
  PutText(25, 12, call.PrinterOn == -1 ? "Y" : "N", kBlackOnGrey);
  PutText(25, 24, call.PageBell == -1 ? "Y" : "N", kBlackOnGrey);
  PutText(25, 47, call.CallerAlarm == -1 ? "Y" : "N", kBlackOnGrey);
  EndBottomRows();
}

}  // namespace lintelkit

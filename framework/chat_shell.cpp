// The sysop's shell (F5) and chat (F10), and the redraw that puts the door's screen back on
// both sides afterwards.
#include <string>

#include "framework/door.h"

namespace lintelkit {

namespace {

constexpr int kTextRows = 23;
constexpr int kScreenColumns = 80;
constexpr int kMinutesPerDay = 1440;

// What a chat or the shell puts back when it is done.
struct InterruptedInput {
  SavedScreen screen{};
  int16_t cursorRow = 1;
  int16_t cursorCol = 1;
  std::string inputResult;
};

// The door's screen is taken from the local screen; when the local display was off, that
// shows nothing of the call, so the caller's own screen (as the bytes sent to him render it)
// is kept instead, and the redraw afterwards gives him his screen back rather than a blank.
InterruptedInput KeepInterruptedInput(bool localScreenShowsCall) {
  InterruptedInput kept;
  if (localScreenShowsCall || !CallerOnLine()) {
    SaveScreen(kept.screen, 0, 1);
  } else {
    size_t index = 0;
    const VirtualScreen& callerScreen = CallerScreen();
    for (int row = 1; row <= VirtualScreen::kRows; ++row) {
      for (int column = 1; column <= VirtualScreen::kCols; ++column) {
        const Cell cell = callerScreen.ReadCell(row, column);
        kept.screen[index++] = static_cast<uint16_t>(cell.ch | (cell.attr << 8));
      }
    }
  }
  kept.cursorRow = door.CursorRow;
  kept.cursorCol = door.CursorCol;
  kept.inputResult = door.InputResult;
  return kept;
}

void RestoreInterruptedInput(const InterruptedInput& kept) {
  RedrawSavedScreen(kept.screen);
  door.CursorRow = kept.cursorRow;
  door.CursorCol = kept.cursorCol;
  ShowText("", {.row = door.CursorRow, .column = door.CursorCol});
  door.InputResult = kept.inputResult;
}

std::string ClockHoursMinutes() { return TimeText(door.platform->clock()).substr(0, 5); }

// The whole local screen cleared in grey on black, the status rows included.
void ClearWholeLocalScreen() {
  VirtualScreen& screen = door.platform->screen();
  screen.SetWindow(1, 25);
  screen.SetColour(7, 0);
  screen.ClearWindow();
}

struct CellColours {
  int colour = 7, background = 0, blink = 0;
  bool operator==(const CellColours&) const = default;
};

CellColours ColoursOf(uint16_t cell) {
  const int attribute = cell >> 8;
  return CellColours{attribute & 15, (attribute >> 4) & 7, (attribute >> 7) & 1};
}

// An empty run without a line end would only repeat the position and colours.
void ShowRun(const std::string& run, const CellColours& colours, int newLine) {
  if (run.empty() && newLine == 0) return;
  ShowText(run, {.colour = colours.colour,
                 .background = colours.background,
                 .blink = colours.blink != 0,
                 .newLine = newLine != 0});
}

}  // namespace

void SysopShell() {
  const InterruptedInput kept = KeepInterruptedInput(LocalDisplayOn());
  NewLines(1);
  ShowText("Sysop has exited to DOS ...", {.colour = 12, .newLine = true});
  NewLines(1);
  FlushCallerOutput();  // the caller reads it while the shell runs

  VirtualScreen& screen = door.platform->screen();
  const int windowTop = screen.WindowTop(), windowBottom = screen.WindowBottom();
  ClearWholeLocalScreen();
  if (const lintelkit::Outcome shell = door.platform->console().RunShell(); !shell) {
    // No shell on this console: the sysop reads why, the caller gets the door's screen back unchanged.
    screen.SetColour(12, 0);
    screen.SetCursor(10, 1);
    screen.Print("No shell could be started: " + shell.whyNot());
    screen.SetColour(7, 0);
    WaitSeconds(3, true);
  }
  ClearWholeLocalScreen();
  screen.SetWindow(windowTop, windowBottom);

  door.LastKeyTime = ClockSeconds();
  ClearScreen(0);
  NewLines(2);
  ShowText("I'm back. Thanks for waiting!", {.colour = 11, .newLine = true, .centre = true});
  PressEnter();
  RestoreInterruptedInput(kept);
}

void SysopChat() {
  const int16_t keptDisplay = door.call.ScreenDisplay;
  door.call.ScreenDisplay = -1;
  const InterruptedInput kept = KeepInterruptedInput(keptDisplay == -1);
  ClearScreen(0);
  ShowText("Sysop CHAT active at " + ClockHoursMinutes(),
           {.row = door.CursorRow, .column = door.CursorCol, .newLine = true});
  door.ChatStartMinute = static_cast<int16_t>(MinuteOfDay(door.callClock));
  door.ChatActive = 1;
  door.CursorRow = 3;
  door.CursorCol = 1;
  LocalLocate(3, 1);
  do {
    GetInput({.echoColour = 10, .autoEnter = AutoEnter::AtLength, .promptColour = 11});
    LocalLocate(door.CursorRow, door.CursorCol);
  } while (door.InputResult != kEsc);

  door.InputResult.clear();
  NewLines(2);
  ShowText("Sysop CHAT ended at " + ClockHoursMinutes(),
           {.row = door.CursorRow, .column = door.CursorCol, .newLine = true});
  door.call.MinutesDeducted = static_cast<int16_t>(door.call.MinutesDeducted - RunningChatMinutes());
  DrawStatusLine();

  door.ChatActive = 0;
  door.call.ScreenDisplay = keptDisplay;
  if (keptDisplay == 0) ClearWholeLocalScreen();
  PressEnter();
  RestoreInterruptedInput(kept);
}

int RunningChatMinutes() {
  if (door.ChatActive != 1) return 0;
  const int endMinute = MinuteOfDay(door.callClock);
  int chatMinutes = endMinute - door.ChatStartMinute;
  if (chatMinutes < 0) chatMinutes += kMinutesPerDay;  // the chat ran past midnight
  return chatMinutes;
}

// Rows 1-23 go out in runs of equal colours; characters that are colour codes elsewhere go
// out as they are.
void RedrawSavedScreen(const SavedScreen& cells) {
  ClearScreen(0);
  std::string run;
  CellColours previous = ColoursOf(cells[0]);
  for (int row = 1; row <= kTextRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const uint16_t cell = cells[(row - 1) * kScreenColumns + (column - 1)];
      const char character = static_cast<char>(cell & 0xFF);
      const CellColours colours = ColoursOf(cell);
      if (colours == previous) {
        run += character;
      } else {
        ShowRun(run, previous, 0);
        ShowRun(std::string(1, character), colours, 0);
        run.clear();
      }
      previous = colours;
    }
    ShowRun(run, previous, row < kTextRows ? 1 : 0);
    run.clear();
  }
  // The console device wraps and scrolls after the last cell of row 23, as a PC console does;
  // the local copy is therefore put back cell by cell.
  if (LocalDisplayOn()) {
    VirtualScreen& screen = door.platform->screen();
    for (int row = 1; row <= kTextRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const uint16_t cell = cells[(row - 1) * kScreenColumns + (column - 1)];
        screen.PutCell(row, column, Cell{static_cast<uint8_t>(cell & 0xFF),
                                         static_cast<uint8_t>(cell >> 8)});
      }
    }
  }
}

}  // namespace lintelkit

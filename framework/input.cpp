// Key and line input: GetInput's loop over the caller's line and the local keyboard, key codes,
// the sysop's keys and the F9 local display switch.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/door.h"
#include "platform/console.h"

namespace lintelkit {

namespace {

constexpr char kBackspace = 8;
constexpr char kDelete = 127;  // what most terminals send for their Backspace key
constexpr char kEnter = 13;
constexpr char kEscape = 27;
constexpr int kScreenColumns = 80;
constexpr size_t kWrapPieces = 20;
// The longest line any input takes, whatever its maxLength: more than a whole wrapped chat
// line (20 pieces of a screen row), so no prompt of the door is cut short, while a caller who
// never presses ENTER cannot grow the line without end. Past it a key rings the bell.
constexpr size_t kLongestLine = 2048;

// The code of a function or cursor key: its scan code in the high byte.
constexpr uint16_t ScanCode(unsigned char scan) { return static_cast<uint16_t>(scan << 8); }

// What one GetInput call keeps while it runs. Nested calls (the chat inside an input) each
// have their own.
struct LineInput {
  int maxLength = 0;
  int autoEnter = 0;
  int echo = 0;
  int echoColour = 0;
  int echoBackground = 0;
  int32_t timeoutSeconds = 0;         // magnitude of the timeout; 0 = none
  int32_t startTime = 0;              // ClockSeconds when the call began
  bool refreshedThisSecond = false;   // the half-minute status refresh ran in this second
  int startColumn = 1;                // column at which typing began
  std::array<std::string, kWrapPieces> pieces;  // parts of the line moved up by word wrap
  size_t pieceCount = 0;
  size_t wrappedLength = 0;           // sum of the pieces' lengths
  std::vector<size_t> blanks;         // where InputResult holds blanks, in order: word wrap
                                      // finds the last one without reading the whole line

  size_t Length() const { return door.InputResult.size() + wrappedLength; }
};

enum class PassEnd { GoOn, LineDone, Escape };

int FirstCode(const std::string& key) {
  return key.empty() ? -1 : static_cast<unsigned char>(key[0]);
}

// -1 becomes 0, anything else -1: the drop files' flag convention.
void ToggleFlag(int16_t& flag) { flag = flag == -1 ? 0 : -1; }

void ToggleSysopFlag(const char* letter) {
  std::string& flag = door.call.SysopFlag;
  flag = flag == letter ? " " : letter;
  if (LocalDisplayOn()) DrawStatusLine();
}

void FillLocalRow(VirtualScreen& screen, int row, uint8_t attribute) {
  for (int column = 1; column <= kScreenColumns; ++column)
    screen.PutCell(row, column, Cell{' ', attribute});
}

// F9: the local screen starts or stops showing the call and the status line.
void SwitchLocalDisplay() {
  VirtualScreen& screen = door.platform->screen();
  if (!LocalDisplayOn()) {
    door.call.ScreenDisplay = -1;
    screen.SetWindow(1, 25);
    screen.SetCursor(24, 1);
    screen.ShowCursor(false);
    const uint8_t blackOnGrey = static_cast<uint8_t>(MakeAttribute(0, 7));
    FillLocalRow(screen, 24, blackOnGrey);
    FillLocalRow(screen, 25, blackOnGrey);
    screen.SetColour(7, 0);
    screen.SetWindow(1, 23);
    screen.SetCursor(1, 1);
    screen.ShowCursor(true);
    DrawStatusLine();
  } else if (LocalDisplayOn()) {
    door.call.ScreenDisplay = 0;
    screen.SetWindow(1, 25);
    screen.SetColour(7, 0);
    screen.SetCursor(1, 1);
    screen.ShowCursor(false);
    screen.ClearWindow();
  }
}

// The sysop's keys; only the local keyboard can give them.
PassEnd ActOnSysopKey(const std::string& key) {
  CallRecord& call = door.call;
  const bool pcboardKind = call.DropFileKind == kPcboardSys || call.DropFileKind == kUsersSys;
  switch (static_cast<uint16_t>(KeyCode(key))) {
    case ScanCode(scan::Up):
      call.MinutesDeducted -= 5;
      DrawStatusLine();
      break;
    case ScanCode(scan::Down):
      call.MinutesDeducted += 5;
      DrawStatusLine();
      break;
    case ScanCode(scan::Left):
      call.SecurityLevel -= 1;
      DrawStatusLine();
      break;
    case ScanCode(scan::Right):
      call.SecurityLevel += 1;
      DrawStatusLine();
      break;
    case ScanCode(scan::Home):
      ToggleHelpBar();
      break;
    case ScanCode(scan::F3):
      ToggleFlag(call.PrinterOn);
      door.HelpBarShown = 0;
      ToggleHelpBar();
      break;
    case ScanCode(scan::F4):
      ToggleFlag(call.PageBell);
      door.HelpBarShown = 0;
      ToggleHelpBar();
      break;
    case ScanCode(scan::F5):
      SysopShell();
      break;
    case ScanCode(scan::F7):
      ToggleFlag(call.CallerAlarm);
      door.HelpBarShown = 0;
      ToggleHelpBar();
      break;
    case ScanCode(scan::F8):
      DoorExit("Y");
    case ScanCode(scan::F9):
      SwitchLocalDisplay();
      break;
    case ScanCode(scan::F10):
      if (door.ChatActive != 1) SysopChat();
      break;
    case ScanCode(scan::AltX):
      if (pcboardKind) ToggleSysopFlag("X");
      break;
    case ScanCode(scan::AltN):
      if (pcboardKind) ToggleSysopFlag("N");
      break;
    case kEscape:
      if (door.ChatActive == 1) {
        door.InputResult = kEsc;
        return PassEnd::Escape;
      }
      break;
    default:
      break;
  }
  return PassEnd::GoOn;
}

// The status line is redrawn once at every half minute of the clock.
void RefreshStatusLine(LineInput& line) {
  if (ClockSeconds() % 30 == 0) {
    if (!line.refreshedThisSecond) {
      DrawStatusLine();
      line.refreshedThisSecond = true;
    }
  } else {
    line.refreshedThisSecond = false;
  }
}

// A dropped carrier, or a hang-up or termination signal from the board, ends the call. In a
// local call there is no line; a termination signal then ends the door all the same.
void CheckCallerStillThere() {
  Platform& platform = *door.platform;
  if (CallerOnLine()) {
    if (platform.serial().CarrierLost() || platform.HangupRequested()) OnCarrierLost();
  } else if (platform.HangupRequested()) {
    DoorExit("N");
  }
}

// Moves the tracked cursor one cell back: to column 80 of the row above from column 1; the
// top-left cell stays.
void StepCursorBack() {
  if (door.CursorCol > 1) {
    --door.CursorCol;
  } else if (door.CursorRow > 1) {
    --door.CursorRow;
    door.CursorCol = kScreenColumns;
  }
}

void EraseLastCharacter(LineInput& line) {
  std::string& text = door.InputResult;
  if (!text.empty()) {
    if (LocalDisplayOn()) {
      int row = 0, column = 0;
      LocalBackspace(row, column);
    }
    StepCursorBack();
    if (CallerOnLine()) SendToCaller(std::string{kBackspace, ' ', kBackspace});
    if (text.back() == ' ') line.blanks.pop_back();
    text.pop_back();
    LocalLocate(door.CursorRow, door.CursorCol);
    door.platform->screen().ShowCursor(true);
    return;
  }
  if (line.pieceCount == 0) return;
  // The line's start is empty: the piece that word wrap moved up comes back.
  std::string& piece = line.pieces[--line.pieceCount];
  text = std::move(piece);
  piece.clear();
  line.blanks.clear();
  for (size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at + 1))
    line.blanks.push_back(at);
  const int base = line.pieceCount == 0 ? line.startColumn : 1;
  door.CursorCol = static_cast<int16_t>(static_cast<int>(text.size()) + base);
  door.CursorRow = static_cast<int16_t>(door.CursorRow - 1);
  ShowText("", {.row = door.CursorRow, .column = door.CursorCol});
  line.wrappedLength = 0;
  for (size_t i = 0; i < line.pieceCount; ++i) line.wrappedLength += line.pieces[i].size();
}

// Word wrap: once the echo reaches column 80, the last word moves to the next line and the
// part before it goes into the store. With the store full the line goes on unwrapped, as a
// line without blanks does.
void WrapLastWord(LineInput& line) {
  if (door.CursorCol < kScreenColumns || line.pieceCount == kWrapPieces) return;
  std::string& text = door.InputResult;
  if (line.blanks.empty()) return;
  const size_t blank = line.blanks.back();
  const size_t pieceLength = blank + 1;
  std::string tail = text.substr(pieceLength);
  line.pieces[line.pieceCount++] = text.substr(0, pieceLength);
  line.wrappedLength += pieceLength;
  door.CursorCol = static_cast<int16_t>(static_cast<int>(pieceLength) + door.CursorCol -
                                        static_cast<int>(text.size()));
  door.SuppressCodes = true;
  ShowText(std::string(tail.size(), ' '),
           {.colour = line.echoColour, .background = line.echoBackground, .newLine = true});
  door.SuppressCodes = true;
  ShowText(tail, {.colour = line.echoColour, .background = line.echoBackground});
  text = std::move(tail);
  line.blanks.clear();  // the tail begins after the last blank
}

// A printable character from either side; returns LineDone when it completes an auto-enter line.
PassEnd TakeCharacter(LineInput& line, const std::string& remote, const std::string& local) {
  door.LastKeyTime = ClockSeconds();
  door.SuppressCodes = true;
  if ((line.maxLength > 0 && line.autoEnter == 0 &&
       line.Length() >= static_cast<size_t>(line.maxLength)) ||
      line.Length() >= kLongestLine) {
    ShowText("", {.beep = true});  // the line is full: a bell, nothing added
    return PassEnd::GoOn;
  }
  const bool localPrintable = local.size() == 1 && FirstCode(local) >= 32;
  const std::string character(1, localPrintable ? local[0] : remote[0]);
  if (line.echo == 1)
    ShowText(character, {.colour = line.echoColour, .background = line.echoBackground});
  door.SuppressCodes = false;
  if (character[0] == ' ') line.blanks.push_back(door.InputResult.size());
  door.InputResult += character;
  WrapLastWord(line);
  if (line.maxLength > 0 && line.autoEnter == 1 &&
      line.Length() >= static_cast<size_t>(line.maxLength))
    return PassEnd::LineDone;
  return PassEnd::GoOn;
}

// ENTER, or the length reached with auto-enter: the line end, and the whole line in one text.
void FinishLine(LineInput& line) {
  if (door.SkipNextNewLine == 1) {
    door.SkipNextNewLine = 0;
  } else {
    NewLines(1);
  }
  if (line.pieceCount == 0) return;
  std::string whole;
  for (size_t i = 0; i < line.pieceCount; ++i) whole += line.pieces[i];
  door.InputResult = whole + door.InputResult;
}

}  // namespace

int16_t KeyCode(const std::string& key) {
  uint16_t code = 0;
  if (!key.empty()) code = static_cast<unsigned char>(key[0]);
  if (key.size() > 1) code = static_cast<uint16_t>(code + (static_cast<unsigned char>(key[1]) << 8));
  door.LastKeyCode = static_cast<int16_t>(code);
  return door.LastKeyCode;
}

// The steady reading of the next whole second of the call's clock at which a timer of this
// input can fire: the half-minute status refresh, the idle timeout and the port-refresh
// windows of the time watch, the input's own timeout. Every timer counts whole seconds, so
// nothing can become due between two of them; an idle door sleeps until then.
static int64_t NextTimerMs(const LineInput& line) {
  const int64_t now = door.callClock.NowMs();
  const int32_t second = ClockSeconds();
  int32_t ahead = 30 - second % 30;
  ahead = std::min(ahead, SecondsUntilWatchActs(door.LastKeyTime));
  if (line.timeoutSeconds != 0) {
    const int32_t left = line.timeoutSeconds + 1 - SecondsSince(line.startTime);
    ahead = std::min(ahead, std::max(left, 1));
  }
  return door.callClock.SteadyAt(now - ((now % 1000) + 1000) % 1000 + int64_t{ahead} * 1000);
}

// One pass takes at most one byte from the line and one key from the keyboard and echoes an
// accepted character at once. A pass that took nothing blocks in WaitForInput until input
// arrives or the next moment at which a timer can fire.
void GetInput(const InputOptions& input) {
  const auto& [maxLength, timeout, echoColour, echoBackground, autoEnter, prompt, promptColour,
               promptBackground, row, column, echo] = input;
  Platform& platform = *door.platform;
  LineInput line;
  line.maxLength = maxLength;
  line.autoEnter = static_cast<int>(autoEnter);
  line.echo = echo ? 1 : 0;
  line.echoColour = echoColour;
  line.echoBackground = echoBackground;
  line.timeoutSeconds = timeout >= 0 ? timeout : timeout == INT32_MIN ? INT32_MAX : -timeout;

  door.InputResult.clear();
  door.LastKeyTime = ClockSeconds();
  line.startTime = door.LastKeyTime;
  ShowText(prompt, {.colour = promptColour,
                    .background = promptBackground,
                    .row = row,
                    .column = column,
                    .codes = true});
  // Typing begins where the prompt ended (row and column may have placed it anywhere).
  line.startColumn = door.CursorCol;

  for (;;) {
    WatchTime(door.LastKeyTime);
    RefreshStatusLine(line);
    CheckCallerStillThere();

    std::string remote;
    bool tookByte = false;
    if (CallerOnLine()) {
      SerialDriver& serial = platform.serial();
      uint8_t byte = 0;
      if (serial.ByteWaiting()) {
        // A cursor key or a terminal's answer is taken whole and gives no character.
        byte = door.callerKeys.Take(serial.TakeByte(), platform.clock().SteadyMs());
        tookByte = true;
      }
      remote.assign(1, static_cast<char>(byte));
      if (door.call.UseFossil == 1 && remote == "*") remote.clear();
    }
    const std::string local = platform.console().TakeKey();

    const std::string backspace(1, kBackspace), del(1, kDelete), enter(1, kEnter);
    const int remoteCode = FirstCode(remote), localCode = FirstCode(local);
    if (remote == backspace || local == backspace || remote == del || local == del) {
      EraseLastCharacter(line);
    } else if (remote == enter || local == enter) {
      FinishLine(line);
      return;
    } else if ((remoteCode >= 32 || localCode >= 32) && remoteCode < 128 && localCode < 128) {
      if (TakeCharacter(line, remote, local) == PassEnd::LineDone) {
        FinishLine(line);
        return;
      }
    }

    if (!local.empty()) {
      door.LastKeyTime = ClockSeconds();
      if (ActOnSysopKey(local) == PassEnd::Escape) return;
    }

    if (line.timeoutSeconds != 0 && SecondsSince(line.startTime) > line.timeoutSeconds) {
      door.InputResult = "-1";
      return;
    }

    if (!tookByte && local.empty()) {
      if (door.idleWork) {
        // The caller has his screen and nothing to answer yet: the idle work runs now, and
        // the pass looks at the line again after it.
        FlushCallerOutput();
        const std::function<void()> work = std::move(door.idleWork);
        door.idleWork = nullptr;
        work();
        continue;
      }
      platform.WaitForInput(NextTimerMs(line));
    }
  }
}

void WhenIdle(std::function<void()> work) { door.idleWork = std::move(work); }

}  // namespace lintelkit

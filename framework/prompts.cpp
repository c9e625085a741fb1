// The "press ENTER" prompts and the display of text and ANSI screen files, page by page.
#include <string>

#include "text/numbers.h"
#include "dropfiles/text_file.h"
#include "framework/door.h"
#include "platform/dos_path.h"
#include "platform/missing_file.h"

namespace lintelkit {

namespace {

// Shows a text or ANSI file to the console and the caller, and holds the prompts that pause the
// output. ShowFile resolves the name, then picks one of two senders: a screen that positions its
// own cursor goes out whole, other files go line by line with a stop after each full page. The
// senders and prompts share door.CursorRow, and the paged sender reads the answer to its prompt
// from door.InputResult.
constexpr int kPromptRow = 23;
constexpr int kLinesPerPage = 21;

// A screen drawn with cursor moves (or a cursor save, "[s" upper-cased) is sent in one block.
bool MarksPositionedScreen(const std::string& line) {
  const std::string upper = UpperCase(line);
  // The letter must directly follow the bracket: ESC[s matches, while the colour code ESC[1;31m
  // does not.
  for (char final : {'A', 'B', 'C', 'D', 'S'}) {
    if (upper.find(std::string{'\x1b', '[', final}) != std::string::npos) return true;
  }
  return false;
}

// Each takes the file's Linux path as ShowFile resolved it for its existence test.
bool IsPositionedScreen(const std::string& path) {
  TextFile file = TextFile::OpenResolved(path, OpenKind::ReadText);
  // Reading stops at the first match; an empty file counts as not positioned and is paged.
  bool positioned = false;
  while (!positioned && !file.AtEnd()) positioned = MarksPositionedScreen(file.ReadLine());
  file.Close();
  return positioned;
}

void SendPositionedScreen(const std::string& path) {
  TextFile file = TextFile::OpenResolved(path, OpenKind::ReadText);
  std::string screen;
  int lines = 0;
  while (!file.AtEnd()) {
    // Nothing is put between the lines, since an added line end would move the cursor inside the
    // drawing.
    screen += file.ReadLine();
    ++lines;
  }
  file.Close();
  if (LocalDisplayOn()) door.platform->WriteConsole(screen + kCrLf);
  if (CallerOnLine()) SendToCaller(screen + std::string(1, '\0'));
  door.CursorRow = static_cast<int16_t>(lines);
}

void SendPagedFile(const std::string& path) {
  TextFile file = TextFile::OpenResolved(path, OpenKind::ReadText);
  int page = 1;
  while (!file.AtEnd()) {
    const std::string text = file.ReadLine();
    if (LocalDisplayOn()) {
      LocalColour(15, 0);
      door.platform->WriteConsole(text + kCrLf);
    }
    if (CallerOnLine()) SendToCaller(text + std::string(1, '\0') + kCrLf);
    // Kept by hand because PressEnterOrExit compares this row with kPromptRow and saves it.
    door.CursorRow = static_cast<int16_t>(door.CursorRow + 1);
    door.CursorCol = 1;
    if (++page > kLinesPerPage) {
      PressEnterOrExit();
      if (UpperCase(door.InputResult) == "E") break;
      page = 1;
      ClearScreen(0);
    }
  }
  file.Close();
}

}  // namespace

void PressEnter() {
  if (door.CursorRow == kPromptRow) NewLines(1);
  // Taken before the prompt is drawn at its fixed row, so that the ANSI branch below can put the
  // position back.
  const int16_t row = door.CursorRow, column = door.CursorCol;
  if (AnsiOn()) {
    ClearToEol(kPromptRow, 1, 0);
    ShowText(" Press (%}ENTER}) to Continue ",
             {.colour = 12, .row = kPromptRow, .column = 1, .centre = true, .codes = true});
  } else {
    if (door.CursorRow < kPromptRow) NewLines(1);
    ShowText(std::string(27, ' ') + " Press (ENTER) to Continue ");
  }
  door.SkipNextNewLine = 1;
  GetInput({.maxLength = 80, .echoColour = 0, .promptColour = 11, .echo = false});
  if (AnsiOn()) {
    ClearToEol(kPromptRow, 1, 0);
    door.CursorRow = row;
    door.CursorCol = column;
  }
}

// Leaves the answer in door.InputResult; acting on "E" is up to the code that called it.
void PressEnterOrExit() {
  // The prompt row is wiped with a cursor sequence, which only an ANSI caller understands.
  if (door.CursorRow == kPromptRow) {
    NewLines(1);
  } else if (AnsiOn()) {
    ClearToEol(kPromptRow, 1, 0);
  }
  const int16_t row = door.CursorRow, column = door.CursorCol;
  if (AnsiOn()) {
    ShowText(" Press (%}ENTER}) to Continue or (%}E}) to Exit ",
             {.colour = 12, .row = kPromptRow, .column = 1, .centre = true, .codes = true});
  } else {
    if (door.CursorRow < kPromptRow) NewLines(1);
    ShowText(std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit", {.newLine = true});
  }
  door.SkipNextNewLine = 1;
  GetInput({.maxLength = 1, .echoColour = 10, .autoEnter = AutoEnter::AtLength, .promptColour = 11,
            .echo = false});
  if (AnsiOn()) {
    ClearToEol(kPromptRow, 1, 0);
    door.CursorRow = row;
    door.CursorCol = column;
  }
}

void ShowFile(std::string* name, int pauseAfter, int clearFirst) {
  *name = TrimBlanks(*name);
  // Passing the string itself selects the string_view overload, so this is no recursion; the
  // trimmed name stays in the caller's variable.
  ShowFile(*name, pauseAfter, clearFirst);
}

void ShowFile(std::string_view given, int pauseAfter, int clearFirst) {
  const std::string name = TrimBlanks(given);
  const std::string path = ResolveDosPath(name);
  if (!LinuxFileExists(path)) {
    NewLines(1);
    ShowText("File not found!", {.colour = 12, .beep = true, .newLine = true, .centre = true});
    // The sysop learns which file, by its full path: a door started outside its play
    // directory looks for its files in the wrong place.
    const std::string full = FullPath(path.empty() ? name : path);
    // Keeps the end of a long path, where the file name is; the cap also stops the unsigned 80 -
    // size below from wrapping.
    const std::string shown = full.size() > 80 ? full.substr(full.size() - 80) : full;
    // Centres the path: 60 characters start at column 11, a full 80 at column 1.
    WriteLocally(door.CursorRow, static_cast<int>(80 - shown.size()) / 2 + 1, shown);
    door.platform->TellSysop(MissingFileText(path.empty() ? name : path) + " (a file the door shows)",
                             LogPriority::Warning);
    WaitSeconds(2);
    // Leaves before the pause, so pauseAfter has no effect for a missing file.
    return;
  }
  if (clearFirst == 1) {
    ClearScreen(0);
  } else {
    ShowText("", {.row = 1, .column = 1});
  }
  if (IsPositionedScreen(path)) {
    SendPositionedScreen(path);
  } else {
    SendPagedFile(path);
  }
  if (pauseAfter == 1) PressEnter();
}

}  // namespace lintelkit

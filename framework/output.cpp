// Colour-coded output: colour-code rendering, ShowText and its line, clear and local-screen helpers.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "text/numbers.h"
#include "framework/door.h"

namespace lintelkit {

namespace {

// The ANSI literal after ESC for each PC colour 0-15.
constexpr const char* kColourLiterals[16] = {
    "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
    "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;"};

// The seven colour-code characters and the colour each pair selects.
int CodeColour(char c) {
  switch (c) {
    case '~': return 9;
    case '`': return 10;
    case '@': return 11;
    case '^': return 12;
    case '|': return 13;
    case '{': return 14;
    case '}': return 15;
    default: return -1;
  }
}

std::string BackgroundLiteral(int background) {
  // PC order blue, green, cyan, red, magenta, brown maps to ANSI 4, 2, 6, 1, 5, 3.
  switch (background) {
    case 1: return "44m";
    case 2: return "42m";
    case 3: return "46m";
    case 4: return "41m";
    case 5: return "45m";
    case 6: return "43m";
    case 7: return "47m";
    default: return "40m";
  }
}

int TextColour(int colour) { return colour >= 0 && colour <= 15 ? colour : 15; }
int TextBackground(int background) { return background >= 0 && background <= 7 ? background : 0; }

// The full ten-byte sequence, in blink form when asked.
std::string Sequence(int colour, int background, bool blink) {
  auto [front, back] = ColourSequence(colour, background);
  std::string sequence = front + back;
  return blink ? BlinkForm(sequence, colour) : sequence;
}

}  // namespace

std::pair<std::string, std::string> ColourSequence(int colour, int background) {
  if (!ColourOn()) return {kEsc + "[1;37;", "40m"};
  const char* literal = colour >= 0 && colour <= 15 ? kColourLiterals[colour] : kColourLiterals[15];
  return {kEsc + literal, BackgroundLiteral(background)};
}

// Blink without losing brightness: a dim colour swaps its intensity digit for 5, a bright
// one is sent twice, the second time with 5, so the terminal keeps bold and adds blink.
std::string BlinkForm(const std::string& sequence, int colour) {
  if (sequence.size() < 3) return sequence;
  if (colour < 8) {
    std::string blinking = sequence;
    blinking[2] = '5';
    return blinking;
  }
  std::string blinking = sequence + sequence;
  blinking[sequence.size() + 2] = '5';
  return blinking;
}

std::pair<std::string, std::string> RenderColourCodes(std::string_view text, int colour,
                                                      int background, int blink, int codes) {
  colour = TextColour(colour);
  background = TextBackground(background);
  const std::string reset = kEsc + "[0m";
  const std::string base = Sequence(colour, background, blink != 0);
  if (codes == 0) return {base + std::string(text), std::string(text)};

  // What each character of the text became: kept as text, or used as a code or modifier
  // (replaced by the string in its slot, possibly empty).
  const size_t n = text.size();
  std::vector<bool> used(n, false);
  std::vector<std::string> replacement(n);
  for (size_t i = 0; i < n; ++i) {
    const int pairColour = CodeColour(text[i]);
    if (used[i] || pairColour < 0) continue;
    size_t close = i + 1;
    while (close < n && (text[close] != text[i] || used[close])) ++close;
    if (close >= n) continue;  // no partner: the character is text

    int k = pairColour;
    bool pairBlinks = false;
    size_t opening = i;  // the first character the pair's sequence replaces
    const bool oneFree = i >= 1 && !used[i - 1];
    const bool twoFree = oneFree && i >= 2 && !used[i - 2];
    const char before1 = oneFree ? text[i - 1] : '\0';
    const char before2 = twoFree ? text[i - 2] : '\0';
    if (twoFree && ((before2 == '%' && before1 == '*') || (before2 == '*' && before1 == '%'))) {
      k -= 8;
      pairBlinks = true;
      opening = i - 2;
    } else if (before1 == '*') {
      k -= 8;
      opening = i - 1;
    } else if (before1 == '%') {
      pairBlinks = true;
      opening = i - 1;
    }
    for (size_t j = opening; j <= i; ++j) used[j] = true;
    replacement[opening] = reset + Sequence(k, background, pairBlinks);
    used[close] = true;
    replacement[close] = reset + base;
  }

  std::string coloured = base;
  std::string plain;
  for (size_t i = 0; i < n; ++i) {
    if (used[i]) {
      coloured += replacement[i];
    } else {
      coloured += text[i];
      plain += text[i];
    }
  }
  return {coloured, plain};
}

void ShowText(std::string* text, const TextOptions& options) {
  if (options.caseMode == CaseChange::Upper) *text = UpperCase(*text);
  if (options.caseMode == CaseChange::Lower) *text = LowerCase(*text);
  TextOptions asConverted = options;
  asConverted.caseMode = CaseChange::None;
  ShowText(*text, asConverted);
}

void ShowText(std::string_view shown, const TextOptions& options) {
  const auto& [colour, background, blink, beep, row, column, newLine, centre, caseMode, codes] =
      options;
  if (row != 0) door.CursorRow = static_cast<int16_t>(row);
  if (column != 0) door.CursorCol = static_cast<int16_t>(column);
  std::string converted;
  if (caseMode == CaseChange::Upper) shown = converted = UpperCase(shown);
  if (caseMode == CaseChange::Lower) shown = converted = LowerCase(shown);
  const std::string_view text = shown;

  const int effectiveCodes = door.SuppressCodes || !codes ? 0 : 1;
  auto [coloured, plain] =
      RenderColourCodes(text, colour, background, blink ? 1 : 0, effectiveCodes);

  door.CursorRow = static_cast<int16_t>(std::clamp<int>(door.CursorRow, 1, 23));
  door.CursorCol = static_cast<int16_t>(std::clamp<int>(door.CursorCol, 1, 80));
  if (centre && plain.size() < 81) {
    const int room = 80 - static_cast<int>(plain.size());
    door.CursorCol = static_cast<int16_t>(room < 2 ? 1 : room / 2);
  }

  std::string output;
  if (AnsiOn()) {
    output = kEsc + "[" + std::to_string(door.CursorRow) + ";" +
             std::to_string(door.CursorCol) + "f";
    output += ColourOn() ? coloured : plain;
    output += kEsc + "[0m";
  } else {
    output = plain;
  }

  WriteLocally(door.CursorRow, door.CursorCol, output);
  if (beep) output += '\a';
  SendToCaller(output);

  door.CursorCol = static_cast<int16_t>(
      std::min<size_t>(80, static_cast<size_t>(door.CursorCol) + plain.size()));
  if (newLine) NewLines(1);
  LocalColour(15, 0);
  door.SuppressCodes = false;
}

void NewLines(int count) {
  for (int line = 0; line < count; ++line) {
    SendToCaller(kCrLf);
    if (LocalDisplayOn()) LocalPrint(kCrLf);
    ++door.CursorRow;
    if (door.CursorRow > 23) {
      // The caller's screen has scrolled one line further than ours; keep them in step,
      // except after a bare ENTER, whose echo already moved the caller's cursor.
      if (door.InputResult != "\r") SendToCaller(kCrLf);
      door.CursorRow = 23;
    }
  }
  if (count > 0) door.CursorCol = 1;
}

void ClearScreen(int16_t* background) {
  if (*background >= 32) *background = 0;
  else if (*background >= 24) *background = static_cast<int16_t>(*background - 24);
  else if (*background >= 16) *background = static_cast<int16_t>(*background - 16);
  else if (*background >= 8) *background = static_cast<int16_t>(*background - 8);
  ClearScreen(static_cast<int>(*background));
}

void ClearScreen(int requested) {
  door.CursorRow = 1;
  door.CursorCol = 1;
  int background = requested;
  if (background >= 32) background = 0;
  else if (background >= 8) background %= 8;

  auto [front, back] = ColourSequence(15, background);
  const std::string clear = front + back + kEsc + "[2J";
  // ANSI.SYS homes the cursor on an erase of the display; most of today's terminals do not,
  // so the caller also gets an explicit home and text that follows starts at the top.
  SendToCaller(AnsiOn() ? clear + kEsc + "[H" : std::string(1, '\f'));

  if (LocalDisplayOn()) {
    LocalLocate(1, 1);
    if (AnsiOn()) {
      door.platform->WriteConsole(clear + kCrLf);
    } else {
      door.platform->screen().ClearWindow();
    }
  }
  DrawStatusLine();
}

void ClearToEol(int row, int column, int background) {
  if (row < 1 || row > 23 || column < 1 || column > 80) return;
  auto [front, back] = ColourSequence(15, background);
  const std::string clear = front + back + kEsc + "[0K";
  // The local copy gets no line end: at row 23 it would scroll the local text window, which
  // the caller's screen does not do.
  WriteLocally(row, column, clear);
  if (CallerOnLine()) {
    ShowText("", {.colour = 0, .row = row, .column = column});
    SendToCaller(clear);
  }
  ShowText("", {.colour = 0, .row = door.CursorRow, .column = door.CursorCol});
  LocalLocate(door.CursorRow, door.CursorCol);
}

namespace {
// Bytes kept for the caller's screen before they are rendered there at once: the rendering is
// only read when a chat or the shell interrupts a call whose local display is off, and done
// for every byte it cost about as much as making the screens.
constexpr size_t kUnrenderedMax = 32768;

void RenderCallerScreen() {
  if (door.callerUnrendered.empty()) return;
  door.callerTerminal.Write(door.callerScreen, door.callerUnrendered);
  door.callerUnrendered.clear();
}
}  // namespace

const VirtualScreen& CallerScreen() {
  RenderCallerScreen();
  return door.callerScreen;
}

void SendToCaller(std::string_view bytes) {
  if (!CallerOnLine() || !door.platform) return;
  door.callerUnrendered.append(bytes);
  if (door.callerUnrendered.size() >= kUnrenderedMax) RenderCallerScreen();
  if (!bytes.empty()) door.LastCallerOutputMs = door.platform->clock().SteadyMs();
  door.platform->serial().Send(bytes);
}

void FlushCallerOutput() {
  if (door.platform) door.platform->serial().Flush();
}

void WriteLocally(int row, int column, std::string_view bytes) {
  if (!LocalDisplayOn() || !door.platform) return;
  door.platform->screen().SetCursor(row, column);
  door.platform->WriteConsole(bytes);
}

void LocalLocate(int row, int column) { door.platform->screen().SetCursor(row, column); }

void LocalColour(int colour, int background) {
  door.platform->screen().SetColour(colour, background);
}

void LocalPrint(std::string_view text) { door.platform->screen().Print(text); }

void LocalBeep() { door.platform->screen().Beep(); }

}  // namespace lintelkit

// The console device's ANSI driver: turns the bytes written to "CONS:" into screen operations.
#include "platform/ansi_interpreter.h"

#include <algorithm>
#include <array>

namespace lintelkit {

namespace {

constexpr char kEscape = 0x1B;
constexpr char kTab = 0x09;
// A longer parameter text is no sequence this driver knows; the rest is consumed unread.
constexpr size_t kMaxParameterText = 64;
// Each number of a sequence saturates here, far beyond any screen coordinate.
constexpr int kMaxParameter = 9999;
constexpr int kMaxParameters = 16;

// ANSI colour numbers 0-7 (black, red, green, yellow, blue, magenta, cyan, white) as PC colours.
constexpr std::array<uint8_t, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

// The numbers of a parameter text "n;n;...": an empty field reads as -1 (the default).
// Returns false when the text holds anything but digits and semicolons (private markers,
// intermediates): such a sequence is not one of ours.
struct Parameters {
  std::array<int, kMaxParameters> values{};
  int count = 0;
  int Get(int index, int fallback) const {
    if (index >= count || values[index] <= 0) return fallback;
    return values[index];
  }
};

bool ParseParameters(const std::string& text, Parameters& out) {
  out.count = 0;
  int value = -1;
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') {
      value = std::min((value < 0 ? 0 : value) * 10 + (ch - '0'), kMaxParameter);
    } else if (ch == ';') {
      if (out.count < kMaxParameters) out.values[out.count++] = value;
      value = -1;
    } else {
      return false;
    }
  }
  if (out.count < kMaxParameters) out.values[out.count++] = value;
  return true;
}

// The cursor stands on a row of the text window. Output that the cursor takes outside it
// (a screen file's cursor moves to rows 24 and 25) draws nothing there: those rows are not
// the text's.
bool InsideWindow(const VirtualScreen& screen) {
  return screen.CursorRow() >= screen.WindowTop() && screen.CursorRow() <= screen.WindowBottom();
}

// A byte that Teletype shows as a glyph (not one of the control bytes it acts on).
bool IsGlyph(char ch) { return ch != '\r' && ch != '\n' && ch != '\b' && ch != '\a'; }

// The cursor moves on as if a glyph had been shown, wrapping at column 80.
void SkipGlyph(VirtualScreen& screen) {
  if (screen.CursorCol() < VirtualScreen::kCols) {
    screen.SetCursor(screen.CursorRow(), screen.CursorCol() + 1);
  } else {
    screen.Teletype('\r');
    screen.Teletype('\n');
  }
}

}  // namespace

void AnsiInterpreter::Reset() {
  state_ = State::Text;
  params_.clear();
  savedRow_ = savedCol_ = 1;
}

void AnsiInterpreter::Write(VirtualScreen& screen, std::string_view bytes) {
  for (char ch : bytes) {
    switch (state_) {
      case State::Text:
        if (ch == kEscape) {
          state_ = State::Escape;
        } else if (ch == kTab) {
          screen.SetCursor(screen.CursorRow(), ((screen.CursorCol() - 1) / 8 + 1) * 8 + 1);
        } else if (InsideWindow(screen) || !IsGlyph(ch)) {
          screen.Teletype(static_cast<uint8_t>(ch));  // CR, LF, BS, BEL and every glyph
        } else {
          SkipGlyph(screen);
        }
        break;
      case State::Escape:
        if (ch == '[') {
          params_.clear();
          state_ = State::Csi;
        } else {
          state_ = State::Text;  // ESC and the byte after it: no sequence of ours
        }
        break;
      case State::Csi: {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x40 && byte <= 0x7E) {
          Execute(screen, ch);
          state_ = State::Text;
        } else if (params_.size() < kMaxParameterText) {
          params_.push_back(ch);
        } else {
          params_[0] = '?';  // too long: remembered as unknown, the rest is consumed
        }
        break;
      }
    }
  }
}

void AnsiInterpreter::Execute(VirtualScreen& screen, char final) {
  Parameters p;
  if (!ParseParameters(params_, p)) return;
  const int row = screen.CursorRow();
  const int col = screen.CursorCol();
  switch (final) {
    case 'H':
    case 'f':
      screen.SetCursor(p.Get(0, 1), p.Get(1, 1));  // SetCursor clamps to the screen
      break;
    case 'A':
      screen.SetCursor(row - p.Get(0, 1), col);
      break;
    case 'B':
      screen.SetCursor(row + p.Get(0, 1), col);
      break;
    case 'C':
      screen.SetCursor(row, col + p.Get(0, 1));
      break;
    case 'D':
      screen.SetCursor(row, col - p.Get(0, 1));
      break;
    case 's':
      savedRow_ = row;
      savedCol_ = col;
      break;
    case 'u':
      screen.SetCursor(savedRow_, savedCol_);
      break;
    case 'J':
      if (p.count == 1 && p.values[0] == 2) {
        // The text window's rows only (below the local screen's are the sysop's status line).
        screen.ClearRows(screen.WindowTop(), screen.WindowBottom(), screen.Attribute());
        screen.SetCursor(screen.WindowTop(), 1);
      }
      break;
    case 'K':
      if (p.count == 1 && p.values[0] <= 0 && InsideWindow(screen)) screen.ClearToEndOfLine();
      break;
    case 'm':
      SelectGraphicRendition(screen);
      break;
    default:
      break;  // consumed without effect
  }
}

void AnsiInterpreter::SelectGraphicRendition(VirtualScreen& screen) {
  Parameters p;
  if (!ParseParameters(params_, p)) return;
  uint8_t attr = screen.Attribute();
  for (int i = 0; i < p.count; ++i) {
    const int code = p.values[i] < 0 ? 0 : p.values[i];
    if (code == 0) {
      attr = 0x07;
    } else if (code == 1) {
      attr |= 0x08;
    } else if (code == 5) {
      attr |= 0x80;
    } else if (code == 7) {
      // Reverse video: colour and background change places; brightness and blink stay.
      const int colour = attr & 0x07;
      const int background = (attr >> 4) & 0x07;
      attr = static_cast<uint8_t>((attr & 0x88) | (colour << 4) | background);
    } else if (code >= 30 && code <= 37) {
      attr = static_cast<uint8_t>((attr & ~0x07) | kPcColour[code - 30]);
    } else if (code >= 40 && code <= 47) {
      attr = static_cast<uint8_t>((attr & ~0x70) | (kPcColour[code - 40] << 4));
    }
  }
  screen.SetAttribute(attr);
}

}  // namespace lintelkit

// Local screen utilities: boxes with shadows, the big banner, attributes, timed waits, the keyboard.
#include <algorithm>
#include <string>

#include "framework/door.h"
#include "platform/clock.h"

namespace lintelkit {

namespace {

// The eight characters of a box line style (code page 437).
struct BoxStyle {
  char topLeft, topRight, bottomLeft, bottomRight, vertical, horizontal, leftOfTitle, rightOfTitle;
};

BoxStyle StyleFor(int lineStyle) {
  switch (lineStyle) {
    case 1: return {'\xDA', '\xBF', '\xC0', '\xD9', '\xB3', '\xC4', '\xB4', '\xC3'};
    case 2: return {'\xC9', '\xBB', '\xC8', '\xBC', '\xBA', '\xCD', '\xB5', '\xC6'};
    case 3: return {'\xD6', '\xB7', '\xD3', '\xBD', '\xBA', '\xC4', '\xB4', '\xC3'};
    case 4: return {'\xD5', '\xB8', '\xD4', '\xBE', '\xB3', '\xCD', '\xB5', '\xC6'};
    default: return {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  }
}

// Re-shows the local characters of row, columns first..last (those on the screen), at column
// first, in the shadow colour of the last cell read on the shadow background.
void ShowShadow(int row, int first, int last, int shadowBackground) {
  const VirtualScreen& screen = door.platform->screen();
  std::string characters;
  int lastColour = 0;
  for (int column = first; column <= last; ++column) {
    if (column > VirtualScreen::kCols || row > VirtualScreen::kRows) continue;
    const Cell cell = screen.ReadCell(row, column);
    characters += static_cast<char>(cell.ch);
    lastColour = cell.attr & 15;
  }
  const int shadowColour = lastColour >= 9 && lastColour <= 15 ? lastColour - 8 : 8;
  ShowText(characters,
           {.colour = shadowColour, .background = shadowBackground, .row = row, .column = first});
}

}  // namespace

// Every box piece goes out as plain text: no blink, beep, line end, centring, case or codes.
void DrawBox(const BoxOptions& box) {
  const auto [topRow, leftColumn, bottomRow, rightColumn, lineStyle, frameColour, frameBackground,
              fillColour, fillBackground, fillCharacter, shadow, title, titleColour,
              titleBackground] = box;
  const BoxStyle style = StyleFor(lineStyle);
  const int width = rightColumn - leftColumn - 1;
  const int span = std::max(width, 0);
  const bool fill = fillColour != 0 || fillBackground != 0;
  const bool shadowed = shadow >= 0 && shadow <= 7;
  std::string boxTitle(title);
  if (static_cast<int>(boxTitle.size()) > width - 4) boxTitle.clear();

  if (!boxTitle.empty()) {
    const std::string framed = " " + boxTitle + " ";
    const int room = width - static_cast<int>(framed.size());
    const int n = room / 2 - 1;
    const int m = room % 2 != 0 ? n + 1 : n;
    ShowText(style.topLeft + std::string(n, style.horizontal) + style.leftOfTitle,
             {.colour = frameColour,
              .background = frameBackground,
              .row = topRow,
              .column = leftColumn});
    ShowText(framed, {.colour = titleColour, .background = titleBackground, .row = topRow});
    ShowText(style.rightOfTitle + std::string(m, style.horizontal) + style.topRight,
             {.colour = frameColour, .background = frameBackground});
  } else {
    ShowText(style.topLeft + std::string(span, style.horizontal) + style.topRight,
             {.colour = frameColour,
              .background = frameBackground,
              .row = topRow,
              .column = leftColumn});
  }

  for (int row = topRow + 1; row <= bottomRow - 1; ++row) {
    ShowText(
        std::string(1, style.vertical),
        {.colour = frameColour, .background = frameBackground, .row = row, .column = leftColumn});
    if (fill) {
      ShowText(std::string(span, static_cast<char>(fillCharacter)),
               {.colour = fillColour, .background = fillBackground});
    }
    ShowText(
        std::string(1, style.vertical),
        {.colour = frameColour, .background = frameBackground, .row = row, .column = rightColumn});
    if (shadowed) ShowShadow(row, rightColumn + 1, rightColumn + 2, shadow);
  }

  ShowText(style.bottomLeft + std::string(span, style.horizontal) + style.bottomRight,
           {.colour = frameColour,
            .background = frameBackground,
            .row = bottomRow,
            .column = leftColumn});
  if (shadowed) {
    ShowShadow(bottomRow, rightColumn + 1, rightColumn + 2, shadow);
    ShowShadow(bottomRow + 1, leftColumn + 2, rightColumn + 2, shadow);
  }
  if (fill) LocalColour(fillColour, fillBackground);
}

void SaveScreen(SavedScreen& cells, int page, int fast) {
  // One page only, and no retrace to wait for: the screen is the door's own memory.
  const VirtualScreen& screen = door.platform->screen();
  size_t index = 0;
  for (int row = 1; row <= VirtualScreen::kRows; ++row) {
    for (int column = 1; column <= VirtualScreen::kCols; ++column) {
      const Cell cell = screen.ReadCell(row, column);
      cells[index++] = static_cast<uint16_t>(cell.ch | (cell.attr << 8));
    }
  }
}

void BigBanner(std::string_view text, std::string_view fillText, int row, int column,
               int attribute) {
  if (text.empty()) return;
  VirtualScreen& screen = door.platform->screen();
  const uint8_t fill = fillText.empty() ? 0xDB : static_cast<uint8_t>(fillText[0]);
  for (int pixelRow = 0; pixelRow < 8; ++pixelRow) {
    const int screenRow = row + pixelRow;
    for (size_t k = 0; k < text.size(); ++k) {
      const uint8_t bits = FontGlyph(static_cast<uint8_t>(text[k]))[pixelRow];
      for (int bit = 7; bit >= 0; --bit) {
        if ((bits & (1 << bit)) == 0) continue;
        const int screenColumn = column + 8 * static_cast<int>(k) + (7 - bit);
        // Cells off the screen are not painted (the cursor would clamp onto another cell).
        if (screenRow < 1 || screenRow > VirtualScreen::kRows || screenColumn < 1 ||
            screenColumn > VirtualScreen::kCols) {
          continue;
        }
        screen.SetCursor(screenRow, screenColumn);
        screen.WriteCharAttr(fill, static_cast<uint8_t>(attribute));
      }
    }
  }
}

void LocalBackspace(int& row, int& column) {
  VirtualScreen& screen = door.platform->screen();
  row = screen.CursorRow();
  column = screen.CursorCol();
  if (column > 1) {
    --column;
  } else if (row > 1) {
    --row;
    column = VirtualScreen::kCols;
  }
  screen.SetCursor(row, column);
  screen.Teletype(' ');
}

int MakeAttribute(int colour, int background) {
  return (colour & 15) + 16 * (background & 15) + ((colour & 16) != 0 ? 128 : 0);
}

void SplitAttribute(int& colour, int& background, int attribute) {
  colour = (attribute & 15) + ((attribute & 128) != 0 ? 16 : 0);
  background = (attribute >> 4) & 7;
}

// A unit is 18 ticks of the 18.2 Hz counter, just under one second. The deadline is the
// moment the counter has moved on 18 x count times, so no loop watches the clock. The ticks
// are those of the call's clock, which a step of the system's clock does not move.
int64_t WaitSecondsDeadline(int count) {
  const unsigned units = static_cast<unsigned>(count) & 0xFFFF;
  const CallClock& clock = door.callClock;
  const int64_t now = clock.NowMs();
  if (units == 0) return clock.SteadyMs();
  constexpr int64_t kDayMs = 86400000;
  const int64_t dayStart = now - (((now % kDayMs) + kDayMs) % kDayMs);
  const int64_t targetTick = static_cast<int64_t>(TickCount(clock)) + 18LL * units;
  return clock.SteadyAt(dayStart + (targetTick * 10000 + 181) / 182);
}

void WaitSeconds(int count, bool keyEndsWait) {
  const unsigned units = static_cast<unsigned>(count) & 0xFFFF;
  if (units == 0) return;
  Platform& platform = *door.platform;
  const int64_t deadline = WaitSecondsDeadline(count);

  if (!keyEndsWait) {
    platform.Pause(deadline);
    return;
  }
  // Wait for a local key or the deadline; bytes from the caller stay waiting, and a hang-up
  // ends the wait so that the door can leave at once.
  while (platform.console().TakeKey().empty() && platform.clock().SteadyMs() < deadline &&
         !platform.HangupRequested()) {
    platform.WaitForKey(deadline);
  }
}

void FlushKeyboard() {
  while (!door.platform->console().TakeKey().empty()) {
  }
}

void DosVersion(int& major, int& minor) {
  // Linux offers every service a DOS 7 would; start-up only refuses versions below 3.
  major = 7;
  minor = 0;
}

}  // namespace lintelkit

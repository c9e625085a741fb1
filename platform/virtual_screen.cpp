// The local PC text screen: cells, cursor, text window and the BIOS-style operations on them.
#include "platform/virtual_screen.h"

#include <algorithm>

namespace lintelkit {

namespace {

constexpr uint8_t kBlank = ' ';
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kBell = 0x07;

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

// Rows and columns count from 1, so a position that passes here gives valid array indexes once 1
// is taken from each.
bool OnScreen(int row, int col) {
  return row >= 1 && row <= VirtualScreen::kRows && col >= 1 && col <= VirtualScreen::kCols;
}

}  // namespace

// The version is not set back: Touch still raises it, so a renderer comparing versions sees the
// reset as a change.
void VirtualScreen::Reset() {
  for (auto& row : cells_) row.fill(Cell{kBlank, 0x07});
  for (auto& row : text_) row.fill(static_cast<char>(kBlank));
  row_ = col_ = 1;
  cursorVisible_ = true;
  top_ = 1;
  bottom_ = kRows;
  attr_ = 0x07;
  bells_ = 0;
  Touch();
}

void VirtualScreen::SetCursor(int row, int col) {
  row_ = Clamp(row, 1, kRows);
  col_ = Clamp(col, 1, kCols);
  Touch();
}

// Clamping and then swapping keeps 1 <= top_ <= bottom_ <= kRows, which the scroll and clear loops
// index by. For example, (30, 5) becomes (25, 5) and then rows 5 to 25. The cursor stays where it
// was, even outside the new window.
void VirtualScreen::SetWindow(int top, int bottom) {
  top = Clamp(top, 1, kRows);
  bottom = Clamp(bottom, 1, kRows);
  if (top > bottom) std::swap(top, bottom);
  top_ = top;
  bottom_ = bottom;
  Touch();
}

// Blink can come from either argument, so it is added once as bit 7. Colour 30 on background 1
// gives 14 + 16 + 128 = 158 (0x9E).
void VirtualScreen::SetColour(int colour, int background) {
  int attr = (colour & 15) + 16 * (background & 7);
  if ((colour & 16) || (background & 8)) attr += 128;
  attr_ = static_cast<uint8_t>(attr);
}

void VirtualScreen::WriteCharAttr(uint8_t ch, uint8_t attr) { PutCell(row_, col_, Cell{ch, attr}); }

Cell VirtualScreen::ReadCell(int row, int col) const {
  if (!OnScreen(row, col)) return Cell{};
  return cells_[row - 1][col - 1];
}

void VirtualScreen::PutCell(int row, int col, Cell cell) {
  if (!OnScreen(row, col)) return;
  cells_[row - 1][col - 1] = cell;
  // text_ repeats the characters of cells_ so that RowText can hand out a row without building it;
  // each write to a cell must update both.
  text_[row - 1][col - 1] = static_cast<char>(cell.ch);
  Touch();
}

// A line feed moves the cursor one row down; at the window's bottom the window scrolls
// instead. Below the window the cursor moves down to the last row and stays there, so
// output that strays under the window never scrolls the rows the window protects.
void VirtualScreen::LineFeed() {
  if (row_ == bottom_) {
    ScrollWindowUp();
  } else if (row_ < kRows) {
    ++row_;
  }
}

void VirtualScreen::Teletype(uint8_t ch) {
  switch (ch) {
    case kCarriageReturn:
      col_ = 1;
      break;
    case kLineFeed:
      LineFeed();
      break;
    case kBackspace:
      if (col_ > 1) --col_;
      break;
    case kBell:
      Beep();
      break;
    default:
      // No bounds check is needed: SetCursor clamps, and every other cursor move stays within the
      // screen.
      cells_[row_ - 1][col_ - 1] = Cell{ch, attr_};
      text_[row_ - 1][col_ - 1] = static_cast<char>(ch);
      if (col_ < kCols) {
        ++col_;
      } else {
        // The wrap comes at once, not with the next character, so a glyph at column 80 of the
        // window's bottom row scrolls the window. WriteCharAttr fills that cell without scrolling.
        col_ = 1;
        LineFeed();
      }
      break;
  }
  Touch();
}

void VirtualScreen::Print(std::string_view text) {
  for (char ch : text) Teletype(static_cast<uint8_t>(ch));
}

// Unlike SetWindow, reversed rows are not swapped: a top below the bottom clears nothing.
void VirtualScreen::ClearRows(int top, int bottom, uint8_t attr) {
  top = Clamp(top, 1, kRows);
  bottom = Clamp(bottom, 1, kRows);
  for (int row = top; row <= bottom; ++row) {
    cells_[row - 1].fill(Cell{kBlank, attr});
    text_[row - 1].fill(static_cast<char>(kBlank));
  }
  Touch();
}

void VirtualScreen::ClearWindow() {
  ClearRows(top_, bottom_, attr_);
  row_ = top_;
  col_ = 1;
  Touch();
}

void VirtualScreen::ClearToEndOfLine() {
  for (int col = col_; col <= kCols; ++col) {
    cells_[row_ - 1][col - 1] = Cell{kBlank, attr_};
    text_[row_ - 1][col - 1] = static_cast<char>(kBlank);
  }
  Touch();
}

void VirtualScreen::ScrollWindowUp() {
  // As row counts from 1, index row is the line beneath it. Copying from the top down reads each
  // line before it is overwritten; a one-row window skips the loop and is only blanked.
  for (int row = top_; row < bottom_; ++row) {
    cells_[row - 1] = cells_[row];
    text_[row - 1] = text_[row];
  }
  cells_[bottom_ - 1].fill(Cell{kBlank, attr_});
  text_[bottom_ - 1].fill(static_cast<char>(kBlank));
  Touch();
}

// The view points into text_, so it shows later writes and must not outlive the screen.
std::string_view VirtualScreen::RowText(int row) const {
  if (row < 1 || row > kRows) return {};
  return std::string_view(text_[row - 1].data(), kCols);
}

}  // namespace lintelkit

// The local screen: a PC text screen of 80x25 cells (character, attribute) that the door owns.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace lintelkit {

// One cell: a code page 437 character and a PC attribute
// (bits 0-3 colour, bits 4-6 background, bit 7 blink).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// BIOS-style operations on the screen. Rows and columns are 1-based, as the door counts them.
class VirtualScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  VirtualScreen() { Reset(); }
  void Reset();  // blank grey-on-black screen, cursor at 1,1 shown, window rows 1-25

  // Cursor of the active page.
  void SetCursor(int row, int col);  // clamped to the screen
  int CursorRow() const { return row_; }
  int CursorCol() const { return col_; }
  void ShowCursor(bool visible) { cursorVisible_ = visible; Touch(); }
  bool CursorVisible() const { return cursorVisible_; }

  // The text window: the rows that a line feed past the bottom scrolls.
  void SetWindow(int top, int bottom);
  int WindowTop() const { return top_; }
  int WindowBottom() const { return bottom_; }

  // The attribute that teletype output and clears use.
  void SetAttribute(uint8_t attr) { attr_ = attr; }
  uint8_t Attribute() const { return attr_; }
  // COLOR colour, background: colour 0-31 (16 and up blink), background 0-15 (8 and up blink).
  void SetColour(int colour, int background);

  void WriteCharAttr(uint8_t ch, uint8_t attr);  // at the cursor; the cursor stays
  Cell ReadCell(int row, int col) const;         // a cell outside the screen reads as blank 0x07
  void PutCell(int row, int col, Cell cell);

  // Teletype output with the current attribute: CR, LF (scrolls the window), BS, BEL (counted),
  // any other byte is shown as its glyph and the cursor moves on, wrapping at column 80.
  void Teletype(uint8_t ch);
  void Print(std::string_view text);  // Teletype of every byte

  void ClearWindow();  // the window's rows blanked in the current attribute, cursor to its top-left
  void ClearRows(int top, int bottom, uint8_t attr);
  void ClearToEndOfLine();  // from the cursor to column 80 in the current attribute
  void ScrollWindowUp();

  int Bells() const { return bells_; }  // local beeps sounded so far
  void Beep() { ++bells_; }

  uint64_t Version() const { return version_; }  // grows with every change, for renderers
  std::string_view RowText(int row) const;        // the 80 characters of a row

 private:
  void Touch() { ++version_; }
  void LineFeed();  // one row down, scrolling the window at its bottom
  std::array<std::array<Cell, kCols>, kRows> cells_{};
  std::array<std::array<char, kCols>, kRows> text_{};
  int row_ = 1, col_ = 1;
  bool cursorVisible_ = true;
  int top_ = 1, bottom_ = kRows;
  uint8_t attr_ = 0x07;
  int bells_ = 0;
  uint64_t version_ = 0;
};

}  // namespace lintelkit

// Code page 437 and Unicode: the glyph of every byte, the byte of every glyph, and UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lintelkit {

// The glyph the PC shows for a byte: 1-31 and 127 are the PC's symbols (smileys, arrows, the
// house), 0 is a blank, 128-255 the accented letters, box drawing and mathematical signs.
char32_t Cp437Glyph(uint8_t byte);

// The byte whose glyph is the code point: ASCII 32-126 as themselves, the PC's symbols and
// upper half by the table (with a few look-alike code points accepted as well); -1 when code
// page 437 has no such glyph.
int Cp437FromUnicode(char32_t codePoint);

// How a byte's glyph is drawn on a terminal that takes no UTF-8: the letter of the VT100
// line-drawing set that shows it (boxes, shades, a few signs; 0 when none does), whether it
// is a solid block (a blank in reverse video shows it exactly), and the ASCII character that
// stands for it in plain text or where there is no line drawing (a box's corner as '+', an
// accented letter as its base letter, a block as '#').
struct NarrowGlyph {
  char lineDrawing;
  char ascii;
  bool solid;
};
NarrowGlyph Cp437Narrow(uint8_t byte);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// Code page 437 text as UTF-8 for a terminal: bytes 0-127 pass as themselves (so controls and
// escape sequences still act), bytes 128-255 become the UTF-8 of their glyphs.
std::string Utf8FromCp437(std::string_view bytes);

// Reads UTF-8 one byte at a time. A stray or malformed byte, an overlong form or a surrogate
// is reported as Invalid; a sequence cut short by a new lead or ASCII byte is dropped and
// that byte is read as the start of the next character.
class Utf8Decoder {
 public:
  enum class Result { Pending, Complete, Invalid };
  Result Feed(uint8_t byte, char32_t& codePoint);
  bool Partial() const { return needed_ > 0; }
  void Reset() { needed_ = 0; }

 private:
  Result Start(uint8_t byte, char32_t& codePoint);
  char32_t value_ = 0;
  char32_t minimum_ = 0;  // smallest code point the sequence's length may carry (no overlongs)
  int needed_ = 0;        // continuation bytes still to come
};

}  // namespace lintelkit

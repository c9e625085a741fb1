// Code page 437 and Unicode: the glyph table, its reverse, and UTF-8 encoding and decoding.
#include "platform/cp437.h"

#include <array>

namespace lintelkit {

namespace {

// The PC's glyph for every byte (byte 0 shows as a blank).
constexpr std::array<char32_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Code points that people type for a PC glyph but that differ from the table's choice.
struct Alias {
  char32_t codePoint;
  uint8_t byte;
};
constexpr std::array<Alias, 7> kAliases = {{
    {0x03B2, 0xE1},  // Greek beta for the PC's sharp s
    {0x03BC, 0xE6},  // Greek mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for omega
    {0x2205, 0xED},  // empty set for phi
    {0x2208, 0xEE},  // element of for epsilon
    {0x2211, 0xE4},  // n-ary sum for sigma
    {0x00A0, 0xFF},  // no-break space
}};

}  // namespace

char32_t Cp437Glyph(uint8_t byte) { return kGlyphs[byte]; }

int Cp437FromUnicode(char32_t codePoint) {
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<int>(codePoint);
  for (int byte = 1; byte < 256; ++byte) {
    if (byte == 0x20) byte = 0x7F;  // the ASCII range is answered above
    if (kGlyphs[byte] == codePoint) return byte;
  }
  for (const Alias& alias : kAliases) {
    if (alias.codePoint == codePoint) return alias.byte;
  }
  return -1;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Utf8FromCp437(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (const char raw : bytes) {
    const auto byte = static_cast<uint8_t>(raw);
    if (byte < 0x80) {
      out += raw;
    } else {
      AppendUtf8(out, kGlyphs[byte]);
    }
  }
  return out;
}

Utf8Decoder::Result Utf8Decoder::Start(uint8_t byte, char32_t& codePoint) {
  if (byte < 0x80) {
    codePoint = byte;
    return Result::Complete;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    value_ = byte & 0x1F;
    needed_ = 1;
    minimum_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    value_ = byte & 0x0F;
    needed_ = 2;
    minimum_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    value_ = byte & 0x07;
    needed_ = 3;
    minimum_ = 0x10000;
  } else {
    return Result::Invalid;  // a stray continuation byte, or a lead byte UTF-8 never uses
  }
  return Result::Pending;
}

Utf8Decoder::Result Utf8Decoder::Feed(uint8_t byte, char32_t& codePoint) {
  if (needed_ == 0) return Start(byte, codePoint);
  if ((byte & 0xC0) != 0x80) {
    // The sequence was cut short: it is dropped, and this byte begins afresh.
    needed_ = 0;
    return Start(byte, codePoint);
  }
  value_ = (value_ << 6) | (byte & 0x3F);
  if (--needed_ > 0) return Result::Pending;
  if (value_ < minimum_ || value_ > 0x10FFFF || (value_ >= 0xD800 && value_ <= 0xDFFF)) {
    return Result::Invalid;
  }
  codePoint = value_;
  return Result::Complete;
}

NarrowGlyph Cp437Narrow(uint8_t byte) {
  // ASCII stand-ins for 0-31 and 127-255, row by row of the code page.
  static constexpr char kLow[33] = " oo****oooooodd*><|!PS-|^v><L-^v";
  static constexpr char kHigh[129] =
      "CueaaaaceeeiiiAA"  // 0x80: accented letters
      "EaAooouuyOUcLYPf"  // 0x90
      "aiounNao?--%%!<>"  // 0xA0
      "###|++++++|+++++"  // 0xB0: shades, then box drawing
      "++++-++++++++=++"  // 0xC0
      "+++++++++++#####"  // 0xD0: box drawing, then blocks
      "aBGpSsutFOOd8fen"  // 0xE0: Greek letters and signs
      "=+><||/~o..vn2# ";  // 0xF0
  char ascii = 0;
  if (byte < 32) {
    ascii = kLow[byte];
  } else if (byte == 127) {
    ascii = '^';
  } else if (byte < 128) {
    ascii = static_cast<char>(byte);
  } else {
    ascii = kHigh[byte - 128];
  }
  // The VT100 line-drawing letters: the single and double lines alike become the one line
  // set, the three shades its checker board. (Its "board" letter h is the newline sign on
  // most terminals, and it has no block.)
  char line = 0;
  switch (byte) {
    case 0xB3: case 0xBA: line = 'x'; break;
    case 0xC4: case 0xCD: line = 'q'; break;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: line = 'l'; break;
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: line = 'k'; break;
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: line = 'm'; break;
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: line = 'j'; break;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: line = 't'; break;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: line = 'u'; break;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: line = 'w'; break;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: line = 'v'; break;
    case 0xC5: case 0xCE: case 0xD8: case 0xD7: line = 'n'; break;
    case 0xB0: case 0xB1: case 0xB2: line = 'a'; break;
    case 0x04: line = '`'; break;
    case 0x18: line = '-'; break;
    case 0x19: line = '.'; break;
    case 0x1A: line = '+'; break;
    case 0x1B: line = ','; break;
    case 0x9C: line = '}'; break;
    case 0xE3: line = '{'; break;
    case 0xF1: line = 'g'; break;
    case 0xF2: line = 'z'; break;
    case 0xF3: line = 'y'; break;
    case 0xF8: line = 'f'; break;
    case 0xF9: case 0xFA: line = '~'; break;
    default: break;
  }
  // The full block, and the half blocks as full ones, so that their shapes still show.
  const bool solid = byte >= 0xDB && byte <= 0xDF;
  return NarrowGlyph{line, ascii, solid};
}

}  // namespace lintelkit

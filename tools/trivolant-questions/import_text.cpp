// Decoding imported text: HTML entities, base64 and percent encodings, UTF-8 to code page 437.
#include "tools/trivolant-questions/import_text.h"

#include <cstdio>
#include <cstdlib>

#include "text/numbers.h"
#include "platform/cp437.h"

namespace questions_tool {

namespace {

// One row of the entity table. A code of 0 would read as "not found" in DecodeHtmlEntities, so no
// row may have it.
struct NamedEntity {
  // Written without the & and the ;, and matched with its case: Eacute is 0xC9, eacute is 0xE9.
  const char* name;
  char32_t code;
};

// The named entities that question banks use: the markup ones, Latin-1 and typography.
constexpr NamedEntity kEntities[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0},
    {"iexcl", 0xA1}, {"cent", 0xA2}, {"pound", 0xA3}, {"yen", 0xA5}, {"sect", 0xA7}, {"copy", 0xA9},
    {"ordf", 0xAA}, {"laquo", 0xAB}, {"not", 0xAC}, {"shy", 0xAD}, {"reg", 0xAE}, {"deg", 0xB0},
    {"plusmn", 0xB1}, {"sup2", 0xB2}, {"sup3", 0xB3}, {"micro", 0xB5}, {"para", 0xB6}, {"middot", 0xB7},
    {"ordm", 0xBA}, {"raquo", 0xBB}, {"frac14", 0xBC}, {"frac12", 0xBD}, {"frac34", 0xBE}, {"iquest", 0xBF},
    {"Agrave", 0xC0}, {"Aacute", 0xC1}, {"Acirc", 0xC2}, {"Atilde", 0xC3}, {"Auml", 0xC4}, {"Aring", 0xC5},
    {"AElig", 0xC6}, {"Ccedil", 0xC7}, {"Egrave", 0xC8}, {"Eacute", 0xC9}, {"Ecirc", 0xCA}, {"Euml", 0xCB},
    {"Igrave", 0xCC}, {"Iacute", 0xCD}, {"Icirc", 0xCE}, {"Iuml", 0xCF}, {"ETH", 0xD0}, {"Ntilde", 0xD1},
    {"Ograve", 0xD2}, {"Oacute", 0xD3}, {"Ocirc", 0xD4}, {"Otilde", 0xD5}, {"Ouml", 0xD6}, {"times", 0xD7},
    {"Oslash", 0xD8}, {"Ugrave", 0xD9}, {"Uacute", 0xDA}, {"Ucirc", 0xDB}, {"Uuml", 0xDC}, {"Yacute", 0xDD},
    {"THORN", 0xDE}, {"szlig", 0xDF}, {"agrave", 0xE0}, {"aacute", 0xE1}, {"acirc", 0xE2}, {"atilde", 0xE3},
    {"auml", 0xE4}, {"aring", 0xE5}, {"aelig", 0xE6}, {"ccedil", 0xE7}, {"egrave", 0xE8}, {"eacute", 0xE9},
    {"ecirc", 0xEA}, {"euml", 0xEB}, {"igrave", 0xEC}, {"iacute", 0xED}, {"icirc", 0xEE}, {"iuml", 0xEF},
    {"eth", 0xF0}, {"ntilde", 0xF1}, {"ograve", 0xF2}, {"oacute", 0xF3}, {"ocirc", 0xF4}, {"otilde", 0xF5},
    {"ouml", 0xF6}, {"divide", 0xF7}, {"oslash", 0xF8}, {"ugrave", 0xF9}, {"uacute", 0xFA}, {"ucirc", 0xFB},
    {"uuml", 0xFC}, {"yacute", 0xFD}, {"thorn", 0xFE}, {"yuml", 0xFF}, {"Omicron", 0x39F}, {"pi", 0x3C0},
    {"alpha", 0x3B1}, {"beta", 0x3B2}, {"Gamma", 0x393}, {"delta", 0x3B4}, {"Sigma", 0x3A3}, {"sigma", 0x3C3},
    {"tau", 0x3C4}, {"Phi", 0x3A6}, {"Theta", 0x398}, {"Omega", 0x3A9}, {"mu", 0x3BC}, {"epsilon", 0x3B5},
    {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"sbquo", 0x201A},
    {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bdquo", 0x201E}, {"hellip", 0x2026}, {"prime", 0x2032},
    {"Prime", 0x2033}, {"euro", 0x20AC}, {"trade", 0x2122}, {"minus", 0x2212}, {"infin", 0x221E},
    {"le", 0x2264}, {"ge", 0x2265}, {"ne", 0x2260}, {"asymp", 0x2248}, {"radic", 0x221A}, {"bull", 0x2022},
};

// Typography with a plain form that code page 437 lacks.
const char* PlainForm(char32_t code) {
  // An empty string and nullptr differ for Cp437FromUtf8: "" drops the character (a soft hyphen
  // vanishes), nullptr sends it on to the code page lookup.
  switch (code) {
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: case 0x00B4: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x2033: return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return "-";
    case 0x2026: return "...";
    case 0x00A0: case 0x2002: case 0x2003: case 0x2009: case 0x202F: case '\t': case '\n': case '\r': return " ";
    case 0x00AD: case 0x200B: case 0xFEFF: return "";
    case 0x2122: return "(TM)";
    case 0x00A9: return "(C)";
    case 0x00AE: return "(R)";
    default: return nullptr;
  }
}

// The 6-bit value of a base64 digit, or -1. The padding sign also gives -1, so DecodeBase64 has to
// take it out first.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Works in one pass over UTF-8 and gives UTF-8 back, so what an entity yields is not decoded
// again: "&amp;lt;" becomes "&lt;". The caller passes unknown empty and takes any text in it as a
// refusal.
std::string DecodeHtmlEntities(std::string_view text, std::string& unknown) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    const size_t semi = text.find(';', amp);
    // The name may have 11 characters at most. With no semicolon, or one further off, it stays
    // empty and the ampersand is kept as text.
    const std::string_view name =
        semi == std::string_view::npos || semi - amp > 12 ? std::string_view() : text.substr(amp + 1, semi - amp - 1);
    char32_t code = 0;
    if (name.size() > 1 && name[0] == '#') {
      // "&#233;" and "&#xE9;" both give 0xE9: the digits start after "#" or "#x".
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits(name.substr(hex ? 2 : 1));
      char* end = nullptr;
      const unsigned long value = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
      // The number must fill the whole name and lie within Unicode's range; otherwise code stays 0
      // and the entity counts as unknown.
      if (!digits.empty() && *end == '\0' && value > 0 && value <= 0x10FFFF) code = static_cast<char32_t>(value);
    } else {
      for (const auto& entity : kEntities)
        if (name == entity.name) code = entity.code;
    }
    if (code == 0) {
      // A lone ampersand is text; a name that looks like an entity but is unknown is reported.
      if (!name.empty() && name.find_first_of(" &") == std::string_view::npos && unknown.empty())
        unknown = "&" + std::string(name) + ";";
      // Only the ampersand is consumed, so an entity behind it is still found: in "AT&T &amp; co"
      // the first try sees the name "T &amp", and the next search starts at the T and finds
      // "&amp;".
      out.push_back('&');
      i = amp + 1;
      continue;
    }
    lintelkit::AppendUtf8(out, code);
    i = semi + 1;
  }
  return out;
}

// Strict decoding: line breaks or digits outside the alphabet fail the whole field. An empty field
// decodes to an empty text, so a missing author passes.
std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  size_t padding = 0;
  for (char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    // Padding may only end the text; a digit after it is an error.
    if (padding > 0) return std::nullopt;
    const int v = Base64Value(c);
    if (v < 0) return std::nullopt;
    // Old bits run off the top of the unsigned buffer harmlessly, since only the lowest bits + 8
    // are ever read.
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    // For "TWE=" the bits go 6, 12 (77, "M", leaving 4), 10 (97, "a", leaving 2); the last 2 are
    // dropped.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  // The length counts the padding signs, so "TWE" without its "=" is refused.
  if (padding > 2 || (text.size() % 4) != 0) return std::nullopt;
  return out;
}

// Gives raw bytes, not characters: "%C3%A9" becomes the two UTF-8 bytes of one letter, which
// Cp437FromUtf8 joins later. A plus sign stays a plus.
std::optional<std::string> DecodePercent(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // A percent sign needs two characters behind it, so "100%" is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

// The last step for every encoding. On failure reason is set and nothing of the text is returned;
// on success reason is left alone and the result may be empty.
std::optional<std::string> Cp437FromUtf8(std::string_view text, std::string& reason) {
  std::string out;
  lintelkit::Utf8Decoder decoder;
  for (unsigned char byte : text) {
    char32_t code = 0;
    const auto result = decoder.Feed(byte, code);
    if (result == lintelkit::Utf8Decoder::Result::Pending) continue;
    if (result == lintelkit::Utf8Decoder::Result::Invalid) {
      reason = "the text is not UTF-8";
      return std::nullopt;
    }
    // Asked before the control character test below, so that tabs and line ends become blanks
    // instead of being refused.
    if (const char* plain = PlainForm(code)) {
      out += plain;
      continue;
    }
    const int pc = code < 0x80 && (code < 0x20 || code == 0x7F) ? -1 : lintelkit::Cp437FromUnicode(code);
    // Catches the -1 from above and also any lookup result in the control range, so no control
    // byte gets into a stored field.
    if (pc < 0x20 || pc == 0x7F) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
      reason = std::string("the character ") + name + " has no code page 437 form";
      return std::nullopt;
    }
    out.push_back(static_cast<char>(pc));
  }
  // The text ended in the middle of a multi-byte character, which the loop only saw as pending.
  if (decoder.Partial()) {
    reason = "the text is not UTF-8";
    return std::nullopt;
  }
  // Trimmed after the conversion, so that blanks made from line ends or no-break spaces at the
  // edges go too.
  return lintelkit::TrimBlanks(out);
}

}  // namespace questions_tool

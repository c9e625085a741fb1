// Numbers in text and in binary records: NumberFromText, rounding, the sign/bare/print forms and the field codecs.
#include "dropfiles/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/errors.h"

namespace lintelkit {

namespace {

constexpr size_t kNumberTextLimit = 128;  // characters NumberFromText looks at

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a character that is no hex digit, and RadixNumber stops there. The ranges are plain
// ASCII, so the locale has no say.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// &H and &O numbers: the digits after the letter, as far as they go.
double RadixNumber(std::string_view text, size_t pos, int radix) {
  // A double holds the sum, so a long row of digits grows instead of wrapping, and the result is
  // never negative: &HFFFF gives 65535, not -1. With no digit after the letter the result is 0.
  double value = 0;
  for (; pos < text.size(); ++pos) {
    const int digit = HexValue(text[pos]);
    // The radix test ends an octal number at an 8 or higher: &O18 gives 1.
    if (digit < 0 || digit >= radix) break;
    value = value * radix + digit;
  }
  return value;
}

// Writes a real as the digits d1..dk and exponent e of value = d1..dk x 10^e, rounded to
// the given number of significant digits, trailing zeros dropped. Zero gives "0" and e = 0.
void SignificantDigits(double value, int digits, std::string& mantissa, int& exponent) {
  char text[64];
  // The e format prints one digit before the point, hence digits - 1 behind it. The sign is left
  // out here because RealBareForm adds it.
  std::snprintf(text, sizeof text, "%.*e", digits - 1, std::fabs(value));
  // text is d.ddddde[+-]xx
  mantissa.clear();
  const char* p = text;
  for (; *p && *p != 'e'; ++p)
    if (IsDigit(*p)) mantissa += *p;
  const int printedExponent = (*p == 'e') ? std::atoi(p + 1) : 0;
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  if (mantissa == "0") {
    exponent = 0;
    return;
  }
  // The printed exponent belongs to the first digit and is moved to the last one kept. For 1234.5
  // at 7 digits the text is 1.234500e+03, the mantissa 12345 and the exponent 3 - 4 = -1.
  exponent = printedExponent - static_cast<int>(mantissa.size() - 1);
}

// The bare form of a real with the given precision and exponent letter.
std::string RealBareForm(double value, int digits, char exponentLetter) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  std::string mantissa;
  int e = 0;
  SignificantDigits(value, digits, mantissa, e);
  std::string text = (value < 0 && mantissa != "0") ? "-" : "";
  const int k = static_cast<int>(mantissa.size());
  // Plain notation needs both the exponent and the digits before the point to stay within the
  // precision. At 7 digits 1234567 stays plain, while 10000000 (mantissa 1, e = 7, k + e = 8)
  // becomes 1E+07.
  if (std::abs(e) <= digits && k + e <= digits) {
    if (e >= 0) {
      text += mantissa + std::string(static_cast<size_t>(e), '0');
    } else if (k + e > 0) {
      // The point falls inside the digits: 12.5 has mantissa 125 and e = -1, so k + e = 2 digits
      // stand before it.
      text += mantissa.substr(0, static_cast<size_t>(k + e)) + "." +
              mantissa.substr(static_cast<size_t>(k + e));
    } else {
      // Values below 1 get no zero before the point: 0.05 has mantissa 5 and e = -2, so one zero
      // is filled in and the text is .05.
      text += "." + std::string(static_cast<size_t>(-(k + e)), '0') + mantissa;
    }
    return text;
  }
  // Scientific: d1[.d2..dk] E sign exponent (at least two digits); the exponent belongs to d1.
  const int scientificExponent = e + k - 1;
  text += mantissa[0];
  if (k > 1) text += "." + mantissa.substr(1);
  char exponentText[16];
  std::snprintf(exponentText, sizeof exponentText, "%c%c%02d", exponentLetter,
                scientificExponent < 0 ? '-' : '+', std::abs(scientificExponent));
  return text + exponentText;
}

// Puts a blank where a minus would stand. Reading bare[0] relies on RealBareForm giving at least
// one character.
std::string WithSign(std::string bare) { return bare[0] == '-' ? bare : " " + bare; }

// Guards the fixed-position accessors below, whose offsets count from 0.
void CheckField(const std::string& record, size_t offset, size_t width) {
  // Comparing width with what remains, rather than adding offset and width, keeps a huge value
  // from wrapping past the test. The offset test must come first, or the subtraction itself could
  // wrap.
  if (offset > record.size() || width > record.size() - offset)
    throw RuntimeError(kIllegalFunctionCall, "field at " + std::to_string(offset) + " of width " +
                                                 std::to_string(width) + " lies outside a record of " +
                                                 std::to_string(record.size()) + " bytes");
}

// Builds the value from its bytes, lowest first, so the host's byte order does not matter: bytes
// 2C 01 give 300. The inner cast to unsigned char keeps a byte of 80 hex or more from spreading
// its sign over the higher bits.
template <typename Value>
Value GetLittleEndian(const std::string& record, size_t offset) {
  CheckField(record, offset, sizeof(Value));
  uint64_t bits = 0;
  for (size_t i = 0; i < sizeof(Value); ++i)
    bits |= static_cast<uint64_t>(static_cast<unsigned char>(record[offset + i])) << (8 * i);
  Value value;
  // Copying the bits instead of converting the number lets one template serve integers and float.
  // Only widths of 2 and 4 bytes fit: a wider type would lose its upper half here.
  if constexpr (sizeof(Value) == 2) {
    const uint16_t narrow = static_cast<uint16_t>(bits);
    std::memcpy(&value, &narrow, sizeof value);
  } else {
    const uint32_t narrow = static_cast<uint32_t>(bits);
    std::memcpy(&value, &narrow, sizeof value);
  }
  return value;
}

// The reverse of GetLittleEndian. The range check comes before the first byte is stored, so a
// failing call leaves the record unchanged, and the record never grows.
template <typename Value>
void PutLittleEndian(std::string& record, size_t offset, Value value) {
  CheckField(record, offset, sizeof(Value));
  uint64_t bits = 0;
  if constexpr (sizeof(Value) == 2) {
    uint16_t narrow;
    std::memcpy(&narrow, &value, sizeof narrow);
    bits = narrow;
  } else {
    uint32_t narrow;
    std::memcpy(&narrow, &value, sizeof narrow);
    bits = narrow;
  }
  for (size_t i = 0; i < sizeof(Value); ++i) record[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// Only the space counts as blank. Tabs and NUL bytes survive the trims, so a caller with NUL
// padding has to turn it into blanks first.
bool IsBlank(char c) { return c == ' '; }

}  // namespace

double NumberFromText(std::string_view text) {
  // The cut comes before the blanks are skipped, so leading blanks use up part of the limit.
  text = text.substr(0, std::min(text.size(), kNumberTextLimit));
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n')) ++pos;
  if (pos + 1 < text.size() && text[pos] == '&') {
    const char letter = text[pos + 1];
    if (letter == 'H' || letter == 'h') return RadixNumber(text, pos + 2, 16);
    if (letter == 'O' || letter == 'o') return RadixNumber(text, pos + 2, 8);
    return 0;
  }
  // Copy the longest prefix that forms a number, with D turned into E for strtod.
  std::string number;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) number += text[pos++];
  bool anyDigit = false;
  while (pos < text.size() && IsDigit(text[pos])) {
    number += text[pos++];
    anyDigit = true;
  }
  if (pos < text.size() && text[pos] == '.') {
    number += text[pos++];
    while (pos < text.size() && IsDigit(text[pos])) {
      number += text[pos++];
      anyDigit = true;
    }
  }
  // A lone sign or point is no number, whereas 5. and .5 both count.
  if (!anyDigit) return 0;
  if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e' || text[pos] == 'D' || text[pos] == 'd')) {
    // Looks ahead without moving pos, since the letter belongs to the number only when a digit
    // follows, with or without a sign between: 12days gives 12 and 5E+ gives 5.
    size_t look = pos + 1;
    std::string exponent = "e";
    if (look < text.size() && (text[look] == '+' || text[look] == '-')) exponent += text[look++];
    if (look < text.size() && IsDigit(text[look])) {
      while (look < text.size() && IsDigit(text[look])) exponent += text[look++];
      number += exponent;
    }
  }
  const double value = std::strtod(number.c_str(), nullptr);
  // An exponent too large, as in 1E999, gives the largest finite double of that sign, so callers
  // never receive an infinity.
  return std::isfinite(value) ? value : (value < 0 ? -std::numeric_limits<double>::max()
                                                   : std::numeric_limits<double>::max());
}

int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9.2e18;  // inside int64_t
  // Converting a double outside the integer's range is undefined in C++, so both ends are caught
  // before the cast.
  if (value >= kLimit) return static_cast<int64_t>(kLimit);
  if (value <= -kLimit) return -static_cast<int64_t>(kLimit);
  // nearbyint rounds halves to even in the default rounding mode.
  return static_cast<int64_t>(std::nearbyint(value));
}

// Rounds first and limits afterwards, so 40000 gives 32767 and -40000 gives -32768 instead of
// wrapping.
int16_t ToInt16(double value) {
  const int64_t rounded = RoundHalfEven(value);
  if (rounded > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (rounded < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(rounded);
}

int32_t ToInt32(double value) {
  const int64_t rounded = RoundHalfEven(value);
  if (rounded > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (rounded < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rounded);
}

// The blank keeps the sign's column: 0 and -1 both take two characters, which the two-byte flag
// fields of PCBOARD.SYS depend on.
std::string SignForm(int64_t value) { return value < 0 ? std::to_string(value) : " " + std::to_string(value); }
std::string BareForm(int64_t value) { return std::to_string(value); }
std::string PrintForm(int64_t value) { return SignForm(value) + " "; }

// Seven digits hide the tail a float shows once widened to double: 0.1 comes out as .1.
std::string SingleBareForm(float value) { return RealBareForm(value, 7, 'E'); }
std::string SingleSignForm(float value) { return WithSign(SingleBareForm(value)); }
std::string SinglePrintForm(float value) { return SingleSignForm(value) + " "; }
std::string DoubleBareForm(double value) { return RealBareForm(value, 15, 'D'); }
std::string DoubleSignForm(double value) { return WithSign(DoubleBareForm(value)); }

// The 16 bits are read as signed, so a stored 65535 comes back as -1.
int16_t GetShort(const std::string& record, size_t offset) { return GetLittleEndian<int16_t>(record, offset); }
void PutShort(std::string& record, size_t offset, int16_t value) { PutLittleEndian(record, offset, value); }
int32_t GetLong(const std::string& record, size_t offset) { return GetLittleEndian<int32_t>(record, offset); }
void PutLong(std::string& record, size_t offset, int32_t value) { PutLittleEndian(record, offset, value); }
float GetSingle(const std::string& record, size_t offset) { return GetLittleEndian<float>(record, offset); }
void PutSingle(std::string& record, size_t offset, float value) { PutLittleEndian(record, offset, value); }

uint8_t GetByte(const std::string& record, size_t offset) {
  CheckField(record, offset, 1);
  return static_cast<uint8_t>(record[offset]);
}
void PutByte(std::string& record, size_t offset, uint8_t value) {
  CheckField(record, offset, 1);
  record[offset] = static_cast<char>(value);
}

// Returns the field with its padding; trimming is left to the caller.
std::string GetFixedText(const std::string& record, size_t offset, size_t width) {
  CheckField(record, offset, width);
  return record.substr(offset, width);
}
// Cuts text that is too long and fills short text with blanks, so the record keeps its length and
// later offsets stay valid. At width 3 HELLO is stored as HEL, and an empty text blanks the whole
// field.
void PutFixedText(std::string& record, size_t offset, size_t width, std::string_view text) {
  CheckField(record, offset, width);
  std::string field(text.substr(0, std::min(width, text.size())));
  field.resize(width, ' ');
  record.replace(offset, width, field);
}

std::string TrimLeadingBlanks(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return std::string(text.substr(start));
}
std::string TrimTrailingBlanks(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}
std::string TrimBlanks(std::string_view text) { return TrimLeadingBlanks(TrimTrailingBlanks(text)); }

// Changes only the letters a to z; bytes above 127, such as accented letters, pass through as they
// are.
std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}
std::string LowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

}  // namespace lintelkit

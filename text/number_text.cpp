// Numbers in text: NumberFromText, rounding to integers, and the sign, bare and print forms of integers and reals.
#include "text/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace lintelkit {

namespace {

constexpr size_t kNumberTextLimit = 128;  // characters NumberFromText looks at

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// &H and &O numbers: the digits after the letter, as far as they go.
double RadixNumber(std::string_view text, size_t pos, int radix) {
  double value = 0;
  for (; pos < text.size(); ++pos) {
    const int digit = HexValue(text[pos]);
    if (digit < 0 || digit >= radix) break;
    value = value * radix + digit;
  }
  return value;
}

// Writes a real as the digits d1..dk and exponent e of value = d1..dk x 10^e, rounded to
// the given number of significant digits, trailing zeros dropped. Zero gives "0" and e = 0.
void SignificantDigits(double value, int digits, std::string& mantissa, int& exponent) {
  char text[64];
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
  if (std::abs(e) <= digits && k + e <= digits) {
    if (e >= 0) {
      text += mantissa + std::string(static_cast<size_t>(e), '0');
    } else if (k + e > 0) {
      text += mantissa.substr(0, static_cast<size_t>(k + e)) + "." +
              mantissa.substr(static_cast<size_t>(k + e));
    } else {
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

std::string WithSign(std::string bare) { return bare[0] == '-' ? bare : " " + bare; }

}  // namespace

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!IsDigit(c)) return false;
  return true;
}

double NumberFromText(std::string_view text) {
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
  if (!anyDigit) return 0;
  if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e' || text[pos] == 'D' || text[pos] == 'd')) {
    size_t look = pos + 1;
    std::string exponent = "e";
    if (look < text.size() && (text[look] == '+' || text[look] == '-')) exponent += text[look++];
    if (look < text.size() && IsDigit(text[look])) {
      while (look < text.size() && IsDigit(text[look])) exponent += text[look++];
      number += exponent;
    }
  }
  const double value = std::strtod(number.c_str(), nullptr);
  return std::isfinite(value) ? value : (value < 0 ? -std::numeric_limits<double>::max()
                                                   : std::numeric_limits<double>::max());
}

int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9.2e18;  // inside int64_t
  if (value >= kLimit) return static_cast<int64_t>(kLimit);
  if (value <= -kLimit) return -static_cast<int64_t>(kLimit);
  // nearbyint rounds halves to even in the default rounding mode.
  return static_cast<int64_t>(std::nearbyint(value));
}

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

std::string SignForm(int64_t value) { return value < 0 ? std::to_string(value) : " " + std::to_string(value); }
std::string BareForm(int64_t value) { return std::to_string(value); }
std::string PrintForm(int64_t value) { return SignForm(value) + " "; }

std::string SingleBareForm(float value) { return RealBareForm(value, 7, 'E'); }
std::string SingleSignForm(float value) { return WithSign(SingleBareForm(value)); }
std::string SinglePrintForm(float value) { return SingleSignForm(value) + " "; }
std::string DoubleBareForm(double value) { return RealBareForm(value, 15, 'D'); }
std::string DoubleSignForm(double value) { return WithSign(DoubleBareForm(value)); }

}  // namespace lintelkit

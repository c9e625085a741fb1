// Numbers in text: reading them from a line (a drop file's, a setting) and writing their sign, bare and print forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lintelkit {

// The number at the start of a text (at most 128 characters looked at; leading blanks, tabs
// and line feeds skipped; sign, digits, point, exponent E or D, &H hex and &O octal); 0 when none.
double NumberFromText(std::string_view text);

// A text of decimal digits alone ("" is none).
bool AllDigits(std::string_view text);
// Rounds to the nearest integer, halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
int64_t RoundHalfEven(double value);
// Rounded and brought into the target's range.
int16_t ToInt16(double value);
int32_t ToInt32(double value);

// Integers: sign form " 5" / "-17", bare form "5" / "-17", print form " 5 " / "-17 ".
std::string SignForm(int64_t value);
std::string BareForm(int64_t value);
std::string PrintForm(int64_t value);

// Single reals (7 significant digits, E exponent) and double reals (15 digits, D exponent).
std::string SingleSignForm(float value);
std::string SingleBareForm(float value);
std::string SinglePrintForm(float value);
std::string DoubleSignForm(double value);
std::string DoubleBareForm(double value);

}  // namespace lintelkit

// Numbers in text: reading them from drop-file lines and writing their sign, bare and print forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lintelkit {

// The number at the start of a text (at most 128 characters looked at; leading blanks, tabs
// and line feeds skipped; sign, digits, point, exponent E or D, &H hex and &O octal); 0 when none.
double NumberFromText(std::string_view text);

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

// Little-endian binary fields inside records.
int16_t GetShort(const std::string& record, size_t offset);
void PutShort(std::string& record, size_t offset, int16_t value);
int32_t GetLong(const std::string& record, size_t offset);
void PutLong(std::string& record, size_t offset, int32_t value);
float GetSingle(const std::string& record, size_t offset);
void PutSingle(std::string& record, size_t offset, float value);
uint8_t GetByte(const std::string& record, size_t offset);
void PutByte(std::string& record, size_t offset, uint8_t value);
// Fixed text: all w bytes as stored; storing cuts to w or pads with blanks.
std::string GetFixedText(const std::string& record, size_t offset, size_t width);
void PutFixedText(std::string& record, size_t offset, size_t width, std::string_view text);

// Text helpers used throughout: blanks trimmed, ASCII case changed (bytes above 127 untouched).
std::string TrimBlanks(std::string_view text);       // both ends
std::string TrimLeadingBlanks(std::string_view text);
std::string TrimTrailingBlanks(std::string_view text);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

}  // namespace lintelkit

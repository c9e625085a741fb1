// Numbers in text: NumberFromText, rounding, the sign/bare/print forms, and the binary field codecs.
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace lintelkit {
namespace {

// Pins down the conversions between numbers, their printed text and fixed binary fields with
// tables and edge values. Parsing and rounding come first, then the three printed forms of a
// number, then a 16-byte record that is written and read back at fixed offsets, and last the
// trimming and case helpers. Each test builds its own data, so they can run in any order.
TEST(NumberFromText, ReadsTheNumberAtTheStartOfTheText) {
  struct Case {
    std::string text;
    double value;
  };
  const std::vector<Case> cases = {
      {"", 0},           {"LOCAL", 0},        {"N", 0},          {" 7", 7},
      {"\t\n 7", 7},     {"1:", 1},           {"2400 BAUD", 2400}, {"COM1:", 0},
      {"-17", -17},      {"+5", 5},           {"2.5", 2.5},      {".5", 0.5},
      {"-.25x", -0.25},  {"1E3", 1000},       {"1D2", 100},      {"1.5e-2", 0.015},
      {"3E", 3},         {"3E+", 3},          {"&HFF", 255},     {"&hff", 255},
      {"&O17", 15},      {"&H", 0},           {"&X1", 0},        {"-", 0},
      {".", 0},          {"12 34", 12},       {"  -3.5 BAUD", -3.5},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(NumberFromText(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberFromText, LooksAtNoMoreThan128Characters) {
  // With 127 blanks the 7 is character 128 and still counts; one blank more pushes it out and
  // leaves 0.
  EXPECT_DOUBLE_EQ(NumberFromText(std::string(127, ' ') + "7"), 7);
  EXPECT_DOUBLE_EQ(NumberFromText(std::string(128, ' ') + "7"), 0);
  EXPECT_DOUBLE_EQ(NumberFromText(std::string(128, '1') + "9"), NumberFromText(std::string(128, '1')));
}

TEST(NumberFromText, HugeExponentsStayFinite) {
  // Both exponents are far beyond a double's range of about 1.8E308, where a plain conversion
  // would give infinity.
  EXPECT_TRUE(std::isfinite(NumberFromText("1E999")));
  EXPECT_TRUE(std::isfinite(NumberFromText("-1D999")));
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  // -2.5 lies between -3 and -2 and goes to the even -2, so the rule is neither rounding down nor
  // rounding away from zero.
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(2.6), 3);
  // Not-a-number becomes 0, and the values below that do not fit stop at the nearest limit of the
  // type instead of wrapping.
  EXPECT_EQ(RoundHalfEven(NAN), 0);
  EXPECT_EQ(ToInt16(40000), 32767);
  EXPECT_EQ(ToInt16(-40000), -32768);
  EXPECT_EQ(ToInt16(NumberFromText("2.5")), 2);
  EXPECT_EQ(ToInt32(1e12), 2147483647);
}

TEST(NumberForms, IntegersAndSingleRealsAsTheTableGivesThem) {
  struct Case {
    std::string name, sign, bare, print;
  };
  // Puts one value through the three forms; the expected side leaves the name empty because it
  // serves only in failure messages.
  auto integer = [](int64_t v) { return Case{std::to_string(v), SignForm(v), BareForm(v), PrintForm(v)}; };
  auto single = [](float v) {
    return Case{std::to_string(v), SingleSignForm(v), SingleBareForm(v), SinglePrintForm(v)};
  };
  const std::vector<std::pair<Case, Case>> cases = {
      {integer(5), {"", " 5", "5", " 5 "}},
      {integer(-17), {"", "-17", "-17", "-17 "}},
      {integer(0), {"", " 0", "0", " 0 "}},
      {single(0.5f), {"", " .5", ".5", " .5 "}},
      {single(0.0000001f), {"", " .0000001", ".0000001", " .0000001 "}},
      {single(1234567.0f), {"", " 1234567", "1234567", " 1234567 "}},
      {single(12345678.0f), {"", " 1.234568E+07", "1.234568E+07", " 1.234568E+07 "}},
      {single(10000000.0f), {"", " 1E+07", "1E+07", " 1E+07 "}},
      {single(0.00000001f), {"", " 1E-08", "1E-08", " 1E-08 "}},
      {single(-1.5f), {"", "-1.5", "-1.5", "-1.5 "}},
      {single(0.0f), {"", " 0", "0", " 0 "}},
      {single(1000000.0f), {"", " 1000000", "1000000", " 1000000 "}},
      {single(0.01234567f), {"", " 1.234567E-02", "1.234567E-02", " 1.234567E-02 "}},
      {single(123.456f), {"", " 123.456", "123.456", " 123.456 "}},
  };
  for (const auto& [got, want] : cases) {
    EXPECT_EQ(got.sign, want.sign) << got.name;
    EXPECT_EQ(got.bare, want.bare) << got.name;
    EXPECT_EQ(got.print, want.print) << got.name;
  }
}

TEST(NumberForms, DoubleRealsUseFifteenDigitsAndTheLetterD) {
  EXPECT_EQ(DoubleBareForm(0.1), ".1");
  EXPECT_EQ(DoubleBareForm(123456789012345.0), "123456789012345");
  // Sixteen digits are one too many: the last two, 56, round to 6 and the exponent form takes
  // over.
  EXPECT_EQ(DoubleBareForm(1234567890123456.0), "1.23456789012346D+15");
  EXPECT_EQ(DoubleBareForm(1e-20), "1D-20");
  EXPECT_EQ(DoubleSignForm(2.5), " 2.5");
  EXPECT_EQ(DoubleSignForm(-2.5), "-2.5");
}

TEST(BinaryFields, LittleEndianShortsLongsSinglesAndFixedText) {
  std::string record(16, '\0');
  // -2 is FFFE in sixteen bits, stored low byte first as FE FF.
  PutShort(record, 0, -2);
  PutLong(record, 2, 0x12345678);
  PutSingle(record, 6, 1.5f);
  PutByte(record, 10, 200);
  // The length is given so that the comparison covers exactly the six bytes.
  EXPECT_EQ(record.substr(0, 6), std::string("\xFE\xFF\x78\x56\x34\x12", 6));
  EXPECT_EQ(GetShort(record, 0), -2);
  EXPECT_EQ(GetLong(record, 2), 0x12345678);
  EXPECT_FLOAT_EQ(GetSingle(record, 6), 1.5f);
  EXPECT_EQ(GetByte(record, 10), 200);

  // Short text is padded with blanks and long text is cut, so the record keeps its 16 bytes.
  PutFixedText(record, 11, 3, "ab");
  EXPECT_EQ(GetFixedText(record, 11, 3), "ab ");
  PutFixedText(record, 11, 3, "abcdef");
  EXPECT_EQ(GetFixedText(record, 11, 3), "abc");
  EXPECT_EQ(record.size(), 16u);

  // A two-character field holds a short; fewer characters cannot be converted.
  EXPECT_EQ(GetShort(std::string("\x11\x00", 2), 0), 17);
  EXPECT_THROW(GetShort(std::string("\x11"), 0), RuntimeError);
  // Four bytes from offset 14 would reach 17, past the record's last byte at 15.
  EXPECT_THROW(PutLong(record, 14, 1), RuntimeError);
  EXPECT_THROW(GetFixedText(record, 15, 2), RuntimeError);
}

TEST(TextHelpers, TrimOnlyBlanksAndChangeOnlyAsciiCase) {
  // The tab is no blank: trimming stops at it and leaves it in place.
  EXPECT_EQ(TrimBlanks("  a b \t "), "a b \t");
  EXPECT_EQ(TrimLeadingBlanks("  a "), "a ");
  EXPECT_EQ(TrimTrailingBlanks("  a "), "  a");
  EXPECT_EQ(TrimBlanks("   "), "");
  // Bytes above 127 pass through unchanged.
  EXPECT_EQ(UpperCase("gr\x84x"), "GR\x84X");
  EXPECT_EQ(LowerCase("COM1:\x8E"), "com1:\x8E");
}

}  // namespace
}  // namespace lintelkit

// The question tool's readers of imported text: the JSON reader, entity and encoding decoders,
// the conversion to code page 437, and the source line reader's corners.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tools/trivolant-questions/import_text.h"
#include "tools/trivolant-questions/json.h"
#include "tools/trivolant-questions/source.h"
#include "tools/trivolant-questions/tool.h"

namespace questions_tool {
namespace {

// Feeds short literals to the tool's text readers and checks both the decoded result and the way
// bad input is turned down. The JSON parser and the line reader throw Refused, the base64 and
// percent decoders give a result that tests false, and the entity and code page decoders put what
// went wrong into a string passed in. The tests share no state; those for the line reader write a
// file of their own and remove it at the end.
TEST(QuestionImportJson, ReadsAnExportWithEscapesAndLines) {
  const JsonValue doc = ParseJson(
      "{\"response_code\": 0,\n \"results\": [\n"
      "  {\"question\": \"Caf\\u00e9 \\\"x\\\" \\ud83d\\ude00\\n\", \"n\": -1.5e2, \"ok\": true, \"no\": null}]}",
      "t.json");
  const JsonValue* results = doc.Member("results");
  ASSERT_NE(results, nullptr);
  ASSERT_EQ(results->items.size(), 1u);
  const JsonValue& item = results->items[0];
  // Lines count from 1, and two line feeds stand before this object.
  EXPECT_EQ(item.line, 3);
  EXPECT_EQ(item.Member("question")->text, "Caf\xC3\xA9 \"x\" \xF0\x9F\x98\x80\n");
  EXPECT_EQ(item.Member("n")->number, -150);
  EXPECT_TRUE(item.Member("ok")->boolean);
  EXPECT_EQ(item.Member("no")->kind, JsonValue::Kind::Null);
  EXPECT_EQ(item.Member("missing"), nullptr);
}

TEST(QuestionImportJson, RefusesMalformedDocumentsWithTheLine) {
  // The brackets balance, so a limit on nesting is the reason this one is refused.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  // In order: a comma before the closing brace, a missing comma, an open string, half a surrogate
  // pair, an unknown escape, text after the document, a raw line feed in a string, and deep
  // nesting.
  for (const std::string& bad : {std::string("{\"a\": 1,\n}"), std::string("[1 2]"), std::string("\"open"),
                                 std::string("[\"\\ud800\"]"), std::string("[\"\\x\"]"), std::string("{} x"),
                                 std::string("[\"a\nb\"]"), deep}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseJson(bad, "t.json"), Refused);
  }
}

TEST(QuestionImportText, DecodesEntitiesAndReportsUnknownOnes) {
  struct Case {
    const char* in;
    const char* out;
    const char* unknown;
  };
  // What cannot be decoded stays in the text as it was. The last case holds two bad references,
  // code 0 and one past U+10FFFF, and only the first is reported.
  const Case cases[] = {
      {"&quot;A&quot; &amp; B", "\"A\" & B", ""},
      {"&#039;s &#x41;&#66;", "'s AB", ""},
      {"Tom & Jerry", "Tom & Jerry", ""},        // a lone ampersand is text
      {"caf&eacute;", "caf\xC3\xA9", ""},
      {"&nosuch; here", "&nosuch; here", "&nosuch;"},
      {"&#0; &#x110000;", "&#0; &#x110000;", "&#0;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string unknown;
    EXPECT_EQ(DecodeHtmlEntities(c.in, unknown), c.out);
    EXPECT_EQ(unknown, c.unknown);
  }
}

TEST(QuestionImportText, DecodesBase64AndPercentOrSaysItCannot) {
  EXPECT_EQ(DecodeBase64("bXVsdGlwbGU="), "multiple");
  EXPECT_EQ(DecodeBase64("QUI="), "AB");
  // Empty input is a valid answer, not a refusal.
  EXPECT_EQ(DecodeBase64(""), "");
  // The three refusals are padding before the last character, a character outside the alphabet,
  // and a length that is no multiple of four.
  EXPECT_FALSE(DecodeBase64("QU=I"));
  EXPECT_FALSE(DecodeBase64("Q!=="));
  EXPECT_FALSE(DecodeBase64("QUI"));
  EXPECT_EQ(DecodePercent("What%20is%3F"), "What is?");
  EXPECT_FALSE(DecodePercent("100%"));
  EXPECT_FALSE(DecodePercent("%4"));
  EXPECT_FALSE(DecodePercent("%zz"));
}

TEST(QuestionImportText, TurnsUtf8IntoCodePage437OrSaysWhyNot) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
    const char* reason;
  };
  // Blanks at the ends go, line feeds, tabs and no-break spaces become blanks, typographic marks
  // become plain ones, and a soft hyphen vanishes. The first character without a form is named in
  // the reason.
  const Case cases[] = {
      {"  Caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x93 it\xE2\x80\x99s\xE2\x80\xA6  ",
       "Caf\x82 \"quoted\" - it's...", ""},
      {"two\nlines\tand\xC2\xA0nbsp", "two lines and nbsp", ""},
      {"\xCE\xA9 \xCF\x80 \xC2\xB0", "\xEA \xE3 \xF8", ""},
      {"soft\xC2\xADhyphen", "softhyphen", ""},
      {"\xE4\xB8\xAD", nullptr, "the character U+4E2D has no code page 437 form"},
      {"\xE2\x98\xBA", nullptr, "the character U+263A has no code page 437 form"},  // a PC symbol, code 1
      {"bell\x07", nullptr, "the character U+0007 has no code page 437 form"},
      {"\x7F", nullptr, "the character U+007F has no code page 437 form"},
      {"caf\xE9", nullptr, "the text is not UTF-8"},
      {"cut \xC3", nullptr, "the text is not UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string reason;
    const auto out = Cp437FromUtf8(c.in, reason);
    if (c.out) {
      ASSERT_TRUE(out) << reason;
      EXPECT_EQ(*out, c.out);
    } else {
      EXPECT_FALSE(out);
      EXPECT_EQ(reason, c.reason);
    }
  }
}

TEST(QuestionSourceLines, KeepLineEndsAndStopAtTheEndOfFileMark) {
  const std::string path = testing::TempDir() + "question_source_lines.txt";
  {
    std::ofstream out(path, std::ios::binary);
    // The lone carriage return after three is no line end, so it stays in a line of over 60000
    // bytes. The 0x1A ends the file, so hidden must not be read.
    out << std::string("one\r\n\ntwo\nthree\r") + std::string(60000, 'x') + "\nlast\x1A" + "hidden\n";
  }
  LineReader reader(path);
  std::string line;
  std::vector<std::pair<std::string, std::string>> got;
  while (reader.Next(line)) got.emplace_back(line.substr(0, 12), std::string(reader.Ending()));
  const std::vector<std::pair<std::string, std::string>> want = {
      {"one", "\r\n"}, {"", "\n"}, {"two", "\n"}, {"three\rxxxxxx", "\n"}, {"last", ""}};
  EXPECT_EQ(got, want);
  // The last line counts although no line end follows it.
  EXPECT_EQ(reader.LineNumber(), 5);
  std::remove(path.c_str());
}

TEST(QuestionSourceLines, RefuseALineBeyondTheLimit) {
  const std::string path = testing::TempDir() + "question_source_long.txt";
  {
    std::ofstream out(path, std::ios::binary);
    // One byte over the limit. The short line before it shows that the refusal comes only when the
    // long line is read.
    out << "ok,A\n" << std::string(LineReader::kMaxLineBytes + 1, 'x') << "\n";
  }
  LineReader reader(path);
  std::string line;
  EXPECT_TRUE(reader.Next(line));
  EXPECT_THROW(reader.Next(line), Refused);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace questions_tool

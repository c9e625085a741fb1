// Text files (lines, items, writing, append over 0x1A) and record files (records behind the end, bad numbers).
#include "dropfiles/text_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/dropfiles/drop_file_checker.h"
#include "tests/support/fake_platform.h"

namespace lintelkit {
namespace {

using testing::ScratchDirectory;
using testing::Visible;

// Passes when action throws a RuntimeError carrying exactly this code. Both failures are
// non-fatal, so the calling test goes on afterwards. An exception of another type is not caught
// here and ends that test.
void ExpectError(int code, const std::function<void()>& action) {
  try {
    action();
    ADD_FAILURE() << "no error; expected error " << code;
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code, code) << error.what();
  }
}

TEST(TextFileReadLine, LineEndsEndMarksAndNulBytes) {
  struct Case {
    std::string name, bytes;
    std::vector<std::string> lines;
    // A file without a line end to judge by, such as "only" or the empty file, is expected to
    // report CR LF.
    std::string lineEnd;  // the line end the file is judged to use
  };
  // Cases with a NUL byte in them give std::string an explicit length, because a plain literal
  // would be cut at the first NUL. The length has to be counted again when such a case is edited:
  // "one\0\0\x1A" is 6 bytes.
  const std::vector<Case> cases = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}, "\r\n"},
      {"lone CR ends a line, the next byte starts the next", "one\rtwo\r", {"one", "two"}, "\r\n"},
      {"lone LF ends a line as Linux writes them", "one\ntwo\n", {"one", "two"}, "\n"},
      {"first line end decides", "one\ntwo\r\nthree", {"one", "two", "three"}, "\n"},
      {"CR LF LF is a line and an empty line", "one\r\n\ntwo", {"one", "", "two"}, "\r\n"},
      {"0x1A with text behind it is a byte of its line", "one\r\ntw\x1Ao\r\nthree\r\n",
       {"one", "tw\x1Ao", "three"}, "\r\n"},
      {"0x1A right after a line end, text behind it", "one\r\n\x1Atwo\r\n", {"one", "\x1Atwo"}, "\r\n"},
      {"0x1A with only padding behind it ends the text", std::string("one\r\ntw\x1A\x1A\0\x1A", 10), {"one", "tw"},
       "\r\n"},
      {"0x1A at the very end", "one\r\n\x1A", {"one"}, "\r\n"},
      {"a 0x1A after padding is the mark", std::string("one\0\0\x1A", 6), {"one"}, "\r\n"},
      {"NUL bytes disappear", std::string("o\0ne\r\n\0\0two\0", 13), {"one", "two"}, "\r\n"},
      {"trailing NUL bytes are no line", std::string("one\r\n\0\0", 7), {"one"}, "\r\n"},
      {"last line without line end", "one\r\nlast", {"one", "last"}, "\r\n"},
      {"empty lines", "\r\n\r\n", {"", ""}, "\r\n"},
      {"leading and trailing blanks stay", "  a \t \r\n", {"  a \t "}, "\r\n"},
      {"no line end at all", "only", {"only"}, "\r\n"},
      {"empty file", "", {}, "\r\n"},
      {"code page 437 bytes pass unchanged", "\xB0\xB1\xB2\xDB\xFF\r\n", {"\xB0\xB1\xB2\xDB\xFF"}, "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ": " + Visible(c.bytes));
    ScratchDirectory scratch;
    scratch.Write("t.txt", c.bytes);
    TextFile file = TextFile::Open(scratch.path() + "/t.txt", OpenKind::ReadText);
    // The loop trusts AtEnd before each read, so AtEnd has to look past trailing padding. After
    // "one" in "one\r\n\0\0" it must already be true, or the loop would add an empty line.
    std::vector<std::string> lines;
    while (!file.AtEnd()) lines.push_back(file.ReadLine());
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(file.LineEndSeen(), c.lineEnd);
    // Reading on at the end raises an error; it does not hand back an empty line that could be
    // mistaken for data.
    ExpectError(kInputPastEnd, [&] { file.ReadLine(); });
    file.Close();
  }
}

TEST(TextFileReadLine, LongLinesCrossTheReadBuffer) {
  ScratchDirectory scratch;
  const std::string longLine(200000, 'x');
  // The second line starts at byte 200002, ends with a lone LF after a first line ending in CR LF,
  // and the last line has no line end. Lines of 200000 and 70000 bytes must come back unsplit, and
  // the odd line ends must still be found at those offsets.
  scratch.Write("long.txt", longLine + "\r\n" + std::string(70000, 'y') + "\n" + "end");
  TextFile file = TextFile::Open("long.txt", OpenKind::ReadText);
  EXPECT_EQ(file.ReadLine(), longLine);
  EXPECT_EQ(file.ReadLine(), std::string(70000, 'y'));
  EXPECT_EQ(file.ReadLine(), "end");
  EXPECT_TRUE(file.AtEnd());
}

TEST(TextFileReadItem, TextItemsQuotedAndUnquoted) {
  ScratchDirectory scratch;
  scratch.Write("items.txt",
                "\"a,b\r\nc\" , next\r\n"           // quoted item holds a comma and a line end
                "  abc  ,x\t\t,\t y\r\n"            // trailing blanks go, trailing tabs stay
                "\r\n"                              // an empty line is an empty item
                "\"q\"tail,last\n"                  // bytes after a closing quote start the next item
                "lf,ended\nitems");
  TextFile file = TextFile::Open("items.txt", OpenKind::ReadText);
  // In the first row the blank and comma after the closing quote are used up with the quoted item,
  // so "next" follows directly and no empty item appears. Leading blanks and tabs both go ("\t y"
  // gives "y"), while trailing tabs stay in "x\t\t".
  const std::vector<std::string> expected = {"a,b\r\nc", "next", "abc", "x\t\t", "y", "",
                                             "q", "tail", "last", "lf", "ended", "items"};
  for (const std::string& item : expected) EXPECT_EQ(file.ReadItemText(), item) << Visible(item);
  EXPECT_TRUE(file.AtEnd());
  ExpectError(kInputPastEnd, [&] { file.ReadItemText(); });
}

TEST(TextFileReadItem, NumberItems) {
  ScratchDirectory scratch;
  scratch.Write("numbers.txt", "12, -3.5 ,&HFF\r\n7 8\r\n2.5\r\nLOCAL\n3.5");
  TextFile file = TextFile::Open("numbers.txt", OpenKind::ReadText);
  EXPECT_EQ(file.ReadItemShort(), 12);
  EXPECT_FLOAT_EQ(file.ReadItemSingle(), -3.5f);
  // The &H prefix marks hexadecimal, so &HFF is 255.
  EXPECT_EQ(file.ReadItemLong(), 255);
  EXPECT_EQ(file.ReadItemShort(), 7);
  // A blank is enough to separate two numbers: "7 8" gives two items without a comma.
  EXPECT_EQ(file.ReadItemShort(), 8);
  EXPECT_EQ(file.ReadItemShort(), 2);  // halves to even
  // LOCAL is not a number and reads as 0 without an error. The whole word is used up, so the next
  // read starts at 3.5.
  EXPECT_EQ(file.ReadItemShort(), 0);
  // 3.5 gives 4 where 2.5 gave 2, which tells rounding to even apart from cutting off the
  // fraction.
  EXPECT_EQ(file.ReadItemShort(), 4);
  ExpectError(kInputPastEnd, [&] { file.ReadItemNumber(); });
}

TEST(TextFileWrite, LinesAndItemsToTheByte) {
  ScratchDirectory scratch;
  TextFile file = TextFile::Open("out.txt", OpenKind::WriteText);
  file.WriteLine("plain \x01 text");
  // The second argument replaces the CR LF that WriteLine adds by default.
  file.WriteLine("lf", "\n");
  // PrintItems puts a blank where a plus sign would stand and another behind the number, while
  // strings get nothing added. The pieces are "Score:", " 5 ", "-1.5 ", "x" and "-17 ".
  file.PrintItems({std::string("Score:"), int64_t{5}, -1.5f, std::string("x"), int64_t{-17}});
  file.WriteItems({2.0f});
  file.WriteItems({std::string("abc"), -1.5f});
  // WriteItems quotes strings, separates items with bare commas and leaves numbers unpadded. An
  // inner quote is written as it is, not doubled, and an empty string becomes two quotes.
  file.WriteItems({std::string("a\"b"), int64_t{-7}, int64_t{0}, std::string()});
  // An empty list still writes its line end.
  file.WriteItems({});
  file.Close();
  EXPECT_EQ(scratch.Read("out.txt"),
            "plain \x01 text\r\n"
            "lf\n"
            "Score: 5 -1.5 x-17 \r\n"
            "2\r\n"
            "\"abc\",-1.5\r\n"
            "\"a\"b\",-7,0,\"\"\r\n"
            "\r\n");
}

TEST(TextFileWrite, WriteTextCutsTheOldContents) {
  ScratchDirectory scratch;
  scratch.Write("old.txt", "old contents\r\n");
  // Nothing is written between opening and closing, so the old contents must go through the
  // opening alone.
  TextFile::Open("old.txt", OpenKind::WriteText).Close();
  EXPECT_EQ(scratch.Read("old.txt"), "");
  // This old text is longer than the new line, so bytes left over from it would show up behind
  // "new".
  scratch.Write("old.txt", "a much longer old text\r\n");
  TextFile file = TextFile::Open("old.txt", OpenKind::WriteText);
  file.WriteLine("new");
  file.Close();
  EXPECT_EQ(scratch.Read("old.txt"), "new\r\n");
}

TEST(TextFileWrite, LargeWritesReachTheFileWhole) {
  ScratchDirectory scratch;
  std::string expected;
  {
    TextFile file = TextFile::Open("big.txt", OpenKind::WriteText);
    for (int i = 0; i < 20000; ++i) {
      file.WriteLine("line " + std::to_string(i));
      expected += "line " + std::to_string(i) + "\r\n";
    }
    // The length is asked for before Close, so it has to count the lines just written even if some
    // are still held in memory. The 20000 lines make 228890 bytes.
    EXPECT_EQ(file.FileLength(), static_cast<int64_t>(expected.size()));
    file.Close();
  }
  EXPECT_EQ(scratch.Read("big.txt"), expected);
}

TEST(TextFileAppend, StartsAtTheEndOrOverTheEndMark) {
  struct Case {
    std::string name, before, after;
  };
  // With 200 bytes behind it, the 0x1A lies outside the last 128 bytes. The expected result also
  // shows that no line end is put between old text without one and the appended line.
  const std::string far(200, 'z');
  const std::vector<Case> cases = {
      {"plain end", "one\r\n", "one\r\ntwo\r\n"},
      {"0x1A at the end is overwritten", "one\r\n\x1A", "one\r\ntwo\r\n"},
      {"the end mark's padding is cut off", std::string("one\r\n\x1A\0\x1A", 8), "one\r\ntwo\r\n"},
      {"0x1A with text behind it is text: writing starts at the end", "one\r\n\x1A\x1A junk\r\n",
       "one\r\n\x1A\x1A junk\r\ntwo\r\n"},
      {"0x1A further back than 128 bytes is left alone", "a\x1A" + far, "a\x1A" + far + "two\r\n"},
      {"empty file", "", "two\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    scratch.Write("log.txt", c.before);
    TextFile file = TextFile::Open("log.txt", OpenKind::AppendText);
    file.WriteLine("two");
    file.Close();
    EXPECT_EQ(scratch.Read("log.txt"), c.after);
  }
  ScratchDirectory scratch;
  TextFile file = TextFile::Open("new.txt", OpenKind::AppendText);  // a missing file is created
  file.WriteLine("first");
  file.Close();
  EXPECT_EQ(scratch.Read("new.txt"), "first\r\n");
}

TEST(TextFileOpen, MissingFilesAndDirectories) {
  ScratchDirectory scratch;
  ExpectError(kFileNotFound, [] { TextFile::Open("missing.txt", OpenKind::ReadText); });
  // Writing would create a missing file, so the error here comes from the missing directory and
  // has its own code.
  ExpectError(kPathNotFound, [] { TextFile::Open("no-such-dir/missing.txt", OpenKind::WriteText); });
  // A default-constructed TextFile has no file open, and reading and writing both report that as a
  // bad file number.
  TextFile closed;
  ExpectError(kBadFileNumber, [&] { closed.ReadLine(); });
  ExpectError(kBadFileNumber, [&] { closed.WriteLine("x"); });
}

TEST(RecordFile, RecordsBehindTheEndAndBadNumbers) {
  ScratchDirectory scratch;
  scratch.Write("rec.dat", "AAAABBBBCC");
  // Records are 4 bytes long and counted from 1, so record n starts at byte (n - 1) * 4. Record 3
  // covers bytes 8 to 11, of which the 10-byte file holds two.
  RecordFile file = RecordFile::Open("rec.dat", OpenKind::RecordsReadWrite, 4);
  EXPECT_EQ(file.ReadRecord(1), "AAAA");
  EXPECT_EQ(file.ReadRecord(3), std::string("CC\0\0", 4));    // partly behind the end
  EXPECT_EQ(file.ReadRecord(4), std::string(4, '\0'));        // wholly behind the end
  // Reading behind the end fills the returned record with NUL bytes but leaves the file at its old
  // length.
  EXPECT_EQ(file.FileLength(), 10);
  ExpectError(kBadRecordNumber, [&] { file.ReadRecord(0); });
  ExpectError(kBadRecordNumber, [&] { file.ReadRecord(-1); });
  ExpectError(kBadRecordNumber, [&] { file.WriteRecord(0, "x"); });
  // Five bytes do not fit a 4-byte record. The call is refused, and the bytes are not cut to fit.
  ExpectError(kBadRecordLength, [&] { file.WriteRecord(1, "12345"); });
  file.WriteRecord(2, "bb");       // a shorter buffer is padded with NUL bytes
  file.WriteRecord(5, "EEEE");     // behind the end: the file grows
  EXPECT_EQ(file.FileLength(), 20);
  file.Close();
  // Record 5 starts at byte 16. The gap from byte 10 to 15 reads as NUL bytes, and the two
  // untouched bytes of record 3 keep their place.
  EXPECT_EQ(scratch.Read("rec.dat"), std::string("AAAAbb\0\0CC\0\0\0\0\0\0EEEE", 20));

  // Opening for reading creates a missing record file too, with length 0, and it stays on disk
  // after Close.
  RecordFile created = RecordFile::Open("created.dat", OpenKind::RecordsRead, 128);
  EXPECT_EQ(created.FileLength(), 0);
  EXPECT_EQ(created.ReadRecord(1), std::string(128, '\0'));
  created.Close();
  EXPECT_TRUE(scratch.Exists("created.dat"));
}

}  // namespace
}  // namespace lintelkit

// trivolant-questions: the sysop's tool that builds, extends, lists and checks question files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/numbers.h"
#include "game/game.h"
#include "platform/file_replace.h"

namespace {

using trivolant::QuestionRecord;

constexpr int kExitOk = 0;
constexpr int kExitBadData = 1;  // a refused source line, an unreadable or faulty question file
constexpr int kExitUsage = 2;    // wrong arguments or a bad TRIVOLANT_KEY

const char* const kUsage =
    "Usage: trivolant-questions COMMAND ...\n"
    "\n"
    "Builds and inspects Trivolant question files (135-byte scrambled records).\n"
    "\n"
    "Commands:\n"
    "  build SOURCE QUESTIONFILE  write QUESTIONFILE anew from the text file SOURCE\n"
    "  add QUESTIONFILE SOURCE    append the questions of SOURCE to QUESTIONFILE\n"
    "  dump QUESTIONFILE          print the questions in the SOURCE layout\n"
    "  check QUESTIONFILE         report the count, the header and any damaged record\n"
    "\n"
    "SOURCE holds one question a line: question,answer[,author]. An item that contains a\n"
    "comma is enclosed in double quotes. Questions are at most 70 characters, answers 40\n"
    "(stored in upper case), authors 25; the author defaults to PREVIOUS RELEASE.\n"
    "The question file is replaced in one step, never left half written.\n"
    "\n"
    "Environment: TRIVOLANT_KEY, the 13-character scrambling key (the door's built-in key\n"
    "when unset); door and tool must use the same key.\n"
    "\n"
    "Exit status: 0 done, 1 refused input or a faulty question file, 2 wrong usage.\n";

// A failure already reported to standard error.
struct Refused {
  // Exit status that main returns. Fail prints the message before it throws, so the catcher must
  // not print again.
  int exitCode;
};

// Prints one message to standard error and unwinds to main by exception, so no caller has a
// failure value to pass on. As it never returns, code after a call may rely on the tested
// condition, and a function may end in Fail without a return statement.
[[noreturn]] void Fail(const std::string& where, const std::string& message, int code = kExitBadData) {
  std::cerr << "trivolant-questions: " << where << ": " << message << "\n";
  throw Refused{code};
}

// Binary mode keeps every byte, which the fixed-length question records need. An empty file gives
// an empty string rather than a failure, so the callers test for emptiness themselves.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The items of one line as the door's item reader takes them apart: blanks before an item
// skipped; a quoted item runs to the next double quote; an unquoted one to the next comma,
// with its outer blanks (and leading tabs) removed.
std::vector<std::string> SplitItems(std::string_view line, const std::string& where) {
  // Example: the line "Red, white or blue?",blue with its first item quoted gives the two items
  // Red, white or blue? and blue. An unclosed quote does not return at all but ends in Fail.
  std::vector<std::string> items;
  size_t i = 0;
  const size_t n = line.size();
  for (;;) {
    while (i < n && line[i] == ' ') ++i;
    // Only a quote that opens an item is special; one further inside an unquoted item is ordinary
    // text. QuotedItem relies on this.
    if (i < n && line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) Fail(where, "a double quote is not closed");
      // Quoted text is taken as it stands, outer blanks included, and can hold no double quote
      // since the next one ends it.
      items.emplace_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
      while (i < n && line[i] == ' ') ++i;
      // The comma after a quoted item is consumed here. Without that step the next round would
      // start on it and add an empty item. If other text follows the closing quote, it becomes an
      // item of its own.
      if (i >= n) break;
      if (line[i] == ',') {
        ++i;
        // A comma at the very end of the line still announces an item, so an empty one is added:
        // a,b, gives three items, the last empty.
        if (i >= n) {
          items.emplace_back();
          break;
        }
      }
      continue;
    }
    const size_t comma = line.find(',', i);
    std::string item(line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i));
    const size_t first = item.find_first_not_of(" \t");
    // The npos case must be kept apart, as substr would throw on an item made of blanks and tabs
    // alone.
    item = first == std::string::npos ? std::string() : item.substr(first);
    item = lintelkit::TrimTrailingBlanks(item);
    items.push_back(item);
    if (comma == std::string_view::npos) break;
    i = comma + 1;
    if (i >= n) {
      items.emplace_back();
      break;
    }
  }
  return items;
}

// The questions of a source file; any fault is reported with its file and line.
std::vector<QuestionRecord> ReadSource(const std::string& path, const std::string& key) {
  // The whole source is parsed before anything is returned, and the first refused line throws.
  // Build and Add write after this call, so a bad source leaves the question file as it was.
  std::string text = ReadWholeFile(path);
  // Text from the first 0x1A byte onward is ignored, wherever it stands in the file.
  const size_t eof = text.find('\x1a');
  if (eof != std::string::npos) text.resize(eof);
  std::vector<QuestionRecord> questions;
  size_t start = 0;
  int lineNumber = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // When the last line has no newline, end is the text size, so start passes it and the loop
    // stops after that line.
    start = end + 1;
    // Counted before blank lines are skipped, so the reported number matches the line in the
    // source file.
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = path + ":" + std::to_string(lineNumber);
    if (lintelkit::TrimBlanks(line).empty()) continue;
    std::vector<std::string> items = SplitItems(line, where);
    if (items.size() > 3)
      Fail(where, "more than three items (enclose an item that contains a comma in double quotes)");
    if (items.size() < 2) Fail(where, "a question needs an answer after a comma");
    QuestionRecord q;
    q.Question = items[0];
    q.Answer = lintelkit::UpperCase(items[1]);
    // A missing third item and an empty one are treated alike: both store kNoAuthor.
    q.Author = items.size() == 3 && !items[2].empty() ? items[2] : trivolant::kNoAuthor;
    if (q.Question.empty()) Fail(where, "the question is empty");
    if (q.Answer.empty()) Fail(where, "the answer is empty");
    // The three widths are tested before the record is encoded below, so an overlong item is
    // refused with its length instead of reaching the encoder.
    if (q.Question.size() > trivolant::kQuestionWidth)
      Fail(where, "the question has " + std::to_string(q.Question.size()) + " characters, at most 70 fit");
    if (q.Answer.size() > trivolant::kAnswerWidth)
      Fail(where, "the answer has " + std::to_string(q.Answer.size()) + " characters, at most 40 fit");
    if (q.Author.size() > trivolant::kAuthorWidth)
      Fail(where, "the author has " + std::to_string(q.Author.size()) + " characters, at most 25 fit");
    // A field whose scrambled form ends in a blank would lose that character when read back.
    const QuestionRecord back = trivolant::DecodeQuestionRecord(trivolant::EncodeQuestionRecord(q, key), key);
    // The comparison expects a record without an author to decode to an empty author, so kNoAuthor
    // is mapped to empty first. Otherwise each such question would be refused.
    const std::string author = q.Author == trivolant::kNoAuthor ? "" : q.Author;
    // Question and answer are compared without their outer blanks, so a quoted item that begins or
    // ends in blanks is not refused merely for losing them.
    if (back.Question != lintelkit::TrimBlanks(q.Question) || back.Answer != lintelkit::TrimBlanks(q.Answer) ||
        back.Author != author)
      Fail(where, "a character at the end of an item cannot be stored with this key");
    questions.push_back(q);
  }
  return questions;
}

// The records of a question file: [0] is the header.
std::vector<std::string> ReadQuestionFile(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  std::vector<std::string> records;
  // The last piece may be shorter than a record: 300 bytes at 135 a record give pieces of 135, 135
  // and 30. Callers that care compare the size of the last element. An empty file gives an empty
  // vector, so test that before using [0].
  for (size_t at = 0; at < bytes.size(); at += trivolant::kQuestionRecordLength)
    records.push_back(bytes.substr(at, trivolant::kQuestionRecordLength));
  return records;
}

// Reads the number from the leading question-width part of the header as plain text; no key is
// involved. The number counts the header itself, so a file with three questions says 4.
int64_t HeaderLastRecord(const std::string& header) {
  return lintelkit::RoundHalfEven(lintelkit::NumberFromText(header.substr(0, trivolant::kQuestionWidth)));
}

// Replaces path with bytes in one step (ReplaceFile: through a link, owner and mode kept).
void WriteAtomically(const std::string& path, const std::string& bytes) {
  // Turns the library's exception into the tool's own failure, so that the message names the file
  // and the exit status is set in one place.
  try {
    lintelkit::ReplaceFile(path, bytes);
  } catch (const lintelkit::RuntimeError& error) {
    Fail(path, std::string("cannot write: ") + error.what());
  }
}

// Takes the question records already scrambled and without a header. The header is always made
// anew from their count plus one for itself, so the two cannot disagree: 3 records give a last
// record of 4.
std::string EncodeFile(const std::vector<std::string>& questionRecords) {
  std::string bytes = trivolant::EncodeQuestionHeader(static_cast<int64_t>(questionRecords.size()) + 1);
  for (const auto& record : questionRecords) bytes += record;
  return bytes;
}

// An item written so that the item reader gives it back.
std::string QuotedItem(const std::string& item, const std::string& where, bool& lossy) {
  // The empty test must precede front() and back(), which are undefined on an empty string. An
  // empty item is written as a pair of quotes.
  const bool needsQuotes = item.find(',') != std::string::npos || item.empty() ||
                           item.front() == ' ' || item.front() == '"' || item.front() == '\t' ||
                           item.back() == ' ';
  if (!needsQuotes) return item;
  if (item.find('"') != std::string::npos) {
    std::cerr << "trivolant-questions: " << where
              << ": an item holds both a double quote and a comma or outer blanks; it will not read back the same\n";
    // Set but never cleared, so one flag passed through a whole dump remembers whether any item
    // was affected.
    lossy = true;
    return item;
  }
  return "\"" + item + "\"";
}

bool Printable(const std::string& text) {
  // The unsigned type matters: as signed char, bytes from 0x80 up would be negative and count as
  // control characters. Here they pass. Empty text passes too, so Check tests for that separately.
  for (unsigned char ch : text)
    if (ch < 0x20 || ch == 0x7F) return false;
  return true;
}

int Build(const std::string& source, const std::string& target, const std::string& key) {
  const auto questions = ReadSource(source, key);
  // Refused before the write, so a source of blank lines cannot replace an existing target with a
  // bare header.
  if (questions.empty()) Fail(source, "holds no questions");
  std::vector<std::string> records;
  for (const auto& q : questions) records.push_back(trivolant::EncodeQuestionRecord(q, key));
  WriteAtomically(target, EncodeFile(records));
  std::cout << target << ": " << questions.size() << " questions written\n";
  return kExitOk;
}

int Add(const std::string& target, const std::string& source, const std::string& key) {
  const auto existing = ReadQuestionFile(target);
  if (existing.empty()) Fail(target, "is empty: use build");
  const int64_t last = HeaderLastRecord(existing[0]);
  const auto held = static_cast<int64_t>(existing.size());
  // Appending needs a file that ends on a record boundary and a header that agrees with it.
  // EncodeFile derives the new header from the record count, so records behind the old header's
  // limit would otherwise come into use unnoticed.
  if (existing.back().size() != trivolant::kQuestionRecordLength || last != held)
    Fail(target, "the header says the last record is " + std::to_string(last) + " but the file holds " +
                     std::to_string(held) + " records; run check and rebuild it");
  const auto questions = ReadSource(source, key);
  // Drops the old header and carries the other records over byte for byte, without decoding them.
  // The key is applied just to the new questions.
  std::vector<std::string> records(existing.begin() + 1, existing.end());
  for (const auto& q : questions) records.push_back(trivolant::EncodeQuestionRecord(q, key));
  WriteAtomically(target, EncodeFile(records));
  std::cout << target << ": " << questions.size() << " questions added, " << records.size()
            << " in all\n";
  return kExitOk;
}

int Dump(const std::string& path, const std::string& key) {
  const auto records = ReadQuestionFile(path);
  if (records.empty()) Fail(path, "is empty");
  // Stops at the smaller of the header's limit and the records present, so a header that names too
  // many cannot index past the vector. A limit below 2 prints nothing.
  const int64_t last = std::min<int64_t>(HeaderLastRecord(records[0]), static_cast<int64_t>(records.size()));
  bool lossy = false;
  std::string out;
  // Record numbers start at 1 with the header, so question records start at 2 and record n sits at
  // index n - 1.
  for (int64_t n = 2; n <= last; ++n) {
    const std::string where = path + ": record " + std::to_string(n);
    const QuestionRecord q = trivolant::DecodeQuestionRecord(records[static_cast<size_t>(n - 1)], key);
    out += QuotedItem(q.Question, where, lossy) + "," + QuotedItem(q.Answer, where, lossy);
    // The author is left out when empty, which gives a two-item line that ReadSource accepts and
    // stores with kNoAuthor again.
    if (!q.Author.empty()) out += "," + QuotedItem(q.Author, where, lossy);
    out += "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // The dump is written in full even when an item will not read back; the exit status tells a
  // script about it.
  return lossy ? kExitBadData : kExitOk;
}

int Check(const std::string& path, const std::string& key) {
  const auto records = ReadQuestionFile(path);
  if (records.empty()) Fail(path, "is empty: no header");
  const int64_t last = HeaderLastRecord(records[0]);
  const auto held = static_cast<int64_t>(records.size());
  int faults = 0;
  // Counts and carries on instead of throwing as Fail does, so one run lists all the damage. These
  // lines go to standard output as part of the report.
  auto fault = [&](const std::string& message) {
    std::cout << path << ": " << message << "\n";
    ++faults;
  };
  const bool partial = records.back().size() != trivolant::kQuestionRecordLength;
  // A cut-off last record is left out of the count: 300 bytes are three pieces but two whole
  // records, hence one question. A file shorter than its header has none, and the max below keeps
  // the printed count from becoming -1.
  const int64_t whole = partial ? held - 1 : held;
  std::cout << path << ": " << std::max<int64_t>(whole - 1, 0) << " questions, header's last record "
            << last << "\n";
  if (partial) fault("the file ends inside record " + std::to_string(held));
  if (last < 2) fault("the header names no question record");
  if (last > whole)
    fault("the header's last record " + std::to_string(last) + " lies behind the end of the file (record " +
          std::to_string(whole) + ")");
  // With a header of 5 and 8 whole records this names records 6 to 8. A limit below 1 is left to
  // the test above, as the range would start at or before the header.
  if (last < whole && last >= 1)
    fault("records " + std::to_string(last + 1) + " to " + std::to_string(whole) +
          " lie behind the header's last record and are never asked");
  // Runs to the last whole record rather than the header's limit, so records the header leaves out
  // are examined too.
  for (int64_t n = 2; n <= whole; ++n) {
    const std::string& record = records[static_cast<size_t>(n - 1)];
    const QuestionRecord q = trivolant::DecodeQuestionRecord(record, key);
    // Looks at the raw bytes, and comes first so that an all-zero record is reported as unwritten
    // rather than as a key problem. The else chain gives each record at most one fault.
    if (record.find_first_not_of('\0') == std::string::npos)
      fault("record " + std::to_string(n) + " was never written");
    else if (!Printable(q.Question) || !Printable(q.Answer) || !Printable(q.Author))
      fault("record " + std::to_string(n) + " does not unscramble to printable text (another key?)");
    else if (q.Question.empty() || q.Answer.empty())
      fault("record " + std::to_string(n) + " has an empty question or answer");
  }
  if (faults == 0) std::cout << path << ": all records read back as text\n";
  return faults == 0 ? kExitOk : kExitBadData;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::cerr << kUsage;
    return kExitUsage;
  }
  const std::string& command = args[0];
  // Help and version are answered before the key is read, so they work even when TRIVOLANT_KEY is
  // unusable.
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return kExitOk;
  }
  if (command == "--version") {
    std::cout << "trivolant-questions " << TRIVOLANT_VERSION << "\n";
    return kExitOk;
  }
  // The expected size is one more than count because args[0] is the command. Call it before
  // touching args[1] or args[2].
  auto need = [&](size_t count) {
    if (args.size() != count + 1)
      Fail(command, "takes " + std::to_string(count) + (count == 1 ? " argument" : " arguments") +
                        " (see --help)", kExitUsage);
  };
  std::string key;
  try {
    // Read once for all commands and before the name is looked up, so a bad key is reported first
    // even when the command is unknown.
    key = trivolant::QuestionKeyFromEnvironment();
  } catch (const lintelkit::RuntimeError& error) {
    Fail("TRIVOLANT_KEY", error.what(), kExitUsage);
  }
  if (command == "build") {
    need(2);
    return Build(args[1], args[2], key);
  }
  if (command == "add") {
    need(2);
    return Add(args[1], args[2], key);
  }
  if (command == "dump") {
    need(1);
    return Dump(args[1], key);
  }
  if (command == "check") {
    need(1);
    return Check(args[1], key);
  }
  Fail(command, "unknown command (see --help)", kExitUsage);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return Run(args);
  } catch (const Refused& refused) {
    // Refused does not derive from std::exception, so it needs its own handler. Its message is
    // already out, and just the status is left to return.
    return refused.exitCode;
  } catch (const std::exception& error) {
    // Catches what Fail did not raise, such as a library error no function here converts, so that
    // it ends in a message and status 1 instead of terminating the program.
    std::cerr << "trivolant-questions: " << error.what() << "\n";
    return kExitBadData;
  }
}

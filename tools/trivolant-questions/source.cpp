// Reading question sources: lines in constant memory, their items, and the checks that a
// question fits the 135-byte record.
#include "tools/trivolant-questions/source.h"

#include <cerrno>
#include <cstring>
#include <functional>

#include "text/numbers.h"
#include "game/answer_comparison.h"
#include "game/question_record.h"
#include "tools/trivolant-questions/tool.h"

namespace questions_tool {

LineReader::LineReader(const std::string& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) FailErrno(path, "cannot read", errno);
}

LineReader::~LineReader() {
  if (file_) std::fclose(file_);
}

// Reads one line without its ending and returns false when none is left. A line may span several
// buffer fills, so its pieces are appended until a newline, the end-of-file mark or the end of the
// file. The last line needs no newline.
bool LineReader::Next(std::string& line) {
  line.clear();
  crlf_ = false;
  newline_ = false;
  // Tells an empty line, which counts, from the end of the file, which does not.
  bool any = false;
  for (;;) {
    if (at_ == filled_) {
      if (ended_) break;
      filled_ = std::fread(buffer_, 1, sizeof buffer_, file_);
      at_ = 0;
      if (filled_ == 0) {
        if (std::ferror(file_)) FailErrno(path_, "cannot read", errno);
        ended_ = true;
        break;
      }
    }
    const char* start = buffer_ + at_;
    const size_t left = filled_ - at_;
    const auto* newline = static_cast<const char*>(std::memchr(start, '\n', left));
    const size_t take = newline ? static_cast<size_t>(newline - start) : left;
    // The mark is looked for only in front of the newline, so one on a later line does not cut
    // this line short.
    const auto* eof = static_cast<const char*>(std::memchr(start, 0x1A, take));
    const size_t text = eof ? static_cast<size_t>(eof - start) : take;
    // A lone newline makes a line; an end-of-file mark with nothing before it on its line does
    // not.
    if (text > 0 || (newline && !eof)) any = true;
    // Tested before appending, so line never grows past the limit. The number is one ahead because
    // lineNumber_ is raised only once the line is complete.
    if (line.size() + text > kMaxLineBytes)
      Fail(LineWhere(path_, lineNumber_ + 1), "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
    line.append(start, text);
    if (eof) {  // nothing behind the end-of-file mark is read
      ended_ = true;
      at_ = filled_ = 0;
      // The mark itself is not counted, so offset_ stops where the text ends.
      offset_ += static_cast<long>(text);
      break;
    }
    offset_ += static_cast<long>(take + (newline ? 1 : 0));
    at_ += take + (newline ? 1 : 0);
    if (newline) {
      newline_ = true;
      break;
    }
  }
  if (!any) return false;
  ++lineNumber_;
  // Done on the finished line, because the carriage return and the newline may fall into different
  // buffer fills.
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
    crlf_ = true;
  }
  return true;
}

// Splits at commas, with quoted items taken whole: "a,b",c gives a,b and c. Strings already in
// items are reused, so a caller passing the same vector for each line saves allocations. where is
// a function so that the position text is built only for a failure. An empty line gives one empty
// item.
void SplitItems(std::string_view line, std::vector<std::string>& items, const std::function<std::string()>& where) {
  size_t count = 0;
  auto next = [&]() -> std::string& {
    if (count == items.size()) items.emplace_back();
    return items[count++];
  };
  size_t i = 0;
  const size_t n = line.size();
  for (;;) {
    while (i < n && line[i] == ' ') ++i;
    // A quote counts only at the start of an item; further in it is ordinary text. Blanks inside
    // the quotes are kept, and there is no way to escape a quote.
    if (i < n && line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) Fail(where(), "a double quote is not closed");
      next().assign(line.substr(i + 1, close - i - 1));
      i = close + 1;
      while (i < n && line[i] == ' ') ++i;
      if (i >= n) break;
      if (line[i] == ',') {
        // A comma at the very end stands for one more, empty item, so "a", gives two. Text behind
        // a closing quote without a comma begins a new item.
        ++i;
        if (i >= n) {
          next().clear();
          break;
        }
      }
      continue;
    }
    const size_t comma = line.find(',', i);
    std::string_view item = line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i);
    // Blanks and tabs are trimmed in front, but only blanks at the end.
    const size_t first = item.find_first_not_of(" \t");
    item = first == std::string_view::npos ? std::string_view() : item.substr(first);
    const size_t last = item.find_last_not_of(' ');
    next().assign(last == std::string_view::npos ? std::string_view() : item.substr(0, last + 1));
    if (comma == std::string_view::npos) break;
    i = comma + 1;
    if (i >= n) {
      next().clear();
      break;
    }
  }
  // Drops what a longer earlier line left in the vector.
  items.resize(count);
}

std::vector<std::string> SplitItems(std::string_view line, const std::string& where) {
  std::vector<std::string> items;
  SplitItems(line, items, [&] { return where; });
  return items;
}

namespace {

// A scrambled field ends in the blank that pads it when its last plain byte is the key byte
// XOR 0xA0: reading it back would lose that byte.
bool LosesItsEnd(std::string_view text, size_t width, const std::string& key) {
  const size_t used = std::min(text.size(), width);
  if (used == 0 || key.empty()) return false;
  const auto last = static_cast<unsigned char>(text[used - 1]);
  // The stored byte is plain XOR key XOR 0x80. With plain 0x82 and key byte 0x22 it is 0x20, a
  // blank. Two bytes below 0x80 can never give this, so plain ASCII text with an ASCII key passes.
  return (last ^ static_cast<unsigned char>(key[(used - 1) % key.size()]) ^ 0x80) == ' ';
}

std::string ControlByteReason(const char* field, int code) {
  return std::string("the ") + field + " holds the control character " + std::to_string(code) +
         " (only printable characters can be stored)";
}

}  // namespace

// Rejoins the forms as SplitAnswerForms returns them and gives "" or the reason for a refusal. An
// answer without a separator is left untouched.
std::string TidyAnswerForms(std::string& answer) {
  if (answer.find(trivolant::kAnswerFormSeparator) == std::string::npos) return "";
  const std::vector<std::string> forms = trivolant::SplitAnswerForms(answer);
  size_t separators = 0;
  for (char ch : answer) separators += ch == trivolant::kAnswerFormSeparator;
  // n separators must yield n + 1 forms; fewer means that one was empty.
  if (forms.size() != separators + 1)
    return "the answer holds an empty form (nothing between two |, or a | at an end)";
  answer.clear();
  for (const std::string& form : forms) {
    if (!answer.empty()) answer += trivolant::kAnswerFormSeparator;
    answer += form;
  }
  return "";
}

// Returns "" when q fits a record, otherwise the first reason found. It also changes q,
// upper-casing and tidying the answer, so callers must store this same q. Those changes come first
// because the width and key tests have to see the bytes that will be stored.
std::string Unstorable(SourceQuestion& q, const std::string& key) {
  // Only a to z are changed; code page 437 letters from 0x80 up stay as they are.
  for (char& ch : q.Answer)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  if (q.Question.empty()) return "the question is empty";
  if (q.Answer.empty()) return "the answer is empty";
  if (std::string reason = TidyAnswerForms(q.Answer); !reason.empty()) return reason;
  if (int code = FirstControlByte(q.Question); code >= 0) return ControlByteReason("question", code);
  if (int code = FirstControlByte(q.Answer); code >= 0) return ControlByteReason("answer", code);
  if (int code = FirstControlByte(q.Author); code >= 0) return ControlByteReason("author", code);
  if (q.Question.size() > trivolant::kQuestionWidth)
    return "the question has " + std::to_string(q.Question.size()) + " characters, at most 70 fit";
  if (q.Answer.size() > trivolant::kAnswerWidth)
    return "the answer has " + std::to_string(q.Answer.size()) + " characters, at most 40 fit";
  if (q.Author.size() > trivolant::kAuthorWidth)
    return "the author has " + std::to_string(q.Author.size()) + " characters, at most 25 fit";
  // The default author is exempt, so a line that names no author is not refused over that field.
  if (LosesItsEnd(q.Question, trivolant::kQuestionWidth, key) ||
      LosesItsEnd(q.Answer, trivolant::kAnswerWidth, key) ||
      (q.Author != trivolant::kNoAuthor && LosesItsEnd(q.Author, trivolant::kAuthorWidth, key)))
    return "a character at the end of an item cannot be stored with this key";
  return "";
}

// Delivers the next question ready to store. Blank lines are passed over but still counted, and
// the first faulty line ends the command, unlike ParseEntry in the review, which notes the problem
// and goes on.
bool SourceReader::Next(SourceQuestion& q) {
  while (lines_.Next(line_)) {
    auto where = [this] { return LineWhere(lines_.Path(), lines_.LineNumber()); };
    if (line_.find_first_not_of(' ') == std::string::npos) continue;
    SplitItems(line_, items_, where);
    // An unquoted comma shows up here: Who, when,A,B splits into four items.
    if (items_.size() > 3)
      Fail(where(), "more than three items (enclose an item that contains a comma in double quotes)");
    if (items_.size() < 2) Fail(where(), "a question needs an answer after a comma");
    // Swapping hands the old strings of q back to items_, where the next line reuses their memory.
    q.Question.swap(items_[0]);
    q.Answer.swap(items_[1]);
    if (items_.size() == 3 && !items_[2].empty())
      q.Author.swap(items_[2]);
    else
      q.Author.assign(trivolant::kNoAuthor);
    const std::string reason = Unstorable(q, key_);
    if (!reason.empty()) Fail(where(), reason);
    return true;
  }
  return false;
}

}  // namespace questions_tool

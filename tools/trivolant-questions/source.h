// Question sources, read line by line: a text file of question,answer[,author] lines, and the
// new-question file the door appends to (question,answer,name).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace questions_tool {

// Lines of a text file one at a time, in constant memory: LF ends a line (a CR before it is
// dropped), a 0x1A ends the text. Lines longer than kMaxLineBytes are refused.
class LineReader {
 public:
  static constexpr size_t kMaxLineBytes = 1 << 16;
  explicit LineReader(const std::string& path);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  // The next line and its number; false at the end of the text.
  bool Next(std::string& line);
  long LineNumber() const { return lineNumber_; }
  // Bytes of the file consumed up to the end of the line returned last (its line end included).
  long Offset() const { return offset_; }
  // True when the line returned last ended with CR LF (the door's line end).
  bool CrLf() const { return crlf_; }
  // The line end the line returned last had in the file: CR LF, LF, or none at the end.
  std::string_view Ending() const { return crlf_ ? (newline_ ? "\r\n" : "\r") : (newline_ ? "\n" : ""); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  long lineNumber_ = 0;
  long offset_ = 0;
  bool crlf_ = false;
  bool newline_ = false;
  bool ended_ = false;  // the physical end or a 0x1A has been reached
  char buffer_[1 << 16];
  size_t at_ = 0;       // next unread byte of buffer_
  size_t filled_ = 0;   // bytes in buffer_
};

// The items of one line as the door's item reader takes them apart: blanks before an item
// skipped; a quoted item runs to the next double quote; an unquoted one to the next comma,
// with its outer blanks (and leading tabs) removed.
std::vector<std::string> SplitItems(std::string_view line, const std::string& where);
// The same into items (their storage reused); where names the line, asked only for a fault.
void SplitItems(std::string_view line, std::vector<std::string>& items, const std::function<std::string()>& where);

// One question ready to be stored, with where it came from.
struct SourceQuestion {
  std::string Question;
  std::string Answer;  // upper case
  std::string Author;  // kNoAuthor when none was given
};

// An answer of several forms ("VIRGIL | VERGIL") as it is stored: the forms without their
// outer blanks, joined by '|'. Returns why it cannot be stored (an empty form), or "".
std::string TidyAnswerForms(std::string& answer);

// Checks a question against the record (lengths, control bytes, the key's corner, the forms of
// its answer) and upper-cases its answer and tidies its forms; returns the reason it cannot be
// stored, or "".
std::string Unstorable(SourceQuestion& q, const std::string& key);

// The questions of a source file, one at a time; any fault ends the command with its file
// and line.
class SourceReader {
 public:
  SourceReader(const std::string& path, std::string key) : lines_(path), key_(std::move(key)) {}
  bool Next(SourceQuestion& q);

 private:
  LineReader lines_;
  std::string key_;
  std::string line_;
  std::vector<std::string> items_;
};

}  // namespace questions_tool

// Text files as every file of the system keeps them: lines, items, CR LF, 0x1A, NUL bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "text/number_text.h"
#include "platform/dos_file.h"

namespace lintelkit {

// One item of a written line: a text, an integer or a single real.
using Item = std::variant<std::string, int64_t, float>;

class TextFile {
 public:
  TextFile() = default;
  static TextFile Open(std::string_view dosPath, OpenKind kind);  // ReadText, WriteText, AppendText
  static TextFile OpenResolved(const std::string& linuxPath, OpenKind kind);  // a path already resolved
  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&& other) noexcept;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();  // writes what is still pending (errors are lost: call Close to see them)
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& Path() const { return file_.Path(); }  // the resolved Linux path

  // Reading. A line ends at CR (an LF after it is consumed), at a lone LF, or at the end of the
  // text: the physical end, or a 0x1A that nothing but end-of-file padding (0x1A and NUL bytes)
  // follows; an earlier 0x1A is a byte of its line. NUL bytes are dropped. Past the end: error 62.
  std::string ReadLine();
  // Items are separated by commas and line ends; a quoted text item may hold both.
  std::string ReadItemText();
  double ReadItemNumber();  // the item's NumberFromText
  int16_t ReadItemShort() { return ToInt16(ReadItemNumber()); }
  int32_t ReadItemLong() { return ToInt32(ReadItemNumber()); }
  float ReadItemSingle() { return static_cast<float>(ReadItemNumber()); }
  bool AtEnd();  // no readable byte left: the physical end, or the end mark is next
  // The line end the file uses, judged from the first line end read ("\r\n" unless it is a lone LF).
  const std::string& LineEndSeen() const { return lineEndSeen_; }
  // The end of the line ReadLine gave last, as it stood: "\r\n", "\r", "\n", or empty when the
  // text ended without one.
  const std::string& LastLineEnd() const { return lastLineEnd_; }

  // Writing: every line ends with CR LF unless a line end is given.
  void WriteLine(std::string_view text);
  void WriteLine(std::string_view text, std::string_view lineEnd);
  void PrintItems(const std::vector<Item>& items);  // texts as they are, numbers in print form
  void WriteItems(const std::vector<Item>& items);  // texts quoted, numbers bare, commas between
  void Write(std::string_view bytes);
  int64_t FileLength();  // the file's length in bytes, pending writes included

  void Close();  // flushes; a failure is reported

 private:
  int Peek();  // the next readable byte (NUL bytes skipped), -1 at the end of the text
  int Get();
  void Fill();
  void Flush();
  void NoteLineEnd(const char* lineEnd);
  void ConsumeItemEnd();  // a comma, a CR with its LF, or a lone LF
  void RequireOpen() const;
  DosFile file_;
  std::string buffer_;      // read-ahead, or pending writes
  size_t pos_ = 0;
  int64_t fileOffset_ = 0;  // where the next read or write goes
  int64_t textEnd_ = INT64_MAX;  // the end mark that ends the text (see AtEnd), or no mark
  int64_t BufferOffset() const { return fileOffset_ - static_cast<int64_t>(buffer_.size() - pos_); }  // file offset of buffer_[pos_]
  bool endOfText_ = false;  // a 0x1A or the physical end was met
  std::string lineEndSeen_ = "\r\n";
  bool lineEndKnown_ = false;
  std::string lastLineEnd_;  // see LastLineEnd
};

// Fixed-length records addressed by number from 1.
class RecordFile {
 public:
  RecordFile() = default;
  static RecordFile Open(std::string_view dosPath, OpenKind kind, size_t recordLength);
  // The same for a path ResolveDosPath already gave.
  static RecordFile OpenResolved(const std::string& linuxPath, OpenKind kind, size_t recordLength,
                                 OpenLimits limits = {});
  bool IsOpen() const { return file_.IsOpen(); }
  size_t RecordLength() const { return length_; }
  // Bytes behind the end read as 0x00. Record 0 or less: error 63.
  std::string ReadRecord(int64_t number);
  // A buffer longer than the record length: error 59; a shorter one is padded with NUL bytes.
  void WriteRecord(int64_t number, const std::string& buffer);
  int64_t FileLength() const { return file_.Length(); }
  void Close() { file_.Close(); }

 private:
  DosFile file_;
  size_t length_ = 128;
};

}  // namespace lintelkit

// Text files line by line and item by item, and record files record by record, over DosFile.
#include "dropfiles/text_file.h"

#include <algorithm>
#include <limits>

#include "platform/dos_path.h"
#include "platform/errors.h"

namespace lintelkit {

namespace {

constexpr size_t kReadChunk = 8 * 1024;     // bytes fetched from the file at a time
constexpr size_t kWriteChunk = 8 * 1024;    // pending bytes that make a write to the file
constexpr int64_t kAppendMarkWindow = 128;  // where append looks for a 0x1A end mark
constexpr int kEndOfText = -1;
constexpr char kEndMark = 0x1A;

bool IsWriteKind(OpenKind kind) { return kind == OpenKind::WriteText || kind == OpenKind::AppendText; }

bool IsEndPadding(char c) { return c == kEndMark || c == '\0'; }

// Where the text of a file ends: at the first 0x1A of the padding (0x1A and NUL bytes) that
// runs to the physical end. A 0x1A with anything else behind it is a byte of the text, so a
// stray Ctrl-Z in a board's field never cuts off the lines after it. No such 0x1A: the length.
// Only the bytes from searchFrom on are looked at.
int64_t EndOfTextOffset(DosFile& file, int64_t searchFrom = 0) {
  const int64_t length = file.Length();
  int64_t runStart = length;  // where the trailing padding begins
  std::string chunk;
  while (runStart > searchFrom) {
    const int64_t from = std::max<int64_t>(searchFrom, runStart - static_cast<int64_t>(kReadChunk));
    chunk.resize(static_cast<size_t>(runStart - from));
    chunk.resize(file.ReadAt(from, chunk.data(), chunk.size()));
    size_t at = chunk.size();
    while (at > 0 && IsEndPadding(chunk[at - 1])) --at;
    runStart = from + static_cast<int64_t>(at);
    if (at > 0) break;
  }
  // The first end mark within the padding (a run of NUL bytes alone marks nothing).
  int64_t offset = runStart;
  while (offset < length) {
    chunk.resize(static_cast<size_t>(std::min<int64_t>(length - offset, static_cast<int64_t>(kReadChunk))));
    chunk.resize(file.ReadAt(offset, chunk.data(), chunk.size()));
    if (chunk.empty()) break;
    const size_t mark = chunk.find(kEndMark);
    if (mark != std::string::npos) return offset + static_cast<int64_t>(mark);
    offset += static_cast<int64_t>(chunk.size());
  }
  return length;
}

}  // namespace

// ---- TextFile ----

TextFile TextFile::Open(std::string_view dosPath, OpenKind kind) { return OpenResolved(ResolveDosPath(dosPath), kind); }

TextFile TextFile::OpenResolved(const std::string& linuxPath, OpenKind kind) {
  TextFile text;
  text.file_ = DosFile::OpenResolved(linuxPath, kind);
  if (kind == OpenKind::ReadText) text.textEnd_ = EndOfTextOffset(text.file_);
  if (kind == OpenKind::AppendText) {
    // Writing starts at the end, or at the end mark when it lies in the last 128 bytes. The
    // padding behind that mark was never readable text, so it is cut off.
    const int64_t length = text.file_.Length();
    const int64_t mark = EndOfTextOffset(text.file_, std::max<int64_t>(0, length - kAppendMarkWindow));
    text.fileOffset_ = length;
    if (mark < length) {
      text.fileOffset_ = mark;
      text.file_.Truncate(text.fileOffset_);
    }
  }
  return text;
}

TextFile::TextFile(TextFile&& other) noexcept
    : file_(std::move(other.file_)),
      buffer_(std::move(other.buffer_)),
      pos_(other.pos_),
      fileOffset_(other.fileOffset_),
      textEnd_(other.textEnd_),
      endOfText_(other.endOfText_),
      lineEndSeen_(std::move(other.lineEndSeen_)),
      lineEndKnown_(other.lineEndKnown_) {
  other.buffer_.clear();
  other.pos_ = 0;
}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
  if (this != &other) {
    try {
      if (IsOpen()) Close();
    } catch (const RuntimeError&) {
      // The file being replaced could not be finished; the new one still takes its place.
    }
    file_ = std::move(other.file_);
    buffer_ = std::move(other.buffer_);
    pos_ = other.pos_;
    fileOffset_ = other.fileOffset_;
    textEnd_ = other.textEnd_;
    endOfText_ = other.endOfText_;
    lineEndSeen_ = std::move(other.lineEndSeen_);
    lineEndKnown_ = other.lineEndKnown_;
    other.buffer_.clear();
    other.pos_ = 0;
  }
  return *this;
}

TextFile::~TextFile() {
  try {
    if (IsOpen()) Flush();
  } catch (const RuntimeError&) {
    // A destructor cannot report; Close reports the same failure to a caller who asks.
  }
}

void TextFile::RequireOpen() const {
  if (!file_.IsOpen()) throw RuntimeError(kBadFileNumber, "text file is not open");
}

void TextFile::Fill() {
  buffer_.resize(kReadChunk);
  const size_t got = file_.ReadAt(fileOffset_, buffer_.data(), buffer_.size());
  buffer_.resize(got);
  pos_ = 0;
  fileOffset_ += static_cast<int64_t>(got);
  if (got == 0) endOfText_ = true;
}

int TextFile::Peek() {
  RequireOpen();
  if (IsWriteKind(file_.Kind())) throw RuntimeError(kBadFileNumber, "text file is open for writing");
  for (;;) {
    if (endOfText_) return kEndOfText;
    if (pos_ >= buffer_.size()) {
      Fill();
      continue;
    }
    const char c = buffer_[pos_];
    if (c == '\0') {  // NUL bytes never reach a line or an item
      ++pos_;
      continue;
    }
    if (c == kEndMark && BufferOffset() >= textEnd_) {
      endOfText_ = true;
      return kEndOfText;
    }
    return static_cast<unsigned char>(c);
  }
}

int TextFile::Get() {
  const int c = Peek();
  if (c != kEndOfText) ++pos_;
  return c;
}

bool TextFile::AtEnd() { return Peek() == kEndOfText; }

void TextFile::NoteLineEnd(const char* lineEnd) {
  if (lineEndKnown_) return;
  lineEndKnown_ = true;
  lineEndSeen_ = lineEnd;
}

std::string TextFile::ReadLine() {
  if (AtEnd()) throw RuntimeError(kInputPastEnd, "input past end of " + file_.Path());
  std::string line;
  for (;;) {
    // Copy the run of ordinary bytes straight from the buffer.
    const int c = Peek();
    if (c == kEndOfText) {
      lastLineEnd_.clear();
      return line;
    }
    if (c == '\r') {
      Get();
      const bool withLf = Peek() == '\n';
      if (withLf) Get();
      lastLineEnd_ = withLf ? "\r\n" : "\r";
      NoteLineEnd("\r\n");
      return line;
    }
    if (c == '\n') {
      // Files written on Linux end their lines with LF alone.
      Get();
      lastLineEnd_ = "\n";
      NoteLineEnd("\n");
      return line;
    }
    const size_t start = pos_;
    size_t end = start;
    if (buffer_[end] == kEndMark) ++end;  // inside the text (Peek said so): a byte of the line
    while (end < buffer_.size()) {
      const char b = buffer_[end];
      if (b == '\r' || b == '\n' || b == '\0' || b == kEndMark) break;
      ++end;
    }
    line.append(buffer_, start, end - start);
    pos_ = end;
  }
}

void TextFile::ConsumeItemEnd() {
  const int c = Peek();
  if (c == ',') {
    Get();
  } else if (c == '\r') {
    Get();
    if (Peek() == '\n') Get();
    NoteLineEnd("\r\n");
  } else if (c == '\n') {
    Get();
    NoteLineEnd("\n");
  }
}

std::string TextFile::ReadItemText() {
  if (AtEnd()) throw RuntimeError(kInputPastEnd, "input past end of " + file_.Path());
  while (Peek() == ' ') Get();
  std::string item;
  if (Peek() == '"') {
    Get();
    for (int c = Get(); c != kEndOfText && c != '"'; c = Get()) item += static_cast<char>(c);
    while (Peek() == ' ') Get();
    ConsumeItemEnd();
    return item;
  }
  for (int c = Peek(); c != kEndOfText && c != ',' && c != '\r' && c != '\n'; c = Peek()) {
    item += static_cast<char>(c);
    Get();
  }
  ConsumeItemEnd();
  size_t start = 0;
  while (start < item.size() && (item[start] == ' ' || item[start] == '\t' || item[start] == '\n')) ++start;
  size_t end = item.size();
  while (end > start && item[end - 1] == ' ') --end;  // trailing tabs stay
  return item.substr(start, end - start);
}

double TextFile::ReadItemNumber() {
  if (AtEnd()) throw RuntimeError(kInputPastEnd, "input past end of " + file_.Path());
  while (Peek() == ' ') Get();
  std::string item;
  for (int c = Peek(); c != kEndOfText && c != ' ' && c != ',' && c != '\r' && c != '\n'; c = Peek()) {
    item += static_cast<char>(c);
    Get();
  }
  while (Peek() == ' ') Get();
  ConsumeItemEnd();
  return NumberFromText(item);
}

void TextFile::Write(std::string_view bytes) {
  RequireOpen();
  if (!IsWriteKind(file_.Kind())) throw RuntimeError(kBadFileNumber, "text file is open for reading");
  buffer_.append(bytes);
  if (buffer_.size() >= kWriteChunk) Flush();
}

void TextFile::WriteLine(std::string_view text) { WriteLine(text, "\r\n"); }

void TextFile::WriteLine(std::string_view text, std::string_view lineEnd) {
  Write(text);
  Write(lineEnd);
}

void TextFile::PrintItems(const std::vector<Item>& items) {
  std::string line;
  for (const Item& item : items) {
    if (const auto* text = std::get_if<std::string>(&item)) {
      line += *text;
    } else if (const auto* integer = std::get_if<int64_t>(&item)) {
      line += PrintForm(*integer);
    } else {
      line += SinglePrintForm(std::get<float>(item));
    }
  }
  WriteLine(line);
}

void TextFile::WriteItems(const std::vector<Item>& items) {
  std::string line;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) line += ',';
    const Item& item = items[i];
    if (const auto* text = std::get_if<std::string>(&item)) {
      line += '"' + *text + '"';  // a quote inside the text goes out as it is
    } else if (const auto* integer = std::get_if<int64_t>(&item)) {
      line += BareForm(*integer);
    } else {
      line += SingleBareForm(std::get<float>(item));
    }
  }
  WriteLine(line);
}

void TextFile::Flush() {
  if (!IsWriteKind(file_.Kind()) || buffer_.empty()) return;
  // Taken out first, so a failed write is not written again by the destructor.
  const std::string pending = std::move(buffer_);
  buffer_.clear();
  file_.WriteAt(fileOffset_, pending.data(), pending.size());
  fileOffset_ += static_cast<int64_t>(pending.size());
}

int64_t TextFile::FileLength() {
  RequireOpen();
  Flush();
  return file_.Length();
}

void TextFile::Close() {
  if (!file_.IsOpen()) return;
  try {
    Flush();
  } catch (...) {
    buffer_.clear();
    try {
      file_.Close();
    } catch (const RuntimeError&) {
      // The write failure is the one to report.
    }
    throw;
  }
  buffer_.clear();
  pos_ = 0;
  file_.Close();
}

// ---- RecordFile ----

RecordFile RecordFile::Open(std::string_view dosPath, OpenKind kind, size_t recordLength) {
  if (recordLength == 0) throw RuntimeError(kBadRecordLength, "record length 0");
  return OpenResolved(ResolveDosPath(dosPath), kind, recordLength);
}

RecordFile RecordFile::OpenResolved(const std::string& linuxPath, OpenKind kind, size_t recordLength,
                                    OpenLimits limits) {
  if (recordLength == 0) throw RuntimeError(kBadRecordLength, "record length 0");
  RecordFile records;
  records.file_ = DosFile::OpenResolved(linuxPath, kind, limits);
  records.length_ = recordLength;
  return records;
}

namespace {

int64_t RecordOffset(int64_t number, size_t length) {
  if (number <= 0) throw RuntimeError(kBadRecordNumber, "bad record number " + std::to_string(number));
  const int64_t width = static_cast<int64_t>(length);
  if (number - 1 > std::numeric_limits<int64_t>::max() / width - 1)
    throw RuntimeError(kBadRecordNumber, "bad record number " + std::to_string(number));
  return (number - 1) * width;
}

}  // namespace

std::string RecordFile::ReadRecord(int64_t number) {
  const int64_t offset = RecordOffset(number, length_);
  if (!file_.IsOpen()) throw RuntimeError(kBadFileNumber, "record file is not open");
  std::string record(length_, '\0');
  const size_t got = file_.ReadAt(offset, record.data(), record.size());
  std::fill(record.begin() + static_cast<std::ptrdiff_t>(std::min(got, length_)), record.end(), '\0');
  return record;
}

void RecordFile::WriteRecord(int64_t number, const std::string& buffer) {
  const int64_t offset = RecordOffset(number, length_);
  if (buffer.size() > length_)
    throw RuntimeError(kBadRecordLength, "buffer of " + std::to_string(buffer.size()) +
                                             " bytes for records of " + std::to_string(length_));
  if (!file_.IsOpen()) throw RuntimeError(kBadFileNumber, "record file is not open");
  std::string record = buffer;
  record.resize(length_, '\0');
  file_.WriteAt(offset, record.data(), record.size());
}

}  // namespace lintelkit

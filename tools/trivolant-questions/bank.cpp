// Streaming access to question files: the record reader, the record writer and the form in
// which two questions count as the same.
#include "tools/trivolant-questions/bank.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text/numbers.h"
#include "game/question_record.h"
#include "tools/trivolant-questions/tool.h"

namespace questions_tool {

namespace {
// Treats a question file as a run of fixed-length records, the header first and the questions from
// record 2 on. BankReader takes the header on opening and yields the rest through Next; BankWriter
// lays down a provisional header, streams records behind it and fills in the real one in Prepare.
// Appending passes the old records from one to the other, then adds the new ones and commits.
constexpr size_t kRecord = trivolant::kQuestionRecordLength;
// A whole number of records, 485 * 135 = 65475 bytes, so that none straddles two reads and only
// the file's last can come out short.
constexpr size_t kRecordsPerRead = 485;  // about 64 KiB
}  // namespace

BankReader::BankReader(const std::string& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) FailErrno(path, "cannot read", errno);
  if (std::fseek(file_, 0, SEEK_END) != 0) FailErrno(path, "cannot read", errno);
  size_ = std::ftell(file_);
  std::rewind(file_);
  // Reading the header here leaves the file at byte 135, where record 2 starts; Next counts on
  // that.
  header_.resize(std::min<int64_t>(size_, kRecord));
  if (!header_.empty() && std::fread(header_.data(), 1, header_.size(), file_) != header_.size())
    FailErrno(path, "cannot read", errno);
  buffer_.resize(kRecord * kRecordsPerRead);
}

BankReader::~BankReader() {
  if (file_) std::fclose(file_);
}

int64_t BankReader::HeldRecords() const {
  // Rounds up: 271 bytes give (271 + 134) / 135 = 3 records, the third a single byte long.
  return (size_ + static_cast<int64_t>(kRecord) - 1) / static_cast<int64_t>(kRecord);
}

bool BankReader::EndsInsideRecord() const { return size_ % static_cast<int64_t>(kRecord) != 0; }

int64_t BankReader::HeaderLastRecord() const {
  return lintelkit::RoundHalfEven(
      lintelkit::NumberFromText(std::string_view(header_).substr(0, trivolant::kQuestionWidth)));
}

bool BankReader::Next(int64_t& number, std::string_view& record) {
  if (at_ >= filled_) {
    filled_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    at_ = 0;
    if (filled_ == 0) {
      if (std::ferror(file_)) FailErrno(path_, "cannot read", errno);
      return false;
    }
  }
  const size_t take = std::min(kRecord, filled_ - at_);
  // The view points into buffer_, which a later call refills, so it must be used or copied before
  // Next is called again.
  record = std::string_view(buffer_.data() + at_, take);
  at_ += take;
  number = next_++;
  return true;
}

void BankWriter::Start() {
  if (started_) return;
  started_ = true;
  file_.Write(trivolant::EncodeQuestionHeader(1));  // rewritten with the count on Commit
}

void BankWriter::Add(const SourceQuestion& q) {
  Start();
  char record[kRecord];
  trivolant::EncodeQuestionRecordInto(q.Question, q.Answer, q.Author, key_, record);
  file_.Write(std::string_view(record, kRecord));
  ++questions_;
}

void BankWriter::AddStored(std::string_view record) {
  Start();
  // The bytes go in as they are, without key_. A short record would shift all that follow it.
  file_.Write(record);
  ++questions_;
}

void BankWriter::Prepare() {
  Start();
  // The header counts as record 1, so 3 questions make 4 the last record.
  file_.WriteAt(0, trivolant::EncodeQuestionHeader(questions_ + 1));
  file_.Prepare();
}

void BankWriter::Commit() {
  Prepare();
  file_.Commit();
}

void CheckAppendable(const BankReader& bank, const std::string& path) {
  if (bank.Size() == 0) Fail(path, "is empty: use build");
  const int64_t last = bank.HeaderLastRecord();
  const int64_t held = bank.HeldRecords();
  if (bank.EndsInsideRecord() || last != held)
    Fail(path, "the header says the last record is " + std::to_string(last) + " but the file holds " +
                   std::to_string(held) + " records; run check and rebuild it");
}

int64_t AppendToBank(const std::string& path, const std::vector<SourceQuestion>& questions, const std::string& key) {
  BankWriter writer(path, key);
  if (access(path.c_str(), F_OK) == 0) {
    BankReader existing(path);
    CheckAppendable(existing, path);
    int64_t number = 0;
    std::string_view record;
    while (existing.Next(number, record)) writer.AddStored(record);
  }
  // Taken before the new questions are counted: with 3 stored ones in records 2 to 4, the first
  // new one is record 5.
  const int64_t first = writer.Questions() + 2;
  for (const auto& q : questions) writer.Add(q);
  writer.Commit();
  return first;
}

std::string Sameness(std::string_view question) {
  std::string out;
  out.reserve(question.size());
  for (char ch : question) {
    if (ch == ' ' || ch == '\t') {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
      continue;
    }
    out.push_back(ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch);
  }
  // Runs were already cut to one blank, so a single pop is enough: "  who\t is " becomes "WHO IS".
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace questions_tool

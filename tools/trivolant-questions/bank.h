// Question files read and written record by record: a reader that walks the 135-byte records
// in order, and a writer that streams them into a replacement file and puts the header last.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/trivolant-questions/output_file.h"
#include "tools/trivolant-questions/source.h"

namespace questions_tool {

class BankReader {
 public:
  explicit BankReader(const std::string& path);  // a file that cannot be read ends the command
  ~BankReader();
  BankReader(const BankReader&) = delete;
  BankReader& operator=(const BankReader&) = delete;

  int64_t Size() const { return size_; }
  // Records the file holds, a last partial one included.
  int64_t HeldRecords() const;
  bool EndsInsideRecord() const;
  // The header record (shorter when the file is), and the last record number it names.
  const std::string& Header() const { return header_; }
  int64_t HeaderLastRecord() const;
  // The records from 2 on, in order: record number and bytes (a last partial one short).
  bool Next(int64_t& number, std::string_view& record);

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  int64_t size_ = 0;
  std::string header_;
  std::string buffer_;
  size_t at_ = 0;
  size_t filled_ = 0;
  int64_t next_ = 2;
};

// A question file written anew: records appended, the header (the last record number) written
// when it is prepared or committed.
class BankWriter {
 public:
  BankWriter(const std::string& path, std::string key) : file_(path), key_(std::move(key)) {}
  void Add(const SourceQuestion& q);
  void AddStored(std::string_view record);  // a record as another file holds it
  int64_t Questions() const { return questions_; }
  // Puts the header in and the file out on disk; Commit, or CommitTogether on File(), puts it in place.
  void Prepare();
  void Commit();
  ReplacementFile& File() { return file_; }
  const std::string& Path() const { return file_.Path(); }

 private:
  void Start();
  ReplacementFile file_;
  std::string key_;
  int64_t questions_ = 0;
  bool started_ = false;
};

// Ends the command unless the file's header names exactly the records it holds, as a file
// that questions are appended to must.
void CheckAppendable(const BankReader& bank, const std::string& path);

// Appends questions to the question file at path (a missing one is created), replacing it in
// one step; returns the record number of the first one added.
int64_t AppendToBank(const std::string& path, const std::vector<SourceQuestion>& questions, const std::string& key);

// Normalised form of a question for finding the same question asked twice: upper case, runs
// of blanks as one, no blanks at the ends.
std::string Sameness(std::string_view question);

}  // namespace questions_tool

// The question file commands build, add, dump and check, each streaming record by record so
// that memory stays the same whatever the size of the bank (check keeps a few words of each
// question to compare them).
#include <cstdio>
#include <iostream>
#include <string>

#include "game/question_record.h"
#include "tools/trivolant-questions/bank.h"
#include "tools/trivolant-questions/fairness.h"
#include "tools/trivolant-questions/source.h"
#include "tools/trivolant-questions/tool.h"

namespace questions_tool {

namespace {

// Carries out the question file commands, each returning the exit status of the program. Build and
// Add pull questions from a source reader into a bank writer, and the target is replaced only by
// the closing Commit. Dump goes the other way, decoding records into comma-separated lines. Check
// runs every bank through CheckOne, which counts damage and feeds one shared collection of
// questions, and reports the near-duplicates once all banks have been read.
constexpr size_t kRecord = trivolant::kQuestionRecordLength;

// An item written so that the item reader gives it back.
std::string QuotedItem(const std::string& item, const std::string& where, bool& lossy) {
  // An empty item is written as "" and has to be caught before front() and back(), which must not
  // be called on an empty string. Paris, France goes out as "Paris, France", while a quote in the
  // middle of an item without commas or outer blanks needs no quoting.
  const bool needsQuotes = item.find(',') != std::string::npos || item.empty() ||
                           item.front() == ' ' || item.front() == '"' || item.front() == '\t' ||
                           item.back() == ' ';
  if (!needsQuotes) return item;
  if (item.find('"') != std::string::npos) {
    std::cerr << "trivolant-questions: " << where
              << ": an item holds both a double quote and a comma or outer blanks; it will not read back the same\n";
    // Only ever set, never cleared, so that one flag gathers the losses of a whole dump.
    lossy = true;
    return item;
  }
  return "\"" + item + "\"";
}

}  // namespace

int Build(const std::string& source, const std::string& target, const std::string& key) {
  SourceReader reader(source, key);
  BankWriter writer(target, key);
  SourceQuestion q;
  while (reader.Next(q)) writer.Add(q);
  // Comes before Commit, so that a source without questions ends the command before the target is
  // put in place.
  if (writer.Questions() == 0) Fail(source, "holds no questions");
  writer.Commit();
  std::cout << target << ": " << writer.Questions() << " questions written\n";
  return kExitOk;
}

int Add(const std::string& target, const std::string& source, const std::string& key) {
  // The target must already exist here, since the reader ends the command on a file it cannot
  // open; AppendToBank, by contrast, creates a missing one.
  BankReader existing(target);
  CheckAppendable(existing, target);
  SourceReader reader(source, key);
  BankWriter writer(target, key);
  int64_t number = 0;
  std::string_view record;
  while (existing.Next(number, record)) writer.AddStored(record);
  // The writer also counts the copied records, so the number added is a difference: 3 stored and 2
  // new print as 2 added, 5 in all.
  const int64_t before = writer.Questions();
  SourceQuestion q;
  while (reader.Next(q)) writer.Add(q);
  writer.Commit();
  std::cout << target << ": " << writer.Questions() - before << " questions added, " << writer.Questions()
            << " in all\n";
  return kExitOk;
}

int Dump(const std::string& path, const std::string& key) {
  BankReader bank(path);
  if (bank.Size() == 0) Fail(path, "is empty");
  // Records behind the header's last one are left out, and a header that names too many is cut to
  // what the file holds.
  const int64_t last = std::min<int64_t>(bank.HeaderLastRecord(), bank.HeldRecords());
  bool lossy = false;
  // Static because stdout goes on using the buffer after this function returns, up to the flush at
  // exit. setvbuf has to come before the first output on the stream.
  static char outBuffer[1 << 16];
  std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
  int64_t number = 0;
  std::string_view record;
  std::string line;
  while (bank.Next(number, record) && number <= last) {
    const std::string where = path + ": record " + std::to_string(number);
    trivolant::QuestionRecord q = trivolant::DecodeQuestionRecord(record, key);
    // A control character would act on the terminal the dump is read on: it goes out as a blank.
    if (!Printable(q.Question) || !Printable(q.Answer) || !Printable(q.Author)) {
      std::cerr << "trivolant-questions: " << where << ": holds control characters; written as blanks\n";
      lossy = true;
      for (std::string* field : {&q.Question, &q.Answer, &q.Author})
        for (char& ch : *field)
          if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
    }
    line = QuotedItem(q.Question, where, lossy);
    line += ',';
    line += QuotedItem(q.Answer, where, lossy);
    if (!q.Author.empty()) {
      line += ',';
      line += QuotedItem(q.Author, where, lossy);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  // Lines may still sit in the buffer, so a full disk might show only at this flush; it is checked
  // before the exit status is chosen.
  if (std::fflush(stdout) != 0) FailErrno("standard output", "cannot write", errno);
  return lossy ? kExitFailed : kExitOk;
}

namespace {

// One file of check: its damage, and its questions given to the fairness checks. Returns the
// damage found (what the fairness checks find is for the sysop to judge: it is reported, and
// leaves the exit status alone).
int CheckOne(const std::string& path, const std::string& key, NearDuplicates& nearDuplicates) {
  BankReader bank(path);
  if (bank.Size() == 0) Fail(path, "is empty: no header");
  const int64_t last = bank.HeaderLastRecord();
  const int64_t held = bank.HeldRecords();
  int damage = 0;
  auto remark = [&](const std::string& message) { std::cout << path << ": " << message << "\n"; };
  auto fault = [&](const std::string& message) {
    remark(message);
    ++damage;
  };
  const bool partial = bank.EndsInsideRecord();
  // A partial last record is not counted: 600 bytes hold 5 records, the fifth cut short, so whole
  // is 4 and 3 questions are reported. A file shorter than its header gives whole 0, which the max
  // below keeps from printing as -1 questions.
  const int64_t whole = partial ? held - 1 : held;
  std::cout << path << ": " << std::max<int64_t>(whole - 1, 0) << " questions, header's last record "
            << last << "\n";
  if (partial) fault("the file ends inside record " + std::to_string(held));
  if (last < 2) fault("the header names no question record");
  if (last > whole)
    fault("the header's last record " + std::to_string(last) + " lies behind the end of the file (record " +
          std::to_string(whole) + ")");
  // With last 3 and whole 5 this names records 4 to 5. A header below 1 is left to the fault
  // above, as the range would otherwise take in the header record itself.
  if (last < whole && last >= 1)
    fault("records " + std::to_string(last + 1) + " to " + std::to_string(whole) +
          " lie behind the header's last record and are never asked");
  int64_t n = 0;
  std::string_view record;
  while (bank.Next(n, record) && n <= whole) {
    const std::string number = std::to_string(n);
    // Tested before decoding, so that a record of nothing but zero bytes is reported as unwritten
    // and not as one scrambled with another key.
    if (record.find_first_not_of('\0') == std::string_view::npos) {
      fault("record " + number + " was never written");
      continue;
    }
    const trivolant::QuestionRecord q = trivolant::DecodeQuestionRecord(record, key);
    if (!Printable(q.Question) || !Printable(q.Answer) || !Printable(q.Author)) {
      fault("record " + number + " does not unscramble to printable text (another key?)");
      continue;
    }
    if (q.Question.empty() || q.Answer.empty()) {
      fault("record " + number + " has an empty question or answer");
      continue;
    }
    // Works on a copy, so that the message and the checks below see the answer as stored. The
    // record is not skipped: its other forms can still be compared.
    if (std::string answer = q.Answer; !TidyAnswerForms(answer).empty())
      fault("record " + number + " has an answer with an empty form: " + q.Answer);
    // Records behind the header's last one are checked for damage, but kept out of the fairness
    // checks.
    if (n > last) continue;  // never asked
    if (const std::string given = AnswerGivenAway(q.Question, q.Answer); !given.empty())
      remark("record " + number + " gives its answer " + q.Answer + " away in its question (" +
                         given + ")");
    // BothWheres looks for the ": record " in this text, so the two must change together.
    nearDuplicates.Add(path + ": record " + number, q.Question, q.Answer);
  }
  if (damage == 0) std::cout << path << ": all records read back as text\n";
  return damage;
}

// "file: record 5 and file: record 9" said shorter when both lie in one file.
std::string BothWheres(const std::string& first, const std::string& second) {
  // The last match is taken because the path itself may contain the same words. The 9 is the
  // length of ": record ", so bank: record 5 and bank: record 9 become bank: records 5 and 9.
  const size_t cut = first.rfind(": record ");
  if (cut != std::string::npos && second.compare(0, cut + 9, first, 0, cut + 9) == 0)
    return first.substr(0, cut) + ": records " + first.substr(cut + 9) + " and " + second.substr(cut + 9);
  return first + " and " + second;
}

}  // namespace

int Check(const std::vector<std::string>& paths, const std::string& key) {
  // Shared by all the paths, so that a question repeated in another file is found too.
  NearDuplicates nearDuplicates;
  int faults = 0;
  for (const std::string& path : paths) faults += CheckOne(path, key, nearDuplicates);
  for (const NearDuplicates::Pair& pair : nearDuplicates.Pairs()) {
    std::cout << BothWheres(pair.first, pair.second) << " ask nearly the same question, answer "
              << pair.answer << "\n";
  }
  // Near-duplicates do not count here; only damage makes the command fail.
  return faults == 0 ? kExitOk : kExitFailed;
}

}  // namespace questions_tool

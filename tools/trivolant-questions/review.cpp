// The review and accept-all commands: the players' new questions moved into question files.
// An entry leaves the new-question file only after the question file that takes it has been
// replaced, and the new-question file is replaced in one step under the lock the door takes to
// append to it, so an interruption at any point loses nothing (at worst an entry is both in the
// bank and still in the new-question file, and is then flagged as a duplicate).

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <iostream>
#include <optional>
#include <unordered_map>

#include "text/numbers.h"
#include "game/question_record.h"
#include "platform/errors.h"
#include "platform/file_replace.h"
#include "platform/dos_path.h"
#include "platform/record_lock.h"
#include "tools/trivolant-questions/bank.h"
#include "tools/trivolant-questions/output_file.h"
#include "tools/trivolant-questions/source.h"
#include "tools/trivolant-questions/tool.h"

namespace questions_tool {

namespace {

// The whole-file lock the door takes while it appends an entry (game/question_entry.cpp), held
// here while the file is read and replaced: the same record lock, so the two exclude each other
// whatever either side's way of taking it. A file that is not there is not made by the lock.
class NewFileLock {
 public:
  explicit NewFileLock(const std::string& path) {
    if (!lintelkit::LinuxFileExists(path)) FailErrno(path, "cannot open", ENOENT);
    try {
      lock_ = lintelkit::RecordLock::AcquireResolved(path, 0, 0);
    } catch (const lintelkit::RuntimeError& error) {
      Fail(path, error.what());
    }
  }

 private:
  lintelkit::RecordLock lock_;  // held until the command is done
};

uint64_t Fingerprint(std::string_view question) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char ch : Sameness(question)) {
    hash ^= ch;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Which questions a question file already asks: a fingerprint per record in memory (8 bytes
// a question), confirmed against the file itself when one matches.
class BankQuestions {
 public:
  BankQuestions(std::string path, std::string key) : path_(std::move(path)), key_(std::move(key)) {
    if (access(path_.c_str(), F_OK) != 0) return;
    BankReader bank(path_);
    const int64_t last = std::min(bank.HeaderLastRecord(), bank.HeldRecords());
    int64_t n = 0;
    std::string_view record;
    while (bank.Next(n, record) && n <= last)
      fingerprints_.push_back(Fingerprint(trivolant::DecodeQuestionRecord(record, key_).Question));
    std::sort(fingerprints_.begin(), fingerprints_.end());
  }
  // The record that asks the same question, or 0.
  int64_t Find(const std::string& question) const {
    const uint64_t f = Fingerprint(question);
    if (const auto added = added_.find(f); added != added_.end()) return added->second;
    if (!std::binary_search(fingerprints_.begin(), fingerprints_.end(), f)) return 0;
    BankReader bank(path_);
    const std::string same = Sameness(question);
    int64_t n = 0;
    std::string_view record;
    while (bank.Next(n, record))
      if (Sameness(trivolant::DecodeQuestionRecord(record, key_).Question) == same) return n;
    return 0;
  }
  void Added(const std::string& question, int64_t record) { added_.emplace(Fingerprint(question), record); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string key_;
  std::vector<uint64_t> fingerprints_;
  std::unordered_map<uint64_t, int64_t> added_;  // accepted in this run
};

// One entry of the new-question file: question,answer,name as the door appends it.
struct Entry {
  long line = 0;        // its line in the file as it is now
  std::string raw;      // the line as it stands, for finding it again
  SourceQuestion q;
  std::string problem;  // why it cannot be stored as it is, or ""
};

Entry ParseEntry(const std::string& line, long lineNumber, const std::string& path, const std::string& key) {
  Entry e;
  e.line = lineNumber;
  e.raw = line;
  std::vector<std::string> items;
  try {
    items = SplitItems(line, LineWhere(path, lineNumber));
  } catch (const Refused&) {
    e.problem = "a double quote is not closed";
    return e;
  }
  if (items.size() < 2) {
    e.problem = "it has no answer";
    if (!items.empty()) e.q.Question = items[0];
    return e;
  }
  e.q.Question = items[0];
  e.q.Answer = items[1];
  // The name is the rest of the line: a board may give a name with a comma in it.
  std::string author = items.size() > 2 ? items[2] : "";
  if (items.size() > 3 && line.find('"') == std::string::npos) {
    const size_t second = line.find(',', line.find(',') + 1);
    author = line.substr(second + 1);
  }
  author = lintelkit::TrimBlanks(author);
  if (author.size() > trivolant::kAuthorWidth) author.resize(trivolant::kAuthorWidth);
  e.q.Author = author.empty() ? std::string(trivolant::kNoAuthor) : author;
  e.problem = Unstorable(e.q, key);
  return e;
}

// Text as it may be put on the sysop's terminal: control bytes shown as "?".
std::string Visible(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
  return out;
}

// Replaces the new-question file without the entries at the given lines (as it is now), in
// one step as the door replaces its files (platform ReplaceFile: through a link, owner and mode
// kept). An entry that is no longer where it was ends the command and changes nothing. The
// file is small (the entries not yet reviewed), so it is put together in memory.
void RemoveEntries(const std::string& path, const std::vector<std::pair<long, std::string>>& gone, bool locked) {
  std::optional<NewFileLock> lock;
  if (!locked) lock.emplace(path);
  std::string kept;
  {
    LineReader reader(path);
    std::string line;
    size_t next = 0;
    while (reader.Next(line)) {
      if (next < gone.size() && gone[next].first == reader.LineNumber()) {
        if (line != gone[next].second)
          Fail(LineWhere(path, reader.LineNumber()), "the file was changed by someone else; it was left as it is");
        ++next;
        continue;
      }
      kept += line;
      kept += reader.Ending();
    }
    if (next != gone.size()) Fail(path, "the file was changed by someone else; it was left as it is");
  }
  try {
    lintelkit::ReplaceFile(path, kept);
  } catch (const lintelkit::RuntimeError& error) {
    Fail(path, std::string("cannot write: ") + error.what());
  }
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The category descriptions beside the question file, or in the current directory.
std::vector<std::string> CategoryNames(const std::string& questionFile) {
  for (const std::string& path : {DirectoryOf(questionFile) + "catdesc.dat", std::string("catdesc.dat")}) {
    if (access(path.c_str(), R_OK) != 0) continue;
    std::vector<std::string> names;
    LineReader reader(path);
    std::string line;
    while (reader.Next(line))
      for (auto& item : SplitItems(line, LineWhere(path, reader.LineNumber()))) names.push_back(item);
    return names;
  }
  return {};
}

bool Ask(const std::string& prompt, std::string& answer) {
  std::cout << prompt << std::flush;
  if (!std::getline(std::cin, answer)) return false;
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return true;
}

void Show(const Entry& e, const std::string& newFile, int64_t duplicate, const std::string& bank) {
  const std::string author = e.q.Author == trivolant::kNoAuthor ? "(no name)" : Visible(e.q.Author);
  std::cout << "\n" << newFile << " line " << e.line << ", from " << author << "\n"
            << "  Question: " << Visible(e.q.Question) << "\n"
            << "  Answer:   " << Visible(e.q.Answer) << "\n";
  if (!e.problem.empty()) std::cout << "  Cannot be stored as it is: " << e.problem << "\n";
  if (duplicate > 0) std::cout << "  Duplicate: " << bank << " already asks this (record " << duplicate << ")\n";
}

std::pair<std::string, std::string> TwoPaths(const std::vector<std::string>& args, const char* command) {
  if (args.size() != 2) Fail(command, "takes NEWFILE and QUESTIONFILE (see --help)", kExitUsage);
  return {args[0], args[1]};
}

}  // namespace

int Review(const std::vector<std::string>& args, const std::string& key) {
  const auto [newFile, questionFile] = TwoPaths(args, "review");
  BankQuestions bank(questionFile, key);
  LineReader reader(newFile);
  std::string line;
  long removed = 0, accepted = 0, rejected = 0, skipped = 0;
  bool quit = false;
  while (!quit && reader.Next(line)) {
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    Entry e = ParseEntry(line, reader.LineNumber() - removed, newFile, key);
    for (;;) {
      const int64_t duplicate = e.q.Question.empty() ? 0 : bank.Find(e.q.Question);
      Show(e, newFile, duplicate, questionFile);
      std::string choice;
      if (!Ask("(A)ccept into " + questionFile + ", (C)ategory, (E)dit, (R)eject, (S)kip, (Q)uit: ", choice)) {
        quit = true;
        break;
      }
      const char c = choice.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(choice[0])));
      if (c == 'Q') {
        quit = true;
        break;
      }
      if (c == 'S') {
        ++skipped;
        break;
      }
      if (c == 'R') {
        RemoveEntries(newFile, {{e.line, e.raw}}, false);
        ++removed;
        ++rejected;
        std::cout << "Rejected: removed from " << newFile << ".\n";
        break;
      }
      if (c == 'E') {
        std::string text;
        if (!Ask("Question (ENTER keeps it): ", text)) { quit = true; break; }
        if (!lintelkit::TrimBlanks(text).empty()) e.q.Question = lintelkit::TrimBlanks(text);
        if (!Ask("Answer (ENTER keeps it): ", text)) { quit = true; break; }
        if (!lintelkit::TrimBlanks(text).empty()) e.q.Answer = lintelkit::TrimBlanks(text);
        e.problem = e.q.Answer.empty() ? "it has no answer" : Unstorable(e.q, key);
        continue;
      }
      if (c != 'A' && c != 'C') continue;
      if (!e.problem.empty()) {
        std::cout << "It cannot be accepted as it is: edit or reject it.\n";
        continue;
      }
      std::string target = questionFile;
      if (c == 'C') {
        const auto names = CategoryNames(questionFile);
        for (size_t n = 0; n < names.size(); ++n) std::cout << "  " << n + 1 << " - " << Visible(names[n]) << "\n";
        std::string number;
        if (!Ask("Category number (ENTER goes back): ", number)) { quit = true; break; }
        const int64_t n = lintelkit::RoundHalfEven(lintelkit::NumberFromText(number));
        const int64_t most = names.empty() ? 10 : static_cast<int64_t>(names.size());
        if (n < 1 || n > most) continue;
        target = DirectoryOf(questionFile) + "cat" + std::to_string(n) + ".dat";
      }
      const int64_t already = target == questionFile ? bank.Find(e.q.Question) : BankQuestions(target, key).Find(e.q.Question);
      if (already > 0) {
        std::string sure;
        if (!Ask(target + " already asks this (record " + std::to_string(already) + "); accept it anyway? (y/N) ", sure)) {
          quit = true;
          break;
        }
        if (sure.empty() || std::toupper(static_cast<unsigned char>(sure[0])) != 'Y') continue;
      }
      const int64_t record = AppendToBank(target, {e.q}, key);
      if (target == questionFile) bank.Added(e.q.Question, record);
      RemoveEntries(newFile, {{e.line, e.raw}}, false);
      ++removed;
      ++accepted;
      std::cout << "Accepted into " << target << " as record " << record << ".\n";
      break;
    }
  }
  std::cout << "\n" << accepted << " accepted, " << rejected << " rejected, " << skipped << " skipped\n";
  return kExitOk;
}

int AcceptAll(const std::vector<std::string>& args, const std::string& key) {
  const auto [newFile, questionFile] = TwoPaths(args, "accept-all");
  const NewFileLock lock(newFile);  // no entry arrives between reading the file and replacing it
  BankQuestions bank(questionFile, key);
  std::vector<SourceQuestion> taken;
  std::vector<std::pair<long, std::string>> gone;
  std::unordered_map<std::string, long> thisRun;
  long left = 0;
  {
    LineReader reader(newFile);
    std::string line;
    while (reader.Next(line)) {
      if (line.find_first_not_of(' ') == std::string::npos) continue;
      Entry e = ParseEntry(line, reader.LineNumber(), newFile, key);
      std::string why = e.problem;
      if (why.empty()) {
        if (const int64_t record = bank.Find(e.q.Question); record > 0)
          why = questionFile + " already asks this (record " + std::to_string(record) + ")";
        else if (const auto [at, fresh] = thisRun.emplace(Sameness(e.q.Question), e.line); !fresh)
          why = "line " + std::to_string(at->second) + " asks the same";
      }
      if (!why.empty()) {
        std::cerr << "trivolant-questions: " << LineWhere(newFile, e.line) << ": left in the file: " << why << "\n";
        ++left;
        continue;
      }
      taken.push_back(e.q);
      gone.emplace_back(e.line, e.raw);
    }
  }
  if (!taken.empty()) {
    AppendToBank(questionFile, taken, key);
    RemoveEntries(newFile, gone, true);
  }
  std::cout << questionFile << ": " << taken.size() << " questions accepted from " << newFile << ", " << left
            << " left in it\n";
  return left == 0 ? kExitOk : kExitFailed;
}

}  // namespace questions_tool

// The question bank: the scrambled 135-byte question records, the shared next-question
// counter, drawing a question and its clue.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "text/numbers.h"
#include "game/game.h"
#include "game/node_lock.h"
#include "platform/dos_path.h"

namespace trivolant {

using lintelkit::door;

namespace {

// The counter file's Linux path. Each turn under the counter's lock resolves it once, and its
// read and its replacement both go to that path.
std::string CounterPath() { return lintelkit::ResolveDosPath(game.QuestionCounterFile); }

// The counter file's number, read under its lock; a missing or empty counter file reads as
// NaN (it is started again like any other counter that holds no whole number).
double ReadCounter(const std::string& counterPath) {
  if (!lintelkit::LinuxFileExists(counterPath)) return std::nan("");
  auto file = lintelkit::TextFile::OpenResolved(counterPath, lintelkit::OpenKind::ReadText);
  const double number = file.AtEnd() ? std::nan("") : file.ReadItemNumber();
  file.Close();
  return number;
}

// Replaces the counter file whole (temporary, synced, renamed), so that a node killed at any
// moment leaves the old counter or the new one, never an empty one.
void WriteCounter(const std::string& counterPath, double number) {
  ReplaceResolvedTextFile(counterPath, {lintelkit::SingleBareForm(static_cast<float>(number))}, true);
}

// A counter the draw can use as it stands: a whole number a record number can be (beyond
// that, the float it is written back from turns into an infinity and stays stuck there).
bool WholeNumber(double value) {
  return std::isfinite(value) && value == std::floor(value) && std::fabs(value) <= 2147483647.0;
}

NodeLock LockCounter() { return LockQuestionCounter(); }

// Tells the player that there is nothing to ask, and the sysop why.
bool NoQuestions(const std::string& reason) {
  WriteLog("No questions available: " + reason);
  lintelkit::ClearScreen(0);
  lintelkit::ShowText("Sorry, there are no questions available right now",
                      {.colour = 12, .row = 10, .newLine = true, .centre = true});
  lintelkit::ShowText("Please let the SysOp know", {.row = 12, .newLine = true, .centre = true});
  lintelkit::PressEnter();
  return false;
}

}  // namespace

std::string BuildClue(std::string_view answer) {
  std::string clue(answer);
  for (char& ch : clue) {
    if (ch >= 'A' && ch <= 'Z')
      ch = '*';
    else if (ch >= '0' && ch <= '9')
      ch = 'N';
  }
  return clue;
}

namespace {

// The question number the counter stands for (the draw's rules), and whether the counter file
// must be written anew because it holds no usable number or stands behind the last record.
struct CounterReading {
  double counter;  // as the file holds it (NaN when it holds no number)
  double number;   // the question it gives
  bool rewrite;
};

CounterReading ReadCounterFor(const std::string& counterPath, double lastRecord) {
  CounterReading r{ReadCounter(counterPath), 0, false};
  r.number = r.counter;
  if (!WholeNumber(r.counter)) {
    r.number = 2;  // missing, empty, not a number, out of range or fractional: start again
    r.rewrite = true;
  } else if (r.counter < 2) {
    r.number = 2;
  } else if (r.counter > lastRecord) {
    r.number = 2;
    r.rewrite = true;
  }
  return r;
}

double LastRecordOf(lintelkit::RecordFile& file) {
  return lintelkit::NumberFromText(file.ReadRecord(1).substr(0, kQuestionWidth));
}

// Record number of the open question file; empty when it lies behind the end or was never
// written (a hole reads as NUL bytes): it would unscramble to meaningless text.
std::string QuestionRecordAt(lintelkit::RecordFile& file, int64_t number) {
  const int64_t end = number * static_cast<int64_t>(kQuestionRecordLength);
  const std::string record = end <= file.FileLength() ? file.ReadRecord(number) : std::string();
  if (record.find_first_not_of('\0') == std::string::npos) return std::string();
  return record;
}

void TakeQuestion(const std::string& record) {
  const QuestionRecord question = DecodeQuestionRecord(record, game.QuestionKey);
  // The bank is written by other programs: its texts are made safe to show and to log.
  game.QuestionText = lintelkit::TrimBlanks(SafeText(question.Question));
  // With alternative answers the field's first form is the answer the clue, the answer offer
  // and the sysop's view show; the other forms are right as well.
  std::vector<std::string> forms = FormsOfField(SafeText(question.Answer), ComparisonRules());
  game.AnswerText = forms.empty() ? std::string() : std::move(forms.front());
  game.OtherAnswers.assign(forms.size() > 1 ? forms.begin() + 1 : forms.end(), forms.end());
  game.AuthorText = SafeText(question.Author);
  game.ClueText = BuildClue(game.AnswerText);
}

}  // namespace

bool DrawQuestion() {
  game.QuestionClaimed = false;
  // Most boards have no category file: knowing that it is in no spelling takes a listing of
  // the directory, which the call reads once, the first time (a board with the file never
  // lists for it).
  const std::string categories = lintelkit::ResolveDosPath("catdesc.dat", lintelkit::MissingNames::ProvenOnce);
  if (lintelkit::LinuxFileExists(categories)) {
    SelectCategory(categories);
    // Q at the selection puts no question: back to the menu, which acts on the Q.
    if (game.CategoryQuit == 1) return false;
  }

  const std::string questions = lintelkit::ResolveDosPath(game.QuestionFile);
  if (!lintelkit::LinuxFileExists(questions))
    return NoQuestions("question file " + game.QuestionFile + " is missing");
  auto file =
      lintelkit::RecordFile::OpenResolved(questions, lintelkit::OpenKind::RecordsRead, kQuestionRecordLength);
  const double lastRecord = LastRecordOf(file);
  {
    // Read, checked and, when it holds no usable number, written anew under its lock. The
    // question is claimed only once the play is sure to put it (ClaimQuestion).
    const NodeLock lock = LockCounter();
    const std::string counter = CounterPath();
    const CounterReading reading = ReadCounterFor(counter, lastRecord);
    game.QuestionNumber = static_cast<float>(reading.number);
    game.CounterSeen = reading.rewrite ? reading.number : reading.counter;
    if (reading.rewrite) WriteCounter(counter, reading.number);
  }

  const int64_t number = lintelkit::RoundHalfEven(game.QuestionNumber);
  const std::string record = QuestionRecordAt(file, number);
  file.Close();
  if (record.empty())
    return NoQuestions("question file " + game.QuestionFile + " holds no record " +
                       lintelkit::BareForm(number) + " (its header says " +
                       lintelkit::DoubleBareForm(lastRecord) + ")");
  TakeQuestion(record);
  return true;
}

void ClaimQuestion() {
  if (game.QuestionClaimed || game.QuestionText.empty()) return;
  auto file = lintelkit::RecordFile::Open(game.QuestionFile, lintelkit::OpenKind::RecordsRead,
                                          kQuestionRecordLength);
  const double lastRecord = LastRecordOf(file);
  CounterReading reading;
  {
    // The counter is read and moved past the question under its lock, so that simultaneous
    // callers each get their own question and none is skipped. A held question
    // (HoldQuestion) stays for the next caller until somebody answers it.
    const NodeLock lock = LockCounter();
    const std::string counter = CounterPath();
    reading = ReadCounterFor(counter, lastRecord);
    if (!HoldsQuestion()) {
      WriteCounter(counter, reading.number + 1);
      game.QuestionClaimed = true;
      game.CounterSeen = reading.number + 1;
    } else {
      if (reading.rewrite) WriteCounter(counter, reading.number);
      game.CounterSeen = reading.rewrite ? reading.number : reading.counter;
    }
  }
  // Another node took the question drawn (it has not been shown yet): this play gets the one
  // the counter stands at now.
  if (reading.number != game.QuestionNumber) {
    const std::string record = QuestionRecordAt(file, lintelkit::RoundHalfEven(reading.number));
    if (!record.empty()) {
      game.QuestionNumber = static_cast<float>(reading.number);
      TakeQuestion(record);
    }
  }
  file.Close();
}

void AdvanceQuestionCounter() {
  if (game.QuestionClaimed) return;
  const NodeLock lock = LockCounter();
  const std::string counter = CounterPath();
  // Another node that answered the held question first has moved it on already.
  if (ReadCounter(counter) == game.CounterSeen)
    WriteCounter(counter, static_cast<double>(game.QuestionNumber) + 1);
}

}  // namespace trivolant

// The question bank: the scrambled 135-byte question records, the shared next-question
// counter, drawing a question and its clue.
#include <cmath>
#include <string>

#include "dropfiles/numbers.h"
#include "game/game.h"
#include "game/node_lock.h"
#include "platform/dos_path.h"

namespace trivolant {

using lintelkit::door;

namespace {

std::string ScrambledField(std::string_view plain, size_t width, std::string_view key) {
  std::string field(plain.substr(0, std::min(plain.size(), width)));
  Scramble(field, key);
  field.resize(width, ' ');
  return field;
}

std::string PlainField(const std::string& record, size_t offset, size_t width, std::string_view key) {
  std::string field = lintelkit::TrimTrailingBlanks(record.substr(offset, width));
  Scramble(field, key);
  return field;
}

// The counter file's number, read under its lock; a missing or empty counter file reads as
// NaN (it is started again like any other counter that holds no whole number).
double ReadCounter() {
  if (!lintelkit::DosFileExists(game.QuestionCounterFile)) return std::nan("");
  auto file = lintelkit::TextFile::Open(game.QuestionCounterFile, lintelkit::OpenKind::ReadText);
  const double number = file.AtEnd() ? std::nan("") : file.ReadItemNumber();
  file.Close();
  return number;
}

// Replaces the counter file whole (temporary, synced, renamed), so that a node killed at any
// moment leaves the old counter or the new one, never an empty one.
void WriteCounter(double number) {
  ReplaceTextFile(game.QuestionCounterFile,
                  {lintelkit::SingleBareForm(static_cast<float>(number))}, true);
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
  lintelkit::ShowText("Sorry, there are no questions available right now", 12, 0, 0, 0, 10, 0, 1, 1,
                      0, 0);
  lintelkit::ShowText("Please let the SysOp know", 15, 0, 0, 0, 12, 0, 1, 1, 0, 0);
  lintelkit::PressEnter();
  return false;
}

}  // namespace

void Scramble(std::string& text, std::string_view key) {
  if (text.empty() || key.empty()) return;
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) ^
                                static_cast<unsigned char>(key[i % key.size()]) ^ 0x80);
}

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

std::string EncodeQuestionHeader(int64_t lastRecord) {
  std::string header = lintelkit::BareForm(lastRecord);
  header.resize(kQuestionRecordLength, ' ');
  return header;
}

std::string EncodeQuestionRecord(const QuestionRecord& question, std::string_view key) {
  return ScrambledField(question.Question, kQuestionWidth, key) +
         ScrambledField(question.Answer, kAnswerWidth, key) +
         ScrambledField(question.Author, kAuthorWidth, key);
}

QuestionRecord DecodeQuestionRecord(const std::string& input, std::string_view key) {
  std::string record = input.substr(0, kQuestionRecordLength);
  record.resize(kQuestionRecordLength, '\0');
  QuestionRecord q;
  q.Question = lintelkit::TrimBlanks(PlainField(record, 0, kQuestionWidth, key));
  q.Answer = lintelkit::TrimBlanks(PlainField(record, kQuestionWidth, kAnswerWidth, key));
  q.Author = PlainField(record, kQuestionWidth + kAnswerWidth, kAuthorWidth, key);
  if (q.Author == kNoAuthor) q.Author = "";
  return q;
}

bool DrawQuestion() {
  game.QuestionClaimed = false;
  if (lintelkit::DosFileExists("catdesc.dat")) {
    SelectCategory();
    // Q at the selection puts no question: back to the menu, which acts on the Q.
    if (game.CategoryQuit == 1) return false;
  }

  if (!lintelkit::DosFileExists(game.QuestionFile))
    return NoQuestions("question file " + game.QuestionFile + " is missing");
  auto file = lintelkit::RecordFile::Open(game.QuestionFile, lintelkit::OpenKind::RecordsRead,
                                          kQuestionRecordLength);
  const std::string header = file.ReadRecord(1);
  const double lastRecord = lintelkit::NumberFromText(header.substr(0, kQuestionWidth));

  // The question is claimed under the counter's lock: the counter is read, checked and moved
  // past the question drawn before any other node reads it, so that simultaneous callers each
  // get their own question and none is skipped. A held question (HoldQuestion) stays for the
  // next caller until somebody answers it; the counter then moves on after the play.
  {
    const NodeLock lock = LockCounter();
    const double counter = ReadCounter();
    double number = counter;
    bool rewrite = false;
    if (!WholeNumber(counter)) {
      number = 2;  // missing, empty, not a number, out of range or fractional: start again
      rewrite = true;
    } else if (counter < 2) {
      number = 2;
    } else if (counter > lastRecord) {
      number = 2;
      rewrite = true;
    }
    game.QuestionNumber = static_cast<float>(number);
    game.CounterSeen = rewrite ? number : counter;
    if (game.settings.HoldQuestion != "Y") {
      WriteCounter(number + 1);
      game.QuestionClaimed = true;
      game.CounterSeen = number + 1;
    } else if (rewrite) {
      WriteCounter(number);
    }
  }

  const int64_t number = lintelkit::RoundHalfEven(game.QuestionNumber);
  const int64_t end = number * static_cast<int64_t>(kQuestionRecordLength);
  const std::string record = end <= file.FileLength() ? file.ReadRecord(number) : std::string();
  file.Close();
  // A record behind the end of the file, or never written (a hole reads as NUL bytes),
  // holds no question: it would unscramble to meaningless text.
  if (record.empty() || record.find_first_not_of('\0') == std::string::npos) {
    ReleaseQuestion();  // the play does not happen: the counter stays where it was
    return NoQuestions("question file " + game.QuestionFile + " holds no record " +
                       lintelkit::BareForm(number) + " (its header says " +
                       lintelkit::DoubleBareForm(lastRecord) + ")");
  }

  const QuestionRecord question = DecodeQuestionRecord(record, game.QuestionKey);
  game.QuestionText = question.Question;
  game.AnswerText = question.Answer;
  game.AuthorText = question.Author;
  game.ClueText = BuildClue(game.AnswerText);
  return true;
}

void AdvanceQuestionCounter() {
  if (game.QuestionClaimed) return;
  const NodeLock lock = LockCounter();
  // Another node that answered the held question first has moved it on already.
  if (ReadCounter() == game.CounterSeen) WriteCounter(static_cast<double>(game.QuestionNumber) + 1);
}

void ReleaseQuestion() {
  if (!game.QuestionClaimed) return;
  game.QuestionClaimed = false;
  const NodeLock lock = LockCounter();
  if (ReadCounter() == game.CounterSeen) WriteCounter(game.QuestionNumber);
}

}  // namespace trivolant

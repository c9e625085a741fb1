// The question bank: the scrambled 135-byte question records, the shared next-question
// counter, drawing a question and its clue.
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

// The counter file's number; a counter file without any content counts as a new one (2).
float ReadCounter(const NodeLock& lock) {
  if (lock.FileLength() == 0) return 2;
  auto file = lintelkit::TextFile::Open(game.QuestionCounterFile, lintelkit::OpenKind::ReadText);
  const double number = file.AtEnd() ? 2 : file.ReadItemNumber();
  file.Close();
  return static_cast<float>(number);
}

void WriteCounter(float number) {
  auto file = lintelkit::TextFile::Open(game.QuestionCounterFile, lintelkit::OpenKind::WriteText);
  file.WriteItems({number});
  file.Close();
}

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
  if (lintelkit::DosFileExists("catdesc.dat")) {
    SelectCategory();
    // Q at the selection puts no question: back to the menu, which acts on the Q.
    if (game.CategoryQuit == 1) return false;
  }

  // The counter is read, checked against the header and reset under its lock, so that no
  // other node reads or moves it in between.
  NodeLock counterLock = NodeLock::WholeFile(game.QuestionCounterFile);
  if (counterLock.FileLength() == 0) WriteCounter(2);
  game.QuestionNumber = ReadCounter(counterLock);

  if (!lintelkit::DosFileExists(game.QuestionFile))
    return NoQuestions("question file " + game.QuestionFile + " is missing");
  auto file = lintelkit::RecordFile::Open(game.QuestionFile, lintelkit::OpenKind::RecordsRead,
                                          kQuestionRecordLength);
  const std::string header = file.ReadRecord(1);
  const double lastRecord = lintelkit::NumberFromText(header.substr(0, kQuestionWidth));
  if (game.QuestionNumber < 2) {
    game.QuestionNumber = 2;
  } else if (game.QuestionNumber > lastRecord) {
    game.QuestionNumber = 2;
    WriteCounter(2);
  }
  counterLock.Release();

  const int64_t number = lintelkit::RoundHalfEven(game.QuestionNumber);
  const int64_t end = number * static_cast<int64_t>(kQuestionRecordLength);
  const std::string record = end <= file.FileLength() ? file.ReadRecord(number) : std::string();
  file.Close();
  // A record behind the end of the file, or never written (a hole reads as NUL bytes),
  // holds no question: it would unscramble to meaningless text.
  if (record.empty() || record.find_first_not_of('\0') == std::string::npos)
    return NoQuestions("question file " + game.QuestionFile + " holds no record " +
                       lintelkit::BareForm(number) + " (its header says " +
                       lintelkit::DoubleBareForm(lastRecord) + ")");

  const QuestionRecord question = DecodeQuestionRecord(record, game.QuestionKey);
  // The bank is written by other programs: its texts are made safe to show and to log.
  game.QuestionText = lintelkit::TrimBlanks(SafeText(question.Question));
  game.AnswerText = lintelkit::TrimBlanks(SafeText(question.Answer));
  game.AuthorText = SafeText(question.Author);
  game.ClueText = BuildClue(game.AnswerText);
  return true;
}

void AdvanceQuestionCounter() {
  NodeLock counterLock = NodeLock::WholeFile(game.QuestionCounterFile);
  const float number = ReadCounter(counterLock);
  WriteCounter(number + 1);
}

}  // namespace trivolant

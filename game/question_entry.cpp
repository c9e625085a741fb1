// Question entry by players: asks for a question and its answer and appends them to the new-question file.
#include <algorithm>
#include <string>

#include "text/numbers.h"
#include "game/game.h"
#include "game/node_lock.h"
#include "platform/dos_path.h"

namespace trivolant {

using lintelkit::ClearScreen;
using lintelkit::door;
using lintelkit::GetInput;
using lintelkit::ShowText;

namespace {

// A line item that reads back as one item: commas and double quotes become blanks.
std::string WithoutSeparators(std::string text) {
  std::replace(text.begin(), text.end(), ',', ' ');
  std::replace(text.begin(), text.end(), '"', ' ');
  return text;
}

// A line answered with anything but N (ENTER alone included) counts as yes.
bool AnsweredYes() { return lintelkit::UpperCase(door.InputResult) != "N"; }

// Appends the entry as one line, whole or not at all: a write that fails part way (a full
// disk) is cut back off, so the next entry does not run into half a line. Nodes appending at
// the same time take turns, so that no node's line is written over by another's.
void AppendEntry(const std::string& question, const std::string& answer) {
  // One resolution for the lock, the append and the cut: the file the lock made (when it was
  // missing) is the one written, and is not looked for again.
  const std::string path = lintelkit::ResolveDosPath(game.NewQuestionFile);
  const NodeLock lock = NodeLock::AcquireResolved(path, 0, 0);
  lintelkit::TextFile file = lintelkit::TextFile::OpenResolved(path, lintelkit::OpenKind::AppendText);
  const int64_t before = file.FileLength();
  try {
    file.WriteLine(question + "," + answer + "," + CallerName());
    file.Close();
  } catch (const lintelkit::RuntimeError&) {
    file = lintelkit::TextFile{};  // nothing more is written through it
    lintelkit::DosFile cut = lintelkit::DosFile::OpenResolved(path, lintelkit::OpenKind::RecordsReadWrite);
    cut.Truncate(before);
    cut.Close();
    throw;  // the error itself is reported as any other file error
  }
}

}  // namespace

void EnterQuestion() {
  for (;;) {
    if (!PlayersEnterQuestions()) return;  // reached from the menu only when they may

    ClearScreen(0);
    ShowText("Would you like to enter a new question? (y/N) ",
             {.colour = 13, .row = 10, .centre = true});
    GetInput({.autoEnter = lintelkit::AutoEnter::AtLength});
    if (door.InputResult.empty() || lintelkit::UpperCase(door.InputResult) == "N") return;

    ClearScreen(0);
    ShowText("Enter your question, 60 characters is the max",
             {.colour = 14, .row = 5, .column = 1, .newLine = true});
    ShowText(std::string(60, '\xB2'), {.colour = 11, .background = 1, .row = 7, .column = 1});
    lintelkit::NewLines(1);
    GetInput({.maxLength = 60});
    std::string question = SafeText(lintelkit::UpperCase(door.InputResult));

    ShowText("Now enter the answer, 40 charaters is the max",
             {.colour = 11, .row = 9, .column = 1, .newLine = true});
    ShowText(std::string(40, '\xB2'),
             {.colour = 11, .background = 1, .row = 11, .column = 1, .newLine = true});
    lintelkit::NewLines(1);
    GetInput({.maxLength = 40});
    std::string answer = SafeText(lintelkit::UpperCase(door.InputResult));

    ClearScreen(0);
    ShowText("Here is what you have entered ", {.row = 5, .column = 1, .newLine = true});
    ShowText(question, {.colour = 11, .row = 7, .column = 1, .newLine = true});
    ShowText(answer, {.colour = 11, .row = 9, .column = 1, .newLine = true});

    GetInput({.autoEnter = lintelkit::AutoEnter::AtLength, .prompt = "Is this correct?  ",
              .promptColour = 14, .row = 11, .column = 1});
    if (AnsweredYes()) {
      question = WithoutSeparators(question);
      answer = WithoutSeparators(answer);
      if (question.empty() || answer.empty()) return;
      AppendEntry(question, answer);
      WriteLog("New question entered " + question);
      WriteLog("Answer " + answer);
      ShowText("Thank you, at least you will get %}one} right!",
               {.colour = 10, .row = 14, .column = 1, .newLine = true, .codes = true});
      lintelkit::PressEnter();
      return;
    }

    GetInput({.autoEnter = lintelkit::AutoEnter::AtLength,
              .prompt = "Would you like to correct it? ", .promptColour = 11, .row = 12,
              .column = 1});
    if (!AnsweredYes()) return;
  }
}

}  // namespace trivolant

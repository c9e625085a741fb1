// trivolant-questions: the sysop's tool that builds, extends, lists and checks question files.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "game/question_record.h"
#include "platform/errors.h"
#include "platform/program_names.h"
#include "platform/program_options.h"
#include "platform/root_warning.h"
#include "programs/trivolant_names.h"
#include "tools/trivolant-questions/output_file.h"
#include "tools/trivolant-questions/tool.h"

namespace questions_tool {

namespace {

// Goes to standard output with kExitOk when help is asked for. The limits of 70, 40 and 25
// characters are plain text here and again in the refusals of Unstorable, while the tests
// themselves use trivolant::kQuestionWidth, kAnswerWidth and kAuthorWidth, so a changed width has
// to be followed in both texts.
const char* const kUsage =
    "Usage: trivolant-questions COMMAND ...\n"
    "       trivolant-questions --help | --version\n"
    "\n"
    "Builds and inspects Trivolant question files (135-byte scrambled records).\n"
    "\n"
    "Commands:\n"
    "  build SOURCE QUESTIONFILE  write QUESTIONFILE anew from the text file SOURCE\n"
    "  add QUESTIONFILE SOURCE    append the questions of SOURCE to QUESTIONFILE\n"
    "  dump QUESTIONFILE          print the questions in the SOURCE layout\n"
    "  check QUESTIONFILE...      report the count, the header and any damaged record (exit\n"
    "                             status 1); also an answer its question gives away, and\n"
    "                             questions that ask nearly the same with the same answer\n"
    "                             across all the files given (a board's categories together)\n"
    "  review NEWFILE QUESTIONFILE\n"
    "                             go through the players' new questions one by one: accept\n"
    "                             into QUESTIONFILE or a category bank (catN.dat beside it,\n"
    "                             named by catdesc.dat), edit, reject or skip\n"
    "  accept-all NEWFILE QUESTIONFILE\n"
    "                             accept every new question that can be stored and is not\n"
    "                             asked already; the others stay in NEWFILE (exit status 1)\n"
    "  import [--format opentdb|csv|tsv] [--categories DIR] [--replace | --append]\n"
    "         SOURCE QUESTIONFILE\n"
    "                             write QUESTIONFILE from an Open Trivia DB JSON export or a\n"
    "                             CSV/TSV file with a header line (columns question, answer or\n"
    "                             correct_answer, optional category and author); UTF-8 and\n"
    "                             HTML entities become code page 437; with --categories also\n"
    "                             DIR/cat1.dat... and DIR/catdesc.dat, one bank per category.\n"
    "                             A file that is there already is left alone and nothing is\n"
    "                             written, unless --replace (written anew, the old one kept\n"
    "                             as NAME~) or --append (the questions added behind the old\n"
    "                             ones, those already asked reported and left out)\n"
    "\n"
    "Accepted and rejected entries leave NEWFILE in one step, under the lock the door takes\n"
    "to append to it; a question is put into the bank before it leaves NEWFILE.\n"
    "Import keeps questions of at most 70 characters with answers of at most 40 and reports\n"
    "every question it skipped and why; multiple-choice distractors are not used.\n"
    "\n"
    "SOURCE holds one question a line: question,answer[,author]. An item that contains a\n"
    "comma is enclosed in double quotes. Questions are at most 70 characters, answers 40\n"
    "(stored in upper case), authors 25; the author defaults to PREVIOUS RELEASE. Control\n"
    "characters (codes below 32, and 127) are refused. An answer may hold several forms\n"
    "separated by | (VIRGIL|VERGIL), 40 characters in all: a door that takes alternative\n"
    "answers accepts any of them and builds the clue from the first.\n"
    "A question file is replaced in one step, never left half written.\n"
    "\n"
    "Environment: TRIVOLANT_KEY, the 13-character scrambling key (the door's built-in key\n"
    "when unset); door and tool must use the same key.\n"
    "\n"
    "Exit status: 0 done, 1 refused input or a faulty file, 2 wrong usage.\n";

// The answer to a call without any command; it goes to standard error, so a script reading
// standard output gets nothing from it.
const char* const kShortUsage = "Usage: trivolant-questions COMMAND ... (see trivolant-questions --help)\n";

// Picks the command by args[0] and returns its exit status. Refusals do not come back as a value:
// Fail throws Refused, which main turns into the status. Help and version are answered before the
// root warning and the key, so both still work when TRIVOLANT_KEY holds something unusable.
int Run(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::cerr << kShortUsage;
    return kExitUsage;
  }
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return kExitOk;
  }
  if (command == "--version") {
    std::cout << lintelkit::VersionText(
        {.name = "trivolant-questions", .version = trivolant::kVersion, .licence = trivolant::kLicence});
    return kExitOk;
  }
  // Counts the arguments behind the command name, which is itself in args: "build a.txt b.dat"
  // gives a size of 3, and need(2) compares with 2 + 1. It has to run before args[1] or args[2] is
  // used, because nothing else checks that they exist.
  auto need = [&](size_t count) {
    if (args.size() != count + 1)
      Fail(command, "takes " + std::to_string(count) + (count == 1 ? " argument" : " arguments") +
                        " (see --help)", kExitUsage);
  };
  lintelkit::WarnToolRunAsRoot("trivolant-questions");
  std::string key;
  // A key that is refused counts as wrong usage, reported under the variable's name with
  // kExitUsage. The key is settled here once and handed to every command, so one run cannot read
  // with one key and write with another. An unknown command gets this far too, so a bad key is
  // reported before the bad command name.
  try {
    key = trivolant::QuestionKeyFrom(lintelkit::EnvironmentValue(trivolant::kQuestionKeyVariable));
  } catch (const lintelkit::RuntimeError& error) {
    Fail(trivolant::kQuestionKeyVariable, error.what(), kExitUsage);
  }
  // The arguments without the command name, for commands that take a varying number or count them
  // themselves. args is not empty here, so begin() + 1 is valid.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "build") {
    need(2);
    return Build(args[1], args[2], key);
  }
  if (command == "add") {
    need(2);
    return Add(args[1], args[2], key);
  }
  if (command == "dump") {
    need(1);
    return Dump(args[1], key);
  }
  if (command == "check") {
    // One file is enough, but there is no upper limit, so need() with its exact count does not
    // fit.
    if (rest.empty()) Fail(command, "takes one or more question files (see --help)", kExitUsage);
    return Check(rest, key);
  }
  // Review and AcceptAll test their own argument count through TwoPaths, and Import receives its
  // options unparsed, so need() is not called for these three.
  if (command == "review") return Review(rest, key);
  if (command == "accept-all") return AcceptAll(rest, key);
  if (command == "import") return Import(rest, key);
  // Fail leaves by an exception, which is why no return follows. A new command has to be handled
  // above this line.
  Fail(command, "unknown command (see --help)", kExitUsage);
}

}  // namespace

}  // namespace questions_tool

// Turns every outcome into an exit status. Catching the exceptions here also makes sure the stack
// is unwound, so the destructor of an uncommitted ReplacementFile runs and its temporary file goes
// away.
int main(int argc, char** argv) {
  // Comes before any command runs, so no temporary file can exist without the handlers in place.
  questions_tool::CleanUpOnSignals();
  // Leaves out the program name, so that args[0] in Run is the command.
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return questions_tool::Run(args);
  } catch (const questions_tool::Refused& refused) {
    // The refusal carries its own status, kExitUsage for a wrong call for example; nothing more is
    // printed here.
    return refused.exitCode;
  } catch (const std::exception& error) {
    // Whatever was not turned into a refusal ends here with the general failure status.
    std::cerr << "trivolant-questions: " << error.what() << "\n";
    return questions_tool::kExitFailed;
  }
}

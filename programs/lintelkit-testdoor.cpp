// A small door for end-to-end tests and benchmarks of Lintelkit: start-up, a prompt loop, exit.
#include <string>

#include "text/numbers.h"
#include "framework/door.h"
#include "platform/platform.h"
#include "programs/program_options.h"
#include "programs/trivolant_names.h"

namespace {

using lintelkit::door;

// Asks for lines until the caller types Q; every line is shown back. A line that begins with
// "=" is a number the door doubles, read as a door's own code reads one (std::stoi), so that
// a line that is no number ends the door with the exception that door code throws.
void PromptLoop() {
  door.call.DoorName = "Lintelkit Test Door ";
  door.call.DoorShortName = "LKTD";
  door.call.DoorVersion = "1.0 ";
  lintelkit::DoorStart();
  lintelkit::ClearScreen(0);
  for (;;) {
    lintelkit::GetInput({.maxLength = 60, .prompt = "Type a line (Q quits): ", .promptColour = 14});
    if (lintelkit::UpperCase(door.InputResult) == "Q") lintelkit::DoorExit("Y");
    if (door.InputResult.rfind('=', 0) == 0) {
      const int number = std::stoi(door.InputResult.substr(1));
      lintelkit::ShowText("Twice that: " + std::to_string(2 * static_cast<long>(number)),
                          {.colour = 11, .newLine = true});
      continue;
    }
    lintelkit::ShowText("You typed: " + door.InputResult, {.colour = 11, .newLine = true});
  }
}

const char* const kUsage =
    "Usage: lintelkit-testdoor CONFIG [LOCAL] [/FD] [switches]\n"
    "       lintelkit-testdoor --help | --version\n"
    "\n"
    "A minimal door on the Lintelkit framework: it starts as any door does, asks for lines\n"
    "and shows them back until the caller types Q; a line =N shows twice N (a line = that\n"
    "is no number ends the door in its error report). Used by tests and benchmarks.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace trivolant_programs;
  // It stands in for the game in tests and benchmarks, so it goes by the game's names.
  lintelkit::SetProgramNames(trivolant::ProgramNames());
  if (AnswerHelpOrVersion(argc, argv, "lintelkit-testdoor", kUsage)) return 0;
  if (UnknownLoneOption(argc, argv, "lintelkit-testdoor")) return kExitUsage;
  auto platform = lintelkit::MakeLinuxPlatform(argc, argv);
  return lintelkit::RunDoor(*platform, PromptLoop);
}

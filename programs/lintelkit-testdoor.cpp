// A small door for end-to-end tests and benchmarks of Lintelkit: start-up, a prompt loop, exit.
#include <string>

#include "dropfiles/numbers.h"
#include "framework/door.h"
#include "platform/platform.h"
#include "programs/program_options.h"
#include "programs/trivolant_names.h"

namespace {

using lintelkit::door;

// Asks for lines until the caller types Q; every line is shown back.
void PromptLoop() {
  door.call.DoorName = "Lintelkit Test Door ";
  door.call.DoorShortName = "LKTD";
  door.call.DoorVersion = "1.0 ";
  lintelkit::DoorStart();
  door.configFile = lintelkit::TextFile{};
  lintelkit::ClearScreen(0);
  for (;;) {
    lintelkit::GetInput({.maxLength = 60, .prompt = "Type a line (Q quits): ", .promptColour = 14});
    if (lintelkit::UpperCase(door.InputResult) == "Q") lintelkit::DoorExit("Y");
    lintelkit::ShowText("You typed: " + door.InputResult, {.colour = 11, .newLine = true});
  }
}

const char* const kUsage =
    "Usage: lintelkit-testdoor CONFIG [LOCAL] [/FD] [switches]\n"
    "       lintelkit-testdoor --help | --version\n"
    "\n"
    "A minimal door on the Lintelkit framework: it starts as any door does, asks for lines\n"
    "and shows them back until the caller types Q. Used by tests and benchmarks.\n";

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

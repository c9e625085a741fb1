// A small door for end-to-end tests and benchmarks of Lintelkit: start-up, a prompt loop, exit.
#include <string>

#include "dropfiles/numbers.h"
#include "framework/door.h"
#include "platform/platform.h"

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

}  // namespace

int main(int argc, char** argv) {
  auto platform = lintelkit::MakeLinuxPlatform(argc, argv);
  return lintelkit::RunDoor(*platform, PromptLoop);
}

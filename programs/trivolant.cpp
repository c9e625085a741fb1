// The Trivolant door program: the game on the Linux platform.
#include "game/game.h"
#include "platform/platform.h"
#include "programs/trivolant_names.h"

int main(int argc, char** argv) {
  lintelkit::SetProgramNames(trivolant::ProgramNames());
  auto platform = lintelkit::MakeLinuxPlatform(argc, argv);
  return lintelkit::RunDoor(*platform, [] { trivolant::GameMain(); });
}

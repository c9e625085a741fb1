// The Trivolant door program: the game on the Linux platform.
#include <cstdio>

#include "game/game.h"
#include "platform/platform.h"
#include "programs/program_options.h"
#include "programs/trivolant_names.h"

namespace {

// Runs the trivia game as a door on the Linux platform. main names the program first, then answers
// a lone --help, --version or unknown option before any platform exists. Otherwise RunDoor drives
// the game on that platform and its result becomes the exit status, except that a start without
// arguments ends with the usage text and the wrong-usage status.
const char* const kUsage =
    "Usage: trivolant CONFIG [LOCAL] [/FD] [/n] [/NS] [/ALAIS|/ALIAS] [/NA] [/TELNET|/RAW] [/UTF8]\n"
    "                 [/LINGER]\n"
    "       trivolant --help | --version\n"
    "\n"
    "The Trivolant trivia door. The board writes its drop file and starts the door with\n"
    "the configuration file CONFIG first; line 1 of CONFIG names the drop file.\n"
    "\n"
    "  LOCAL    the sysop plays at the console (no drop file, no caller)\n"
    "  /FD      the caller is on standard input and output\n"
    "  /n       interrupt line n of the serial port\n"
    "  /NS      the answer is not shown on the sysop's screen\n"
    "  /ALAIS   play under the caller's alias (also spelled /ALIAS)\n"
    "  /NA      take the caller for an ANSI terminal\n"
    "  /TELNET  strip telnet commands from the caller's input; /RAW: do not\n"
    "  /UTF8    send code page 437 to the caller as UTF-8\n"
    "  /LINGER  stay 2 s after the last output, for boards that stop relaying\n"
    "           when the door ends (WWIV's STDIO doors); a hang-up ends it\n"
    "\n"
    "Environment: TRIVOLANT_WEB_DIR (folder for pyramid.html and scores.html),\n"
    "TRIVOLANT_KEY, TRIVOLANT_CONSOLE, TRIVOLANT_CONSOLE_DIR, TRIVOLANT_COM<n>,\n"
    "TRIVOLANT_DRIVE_<letter>.\n"
    "\n"
    "Errors go to the system log (journalctl -t trivolant) and to LNTKIT.ERR; the exit\n"
    "status is 0 after a call, 1 after an error, 2 for wrong usage. See trivolant(6).\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace trivolant_programs;
  // The names are process-wide settings of the kit, so they are set before any other kit call can
  // look one up.
  lintelkit::SetProgramNames(trivolant::ProgramNames());
  if (AnswerHelpOrVersion(argc, argv, "trivolant", kUsage)) return 0;
  if (UnknownLoneOption(argc, argv, "trivolant")) return kExitUsage;
  auto platform = lintelkit::MakeLinuxPlatform(argc, argv);
  // The code is kept rather than returned at once, because a start without arguments still has the
  // usage to print.
  const int code = lintelkit::RunDoor(*platform, [] { trivolant::GameMain(); });
  if (argc > 1) return code;
  // Started with nothing at all: the local screen showed the error; the usage follows it
  // once the screen is given back, where the sysop reads it.
  platform.reset();
  // When standard error is the caller's line, the usage would land on the caller's screen, so it
  // is left out there.
  if (!StandardErrorIsCallerLine()) std::fputs(kUsage, stderr);
  return kExitUsage;
}

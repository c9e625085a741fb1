// The answers a program on the kit gives before its normal start: --help and --version with
// the program's own name, version and licence, a lone option no door takes, and whether
// standard error may be written to at all.
#pragma once

#include <string>
#include <string_view>

namespace lintelkit {

inline constexpr int kExitUsage = 2;  // wrong usage

// What a program says about itself. The program gives all of it; the kit names no product.
struct ProgramAbout {
  std::string_view name = {};     // the program's name, first word of --version ("mydoor")
  std::string_view version = {};  // its version ("1.0")
  std::string_view usage = {};    // the --help text, whole lines
  std::string_view licence = {};  // printed under the version line: copyright and licence, whole
                                  // lines ("" prints nothing)
};

// The --version text: "NAME VERSION" and a line end, then the licence text (a line end added
// when it lacks one).
std::string VersionText(const ProgramAbout& about);

// Answers "--help" (the usage on standard output) or "--version" (VersionText) given as the
// only argument. Returns true when it answered; the program then ends with exit code 0.
bool AnswerHelpOrVersion(int argc, char** argv, const ProgramAbout& about);

// Standard error leads to a caller rather than to the sysop: a socket (a board that hands the
// caller over on an inherited connection), or a terminal while the sysop's screen is named
// elsewhere by <prefix>_CONSOLE (the program sets its names first). Nothing meant for the
// sysop is written there.
bool StandardErrorIsCallerLine();

// An option word given alone that no door takes ("--" and a word): no configuration file is
// named so. Answered with a short message on standard error naming the program; the program
// then ends with kExitUsage.
bool UnknownLoneOption(int argc, char** argv, std::string_view program);

}  // namespace lintelkit

// The answers every program gives before its normal start: --help, --version and wrong usage.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trivolant_programs {

constexpr int kExitUsage = 2;  // wrong usage

// Standard error leads to a caller rather than to the sysop: a socket (a board that hands the
// caller over on an inherited connection), or a terminal while the sysop's screen is named
// elsewhere by TRIVOLANT_CONSOLE. Nothing meant for the sysop is written there.
inline bool StandardErrorIsCallerLine() {
  struct stat info {};
  if (fstat(STDERR_FILENO, &info) != 0) return true;  // closed: nowhere to write
  if (S_ISSOCK(info.st_mode)) return true;
  const char* console = std::getenv("TRIVOLANT_CONSOLE");
  return console && *console && isatty(STDERR_FILENO);
}

// Answers "--help" or "--version" given as the only argument. Returns true when it answered;
// the program then ends with exit code 0.
inline bool AnswerHelpOrVersion(int argc, char** argv, const char* program, const char* usage) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", program, TRIVOLANT_VERSION);
    return true;
  }
  return false;
}

// An option word given alone that no door takes ("--" and a word): no configuration file is
// named so. Answered with a short message on standard error.
inline bool UnknownLoneOption(int argc, char** argv, const char* program) {
  if (argc != 2 || std::strncmp(argv[1], "--", 2) != 0) return false;
  if (!StandardErrorIsCallerLine())
    std::fprintf(stderr, "%s: unknown option %s (see %s --help)\n", program, argv[1], program);
  return true;
}

}  // namespace trivolant_programs

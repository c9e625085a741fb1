// The answers a program gives before its normal start: --help, --version and wrong usage.
#include "platform/program_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/program_names.h"

namespace lintelkit {

std::string VersionText(const ProgramAbout& about) {
  std::string text(about.name);
  text += ' ';
  text += about.version;
  text += '\n';
  text += about.licence;
  // The empty test comes first because back() on an empty view is undefined. An empty licence
  // leaves just the version line, such as "mydoor 1.0".
  if (!about.licence.empty() && about.licence.back() != '\n') text += '\n';
  return text;
}

bool AnswerHelpOrVersion(int argc, char** argv, const ProgramAbout& about) {
  // argc counts the program's own name, so 2 means exactly one argument; "--help" followed by
  // another word is left to the normal start.
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fwrite(about.usage.data(), 1, about.usage.size(), stdout);
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    const std::string text = VersionText(about);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return true;
  }
  return false;
}

bool StandardErrorIsCallerLine() {
  struct stat info {};
  if (fstat(STDERR_FILENO, &info) != 0) return true;  // closed: nowhere to write
  if (S_ISSOCK(info.st_mode)) return true;
  return !EnvironmentValue(ProgramVariable("CONSOLE")).empty() && isatty(STDERR_FILENO);
}

bool UnknownLoneOption(int argc, char** argv, std::string_view program) {
  // "--help" and "--version" begin with "--" too, so AnswerHelpOrVersion has to be asked first, or
  // they would count as unknown here.
  if (argc != 2 || std::strncmp(argv[1], "--", 2) != 0) return false;
  if (!StandardErrorIsCallerLine()) {
    // The copy gives %s the terminating zero that a string_view need not have.
    const std::string name(program);
    std::fprintf(stderr, "%s: unknown option %s (see %s --help)\n", name.c_str(), argv[1], name.c_str());
  }
  return true;
}

}  // namespace lintelkit

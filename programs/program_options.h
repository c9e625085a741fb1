// Trivolant's programs' answers before their normal start: the kit's answers (--help,
// --version, wrong usage) with Trivolant's version and licence.
#pragma once

#include "platform/program_options.h"
#include "programs/trivolant_names.h"

namespace trivolant_programs {

using lintelkit::kExitUsage;
using lintelkit::StandardErrorIsCallerLine;
using lintelkit::UnknownLoneOption;

// Answers "--help" or "--version" given as the only argument, as the kit's helper does, with
// Trivolant's version and licence. Returns true when it answered.
inline bool AnswerHelpOrVersion(int argc, char** argv, const char* program, const char* usage) {
  return lintelkit::AnswerHelpOrVersion(
      argc, argv, {.name = program, .version = trivolant::kVersion, .usage = usage, .licence = trivolant::kLicence});
}

}  // namespace trivolant_programs

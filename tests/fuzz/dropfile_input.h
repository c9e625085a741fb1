// How a drop-file fuzz input names its format: the first line is the file's name as a board
// writes it (DOOR32.SYS, DORINFO2.DEF ...), the rest is the file's bytes.
#pragma once

#include <string_view>

#include "dropfiles/drop_file_formats.h"

namespace lintelkit {

struct DropFileFuzzInput {
  const DropFileFormatRow* format = nullptr;  // the format the name chooses; nullptr: none
  std::string_view fileName;                  // the name, safe to create in the scratch directory
  std::string_view bytes;                     // the drop file's contents
};

// Splits an input at its first line feed. A name that is not a plain file name (letters,
// digits and one dot, at most 12 bytes) or that no format takes chooses no format, so that a
// mutated name never leads the fuzzer outside its scratch directory.
inline DropFileFuzzInput SplitDropFileFuzzInput(std::string_view input) {
  DropFileFuzzInput split;
  const size_t end = input.find('\n');
  if (end == std::string_view::npos || end == 0 || end > 12) return split;
  const std::string_view name = input.substr(0, end);
  int dots = 0;
  for (const char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (c == '.') ++dots;
    else if (!plain) return split;
  }
  if (dots != 1) return split;
  split.format = DropFileFormatForPath(name);
  split.fileName = name;
  split.bytes = input.substr(end + 1);
  return split;
}

}  // namespace lintelkit

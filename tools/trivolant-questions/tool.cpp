// The question tool's common helpers: how a refusal is reported, and what text is printable.
#include "tools/trivolant-questions/tool.h"

#include <cstring>
#include <iostream>

namespace questions_tool {

void Fail(const std::string& where, const std::string& message, int code) {
  std::cerr << "trivolant-questions: " << where << ": " << message << "\n";
  throw Refused{code};
}

void FailErrno(const std::string& where, const std::string& what, int error) {
  Fail(where, what + ": " + std::strerror(error));
}

std::string LineWhere(const std::string& path, long line) { return path + ":" + std::to_string(line); }

int FirstControlByte(std::string_view text) {
  for (unsigned char ch : text)
    if (ch < 0x20 || ch == 0x7F) return ch;
  return -1;
}

bool Printable(std::string_view text) { return FirstControlByte(text) < 0; }

}  // namespace questions_tool

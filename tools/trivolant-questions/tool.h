// The question tool's shared pieces: exit codes, the refusal that ends a command, and the
// commands each file provides.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace questions_tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // refused input, an unreadable or faulty file
inline constexpr int kExitUsage = 2;   // wrong arguments or a bad TRIVOLANT_KEY

// A failure already reported to standard error; main turns it into the exit code.
struct Refused {
  int exitCode;
};

// Reports "trivolant-questions: where: message" on standard error and ends the command.
[[noreturn]] void Fail(const std::string& where, const std::string& message, int code = kExitFailed);
// Reports a system call's failure with its error text.
[[noreturn]] void FailErrno(const std::string& where, const std::string& what, int error);
// "file:line", as every message about a line of input names it.
std::string LineWhere(const std::string& path, long line);

// The text a caller may be shown: no byte below 32 and no 127 (DEL).
bool Printable(std::string_view text);
// The first control byte of text, or -1.
int FirstControlByte(std::string_view text);

// The commands (commands.cpp, review.cpp, import.cpp). args are the words after the command.
int Build(const std::string& source, const std::string& target, const std::string& key);
int Add(const std::string& target, const std::string& source, const std::string& key);
int Dump(const std::string& path, const std::string& key);
// Checks each file, then the questions of all of them together (near-duplicates).
int Check(const std::vector<std::string>& paths, const std::string& key);
int Review(const std::vector<std::string>& args, const std::string& key);
int AcceptAll(const std::vector<std::string>& args, const std::string& key);
int Import(const std::vector<std::string>& args, const std::string& key);

}  // namespace questions_tool

// Files that any number of processes append lines to at once (logs, the error file): each line
// goes to the end of the file in one write.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace lintelkit {

// A file opened for appending only (O_APPEND): every write lands at the end of the file as it is
// at that moment, whoever else has written meanwhile, so lines of several nodes never overwrite
// each other. A missing file is created. Errors throw RuntimeError with the system's number.
class AppendFile {
 public:
  AppendFile() = default;
  static AppendFile Open(std::string_view dosPath);
  AppendFile(AppendFile&& other) noexcept;
  AppendFile& operator=(AppendFile&& other) noexcept;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  // The text and CR LF, in one write (the line is never split between two writes unless the
  // disk fills in the middle of it, and then the part written is cut off again: the file holds
  // whole lines only).
  void WriteLine(std::string_view text);
  void Close();

 private:
  void CutBack(off_t start, size_t written);
  int fd_ = -1;
  std::string path_;
};

}  // namespace lintelkit

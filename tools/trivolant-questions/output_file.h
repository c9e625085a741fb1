// A file written anew in one step: its bytes go to a temporary file beside it, which takes the
// file's name only once it is complete and on disk; until then the old file stays as it was.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace questions_tool {

class ReplacementFile {
 public:
  // Nothing is created until the first write, so a command refused before it leaves nothing.
  explicit ReplacementFile(std::string path);
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // An uncommitted file is removed: the old one stays.
  ~ReplacementFile();

  const std::string& Path() const { return path_; }
  void Write(std::string_view bytes);  // buffered, appended
  // Room for count bytes at the end of the buffer, filled by the caller (for record writers).
  char* Reserve(size_t count);
  void WriteAt(off_t offset, std::string_view bytes);  // overwrites bytes already written
  // Flushes, syncs and renames over the path. Reports a failure and ends the command.
  void Commit();

 private:
  void Open();
  void Flush();
  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  int slot_ = -1;     // entry in the list that the signal handler cleans up
  std::string buffer_;
  size_t used_ = 0;   // bytes of buffer_ waiting to be written
  bool committed_ = false;
};

// Removes unfinished temporary files when the tool is interrupted or its terminal hangs up.
void CleanUpOnSignals();

}  // namespace questions_tool

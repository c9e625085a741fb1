// The question tool's files written anew: streamed through the platform's file replacement
// (through a symbolic link to its target, owner, group and mode kept, rewritten in place where
// the directory forbids a rename), so that until it is committed the old file stays as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_replace.h"

namespace questions_tool {

class ReplacementFile {
 public:
  // Nothing is created until the first write, so a command refused before it leaves nothing.
  explicit ReplacementFile(std::string path);
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // An uncommitted file is abandoned: the old one stays, no temporary file is left.
  ~ReplacementFile();

  const std::string& Path() const { return path_; }
  void Write(std::string_view bytes);                     // appended
  void WriteAt(uint64_t offset, std::string_view bytes);  // overwrites bytes already written
  // Writes everything out and syncs it, leaving only the step that puts it in place.
  void Prepare();
  // How the file will go in place (known once it is opened).
  lintelkit::ReplaceWay Way() { return Open().Way(); }
  // Puts the file in place. A failure is reported and ends the command.
  void Commit();

 private:
  lintelkit::FileReplacement& Open();
  std::string path_;
  std::unique_ptr<lintelkit::FileReplacement> replacement_;
};

// Puts several files in place together: every one prepared first, so that a failure while
// writing any of them changes none; then the rewrites in place (which can still fail part-way,
// on a full disk) and last the renames, which leave little that can fail.
void CommitTogether(const std::vector<ReplacementFile*>& files);

// Copies the file at path, as it is now, to path + "~" (replaced in one step, with the file's
// mode), before a command replaces it; returns the copy's name. A failure ends the command.
std::string KeepBackup(const std::string& path);

// Removes unfinished temporary files when the tool is interrupted or its terminal hangs up.
void CleanUpOnSignals();

}  // namespace questions_tool

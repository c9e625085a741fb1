// The one way every rewritten file is replaced: whole, through symbolic links, keeping its owner, group and mode, in one piece or streamed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/owned_fd.h"

namespace lintelkit {

// How a replacement put the new contents in place.
enum class ReplaceWay {
  Renamed,  // a complete new file beside the old one took its place in one rename
  InPlace,  // the old file itself was rewritten (same inode, owner, group and mode)
};

// Which symbolic links a replacement goes through on its way to the file.
enum class LinkRule {
  Follow,     // every link, to the end of the chain; a link to a file not there yet creates it
              // there (what the sysop links on purpose: the bulletins, the web pages)
  Protected,  // only links that nobody but a trusted user can have put there (LinkIsTrusted),
              // and never to a file that is not there: the write-back of a board's files into
              // a directory others may write
};

// How a replacement is made.
struct ReplaceOptions {
  bool sync = true;             // the new contents reach the disk before they take the old one's place
  std::string temporarySuffix = {};  // empty: a temporary name of its own each time; otherwise
                                     // the one name target + suffix beside the target, for callers
                                     // that replace under a lock: what a killed process left there
                                     // is taken over
  LinkRule links = LinkRule::Follow;  // which symbolic links lead to the file
};

// A replacement written piece by piece in constant memory: the new contents of the file at
// linuxPath (a Linux path, already resolved) take the old contents' place on Commit, so that a
// reader meets either the old file or the new one, never a part.
//  - Through a symbolic link the link's final target is replaced; the link stays. Under
//    LinkRule::Protected a link that fails LinkIsTrusted, or one that leads to no file, is
//    refused (RuntimeError 70) before anything is written.
//  - A new file beside the old one takes its owner, group and mode, then is renamed over it.
//    When the owner cannot be given back (the door runs as another user than the board), the
//    group is kept instead, as long as the group may do with the file what the owner could.
//  - When not even that is possible, when the directory forbids the rename (a sticky
//    directory, a directory the door may not write) or the file has further hard links or is
//    no plain file, the old file is rewritten in place on Commit, so the board keeps its own
//    file. Until then the new contents wait in memory, and beyond kInPlaceMemoryBytes in a
//    nameless file in the system's temporary directory ($TMPDIR, else /tmp).
//  - A file that does not exist yet is created with the mode the umask leaves of 0666.
// The way is settled when the replacement is opened, except that a rename the system refuses
// on Commit still becomes a rewrite in place. Abandoned (Abandon, the destructor, a failure),
// it leaves the old file as it was and no temporary file behind.
// The fault point "replace-temporary-written" lies between the temporary's writing and the rename.
// Failures throw RuntimeError with the system's error number (76 when the directory is missing).
class FileReplacement {
 public:
  static constexpr size_t kBufferBytes = 64 * 1024;          // written out in pieces of this size
  static constexpr size_t kInPlaceMemoryBytes = 1024 * 1024;  // held in memory for a rewrite in place

  explicit FileReplacement(const std::string& linuxPath, const ReplaceOptions& options = {});
  ~FileReplacement();  // abandons what was not committed
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Appends bytes to the new contents.
  void Write(std::string_view bytes);
  // Overwrites bytes already written (offset + size at most Size()), as a header written last.
  void WriteAt(uint64_t offset, std::string_view bytes);
  uint64_t Size() const { return flushed_ + buffer_.size(); }
  // The file that is replaced: the end of the links, relative where linuxPath was.
  const std::string& Target() const { return target_; }
  // The way the new contents will go in place, as far as it is known before Commit.
  ReplaceWay Way() const { return way_; }
  // Makes the new contents complete and on disk without touching the old file (the temporary
  // written, synced and closed), so that Commit is left with the one step that puts them in
  // place: for files that change together, all prepared first and then committed in a row.
  // No more writes after it; preparing again does nothing. Commit prepares what was not prepared.
  void Prepare();
  // Puts the new contents in place; the replacement is finished whether it succeeds or throws.
  ReplaceWay Commit();
  // Leaves the old file as it was and removes the temporary file.
  void Abandon() noexcept;

 private:
  void Flush();
  void Spill();
  std::string OutName() const;  // the file out_ writes to, for messages
  void RemoveTemporary() noexcept;  // the temporary's name and its entry in the list go together
  std::string target_;
  bool throughLink_ = false;   // the target was reached through a link (Protected: never created)
  ReplaceOptions options_;
  ReplaceWay way_ = ReplaceWay::InPlace;
  OwnedFd out_;                // the temporary beside the target, or the nameless one for a rewrite in place
  std::string temporaryName_;  // of the temporary beside the target; empty when there is none
  int slot_ = -1;              // its entry in the list RemoveUnfinishedReplacements works through
  std::string buffer_;         // bytes not yet in out_ (all of them while a rewrite in place fits in memory)
  uint64_t flushed_ = 0;       // bytes already in out_
  bool prepared_ = false;      // complete and on disk, waiting for Commit
  bool finished_ = false;      // committed or abandoned
};

// The rule a write through a symbolic link must pass under LinkRule::Protected, the kernel's
// protected_symlinks made strict: the link belongs to the owner of the directory that holds
// it, or to the user the door runs as, and that directory is not one that others (its group,
// anyone) can write, unless it is sticky, where only an entry's owner may remove or rename it.
// In a directory others can write without that protection anyone could have put the link
// there, or moved a trusted one in from elsewhere.
bool LinkIsTrusted(uid_t linkOwner, const struct stat& directory, uid_t self);

// The file a write at linuxPath reaches under LinkRule::Protected: linuxPath itself when it is
// no symbolic link (it need not exist), otherwise the end of its chain of links when every link
// is trusted and the end exists. Throws RuntimeError 70 (naming the link and its owner) for a
// link that is not trusted or leads to no file.
std::string ProtectedTarget(const std::string& linuxPath);

// Gives the file at linuxPath the bytes as its whole contents, in one FileReplacement.
ReplaceWay ReplaceFile(const std::string& linuxPath, std::string_view bytes, const ReplaceOptions& options = {});

// Removes the temporary files of the replacements not yet committed or abandoned. Safe in a
// signal handler, for a program that ends on the signal.
void RemoveUnfinishedReplacements();

}  // namespace lintelkit

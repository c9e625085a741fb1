// The game's locks between the nodes that share its files: the platform's record locks, with a
// hang-up during the wait ending the door as a lost carrier does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/record_lock.h"

namespace trivolant {

// An exclusive (or shared) lock on a byte range of one of the game's files. While another node
// holds it, a call waits in steps that watch its line and its time (WaitForAnotherNode): a
// caller who hangs up on any kind of line, or a hang-up or termination signal, ends the call
// through the carrier-lost exit, a time limit that falls due through the expired-time exit
// (the drop file is written back either way); Acquire then does not return.
// A lock is never held across a prompt: take it, update, let it go.
class NodeLock {
 public:
  using Mode = lintelkit::RecordLock::Mode;
  NodeLock() = default;
  static NodeLock Acquire(std::string_view dosPath, int64_t offset, int64_t length,
                          Mode mode = Mode::Exclusive);
  // The same for a path already resolved (the update's opens go to that path too).
  static NodeLock AcquireResolved(const std::string& linuxPath, int64_t offset, int64_t length,
                                  Mode mode = Mode::Exclusive);
  // The whole file, its future growth included.
  static NodeLock WholeFile(std::string_view dosPath, Mode mode = Mode::Exclusive) {
    return Acquire(dosPath, 0, 0, mode);
  }

  bool Held() const { return lock_.Held(); }  // false when the file system refuses locks
  int64_t FileLength() const { return lock_.FileLength(); }
  const std::string& Path() const { return lock_.Path(); }
  void Release() { lock_.Release(); }

 private:
  lintelkit::RecordLock lock_;
};

// The locks of the game's shared files all live on the player file, the one file every node
// writes in place and never replaces (a lock must stay on one file while the files it guards
// are replaced by renaming):
//   bytes 0 .. kPlayerDataEnd-1   the records (one record's 81 bytes, or all of them);
//   byte kPlayerDataEnd           the standings rebuild;
//   byte kPlayerDataEnd + 1       the question counters.
// No file of the game is made for its locks.
inline constexpr int64_t kPlayerDataEnd = int64_t{1} << 40;  // far behind 32,767 records
// An operation on the player file resolves its name once (PlayerFilePath) and hands the
// result to its lock and its opens, which then search for nothing.
std::string PlayerFilePath();
NodeLock LockPlayerRecords(const std::string& playerFilePath, int64_t offset, int64_t length,
                           NodeLock::Mode mode = NodeLock::Mode::Exclusive);
NodeLock LockAllPlayerRecords(const std::string& playerFilePath, NodeLock::Mode mode = NodeLock::Mode::Exclusive);
NodeLock LockStandings(const std::string& playerFilePath);
NodeLock LockQuestionCounter();  // resolves the player file for itself: the lock is all it does there

}  // namespace trivolant

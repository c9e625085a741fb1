// Advisory locks that keep the nodes sharing the game's files from interleaving their updates.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos_file.h"

namespace trivolant {

// An exclusive lock on a byte range of a file, held from Acquire until Release or destruction.
// The lock is an open-file-description fcntl lock on a descriptor of its own: the file may be
// opened and closed by the update it guards (open per operation) without the lock going away,
// and two locks taken in one process exclude each other just as locks of two nodes do.
// Waiting blocks in the kernel; nothing spins.
class NodeLock {
 public:
  NodeLock() = default;
  // Opens dosPath (creating it empty when missing) and waits until bytes offset..offset+length-1
  // are locked for this node alone; length 0 locks from offset to any future end of the file.
  static NodeLock Acquire(std::string_view dosPath, int64_t offset, int64_t length);
  // The whole file, its future growth included.
  static NodeLock WholeFile(std::string_view dosPath) { return Acquire(dosPath, 0, 0); }

  NodeLock(NodeLock&&) noexcept = default;
  NodeLock& operator=(NodeLock&&) noexcept = default;  // the old lock ends with its descriptor
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;
  ~NodeLock() = default;  // the descriptor's own close ends the lock

  bool Held() const { return held_; }  // false when the file system refuses locks
  int64_t FileLength() const;         // the locked file's length now
  void Release();

 private:
  lintelkit::DosFile file_;
  bool held_ = false;
};

}  // namespace trivolant

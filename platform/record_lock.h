// Advisory byte-range locks between the processes that share a file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos_file.h"

namespace lintelkit {

// What runs between two tries of a lock that another holds: it waits a while (a bounded step,
// longer as tries grows, in the caller's one blocking wait) and may end the wait for good by
// throwing. tries counts the tries so far, from 1.
using LockWaitStep = std::function<void(int tries)>;

// An exclusive (or shared) lock on a byte range of a file, held from Acquire until Release or
// destruction. It is an open-file-description fcntl lock on a descriptor of its own: the file
// may be opened and closed by the update it guards without the lock going away, and two locks
// taken in one process exclude each other just as locks of two processes do. Waiting blocks in
// the kernel, or, with a wait step, in steps between tries; nothing spins. A hang-up or
// termination signal, whether it arrived before the wait or during it, ends the wait at once
// with nothing locked (HungUp()).
class RecordLock {
 public:
  enum class Mode { Exclusive, Shared };

  RecordLock() = default;
  // Opens dosPath (creating it empty when missing) and waits until bytes offset..offset+length-1
  // are locked; length 0 locks from offset to any future end of the file.
  static RecordLock Acquire(std::string_view dosPath, int64_t offset, int64_t length,
                            Mode mode = Mode::Exclusive);
  // The same for a path ResolveDosPath already gave, so that the lock and the opens of the
  // update it guards share one resolution.
  static RecordLock AcquireResolved(const std::string& linuxPath, int64_t offset, int64_t length,
                                    Mode mode = Mode::Exclusive);
  // The same, the lock tried without waiting in the kernel, and step run between two tries
  // while another holds it: a wait that watches more than a signal (the caller's line, the
  // clock) between its tries.
  static RecordLock AcquireResolved(const std::string& linuxPath, int64_t offset, int64_t length,
                                    Mode mode, const LockWaitStep& step);

  RecordLock(RecordLock&& other) noexcept;
  RecordLock& operator=(RecordLock&& other) noexcept;  // the old lock ends with its descriptor
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  ~RecordLock();  // the descriptor's own close ends the lock

  bool Held() const { return held_; }       // false when the file system refuses locks
  bool HungUp() const { return hungUp_; }   // the wait gave way to a hang-up: nothing is locked
  int64_t FileLength() const;               // the locked file's length now
  const std::string& Path() const { return file_.Path(); }  // the resolved Linux path
  void Release();

  // Locks this process holds now (a prompt must never be reached with one held).
  static int HeldCount();

 private:
  DosFile file_;
  bool held_ = false;
  bool hungUp_ = false;
};

// Called by the hang-up signal handler, after it has noted the signal: a lock wait that is in
// progress, or about to begin, returns at once. Async-signal-safe.
void InterruptRecordLockWait();

}  // namespace lintelkit

// Advisory byte-range locks on open file descriptions, whose waits give way to a hang-up.
#include "platform/record_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>

#include "platform/blocking_step.h"
#include "platform/descriptor_link.h"
#include "platform/dos_path.h"
#include "platform/errors.h"

namespace lintelkit {

namespace {

// What the lock waits share with the hang-up signal handler (static storage: a handler reaches
// nothing else).
struct LockWaitState {
  volatile sig_atomic_t waitingFd = -1;  // descriptor of the wait in progress, -1 when none
  volatile sig_atomic_t refuseFd = -1;   // a descriptor the waiting request cannot succeed on
  int refuseExclusive = -1;              // /dev/null read-only: an exclusive request fails on it
  int refuseShared = -1;                 // /dev/null write-only: a shared request fails on it
  int heldCount = 0;                     // locks held by this process now
};

LockWaitState& State() {
  static LockWaitState state;
  return state;
}

bool HangupArrived() { return ProcessHangupSignals().arrived != 0; }

// /dev/null opened without the one access the request needs (an exclusive lock needs write
// access, a shared one read access), so the request fails on it at once with EBADF. Opened
// once per process and kept.
int RefusingDescriptor(RecordLock::Mode mode) {
  LockWaitState& state = State();
  int& fd = mode == RecordLock::Mode::Exclusive ? state.refuseExclusive : state.refuseShared;
  if (fd < 0) fd = open("/dev/null", (mode == RecordLock::Mode::Exclusive ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
  return fd;
}

}  // namespace

RecordLock RecordLock::Acquire(std::string_view dosPath, int64_t offset, int64_t length, Mode mode) {
  if (HangupArrived()) {
    RecordLock lock;
    lock.hungUp_ = true;
    return lock;
  }
  return AcquireResolved(ResolveDosPath(dosPath), offset, length, mode);
}

RecordLock RecordLock::AcquireResolved(const std::string& linuxPath, int64_t offset, int64_t length, Mode mode) {
  return AcquireResolved(linuxPath, offset, length, mode, LockWaitStep{});
}

RecordLock RecordLock::AcquireResolved(const std::string& linuxPath, int64_t offset, int64_t length, Mode mode,
                                       const LockWaitStep& step) {
  RecordLock lock;
  if (HangupArrived()) {
    lock.hungUp_ = true;
    return lock;
  }
  lock.file_ = DosFile::OpenResolved(linuxPath, OpenKind::RecordsReadWrite);
  struct flock range;
  std::memset(&range, 0, sizeof range);
  range.l_type = mode == Mode::Exclusive ? F_WRLCK : F_RDLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(offset);
  range.l_len = static_cast<off_t>(length);

  LockWaitState& state = State();
  // Granted at once, the usual case: no wait, nothing to tell.
  if (fcntl(lock.file_.Descriptor(), F_OFD_SETLK, &range) == 0) {
    lock.held_ = true;
    ++state.heldCount;
    return lock;
  }
  // Someone else holds it: the wait is a blocking step (BeforeBlockingStep).
  if (errno == EAGAIN || errno == EACCES) BeforeBlockingStep();
  const int refuse = RefusingDescriptor(mode);
  const int command = step ? F_OFD_SETLK : F_OFD_SETLKW;
  for (int tries = 1;; ++tries) {
    // The handler replaces the descriptor by one the request fails on when the signal comes
    // between the test below and the moment the wait begins; during the wait it interrupts it.
    state.refuseFd = refuse;
    state.waitingFd = lock.file_.Descriptor();
    const bool hungUp = HangupArrived();
    const int result = hungUp ? -1 : fcntl(lock.file_.Descriptor(), command, &range);
    const int err = errno;
    state.waitingFd = -1;
    state.refuseFd = -1;
    if (hungUp || HangupArrived()) {
      lock.file_ = DosFile{};  // whatever the descriptor holds now, it goes
      lock.hungUp_ = true;
      return lock;
    }
    if (result == 0) {
      lock.held_ = true;
      ++state.heldCount;
      return lock;
    }
    if (err == EINTR) continue;  // another signal woke the wait: wait again
    if (step && (err == EAGAIN || err == EACCES)) {
      step(tries);  // another holds it: a step of the caller's wait, then the next try
      continue;
    }
    // A file opened read-only (the update will fail on its own) or a file system without
    // locks: go on unlocked rather than stop the door.
    if (err == EBADF || err == EINVAL || err == ENOLCK || err == EOPNOTSUPP) return lock;
    throw RuntimeError(ErrorNumberFromErrno(err),
                       "lock " + linuxPath + ": " + std::strerror(err));
  }
}

RecordLock::RecordLock(RecordLock&& other) noexcept
    : file_(std::move(other.file_)),
      held_(std::exchange(other.held_, false)),
      hungUp_(std::exchange(other.hungUp_, false)) {}

RecordLock& RecordLock::operator=(RecordLock&& other) noexcept {
  if (this != &other) {
    Release();
    file_ = std::move(other.file_);
    held_ = std::exchange(other.held_, false);
    hungUp_ = std::exchange(other.hungUp_, false);
  }
  return *this;
}

RecordLock::~RecordLock() {
  if (held_) --State().heldCount;
}

int64_t RecordLock::FileLength() const { return file_.IsOpen() ? file_.Length() : 0; }

void RecordLock::Release() {
  if (held_) --State().heldCount;
  held_ = false;
  if (file_.IsOpen()) {
    try {
      file_.Close();  // closing the descriptor ends the lock
    } catch (const RuntimeError&) {
      // Nothing was written through this descriptor; the lock is gone with it all the same.
    }
  }
}

int RecordLock::HeldCount() { return State().heldCount; }

void InterruptRecordLockWait() {
  LockWaitState& state = State();
  const int waiting = state.waitingFd;
  const int refuse = state.refuseFd;
  if (waiting >= 0 && refuse >= 0) dup2(refuse, waiting);
}

}  // namespace lintelkit

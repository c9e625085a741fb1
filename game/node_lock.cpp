// Advisory byte-range locks between the nodes that share the player file and the question counter.
#include "game/node_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/errors.h"

namespace trivolant {

NodeLock NodeLock::Acquire(std::string_view dosPath, int64_t offset, int64_t length) {
  NodeLock lock;
  lock.file_ = lintelkit::DosFile::Open(dosPath, lintelkit::OpenKind::RecordsReadWrite);
  struct flock range;
  std::memset(&range, 0, sizeof range);
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(offset);
  range.l_len = static_cast<off_t>(length);
  for (;;) {
    if (fcntl(lock.file_.Descriptor(), F_OFD_SETLKW, &range) == 0) {
      lock.held_ = true;
      return lock;
    }
    if (errno == EINTR) continue;  // a signal woke the wait: wait again
    // A file opened read-only (the update will fail on its own) or a file system without
    // locks: go on unlocked rather than stop the game.
    if (errno == EBADF || errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return lock;
    throw lintelkit::RuntimeError(lintelkit::ErrorNumberFromErrno(errno),
                                  "lock " + std::string(dosPath) + ": " + std::strerror(errno));
  }
}

int64_t NodeLock::FileLength() const { return file_.IsOpen() ? file_.Length() : 0; }

void NodeLock::Release() {
  held_ = false;
  if (file_.IsOpen()) file_.Close();  // closing the descriptor ends the lock
}

}  // namespace trivolant

// The game's locks between nodes: the platform's record locks, ending the call on a hang-up.
#include "game/node_lock.h"

#include "framework/door.h"
#include "platform/dos_path.h"

namespace trivolant {

NodeLock NodeLock::Acquire(std::string_view dosPath, int64_t offset, int64_t length, Mode mode) {
  NodeLock lock;
  lock.lock_ = lintelkit::RecordLock::Acquire(dosPath, offset, length, mode);
  if (lock.lock_.HungUp()) lintelkit::OnCarrierLost();
  return lock;
}

std::string LockFileFor(std::string_view dosPath) { return lintelkit::ResolveDosPath(dosPath) + ".lck"; }

}  // namespace trivolant

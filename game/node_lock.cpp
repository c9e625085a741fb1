// The game's locks between nodes: the platform's record locks, ending the call on a hang-up.
#include "game/node_lock.h"

#include "framework/door.h"
#include "game/game.h"

namespace trivolant {

NodeLock NodeLock::Acquire(std::string_view dosPath, int64_t offset, int64_t length, Mode mode) {
  NodeLock lock;
  lock.lock_ = lintelkit::RecordLock::Acquire(dosPath, offset, length, mode);
  if (lock.lock_.HungUp()) lintelkit::OnCarrierLost();
  return lock;
}

NodeLock LockPlayerRecords(int64_t offset, int64_t length, NodeLock::Mode mode) {
  return NodeLock::Acquire(game.settings.PlayerFile, offset, length, mode);
}
NodeLock LockAllPlayerRecords(NodeLock::Mode mode) { return LockPlayerRecords(0, kPlayerDataEnd, mode); }
NodeLock LockStandings() { return NodeLock::Acquire(game.settings.PlayerFile, kPlayerDataEnd, 1); }
NodeLock LockQuestionCounter() { return NodeLock::Acquire(game.settings.PlayerFile, kPlayerDataEnd + 1, 1); }

}  // namespace trivolant

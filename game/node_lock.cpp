// The game's locks between nodes: the platform's record locks, ending the call on a hang-up.
#include "game/node_lock.h"

#include "framework/door.h"
#include "game/game.h"
#include "platform/dos_path.h"

namespace trivolant {

// Only resolves the DOS name; the lock and the hang-up test are left to AcquireResolved, so both
// entry points end a lost call in the same way.
NodeLock NodeLock::Acquire(std::string_view dosPath, int64_t offset, int64_t length, Mode mode) {
  return AcquireResolved(lintelkit::ResolveDosPath(dosPath), offset, length, mode);
}

NodeLock NodeLock::AcquireResolved(const std::string& linuxPath, int64_t offset, int64_t length, Mode mode) {
  NodeLock lock;
  // In a call the wait goes in steps that watch the caller's line and time limit, whatever
  // kind of line it is (only a terminal that is the door's own sends a hang-up signal); a door
  // without a call (a tool, a test of the files alone) waits in the kernel.
  if (lintelkit::CallUnderWay()) {
    lock.lock_ = lintelkit::RecordLock::AcquireResolved(linuxPath, offset, length, mode, lintelkit::WaitForAnotherNode);
  } else {
    lock.lock_ = lintelkit::RecordLock::AcquireResolved(linuxPath, offset, length, mode);
  }
  if (lock.lock_.HungUp()) lintelkit::OnCarrierLost();
  return lock;
}

std::string PlayerFilePath() { return lintelkit::ResolveDosPath(game.settings.PlayerFile); }

NodeLock LockPlayerRecords(const std::string& playerFilePath, int64_t offset, int64_t length, NodeLock::Mode mode) {
  return NodeLock::AcquireResolved(playerFilePath, offset, length, mode);
}
// Covers bytes 0 to kPlayerDataEnd - 1 and stops just short of the standings and counter bytes, so
// it does not collide with LockStandings or LockQuestionCounter.
NodeLock LockAllPlayerRecords(const std::string& playerFilePath, NodeLock::Mode mode) {
  return LockPlayerRecords(playerFilePath, 0, kPlayerDataEnd, mode);
}
NodeLock LockStandings(const std::string& playerFilePath) {
  return NodeLock::AcquireResolved(playerFilePath, kPlayerDataEnd, 1);
}

NodeLock LockQuestionCounter() { return NodeLock::AcquireResolved(PlayerFilePath(), kPlayerDataEnd + 1, 1); }

}  // namespace trivolant

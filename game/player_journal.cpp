// The intent journal of several-record updates of the player file: written and synced before
// the records, replayed or discarded by the next node that takes a player-file lock.
#include "game/player_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/node_lock.h"
#include "platform/blocking_step.h"
#include "platform/errors.h"
#include "platform/fault_point.h"
#include "platform/owned_fd.h"

namespace trivolant {

namespace {

// The journal's layout: the 8-byte magic, a count byte, for each record its number (4 bytes,
// little-endian) and its 81 bytes, then the FNV-1a checksum of everything before it (8 bytes,
// little-endian). Anything else is a torn journal.

constexpr char kJournalMagic[8] = {'T', 'R', 'V', 'L', 'J', 'N', 'L', '1'};
constexpr size_t kJournalEntry = 4 + kPlayerRecordLength;

uint64_t Checksum(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char b : bytes) {
    hash ^= b;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string JournalPath(const std::string& playerFilePath) { return playerFilePath + ".jnl"; }

std::string EncodeJournal(const std::vector<JournalEntry>& entries) {
  std::string out(kJournalMagic, sizeof kJournalMagic);
  out += static_cast<char>(entries.size());
  for (const JournalEntry& e : entries) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((e.number >> (8 * i)) & 0xFF);
    out += e.bytes;
  }
  const uint64_t sum = Checksum(out);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((sum >> (8 * i)) & 0xFF);
  return out;
}

// The entries of a whole journal; empty for a torn or foreign one.
std::vector<JournalEntry> DecodeJournal(const std::string& bytes) {
  if (bytes.size() < sizeof kJournalMagic + 1 + 8 ||
      bytes.compare(0, sizeof kJournalMagic, kJournalMagic, sizeof kJournalMagic) != 0)
    return {};
  const size_t count = static_cast<unsigned char>(bytes[sizeof kJournalMagic]);
  if (bytes.size() != sizeof kJournalMagic + 1 + count * kJournalEntry + 8) return {};
  const size_t body = bytes.size() - 8;
  uint64_t sum = 0;
  for (int i = 0; i < 8; ++i) sum |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[body + i])) << (8 * i);
  if (sum != Checksum(std::string_view(bytes).substr(0, body))) return {};
  std::vector<JournalEntry> entries;
  for (size_t k = 0; k < count; ++k) {
    const size_t at = sizeof kJournalMagic + 1 + k * kJournalEntry;
    int64_t number = 0;
    for (int i = 0; i < 4; ++i) number |= static_cast<int64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    if (number < 1) return {};
    entries.push_back({number, bytes.substr(at + 4, kPlayerRecordLength)});
  }
  return entries;
}

[[noreturn]] void FailOn(int err, const std::string& what) {
  throw lintelkit::RuntimeError(lintelkit::ErrorNumberFromErrno(err), what + ": " + std::strerror(err));
}

void WriteAllAt(int fd, int64_t offset, std::string_view bytes, const std::string& what) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = pwrite(fd, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) FailOn(put < 0 ? errno : ENOSPC, what);
    done += static_cast<size_t>(put);
  }
}

void SyncOrFail(int fd, const std::string& what) {
  lintelkit::BeforeBlockingStep();
  if (fdatasync(fd) != 0 && errno != EINVAL) FailOn(errno, what);
}

}  // namespace

int64_t PlayerRecordOffset(int64_t number) { return (number - 1) * static_cast<int64_t>(kPlayerRecordLength); }

// Writes the journal and syncs it.
void WriteJournal(const std::string& playerFilePath, const std::vector<JournalEntry>& entries) {
  const std::string path = JournalPath(playerFilePath);
  lintelkit::OwnedFd journal(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!journal) FailOn(errno, "cannot write " + path);
  const int fd = journal.Get();
  try {
    const std::string bytes = EncodeJournal(entries);
    // Written in two parts so that a kill between them leaves a torn journal (tests stop here).
    WriteAllAt(fd, 0, std::string_view(bytes).substr(0, bytes.size() / 2), "cannot write " + path);
    lintelkit::FaultPoint("player-journal-half-written");
    WriteAllAt(fd, static_cast<int64_t>(bytes.size() / 2), std::string_view(bytes).substr(bytes.size() / 2),
               "cannot write " + path);
    SyncOrFail(fd, "cannot sync " + path);
  } catch (...) {
    journal.Reset();
    unlink(path.c_str());
    throw;
  }
}

// Writes the entries' records into the player file open on fd and syncs it; with a journal
// behind them, then removes the journal.
void ApplyJournal(int fd, const std::vector<JournalEntry>& entries, const std::string& playerFilePath,
                  bool journaled) {
  const std::string& path = playerFilePath;
  for (size_t k = 0; k < entries.size(); ++k) {
    if (k > 0) lintelkit::FaultPoint("player-swap-between-writes");
    WriteAllAt(fd, PlayerRecordOffset(entries[k].number), entries[k].bytes, "cannot write " + path);
  }
  // On the disk before the journal goes, and before the caller is told of the result.
  if (journaled) lintelkit::FaultPoint("player-swap-records-written");
  SyncOrFail(fd, "cannot sync " + path);
  if (journaled) unlink(JournalPath(playerFilePath).c_str());
}

// With the whole-file lock held: replays a whole journal left by a node that died, or drops a
// torn one. Tells the log either way.
void SettleJournalLocked(const std::string& playerFilePath) {
  const std::string journal = JournalPath(playerFilePath);
  if (access(journal.c_str(), F_OK) != 0) return;
  std::string bytes;
  {
    lintelkit::DosFile file = lintelkit::DosFile::OpenResolved(journal, lintelkit::OpenKind::RecordsRead);
    bytes.resize(static_cast<size_t>(file.Length()));
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  }
  const std::vector<JournalEntry> entries = DecodeJournal(bytes);
  if (entries.empty()) {
    unlink(journal.c_str());
    WriteLog("Player file: an unfinished update of another node was discarded");
    return;
  }
  lintelkit::DosFile players = lintelkit::DosFile::OpenResolved(playerFilePath, lintelkit::OpenKind::RecordsReadWrite);
  ApplyJournal(players.Descriptor(), entries, players.Path(), true);
  players.Close();
  WriteLog("Player file: an interrupted update of another node was completed");
}

// Settles a journal left behind, when there is one; costs one existence test otherwise.
void SettleJournal(const std::string& playerFilePath) {
  if (access(JournalPath(playerFilePath).c_str(), F_OK) != 0) return;
  NodeLock lock = LockAllPlayerRecords(playerFilePath);
  SettleJournalLocked(playerFilePath);
}

}  // namespace trivolant

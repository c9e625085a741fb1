// The intent journal of several-record updates of the player file (used by players.cpp only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trivolant {

// One record of an update: its number and its 81 new bytes.
struct JournalEntry {
  int64_t number;
  std::string bytes;
};

// Where record number n starts in the player file.
int64_t PlayerRecordOffset(int64_t number);

// An update that changes several records first writes them all, with their numbers and a
// checksum, to a journal beside the player file (its resolved name with ".jnl" added) and
// syncs it (WriteJournal); then writes the records and, once they are synced, removes the
// journal (ApplyJournal). A node killed at any moment leaves no journal (nothing or everything
// written), a torn one (no record written yet: it is discarded), or a whole one (replayed).
// All of it runs under the whole-file lock. Each takes the player file's path as the
// operation resolved it (PlayerFilePath), so the journal beside it is never searched for.
void WriteJournal(const std::string& playerFilePath, const std::vector<JournalEntry>& entries);
// Writes the entries' records into the player file open on fd at playerFilePath and syncs it;
// with journaled, then removes the journal.
void ApplyJournal(int fd, const std::vector<JournalEntry>& entries, const std::string& playerFilePath,
                  bool journaled);
// With the whole-file lock held: replays a whole journal left by a node that died, or drops a
// torn one, and tells the log either way. Costs one existence test when there is none.
void SettleJournalLocked(const std::string& playerFilePath);
// The same for a node about to take a lock of its own: takes the whole-file lock only when a
// journal is there.
void SettleJournal(const std::string& playerFilePath);

}  // namespace trivolant

// The player file: its 81-byte records, loading the players, creating a new one, the points
// ranking, and the locked read-change-write of one record or of several.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "text/numbers.h"
#include "game/game.h"
#include "game/node_lock.h"
#include "game/player_journal.h"
#include "platform/dos_path.h"
#include "platform/errors.h"
#include "platform/fault_point.h"

namespace trivolant {

using lintelkit::door;

namespace {

constexpr int32_t kMostRecords = 32767;  // Id and Place are short integers

std::string Padded(std::string_view text, size_t width) {
  std::string out(text.substr(0, std::min(text.size(), width)));
  out.resize(width, ' ');
  return out;
}

// The records of an open player file, read a block at a time as they are asked for: a scan
// over the whole file holds one block (809 records, 64 KiB) at a time, never the whole file,
// and a record asked for outside the block reads the block it lies in. Every read goes
// to the file as it is while the caller holds its lock; a view handed out is good until the
// next record is asked for.
class BlockedRecords final : public PlayerFileView::Source {
 public:
  explicit BlockedRecords(lintelkit::DosFile& file) : file_(file), length_(file.Length()) {}
  BlockedRecords(const BlockedRecords&) = delete;
  BlockedRecords& operator=(const BlockedRecords&) = delete;
  int64_t Records() const override { return length_ / static_cast<int64_t>(kPlayerRecordLength); }
  std::string_view Bytes(int64_t n) const override {
    if (n < 1 || (n - 1) * static_cast<int64_t>(kPlayerRecordLength) >= length_) return {};
    if (n < first_ || n >= first_ + count_) Load(n);
    if (n >= first_ + count_) return {};  // the file ended before it
    const size_t from = static_cast<size_t>(n - first_) * kPlayerRecordLength;
    return std::string_view(block_.get() + from, std::min(kPlayerRecordLength, got_ - from));
  }

 private:
  static constexpr int64_t kBlockRecords = 809;
  static constexpr size_t kBlockBytes = kBlockRecords * kPlayerRecordLength;
  void Load(int64_t n) const {
    if (!block_) block_ = std::make_unique_for_overwrite<char[]>(kBlockBytes);
    first_ = (n - 1) / kBlockRecords * kBlockRecords + 1;  // the ranking's records share the first block
    got_ = file_.ReadAt((first_ - 1) * static_cast<int64_t>(kPlayerRecordLength), block_.get(), kBlockBytes);
    count_ = static_cast<int64_t>((got_ + kPlayerRecordLength - 1) / kPlayerRecordLength);  // a partial one counts
  }
  lintelkit::DosFile& file_;
  int64_t length_;
  mutable std::unique_ptr<char[]> block_;  // made at the first read, not filled in advance
  mutable int64_t first_ = 0;              // the block's first record
  mutable int64_t count_ = 0;              // records (whole or partial) in the block
  mutable size_t got_ = 0;                 // bytes in the block
};

// The records the node holds (HeldPlayerRecords) as a source; a record it does not hold reads
// as behind the end.
class HeldRecords final : public PlayerFileView::Source {
 public:
  explicit HeldRecords(const HeldPlayerRecords& held) : held_(held) {}
  int64_t Records() const override { return held_.stamp.size / static_cast<int64_t>(kPlayerRecordLength); }
  std::string_view Bytes(int64_t n) const override {
    const auto at = held_.records.find(n);
    return at == held_.records.end() ? std::string_view() : std::string_view(at->second);
  }

 private:
  const HeldPlayerRecords& held_;
};

FileStamp StampOf(const struct stat& info) {
  auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), static_cast<int64_t>(info.st_size),
          ns(info.st_mtim), ns(info.st_ctim)};
}
FileStamp StampOfDescriptor(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 ? StampOf(info) : FileStamp{};
}

// Field offsets of the 81-byte record.
constexpr size_t kFirstAt = 2, kNameWidth = 15, kFullNameAt = 32, kFullNameWidth = 30;
constexpr size_t kPlaceAt = 68, kPointsAt = 76;

unsigned ByteAt(std::string_view bytes, size_t at) { return static_cast<unsigned char>(bytes[at]); }

// Every operation on the player file resolves its name once (PlayerFilePath) and passes the
// result to its lock and its opens: a name found, or a file just made, is not looked for again.
lintelkit::RecordFile OpenPlayers(const std::string& playerFilePath, lintelkit::OpenKind kind) {
  return lintelkit::RecordFile::OpenResolved(playerFilePath, kind, kPlayerRecordLength);
}

// The whole player file, read in one go under a shared lock: no update is half done while
// the file is read, and readers do not wait for each other.
std::string ReadPlayerFileAt(const std::string& playerFilePath) {
  SettleJournal(playerFilePath);
  NodeLock lock = LockAllPlayerRecords(playerFilePath, NodeLock::Mode::Shared);
  lintelkit::DosFile file = lintelkit::DosFile::OpenResolved(playerFilePath, lintelkit::OpenKind::RecordsRead);
  std::string bytes(static_cast<size_t>(file.Length()), '\0');
  bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  file.Close();
  return bytes;
}

// The caller's name as the record's FullName holds it: cut to the field's 30 characters.
// A name that was cut when its record was made is found again this way.
std::string CallerKey() {
  return lintelkit::TrimTrailingBlanks(CallerName().substr(0, 30));
}

// FullName made safe and without its trailing blanks equals key (compared in place).
bool IsCaller(const PlayerRecord& record, const std::string& key) {
  const std::string& name = record.FullName;
  auto safe = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F ? ' ' : c;
  };
  size_t end = name.size();
  while (end > 0 && safe(name[end - 1]) == ' ') --end;
  if (end != key.size()) return false;
  for (size_t i = 0; i < end; ++i)
    if (safe(name[i]) != key[i]) return false;
  return true;
}

// The caller's values from his record, which stands at record number `number` of the file.
void TakeAsCurrent(const PlayerRecord& record, int64_t number, float place) {
  CurrentPlayerValues& c = game.CurrentPlayer;
  c.RecordNumber = static_cast<float>(number);
  c.LastPlayed = lintelkit::TrimTrailingBlanks(record.LastPlayed);
  c.Place = place;
  c.TimesChallenged = record.TimesChallenged;
  c.TimesLost = record.TimesLost;
  c.Points = static_cast<float>(record.Points);
  c.Sex = lintelkit::TrimTrailingBlanks(record.Sex);
  game.NewPlayer = false;
}

// A table entry: the record as read, with Id set to where it stands in the file, so that
// every later update goes to that record whatever its own Id field says.
// Names another node or program wrote enter the table made safe to show and to write out.
PlayerRecord TableEntry(PlayerRecord record, int64_t number) {
  PlayerRecord entry = WithSafeNames(std::move(record));
  entry.Id = static_cast<int16_t>(number);
  return entry;
}

// Writes unused records first..last (the layout of a new file).
void WriteUnusedRecords(lintelkit::RecordFile& file, int64_t first, int64_t last) {
  for (int64_t n = first; n <= last; ++n)
    file.WriteRecord(n, EncodePlayerRecord(UnusedPlayerRecord(static_cast<int32_t>(n))));
}

// A new player file of 500 unused records. Under the whole-file lock, so that two nodes
// meeting a missing file at once make it once; returns whether this node made it.
bool CreatePlayerFile(const std::string& playerFilePath) {
  NodeLock lock = LockAllPlayerRecords(playerFilePath);
  if (lock.FileLength() != 0) return false;  // another node made it meanwhile
  auto file = OpenPlayers(playerFilePath, lintelkit::OpenKind::RecordsReadWrite);
  WriteUnusedRecords(file, 1, kNewPlayerFileRecords);
  file.Close();
  return true;
}

// The pyramid game's table: entry k is the player whose record holds Place k (a later record
// with the same Place replaces an earlier one); the scan ends at the first unused record.
// Returns the caller's record number, 0 when not met. holders, when given, gets the bytes of
// every record that holds a place.
int64_t FillPyramidTable(const PlayerFileView& view, std::map<int64_t, std::string>* holders = nullptr) {
  const std::string key = CallerKey();
  int64_t caller = 0;
  for (int64_t n = 1; n <= view.Records(); ++n) {
    if (view.IsUnused(n)) {
      game.FirstFree = static_cast<int32_t>(n);
      break;
    }
    if (const int16_t place = view.Place(n); place >= 1 && place <= 28) {
      game.PlayerTable[place] = TableEntry(view(n), n);
      if (holders) (*holders)[n] = std::string(view.Bytes(n));
    }
    if (view.HoldsName(n, key)) caller = n;
  }
  return caller;
}

// The points game's ranking of the first 300 players, sorted, and the table in that order.
// Returns the caller's rank (0 when not among them) and, in lateCaller, the record number of a
// caller who stands behind the ranked players.
// wholeScan false: the scan ends once the ranking is full (the refresh before a challenge needs
// no more: FirstFree then keeps its value, and the caller is found by LocateCaller).
int FillPointsTable(const PlayerFileView& view, int64_t& lateCaller, bool wholeScan = true) {
  const std::string key = CallerKey();
  int count = 0;
  lateCaller = 0;
  for (int64_t n = 1; n <= view.Records(); ++n) {
    if (view.IsUnused(n)) {
      game.FirstFree = static_cast<int32_t>(n);
      break;
    }
    // The ranking holds the first 300 players; the scan goes on behind them so that a caller
    // whose record lies further back is still recognised (and the first unused record found).
    if (count < kRankingListSize) {
      ++count;
      game.RankingList[count] = {static_cast<float>(view.Points(n)), static_cast<float>(n)};
    } else if (!wholeScan) {
      break;
    } else if (view.HoldsName(n, key)) {
      lateCaller = n;
    }
  }
  return count;
}

int SortedPointsTable(const PlayerFileView& view, int count, int64_t& callerRecord) {
  if (count == 0) {
    game.RankingList[1] = {0, 1};
    count = 1;
  }
  game.RankingCount = count;
  SortByPoints(game.RankingList, count);
  int callerRank = 0;
  const std::string key = CallerKey();
  for (int i = 1; i <= count; ++i) {
    const auto number = lintelkit::RoundHalfEven(game.RankingList[i].RecordNumber);
    // Decoded into the entry itself (its strings' storage reused), then made a table entry
    // in place: what TableEntry does, without a copy of the record.
    PlayerRecord& entry = game.PlayerTable[i];
    DecodePlayerRecordInto(view.Bytes(number), entry);
    if (IsCaller(entry, key)) {
      callerRank = i;
      callerRecord = number;
    }
    MakeNamesSafe(entry);
    entry.Id = static_cast<int16_t>(number);
  }
  return callerRank;
}

// A record whose own Id disagrees with where it stands is repaired as it is written.
void RepairId(PlayerRecord& record, int64_t number) {
  if (record.Id == number) return;
  WriteLog("Player record " + lintelkit::BareForm(number) + " held Id " +
           lintelkit::BareForm(record.Id) + ": repaired");
  record.Id = static_cast<int16_t>(number);
}

}  // namespace

std::string_view PlayerFileView::Bytes(int64_t n) const {
  if (source_) return source_->Bytes(n);
  if (n < 1) return {};
  const size_t at = static_cast<size_t>(n - 1) * kPlayerRecordLength;
  if (at >= bytes_.size()) return {};
  return bytes_.substr(at, kPlayerRecordLength);
}

PlayerRecord PlayerFileView::operator()(int64_t n) const { return DecodePlayerRecord(Bytes(n)); }

// Each test reads the bytes in place when the record is whole; a short one (a partial last
// record, or none behind the end) is decoded, so that it reads as padded with NUL bytes.
bool PlayerFileView::IsUnused(int64_t n) const {
  const std::string_view bytes = Bytes(n);
  if (bytes.size() < kPlayerRecordLength) return IsUnusedRecord((*this)(n));
  return std::memcmp(bytes.data() + kFirstAt, kEmptyName, kNameWidth) == 0;
}

bool PlayerFileView::EndsUsedRun(int64_t n) const {
  const std::string_view bytes = Bytes(n);
  if (bytes.size() < kPlayerRecordLength) {
    const std::string first = (*this)(n).First;
    return first == kEmptyName || first.find_first_not_of('\0') == std::string::npos;
  }
  const char* first = bytes.data() + kFirstAt;
  return std::memcmp(first, kEmptyName, kNameWidth) == 0 ||
         std::all_of(first, first + kNameWidth, [](char c) { return c == '\0'; });
}

bool PlayerFileView::HoldsName(int64_t n, std::string_view name) const {
  const std::string_view bytes = Bytes(n);
  if (bytes.size() < kPlayerRecordLength) return lintelkit::TrimTrailingBlanks((*this)(n).FullName) == name;
  // The field with its trailing blanks removed equals name: name's bytes, then only blanks
  // (a name that ends in a blank is never equal, the trim having removed it).
  if (name.size() > kFullNameWidth || (!name.empty() && name.back() == ' ')) return false;
  const char* field = bytes.data() + kFullNameAt;
  if (std::memcmp(field, name.data(), name.size()) != 0) return false;
  return std::all_of(field + name.size(), field + kFullNameWidth, [](char c) { return c == ' '; });
}

int16_t PlayerFileView::Place(int64_t n) const {
  const std::string_view bytes = Bytes(n);
  if (bytes.size() < kPlayerRecordLength) return (*this)(n).Place;
  return static_cast<int16_t>(ByteAt(bytes, kPlaceAt) | ByteAt(bytes, kPlaceAt + 1) << 8);
}

int32_t PlayerFileView::Points(int64_t n) const {
  const std::string_view bytes = Bytes(n);
  if (bytes.size() < kPlayerRecordLength) return (*this)(n).Points;
  return static_cast<int32_t>(ByteAt(bytes, kPointsAt) | ByteAt(bytes, kPointsAt + 1) << 8 |
                              ByteAt(bytes, kPointsAt + 2) << 16 | ByteAt(bytes, kPointsAt + 3) << 24);
}

std::string EncodePlayerRecord(const PlayerRecord& r) {
  std::string bytes(kPlayerRecordLength, '\0');
  lintelkit::PutShort(bytes, 0, r.Id);
  // Every record the door writes holds its names made safe, whoever wrote them first.
  lintelkit::PutFixedText(bytes, 2, 15, SafeText(r.First));
  lintelkit::PutFixedText(bytes, 17, 15, SafeText(r.Last));
  lintelkit::PutFixedText(bytes, 32, 30, SafeText(r.FullName));
  lintelkit::PutFixedText(bytes, 62, 6, r.LastPlayed);
  lintelkit::PutShort(bytes, 68, r.Place);
  lintelkit::PutShort(bytes, 70, r.TimesChallenged);
  lintelkit::PutShort(bytes, 72, r.TimesLost);
  lintelkit::PutShort(bytes, 74, 0);
  lintelkit::PutLong(bytes, 76, r.Points);
  lintelkit::PutFixedText(bytes, 80, 1, r.Sex);
  return bytes;
}

void DecodePlayerRecordInto(std::string_view input, PlayerRecord& r) {
  // Decoded where the bytes stand; a short record reads as if padded with NUL bytes. The
  // fields' strings are filled where they are, so a record decoded over another one reuses
  // their storage.
  auto byte = [&input](size_t at) -> unsigned {
    return at < input.size() ? static_cast<unsigned char>(input[at]) : 0u;
  };
  auto text = [&input](std::string& field, size_t at, size_t width) {
    if (at + width <= input.size()) {
      field.assign(input.data() + at, width);  // a whole record: the field as it stands
      return;
    }
    const size_t have = at < input.size() ? input.size() - at : 0;
    field.assign(input.data() + (have ? at : 0), have);
    field.resize(width, '\0');
  };
  auto shortAt = [&byte](size_t at) { return static_cast<int16_t>(byte(at) | byte(at + 1) << 8); };
  r.Id = shortAt(0);
  text(r.First, 2, 15);
  text(r.Last, 17, 15);
  text(r.FullName, 32, 30);
  text(r.LastPlayed, 62, 6);
  r.Place = shortAt(68);
  r.TimesChallenged = shortAt(70);
  r.TimesLost = shortAt(72);
  r.Reserved = shortAt(74);
  r.Points = static_cast<int32_t>(byte(76) | byte(77) << 8 | byte(78) << 16 | byte(79) << 24);
  text(r.Sex, 80, 1);
}

PlayerRecord DecodePlayerRecord(std::string_view input) {
  PlayerRecord r;
  DecodePlayerRecordInto(input, r);
  return r;
}

PlayerRecord UnusedPlayerRecord(int32_t number) {
  PlayerRecord r;
  r.Id = static_cast<int16_t>(number);
  r.First = kEmptyName;
  r.Last = kEmptyName;
  r.FullName = Padded(kEmptyName, 30);
  r.LastPlayed = "000000";
  r.Sex = " ";
  return r;
}

bool IsUnusedRecord(const PlayerRecord& record) { return record.First == kEmptyName; }

void ClearPlayerTable() {
  static const PlayerRecord cleared = [] {
    PlayerRecord entry;
    entry.First = std::string(15, ' ');
    entry.Last = kEmptyName;
    entry.FullName = std::string(30, ' ');
    entry.LastPlayed = std::string(6, ' ');
    entry.Sex = " ";
    return entry;
  }();
  for (auto& entry : game.PlayerTable) entry = cleared;  // copies into the strings' own storage
}

void LoadPlayers() { LoadPlayers(PlayerFilePath()); }

namespace {

// Reads the whole player file (open under the shared lock) into the tables as the classic load
// does, and keeps what the standings are made of (HeldPlayerRecords) for the rebuild.
void ScanPlayers(lintelkit::DosFile& file) {
  ++game.PlayerFileScans;
  const BlockedRecords source(file);
  const PlayerFileView view(source);
  HeldPlayerRecords held;
  held.points = PointsGame();
  held.stamp = StampOfDescriptor(file.Descriptor());
  if (PointsGame()) {
    int64_t lateCaller = 0;
    const int count = FillPointsTable(view, lateCaller);
    lintelkit::ShowText("Sorting Points!", {.row = 12, .centre = true, .codes = true});
    int64_t callerRecord = 0;
    const int rank = SortedPointsTable(view, count, callerRecord);
    if (rank > 0) {
      TakeAsCurrent(view(callerRecord), callerRecord, static_cast<float>(rank));
      held.caller = callerRecord;
    } else if (lateCaller > 0) {
      // A caller behind the ranked players stands just below them.
      TakeAsCurrent(view(lateCaller), lateCaller, static_cast<float>(game.RankingCount + 1));
      held.caller = lateCaller;
    }
    held.rankedCount = count;
    for (int64_t n = 1; n <= count + 1 && n <= view.Records(); ++n) held.records[n] = std::string(view.Bytes(n));
  } else if (const int64_t caller = FillPyramidTable(view, &held.records); caller > 0) {
    const PlayerRecord record = view(caller);
    TakeAsCurrent(record, caller, record.Place);
    held.caller = caller;
  }
  held.firstFree = game.FirstFree;
  for (const int64_t n : {held.caller, static_cast<int64_t>(held.firstFree)})
    if (n > 0 && n <= view.Records()) held.records[n] = std::string(view.Bytes(n));
  held.valid = true;
  game.heldPlayers = std::move(held);
}

// Whether the records the node holds are the file's now (open under the shared lock): its
// stamp as the node last saw it, and every held record as held. The second test catches a
// write of another node in the same tick of the file system's clock as the node's own, which
// leaves the times as they were.
bool HeldRecordsCurrent(lintelkit::DosFile& file) {
  const HeldPlayerRecords& held = game.heldPlayers;
  if (!held.valid || held.points != PointsGame() || held.caller == 0) return false;
  if (StampOfDescriptor(file.Descriptor()) != held.stamp) return false;
  std::string now;
  for (auto run = held.records.begin(); run != held.records.end();) {
    // A run of consecutive records is read in one go.
    auto end = std::next(run);
    while (end != held.records.end() && end->first == std::prev(end)->first + 1) ++end;
    const int64_t first = run->first, count = std::prev(end)->first - first + 1;
    now.resize(static_cast<size_t>(count) * kPlayerRecordLength);
    now.resize(file.ReadAt((first - 1) * static_cast<int64_t>(kPlayerRecordLength), now.data(), now.size()));
    for (; run != end; ++run) {
      const size_t at = static_cast<size_t>(run->first - first) * kPlayerRecordLength;
      if (at >= now.size() || std::string_view(now).substr(at, kPlayerRecordLength) != run->second) return false;
    }
  }
  return true;
}

// The tables as ScanPlayers makes them, from the records the node holds.
void TablesFromHeld() {
  const HeldPlayerRecords& held = game.heldPlayers;
  const HeldRecords source(held);
  const PlayerFileView view(source);
  game.FirstFree = held.firstFree;
  if (held.points) {
    int64_t lateCaller = 0;
    const int count = FillPointsTable(view, lateCaller, false);
    lintelkit::ShowText("Sorting Points!", {.row = 12, .centre = true, .codes = true});
    int64_t callerRecord = 0;
    const int rank = SortedPointsTable(view, count, callerRecord);
    if (rank > 0) {
      TakeAsCurrent(view(callerRecord), callerRecord, static_cast<float>(rank));
    } else {
      TakeAsCurrent(view(held.caller), held.caller, static_cast<float>(game.RankingCount + 1));
    }
    return;
  }
  for (const auto& [n, bytes] : held.records) {
    if (held.firstFree > 0 && n >= held.firstFree) break;  // behind the used run
    if (const int16_t place = view.Place(n); place >= 1 && place <= 28) game.PlayerTable[place] = TableEntry(view(n), n);
  }
  const PlayerRecord record = view(held.caller);
  TakeAsCurrent(record, held.caller, record.Place);
}

// After the node's own write of records under the exclusive lock: the held records follow it
// when the file was as the node last saw it just before the write (before), and are given up
// otherwise. after: the file's stamp once written.
void FollowOwnWrite(const FileStamp& before, const FileStamp& after, const std::vector<JournalEntry>& written) {
  HeldPlayerRecords& held = game.heldPlayers;
  if (!held.valid) return;
  if (before != held.stamp) {
    held.valid = false;
    return;
  }
  held.stamp = after;
  for (const JournalEntry& entry : written) {
    const PlayerFileView record(entry.bytes);
    const int16_t place = record.Place(1);
    const bool placeHolder = !held.points && place >= 1 && place <= 28 &&
                             (held.firstFree == 0 || entry.number < held.firstFree);
    if (held.records.count(entry.number) || placeHolder) held.records[entry.number] = entry.bytes;
  }
}

void LoadPlayersFrom(const std::string& playerFilePath, bool mayUseHeld) {
  auto& call = door.call;
  lintelkit::ClearScreen(0);
  lintelkit::ShowText("Hold on a second while I get the other players",
                      {.colour = 11, .row = 10, .newLine = true, .centre = true, .codes = true});

  // A caller the board calls SYSOP plays under the configuration's sysop name, when there is one.
  const std::string sysop = lintelkit::UpperCase(lintelkit::TrimBlanks(call.SysopName));
  if (!sysop.empty() && (lintelkit::TrimTrailingBlanks(call.UserName) == "SYSOP" ||
                         lintelkit::TrimTrailingBlanks(call.FirstName) == "SYSOP"))
    call.UserName = sysop;

  game.NewPlayer = true;
  game.FirstFree = 0;
  ClearPlayerTable();

  bool missing = !lintelkit::LinuxFileExists(playerFilePath);
  if (!missing) {
    auto probe = OpenPlayers(playerFilePath, lintelkit::OpenKind::RecordsRead);
    missing = probe.FileLength() == 0;  // an empty file holds no records: made anew
    probe.Close();
  }
  if (missing) {
    lintelkit::ShowText("Creating new Users File",
                        {.newLine = true, .centre = true, .codes = true});
    if (CreatePlayerFile(playerFilePath)) game.PlayerFileCreated = true;
    game.heldPlayers.valid = false;
  }

  // Under the shared lock: no update is half done while the file is read, and readers do not
  // wait for each other.
  SettleJournal(playerFilePath);
  NodeLock lock = LockAllPlayerRecords(playerFilePath, NodeLock::Mode::Shared);
  lintelkit::DosFile file = lintelkit::DosFile::OpenResolved(playerFilePath, lintelkit::OpenKind::RecordsRead);
  if (mayUseHeld && HeldRecordsCurrent(file)) {
    TablesFromHeld();
  } else {
    ScanPlayers(file);
  }
  file.Close();
}

}  // namespace

void LoadPlayers(const std::string& playerFilePath) { LoadPlayersFrom(playerFilePath, false); }

void ReloadPlayersForStandings(const std::string& playerFilePath) { LoadPlayersFrom(playerFilePath, true); }

void RefreshPlayers() {
  if (game.NewPlayer) return;
  const int32_t firstFree = game.FirstFree;
  ClearPlayerTable();
  int32_t self = 0;
  PlayerRecord mine;
  float place = 0;
  // Under the shared lock, a block at a time: the points game's ranking needs only the first
  // 300 players and the caller's own record (the rest of the file only when the caller must be
  // searched for); the pyramid's places are looked for in the whole used run.
  const std::string playerFilePath = PlayerFilePath();
  SettleJournal(playerFilePath);
  NodeLock lock = LockAllPlayerRecords(playerFilePath, NodeLock::Mode::Shared);
  lintelkit::DosFile file = lintelkit::DosFile::OpenResolved(playerFilePath, lintelkit::OpenKind::RecordsRead);
  const BlockedRecords source(file);
  const PlayerFileView view(source);
  self = LocateCaller(view);
  mine = view(self);
  if (PointsGame()) {
    int64_t lateCaller = 0;
    const int count = FillPointsTable(view, lateCaller, false);
    int64_t unused = 0;
    SortedPointsTable(view, count, unused);
    place = static_cast<float>(game.RankingCount + 1);
    for (int i = 1; i <= game.RankingCount; ++i)
      if (lintelkit::RoundHalfEven(game.RankingList[i].RecordNumber) == self) place = static_cast<float>(i);
  } else {
    FillPyramidTable(view);
    place = mine.Place;
  }
  file.Close();
  if (game.FirstFree == 0) game.FirstFree = firstFree;
  if (self == 0) return;  // no longer in the file: his values are left as they were
  CurrentPlayerValues& c = game.CurrentPlayer;
  c.Place = place;
  c.TimesChallenged = mine.TimesChallenged;
  c.TimesLost = mine.TimesLost;
  c.Points = static_cast<float>(mine.Points);
}

std::string ReadPlayerFile() { return ReadPlayerFileAt(PlayerFilePath()); }

void CreatePlayer() {
  auto& call = door.call;
  if (call.FirstName.empty()) call.FirstName = lintelkit::UpperCase(call.SysopFirstName);
  if (lintelkit::UpperCase(game.PlayerLastName) == "SYSOP" &&
      !lintelkit::TrimBlanks(call.SysopLastName).empty())
    game.PlayerLastName = lintelkit::UpperCase(call.SysopLastName);
  lintelkit::ShowText("Welcome to Trivolant",
                      {.colour = 12, .row = 5, .centre = true, .codes = true});

  // The record is claimed under the whole-file lock: the first unused record is looked for
  // again there, so two nodes never take the same one. A full file grows by a block of
  // unused records; nobody's record is ever overwritten.
  const std::string playerFilePath = PlayerFilePath();
  NodeLock lock = LockAllPlayerRecords(playerFilePath);
  SettleJournalLocked(playerFilePath);
  // The first unused record moves: what the node holds for the standings is read again.
  game.heldPlayers.valid = false;
  auto file = OpenPlayers(playerFilePath, lintelkit::OpenKind::RecordsReadWrite);
  lintelkit::DosFile reader = lintelkit::DosFile::OpenResolved(playerFilePath, lintelkit::OpenKind::RecordsRead);
  const BlockedRecords source(reader);
  const PlayerFileView view(source);
  const std::string key = CallerKey();
  const int64_t records = view.Records();
  int64_t r = 0;
  for (int64_t n = 1; n <= records; ++n) {
    if (view.IsUnused(n)) {
      r = n;
      break;
    }
    if (view.HoldsName(n, key)) {  // another node created this caller a moment ago
      const PlayerRecord existing = view(n);
      file.Close();
      if (n <= kPlayerTableSize && !PointsGame()) game.PlayerTable[n] = TableEntry(existing, n);
      TakeAsCurrent(existing, n, existing.Place);
      return;
    }
  }
  if (r == 0) {
    r = records + 1;
    if (r > kMostRecords)
      throw lintelkit::RuntimeError(lintelkit::kBadRecordNumber,
                                    "player file " + game.settings.PlayerFile + " is full");
    WriteUnusedRecords(file, r, std::min<int64_t>(records + kNewPlayerFileRecords, kMostRecords));
  }
  PlayerRecord record;
  record.Id = static_cast<int16_t>(r);
  // The caller's names as the game keeps them: made safe, the call record's bytes untouched.
  record.First = Padded(SafeText(call.FirstName), 15);
  record.Last = Padded(SafeText(game.PlayerLastName), 15);
  record.FullName = Padded(CallerName(), 30);
  record.LastPlayed = "000000";
  record.Place = static_cast<int16_t>(r);
  record.Sex = Padded(game.CurrentPlayer.Sex, 1);
  file.WriteRecord(r, EncodePlayerRecord(record));
  file.Close();
  lock.Release();

  game.FirstFree = static_cast<int32_t>(r);
  game.JoinedThisCall = true;
  if (r <= kPlayerTableSize) game.PlayerTable[r] = record;
  TakeAsCurrent(record, r, static_cast<float>(r));
}

void SortByPoints(RankingTable& list, int count) {
  if (count < 1) return;
  // Pairs already in order, highest first (equal points side by side), are left as they are
  // by every step below, which exchanges only where a higher value stands behind a lower one:
  // the sort has nothing to do, and its splits would take a quadratic time to find so.
  bool ordered = true;
  for (int k = 1; k < count && ordered; ++k) ordered = !(list[k].Points < list[k + 1].Points);
  if (ordered) return;
  auto points = [&](int k) { return list[k].Points; };
  auto exchange = [&](int a, int b) { std::swap(list[a], list[b]); };
  std::vector<std::pair<int, int>> stack;
  stack.push_back({1, count});
  int low = 1, high = count;
  for (;;) {
    // Small part: insertion sort, or take the next part off the stack.
    if (high - low < 9) {
      if (high == low) {
        std::tie(low, high) = stack.back();
        stack.pop_back();
        if (stack.empty()) return;
        continue;
      }
      for (int a = low + 1; a <= high; ++a)
        for (int k = a - 1; k >= low; --k)
          if (points(k) < points(k + 1)) exchange(k, k + 1);
    }
    // Split.
    int i = low, j = high;
    do {
      if (points(i) < points(j)) {
        exchange(i, j);
        for (;;) {
          ++i;
          if (i >= j) break;
          if (points(j) > points(i)) {
            exchange(i, j);
            break;
          }
        }
      }
      --j;
    } while (i < j);
    ++j;
    if (i - low < high - j) {
      stack.push_back({j, high});
      high = i;
    } else {
      stack.push_back({low, i});
      low = j;
    }
  }
}

void UpdatePlayerRecord(int32_t number, const std::function<void(PlayerRecord&)>& change) {
  const std::string playerFilePath = PlayerFilePath();
  SettleJournal(playerFilePath);
  NodeLock lock = LockPlayerRecords(playerFilePath, PlayerRecordOffset(number), kPlayerRecordLength);
  auto file = OpenPlayers(playerFilePath, lintelkit::OpenKind::RecordsReadWrite);
  PlayerRecord record = DecodePlayerRecord(file.ReadRecord(number));
  change(record);
  RepairId(record, number);
  file.WriteRecord(number, EncodePlayerRecord(record));
  file.Close();
  // Only this record is locked, so another node may write another one at the same moment:
  // what the node holds for the standings is read again.
  game.heldPlayers.valid = false;
}

void UpdatePlayerRecords(const std::function<std::vector<int32_t>(PlayerFileView)>& choose,
                         const std::function<void(std::vector<PlayerRecord>&)>& change) {
  // The caller reads what led to the update (his result, his choice) while it is written.
  lintelkit::FlushCallerOutput();
  const std::string playerFilePath = PlayerFilePath();
  NodeLock lock = LockAllPlayerRecords(playerFilePath);
  SettleJournalLocked(playerFilePath);
  lintelkit::DosFile file = lintelkit::DosFile::OpenResolved(playerFilePath, lintelkit::OpenKind::RecordsReadWrite);
  const BlockedRecords source(file);
  const PlayerFileView view(source);
  const std::vector<int32_t> numbers = choose(view);
  if (numbers.empty()) return;
  std::vector<PlayerRecord> records;
  for (const int32_t n : numbers) {
    if (n < 1) throw lintelkit::RuntimeError(lintelkit::kBadRecordNumber, "player record 0");
    records.push_back(view(n));
  }
  change(records);
  std::vector<JournalEntry> entries;
  for (size_t k = 0; k < numbers.size(); ++k) {
    RepairId(records[k], numbers[k]);
    entries.push_back({numbers[k], EncodePlayerRecord(records[k])});
  }
  const bool journaled = entries.size() > 1;
  const FileStamp before = StampOfDescriptor(file.Descriptor());
  if (journaled) {
    WriteJournal(playerFilePath, entries);
    lintelkit::FaultPoint("player-journal-written");
  }
  ApplyJournal(file.Descriptor(), entries, file.Path(), journaled);
  FollowOwnWrite(before, StampOfDescriptor(file.Descriptor()), entries);
  file.Close();
}

int32_t FindPlayerRecord(const PlayerFileView& record, int32_t remembered, std::string_view name) {
  auto holds = [&record, &name](int32_t n) { return !record.EndsUsedRun(n) && record.HoldsName(n, name); };
  if (remembered >= 1 && remembered <= kMostRecords && holds(remembered)) return remembered;
  if (name.empty()) return 0;
  int32_t found = 0;
  for (int32_t n = 1; n <= kMostRecords; ++n) {
    if (record.EndsUsedRun(n)) break;
    if (record.HoldsName(n, name)) found = n;  // the last one met, as the load meets a name held twice
  }
  return found;
}

int32_t LocatePlayerRecord(const PlayerFileView& record, int32_t remembered, std::string_view name) {
  const int32_t found = FindPlayerRecord(record, remembered, name);
  if (found == remembered && found > 0) return found;
  const std::string who = std::string(name) + " (record " + lintelkit::BareForm(remembered) + ")";
  WriteLog(found > 0 ? "Player " + who + " now stands at record " + lintelkit::BareForm(found)
                     : "Player " + who + " is no longer in the player file: not written");
  return found;
}

int32_t LocateCaller(const PlayerFileView& record) {
  const auto remembered = static_cast<int32_t>(lintelkit::RoundHalfEven(game.CurrentPlayer.RecordNumber));
  const int32_t found = LocatePlayerRecord(record, remembered, CallerKey());
  game.CurrentPlayer.RecordNumber = static_cast<float>(found);  // later writes of the call follow it
  return found;
}

bool MarkPlayed() {
  // Under the whole-file lock, so that the caller is looked for in the file as it is now: the
  // sysop's tool may have moved his record, or removed him, since he was loaded. A record that
  // holds today's date already was stamped by another call of his (on another node) since this
  // one passed the once-a-day rule: the day is taken, unless the sysop may play again.
  bool taken = false;
  UpdatePlayerRecords(
      [&taken](const PlayerFileView& record) {
        const int32_t number = LocateCaller(record);
        if (number == 0) return std::vector<int32_t>{};
        taken = record(number).LastPlayed == game.TodayStamp &&
                !(SysopMayReplay() && lintelkit::CallerIsSysop());
        return taken ? std::vector<int32_t>{} : std::vector<int32_t>{number};
      },
      [](std::vector<PlayerRecord>& records) { records[0].LastPlayed = game.TodayStamp; });
  return !taken;
}

}  // namespace trivolant

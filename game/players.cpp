// The player file: its 81-byte records, loading the players, creating a new one, the points
// ranking, and the locked read-change-write of a record.
#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dropfiles/numbers.h"
#include "game/game.h"
#include "game/node_lock.h"
#include "platform/dos_path.h"

namespace trivolant {

using lintelkit::door;

namespace {

constexpr int32_t kMostRecords = 32767;  // Id and Place are short integers

std::string Padded(std::string_view text, size_t width) {
  std::string out(text.substr(0, std::min(text.size(), width)));
  out.resize(width, ' ');
  return out;
}

// Records 1.. of the file: how many whole records it holds.
int64_t WholeRecords(const lintelkit::RecordFile& file) {
  return file.FileLength() / static_cast<int64_t>(kPlayerRecordLength);
}

lintelkit::RecordFile OpenPlayers(lintelkit::OpenKind kind) {
  return lintelkit::RecordFile::Open(game.settings.PlayerFile, kind, kPlayerRecordLength);
}

// The caller's name as the record's FullName holds it: cut to the field's 30 characters.
// A name that was cut when its record was made is found again this way.
std::string CallerKey() {
  return lintelkit::TrimTrailingBlanks(CallerName().substr(0, 30));
}

bool IsCaller(const PlayerRecord& record) {
  return lintelkit::TrimTrailingBlanks(record.FullName) == CallerKey();
}

void TakeAsCurrent(const PlayerRecord& record, float place) {
  CurrentPlayerValues& c = game.CurrentPlayer;
  c.RecordNumber = record.Id;
  c.LastPlayed = lintelkit::TrimTrailingBlanks(record.LastPlayed);
  c.Place = place;
  c.TimesChallenged = record.TimesChallenged;
  c.TimesLost = record.TimesLost;
  c.Points = static_cast<float>(record.Points);
  c.Sex = lintelkit::TrimTrailingBlanks(record.Sex);
  game.NewPlayer = false;
}

// Writes unused records first..last (the layout of a new file).
void WriteUnusedRecords(lintelkit::RecordFile& file, int64_t first, int64_t last) {
  for (int64_t n = first; n <= last; ++n)
    file.WriteRecord(n, EncodePlayerRecord(UnusedPlayerRecord(static_cast<int32_t>(n))));
}

// A new player file of 500 unused records. Under the whole-file lock, so that two nodes
// meeting a missing file at once make it once; returns whether this node made it.
bool CreatePlayerFile() {
  NodeLock lock = NodeLock::WholeFile(game.settings.PlayerFile);
  if (lock.FileLength() != 0) return false;  // another node made it meanwhile
  auto file = OpenPlayers(lintelkit::OpenKind::RecordsReadWrite);
  WriteUnusedRecords(file, 1, kNewPlayerFileRecords);
  file.Close();
  return true;
}

void ScanPyramidGame() {
  auto file = OpenPlayers(lintelkit::OpenKind::RecordsRead);
  const int64_t records = WholeRecords(file);
  for (int64_t n = 1; n <= records; ++n) {
    const PlayerRecord record = DecodePlayerRecord(file.ReadRecord(n));
    if (IsUnusedRecord(record)) {
      game.FirstFree = static_cast<int32_t>(n);
      break;
    }
    if (record.Place >= 1 && record.Place <= 28) game.PlayerTable[record.Place] = record;
    if (IsCaller(record)) TakeAsCurrent(record, record.Place);
  }
  file.Close();
}

void ScanPointsGame() {
  auto file = OpenPlayers(lintelkit::OpenKind::RecordsRead);
  const int64_t records = WholeRecords(file);
  int count = 0;
  // The ranking holds the first 300 players; the scan goes on behind them so that a caller
  // whose record lies further back is still recognised (and the first unused record found).
  bool lateCaller = false;
  PlayerRecord late;
  for (int64_t n = 1; n <= records; ++n) {
    const PlayerRecord record = DecodePlayerRecord(file.ReadRecord(n));
    if (IsUnusedRecord(record)) {
      game.FirstFree = static_cast<int32_t>(n);
      break;
    }
    if (count < kRankingListSize) {
      ++count;
      game.RankingList[count] = {static_cast<float>(record.Points), static_cast<float>(record.Id)};
    } else if (IsCaller(record)) {
      lateCaller = true;
      late = record;
    }
  }
  file.Close();

  lintelkit::ShowText("Sorting Points!", {.row = 12, .centre = true, .codes = true});
  if (count == 0) {
    game.RankingList[1] = {0, 1};
    count = 1;
  }
  game.RankingCount = count;
  SortByPoints(game.RankingList, count);

  file = OpenPlayers(lintelkit::OpenKind::RecordsRead);
  for (int i = 1; i <= count; ++i) {
    const auto number = lintelkit::RoundHalfEven(game.RankingList[i].RecordNumber);
    const PlayerRecord record = DecodePlayerRecord(file.ReadRecord(number));
    game.PlayerTable[i] = record;
    if (IsCaller(record)) TakeAsCurrent(record, static_cast<float>(i));
  }
  file.Close();
  // A caller behind the ranked players stands just below them.
  if (game.NewPlayer && lateCaller) TakeAsCurrent(late, static_cast<float>(count + 1));
}

}  // namespace

std::string EncodePlayerRecord(const PlayerRecord& r) {
  std::string bytes(kPlayerRecordLength, '\0');
  lintelkit::PutShort(bytes, 0, r.Id);
  lintelkit::PutFixedText(bytes, 2, 15, r.First);
  lintelkit::PutFixedText(bytes, 17, 15, r.Last);
  lintelkit::PutFixedText(bytes, 32, 30, r.FullName);
  lintelkit::PutFixedText(bytes, 62, 6, r.LastPlayed);
  lintelkit::PutShort(bytes, 68, r.Place);
  lintelkit::PutShort(bytes, 70, r.TimesChallenged);
  lintelkit::PutShort(bytes, 72, r.TimesLost);
  lintelkit::PutShort(bytes, 74, 0);
  lintelkit::PutLong(bytes, 76, r.Points);
  lintelkit::PutFixedText(bytes, 80, 1, r.Sex);
  return bytes;
}

PlayerRecord DecodePlayerRecord(const std::string& input) {
  std::string bytes = input.substr(0, kPlayerRecordLength);
  bytes.resize(kPlayerRecordLength, '\0');
  PlayerRecord r;
  r.Id = lintelkit::GetShort(bytes, 0);
  // Names another node or program wrote are shown and written back made safe.
  r.First = SafeText(lintelkit::GetFixedText(bytes, 2, 15));
  r.Last = SafeText(lintelkit::GetFixedText(bytes, 17, 15));
  r.FullName = SafeText(lintelkit::GetFixedText(bytes, 32, 30));
  r.LastPlayed = lintelkit::GetFixedText(bytes, 62, 6);
  r.Place = lintelkit::GetShort(bytes, 68);
  r.TimesChallenged = lintelkit::GetShort(bytes, 70);
  r.TimesLost = lintelkit::GetShort(bytes, 72);
  r.Reserved = lintelkit::GetShort(bytes, 74);
  r.Points = lintelkit::GetLong(bytes, 76);
  r.Sex = lintelkit::GetFixedText(bytes, 80, 1);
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
  for (auto& entry : game.PlayerTable) {
    entry = PlayerRecord{};
    entry.First = std::string(15, ' ');
    entry.Last = kEmptyName;
    entry.FullName = std::string(30, ' ');
    entry.LastPlayed = std::string(6, ' ');
    entry.Sex = " ";
  }
}

void LoadPlayers() {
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

  const std::string& path = game.settings.PlayerFile;
  bool missing = !lintelkit::DosFileExists(path);
  if (!missing) {
    auto probe = OpenPlayers(lintelkit::OpenKind::RecordsRead);
    missing = probe.FileLength() == 0;  // an empty file holds no records: made anew
    probe.Close();
  }
  if (missing) {
    lintelkit::ShowText("Creating new Users File",
                        {.newLine = true, .centre = true, .codes = true});
    if (CreatePlayerFile()) game.PlayerFileCreated = true;
  }

  if (PointsGame())
    ScanPointsGame();
  else
    ScanPyramidGame();
}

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
  NodeLock lock = NodeLock::WholeFile(game.settings.PlayerFile);
  auto file = OpenPlayers(lintelkit::OpenKind::RecordsReadWrite);
  const int64_t records = WholeRecords(file);
  int64_t r = 0;
  for (int64_t n = 1; n <= records; ++n) {
    const PlayerRecord existing = DecodePlayerRecord(file.ReadRecord(n));
    if (IsUnusedRecord(existing)) {
      r = n;
      break;
    }
    if (IsCaller(existing)) {  // another node created this caller a moment ago
      file.Close();
      if (n <= kPlayerTableSize && !PointsGame()) game.PlayerTable[n] = existing;
      TakeAsCurrent(existing, existing.Place);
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
  if (r <= kPlayerTableSize) game.PlayerTable[r] = record;
  TakeAsCurrent(record, static_cast<float>(r));
}

void SortByPoints(RankingTable& list, int count) {
  if (count < 1) return;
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
  const int64_t offset = static_cast<int64_t>(number - 1) * static_cast<int64_t>(kPlayerRecordLength);
  NodeLock lock = NodeLock::Acquire(game.settings.PlayerFile, offset, kPlayerRecordLength);
  auto file = OpenPlayers(lintelkit::OpenKind::RecordsReadWrite);
  PlayerRecord record = DecodePlayerRecord(file.ReadRecord(number));
  change(record);
  file.WriteRecord(number, EncodePlayerRecord(record));
  file.Close();
}

void MarkPlayed() {
  const auto number = static_cast<int32_t>(lintelkit::RoundHalfEven(game.CurrentPlayer.RecordNumber));
  UpdatePlayerRecord(number, [](PlayerRecord& r) { r.LastPlayed = game.TodayStamp; });
}

}  // namespace trivolant

// The board's standings for its packet: the game's configuration and player file, read as the door reads them.
#include "tools/trivolant-league/board_standings.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "text/numbers.h"
#include "dropfiles/text_file.h"
#include "framework/door.h"
#include "game/game.h"
#include "platform/tool_platform.h"
#include "game/node_lock.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "tools/trivolant-league/league_error.h"

namespace league {

namespace {

using trivolant::game;
using trivolant::PlayerRecord;

using lintelkit::ToolPlatform;

// Runs in the play directory (the configuration's), as the door does, and goes back after.
class InDirectory {
 public:
  // When either call fails the constructor throws, so the destructor does not run and the process
  // stays in the directory it was in.
  explicit InDirectory(const std::string& directory) {
    char here[4096];
    if (!getcwd(here, sizeof here)) throw LeagueFailure(".", std::strerror(errno), errno);
    previous_ = here;
    if (chdir(directory.c_str()) != 0) throw LeagueFailure(directory, std::strerror(errno), errno);
  }
  // A destructor must not throw, so a failed return is passed over.
  ~InDirectory() { (void)!chdir(previous_.c_str()); }

 private:
  std::string previous_;
};

}  // namespace

// Works in three steps: decode the used records, order their indexes by the game's kind, then turn
// them into rows and drop those that do not belong in the league.
std::vector<PlayerRow> OrderPlayers(const std::string& bytes, GameKind kind) {
  // The division drops an incomplete record at the end of the bytes.
  const size_t whole = bytes.size() / trivolant::kPlayerRecordLength;
  std::vector<PlayerRecord> records;
  for (size_t i = 0; i < whole; ++i) {
    PlayerRecord record = trivolant::DecodePlayerRecord(
        std::string_view(bytes).substr(i * trivolant::kPlayerRecordLength, trivolant::kPlayerRecordLength));
    if (trivolant::IsUnusedRecord(record)) break;  // the used run from record 1 is all the game looks at
    records.push_back(record);
  }
  std::vector<size_t> order;  // indexes into records, best first
  if (kind == GameKind::Points) {
    // Only the first kRankingListSize records take part in the points ranking; the rest follow in
    // file order, whatever their points.
    const size_t ranked = std::min<size_t>(records.size(), trivolant::kRankingListSize);
    // The table is filled from slot 1, and each entry carries its 1-based record number through
    // the sort, so that the order can be turned back into indexes: record number 3 becomes index
    // 2.
    auto list = std::make_unique<trivolant::RankingTable>();
    for (size_t i = 0; i < ranked; ++i)
      (*list)[i + 1] = {static_cast<float>(records[i].Points), static_cast<float>(i + 1)};
    trivolant::SortByPoints(*list, static_cast<int>(ranked));
    for (size_t i = 1; i <= ranked; ++i)
      order.push_back(static_cast<size_t>(lintelkit::RoundHalfEven((*list)[i].RecordNumber)) - 1);
    for (size_t i = ranked; i < records.size(); ++i) order.push_back(i);
  } else {
    for (size_t i = 0; i < records.size(); ++i) order.push_back(i);
    // The stable sort keeps players with equal places in record order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return records[a].Place < records[b].Place; });
  }
  std::vector<PlayerRow> rows;
  int rank = 0;
  for (size_t index : order) {
    const PlayerRecord safe = trivolant::WithSafeNames(records[index]);
    // The rank is counted before the skips below, so a player left out still uses up a place: when
    // the second of three has never played, a points game's rows show 1 and 3.
    ++rank;
    const std::string played = lintelkit::TrimTrailingBlanks(safe.LastPlayed);
    // Only six digits that are not all zero count as a date of play.
    if (played.size() != 6 || played == "000000" || played.find_first_not_of("0123456789") != std::string::npos)
      continue;  // never played: not in the league
    const std::string name = PacketText(lintelkit::TrimTrailingBlanks(safe.FullName), kMaximumNameLength);
    if (name.empty()) continue;
    PlayerRow row;
    row.place = kind == GameKind::Points ? rank : std::clamp<int>(safe.Place, 1, 32767);
    row.name = name;
    row.challenged = std::max<int>(0, safe.TimesChallenged);
    // Losses cannot exceed challenges: 3 challenged and 5 lost is stored as 3 lost. The line
    // before keeps the upper bound from being negative.
    row.lost = std::clamp<int>(safe.TimesLost, 0, row.challenged);
    row.points = safe.Points;
    row.lastPlayed = played;
    rows.push_back(row);
    if (rows.size() == kMaximumPlayers) break;
  }
  return rows;
}

// Changes to the configuration's directory, reads the settings into the shared game object, then
// takes the player file's bytes once and derives both the rows and the number of plays from them.
BoardStandings ReadBoardStandings(const std::string& configuration) {
  const size_t slash = configuration.find_last_of('/');
  // "a/b.cfg" gives "a", "/b.cfg" gives "/", and a bare "b.cfg" gives ".".
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : configuration.substr(0, slash);
  const std::string name = slash == std::string::npos ? configuration : configuration.substr(slash + 1);
  // Must come before the file is opened, because name no longer has its directory part.
  InDirectory here(directory);
  static ToolPlatform platform;  // the game's routines reach it through the door's data after the read too
  lintelkit::ResetDoor(&platform);
  trivolant::ResetGame();
  BoardStandings standings;
  try {
    if (!lintelkit::DosFileExists(name)) throw LeagueFailure(configuration, "no such game configuration", ENOENT);
    lintelkit::TextFile config = lintelkit::TextFile::Open(name, lintelkit::OpenKind::ReadText);
    std::string lines[4];
    // A configuration of fewer than four lines leaves the remaining entries empty.
    for (std::string& line : lines)
      if (!config.AtEnd()) line = config.ReadLine();
    standings.bbsName = PacketText(lintelkit::TrimBlanks(lines[1]), kMaximumBoardName);
    const std::string drop = lintelkit::UpperCase(lintelkit::TrimBlanks(lines[0]));
    // With this drop file two more lines are passed over, since ReadGameSettings goes on from
    // wherever the reading stands. Only the last ten characters are compared, so a path in front
    // of the name does not matter.
    if (drop.size() >= 10 && drop.substr(drop.size() - 10) == "GTUSER.BBS")
      for (int i = 0; i < 2 && !config.AtEnd(); ++i) config.ReadLine();
    trivolant::ReadGameSettings(config);
    config.Close();
    if (game.settings.PlayerFile.empty()) throw LeagueFailure(configuration, "names no player file (item 2)");
    standings.game = trivolant::PointsGame() ? GameKind::Points : GameKind::Pyramid;
    const std::string path = trivolant::PlayerFilePath();
    // No player file yet: nobody has played. The lock would create one; the door makes it.
    if (!lintelkit::LinuxFileExists(path)) return standings;
    const std::string bytes = trivolant::ReadPlayerFile();
    standings.players = OrderPlayers(bytes, standings.game);
    // Counted from the records and not from the rows, which leave some players out and stop at
    // kMaximumPlayers. The count ends at the first unused record, as the ordering does.
    for (size_t i = 0; i + trivolant::kPlayerRecordLength <= bytes.size(); i += trivolant::kPlayerRecordLength) {
      const PlayerRecord record =
          trivolant::DecodePlayerRecord(std::string_view(bytes).substr(i, trivolant::kPlayerRecordLength));
      if (trivolant::IsUnusedRecord(record)) break;
      standings.plays += std::max<int>(0, record.TimesChallenged);
    }
  } catch (const lintelkit::RuntimeError& error) {
    throw LeagueFailure(configuration, error.what(), 0);
  }
  return standings;
}

}  // namespace league

// The player file: record layout, loading for both games, creating, sorting by points, the
// locked record update, and the mended limits (late records, full file, long names).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/node_lock.h"
#include "tests/game/game_fixture.h"

namespace trivolant::testing {
namespace {

// Runs the player-file routines directly, without a whole play. A test writes PLAYERS.DAT (or lets
// the load create it), has LoadPlayers fill the shared game state, and then checks that state
// against the records on disk. CreatePlayer, MarkPlayed and RefreshPlayers start from what game
// holds at that moment, so several tests change the file between the load and the call, as another
// node would, and expect the file to win over the remembered values. Record numbers count from 1,
// while the vectors from ReadPlayers count from 0.
class PlayersTest : public GameFixture {
 protected:
  // The platform must exist before ResetDoor takes its pointer. The local mode and the caller's
  // names are set after the reset, so that it cannot undo them.
  void SetUp() override {
    GameFixture::SetUp();
    Platform("TRIVIA.CFG");
    lintelkit::ResetDoor(platform.get());
    lintelkit::door.call.LocalMode = 1;  // nothing to show: the file is what counts here
    // No configuration is read here, so the file name is set by hand. Tests that call ResetGame
    // have to set it again before the next load.
    game.settings.PlayerFile = "PLAYERS.DAT";
    Caller("JOHN SMITH");
  }
  // Splits at the first blank: BARTHOLOMEW MAXIMILIAN ABERCROMBIE gets the last name MAXIMILIAN
  // ABERCROMBIE. Without a blank, find gives npos and npos + 1 wraps to 0, so first and last name
  // both become the whole name, as for SYSOP.
  void Caller(const std::string& name) {
    lintelkit::door.call.UserName = name;
    lintelkit::door.call.FirstName = name.substr(0, name.find(' '));
    game.PlayerLastName = name.substr(name.find(' ') + 1);
  }
  // Call it before LoadPlayers: the mode decides whether the load fills the table by stored place
  // or by points.
  void PointsGame() { game.settings.PointsMode = "Y"; }
  static std::string Name(const PlayerRecord& r) { return lintelkit::TrimTrailingBlanks(r.FullName); }
};

// Pins the format on disk: Id at 0, names at 2, 17 and 32, date at 62, four 16-bit numbers from
// 68, points at 76 and sex at 80. The numbers are stored low byte first, so Id 258 (0x0102)
// becomes 02 01.
TEST_F(PlayersTest, RecordLayoutIsEightyOneBytes) {
  PlayerRecord r = MakePlayer(258, "JOHN", "SMITH", "JOHN SMITH", "950314", 12, 70000, "F");
  r.TimesChallenged = 3;
  r.TimesLost = -2;
  r.Reserved = 9;  // never written
  const std::string bytes = EncodePlayerRecord(r);
  ASSERT_EQ(bytes.size(), 81u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x02\x01", 2));
  EXPECT_EQ(bytes.substr(2, 15), "JOHN           ");
  EXPECT_EQ(bytes.substr(17, 15), "SMITH          ");
  EXPECT_EQ(bytes.substr(32, 30), "JOHN SMITH" + std::string(20, ' '));
  EXPECT_EQ(bytes.substr(62, 6), "950314");
  // The explicit length keeps the zero bytes, at which a plain literal would end. The pairs are
  // place 12, 3 challenges, -2 losses in two's complement (fe ff), and zero for Reserved in spite
  // of the 9 set above.
  EXPECT_EQ(bytes.substr(68, 8), std::string("\x0c\x00\x03\x00\xfe\xff\x00\x00", 8));
  // 70000 is 0x00011170. It does not fit 16 bits, so this also proves the four-byte width.
  EXPECT_EQ(bytes.substr(76, 4), std::string("\x70\x11\x01\x00", 4));
  EXPECT_EQ(bytes.substr(80, 1), "F");
  const PlayerRecord back = DecodePlayerRecord(bytes);
  EXPECT_EQ(back.Id, 258);
  EXPECT_EQ(back.Place, 12);
  EXPECT_EQ(back.TimesLost, -2);
  EXPECT_EQ(back.Reserved, 0);
  EXPECT_EQ(back.Points, 70000);
  EXPECT_EQ(back.FullName, r.FullName);
}

TEST_F(PlayersTest, MissingFileIsCreatedWithFiveHundredUnusedRecords) {
  LoadPlayers();
  EXPECT_TRUE(game.PlayerFileCreated);
  EXPECT_TRUE(game.NewPlayer);
  EXPECT_EQ(game.FirstFree, 1);
  const std::string bytes = scratch.Read("PLAYERS.DAT");
  // 500 records of 81 bytes.
  ASSERT_EQ(bytes.size(), 40500u);
  const auto records = ReadPlayers("PLAYERS.DAT");
  for (int n : {1, 2, 250, 500}) {
    const PlayerRecord& r = records[n - 1];
    EXPECT_EQ(r.Id, n);
    EXPECT_EQ(r.First, kEmptyName);
    EXPECT_EQ(r.Last, kEmptyName);
    EXPECT_EQ(r.FullName, std::string(kEmptyName) + std::string(15, ' '));
    EXPECT_EQ(r.LastPlayed, "000000");
    EXPECT_EQ(r.Sex, " ");
  }
  game.CurrentPlayer.Sex = "M";
  CreatePlayer();
  const PlayerRecord first = ReadPlayers("PLAYERS.DAT")[0];
  EXPECT_EQ(Name(first), "JOHN SMITH");
  EXPECT_EQ(first.Place, 1);
  EXPECT_EQ(first.Sex, "M");
  EXPECT_FALSE(game.NewPlayer);
  // Creation updates the state in memory as well as the file, so no second load is needed before
  // play.
  EXPECT_EQ(game.CurrentPlayer.Place, 1);
  EXPECT_EQ(game.CurrentPlayer.LastPlayed, "000000");
  EXPECT_EQ(Name(game.PlayerTable[1]), "JOHN SMITH");
}

// Each used record goes to the table slot of its stored place, in file order, so CAL in record 3
// replaces ANN at place 3. Record 8 ends the scan and becomes FirstFree, which leaves ZED in
// record 9 unseen.
TEST_F(PlayersTest, PyramidScanPlacesPlayersAndStopsAtTheFirstUnusedRecord) {
  PlayerRecord onlyLast = MakePlayer(2, "BOB", kEmptyName, "BOB B", "950301", 5);
  PlayerRecord unused = UnusedPlayerRecord(8);
  WritePlayers({MakePlayer(1, "ANN", "A", "ANN A", "950301", 3),
                onlyLast,  // Last alone holding the empty name: a used record
                MakePlayer(3, "CAL", "C", "CAL C", "950301", 3),   // same place: the later stays
                MakePlayer(4, "DON", "D", "DON D", "950301", 0),   // not placed
                MakePlayer(5, "EVE", "E", "EVE E", "950301", 29),  // outside the pyramid
                MakePlayer(6, "JOHN", "SMITH", "JOHN SMITH", "950301", 7),
                MakePlayer(7, "JOHN", "SMITH", "JOHN SMITH", "950302", 8),  // met last: the caller
                unused, MakePlayer(9, "ZED", "Z", "ZED Z", "950301", 10)},
               500, "PLAYERS.DAT");
  LoadPlayers();
  EXPECT_FALSE(game.PlayerFileCreated);
  EXPECT_EQ(game.FirstFree, 8);
  EXPECT_EQ(Name(game.PlayerTable[3]), "CAL C");
  EXPECT_EQ(Name(game.PlayerTable[5]), "BOB B");
  EXPECT_EQ(Name(game.PlayerTable[7]), "JOHN SMITH");
  EXPECT_EQ(Name(game.PlayerTable[8]), "JOHN SMITH");
  EXPECT_EQ(game.PlayerTable[10].Last, kEmptyName);  // behind the unused record: not looked at
  EXPECT_EQ(game.PlayerTable[10].Id, 0);
  EXPECT_EQ(game.PlayerTable[1].First, std::string(15, ' '));
  EXPECT_FALSE(game.NewPlayer);
  // Both records 6 and 7 carry the caller's name and both stay in the table, but the later match
  // supplies the current player.
  EXPECT_FLOAT_EQ(game.CurrentPlayer.RecordNumber, 7);
  EXPECT_FLOAT_EQ(game.CurrentPlayer.Place, 8);
  EXPECT_EQ(game.CurrentPlayer.LastPlayed, "950302");
}

// With ten or more pairs the order of equal points is part of the contract. Here pair 4 alone has
// points: it changes places with pair 1, giving 4, 2, 3, 1, where a stable sort would give 4, 1,
// 2, 3. Replacing the algorithm with a stable one would change the ranks of tied players.
TEST_F(PlayersTest, SortByPointsFollowsItsEstablishedOrder) {
  RankingTable list{};
  const std::vector<float> points = {0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The lists are filled from index 1, so that an index is also a rank; slot 0 takes no part.
  for (int i = 1; i <= 14; ++i) list[i] = {points[i - 1], static_cast<float>(i)};
  SortByPoints(list, 14);
  const std::vector<int> expected = {4, 2, 3, 1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  for (int i = 1; i <= 14; ++i) EXPECT_FLOAT_EQ(list[i].RecordNumber, expected[i - 1]) << i;
  // Fewer than ten pairs are insertion-sorted: equal points keep their order.
  RankingTable small{};
  const std::vector<float> few = {5, 9, 5, 9, 1};
  for (int i = 1; i <= 5; ++i) small[i] = {few[i - 1], static_cast<float>(i)};
  SortByPoints(small, 5);
  const std::vector<int> order = {2, 4, 1, 3, 5};
  for (int i = 1; i <= 5; ++i) EXPECT_FLOAT_EQ(small[i].RecordNumber, order[i - 1]) << i;
  // A large mixed list comes out highest first.
  RankingTable big{};
  // 7919 shares no factor with 1000, so the 300 values are scattered and all different (919, 838,
  // 757 and so on). Ties play no part in this check.
  for (int i = 1; i <= 300; ++i) big[i] = {static_cast<float>((i * 7919) % 1000), static_cast<float>(i)};
  SortByPoints(big, 300);
  for (int i = 2; i <= 300; ++i) EXPECT_GE(big[i - 1].Points, big[i].Points) << i;
}

// Five pairs are few enough for the insertion sort, which is why the four players with 500 points
// can be expected in file order behind the caller.
TEST_F(PlayersTest, PointsGameRanksByPointsAndFindsTheCallerAtHisRank) {
  PointsGame();
  WritePlayers({MakePlayer(1, "ANN", "A", "ANN A", "950301", 1, 500),
                MakePlayer(2, "BOB", "B", "BOB B", "950301", 2, 500),
                MakePlayer(3, "JOHN", "SMITH", "JOHN SMITH", "950301", 3, 900),
                MakePlayer(4, "CAL", "C", "CAL C", "950301", 4, 500),
                MakePlayer(5, "DON", "D", "DON D", "950301", 5, 500)},
               500, "PLAYERS.DAT");
  LoadPlayers();
  EXPECT_EQ(game.RankingCount, 5);
  EXPECT_EQ(Name(game.PlayerTable[1]), "JOHN SMITH");
  EXPECT_EQ(Name(game.PlayerTable[2]), "ANN A");  // equal points: file order
  EXPECT_EQ(Name(game.PlayerTable[3]), "BOB B");
  EXPECT_EQ(Name(game.PlayerTable[4]), "CAL C");
  EXPECT_EQ(Name(game.PlayerTable[5]), "DON D");
  EXPECT_FLOAT_EQ(game.CurrentPlayer.Place, 1);  // his rank, not the stored place 3
  EXPECT_FLOAT_EQ(game.CurrentPlayer.RecordNumber, 3);
  EXPECT_FLOAT_EQ(game.CurrentPlayer.Points, 900);
  EXPECT_EQ(game.FirstFree, 6);
}

// The ranking counts one pair even when nobody has played, so slot 1 is filled from unused record
// 1. Its Id of 1 therefore does not show that a player stands there.
TEST_F(PlayersTest, PointsGameWithoutPlayersSortsOnePair) {
  PointsGame();
  LoadPlayers();
  EXPECT_EQ(game.RankingCount, 1);
  EXPECT_EQ(game.PlayerTable[1].First, kEmptyName);  // record 1's unused contents
  EXPECT_EQ(game.PlayerTable[1].Id, 1);
  EXPECT_TRUE(game.NewPlayer);
  EXPECT_EQ(game.FirstFree, 1);
}

// The ranking takes 300 records at most, but the search for the caller has to go on to the first
// unused one. If it stopped with the ranking, the caller in record 310 would pass for new and be
// created a second time.
TEST_F(PlayersTest, CallerBehindTheFirstThreeHundredIsStillFound) {
  PointsGame();
  std::vector<PlayerRecord> players;
  for (int n = 1; n <= 320; ++n)
    players.push_back(MakePlayer(n, "P", "N" + std::to_string(n), "PLAYER " + std::to_string(n), "950301", n, n));
  players[309] = MakePlayer(310, "JOHN", "SMITH", "JOHN SMITH", "950301", 310, 5);
  WritePlayers(players, 500, "PLAYERS.DAT");
  LoadPlayers();
  EXPECT_EQ(game.RankingCount, 300);
  EXPECT_FALSE(game.NewPlayer);  // no second record for him
  EXPECT_FLOAT_EQ(game.CurrentPlayer.RecordNumber, 310);
  // One below the 300 ranked players, whatever his points are.
  EXPECT_FLOAT_EQ(game.CurrentPlayer.Place, 301);  // stands below the ranked players
  EXPECT_EQ(game.FirstFree, 321);
  // The 300 are the first in the file, not the best: PLAYER 320 has more points, yet PLAYER 300
  // leads.
  EXPECT_EQ(Name(game.PlayerTable[1]), "PLAYER 300");
}

// The refresh before a challenge reads the ranked players and the caller's record as the file
// holds them now: a caller behind the ranking, one the sysop moved, and a file wholly used and
// shorter than the ranking.
TEST_F(PlayersTest, TheRefreshRanksThePlayersAsTheFileHoldsThemNow) {
  struct Case {
    int players, total, callerAt, movedTo;  // movedTo: where his record stands at the refresh
    float place;                            // his place then
    const char* top;                        // the best player then
  };
  // After the changes below the caller has 5 + 2000 = 2005 points and PLAYER 1 has 1 + 1000 =
  // 1001. In the long file the caller still stands behind the ranking, so he gets place 301 and
  // PLAYER 1 leads. In the file of six he is ranked and comes first. There total equals players,
  // so no unused record ends the scan.
  const Case cases[] = {{320, 500, 310, 310, 301, "PLAYER 1"},
                        {320, 500, 310, 315, 301, "PLAYER 1"},
                        {6, 6, 3, 3, 1, "JOHN SMITH"},
                        {6, 6, 3, 6, 1, "JOHN SMITH"}};
  for (const Case& c : cases) {
    // Gives each case its own label, such as 320315 or 6003.
    SCOPED_TRACE(c.players * 1000 + c.movedTo);
    PointsGame();
    std::vector<PlayerRecord> players;
    for (int n = 1; n <= c.players; ++n)
      players.push_back(MakePlayer(n, "P", "N" + std::to_string(n), "PLAYER " + std::to_string(n), "950301", n, n));
    players[static_cast<size_t>(c.callerAt - 1)] = MakePlayer(c.callerAt, "JOHN", "SMITH", "JOHN SMITH", "950301", 0, 5);
    WritePlayers(players, c.total, "PLAYERS.DAT");
    LoadPlayers();
    // Meanwhile other nodes' results: the first player gains, the caller gains and is moved.
    players.front().Points += 1000;
    players[static_cast<size_t>(c.callerAt - 1)].Points += 2000;
    // The points are added before this swap, because callerAt stops pointing at the caller
    // afterwards. Where callerAt equals movedTo he stays in place.
    std::swap(players[static_cast<size_t>(c.callerAt - 1)], players[static_cast<size_t>(c.movedTo - 1)]);
    WritePlayers(players, c.total, "PLAYERS.DAT");
    // The game state still comes from the load before the changes, so the expected values can only
    // come from reading the file again.
    RefreshPlayers();
    EXPECT_FLOAT_EQ(game.CurrentPlayer.RecordNumber, static_cast<float>(c.movedTo));
    EXPECT_FLOAT_EQ(game.CurrentPlayer.Points, 2005);
    EXPECT_FLOAT_EQ(game.CurrentPlayer.Place, c.place);
    EXPECT_EQ(Name(game.PlayerTable[1]), c.top);
    EXPECT_EQ(game.RankingCount, std::min(c.players, 300));
  }
}

// FirstFree 0 means that no unused record was found. Creation must then append 500 unused records
// and take the first of them, 501, leaving the old 500 as they were.
TEST_F(PlayersTest, FullFileGrowsByABlockInsteadOfOverwritingAnyone) {
  std::vector<PlayerRecord> players;
  for (int n = 1; n <= 500; ++n)
    players.push_back(MakePlayer(n, "P", "N", "PLAYER " + std::to_string(n), "950301", n));
  WritePlayers(players, 500, "PLAYERS.DAT");
  LoadPlayers();
  EXPECT_TRUE(game.NewPlayer);
  EXPECT_EQ(game.FirstFree, 0);
  game.CurrentPlayer.Sex = "M";
  CreatePlayer();
  const auto records = ReadPlayers("PLAYERS.DAT");
  ASSERT_EQ(records.size(), 1000u);
  for (int n = 1; n <= 500; ++n) EXPECT_EQ(Name(records[n - 1]), "PLAYER " + std::to_string(n));
  EXPECT_EQ(Name(records[500]), "JOHN SMITH");
  EXPECT_EQ(records[500].Id, 501);
  // A new player's place is his record number.
  EXPECT_EQ(records[500].Place, 501);
  EXPECT_TRUE(IsUnusedRecord(records[501]));
  EXPECT_EQ(records[999].Id, 1000);
  EXPECT_FLOAT_EQ(game.CurrentPlayer.RecordNumber, 501);
}

// The name field holds 30 characters, so the last four are lost. The lookup has to compare with
// the name cut the same way, or this caller would get a new record on each call.
TEST_F(PlayersTest, LongNameIsStoredCutAndFoundAgain) {
  const std::string name = "BARTHOLOMEW MAXIMILIAN ABERCROMBIE";  // 34 characters
  Caller(name);
  LoadPlayers();
  game.CurrentPlayer.Sex = "M";
  CreatePlayer();
  EXPECT_EQ(ReadPlayers("PLAYERS.DAT")[0].FullName, name.substr(0, 30));
  // Forgets the loaded player as a new call would, while the caller's name in door.call stays for
  // the second lookup.
  ResetGame();
  game.settings.PlayerFile = "PLAYERS.DAT";
  LoadPlayers();
  EXPECT_FALSE(game.NewPlayer);
  EXPECT_FLOAT_EQ(game.CurrentPlayer.RecordNumber, 1);
}

// A caller named SYSOP takes the configured sysop name in capitals before the search, and so finds
// the record THE SYSOP.
TEST_F(PlayersTest, SysopIsLookedUpUnderTheConfiguredName) {
  WritePlayers({MakePlayer(1, "THE", "SYSOP", "THE SYSOP", "950301", 1)}, 500, "PLAYERS.DAT");
  lintelkit::door.call.SysopName = "The Sysop";
  lintelkit::door.call.UserName = "SYSOP";
  LoadPlayers();
  EXPECT_EQ(lintelkit::door.call.UserName, "THE SYSOP");
  EXPECT_FALSE(game.NewPlayer);
  // Without a configured name the caller keeps his own.
  ResetGame();
  game.settings.PlayerFile = "PLAYERS.DAT";
  // A blank name counts as not configured. The file still holds THE SYSOP, so plain SYSOP is not
  // found and is a new player.
  lintelkit::door.call.SysopName = " ";
  lintelkit::door.call.UserName = "SYSOP";
  LoadPlayers();
  EXPECT_EQ(lintelkit::door.call.UserName, "SYSOP");
  EXPECT_TRUE(game.NewPlayer);
}

TEST_F(PlayersTest, CreationLooksForTheFreeRecordAgainUnderTheLock) {
  LoadPlayers();
  ASSERT_EQ(game.FirstFree, 1);
  // Another node takes record 1 after this one's scan.
  UpdatePlayerRecord(1, [](PlayerRecord& r) { r = MakePlayer(1, "ANN", "A", "ANN A", "000000", 1); });
  game.CurrentPlayer.Sex = "F";
  CreatePlayer();
  auto records = ReadPlayers("PLAYERS.DAT");
  EXPECT_EQ(Name(records[0]), "ANN A");
  EXPECT_EQ(Name(records[1]), "JOHN SMITH");
  EXPECT_EQ(records[1].Place, 2);
  // A caller another node has just created is not created twice.
  ResetGame();
  game.settings.PlayerFile = "PLAYERS.DAT";
  Caller("ANN A");
  // Set by hand to stand for a scan made before the other node created ANN A. Creation must find
  // her under the lock and adopt record 1, leaving record 3 unused.
  game.NewPlayer = true;
  CreatePlayer();
  records = ReadPlayers("PLAYERS.DAT");
  EXPECT_TRUE(IsUnusedRecord(records[2]));
  EXPECT_FLOAT_EQ(game.CurrentPlayer.RecordNumber, 1);
}

// The update is made in place: the neighbouring record keeps its date and the file keeps its 40500
// bytes.
TEST_F(PlayersTest, MarkPlayedStampsOnlyTheCallersRecord) {
  WritePlayers({MakePlayer(1, "ANN", "A", "ANN A", "950301", 1),
                MakePlayer(2, "JOHN", "SMITH", "JOHN SMITH", "950301", 2)},
               500, "PLAYERS.DAT");
  LoadPlayers();
  game.TodayStamp = "950314";
  MarkPlayed();
  const auto records = ReadPlayers("PLAYERS.DAT");
  EXPECT_EQ(records[0].LastPlayed, "950301");
  EXPECT_EQ(records[1].LastPlayed, "950314");
  EXPECT_EQ(Name(records[1]), "JOHN SMITH");
  EXPECT_EQ(scratch.Read("PLAYERS.DAT").size(), 40500u);
}

// The view's tests read the bytes in place; each must give what the same test gives on the
// decoded record, for whole records, short ones and none.
TEST_F(PlayersTest, ViewTestsAgreeWithTheDecodedRecord) {
  // Names that fill their fields leave no padding to stop a comparison, and negative points check
  // the sign.
  const std::string full = EncodePlayerRecord(MakePlayer(7, "ABCDEFGHIJKLMNO", "X", std::string(30, 'Z'), "950301", 4, -70000));
  std::string nulFirst = EncodePlayerRecord(MakePlayer(9, "", "SMITH", "JOHN SMITH", "950301", 2));
  // Overwrites the 15 bytes of the first name, at offset 2, with zero bytes. Such a record ends
  // the used run even if it does not count as unused, which is the difference between EndsUsedRun
  // and IsUnused.
  nulFirst.replace(2, 15, std::string(15, '\0'));
  std::string nulName = EncodePlayerRecord(MakePlayer(10, "ANN", "A", "", "950301", 3));
  nulName.replace(32, 30, std::string(30, '\0'));
  // Seven whole records and the first 50 bytes of an eighth. The cut falls inside the full name
  // field, after JOHN SMITH, so the view and the decoder must agree on a record that breaks off
  // there.
  const std::string bytes = EncodePlayerRecord(MakePlayer(1, "JOHN", "SMITH", "JOHN SMITH", "950301", 1, 250)) +
                            EncodePlayerRecord(MakePlayer(2, "JOHN", "", " JOHN SMITH", "950301", 29)) +
                            EncodePlayerRecord(UnusedPlayerRecord(3)) + full + nulFirst + nulName +
                            EncodePlayerRecord(MakePlayer(7, "", "", "", "000000", 0)) +
                            EncodePlayerRecord(MakePlayer(8, "JOHN", "SMITH", "JOHN SMITH", "950301", 1)).substr(0, 50);
  // Near misses of the stored names: a trailing blank, which a trimmed name cannot have, a leading
  // blank, a mere beginning, an empty name, and 31 letters against a field of 30.
  const std::vector<std::string> names = {"JOHN SMITH", "JOHN SMITH ", " JOHN SMITH", "JOHN", "",
                                          std::string(30, 'Z'), std::string(31, 'Z'), "XXXXXXXXXXXXXXX"};
  const PlayerFileView view(bytes);
  EXPECT_EQ(view.Records(), 7);
  // Covers numbers below the first record, the broken-off record 8, and 9 and 10 beyond the end.
  for (int64_t n = -1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    const PlayerRecord r = view(n);
    EXPECT_EQ(view.IsUnused(n), IsUnusedRecord(r));
    EXPECT_EQ(view.EndsUsedRun(n), IsUnusedRecord(r) || r.First.find_first_not_of('\0') == std::string::npos);
    EXPECT_EQ(view.Place(n), r.Place);
    EXPECT_EQ(view.Points(n), r.Points);
    for (const std::string& name : names)
      EXPECT_EQ(view.HoldsName(n, name), lintelkit::TrimTrailingBlanks(r.FullName) == name) << name;
  }
}

// An update reads the records it remembers one by one and the whole file once it has to look
// further: a caller the sysop moved is found and stamped where he stands now.
TEST_F(PlayersTest, AnUpdateFindsTheCallerWhereverHeStandsNow) {
  std::vector<PlayerRecord> players;
  for (int n = 1; n <= 40; ++n)
    players.push_back(MakePlayer(n, "P", "L" + std::to_string(n), "P L" + std::to_string(n), "950301", n));
  for (const int stand : {2, 39}) {
    SCOPED_TRACE(stand);
    // A fresh copy for each round, so that the caller placed in the first round is not still in
    // record 2 in the second.
    std::vector<PlayerRecord> file = players;
    file[static_cast<size_t>(stand - 1)] = MakePlayer(stand, "JOHN", "SMITH", "JOHN SMITH", "950301", stand);
    WritePlayers(file, 500, "PLAYERS.DAT");
    LoadPlayers();
    // Record 30 now belongs to P L30. Stamping it without checking the name would date the wrong
    // player.
    game.CurrentPlayer.RecordNumber = 30;  // where he stood when the call began
    game.TodayStamp = "950314";
    MarkPlayed();
    // The update also corrects the remembered number for later updates.
    EXPECT_EQ(game.CurrentPlayer.RecordNumber, stand);
    const auto records = ReadPlayers("PLAYERS.DAT");
    for (int n = 1; n <= 40; ++n)
      EXPECT_EQ(records[static_cast<size_t>(n - 1)].LastPlayed, n == stand ? "950314" : "950301") << n;
  }
}

// Whether another descriptor of the file would be refused a write lock on the range.
bool RangeLockedElsewhere(const std::string& path, int64_t offset, int64_t length) {
  const int fd = open(path.c_str(), O_RDWR);
  struct flock range;
  // The kernel requires l_pid to be 0 for the F_OFD commands and refuses the call otherwise.
  std::memset(&range, 0, sizeof range);
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = offset;
  // Length 0 means from the offset to the end of the file, however far it grows.
  range.l_len = length;
  const bool ok = fcntl(fd, F_OFD_GETLK, &range) == 0;
  close(fd);
  return ok && range.l_type != F_UNLCK;
}

TEST_F(PlayersTest, NodeLocksExcludeOtherDescriptorsUntilReleased) {
  scratch.Write("PLAYERS.DAT", std::string(81 * 3, ' '));
  {
    // Record 2 covers bytes 81 to 161. The lock lives as long as this object, so the end of the
    // block releases it.
    NodeLock record2 = NodeLock::Acquire("PLAYERS.DAT", 81, 81);
    EXPECT_TRUE(record2.Held());
    EXPECT_TRUE(RangeLockedElsewhere("PLAYERS.DAT", 81, 81));
    EXPECT_FALSE(RangeLockedElsewhere("PLAYERS.DAT", 162, 81));  // record 3 stays free
    // Opening and closing the file for the update keeps the lock.
    auto file = lintelkit::RecordFile::Open("PLAYERS.DAT", lintelkit::OpenKind::RecordsReadWrite, 81);
    // With classic POSIX record locks, closing any descriptor of the file drops all the locks the
    // process holds on it. The lock has to outlast this close, or an update would lose its
    // protection halfway.
    file.Close();
    EXPECT_TRUE(RangeLockedElsewhere("PLAYERS.DAT", 81, 81));
  }
  EXPECT_FALSE(RangeLockedElsewhere("PLAYERS.DAT", 81, 81));
  NodeLock whole = NodeLock::WholeFile("PLAYERS.DAT");
  // Offset 81000 lies far beyond the 243 bytes written. A node adding records at the end is
  // therefore kept out as well.
  EXPECT_TRUE(RangeLockedElsewhere("PLAYERS.DAT", 81 * 1000, 81));  // growth included
  whole.Release();
  // Offset 0 with length 0 asks about the whole file, so no lock may be left anywhere in it.
  EXPECT_FALSE(RangeLockedElsewhere("PLAYERS.DAT", 0, 0));
}

}  // namespace
}  // namespace trivolant::testing

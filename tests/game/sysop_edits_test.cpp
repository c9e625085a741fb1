// Plays during which the sysop's tool changes the player file under the door: a player removed
// (the records behind him move up), the caller or his defender removed, a player moved. The
// door's writes land in the caller's and the defender's records wherever they stand now.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/game/play_scenario.h"

namespace trivolant::testing {
namespace {

// ---- The sysop tool's edits, as trivolant-players makes them ----

std::string Name(const PlayerRecord& r) { return lintelkit::TrimTrailingBlanks(r.FullName); }

size_t IndexOf(const std::vector<PlayerRecord>& records, const std::string& name) {
  for (size_t i = 0; i < records.size(); ++i)
    if (!IsUnusedRecord(records[i]) && Name(records[i]) == name) return i;
  ADD_FAILURE() << name << " is not in the file";
  return 0;
}

size_t UsedCount(const std::vector<PlayerRecord>& records) {
  size_t used = 0;
  while (used < records.size() && !IsUnusedRecord(records[used])) ++used;
  return used;
}

// remove NAME: the places below his close up, the records behind his move up one (renumbered),
// the last used one is freed.
void RemovePlayer(std::vector<PlayerRecord>& records, const std::string& name) {
  const size_t index = IndexOf(records, name);
  const size_t used = UsedCount(records);
  const int place = records[index].Place;
  for (size_t i = 0; i < used; ++i)
    if (i != index && records[i].Place > place) --records[i].Place;
  for (size_t i = index; i + 1 < used; ++i) {
    records[i] = records[i + 1];
    records[i].Id = static_cast<int16_t>(i + 1);
  }
  records[used - 1] = UnusedPlayerRecord(static_cast<int32_t>(used));
}

// move NAME PLACE: he takes the place, its holder takes his old one.
void MovePlayer(std::vector<PlayerRecord>& records, const std::string& name, int place) {
  const size_t index = IndexOf(records, name);
  const int old = records[index].Place;
  for (size_t i = 0; i < UsedCount(records); ++i)
    if (i != index && records[i].Place == place) records[i].Place = static_cast<int16_t>(old);
  records[index].Place = static_cast<int16_t>(place);
}

using Edit = std::function<void(std::vector<PlayerRecord>&)>;

Edit Removing(const std::string& name) {
  return [name](std::vector<PlayerRecord>& r) { RemovePlayer(r, name); };
}
Edit Moving(const std::string& name, int place) {
  return [name, place](std::vector<PlayerRecord>& r) { MovePlayer(r, name, place); };
}

class SysopEditsTest : public PlayScenario {
 protected:
  void WriteRecords(const std::vector<PlayerRecord>& records) {
    std::string bytes;
    for (const auto& r : records) bytes += EncodePlayerRecord(r);
    scratch.Write("players.dat", bytes);
  }
};

// When the sysop's edit is made: while the caller looks at the title screen (before the
// challenge list is drawn), or while his question is on the screen (after the challenge was
// chosen and the day stamped).
enum class When { TitleScreen, Question };

struct Case {
  const char* name;
  bool points;                      // the points game
  When when;
  Edit edit;
  std::vector<std::string> inputs;  // from the title screen on
  // What the play should change in the file as the edit left it; records by their new numbers.
  std::function<void(std::vector<PlayerRecord>&)> expect;
  const char* logged;               // a line the game log must hold, or nullptr
};

// JOHN SMITH is record 12 at place (rank) 12 of 14; PLAYER k is record k at place k.
const std::vector<std::string> kWinAgainst9 = {"x", "\r", "9\r", "\r", "paris\r", "\r", "Q\r"};
const std::vector<std::string> kLoseAgainst9 = {"x", "\r", "9\r", "\r", "rome\r", "n\r", "\r", "Q\r"};
const std::vector<std::string> kLoseAgainst9Points = {"x",     "\r", "9\r", "\r", "rome\r",
                                                      "n\r",   "\r", "\r",  "Q\r"};

void Stamp(PlayerRecord& r) { r.LastPlayed = kToday; }

TEST_F(SysopEditsTest, ResultsLandInTheRecordsThePlayersHoldNow) {
  const Case cases[] = {
      {"pyramid: a player before the caller removed during the question; won",
       false, When::Question, Removing("PLAYER 5"), kWinAgainst9,
       [](std::vector<PlayerRecord>& r) {
         // JOHN SMITH is record 11 at place 11 now; place 9 is held by PLAYER 10 (record 9).
         r[10].Place = 9;
         Stamp(r[10]);
         r[8].Place = 11;
         ++r[8].TimesChallenged;
         ++r[8].TimesLost;
       },
       "Player JOHN SMITH (record 12) now stands at record 11"},
      {"pyramid: a player before the caller removed during the question; lost",
       false, When::Question, Removing("PLAYER 5"), kLoseAgainst9,
       [](std::vector<PlayerRecord>& r) {
         Stamp(r[10]);
         ++r[8].TimesChallenged;
       },
       nullptr},
      {"pyramid: a player before the caller removed at the title screen; the list follows",
       false, When::TitleScreen, Removing("PLAYER 5"), {"x", "\r", "8\r", "\r", "paris\r", "\r", "Q\r"},
       [](std::vector<PlayerRecord>& r) {
         // He stands at place 11 when he chooses: 8 is one of his candidates (8, 9, 10).
         r[10].Place = 8;
         Stamp(r[10]);
         r[7].Place = 11;
         ++r[7].TimesChallenged;
         ++r[7].TimesLost;
       },
       nullptr},
      {"pyramid: the caller removed during the question",
       false, When::Question, Removing("JOHN SMITH"), kWinAgainst9,
       [](std::vector<PlayerRecord>&) {},
       "Player JOHN SMITH (record 12) is no longer in the player file: not written"},
      {"pyramid: the caller moved up past the challenged place during the question",
       false, When::Question, Moving("JOHN SMITH", 2), kWinAgainst9,
       [](std::vector<PlayerRecord>& r) { Stamp(r[11]); },  // he keeps place 2, nobody loses
       nullptr},
      {"pyramid: the defender moved away during the question",
       false, When::Question, Moving("PLAYER 9", 3), kWinAgainst9,
       [](std::vector<PlayerRecord>& r) {
         // Place 9 is PLAYER 3's now: the challenge is of the place.
         r[11].Place = 9;
         Stamp(r[11]);
         r[2].Place = 12;
         ++r[2].TimesChallenged;
         ++r[2].TimesLost;
       },
       nullptr},
      {"points: a player before the caller removed during the question; won",
       true, When::Question, Removing("PLAYER 5"), kWinAgainst9,
       [](std::vector<PlayerRecord>& r) {
         // JOHN SMITH is record 11, his defender PLAYER 9 record 8.
         Stamp(r[10]);
         r[10].Points += 2500;
         ++r[7].TimesChallenged;
         ++r[7].TimesLost;
       },
       "Player PLAYER 9 (record 9) now stands at record 8"},
      {"points: a player before the caller removed during the question; lost",
       true, When::Question, Removing("PLAYER 5"), kLoseAgainst9Points,
       [](std::vector<PlayerRecord>& r) {
         Stamp(r[10]);
         ++r[7].TimesChallenged;
         r[7].Points += 500;
       },
       nullptr},
      {"points: the defender removed during the question; lost",
       true, When::Question, Removing("PLAYER 9"), kLoseAgainst9Points,
       [](std::vector<PlayerRecord>& r) { Stamp(r[10]); },  // nobody earns the 500 points
       "Player PLAYER 9 (record 9) is no longer in the player file: not written"},
      {"points: the caller removed during the question; won",
       true, When::Question, Removing("JOHN SMITH"), kWinAgainst9,
       [](std::vector<PlayerRecord>&) {},
       "Player JOHN SMITH (record 12) is no longer in the player file: not written"},
      {"points: the caller removed at the title screen; nothing is stamped",
       true, When::TitleScreen, Removing("JOHN SMITH"), kWinAgainst9,
       [](std::vector<PlayerRecord>&) {},
       "Player JOHN SMITH (record 12) is no longer in the player file: not written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetGame();
    items = SampleItems();
    items[9] = c.points ? "Y" : "N";
    std::remove((scratch.path() + "/trvl.log").c_str());
    std::remove((scratch.path() + "/nextques.dat").c_str());
    WritePlayers(Players(14, 12, c.points));
    std::vector<PlayerRecord> edited;
    bool made = false;
    const std::string marker = c.when == When::TitleScreen ? "Press any key to continue" : "Your Answer:";
    watchLocalScreen = [&](const lintelkit::VirtualScreen& screen) {
      if (made) return;
      for (int row = 1; row <= 25; ++row)
        if (std::string(screen.RowText(row)).find(marker) != std::string::npos) {
          edited = ReadPlayers();
          c.edit(edited);
          WriteRecords(edited);
          made = true;
          return;
        }
    };
    ASSERT_EQ(Play(c.inputs), 0);
    ASSERT_TRUE(made);
    std::vector<PlayerRecord> expected = edited;
    c.expect(expected);
    const std::vector<PlayerRecord> now = ReadPlayers();
    ASSERT_EQ(now.size(), expected.size());
    for (size_t i = 0; i < 16; ++i)
      EXPECT_EQ(EncodePlayerRecord(now[i]), EncodePlayerRecord(expected[i]))
          << "record " << i + 1 << " holds " << Name(now[i]) << " place " << now[i].Place << " played "
          << now[i].LastPlayed << " challenged " << now[i].TimesChallenged << " lost " << now[i].TimesLost
          << " points " << now[i].Points;
    EXPECT_FALSE(scratch.Exists("LNTKIT.ERR"));
    if (c.logged) {
      EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    }
  }
}

// Nobody edits the file: the remembered numbers are used as they are and nothing is logged
// about where the players stand.
TEST_F(SysopEditsTest, WithoutAnEditTheRecordsStayWhereTheyWere) {
  for (const bool points : {false, true}) {
    SCOPED_TRACE(points ? "points" : "pyramid");
    ResetGame();
    items = SampleItems();
    items[9] = points ? "Y" : "N";
    std::remove((scratch.path() + "/trvl.log").c_str());
    std::remove((scratch.path() + "/nextques.dat").c_str());
    WritePlayers(Players(14, 12, points));
    ASSERT_EQ(Play(kWinAgainst9), 0);
    EXPECT_EQ(Record(12).LastPlayed, kToday);
    EXPECT_EQ(Record(9).TimesLost, 1);
    EXPECT_EQ(Log().find("record"), std::string::npos) << Log();
  }
}

}  // namespace
}  // namespace trivolant::testing

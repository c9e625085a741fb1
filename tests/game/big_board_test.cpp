// A whole play on a big player file: the player file, the counter and the standings come out
// byte for byte as the record-by-record reader of earlier versions left them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/game/play_scenario.h"

namespace trivolant::testing {
namespace {

// FNV-1a, 64 bits: a stable fingerprint of a file's bytes.
uint64_t Fingerprint(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char b : bytes) {
    hash ^= b;
    hash *= 1099511628211ull;
  }
  return hash;
}

// A deterministic big board: used players with names, places, points and sexes from a
// linear congruential sequence, the caller JOHN SMITH among them, unused records behind.
std::vector<PlayerRecord> BigBoard(int used, int callerRecord, bool points) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFFFF;
  };
  std::vector<PlayerRecord> records;
  for (int k = 1; k <= used; ++k) {
    const uint32_t r = next();
    const int32_t p = points ? static_cast<int32_t>(r % 50) * 100 : 0;
    const std::string sex = r % 3 == 0 ? "F" : "M";
    if (k == callerRecord) {
      records.push_back(MakePlayer(k, "JOHN", "SMITH", "JOHN SMITH", "950301", k, p, "M"));
    } else {
      const std::string last = "NAME" + std::to_string(r % 100000);
      records.push_back(MakePlayer(k, "PLAYER", last, "PLAYER " + std::to_string(k) + " " + last,
                                   r % 7 == 0 ? "950314" : "950301", k, p, sex));
      records.back().TimesChallenged = static_cast<int16_t>(r % 5);
      records.back().TimesLost = static_cast<int16_t>(r % 3);
    }
  }
  return records;
}

struct BigCase {
  const char* name;
  bool points;
  int callerRecord;
  std::vector<std::string> inputs;  // from the title screen to the quit
  const char* outcome;              // a text the caller sees when the play went as meant
  uint64_t players, counter, pyramidPlain, pyramidAnsi, scoresPlain, scoresAnsi;
};

class BigBoardTest : public PlayScenario {};

TEST_F(BigBoardTest, WholePlayOnABigPlayerFileWritesWhatItAlwaysWrote) {
  const std::vector<BigCase> cases = {
      {"pyramid game, a win over place 9", false, 12, {"x", "\r", "9\r", "\r", "paris\r", "\r", "Q\r"},
       "Congratulations You answered correctly!!",
       0x7264d6e50105be17ull, 0x578b0518229cc295ull, 0x995d40404282e2a5ull, 0xcf0db472b1fd1f40ull,
       0xcbf29ce484222325ull, 0xcbf29ce484222325ull},
      {"points game, a miss against the third", true, 20000, {"x", "\r", "28\r", "\r", "rome\r", "n\r", "\r", "Q\r"},
       "has just earned another 500 points",
       0xf014c4d0d7b7e0a5ull, 0x578b0518229cc295ull, 0xa0200f9c875eeac6ull, 0xec7923f48fa4fbcbull,
       0xd0735ab53f080bbdull, 0xfea2514794f0c10full},
  };
  for (const BigCase& c : cases) {
    SCOPED_TRACE(c.name);
    items = SampleItems();
    items[9] = c.points ? "Y" : "N";
    items[12] = "N";
    WritePlayers(BigBoard(30000, c.callerRecord, c.points), 32767);
    scratch.Write("nextques.dat", "2\r\n");
    ASSERT_EQ(Play(c.inputs), 0);
    EXPECT_NE(Sent().find(c.outcome), std::string::npos);
    EXPECT_EQ(Record(c.callerRecord).LastPlayed, kToday);
    // The file is read whole once, at the start: the standings after the play are made from
    // what the node holds, which is the ranked players (or the places' holders) alone.
    EXPECT_EQ(game.PlayerFileScans, 1);
    EXPECT_LE(game.heldPlayers.records.size(), static_cast<size_t>(kRankingListSize + 3));
    const uint64_t got[] = {Fingerprint(ReadDosFile("players.dat")), Fingerprint(Counter()),
                            Fingerprint(ReadDosFile("pyramid.txt")), Fingerprint(ReadDosFile("pyramid.ans")),
                            Fingerprint(ReadDosFile("scores.txt")), Fingerprint(ReadDosFile("scores.ans"))};
    if (got[0] != c.players || got[2] != c.pyramidPlain)
      std::printf("%s: 0x%016llxull, 0x%016llxull, 0x%016llxull, 0x%016llxull, 0x%016llxull, 0x%016llxull\n",
                c.name, (unsigned long long)got[0], (unsigned long long)got[1],
                (unsigned long long)got[2], (unsigned long long)got[3],
                (unsigned long long)got[4], (unsigned long long)got[5]);
    EXPECT_EQ(got[0], c.players);
    EXPECT_EQ(got[1], c.counter);
    EXPECT_EQ(got[2], c.pyramidPlain);
    EXPECT_EQ(got[3], c.pyramidAnsi);
    EXPECT_EQ(got[4], c.scoresPlain);
    EXPECT_EQ(got[5], c.scoresAnsi);
    std::remove((scratch.path() + "/SCORES.TXT").c_str());
    std::remove((scratch.path() + "/SCORES.ANS").c_str());
  }
}

// Another node's result between this node's own and its rebuild of the standings is in them:
// the file's times moved, or (a write in the same tick of the file system's clock) they did
// not but a record the standings are made of changed.
TEST_F(BigBoardTest, AnotherNodesWriteBeforeTheRebuildIsInTheStandings) {
  for (const bool sameTick : {false, true}) {
    SCOPED_TRACE(sameTick ? "the times unmoved" : "the times moved");
    items = SampleItems();
    items[9] = "Y";
    items[12] = "N";
    WritePlayers(BigBoard(2000, 1500, true), 2500);
    scratch.Write("nextques.dat", "2\r\n");
    bool written = false;
    watchLocalScreen = [&](const lintelkit::VirtualScreen& screen) {
      bool result = false;
      for (int row = 1; row <= 23; ++row)
        result = result || std::string(screen.RowText(row)).find("has just earned another") != std::string::npos;
      if (!result || written) return;
      written = true;
      const std::string path = lintelkit::ResolveDosPath("players.dat");
      PlayerRecord other = MakePlayer(5, "PLAYER", "LEADER", "PLAYER LEADER", "950301", 5, 99999, "M");
      const std::string bytes = EncodePlayerRecord(other);
      const int fd = open(path.c_str(), O_WRONLY);
      ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 4 * 81), 81);
      close(fd);
      if (sameTick) {
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
        game.heldPlayers.stamp = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                                  static_cast<int64_t>(info.st_size), ns(info.st_mtim), ns(info.st_ctim)};
      }
    };
    ASSERT_EQ(Play({"x", "\r", "28\r", "\r", "rome\r", "n\r", "\r", "Q\r"}), 0);
    ASSERT_TRUE(written);
    const std::string scores = ReadDosFile("scores.txt");
    const size_t leader = scores.find("PLAYER LEADER");
    ASSERT_NE(leader, std::string::npos);
    EXPECT_EQ(scores.find("PLAYER "), leader);  // first of all players
    EXPECT_EQ(game.PlayerFileScans, 2);
    watchLocalScreen = nullptr;
    std::remove((scratch.path() + "/SCORES.TXT").c_str());
    std::remove((scratch.path() + "/SCORES.ANS").c_str());
  }
}

}  // namespace
}  // namespace trivolant::testing

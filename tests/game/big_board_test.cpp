// A whole play on a big player file: the player file, the counter and the standings come out
// byte for byte as the record-by-record reader of earlier versions left them.
#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
}  // namespace trivolant::testing

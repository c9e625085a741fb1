// Nodes sharing the game's files at once: forked processes update the same player file, the
// question counter and the standings files, and nothing is lost, torn or seen half-written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/game/game_fixture.h"

namespace trivolant::testing {
namespace {

using lintelkit::door;

constexpr int kProcesses = 8;
constexpr int kUpdatesEach = 50;

// Starts count processes that each run work(index) and end; work reports failure by throwing.
std::vector<pid_t> StartNodes(int count, const std::function<void(int)>& work) {
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      int code = 0;
      try {
        work(i);
      } catch (...) {
        code = 1;
      }
      _exit(code);
    }
    children.push_back(pid);
  }
  return children;
}

// Waits for the processes; true when every one ended with code 0.
bool AllSucceeded(const std::vector<pid_t>& children) {
  bool ok = true;
  for (const pid_t pid : children) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
  }
  return ok;
}

class ConcurrencyTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    game.settings.PlayerFile = "players.dat";
    game.QuestionCounterFile = "nextques.dat";
    game.TodayStamp = "950314";
  }
};

// 8 processes x 50 updates each: every process adds to the same record's counters, rewrites a
// second record whole with its own letter, and moves the question counter on.
TEST_F(ConcurrencyTest, EightProcessesTimesFiftyUpdatesLoseNothing) {
  WritePlayers({MakePlayer(1, "SHARED", "RECORD", "SHARED RECORD", "000000", 1),
                MakePlayer(2, "A", "A", "A", "000000", 2),
                MakePlayer(3, "UNTOUCHED", "RECORD", "UNTOUCHED RECORD", "000000", 3, 77)});
  scratch.Write("nextques.dat", "2\r\n");
  std::vector<QuestionRecord> questions;
  for (int n = 2; n <= 2 + kProcesses * kUpdatesEach; ++n)
    questions.push_back({"QUESTION " + std::to_string(n), "ANSWER", kNoAuthor});
  WriteQuestions(questions, "questions.dat");
  game.QuestionFile = "questions.dat";
  game.settings.HoldQuestion = "N";

  const auto children = StartNodes(kProcesses, [this](int node) {
    std::string drawn;
    const std::string letter(1, static_cast<char>('A' + node));
    for (int n = 0; n < kUpdatesEach; ++n) {
      UpdatePlayerRecord(1, [](PlayerRecord& r) {
        r.Points += 1;
        ++r.TimesChallenged;
      });
      UpdatePlayerRecord(2, [&](PlayerRecord& r) {
        r.First = std::string(15, letter[0]);
        r.Last = std::string(15, letter[0]);
        r.FullName = std::string(30, letter[0]);
        r.Points = 1000 + node;
      });
      // Each play claims its question: no two nodes get the same one, none is skipped.
      if (!DrawQuestion()) throw std::runtime_error("no question");
      ClaimQuestion();
      drawn += game.QuestionText + "\n";
      AdvanceQuestionCounter();
    }
    scratch.Write("drawn" + std::to_string(node), drawn);
  });
  ASSERT_TRUE(AllSucceeded(children));
  std::set<std::string> distinct;
  for (int node = 0; node < kProcesses; ++node) {
    std::istringstream lines(scratch.Read("drawn" + std::to_string(node)));
    for (std::string line; std::getline(lines, line);) distinct.insert(line);
  }
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kProcesses * kUpdatesEach));

  const auto records = ReadPlayers();
  ASSERT_EQ(records.size(), 500u);
  EXPECT_EQ(records[0].Points, kProcesses * kUpdatesEach);
  EXPECT_EQ(records[0].TimesChallenged, kProcesses * kUpdatesEach);
  EXPECT_EQ(records[0].FullName, "SHARED RECORD                 ");
  // Record 2 is wholly one process's: its three names and its points agree.
  const PlayerRecord& last = records[1];
  const char letter = last.FullName[0];
  EXPECT_EQ(last.First, std::string(15, letter));
  EXPECT_EQ(last.Last, std::string(15, letter));
  EXPECT_EQ(last.FullName, std::string(30, letter));
  EXPECT_EQ(last.Points, 1000 + (letter - 'A'));
  EXPECT_EQ(records[2].Points, 77);
  EXPECT_EQ(scratch.Read("nextques.dat"), std::to_string(2 + kProcesses * kUpdatesEach) + "\r\n");
}

// 8 processes x 50 won challenges of random places of a full pyramid: the places stay a
// one-to-one match of players and places 1-28, and every swap is counted once. Each challenge
// is of a place above the challenger's as the file holds it when it is chosen (as the game's
// list offers). The defender is whoever holds the challenged place in the file at that moment
// (none when it is the challenger himself, or he has been moved up to it or past it by another
// process since), so each process reports how many swaps it made.
TEST_F(ConcurrencyTest, EightProcessesTimesFiftyExchangesKeepOnePlayerPerPlace) {
  std::vector<PlayerRecord> players;
  for (int k = 1; k <= 28; ++k)
    players.push_back(MakePlayer(k, "P", "N" + std::to_string(k), "P " + std::to_string(k), "000000", k));
  WritePlayers(players);

  std::vector<pid_t> children;
  for (int node = 0; node < kProcesses; ++node) {
    const pid_t pid = fork();
    if (pid == 0) {
      unsigned seed = 12345u + static_cast<unsigned>(node);
      int swaps = 0;
      try {
        for (int n = 0; n < kUpdatesEach; ++n) {
          seed = seed * 1103515245u + 12345u;
          const int challenger = 1 + static_cast<int>((seed >> 16) % 28);
          seed = seed * 1103515245u + 12345u;
          const PlayerRecord mine = DecodePlayerRecord(
              ReadPlayerFile().substr(static_cast<size_t>(challenger - 1) * kPlayerRecordLength,
                                      kPlayerRecordLength));
          const int above = std::max(mine.Place - 1, 1);
          const int place = 1 + static_cast<int>((seed >> 16) % static_cast<unsigned>(above));
          door.call.UserName = "P " + std::to_string(challenger);
          game.CurrentPlayer.RecordNumber = static_cast<float>(challenger);
          game.Defender = static_cast<int16_t>(place);
          game.PlayerTable[place] = PlayerRecord{};
          ExchangePlaces();
          if (game.PlayerTable[place].Id != 0) ++swaps;
        }
      } catch (...) {
        _exit(255);
      }
      _exit(swaps);
    }
    children.push_back(pid);
  }
  int swaps = 0;
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 255);
    swaps += WEXITSTATUS(status);
  }
  EXPECT_GT(swaps, kProcesses * kUpdatesEach / 2);

  const auto records = ReadPlayers();
  std::vector<int> places;
  int challenged = 0, lost = 0;
  for (int k = 0; k < 28; ++k) {
    places.push_back(records[static_cast<size_t>(k)].Place);
    challenged += records[static_cast<size_t>(k)].TimesChallenged;
    lost += records[static_cast<size_t>(k)].TimesLost;
  }
  std::sort(places.begin(), places.end());
  std::vector<int> expected(28);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(places, expected);
  EXPECT_EQ(challenged, swaps);
  EXPECT_EQ(lost, swaps);
}

// 4 processes x 25 rebuilds of the standings while this process reads them: every read finds
// the whole file, never an empty or half-written one.
TEST_F(ConcurrencyTest, FourProcessesTimesTwentyFiveRebuildsNeverShowHalfAFile) {
  WritePlayers({MakePlayer(1, "JOHN", "SMITH", "JOHN SMITH", "000000", 1, 1500),
                MakePlayer(2, "MARY", "JONES", "MARY JONES", "000000", 2, 900)});
  auto build = [] {
    lintelkit::testing::FakePlatform node("LOCAL");
    const int code = lintelkit::testing::RunFakeDoor(node, [] {
      door.call.UserName = "JOHN SMITH";
      game.settings.PointsMode = "Y";
      game.settings.PyramidBulletin = "pyramid.txt";
      game.settings.PyramidBulletinAnsi = "pyramid.ans";
      game.settings.ScoresBulletin = "scores.txt";
      game.settings.ScoresBulletinAnsi = "scores.ans";
      BuildBulletin();
    });
    if (code != 0) throw code;
  };
  build();
  const std::string pyramid = scratch.Read("pyramid.txt"), scores = scratch.Read("scores.txt");
  ASSERT_FALSE(pyramid.empty());

  const auto children = StartNodes(4, [&](int) {
    for (int n = 0; n < 25; ++n) build();
  });
  int reads = 0, torn = 0, failed = 0;
  std::vector<pid_t> running = children;
  while (!running.empty()) {
    for (auto it = running.begin(); it != running.end();) {
      int status = 0;
      if (waitpid(*it, &status, WNOHANG) == *it) {
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        it = running.erase(it);
      } else {
        ++it;
      }
    }
    ++reads;
    if (scratch.Read("pyramid.txt") != pyramid) ++torn;
    if (scratch.Read("scores.txt") != scores) ++torn;
  }
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

}  // namespace
}  // namespace trivolant::testing

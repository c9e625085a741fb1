// The game's files as several nodes share them: a node killed in the middle of an update, a
// record whose Id disagrees, a full disk under an append, a counter that holds no number, a
// hang-up while a lock is awaited, and results worked out from the file as it is now.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "game/node_lock.h"
#include "platform/append_file.h"
#include "platform/descriptor_link.h"
#include "platform/fault_point.h"
#include "platform/record_lock.h"
#include "tests/game/play_scenario.h"

namespace trivolant::testing {
namespace {

using lintelkit::door;

// Runs work in a child process that kills itself (SIGKILL, as a board's kill or a crash would)
// when it reaches the named fault point; returns whether it died there.
// hit: which time the point is reached (1: the first).
bool KilledAt(const std::string& point, const std::function<void()>& work, int hit = 1) {
  const pid_t pid = fork();
  if (pid == 0) {
    lintelkit::SetFaultHandler([point, hit, reached = 0](std::string_view name) mutable {
      if (name == point && ++reached == hit) raise(SIGKILL);
    });
    try {
      work();
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::set<std::string> FilesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

class SharedFilesTest : public PlayScenario {
 protected:
  void SetUp() override {
    PlayScenario::SetUp();
    game.settings.PlayerFile = "players.dat";
    game.QuestionCounterFile = "nextques.dat";
    game.TodayStamp = kToday;
  }
  // Places 1..count of the file, in record order.
  std::vector<int> Places(int count) const {
    std::vector<int> places;
    for (int k = 1; k <= count; ++k) places.push_back(Record(k).Place);
    return places;
  }
};

// ---- A place swap killed at any moment (intent journal) ----

TEST_F(SharedFilesTest, SwapKilledAtAnyMomentLeavesOnePlayerPerPlace) {
  struct Case {
    const char* point;
    bool swapped;  // the next node finds the swap done (true) or not begun (false)
  };
  const Case cases[] = {
      {"player-journal-half-written", false},  // a torn journal is discarded
      {"player-journal-written", true},        // a whole journal is replayed
      {"player-swap-between-writes", true},    // the moment that left two players on one place
      {"player-swap-records-written", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    WritePlayers(Players(14, 12));
    ASSERT_TRUE(KilledAt(c.point, [] {
      door.call.UserName = "JOHN SMITH";
      game.CurrentPlayer.RecordNumber = 12;
      game.Defender = 9;
      ExchangePlaces();
    }));
    // The next node to read the file settles what the killed one left.
    ResetGame();
    game.settings.PlayerFile = "players.dat";
    const std::string bytes = ReadPlayerFile();
    EXPECT_EQ(bytes, ReadDosFile("players.dat"));
    std::vector<int> expected(14);
    std::iota(expected.begin(), expected.end(), 1);
    if (c.swapped) std::swap(expected[8], expected[11]);
    EXPECT_EQ(Places(14), expected);
    EXPECT_EQ(Record(9).TimesLost, c.swapped ? 1 : 0);
    EXPECT_FALSE(scratch.Exists("players.dat.jnl"));
  }
}

// ---- What the caller is told follows what was stored ----

// The disk fills at any step of a won challenge's update: the caller is never told of a place
// or points the file did not get; the call ends in the error report instead.
TEST_F(SharedFilesTest, AResultIsToldOnlyOnceItIsStored) {
  struct Case {
    const char* point;  // where the write fails
    bool pointsGame;
    const char* told;   // what the caller reads of the result when it is stored
  };
  const Case cases[] = {
      {"player-journal-half-written", false, "You have just exchanged places"},
      {"player-journal-written", false, "You have just exchanged places"},
      {"player-swap-between-writes", false, "You have just exchanged places"},
      {"player-swap-records-written", false, "You have just exchanged places"},
      {"player-journal-written", true, "You now have"},
      {"", false, "You have just exchanged places"},  // nothing fails: told as ever
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.point) + (c.pointsGame ? ", points game" : ""));
    items[9] = c.pointsGame ? "Y" : "N";
    items[12] = "N";
    WritePlayers(Players(14, 12, c.pointsGame));
    std::remove((scratch.path() + "/LNTKIT.ERR").c_str());
    std::remove((scratch.path() + "/nextques.dat").c_str());  // the capital of France each time
    std::remove((scratch.path() + "/players.dat.jnl").c_str());  // no swap of the case before
    const std::string point = c.point;
    lintelkit::SetFaultHandler([point](std::string_view name) {
      if (name == point) throw lintelkit::RuntimeError(lintelkit::kDiskFull, "cannot write players.dat: No space left on device");
    });
    Play({"x", "\r", "9\r", "\r", "paris\r", "\r", "Q\r"});
    lintelkit::SetFaultHandler(nullptr);
    EXPECT_NE(Sent().find("Congratulations You answered correctly!!"), std::string::npos);
    if (point.empty()) {
      EXPECT_NE(Sent().find(c.told), std::string::npos);
      EXPECT_EQ(Record(12).Place, 9);
    } else {
      EXPECT_EQ(Sent().find(c.told), std::string::npos) << "told before the write failed";
      EXPECT_NE(scratch.Read("LNTKIT.ERR").find("ERROR #  61 "), std::string::npos);
    }
    ResetGame();
  }
}

// ---- Results from the file as it is now ----

// Two new callers arrive together: B loaded the players before A existed, A took place 4,
// B challenges place 4 and wins. A is the defender (from the file), so both records stay
// on places of their own and A's loss is counted.
TEST_F(SharedFilesTest, ChallengeOfAPlaceTakenSinceTheLoadMeetsItsHolder) {
  std::vector<PlayerRecord> players = Players(3, 0);
  players.push_back(MakePlayer(4, "ANN", "ALPHA", "ANN ALPHA", "000000", 4));
  players.push_back(MakePlayer(5, "BOB", "BETA", "BOB BETA", "000000", 5));
  WritePlayers(players);
  ClearPlayerTable();  // B's snapshot: place 4 is empty
  door.call.UserName = "BOB BETA";
  game.CurrentPlayer.RecordNumber = 5;
  game.CurrentPlayer.Place = 5;
  game.Defender = 4;
  ExchangePlaces();
  EXPECT_EQ(Record(4).Place, 5);
  EXPECT_EQ(Record(5).Place, 4);
  EXPECT_EQ(Record(4).TimesChallenged, 1);
  EXPECT_EQ(Record(4).TimesLost, 1);

  // A loss against the place counts for whoever holds it now.
  ClearPlayerTable();
  door.call.UserName = "ANN ALPHA";
  game.CurrentPlayer.RecordNumber = 4;
  game.Defender = 4;
  RecordLoss();
  EXPECT_EQ(Record(5).TimesChallenged, 1);
  EXPECT_EQ(Record(4).LastPlayed, kToday);
}

// The challenge list is drawn from the file as it is when the challenge is chosen: a player
// another node created after this call loaded the players is listed and can be challenged.
TEST_F(SharedFilesTest, ChallengeListShowsPlayersWhoArrivedAfterTheLoad) {
  items[12] = "N";
  WritePlayers(Players(4, 4));  // JOHN SMITH at place 4; places 1-3 taken
  // While the caller is at the title screen another node puts ANN ALPHA on place 3.
  bool added = false;
  watchLocalScreen = [&](const lintelkit::VirtualScreen& screen) {
    if (added) return;
    for (int row = 1; row <= 25; ++row)
      if (std::string(screen.RowText(row)).find("Press any key to continue") != std::string::npos) {
        std::vector<PlayerRecord> now = Players(4, 4);
        now[2] = MakePlayer(3, "ANN", "ALPHA", "ANN ALPHA", "950301", 3);
        WritePlayers(now);
        added = true;
        return;
      }
  };
  ASSERT_EQ(Play({"x", "\r", "3\r", "\r", "paris\r", "\r", "Q\r"}), 0);
  ASSERT_TRUE(added);
  EXPECT_NE(Sent().find("ANN ALPHA"), std::string::npos);
  EXPECT_EQ(Record(3).FullName.substr(0, 9), "ANN ALPHA");
  EXPECT_EQ(Record(3).Place, 4);
  EXPECT_EQ(Record(4).Place, 3);
  EXPECT_EQ(Record(3).TimesLost, 1);
}

// The same caller on two nodes at once: both calls pass the once-a-day rule at start-up, and
// the other node plays first (here while this one is at the title screen). When this call
// then chooses its challenge, its record already holds today's date: it is refused as a
// second call of the day is, and neither its points nor the question counter move. The
// sysop with SysopReplay "Y" still plays.
TEST_F(SharedFilesTest, SameCallerOnTwoNodesPlaysOnceADay) {
  items[9] = "Y";   // points game: a second play would pay a second stake
  items[12] = "N";
  for (const bool sysop : {false, true}) {
    SCOPED_TRACE(sysop ? "the sysop" : "a caller");
    caller.userRecord = sysop ? 1 : 7;
    WritePlayers(Players(8, 5, true));  // JOHN SMITH has 400 points, rank 5
    scratch.Write("nextques.dat", "2\r\n");
    bool played = false;
    watchLocalScreen = [&](const lintelkit::VirtualScreen& screen) {
      if (played) return;
      for (int row = 1; row <= 25; ++row)
        if (std::string(screen.RowText(row)).find("Press any key to continue") != std::string::npos) {
          std::vector<PlayerRecord> now = Players(8, 5, true);
          now[4].LastPlayed = kToday;  // his other node has played today and won
          now[4].Points = 450;  // still rank 5
          WritePlayers(now);
          scratch.Write("nextques.dat", "3\r\n");
          played = true;
          return;
        }
    };
    // The counter stands at record 3 now: HOW MANY LEGS HAS A SPIDER?
    ASSERT_EQ(Play({"x", "\r", "3\r", "\r", "8\r", "\r", "Q\r"}), 0);
    ASSERT_TRUE(played);
    if (sysop) {
      EXPECT_EQ(Record(5).Points, 450 + 2000);
      EXPECT_EQ(Counter(), "4\r\n");
      continue;
    }
    EXPECT_NE(Sent().find("Sorry but you have had your chance to play today"), std::string::npos);
    EXPECT_EQ(Sent().find("The format of the answer will be shown to you"), std::string::npos);
    EXPECT_EQ(Record(5).Points, 450);
    EXPECT_EQ(Record(3).TimesChallenged, 0);
    EXPECT_EQ(Counter(), "3\r\n");
    EXPECT_NE(Log().find("User was already on today"), std::string::npos);
  }
}

// ---- The record number is where the record stands ----

TEST_F(SharedFilesTest, RecordWhoseIdDisagreesIsFoundByPositionAndRepaired) {
  items[9] = "Y";
  auto players = Players(6, 5, true);  // JOHN SMITH at record 5
  players[4].Id = 2;                   // his Id names another player's record
  players[1].Id = 0;                   // an Id of 0
  players[2].Id = 900;                 // an Id past the end
  WritePlayers(players);
  ASSERT_EQ(Play({"x", "\r", "3\r", "\r", "paris\r", "\r", "Q\r"}), 0);
  EXPECT_EQ(Record(5).LastPlayed, kToday);       // his result went to his record
  EXPECT_EQ(Record(2).LastPlayed, "950301");     // not to record 2
  EXPECT_EQ(Record(5).Id, 5);                    // repaired on its write
  EXPECT_EQ(Record(3).Id, 3);                    // the defender's too
  EXPECT_GT(Record(5).Points, 200);
  EXPECT_NE(Log().find("Player record 5 held Id 2: repaired"), std::string::npos);
  EXPECT_NE(Log().find("Player record 3 held Id 900: repaired"), std::string::npos);
  // No nameless entry in the points list, and no error.
  EXPECT_FALSE(scratch.Exists("LNTKIT.ERR"));
  const std::string scores = scratch.Read("scores.txt");  // as the configuration spells it
  EXPECT_EQ(Count(scores, " ....."), 6);
}

// ---- The question counter ----

TEST_F(SharedFilesTest, CounterKilledWhileReplacedStaysWhole) {
  WriteQuestions(SampleQuestions());
  game.QuestionFile = "questions.dat";
  game.settings.HoldQuestion = "N";
  scratch.Write("nextques.dat", "3\r\n");
  ASSERT_TRUE(KilledAt("replace-temporary-written", [] {
    DrawQuestion();
    ClaimQuestion();
  }));
  EXPECT_EQ(scratch.Read("nextques.dat"), "3\r\n");  // the old counter, not an empty one
  ASSERT_TRUE(DrawQuestion());
  ClaimQuestion();
  EXPECT_FLOAT_EQ(game.QuestionNumber, 3);
  EXPECT_EQ(scratch.Read("nextques.dat"), "4\r\n");
  EXPECT_FALSE(scratch.Exists("nextques.dat.~tmp"));  // the next replacement took it over
}

TEST_F(SharedFilesTest, CounterWithoutAWholeNumberStartsAgain) {
  WriteQuestions(SampleQuestions());
  game.QuestionFile = "questions.dat";
  struct Case {
    const char* counter;
    const char* hold;
    const char* after;
  };
  const Case cases[] = {
      {"-1E999\r\n", "N", "3\r\n"}, {"-1E999\r\n", "Y", "2\r\n"}, {"1E999\r\n", "Y", "2\r\n"},
      {"2.5\r\n", "N", "3\r\n"},    {"\r\n", "N", "3\r\n"},       {"3\r\n", "N", "4\r\n"},
      {"0\r\n", "Y", "0\r\n"},  // below 2: record 2 is asked, the counter is left as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.counter) + " hold " + c.hold);
    game.settings.HoldQuestion = c.hold;
    scratch.Write("nextques.dat", c.counter);
    ASSERT_TRUE(DrawQuestion());
    ClaimQuestion();
    EXPECT_EQ(scratch.Read("nextques.dat"), c.after);
    // After a correct answer a held question moves on from where it was drawn.
    game.settings.HoldQuestion = "N";
    AdvanceQuestionCounter();
    const int drawn = static_cast<int>(game.QuestionNumber);
    EXPECT_EQ(scratch.Read("nextques.dat"), std::to_string(drawn + 1) + "\r\n");
  }
}

// Two callers draw before either has chosen his challenge: each play gets its own question,
// the one who claims second gets the next. A held question stays for the next caller, and the
// one who answers it first moves it on once.
TEST_F(SharedFilesTest, EachPlayClaimsItsOwnQuestion) {
  WriteQuestions(SampleQuestions());
  game.QuestionFile = "questions.dat";
  scratch.Write("nextques.dat", "2\r\n");
  game.settings.HoldQuestion = "N";
  ASSERT_TRUE(DrawQuestion());  // node A
  const std::string drawnByA = game.QuestionText;
  ASSERT_TRUE(DrawQuestion());  // node B draws the same one: nobody has claimed it yet
  EXPECT_EQ(game.QuestionText, drawnByA);
  ClaimQuestion();              // B chose his challenge first
  const std::string playedByB = game.QuestionText;
  EXPECT_EQ(playedByB, drawnByA);
  EXPECT_EQ(scratch.Read("nextques.dat"), "3\r\n");
  game.QuestionNumber = 2;      // A as he drew it
  game.QuestionClaimed = false;
  ClaimQuestion();              // A gets the next question instead
  EXPECT_NE(game.QuestionText, playedByB);
  EXPECT_FLOAT_EQ(game.QuestionNumber, 3);
  EXPECT_EQ(scratch.Read("nextques.dat"), "4\r\n");
  AdvanceQuestionCounter();     // a claimed question has nothing left to move
  EXPECT_EQ(scratch.Read("nextques.dat"), "4\r\n");

  game.settings.HoldQuestion = "Y";
  ASSERT_TRUE(DrawQuestion());
  ClaimQuestion();
  const float held = game.QuestionNumber;
  const double seen = game.CounterSeen;
  ASSERT_TRUE(DrawQuestion());
  ClaimQuestion();
  EXPECT_FLOAT_EQ(game.QuestionNumber, held);  // the same question for both
  AdvanceQuestionCounter();                    // the second caller answered it
  EXPECT_EQ(scratch.Read("nextques.dat"), "5\r\n");
  game.CounterSeen = seen;
  AdvanceQuestionCounter();                    // the first answers too: no second move
  EXPECT_EQ(scratch.Read("nextques.dat"), "5\r\n");
}

// ---- No lock across a prompt; a lock wait gives way to a hang-up ----

TEST_F(SharedFilesTest, NoLockIsHeldAtAnyPromptOfAPlay) {
  struct Case {
    const char* name;
    bool questions;
    std::vector<std::string> inputs;
  };
  const Case cases[] = {
      {"question file missing", false, {"x", "\r", "\r", "Q\r"}},
      {"a won challenge", true, {"x", "\r", "9\r", "\r", "paris\r", "\r", "Q\r"}},
      {"a lost challenge", true, {"x", "\r", "9\r", "\r", "rome\r", "n\r", "\r", "Q\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WritePlayers(Players(14, 12));
    std::remove((scratch.path() + "/questions.dat").c_str());
    int heldAtWait = 0, waits = 0;
    watchLocalScreen = [&](const lintelkit::VirtualScreen&) {
      ++waits;
      if (lintelkit::RecordLock::HeldCount() != 0) ++heldAtWait;
    };
    ASSERT_EQ(Play(c.inputs, "TRIVIA.CFG", {}, 0, c.questions), 0);
    EXPECT_GT(waits, 3);
    EXPECT_EQ(heldAtWait, 0);
  }
}

// Another node holds the lock; a hang-up before the wait or during it ends the wait at once
// with nothing locked.
void NoteHangup(int) {
  lintelkit::ProcessHangupSignals().arrived = 1;
  lintelkit::InterruptRecordLockWait();
}

TEST_F(SharedFilesTest, LockWaitGivesWayToAHangup) {
  scratch.Write("players.dat", std::string(81, 'x'));
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  // The handler is in place before the holder exists: its hang-up may come at once.
  struct sigaction note {}, old {};
  note.sa_handler = NoteHangup;
  sigemptyset(&note.sa_mask);
  sigaction(SIGHUP, &note, &old);
  const pid_t holder = fork();
  if (holder == 0) {
    // Only the parent's end of each pipe stays open here, so the holder ends when the parent
    // does, whatever becomes of the test.
    close(ready[0]);
    close(done[1]);
    lintelkit::RecordLock lock = lintelkit::RecordLock::Acquire("players.dat", 0, 0);
    char byte = lock.Held() ? 1 : 0;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    kill(getppid(), SIGHUP);  // the board hangs up while (or just before) the parent waits
    if (read(done[0], &byte, 1) < 0) _exit(1);
    _exit(0);
  }
  close(ready[1]);
  close(done[0]);
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, 1);
  lintelkit::RecordLock waited = lintelkit::RecordLock::Acquire("players.dat", 0, 81);
  EXPECT_TRUE(waited.HungUp());
  EXPECT_FALSE(waited.Held());
  EXPECT_EQ(lintelkit::RecordLock::HeldCount(), 0);
  // Once hung up, every later wait gives way at once as well.
  EXPECT_TRUE(lintelkit::RecordLock::Acquire("players.dat", 0, 81).HungUp());
  const char byte = 0;
  ASSERT_EQ(write(done[1], &byte, 1), 1);
  int status = 0;
  waitpid(holder, &status, 0);
  sigaction(SIGHUP, &old, nullptr);
  lintelkit::ProcessHangupSignals().arrived = 0;
  for (int fd : {ready[0], done[1]}) close(fd);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Another node holds the player file while a caller waits for it: the wait watches the call
// as a prompt does, on whatever line the caller is (the fake line has no hang-up signal). A
// carrier that drops ends it as a lost carrier does, a time limit that falls due as an expired
// time does, both with the write-back; until then the caller sees the wait's message and
// nothing more, and the wait sleeps in bounded steps.
TEST_F(SharedFilesTest, ALockWaitGivesWayToALostCarrierAndToTheTimeLimit) {
  struct Case {
    const char* name;
    int minutesLeft;
    int64_t carrierDropsAfterMs;  // -1: never
    const char* ends;             // what ends the wait
    int64_t endsAfterSeconds;     // when, on the fake clock
    const char* minutesWrittenBack;
  };
  const Case cases[] = {
      {"the caller hangs up", 60, 10'000, "Carrier lost ...", 10, "60"},
      {"the caller's time runs out", 3, -1, "Sorry, but your time has expired!", 75, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WritePlayers(Players(5, 3));
    caller.minutesLeft = c.minutesLeft;
    WriteConfig();
    WriteDoorSys(caller);
    WriteQuestions(SampleQuestions());
    Platform();
    AnswerProbe();
    const int64_t start = platform->fakeClock().SteadyMs();
    if (c.carrierDropsAfterMs >= 0) platform->line().carrierDropAtMs = start + c.carrierDropsAfterMs;
    // The other node: a lock of its own on the whole player file, held to the end.
    lintelkit::RecordLock other = lintelkit::RecordLock::Acquire("players.dat", 0, 0);
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(RunGame(), 0);
    const int64_t took = platform->fakeClock().SteadyMs() - start;
    EXPECT_GE(took, c.endsAfterSeconds * 1000);
    EXPECT_LT(took, c.endsAfterSeconds * 1000 + 1000);
    // Steps of at most a tenth of a second: a few hundred of them, not a spin and not one sleep.
    EXPECT_GT(platform->lineDropWaits, c.endsAfterSeconds * 5);
    EXPECT_LT(platform->lineDropWaits, c.endsAfterSeconds * 10 + 20);
    const std::string sent = Sent();
    const size_t hold = sent.find("Hold on a second while I get the other players");
    ASSERT_NE(hold, std::string::npos);
    if (c.carrierDropsAfterMs >= 0) {
      EXPECT_NE(LocalScreen().find(c.ends), std::string::npos) << LocalScreen();
      EXPECT_EQ(sent.find("Thank you for using", hold), std::string::npos);
    } else {
      EXPECT_NE(sent.find(c.ends, hold), std::string::npos);
      EXPECT_NE(sent.find("Thank you for using", hold), std::string::npos);
    }
    EXPECT_EQ(sent.find("Creating new Users File", hold), std::string::npos);
    EXPECT_EQ(sent.find("Are you Male or Female", hold), std::string::npos);
    const std::string doorSys = scratch.Read("DOOR.SYS");
    size_t at = 0;
    for (int line = 1; line < 19; ++line) at = doorSys.find("\r\n", at) + 2;
    EXPECT_EQ(doorSys.substr(at, doorSys.find("\r\n", at) - at), c.minutesWrittenBack);
    other.Release();
    ResetGame();
  }
}

// ---- Appends ----

// Two nodes with the log open at once: every line of both is kept, in the order written.
TEST(AppendFileTest, LinesOfSeveralWritersAllReachTheEnd) {
  ScratchDirectory scratch;
  scratch.Write("trvl.log", "earlier\r\n");
  lintelkit::AppendFile a = lintelkit::AppendFile::Open("trvl.log");
  lintelkit::AppendFile b = lintelkit::AppendFile::Open("TRVL.LOG");  // looked up as DOS does
  a.WriteLine("node 1 one");
  b.WriteLine("node 2 one");
  a.WriteLine("node 1 two");
  b.Close();
  a.Close();
  EXPECT_EQ(scratch.Read("trvl.log"), "earlier\r\nnode 1 one\r\nnode 2 one\r\nnode 1 two\r\n");
}

// A full disk in the middle of a log line (the game log, LNTKIT.ERR): the part written comes off
// again, so the file holds whole lines and the next call's first line starts a line of its own.
TEST(AppendFileTest, ALineTheDiskHadRoomForPartOfIsCutBack) {
  ScratchDirectory scratch;
  const std::string before = "User: JANE DOE into door on 03-14-1995 21:07:45\r\n";
  scratch.Write("trvl.log", before);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlim_t room = static_cast<rlim_t>(before.size() + 10);  // room for part of the line
    struct rlimit limit = {room, room};
    setrlimit(RLIMIT_FSIZE, &limit);
    int code = 1;
    try {
      lintelkit::AppendFile log = lintelkit::AppendFile::Open("trvl.log");
      log.WriteLine("User challenged PLAYER NUMBER NINE              ");
    } catch (const lintelkit::RuntimeError&) {
      code = 0;  // the write failed, as it must
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(scratch.Read("trvl.log"), before);
  lintelkit::AppendFile log = lintelkit::AppendFile::Open("trvl.log");
  log.WriteLine("****************************************");
  log.Close();
  EXPECT_EQ(scratch.Read("trvl.log"), before + "****************************************\r\n");
}

// A full disk in the middle of a new question's line: the file is left as it was.
TEST_F(SharedFilesTest, NewQuestionWrittenWholeOrNotAtAll) {
  const std::string before = "Q1,A1,JANE DOE\r\n";
  scratch.Write("NEWQUES.TXT", before);
  WritePlayers(Players(3, 3));
  items[7] = "N";  // no log
  WriteConfig();
  WriteDoorSys(caller);
  WriteQuestions(SampleQuestions());
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    // Room for part of the entry only (every file the call writes is smaller or already there).
    const rlim_t room = static_cast<rlim_t>(before.size() + 10);
    struct rlimit limit = {room, room};
    setrlimit(RLIMIT_FSIZE, &limit);
    Platform();
    AnswerProbe();
    Type({"x", "E\r", "y\r", "a question long enough to cross the limit\r", "its answer\r", "\r",
          "\r", "Q\r"});
    _exit(RunGame());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(scratch.Read("NEWQUES.TXT"), before);
  // The failed write ended the call through the error report (whose own line found no room
  // either, which ends the door with code 1).
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

// ---- Standings ----

// A node killed while it wrote the standings leaves its temporary file; the next rebuild takes
// it over, and nothing but the standings themselves stays in the directory.
TEST_F(SharedFilesTest, RebuildCleansUpAfterAKilledNode) {
  WritePlayers(Players(5, 5), 500, "PLAYERS.DAT");
  game.settings.PlayerFile = "PLAYERS.DAT";
  game.settings.PyramidBulletin = "PYRAMID.TXT";
  game.settings.PyramidBulletinAnsi = "PYRAMID.ANS";
  game.settings.PointsMode = "N";
  Platform("TRIVIA.CFG");
  lintelkit::ResetDoor(platform.get());
  ASSERT_TRUE(KilledAt("replace-temporary-written", [] { BuildBulletin(); }));
  EXPECT_GT(FilesIn(scratch.path()).size(), 1u);
  BuildBulletin();
  EXPECT_EQ(FilesIn(scratch.path()), (std::set<std::string>{"PLAYERS.DAT", "PYRAMID.ANS", "PYRAMID.TXT"}));
  EXPECT_NE(scratch.Read("PYRAMID.TXT").find("NUMBER4"), std::string::npos);
}

// The standings files are written without a sync (they are made from the player file, which
// is): a node killed while it replaces any one of the four leaves the others as they were, and
// the next rebuild writes all four exactly as an unbroken rebuild does.
TEST_F(SharedFilesTest, StandingsKilledAtEachFileAreWholeAgainAfterTheNextRebuild) {
  WritePlayers(Players(40, 40, true), 500, "PLAYERS.DAT");
  game.settings.PlayerFile = "PLAYERS.DAT";
  game.settings.PyramidBulletin = "PYRAMID.TXT";
  game.settings.PyramidBulletinAnsi = "PYRAMID.ANS";
  game.settings.ScoresBulletin = "SCORES.TXT";
  game.settings.ScoresBulletinAnsi = "SCORES.ANS";
  game.settings.PointsMode = "Y";
  Platform("TRIVIA.CFG");
  lintelkit::ResetDoor(platform.get());
  const std::vector<std::string> files = {"PYRAMID.ANS", "PYRAMID.TXT", "SCORES.TXT", "SCORES.ANS"};
  BuildBulletin();
  std::vector<std::string> unbroken;
  for (const std::string& name : files) unbroken.push_back(scratch.Read(name));
  for (const std::string& name : files) std::remove((scratch.path() + "/" + name).c_str());
  for (int hit = 1; hit <= 4; ++hit) {
    SCOPED_TRACE("killed at the temporary of file " + std::to_string(hit));
    ASSERT_TRUE(KilledAt("replace-temporary-written", [] { BuildBulletin(); }, hit));
    for (int k = 0; k < 4; ++k)  // those before it replaced, it and those after it not (yet)
      EXPECT_EQ(scratch.Exists(files[static_cast<size_t>(k)]), k < hit - 1) << files[static_cast<size_t>(k)];
    BuildBulletin();
    for (size_t k = 0; k < files.size(); ++k) EXPECT_EQ(scratch.Read(files[k]), unbroken[k]) << files[k];
    EXPECT_EQ(FilesIn(scratch.path()),
              (std::set<std::string>{"PLAYERS.DAT", "PYRAMID.ANS", "PYRAMID.TXT", "SCORES.ANS", "SCORES.TXT"}));
    for (const std::string& name : files) std::remove((scratch.path() + "/" + name).c_str());
  }
}

}  // namespace
}  // namespace trivolant::testing

// The game log with callers on several nodes: a call's lines stand together between its "User:"
// line and its closing rule, however the call ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/fault_point.h"
#include "tests/game/play_scenario.h"

namespace trivolant::testing {
namespace {

const std::string kRule(40, '*');
const std::string kOtherNode = "User: OTHER NODE into door on 03-14-1995 21:07:52";

// Appends a line to the log as another node's door does, in one write at the file's end.
void AppendAsAnotherNode(const std::string& path, const std::string& line) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  const std::string bytes = line + "\r\n";
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

class GameLogTest : public PlayScenario {
 protected:
  void SetUp() override {
    PlayScenario::SetUp();
    items[7] = "Y";   // the log is kept
    items[12] = "N";  // no answer offer after a miss
  }
  void TearDown() override {
    lintelkit::SetFaultHandler(nullptr);
    PlayScenario::TearDown();
  }

  // Another node writes a line to the log once this call's clock has passed atMs after its
  // start, and with it whatever else the case does at that moment.
  void MeanwhileAt(int64_t atMs, std::function<void()> also = {}) {
    watchLocalScreen = [this, atMs, also, done = false, start = int64_t{-1}](
                           const lintelkit::VirtualScreen&) mutable {
      const int64_t now = platform->fakeClock().NowMs();
      if (start < 0) start = now;
      if (done || now < start + atMs) return;
      done = true;
      AppendAsAnotherNode(scratch.path() + "/trvl.log", kOtherNode);
      if (also) also();
    };
  }

  // The log's lines (without their CR LF).
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    const std::string log = Log();
    for (size_t at = 0; at < log.size();) {
      const size_t end = log.find("\r\n", at);
      if (end == std::string::npos) {
        lines.push_back(log.substr(at) + "<no line end>");
        break;
      }
      lines.push_back(log.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
};

// The log after the call: the other node's line, then this call's lines as one block that opens
// with the rule and the "User:" line and closes with the rule, holding the lines expected.
::testing::AssertionResult OneBlock(const std::vector<std::string>& lines,
                                    const std::vector<std::string>& expected) {
  std::string shown;
  for (const auto& line : lines) shown += "\n  " + line;
  auto fault = [&](const std::string& what) {
    return ::testing::AssertionFailure() << what << "; the log:" << shown;
  };
  if (lines.size() < 4) return fault("too few lines");
  if (lines[0] != kOtherNode) return fault("the other node's line is not first");
  if (lines[1] != kRule || lines[2].rfind("User: JOHN SMITH into door on 03-14-1995 21:07:", 0) != 0)
    return fault("the call does not open with the rule and its User: line");
  if (lines.back() != kRule) return fault("the call has no closing rule");
  for (size_t k = 3; k + 1 < lines.size(); ++k) {
    if (lines[k] == kRule || lines[k].rfind("User: ", 0) == 0)
      return fault("line " + std::to_string(k + 1) + " is not the call's own");
  }
  size_t from = 3;
  for (const auto& line : expected) {
    while (from < lines.size() && lines[from] != line) ++from;
    if (from == lines.size()) return fault("missing, or out of order: " + line);
    ++from;
  }
  return ::testing::AssertionSuccess();
}

// Title key, ENTER at the menu, challenge place 9 (the caller stands at place 12), ENTER after
// "G O O D   L U C K".
const std::vector<std::string> kToTheGuess = {"x", "\r", "9\r", "\r"};
const std::vector<std::string> kChallenged = {
    "User elected to play", "User challenged PLAYER 9                      ",
    "Question: WHAT IS THE CAPITAL OF FRANCE?"};

TEST_F(GameLogTest, ACallsLinesStandTogetherHoweverItEnds) {
  struct Case {
    const char* ending;
    std::vector<std::string> inputs;      // one a second from 5 s on
    int minutesLeft = 60;                 // DOOR.SYS line 19
    bool dropCarrier = false;             // the carrier drops when the other node writes
    bool terminate = false;               // a termination signal comes then
    const char* failAt = nullptr;         // a run-time error at this point of an update
    std::vector<std::string> logged;      // lines of this call, in this order
  };
  std::vector<Case> cases = {
      {.ending = "quit",
       .inputs = {"x", "\r", "9\r", "\r", "paris\r", "\r", "Q\r"},
       .logged = {"User elected to play", "User challenged PLAYER 9                      ",
                  "Question: WHAT IS THE CAPITAL OF FRANCE?", "Guess  1 paris",
                  "User answered correctly"}},
      {.ending = "hang-up", .inputs = kToTheGuess, .dropCarrier = true, .logged = kChallenged},
      {.ending = "termination signal", .inputs = kToTheGuess, .terminate = true,
       .logged = kChallenged},
      // Three guesses run out, then nobody presses ENTER for five minutes.
      {.ending = "keyboard timeout", .inputs = kToTheGuess,
       .logged = {"Question: WHAT IS THE CAPITAL OF FRANCE?", "Guess  1 -1", "Guess  2 -1",
                  "Guess  3 -1"}},
      {.ending = "time expired", .inputs = kToTheGuess, .minutesLeft = 3, .logged = kChallenged},
      {.ending = "run-time error",
       .inputs = {"x", "\r", "9\r", "\r", "paris\r", "\r", "Q\r"},
       .failAt = "player-swap-records-written",  // before "User answered correctly"
       .logged = {"Question: WHAT IS THE CAPITAL OF FRANCE?", "Guess  1 paris"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    WritePlayers(Players(14, 12));
    std::remove((scratch.path() + "/trvl.log").c_str());
    std::remove((scratch.path() + "/nextques.dat").c_str());
    caller.minutesLeft = c.minutesLeft;
    lintelkit::SetFaultHandler([point = std::string(c.failAt ? c.failAt : "")](std::string_view name) {
      if (!point.empty() && name == point) throw lintelkit::RuntimeError(lintelkit::kDiskFull, "disk full");
    });
    // The other node writes after the question is shown (9 s: the ENTER after the challenge
    // came at 8 s), before this call's guess.
    MeanwhileAt(8500, [this, &c] {
      if (c.dropCarrier) platform->line().carrierDropAtMs = platform->fakeClock().NowMs();
      if (c.terminate) platform->hangup = true;
    });
    ASSERT_EQ(Play(c.inputs), c.failAt ? 1 : 0);  // the error report ends with 1
    EXPECT_TRUE(OneBlock(LogLines(), c.logged));
  }
}

// A call whose log is off writes nothing there, however it ends.
TEST_F(GameLogTest, NoLogNoLines) {
  items[7] = "N";
  WritePlayers(Players(14, 12));
  caller.minutesLeft = 3;
  ASSERT_EQ(Play(kToTheGuess), 0);
  EXPECT_FALSE(scratch.Exists("trvl.log"));
}

}  // namespace
}  // namespace trivolant::testing

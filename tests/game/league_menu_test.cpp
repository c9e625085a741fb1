// The main menu of a board in a league: one more line, L, that shows the league's standings.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/game/game_fixture.h"

namespace trivolant::testing {
namespace {

class LeagueMenuTest : public GameFixture {
 protected:
  int Call(const std::vector<std::string>& inputs, bool answerProbe) {
    WriteConfig();
    WriteDoorSys(caller);
    WriteQuestions(SampleQuestions());
    Platform("TRIVIA.CFG");
    if (answerProbe) AnswerProbe();
    Type(inputs);
    return RunGame();
  }
  DoorSysCaller caller;
};

TEST_F(LeagueMenuTest, ALeagueSectionAddsTheLeagueLineAndItsChoiceShowsTheBulletin) {
  const std::string p = "(P) - Play the Game or press ENTER            ";
  const std::string r = "(R) - View the Ranking Pyramid                ";
  const std::string s = "(S) - View the Players Scores                 ";
  const std::string l = "(L) - View the League Standings               ";
  const std::string e = "(E) - Enter a new Question                    ";
  const std::string q = "(Q) - Quit the game, return back to the System";
  const std::string h = "(H) - View the Help File                      ";
  struct Case {
    bool league;
    bool ansi;  // the caller's terminal answers the ANSI probe
    const char* points;
    std::vector<std::string> lines;
    const char* shown;  // what choice L shows ("" nothing)
  };
  caller.graphics = "NG";  // plain rendering: the lines arrive as text after their position
  for (const Case& c : {Case{true, true, "Y", {p, r, s, l, e, q, h}, "ANSI LEAGUE"},
                        Case{true, false, "N", {p, r, l, e, q, h}, "PLAIN LEAGUE"},
                        Case{false, true, "N", {p, r, e, q, h}, ""}}) {
    SCOPED_TRACE(std::string(c.league ? "league " : "no league ") + (c.ansi ? "ANSI" : "plain") + " points " +
                 c.points);
    items[9] = c.points;
    WritePlayers({MakePlayer(1, "JOHN", "SMITH", "JOHN SMITH", "950101", 1)});
    std::remove((scratch.path() + "/league.cfg").c_str());
    if (c.league) scratch.Write("league.cfg", "league Test League\r\n");
    scratch.Write("league.txt", "PLAIN LEAGUE\r\n");
    scratch.Write("league.ans", "ANSI LEAGUE\r\n");
    std::vector<std::string> inputs = {"x", "l\r", "\r", "Q\r"};
    if (!c.ansi) inputs.insert(inputs.begin(), "\r");  // goes on without ANSI
    ASSERT_EQ(Call(inputs, c.ansi), 0);
    const std::string& sent = Sent();
    size_t at = sent.find("Trivolant Main Menu");
    ASSERT_NE(at, std::string::npos);
    int row = 8;
    for (const auto& line : c.lines) {
      // Positioned for a caller with ANSI; in order as plain text for one without.
      const size_t next =
          c.ansi ? sent.find("\x1b[" + std::to_string(row) + ";20f" + line + "\x1b[0m", at) : sent.find(line, at);
      EXPECT_NE(next, std::string::npos) << line;
      if (next != std::string::npos) at = next;
      ++row;
    }
    if (c.ansi) {
      EXPECT_NE(sent.find("\x1b[" + std::to_string(row + 2) + ";20fWhat is your Choice  ->  ", at), std::string::npos);
    }
    EXPECT_EQ(sent.find("League Standings") != std::string::npos, c.league);
    EXPECT_EQ(sent.find("PLAIN LEAGUE") != std::string::npos, std::string(c.shown) == "PLAIN LEAGUE");
    EXPECT_EQ(sent.find("ANSI LEAGUE") != std::string::npos, std::string(c.shown) == "ANSI LEAGUE");
  }
}

}  // namespace
}  // namespace trivolant::testing

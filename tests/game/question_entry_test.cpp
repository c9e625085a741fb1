// Question entry by players, through whole calls: what reaches the new-question file and the log.
#include <gtest/gtest.h>

#include "tests/game/play_scenario.h"

namespace trivolant::testing {
namespace {

class QuestionEntryTest : public PlayScenario {};

TEST_F(QuestionEntryTest, AppendsWhatThePlayerConfirms) {
  struct Case {
    const char* name;
    std::vector<std::string> inputs;  // from the menu's E on
    const char* fileBefore;           // nullptr: no new-question file yet
    const char* fileAfter;            // nullptr: still none
    int offers;                       // times "Would you like to enter ..." was asked
  };
  const std::string sixtyFive(65, 'Q');
  const std::string sixtyLine = std::string(60, 'Q') + ",A,JOHN SMITH\r\n";
  const Case cases[] = {
      {"commas and quotes become blanks", {"y\r", "what, where, \"when\"?\r", "new york, ny\r", "\r", "\r"},
       nullptr, "WHAT  WHERE   WHEN ?,NEW YORK  NY,JOHN SMITH\r\n", 1},
      {"ENTER alone at the first question", {"\r"}, nullptr, nullptr, 1},
      {"not correct, correct it: asked again, then no", {"y\r", "q1\r", "a1\r", "n\r", "\r", "n\r"},
       nullptr, nullptr, 2},
      {"not correct, do not correct it", {"y\r", "q1\r", "a1\r", "n\r", "n\r"}, nullptr, nullptr, 1},
      {"an answer of commas is kept as blanks", {"y\r", "q\r", ",,,\r", "\r", "\r"}, nullptr,
       "Q,   ,JOHN SMITH\r\n", 1},
      {"an empty question is dropped", {"y\r", "\r", "a\r", "\r"}, nullptr, nullptr, 1},
      {"a question is cut at 60 characters", {"y\r", sixtyFive + "\r", "a\r", "y\r", "\r"}, nullptr,
       sixtyLine.c_str(), 1},
      {"appended behind earlier entries", {"y\r", "q2\r", "a2\r", "\r", "\r"}, "Q1,A1,JANE DOE\r\n",
       "Q1,A1,JANE DOE\r\nQ2,A2,JOHN SMITH\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove((scratch.path() + "/NEWQUES.TXT").c_str());
    std::remove((scratch.path() + "/newques.txt").c_str());
    std::remove((scratch.path() + "/trvl.log").c_str());
    if (c.fileBefore) scratch.Write("NEWQUES.TXT", c.fileBefore);
    WritePlayers(Players(3, 3));
    std::vector<std::string> inputs = {"x", "E\r"};
    inputs.insert(inputs.end(), c.inputs.begin(), c.inputs.end());
    inputs.push_back("Q\r");
    ASSERT_EQ(Play(inputs), 0);

    // An existing file is found whatever its case; a new one is spelled as the configuration does.
    const std::string name = c.fileBefore ? "NEWQUES.TXT" : "newques.txt";
    EXPECT_EQ(scratch.Exists(name), c.fileAfter != nullptr);
    EXPECT_FALSE(scratch.Exists(c.fileBefore ? "newques.txt" : "NEWQUES.TXT"));
    if (c.fileAfter) {
      EXPECT_EQ(scratch.Read(name), c.fileAfter);
    }
    EXPECT_EQ(Count(Sent(), "Would you like to enter a new question? (y/N) "), c.offers);
    EXPECT_EQ(Sent().find("Thank you, at least you will get ") != std::string::npos,
              c.fileAfter != nullptr);
  }
}

TEST_F(QuestionEntryTest, LogsTheEntry) {
  WritePlayers(Players(3, 3));
  ASSERT_EQ(Play({"x", "E\r", "y\r", "who, me?\r", "you\r", "\r", "\r", "Q\r"}), 0);
  EXPECT_NE(Log().find("New question entered WHO  ME?\r\nAnswer YOU\r\n"), std::string::npos);
  // The entry screens: the bar of 60 and of 40 shaded blocks.
  EXPECT_NE(Sent().find(std::string(60, '\xB2')), std::string::npos);
  EXPECT_NE(Sent().find(std::string(40, '\xB2')), std::string::npos);
  EXPECT_NE(Sent().find("Here is what you have entered "), std::string::npos);
}

}  // namespace
}  // namespace trivolant::testing

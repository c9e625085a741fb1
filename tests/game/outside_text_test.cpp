// Names and texts from the board, the caller and files others wrote: control bytes never reach
// a screen or a file the game writes, and the board's drop file gets its bytes back as read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/play_scenario.h"

namespace trivolant::testing {
namespace {

TEST(SafeTextTest, ControlBytesAndDelBecomeBlanks) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"JOHN SMITH", "JOHN SMITH"},
      {"\x1b]0;PWNED\x07", " ]0;PWNED "},
      {std::string("A\0B", 3), "A B"},
      {"TAB\tCR\rLF\n", "TAB CR LF "},
      {"DEL\x7f", "DEL "},
      {"\x1f\x20\x7e\x80\xdb\xff", " \x20\x7e\x80\xdb\xff"},  // code page 437 letters stay
  };
  for (const Case& c : cases) EXPECT_EQ(SafeText(c.in), c.out) << c.in;
}

// Bytes below 32 or DEL in text: what no screen or file of the game may hold.
bool HasControlBytes(const std::string& text) {
  for (unsigned char ch : text)
    if (ch < 0x20 || ch == 0x7f) return true;
  return false;
}

class OutsideTextTest : public PlayScenario {
 protected:
  // An escape sequence that sets the terminal's title, and one that clears the screen.
  const std::string kHostileName = "MAL\x1b]0;PWNED\x07 \x1b[2JORY";
};

TEST_F(OutsideTextTest, HostileNamesAndQuestionsAreShownAndStoredAsBlanks) {
  // Place 3 holds a name another program wrote; the caller's own name comes from the board.
  WritePlayers(Players(3, 0));
  std::string file = scratch.Read("players.dat");  // record 3's names as another program wrote them
  auto put = [&](size_t at, size_t width, const std::string& text) {
    file.replace(2 * kPlayerRecordLength + at, width, (text + std::string(width, ' ')).substr(0, width));
  };
  put(2, 15, "EVE\x1b[2J");
  put(17, 15, "\x1b]2;OWNED\x07");
  put(32, 30, "EVE\x1b[2J \x1b]2;OWNED\x07");
  scratch.Write("players.dat", file);
  caller.name = kHostileName;
  WriteConfig();
  WriteDoorSys(caller);
  WriteQuestions({{"WHAT IS\x1b[2J THE CAPITAL OF FRANCE?", "PARIS", "A\x1b[5mUTHOR"}});
  Platform("TRIVIA.CFG");
  AnswerProbe();
  // Sex, title screen, ENTER to play, challenge place 3, instructions, the right answer.
  Type({"m\r", "x", "\r", "3\r", "\r", "paris\r", "\r", "Q\r"});
  ASSERT_EQ(RunGame(), 0);

  // The caller's screen: every escape the game sends is its own (colour and position).
  EXPECT_EQ(Sent().find("\x1b]"), std::string::npos);
  EXPECT_EQ(Sent().find("PWNED\x07"), std::string::npos) << Sent().substr(200, 80);
  EXPECT_EQ(Sent().find("OWNED\x07"), std::string::npos);
  EXPECT_EQ(Sent().find("\x1b[2J "), std::string::npos);
  EXPECT_EQ(Sent().find("\x1b[5mU"), std::string::npos);
  EXPECT_NE(Sent().find("EVE [2J  ]2;OWNED"), std::string::npos);
  EXPECT_NE(Sent().find("WHAT IS [2J THE CAPITAL OF FRANCE?"), std::string::npos);
  EXPECT_NE(Sent().find("Question Entered by: A [5mUTHOR"), std::string::npos);
  EXPECT_NE(Sent().find("Congratulations You answered correctly!!"), std::string::npos);

  // The files the game wrote.
  for (const char* name : {"PYRAMID.TXT", "PYRAMID.ANS"}) {
    const std::string bulletin = ReadDosFile(name);
    ASSERT_FALSE(bulletin.empty()) << name;
    EXPECT_EQ(bulletin.find("\x1b]"), std::string::npos) << name;
    EXPECT_EQ(bulletin.find("\x07"), std::string::npos) << name;
    EXPECT_NE(bulletin.find(" [2JORY"), std::string::npos) << name;  // the caller's last name
  }
  std::string logText = Log();  // its line ends aside
  std::erase(logText, '\r');
  std::erase(logText, '\n');
  EXPECT_FALSE(HasControlBytes(logText)) << Log();
  EXPECT_NE(Log().find("User: MAL ]0;PWNED   [2JORY into door"), std::string::npos);
  const PlayerRecord self = Record(4), other = Record(3);
  for (const PlayerRecord& r : {self, other}) {
    EXPECT_FALSE(HasControlBytes(r.First + r.Last + r.FullName)) << r.FullName;
  }
  EXPECT_EQ(lintelkit::TrimTrailingBlanks(self.FullName), "MAL ]0;PWNED   [2JORY");
  EXPECT_EQ(self.Place, 3);  // the challenge was won

  // The board's drop file gets the name back with its bytes as the board wrote them.
  EXPECT_NE(scratch.Read("DOOR.SYS").find("MAL\x1b]0;PWNED\x07 \x1b[2JORY\r\n"), std::string::npos);
}

TEST_F(OutsideTextTest, NewQuestionFileHoldsNoControlBytesOrDel) {
  WritePlayers(Players(3, 0));
  caller.name = kHostileName;
  WriteConfig();
  WriteDoorSys(caller);
  WriteQuestions(SampleQuestions());
  Platform("TRIVIA.CFG");
  AnswerProbe();
  Type({"m\r", "x", "e\r", "y\r", "what\x7fnow?\r", "par\x7fis\r", "\r", "\r", "Q\r"});
  ASSERT_EQ(RunGame(), 0);
  const std::string entry = ReadDosFile("newques.txt");
  ASSERT_FALSE(entry.empty());
  ASSERT_GE(entry.size(), 2u);
  EXPECT_EQ(entry.substr(entry.size() - 2), "\r\n");
  EXPECT_FALSE(HasControlBytes(entry.substr(0, entry.size() - 2))) << entry;
  EXPECT_NE(entry.find(",MAL ]0;PWNED   [2JORY\r\n"), std::string::npos) << entry;
}

}  // namespace
}  // namespace trivolant::testing

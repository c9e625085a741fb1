// The 25 configuration items and their rules, the date stamp, the player's names and the key.
#include <cstdlib>
#include <string>

#include "tests/game/game_fixture.h"

namespace trivolant::testing {
namespace {

// Checks how configuration text becomes game settings, and how the date stamp, the player's names
// and the question key are derived. Most settings tests change entries of the fixture's items and
// call Read, which writes them to a scratch file, parses it and applies the derived rules. The
// tests of short files, comma-separated items and built-in settings set up their own input
// instead. Settings and call data live in the globals game and lintelkit::door, so what one case
// leaves there can reach the next unless it is reset. The plain tests at the end use no fixture.
class SettingsTest : public GameFixture {
 protected:
  // Reads the items from a file as start-up does, after the framework's four lines.
  const GameSettings& Read(bool colour = true, const std::string& extra = "") {
    lintelkit::door.call.ColorEnabled = colour ? -1 : 0;
    std::string text = "DOOR.SYS\r\nBBS\r\nThe\r\nSysop\r\n";
    // An item is known only by its position, so items is indexed from 1 and all 25 are written in
    // order; extra then continues at item 26.
    for (int i = 1; i <= 25; ++i) text += items[i] + "\r\n";
    scratch.Write("cfg", text + extra);
    auto file = lintelkit::TextFile::Open("cfg", lintelkit::OpenKind::ReadText);
    // Without these four reads "DOOR.SYS" would be taken as item 1 and every later item would
    // shift.
    for (int i = 0; i < 4; ++i) file.ReadLine();
    // Clears what the previous case read. The returned reference is to the global settings, so a
    // later Read changes what an earlier reference shows.
    ResetGame();
    ReadGameSettings(file);
    ApplyDerivedSettings();
    return game.settings;
  }
};

TEST_F(SettingsTest, GuessCountAndMinutesAreRoundedAndCorrected) {
  struct Case {
    const char* guesses;
    int expected;
  };
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Zero, empty and anything above
  // 10 fall back to 3, while -1 stays as read.
  for (const Case& c : {Case{"0", 3}, Case{"", 3}, Case{"12", 3}, Case{"10", 10}, Case{"2.5", 2},
                        Case{"3.5", 4}, Case{"-1", -1}}) {
    items[8] = c.guesses;
    EXPECT_EQ(Read().GuessCount, c.expected) << "guesses " << c.guesses;
  }
  struct Minutes {
    const char* minutes;
    int expected;
  };
  for (const Minutes& c : {Minutes{"15", 3}, Minutes{"0", 3}, Minutes{"10", 10}, Minutes{"1", 1},
                           Minutes{"", 3}}) {
    items[10] = c.minutes;
    const GameSettings& s = Read();
    EXPECT_EQ(s.MinutesPerGuess, c.expected) << "minutes " << c.minutes;
    // The seconds follow the corrected minutes: "15" becomes 3 minutes and so 180 seconds, not
    // 900.
    EXPECT_EQ(s.SecondsPerGuess, c.expected * 60) << "minutes " << c.minutes;
  }
}

TEST_F(SettingsTest, MessageBackgroundNeedsColourAndStaysBelowTen) {
  struct Case {
    const char* value;
    bool colour;
    int expected;
  };
  // Colour 9 is the highest kept and 12 drops to 0; without colour even a valid 4 becomes 0.
  for (const Case& c : {Case{"12", true, 0}, Case{"9", true, 9}, Case{"4", true, 4},
                        Case{"4", false, 0}, Case{"0", false, 0}}) {
    items[24] = c.value;
    EXPECT_EQ(Read(c.colour).MessageBackground, c.expected) << c.value << " colour " << c.colour;
  }
}

TEST_F(SettingsTest, RulesBetweenItemsAndUpperCasing) {
  items[9] = "n";
  items[15] = "y";
  EXPECT_EQ(Read().TopMayPlay, "N");  // the pyramid game written "n" still forces it off
  items[9] = "";
  EXPECT_EQ(Read().TopMayPlay, "Y");  // an empty PointsMode leaves it as read
  EXPECT_EQ(game.settings.PointsMode, "");
  items[5] = "";
  items[6] = "";
  items[2] = "c:\\bbs\\players.dat";
  items[16] = "1500.5";
  items[18] = "250";
  const GameSettings& s = Read();
  EXPECT_EQ(s.ScoresBulletin, "MISSING");
  // The two missing bulletins get different placeholder names, so they never name the same file.
  EXPECT_EQ(s.ScoresBulletinAnsi, "MISSINGG");
  EXPECT_EQ(s.PlayerFile, "C:\\BBS\\PLAYERS.DAT");
  EXPECT_EQ(s.Title, "Trivolant 8.16");  // item 1 is not upper-cased
  // Points keep their fraction, unlike the guess count, which is rounded to a whole number.
  EXPECT_FLOAT_EQ(s.TopPlayPoints, 1500.5f);
  EXPECT_FLOAT_EQ(s.MissDeduction, 250);
}

// Items 26 to 28 switch the answer comparison's rules on; a configuration of the classic 25
// items leaves them off, and any text but Y (in either case) is off.
TEST_F(SettingsTest, ComparisonItemsFollowTheClassicOnes) {
  struct Case {
    const char* extra;
    AnswerRules rules;
  };
  // In the fourth case the blank line still counts as item 27, so the y lands on item 28. In the
  // last, YES is not Y and leaves item 26 off, while "Y,Y" fills items 27 and 28 from one line.
  const Case cases[] = {
      {"", {}},
      {"Y\r\n", {.forgivingForm = true}},
      {"y\r\nY\r\nY\r\n", {.forgivingForm = true, .alternativeAnswers = true, .typoRule = true}},
      {"N\r\n\r\ny\r\n", {.typoRule = true}},
      {"YES\r\nY,Y\r\n", {.alternativeAnswers = true, .typoRule = true}},  // a comma ends an item
  };
  for (const Case& c : cases) {
    Read(true, c.extra);
    const AnswerRules rules = ComparisonRules();
    EXPECT_EQ(rules.forgivingForm, c.rules.forgivingForm) << c.extra;
    EXPECT_EQ(rules.alternativeAnswers, c.rules.alternativeAnswers) << c.extra;
    EXPECT_EQ(rules.typoRule, c.rules.typoRule) << c.extra;
  }
  Read(true, "y\r\n");
  EXPECT_EQ(game.settings.ForgivingForm, "Y");  // upper-cased as read
  // The sample configuration switches all three on.
  EXPECT_EQ(SampleComparisonItems(), (std::vector<std::string>{"Y", "Y", "Y"}));
}

TEST_F(SettingsTest, ShortFileLeavesTheRestAtTheirStartValues) {
  lintelkit::door.call.ColorEnabled = -1;
  // Only items 1 and 2 follow the framework's lines. Read cannot produce this file, as it writes
  // all 25 items.
  scratch.Write("cfg", "DOOR.SYS\r\nBBS\r\nThe\r\nSysop\r\nTitle\r\nplayers.dat\r\n");
  auto file = lintelkit::TextFile::Open("cfg", lintelkit::OpenKind::ReadText);
  for (int i = 0; i < 4; ++i) file.ReadLine();
  ReadGameSettings(file);
  ApplyDerivedSettings();
  const GameSettings& s = game.settings;
  EXPECT_EQ(s.PlayerFile, "PLAYERS.DAT");
  EXPECT_EQ(s.KeepLog, "");  // no log
  EXPECT_EQ(s.GuessCount, 3);
  EXPECT_EQ(s.SecondsPerGuess, 180);
  EXPECT_EQ(s.PointsMode, "");  // the pyramid game
  EXPECT_EQ(s.ScoresBulletin, "MISSING");
  EXPECT_EQ(s.MessageBackground, 0);
  // The joined text is empty only if all three items are.
  EXPECT_EQ(s.ForgivingForm + s.AlternativeAnswers + s.TypoRule, "");  // the exact comparison
}

TEST_F(SettingsTest, CommaEndsATextItem) {
  lintelkit::door.call.ColorEnabled = -1;
  scratch.Write("cfg", "DOOR.SYS\r\nBBS\r\nThe\r\nSysop\r\nTitle,players.dat\r\n");
  auto file = lintelkit::TextFile::Open("cfg", lintelkit::OpenKind::ReadText);
  for (int i = 0; i < 4; ++i) file.ReadLine();
  ReadGameSettings(file);
  EXPECT_EQ(game.settings.Title, "Title");
  // ApplyDerivedSettings has not run here, so the upper-casing is done by ReadGameSettings itself.
  EXPECT_EQ(game.settings.PlayerFile, "PLAYERS.DAT");
}

// The built-in settings of a LOCAL call without a configuration file are the sample board's.
TEST_F(SettingsTest, BuiltInSettingsAreTheSampleConfigurationFile) {
  lintelkit::testing::FakeDoor fake("LOCAL");
  lintelkit::door.call.ColorEnabled = -1;
  ReadSettings();
  // Both records are copied by value, because the second pass overwrites the globals they come
  // from.
  const GameSettings builtIn = game.settings;
  const lintelkit::CallRecord builtInCall = lintelkit::door.call;

  // Without this reset, values left from the built-in pass could make the comparison succeed even
  // if the file were not read.
  ResetGame();
  std::ifstream sample(kSampleConfiguration, std::ios::binary);
  scratch.Write("trivia.cfg", std::string((std::istreambuf_iterator<char>(sample)),
                                          std::istreambuf_iterator<char>()));
  lintelkit::door.CommandTail = "TRIVIA.CFG LOCAL";
  ReadSettings();
  EXPECT_EQ(game.settings.Title, "Trivolant 8.16");  // read from the file
  EXPECT_TRUE(game.settings == builtIn);
  EXPECT_EQ(game.settings.PlayerFile, builtIn.PlayerFile);
  EXPECT_EQ(game.settings.PlayerQuestions, builtIn.PlayerQuestions);
  EXPECT_EQ(game.settings.TypoRule, "Y");  // the comparison items are read too
  // The sysop's name is kept in the call record, so the comparison of settings above does not
  // cover it.
  EXPECT_EQ(lintelkit::door.call.SysopFirstName, builtInCall.SysopFirstName);
  EXPECT_EQ(lintelkit::door.call.SysopLastName, builtInCall.SysopLastName);
  EXPECT_EQ(SampleItems()[2], "players.dat");  // the fixture reads the same file
}

// The month-day-year date is reordered and loses its century. Stamps therefore compare in date
// order only within one century: "011231" sorts before "940305".
TEST(TodayStampTest, YearMonthDayFromTheSystemDate) {
  EXPECT_EQ(MakeTodayStamp("03-05-1994"), "940305");
  EXPECT_EQ(MakeTodayStamp("12-31-2001"), "011231");
}

TEST(PlayerNamesTest, NamesAreUpperCasedAndTheLastNameDerived) {
  struct Case {
    const char* user;
    const char* first;
    const char* alias;
    bool aliasSwitch;
    const char* wantUser;
    const char* wantFirst;
    const char* wantLast;
  };
  // A first name already given is kept, otherwise it is the word before the first blank. The last
  // name is the second word only, so "Mary Ann Lee" gives ANN; a name without a blank becomes the
  // last name and leaves the first empty. An alias replaces all three, but only when the switch is
  // on and the alias is not empty.
  for (const Case& c : {Case{"John Smith", "", "", false, "JOHN SMITH", "JOHN", "SMITH"},
                        Case{"John Smith", "Johnny", "", false, "JOHN SMITH", "JOHNNY", "SMITH"},
                        Case{"Mary Ann Lee", "", "", false, "MARY ANN LEE", "MARY", "ANN"},
                        Case{"SYSOP", "", "", false, "SYSOP", "", "SYSOP"},
                        Case{"John Smith", "", "Ace", true, "ACE", "ACE", "ACE"},
                        Case{"John Smith", "", "", true, "JOHN SMITH", "JOHN", "SMITH"},
                        Case{"John Smith", "", "Ace", false, "JOHN SMITH", "JOHN", "SMITH"}}) {
    ResetGame();
    // A fresh record keeps the names derived for one case from being taken as given in the next.
    lintelkit::door.call = lintelkit::CallRecord{};
    lintelkit::door.call.UserName = c.user;
    lintelkit::door.call.FirstName = c.first;
    lintelkit::door.call.CallerAlias = c.alias;
    game.UseAlias = c.aliasSwitch;
    DerivePlayerNames();
    EXPECT_EQ(lintelkit::door.call.UserName, c.wantUser) << c.user;
    EXPECT_EQ(lintelkit::door.call.FirstName, c.wantFirst) << c.user;
    EXPECT_EQ(game.PlayerLastName, c.wantLast) << c.user;
  }
  // The call record is global, so the last case's names are cleared for whatever test runs next.
  lintelkit::door.call = lintelkit::CallRecord{};
}

TEST(QuestionKeyTest, EnvironmentKeyMustHoldThirteenPrintableCharacters) {
  EXPECT_EQ(QuestionKeyFrom(""), kDefaultQuestionKey);  // TRIVOLANT_KEY unset
  EXPECT_EQ(std::string(kDefaultQuestionKey).size(), kQuestionKeyLength);
  EXPECT_EQ(QuestionKeyFrom("ABCDEFGHIJKLM"), "ABCDEFGHIJKLM");
  // These have 5, 14 and 13 characters; the last has the right length and fails only for its tab.
  for (const char* bad : {"SHORT", "FOURTEEN CHARS", "THIRTEEN\tCHAR"}) {
    try {
      QuestionKeyFrom(bad);
      // Reached only when the key was accepted. ADD_FAILURE does not end the test, so the
      // remaining keys are still tried.
      ADD_FAILURE() << bad;
    } catch (const lintelkit::RuntimeError& error) {
      EXPECT_NE(std::string(error.what()).find("13 printable characters"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace trivolant::testing

// Playing a question: the clue rules, and whole plays through the guesses, the stake and the results.
#include <gtest/gtest.h>

#include "tests/game/play_scenario.h"

namespace trivolant::testing {
namespace {

using lintelkit::door;

// ---- The clue ----

struct ClueCase {
  const char* answer;
  const char* clueBefore;
  const char* guess;
  bool answered;
  const char* clueAfter;
};

TEST(CheckGuessTest, ComparesAndTeachesTheClue) {
  const ClueCase cases[] = {
      {"NEW YORK", "*** ****", "new jersey", false, "NEW **R*"},
      {"NEW YORK", "NEW **R*", "old york", false, "*** YORK"},
      {"NEW YORK", "*** ****", "New York", true, "*** ****"},
      {"NEW YORK", "*** ****", "NEW YORK ", true, "*** ****"},  // blanks around it are not compared
      {"PARIS", "*****", "  paris  ", true, "*****"},
      {"NEW YORK", "*** ****", "  new jersey ", false,
       "NEW **R*"},                                           // compared from its first letter
      {"ABC 12-Z", "*** NN-*", "ABD 13", false, "AB* 1***"},  // short guess: even the hyphen hides
      {"PARIS", "*****", "-1", false, "*****"},               // a timed-out guess
  };
  for (const ClueCase& c : cases) {
    ResetGame();
    game.AnswerText = c.answer;
    game.ClueText = c.clueBefore;
    door.InputResult = c.guess;
    CheckGuess();
    EXPECT_EQ(game.Answered, c.answered) << c.guess;
    EXPECT_EQ(game.LastMissed, !c.answered) << c.guess;
    EXPECT_EQ(game.ClueText, c.clueAfter) << c.guess;
    EXPECT_EQ(door.InputResult, lintelkit::UpperCase(c.guess));
  }
  ResetGame();
}

// ---- Whole plays ----

class PlayTest : public PlayScenario {};

// The colour sequence in front of a text shown in white on black.
const std::string kWhite = "\x1b[1;37;40m";

// Inputs up to the challenge prompt: a key for the title screen, ENTER at the menu.
const std::vector<std::string> kToChallenge = {"x", "\r"};

std::vector<std::string> Inputs(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(PlayTest, PyramidWinFromPlaceTwelveOverPlaceNine) {
  for (const std::string reset : {"N", "Y"}) {
    SCOPED_TRACE("ResetCountsOnWin " + reset);
    items[14] = reset;
    auto players = Players(14, 12);
    players[11].TimesChallenged = 2;
    players[11].TimesLost = 1;
    WritePlayers(players);
    std::remove((scratch.path() + "/nextques.dat").c_str());
    std::remove((scratch.path() + "/trvl.log").c_str());

    ASSERT_EQ(Play(Inputs({kToChallenge, {"9\r", "\r", "paris\r", "\r", "Q\r"}})), 0);

    const PlayerRecord winner = Record(12), loser = Record(9);
    EXPECT_EQ(winner.Place, 9);
    EXPECT_EQ(loser.Place, 12);
    EXPECT_EQ(loser.TimesChallenged, 1);
    EXPECT_EQ(loser.TimesLost, 1);
    EXPECT_EQ(winner.TimesChallenged, reset == "Y" ? 0 : 2);
    EXPECT_EQ(winner.TimesLost, reset == "Y" ? 0 : 1);
    EXPECT_EQ(winner.LastPlayed, kToday);
    EXPECT_EQ(Record(10).Place, 10);  // nobody else moves
    EXPECT_EQ(Counter(), "3\r\n");

    EXPECT_NE(Sent().find("You have been challenged  2 times and have lost  1 times"),
              std::string::npos);
    EXPECT_NE(Sent().find("Congratulations You answered correctly!!"), std::string::npos);
    EXPECT_NE(Sent().find("You have just exchanged places with "), std::string::npos);
    // No points are shown in the pyramid game.
    EXPECT_NE(Sent().find("First guess"), std::string::npos);
    EXPECT_EQ(Sent().find("First guess -"), std::string::npos);

    const std::string log = Log();
    for (const std::string line :
         {"User elected to play\r\n", "User challenged PLAYER 9                      \r\n",
          "Question: WHAT IS THE CAPITAL OF FRANCE?\r\n", "Guess  1 paris\r\n",
          "User answered correctly\r\n"}) {
      EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    // The rebuilt standings show the winner on the fourth row (places 7-10), at place 9.
    const std::string pyramid = scratch.Read("pyramid.txt");
    EXPECT_NE(pyramid.find("NUMBER8    SMITH     NUMBER10"), std::string::npos);
  }
}

TEST_F(PlayTest, PyramidLossShowsEachGuessAndCountsTheDefender) {
  items[12] = "N";  // no answer offer
  WritePlayers(Players(14, 12));
  scratch.Write("nextques.dat", "4\r\n");  // NEW YORK
  ASSERT_EQ(Play(Inputs({kToChallenge, {"10\r", "\r", "new jersey\r", "\r", "old york\r", "y\r",
                                        "boston\r", "Q\r"}})),
            0);

  const PlayerRecord defender = Record(10), player = Record(12);
  EXPECT_EQ(defender.TimesChallenged, 1);
  EXPECT_EQ(defender.TimesLost, 0);
  EXPECT_EQ(defender.Place, 10);
  EXPECT_EQ(player.Place, 12);
  EXPECT_EQ(player.LastPlayed, kToday);
  EXPECT_EQ(Counter(), "5\r\n");  // a question was put: the counter moves on

  // Three boxes at rows 6, 11 and 16 (the clue two rows below each top), the learning clue.
  EXPECT_EQ(RowsOf("Clue:"), (std::vector<int>{8, 13, 18}));
  for (const char* title : {"First guess", "Second guess", "Third guess"})
    EXPECT_EQ(Count(Sent(), title), 1) << title;
  EXPECT_NE(Sent().find("NEW **R*"), std::string::npos);
  EXPECT_NE(Sent().find("*** YORK"), std::string::npos);
  // The message and the try-again question follow the first two misses only (ENTER goes on).
  EXPECT_EQ(Count(Sent(), "Sorry your answer was incorrect"), 2);
  EXPECT_EQ(Count(Sent(), "Would you like to try again? (Y/n) "), 2);
  EXPECT_EQ(RowsOf("Sorry your answer was incorrect"), (std::vector<int>{11, 16}));
  EXPECT_NE(Sent().find("Sorry all your answers were incorrect!"), std::string::npos);
  EXPECT_NE(Sent().find("Better luck next time!!"), std::string::npos);
  EXPECT_EQ(Sent().find("Do you want to see the correct answer?"), std::string::npos);
  EXPECT_TRUE(scratch.Exists("pyramid.ans"));
}

TEST_F(PlayTest, PointsGameDeductsFromTheStakeAndPaysTheRest) {
  items[9] = "Y";
  items[17] = "Y";
  items[18] = "250";
  WritePlayers(Players(8, 5, true));  // JOHN SMITH has 400 points, rank 5
  ASSERT_EQ(Play(Inputs({kToChallenge, {"3\r", "\r", "rome\r", "y\r", "oslo\r", "y\r", "paris\r",
                                        "\r", "Q\r"}})),
            0);

  EXPECT_NE(Sent().find("First guess -  2000 points"), std::string::npos);
  EXPECT_NE(Sent().find("Second guess -  1750 points"), std::string::npos);
  EXPECT_NE(Sent().find("Third guess -  1500 points"), std::string::npos);
  EXPECT_NE(Sent().find("You now have  1900 points"), std::string::npos);
  EXPECT_NE(Sent().find("If your answer is wrong "), std::string::npos);

  const PlayerRecord player = Record(5), defender = Record(3);
  EXPECT_EQ(player.Points, 1900);
  EXPECT_EQ(player.LastPlayed, kToday);
  EXPECT_EQ(defender.Points, 600);
  EXPECT_EQ(defender.TimesChallenged, 1);
  EXPECT_EQ(defender.TimesLost, 1);
  // The points list now leads with the winner.
  const std::string scores = scratch.Read("scores.txt");
  EXPECT_NE(scores.find("\r\n\r\nJOHN SMITH ......"), std::string::npos);
  EXPECT_NE(scores.find("      1900\r\n"), std::string::npos);
}

TEST_F(PlayTest, PointsGameMissPaysTheDefender) {
  items[9] = "Y";
  items[12] = "N";
  WritePlayers(Players(8, 5, true));
  ASSERT_EQ(Play(Inputs({kToChallenge, {"3\r", "\r", "rome\r", "n\r", "\r", "Q\r"}})), 0);

  EXPECT_NE(Sent().find("PLAYER 3 has just earned another 500 points"), std::string::npos);
  const PlayerRecord player = Record(5), defender = Record(3);
  EXPECT_EQ(defender.Points, 1100);
  EXPECT_EQ(defender.TimesChallenged, 1);
  EXPECT_EQ(defender.TimesLost, 0);
  EXPECT_EQ(player.Points, 400);
  EXPECT_EQ(player.LastPlayed, kToday);
  // Declining to go on ends the guesses after the first.
  EXPECT_EQ(Count(Sent(), "Second guess"), 0);
}

// Points stand in a long integer: a defender at its top (where a big win stops) keeps it when
// the challenger misses, instead of turning over into the most negative points there are.
TEST_F(PlayTest, DefendersRewardStopsAtTheMostPointsThereAre) {
  items[9] = "Y";
  items[12] = "N";
  auto players = Players(8, 2, true);  // JOHN SMITH at rank 2
  players[0].Points = 2147483647 - 200;
  WritePlayers(players);
  ASSERT_EQ(Play(Inputs({kToChallenge, {"1\r", "\r", "rome\r", "n\r", "\r", "Q\r"}})), 0);
  EXPECT_NE(Sent().find("PLAYER 1 has just earned another 500 points"), std::string::npos);
  EXPECT_EQ(Record(1).Points, 2147483647);
  EXPECT_EQ(Record(1).TimesChallenged, 1);
  EXPECT_EQ(Record(2).Points, 700);
}

TEST_F(PlayTest, TenGuessesUseTheThreeBoxesInTurn) {
  items[8] = "10";
  items[12] = "N";
  WritePlayers(Players(14, 12));
  std::vector<std::string> inputs = Inputs({kToChallenge, {"9\r", "\r"}});
  for (int n = 1; n <= 9; ++n) {
    inputs.push_back("wrong\r");
    inputs.push_back("\r");
  }
  inputs.push_back("wrong\r");
  inputs.push_back("Q\r");
  ASSERT_EQ(Play(inputs), 0);

  EXPECT_EQ(RowsOf("Clue:"), (std::vector<int>{8, 13, 18, 8, 13, 18, 8, 13, 18, 8}));
  EXPECT_NE(Sent().find("Tenth guess"), std::string::npos);
  EXPECT_NE(Sent().find("Five guess"), std::string::npos);
  // The message in white after each miss but the last (the boxes' shadows re-show row 21 in grey).
  EXPECT_EQ(RowsOf(kWhite + "Sorry your answer was incorrect"),
            (std::vector<int>{11, 16, 21, 11, 16, 21, 11, 16, 21}));
  EXPECT_NE(Sent().find("You will have "), std::string::npos);
  EXPECT_NE(Log().find("Guess  10 wrong\r\n"), std::string::npos);
}

TEST_F(PlayTest, TimedOutGuessCountsAsMinusOne) {
  WritePlayers(Players(14, 12));
  // The first guess gets no answer for 200 seconds (the limit is 180).
  ASSERT_EQ(Play(Inputs({kToChallenge, {"9\r", "\r"}}), "TRIVIA.CFG",
                 {"y\r", "paris\r", "\r", "Q\r"}, 200000 + 9000),
            0);
  EXPECT_NE(Sent().find("Keyboard time out!"), std::string::npos);
  EXPECT_EQ(RowsOf("Keyboard time out!"), (std::vector<int>{11}));
  EXPECT_NE(Log().find("Guess  1 -1\r\n"), std::string::npos);
  EXPECT_NE(Log().find("Guess  2 paris\r\n"), std::string::npos);
  EXPECT_EQ(Record(12).Place, 9);
}

TEST_F(PlayTest, SysopSeesTheAnswerOnRowTwentyThreeOnly) {
  struct Case {
    const char* commandTail;
    bool shown;
  };
  for (const Case& c : {Case{"TRIVIA.CFG", true}, Case{"TRIVIA.CFG /NS", false}}) {
    SCOPED_TRACE(c.commandTail);
    WritePlayers(Players(14, 12));
    bool seen = false;
    watchLocalScreen = [&](const lintelkit::VirtualScreen& screen) {
      if (std::string(screen.RowText(23)).rfind("Correct answer is PARIS", 0) == 0) seen = true;
    };
    ASSERT_EQ(Play(Inputs({kToChallenge, {"9\r", "\r", "paris\r", "\r", "Q\r"}}), c.commandTail), 0);
    EXPECT_EQ(seen, c.shown);
    EXPECT_EQ(Sent().find("Correct answer is"), std::string::npos);
  }
}

TEST_F(PlayTest, AnswerOfferShowsTheAnswerOnlyWhenAsked) {
  struct Case {
    const char* offer;
    const char* reply;
    bool shown;
  };
  for (const Case& c : {Case{"Y", "y\r", true}, Case{"Y", "\r", false}, Case{"N", "", false}}) {
    SCOPED_TRACE(std::string(c.offer) + " " + c.reply);
    items[12] = c.offer;
    items[8] = "1";
    WritePlayers(Players(14, 12));
    std::remove((scratch.path() + "/trvl.log").c_str());
    std::vector<std::string> inputs = Inputs({kToChallenge, {"9\r", "\r", "rome\r"}});
    if (*c.reply) inputs.push_back(c.reply);
    if (c.shown) inputs.push_back("\r");
    inputs.push_back("Q\r");
    ASSERT_EQ(Play(inputs), 0);
    EXPECT_EQ(Sent().find("Since the SYSOP is such a nice person") != std::string::npos,
              std::string(c.offer) == "Y");
    EXPECT_EQ(Sent().find("Correct answer is: ") != std::string::npos, c.shown);
    EXPECT_EQ(Log().find("User wanted to see the answer") != std::string::npos, c.shown);
  }
}

// ---- The answer comparison's items ----

// What the items after the classic 25 let through, and what the log says about it; without
// them only the answer field itself wins.
TEST_F(PlayTest, ComparisonItemsDecideWhatWinsAndTheLogSaysWhy) {
  struct Case {
    const char* field;
    const char* guess;
    bool items;      // the sample configuration's comparison items, or none
    const char* logged;  // the line after a win, or "" for a miss
  };
  const Case cases[] = {
      {"BEN-HUR", "ben hur", true, "User answered correctly (forgiving form)\r\n"},
      {"BEN-HUR", "ben hur", false, ""},
      {"BEN-HUR", "Ben-Hur", false, "User answered correctly\r\n"},
      {"VIRGIL|VERGIL", "vergil", true, "User answered correctly (alternative answer)\r\n"},
      {"VIRGIL|VERGIL", "virgil", true, "User answered correctly\r\n"},
      {"VIRGIL|VERGIL", "vergil", false, ""},
      {"VIRGIL|VERGIL", "virgil", false, ""},
      {"EYJAFJALLAJOKULL", "eyjafjalajokull", true, "User answered correctly (typo rule)\r\n"},
      {"EYJAFJALLAJOKULL", "eyjafjalajokull", false, ""},
      {"10,000", "10000", true, "User answered correctly (forgiving form)\r\n"},
      {"10,000", "10001", true, ""},
      {"THE BEATLES", "beatles", true, "User answered correctly (forgiving form)\r\n"},
  };
  items[8] = "1";
  items[12] = "N";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.guess + (c.items ? " with the items" : ""));
    moreItems = c.items ? SampleComparisonItems() : std::vector<std::string>{};
    WritePlayers(Players(14, 12));
    WriteQuestions({{"WHAT IS THE ANSWER?", c.field, "PREVIOUS RELEASE"}});
    std::remove((scratch.path() + "/nextques.dat").c_str());
    std::remove((scratch.path() + "/trvl.log").c_str());
    const bool win = *c.logged != '\0';
    std::vector<std::string> inputs = Inputs({kToChallenge, {"9\r", "\r", std::string(c.guess) + "\r"}});
    if (win) inputs.push_back("\r");
    inputs.push_back("Q\r");
    ASSERT_EQ(Play(inputs, "TRIVIA.CFG", {}, 0, false), 0);
    EXPECT_EQ(Record(12).Place, win ? 9 : 12);
    const std::string log = Log();
    EXPECT_NE(log.find("Guess  1 " + std::string(c.guess) + "\r\n"), std::string::npos);  // as typed
    if (win)
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    else
      EXPECT_EQ(log.find("User answered correctly"), std::string::npos) << log;
  }
}

// With alternative answers the clue, the sysop's view and the answer offer show the first form;
// without them the field is one answer, bar and all.
TEST_F(PlayTest, TheFirstFormIsTheOneShown) {
  struct Case {
    bool items;
    const char* clue;
    const char* shown;  // the answer offer's and the sysop's answer
  };
  for (const Case& c : {Case{true, "****** ", "VIRGIL"}, Case{false, "******|****** ", "VIRGIL|VERGIL"}}) {
    SCOPED_TRACE(c.items ? "with the items" : "without");
    moreItems = c.items ? SampleComparisonItems() : std::vector<std::string>{};
    items[8] = "2";
    items[12] = "Y";
    WritePlayers(Players(14, 12));
    WriteQuestions({{"WHICH POET WROTE THE AENEID?", "VIRGIL|VERGIL", "PREVIOUS RELEASE"}});
    std::remove((scratch.path() + "/nextques.dat").c_str());
    std::string sysopSaw;
    watchLocalScreen = [&](const lintelkit::VirtualScreen& screen) {
      const std::string row(screen.RowText(23));
      if (row.rfind("Correct answer is ", 0) == 0) sysopSaw = lintelkit::TrimTrailingBlanks(row);
    };
    ASSERT_EQ(Play(Inputs({kToChallenge, {"9\r", "\r", "vigril\r", "\r", "homer\r", "y\r", "\r", "Q\r"}}),
                   "TRIVIA.CFG", {}, 0, false),
              0);
    const std::string& sent = Sent();
    const std::string clueStart = "Clue:        \x1b[0m\x1b[1;37;44m";  // white on blue
    EXPECT_NE(sent.find(clueStart + c.clue), std::string::npos) << "the first clue";
    // The second clue learnt from the first guess, position by position against the first form
    // (without the items the bar is a character of the answer the short guess did not match).
    EXPECT_NE(sent.find(clueStart + (c.items ? "VI**IL " : "VI**IL******* ")), std::string::npos);
    EXPECT_EQ(sysopSaw, std::string("Correct answer is ") + c.shown);
    const size_t offer = sent.find("Correct answer is: ");
    ASSERT_NE(offer, std::string::npos);
    const std::string after = sent.substr(offer);
    EXPECT_NE(after.find(c.shown), std::string::npos);
    EXPECT_EQ(after.find("|VERGIL") != std::string::npos, !c.items);
  }
}

TEST_F(PlayTest, HoldQuestionMovesTheCounterOnlyAfterACorrectAnswer) {
  struct Case {
    const char* hold;
    const char* guess;
    const char* counterAfter;
  };
  for (const Case& c : {Case{"Y", "rome\r", "2\r\n"}, Case{"N", "rome\r", "3\r\n"},
                        Case{"Y", "paris\r", "3\r\n"}}) {
    SCOPED_TRACE(std::string(c.hold) + " " + c.guess);
    items[13] = c.hold;
    items[8] = "1";
    items[12] = "N";
    WritePlayers(Players(14, 12));
    std::remove((scratch.path() + "/nextques.dat").c_str());
    const bool win = std::string(c.guess) == "paris\r";
    std::vector<std::string> inputs = Inputs({kToChallenge, {"9\r", "\r", c.guess}});
    if (win) inputs.push_back("\r");
    inputs.push_back("Q\r");
    ASSERT_EQ(Play(inputs), 0);
    EXPECT_EQ(Counter(), c.counterAfter);
  }
}

TEST_F(PlayTest, NoQuestionsReturnsToTheMenuWithoutAPlay) {
  WritePlayers(Players(14, 12));
  // ENTER closes the message about the missing questions; the menu comes again.
  ASSERT_EQ(Play({"x", "\r", "\r", "Q\r"}, "TRIVIA.CFG", {}, 0, false), 0);
  EXPECT_GE(Count(Sent(), "Trivolant Main Menu"), 2);
  EXPECT_EQ(Sent().find("Who do you wish to challenge?"), std::string::npos);
  EXPECT_EQ(Record(12).LastPlayed, "950301");
  EXPECT_EQ(Record(9).TimesChallenged, 0);
}

// ---- What a play leaves behind ----

TEST_F(PlayTest, LastGuessIsNeverTakenForAMenuChoice) {
  items[8] = "1";   // one guess: the wrong guess is the last input of the play
  items[12] = "N";  // no answer offer after it
  scratch.Write("trvl.hlp", "HELP TEXT LINE\r\n");
  for (const char* guess : {"q", "Q", "h", "r", "e"}) {
    SCOPED_TRACE(guess);
    WritePlayers(Players(14, 12));
    ASSERT_EQ(Play(Inputs({kToChallenge, {"9\r", "\r", std::string(guess) + "\r", "Q\r"}})), 0);
    EXPECT_EQ(Count(Sent(), "Trivolant Main Menu"), 2);  // the menu again, then Q there
    EXPECT_EQ(Sent().find("HELP TEXT LINE"), std::string::npos);
    EXPECT_EQ(Sent().find("Have you tried your luck lately?"),
              std::string::npos);  // no pyramid file
    EXPECT_EQ(Sent().find("Would you like to enter a new question?"), std::string::npos);
    EXPECT_EQ(Record(9).TimesChallenged, 1);
  }
}

TEST_F(PlayTest, BlanksAroundTheRightAnswerStillWinAndAreLoggedAsTyped) {
  WritePlayers(Players(14, 12));
  ASSERT_EQ(Play(Inputs({kToChallenge, {"9\r", "\r", "  paris \r", "\r", "Q\r"}})), 0);
  EXPECT_NE(Sent().find("Congratulations You answered correctly!!"), std::string::npos);
  EXPECT_EQ(Record(12).Place, 9);
  EXPECT_NE(Log().find("Guess  1   paris \r\n"), std::string::npos);
}

TEST_F(PlayTest, QuitAtTheCategoryPromptEndsTheGameInEitherCase) {
  for (const char* quit : {"q\r", "Q\r"}) {
    SCOPED_TRACE(quit);
    WritePlayers(Players(14, 12));
    scratch.Write("catdesc.dat", "Sports\r\nHistory\r\n");
    ASSERT_EQ(Play(Inputs({kToChallenge, {quit}})), 0);
    EXPECT_NE(Sent().find("Enter the number of the catagory you wish to play or Q to Quit"),
              std::string::npos);
    EXPECT_EQ(Count(Sent(), "Trivolant Main Menu"), 1);
    EXPECT_NE(Sent().find("Trivolant - Version 8.16"), std::string::npos);  // QuitGame's screen
    EXPECT_EQ(Sent().find("Who do you wish to challenge?"), std::string::npos);
    EXPECT_EQ(Record(12).LastPlayed, "950301");
  }
}

TEST_F(PlayTest, ChallengeScreenStandsOnTheCorrectedMessageBackground) {
  items[24] = "9";  // ShowPyramid's ClearScreen makes it 1 (blue)
  WritePlayers(Players(14, 12));
  std::vector<int> backgrounds;  // of "You are in position", the listing, the prompt, its echo
  watchLocalScreen = [&](const lintelkit::VirtualScreen& screen) {
    if (!backgrounds.empty()) return;
    if (std::string(screen.RowText(22)).rfind("Enter the number", 0) != 0) return;
    for (const auto& [row, column] :
         std::vector<std::pair<int, int>>{{17, 1}, {18, 1}, {19, 3}, {22, 1}})
      backgrounds.push_back((screen.ReadCell(row, column).attr >> 4) & 7);
  };
  // 20 is not listed: "Invalid selection!!" on the same background; then Q.
  ASSERT_EQ(Play(Inputs({kToChallenge, {"20\r", "\r", "Q\r"}})), 0);
  EXPECT_EQ(backgrounds, (std::vector<int>{1, 1, 1, 1}));
  const std::string blueWhiteBlink = lintelkit::BlinkForm(
      lintelkit::ColourSequence(15, 1).first + lintelkit::ColourSequence(15, 1).second, 15);
  EXPECT_NE(Sent().find(blueWhiteBlink + "Invalid selection!!"), std::string::npos);
  EXPECT_NE(Sent().find(lintelkit::ColourSequence(15, 1).first +
                        lintelkit::ColourSequence(15, 1).second + "2"),
            std::string::npos);  // the echo
}

}  // namespace
}  // namespace trivolant::testing

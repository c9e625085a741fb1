// The ranking pyramid: its art and labels, the challenge listing and its bounds, the top place.
#include <gtest/gtest.h>

#include "game/pyramid_frame.h"
#include "platform/cp437.h"
#include "tests/game/play_scenario.h"

namespace trivolant::testing {
namespace {

TEST(PyramidArtTest, FrameRowsAreTheScreenArt) {
  const char* const kRows[16] = {
      "",
      "                                    ┌──────────┐                               ",  // 1
      "                                    │██████████│                               ",  // 2
      "                              ┌─────┴────┬─────┴────┐                          ",  // 3
      "                              │██████████│██████████│                          ",  // 4
      "                        ┌─────┴────┬─────┴────┬─────┴────┐                     ",  // 5
      "                        │██████████│██████████│██████████│                     ",  // 6
      "                  ┌─────┴────┬─────┴────┬─────┴────┬─────┴────┐                ",  // 7
      "                  │██████████│██████████│██████████│██████████│                ",  // 8
      "            ┌─────┴────┬─────┴────┬─────┴────┬─────┴────┬─────┴────┐           ",  // 9
      "            │██████████│██████████│██████████│██████████│██████████│           ",  // 10
      "      ┌─────┴────┬─────┴────┬─────┴────┬─────┴────┬─────┴────┬─────┴────┐     ",  // 11
      "      │██████████│██████████│██████████│██████████│██████████│██████████│     ",  // 12
      "┌─────┴────┬─────┴────┬─────┴────┬─────┴────┬─────┴────┬─────┴────┬─────┴────┐",  // 13
      "│██████████│██████████│██████████│██████████│██████████│██████████│██████████│",  // 14
      "└──────────┴──────────┴──────────┴──────────┴──────────┴──────────┴──────────┘",  // 15
  };
  for (int row = 1; row <= 15; ++row) {
    const std::string line = PyramidFrameLine(row);
    EXPECT_EQ(lintelkit::Utf8FromCp437(line), kRows[row]) << "row " << row;
    EXPECT_EQ(line.size(), row <= 10 ? 79u : 78u) << "row " << row;
  }
  // Places by pyramid row: 1 | 2-3 | 4-6 | ... | 22-28.
  EXPECT_EQ(PyramidRowOfPlace(1), 1);
  EXPECT_EQ(PyramidRowOfPlace(3), 2);
  EXPECT_EQ(PyramidRowOfPlace(10), 4);
  EXPECT_EQ(PyramidIndexInRow(10), 4);
  EXPECT_EQ(PyramidRowOfPlace(22), 7);
  EXPECT_EQ(PyramidIndexInRow(28), 7);
}

TEST(PlaceLabelTest, CentresTheNameInTenCharacters) {
  struct Case {
    const char* first;
    const char* last;
    const char* label;
  };
  const std::string blocks(10, '\xDB');
  const Case cases[] = {
      {"JOHN", "SMITH", "  SMITH   "},        // 5 letters: two blanks in front
      {"ANN", "ALEXANDERSON", "ALEXANDERS"},  // cut to ten
      {"KATE", "JOHNSON", "  JOHNSON "},      // 7 letters: two blanks (half to even)
      {"AL", "LEE", "    LEE   "},            // 3 letters: four blanks
      {"BOB", "", "    BOB   "},              // no last name: the first name
      {"", "  NINE LTRS", "NINE LTRS "},      // blanks around go first; 9 letters: none
      {"X", "XXXXXXXXXXXXXXX", blocks.c_str()},  // unused: the frame's own cells
  };
  for (const Case& c : cases) {
    ResetGame();
    game.PlayerTable[5] = MakePlayer(5, c.first, c.last, "SOMEONE", "000000", 5);
    EXPECT_EQ(PlaceLabel(5), c.label) << c.last;
  }
  ResetGame();
  ClearPlayerTable();
  EXPECT_EQ(PlaceLabel(28), blocks);  // an empty place
}

// ---- The challenge, through whole plays ----

class ChallengeTest : public PlayScenario {
 protected:
  // Plays up to the challenge prompt and types Q there; returns rows 17 to 22 of the local
  // screen as they stood at the prompt.
  std::vector<std::string> ListingFor(int players, int callerRecord, bool points) {
    items[9] = points ? "Y" : "N";
    WritePlayers(Players(players, callerRecord, points));
    std::vector<std::string> rows;
    watchLocalScreen = [&](const lintelkit::VirtualScreen& screen) {
      if (!rows.empty()) return;  // the first wait at the prompt, before anything is typed
      if (std::string(screen.RowText(18)).rfind("Who do you wish to challenge?", 0) != 0) return;
      for (int row = 17; row <= 22; ++row)
        rows.push_back(lintelkit::TrimTrailingBlanks(screen.RowText(row)));
    };
    EXPECT_EQ(Play({"x", "\r", "Q\r"}), 0);
    watchLocalScreen = nullptr;
    return rows;
  }
};

TEST_F(ChallengeTest, ListsTheBoundedCandidatesWithTheirOffers) {
  struct Case {
    int players, place;
    bool points;
    std::vector<std::string> rows;  // screen rows 17-22
  };
  const std::string prompt = "Enter the number that you wish to challenge or Q to quit ->";
  const Case cases[] = {
      {3, 2, true,
       {"You are in position   2", "Who do you wish to challenge?",
        "  1 - PLAYER 1  for 2500 points", prompt, "", ""}},
      {3, 3, true,
       {"You are in position   3", "Who do you wish to challenge?",
        "  1 - PLAYER 1  for 2500 points", "  2 - PLAYER 2   for 2000 points", prompt, ""}},
      {12, 10, false,
       {"You are in position   10", "Who do you wish to challenge?", "  7 - PLAYER 7",
        "  8 - PLAYER 8", "  9 - PLAYER 9", prompt}},
      {40, 40, false,
       {"You are in position   40", "Who do you wish to challenge?", " 26 - PLAYER 26",
        " 27 - PLAYER 27", " 28 - PLAYER 28", prompt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("place " + std::to_string(c.place));
    EXPECT_EQ(ListingFor(c.players, c.place, c.points), c.rows);
    // Q at the prompt ends the play and the game: no question, no stamp, no counter move.
    EXPECT_EQ(Count(Sent(), "Trivolant Main Menu"), 1);
    EXPECT_EQ(Record(c.place).LastPlayed, "950301");
    EXPECT_EQ(Counter(), "2\r\n");
    EXPECT_EQ(Log().find("Question:"), std::string::npos);
  }
}

TEST_F(ChallengeTest, RefusesPlacesThatAreNotListed) {
  WritePlayers(Players(12, 10));
  // Own place, a place below c1, a word; then q (lower case) quits the game.
  ASSERT_EQ(Play({"x", "\r", "10\r", "\r", "6\r", "\r", "top\r", "\r", "q\r"}), 0);
  EXPECT_EQ(Count(Sent(), "Invalid selection!!"), 3);
  EXPECT_EQ(Count(Sent(), "Who do you wish to challenge?"), 4);
  EXPECT_EQ(Count(Sent(), "Trivolant Main Menu"), 1);
  EXPECT_EQ(Record(10).LastPlayed, "950301");
}

TEST_F(ChallengeTest, TopPlace) {
  struct Case {
    const char* name;
    const char* pointsMode;
    const char* topMayPlay;
    bool tie;
    std::vector<std::string> inputs;
    const char* expectedText;
    bool played;          // a question was put
    int32_t pointsAfter;  // the caller's points in the file afterwards
  };
  const Case cases[] = {
      {"pyramid game: turned away", "N", "Y", false, {"x", "\r", "\r"},
       "You are allowed to play again later", false, 0},
      {"points game, tie at the top: plays for the extra points", "Y", "N", true,
       {"x", "\r", "\r", "\r", "paris\r", "\r", "Q\r"}, "But you still may win  1000 extra points",
       true, 1800},
      {"points game, allowed, missed", "Y", "Y", false, {"x", "\r", "\r", "\r", "rome\r", "Q\r"},
       "There is no one to challenge!", true, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    items[8] = "1";
    items[12] = "N";
    items[13] = "N";
    items[9] = c.pointsMode;
    items[15] = c.topMayPlay;
    items[16] = "1000";
    auto players = Players(8, 1, std::string(c.pointsMode) == "Y");
    if (c.tie) players[1].Points = players[0].Points;
    WritePlayers(players);
    std::remove((scratch.path() + "/nextques.dat").c_str());
    ASSERT_EQ(Play(c.inputs), 0);

    EXPECT_NE(Sent().find(c.expectedText), std::string::npos);
    EXPECT_EQ(Sent().find("Who do you wish to challenge?"), std::string::npos);
    EXPECT_EQ(Sent().find("Clue:") != std::string::npos, c.played);
    // Turned away, the game ends; after a play the menu comes again.
    EXPECT_EQ(Count(Sent(), "Trivolant Main Menu"), c.played ? 2 : 1);
    // A question put to the top player counts for the day; a turned-away one does not.
    EXPECT_EQ(Record(1).LastPlayed, c.played ? kToday : "950301");
    EXPECT_EQ(Record(1).Points, c.pointsAfter);
    EXPECT_EQ(Counter(), c.played ? "3\r\n" : "2\r\n");
    for (int k = 2; k <= 8; ++k) EXPECT_EQ(Record(k).TimesChallenged, 0);
  }
}

}  // namespace
}  // namespace trivolant::testing

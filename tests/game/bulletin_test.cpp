// The standings files, compared byte for byte with files laid out by hand from the rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/game/game_fixture.h"

namespace trivolant::testing {
namespace {

using lintelkit::door;

std::string Expected(const std::string& name) {
  std::ifstream in(std::string(TEST_SOURCE_DIR) + "/tests/game/expected/" + name, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class BulletinTest : public GameFixture {
 protected:
  // Builds the standings from the player file on a fake door, as the play does after a result.
  void Build(const std::string& pointsMode) {
    Platform("LOCAL");
    const int code = lintelkit::testing::RunFakeDoor(*platform, [&] {
      door.call.UserName = "JOHN SMITH";
      door.call.FirstName = "JOHN";
      GameSettings& s = game.settings;
      s.PlayerFile = "PLAYERS.DAT";
      s.PointsMode = pointsMode;
      s.PyramidBulletin = "PYRAMID.TXT";
      s.PyramidBulletinAnsi = "PYRAMID.ANS";
      s.ScoresBulletin = "SCORES.TXT";
      s.ScoresBulletinAnsi = "SCORES.ANS";
      BuildBulletin();
    });
    ASSERT_EQ(code, 0);
  }
  // The names in the scratch directory.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
      names.insert(entry.path().filename().string());
    return names;
  }
};

TEST_F(BulletinTest, SmallPyramid) {
  WritePlayers({MakePlayer(1, "JOHN", "SMITH", "JOHN SMITH", "950301", 1),
                MakePlayer(2, "ANN", "ALEXANDERSON", "ANN ALEXANDERSON", "950301", 2),
                MakePlayer(3, "BOB", "", "BOB", "950301", 3),
                MakePlayer(4, "KATE", "JOHNSON", "KATE JOHNSON", "950301", 5, 0, "F")},
               500, "PLAYERS.DAT");
  scratch.Write("SCORES.TXT", "old scores\r\n");
  Build("N");
  EXPECT_EQ(scratch.Read("PYRAMID.ANS"), Expected("small_pyramid.ans"));
  EXPECT_EQ(scratch.Read("PYRAMID.TXT"), Expected("small_pyramid.txt"));
  // The pyramid game leaves the score files as they were, and no temporary file stays behind.
  EXPECT_EQ(scratch.Read("SCORES.TXT"), "old scores\r\n");
  EXPECT_EQ(Files(), (std::set<std::string>{"PLAYERS.DAT", "PYRAMID.ANS", "PYRAMID.TXT", "SCORES.TXT"}));
}

TEST_F(BulletinTest, ABoardsLinkToTheBulletinStaysALink) {
  WritePlayers({MakePlayer(1, "JOHN", "SMITH", "JOHN SMITH", "950301", 1)}, 500, "PLAYERS.DAT");
  std::filesystem::create_directories("board");
  scratch.Write("board/pyramid.txt", "old picture\r\n");
  std::filesystem::create_symlink("board/pyramid.txt", "PYRAMID.TXT");
  Build("N");
  EXPECT_TRUE(std::filesystem::is_symlink("PYRAMID.TXT"));
  EXPECT_EQ(scratch.Read("board/pyramid.txt"), scratch.Read("PYRAMID.TXT"));
  EXPECT_NE(scratch.Read("board/pyramid.txt"), "old picture\r\n");
}

TEST_F(BulletinTest, PointsTableOfAFemaleGame) {
  // File order differs from the ranking: the lists follow the points.
  WritePlayers({MakePlayer(1, "BOB", "", "BOB", "950301", 1, 0),
                MakePlayer(2, "KATE", "JOHNSON", "KATE JOHNSON", "950301", 2, -75),
                MakePlayer(3, "MARY", "JONES", "MARY JONES", "950301", 3, 1500, "F"),
                MakePlayer(4, "ABCDEFGHIJ", "KLMNOPQRST", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD",
                           "950301", 4, 250)},
               500, "PLAYERS.DAT");
  scratch.Write("SCORES.TXT", std::string(5000, 'z'));  // a longer old file is replaced whole
  Build("Y");
  EXPECT_EQ(scratch.Read("PYRAMID.ANS"), Expected("points_pyramid.ans"));
  EXPECT_EQ(scratch.Read("PYRAMID.TXT"), Expected("points_pyramid.txt"));
  EXPECT_EQ(scratch.Read("SCORES.ANS"), Expected("points_scores.ans"));
  EXPECT_EQ(scratch.Read("SCORES.TXT"), Expected("points_scores.txt"));
  EXPECT_EQ(Files().size(), 5u);
}

TEST(BulletinLayoutTest, ExpectedFilesHoldTheWrittenMeasures) {
  // The plain pyramid: row 7 is 76 characters behind 2 blanks, row 1 ten behind 35.
  const std::string plain = Expected("small_pyramid.txt");
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = plain.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(plain.substr(at, end - at));
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[3], std::string(35, ' ') + "  SMITH   ");
  EXPECT_EQ(lines[15].size(), 78u);
  EXPECT_EQ(lines[15].find_first_not_of(' '), 2u);
  // The points: 1500 ends its line behind 6 blanks; 30 letters are followed by a blank and 29 dots.
  const std::string scores = Expected("points_scores.txt");
  EXPECT_NE(scores.find("MARY JONES ." ), std::string::npos);
  EXPECT_NE(scores.find(".      1500\r\n"), std::string::npos);
  EXPECT_NE(scores.find("ABCDEFGHIJKLMNOPQRSTUVWXYZABCD " + std::string(29, '.') + "       250"),
            std::string::npos);
}

}  // namespace
}  // namespace trivolant::testing

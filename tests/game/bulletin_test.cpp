// The standings files, compared byte for byte with files laid out by hand from the rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_path.h"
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
  void Build(const std::string& pointsMode, const std::vector<std::string>& names = {}) {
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
      if (names.size() == 4) {
        s.PyramidBulletinAnsi = names[0];
        s.PyramidBulletin = names[1];
        s.ScoresBulletin = names[2];
        s.ScoresBulletinAnsi = names[3];
      }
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

// A directory that settled long ago: a listing is kept until the directory changes.
int64_t LongSettled() { return int64_t{1} << 62; }

// The standings names are looked up before the first file is replaced: each replacement
// changes the directory, and a name looked up after it would read the whole directory again.
// Two names that may be one file are still looked up one after the other, so the second finds
// the file the first replacement made, as before.
TEST_F(BulletinTest, TheStandingsNamesAreLookedUpTogetherUnlessTwoMayBeOneFile) {
  struct Case {
    const char* what;
    std::vector<std::string> names;   // PyramidBulletinAnsi, PyramidBulletin, ScoresBulletin, ScoresBulletinAnsi
    std::vector<std::string> onDisk;  // standings files there before the build
    std::set<std::string> after;      // the files then
    uint64_t listings;                // directory listings the build reads
    const char* scoresIn;             // the file the plain points list ends in
  };
  const Case cases[] = {
      {"four files spelled otherwise on disk", {"PYRAMID.ANS", "PYRAMID.TXT", "SCORES.TXT", "SCORES.ANS"},
       {"pyramid.ans", "pyramid.txt", "scores.txt", "scores.ans"},
       {"PLAYERS.DAT", "pyramid.ans", "pyramid.txt", "scores.txt", "scores.ans"}, 1, "scores.txt"},
      {"the pyramid and the points list named alike", {"PYR.ANS", "PYR.TXT", "pyr.txt", "SCORES.ANS"},
       {},
       {"PLAYERS.DAT", "PYR.ANS", "PYR.TXT", "SCORES.ANS"}, 4, "PYR.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : Files())
      if (name != "PLAYERS.DAT") std::filesystem::remove(scratch.path() + "/" + name);
    WritePlayers({MakePlayer(1, "JOHN", "SMITH", "JOHN SMITH", "950301", 1, 1500)}, 500, "PLAYERS.DAT");
    for (const std::string& name : c.onDisk) scratch.Write(name, "old\r\n");
    lintelkit::ForgetSpellingsAndDirectories();
    lintelkit::SetFileSystemNow(LongSettled);
    const uint64_t before = lintelkit::DirectoryListingsRead();
    Build("Y", c.names);
    const uint64_t listings = lintelkit::DirectoryListingsRead() - before;
    lintelkit::SetFileSystemNow(nullptr);
    EXPECT_EQ(listings, c.listings);
    EXPECT_EQ(Files(), c.after);
    EXPECT_NE(scratch.Read(c.scoresIn).find("JOHN SMITH"), std::string::npos);
  }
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

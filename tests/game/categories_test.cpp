// Question categories: reading catdesc.dat, the choice, the qpath prefix and the file names.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/game/game_fixture.h"

namespace trivolant::testing {
namespace {

// Each test writes catdesc.dat, calls Select with the caller's keystrokes, then checks the fields
// left in game and the text the caller was sent. Sent() covers only the latest Select, because
// every call makes a new platform.
class CategoriesTest : public GameFixture {
 protected:
  // Runs the selection for a caller on the line who types the inputs.
  void Select(const std::vector<std::string>& inputs) {
    WriteConfig();
    WriteDoorSys(DoorSysCaller{});
    Platform();
    // Type queues the inputs on the platform object, so Platform() has to come first. The first
    // input arrives at 1000 ms and the others follow one second apart.
    Type(inputs, false, 1000);
    ASSERT_EQ(lintelkit::testing::RunFakeDoor(*platform, [] {
                // The reset comes before the three names are set, so a second Select in the same
                // test starts afresh. The names are starting values that a choice replaces and
                // quitting must keep.
                ResetGame();
                game.QuestionFile = "QUESTIONS.DAT";
                game.QuestionCounterFile = "nextques.dat";
                game.NewQuestionFile = "NEWQUES.TXT";
                lintelkit::DoorStart();
                SelectCategory();
              }),
              0);
  }
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

TEST_F(CategoriesTest, DescriptionsAreItemsSoQuotesKeepACommaInside) {
  scratch.Write("catdesc.dat", "Sports\r\nHistory\r\n\"Art, Music\"\r\n");
  Select({"1\r"});
  EXPECT_EQ(game.CategoryCount, 3);
  // CategoryNames is counted from 1, matching the numbers shown to the caller.
  EXPECT_EQ(game.CategoryNames[3], "Art, Music");
  EXPECT_NE(Sent().find("I have detected that this game is configured for Catagories"), std::string::npos);
  EXPECT_NE(Sent().find("Here is a list of Catagories for you to pick from"), std::string::npos);
  EXPECT_NE(Sent().find(" 3 - Art, Music"), std::string::npos);
  EXPECT_NE(Sent().find("Enter the number of the catagory you wish to play or Q to Quit ->  "),
            std::string::npos);
  // Without quotes the comma ends an item, so three lines give four categories.
  scratch.Write("catdesc.dat", "Sports\r\nHistory\r\nArt, Music\r\n");
  Select({"1\r"});
  EXPECT_EQ(game.CategoryCount, 4);
  EXPECT_EQ(game.CategoryNames[3], "Art");
  EXPECT_EQ(game.CategoryNames[4], "Music");
}

TEST_F(CategoriesTest, ChoiceNamesTheCategoryFilesUnderTheQpathDirectory) {
  scratch.Write("catdesc.dat", "Sports\r\nHistory\r\n");
  struct Case {
    const char* qpath;  // nullptr: no qpath file
    const char* questionFile;
    const char* newQuestionFile;
  };
  // A qpath with or without its closing slash must give the same names, with exactly one slash
  // before the file name.
  for (const Case& c : {Case{"C:\\TRIVIA\r\n", "C:\\TRIVIA/cat2.dat", "C:\\TRIVIA/newq2.dat"},
                        Case{"C:\\TRIVIA/\r\n", "C:\\TRIVIA/cat2.dat", "C:\\TRIVIA/newq2.dat"},
                        Case{nullptr, "cat2.dat", "newq2.dat"}}) {
    SCOPED_TRACE(c.qpath ? c.qpath : "no qpath");
    // The scratch directory is shared by all the cases, so the qpath of the case before must be
    // removed for the last one.
    if (c.qpath)
      scratch.Write("qpath", c.qpath);
    else
      std::remove((scratch.path() + "/qpath").c_str());
    Select({"2\r"});
    EXPECT_EQ(game.CategoryQuit, 0);
    EXPECT_FLOAT_EQ(game.CategoryNumber, 2);
    EXPECT_EQ(game.QuestionFile, c.questionFile);
    // The counter file gets no qpath prefix, even when the two question files do.
    EXPECT_EQ(game.QuestionCounterFile, "nextq2.dat");
    EXPECT_EQ(game.NewQuestionFile, c.newQuestionFile);
  }
}

TEST_F(CategoriesTest, OutOfRangeWordsAndFractionsShowTheListAgain) {
  scratch.Write("catdesc.dat", "Sports\r\nHistory\r\nArt\r\n");
  Select({"0\r", "11\r", "music\r", "2.5\r", "3\r"});
  // One list at the start and one after each of the four refused inputs make 5; the final 3 is
  // accepted.
  EXPECT_EQ(Count(Sent(), "Here is a list of Catagories"), 5);
  EXPECT_EQ(game.QuestionFile, "cat3.dat");
}

TEST_F(CategoriesTest, QuitLeavesTheFileNamesAsTheyWere) {
  scratch.Write("catdesc.dat", "Sports\r\n");
  Select({"q\r"});
  EXPECT_EQ(game.CategoryQuit, 1);
  EXPECT_EQ(game.QuestionFile, "QUESTIONS.DAT");
  EXPECT_EQ(game.QuestionCounterFile, "nextques.dat");
  EXPECT_EQ(game.NewQuestionFile, "NEWQUES.TXT");
}

TEST_F(CategoriesTest, OnlyTenCategoriesAreOffered) {
  std::string list;
  for (int n = 1; n <= 12; ++n) list += "Category " + std::to_string(n) + "\r\n";
  scratch.Write("catdesc.dat", list);
  Select({"11\r", "10\r"});
  EXPECT_EQ(game.CategoryCount, 10);
  EXPECT_EQ(Sent().find("Category 11"), std::string::npos);
  EXPECT_EQ(game.QuestionFile, "cat10.dat");
}

TEST_F(CategoriesTest, EmptyListLeavesOnlyQuit) {
  scratch.Write("catdesc.dat", "");
  // With no categories even 1 is out of range, so the list appears a second time before Q ends it.
  Select({"1\r", "Q\r"});
  EXPECT_EQ(game.CategoryCount, 0);
  EXPECT_EQ(game.CategoryQuit, 1);
  EXPECT_EQ(Count(Sent(), "Here is a list of Catagories"), 2);
}

}  // namespace
}  // namespace trivolant::testing

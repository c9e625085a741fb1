// How often a whole play searches the game directory for a name: once per operation on a file
// (its existence test, its lock and its opens share one resolution), never for a name the
// door itself has just found or made.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "tests/game/play_scenario.h"

namespace trivolant::testing {
namespace {

// Listings read per name looked for, upper-cased (the observer is a plain function).
std::map<std::string, int>& ListingsByName() {
  static std::map<std::string, int> listings;
  return listings;
}

void CountListing(const std::string&, const std::string& name) { ++ListingsByName()[lintelkit::UpperCase(name)]; }

// A directory that always changed just now: no listing is ever kept, so every search ignoring
// case reads the directory again, as on a busy board where the nodes keep replacing files.
int64_t NothingSettles() { return 0; }

std::set<std::string> Entries(const std::string& directory) {
  std::set<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

class NameLookupsTest : public PlayScenario {
 protected:
  void SetUp() override {
    PlayScenario::SetUp();
    lintelkit::ForgetSpellingsAndDirectories();
    ListingsByName().clear();
  }
  void TearDown() override {
    lintelkit::SetListingObserver(nullptr);
    lintelkit::SetFileSystemNow(nullptr);
    PlayScenario::TearDown();
  }

  // Runs one call with the board already written, nothing settling and each listing counted by
  // name; returns the listings read. The paths resolved are kept as a test property.
  uint64_t PlayCounting(const std::vector<std::string>& inputs) {
    lintelkit::SetFileSystemNow(NothingSettles);
    lintelkit::SetListingObserver(CountListing);
    const uint64_t resolved = lintelkit::PathsResolved(), listed = lintelkit::DirectoryListingsRead();
    Platform("TRIVIA.CFG");
    AnswerProbe();
    Type(inputs);
    const int exitCode = RunGame();
    lintelkit::SetListingObserver(nullptr);
    lintelkit::SetFileSystemNow(nullptr);
    EXPECT_EQ(exitCode, 0);
    RecordProperty("paths_resolved", static_cast<int>(lintelkit::PathsResolved() - resolved));
    RecordProperty("directory_listings", static_cast<int>(lintelkit::DirectoryListingsRead() - listed));
    return lintelkit::DirectoryListingsRead() - listed;
  }

  struct Budget {
    const char* name;
    int operations;  // the call's operations on the file, each allowed one search
    const char* which;
  };

  // Each budgeted name searched for at most once per operation; any other name (one that is
  // not there: catdesc.dat, qpath, ...) at most once; nothing listed but for these searches.
  template <size_t N>
  void CheckBudgets(const Budget (&budgets)[N], uint64_t listings) {
    std::map<std::string, int> seen = ListingsByName();
    uint64_t allowed = 0;
    for (const Budget& b : budgets) {
      EXPECT_LE(seen[b.name], b.operations) << b.name << " (" << b.which << ")";
      allowed += static_cast<uint64_t>(b.operations);
      seen.erase(b.name);
    }
    for (const auto& [name, count] : seen) EXPECT_LE(count, 1) << name;
    EXPECT_LE(listings, allowed + seen.size());
  }
};

// Every file of the board is spelled on disk unlike the configuration, the command line and the
// game's own names, so each lookup of an existing file needs the search ignoring case; and the
// directory never settles, so each such search is a listing. The listings then count exactly
// how often the door looked a name up.
TEST_F(NameLookupsTest, AWholePlaySearchesForEachNameOncePerOperation) {
  const std::string cfg = "Trivia.Cfg", doorSys = "Door.Sys", players = "Players.Dat",
                    questions = "Questions.Dat", counter = "NextQues.Dat", title = "TrmG.Dat",
                    pyramidPlain = "Pyramid.Txt", pyramidAnsi = "Pyramid.Ans", log = "Trvl.Log";
  WriteConfig(cfg);
  WriteDoorSys(caller, doorSys);
  WriteQuestions(SampleQuestions(), questions);
  WritePlayers(Players(14, 12), 500, players);
  scratch.Write(counter, "2\r\n");
  scratch.Write(title, "TITLE SCREEN\r\n");
  scratch.Write(pyramidPlain, "old\r\n");
  scratch.Write(pyramidAnsi, "old\r\n");
  scratch.Write(log, "");
  const std::set<std::string> before = Entries(scratch.path());

  const uint64_t listings = PlayCounting({"x", "\r", "9\r", "\r", "paris\r", "\r", "Q\r"});

  // The play went as meant, on the files that were there: nothing made beside them.
  EXPECT_NE(Sent().find("TITLE SCREEN"), std::string::npos);
  EXPECT_NE(Sent().find("Congratulations You answered correctly!!"), std::string::npos);
  EXPECT_EQ(Record(12).Place, 9);
  EXPECT_EQ(Record(12).LastPlayed, kToday);
  EXPECT_EQ(scratch.Read(counter), "3\r\n");
  EXPECT_NE(scratch.Read(pyramidPlain), "old\r\n");
  EXPECT_NE(scratch.Read(log).find("User answered correctly"), std::string::npos);
  EXPECT_EQ(Entries(scratch.path()), before);

  const Budget budgets[] = {
      {"TRIVIA.CFG", 1, "start-up"},
      {"DOOR.SYS", 2, "read at start-up, written back at exit"},
      {"TRVL.LOG", 1, "opened for the call"},
      {"PLAYERS.DAT", 7, "loaded; the draw's counter lock; the challenge list; the claim's counter "
                         "lock; the exchange; the day's stamp; the standings"},
      {"TRMG.DAT", 1, "the title screen: its existence test and its two reads"},
      {"QUESTIONS.DAT", 2, "the draw, the claim"},
      {"NEXTQUES.DAT", 2, "read at the draw, read and replaced at the claim"},
      {"PYRAMID.TXT", 1, "replaced"},
      {"PYRAMID.ANS", 1, "replaced"},
  };
  CheckBudgets(budgets, listings);
}

// A board without a category file: knowing it is in no spelling takes a listing, read once in
// the call while the caller looks at the title screen (what he has been sent by then is the
// title, not the menu), and not at all for a caller who may not play today.
std::string* sentSoFar = nullptr;
std::string& CategoryListingSaw() {
  static std::string saw;
  return saw;
}
void NoteCategoryListing(const std::string&, const std::string& name) {
  if (lintelkit::UpperCase(name) == "CATDESC.DAT" && sentSoFar) CategoryListingSaw() += *sentSoFar + "\n--\n";
}

TEST_F(NameLookupsTest, TheMissingCategoryFileIsProvenOnceWhileTheTitleScreenIsRead) {
  for (const bool playedToday : {false, true}) {
    SCOPED_TRACE(playedToday ? "played today" : "may play");
    lintelkit::ForgetSpellingsAndDirectories();
    CategoryListingSaw().clear();
    WriteConfig();
    WriteDoorSys(caller);
    WriteQuestions(SampleQuestions());
    std::vector<PlayerRecord> players = Players(14, 12);
    if (playedToday) players[11].LastPlayed = kToday;
    WritePlayers(players, 500);
    scratch.Write("nextques.dat", "2\r\n");
    lintelkit::SetFileSystemNow(NothingSettles);
    lintelkit::SetListingObserver(NoteCategoryListing);
    Platform("TRIVIA.CFG");
    sentSoFar = &platform->line().sent;
    AnswerProbe();
    Type(playedToday ? std::vector<std::string>{"x", "Q\r"}
                     : std::vector<std::string>{"x", "\r", "9\r", "\r", "paris\r", "\r", "Q\r"});
    EXPECT_EQ(RunGame(), 0);
    lintelkit::SetListingObserver(nullptr);
    sentSoFar = nullptr;
    const std::string saw = CategoryListingSaw();
    if (playedToday) {
      EXPECT_EQ(saw, "");
      continue;
    }
    EXPECT_NE(Sent().find("Congratulations You answered correctly!!"), std::string::npos);
    ASSERT_EQ(saw.find("\n--\n"), saw.size() - 4) << "listed once";
    EXPECT_NE(saw.find("Press any key to continue"), std::string::npos);
    EXPECT_EQ(saw.find("Main Menu"), std::string::npos);
  }
}

TEST_F(NameLookupsTest, AnEntryLocksAndAppendsToTheNewQuestionFileItFoundOnce) {
  WriteConfig();
  WriteDoorSys(caller);
  WriteQuestions(SampleQuestions());
  WritePlayers(Players(3, 3));
  scratch.Write("NewQues.Txt", "Q1,A1,JANE DOE\r\n");
  scratch.Write("trvl.log", "");
  const std::set<std::string> before = Entries(scratch.path());

  PlayCounting({"x", "E\r", "y\r", "q2\r", "a2\r", "\r", "\r", "Q\r"});

  EXPECT_EQ(scratch.Read("NewQues.Txt"), "Q1,A1,JANE DOE\r\nQ2,A2,JOHN SMITH\r\n");
  EXPECT_EQ(Entries(scratch.path()), before);
  EXPECT_EQ(ListingsByName()["NEWQUES.TXT"], 1) << "its lock, its append and its cut share one search";
}

}  // namespace
}  // namespace trivolant::testing

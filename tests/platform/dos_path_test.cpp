// Tests of the DOS path resolver: separators, drive letters, exact and case-blind matches.
#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/dos_file.h"
#include "tests/support/fake_platform.h"

namespace lintelkit {
namespace {

// Sets (or, with nullopt, removes) an environment variable for one test and puts it back.
class EnvironmentVariable {
 public:
  EnvironmentVariable(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = getenv(name_.c_str())) old_ = old;
    if (value) setenv(name_.c_str(), value->c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ~EnvironmentVariable() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The DOS spelling of a Linux path: backslashes and upper case.
std::string DosSpelling(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return path;
}

class DosPath : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    ForgetSpellingsAndDirectories();
    fs::create_directories("Pcb/Node1");
    fs::create_directories("drivec/Doors");
    scratch.Write("Pcb/Node1/pcboard.sys", "x");
    scratch.Write("Data.txt", "mixed");
    scratch.Write("DATA.TXT", "upper");
    scratch.Write("data.txt", "lower");
    scratch.Write("drivec/Doors/door.cfg", "cfg");
  }
  testing::ScratchDirectory scratch;
};

TEST_F(DosPath, ResolvesComponentsExactlyThenIgnoringCase) {
  EnvironmentVariable noDrive("TESTDOOR_DRIVE_C", std::nullopt);
  struct Case {
    const char* dos;
    const char* resolved;
  };
  const Case cases[] = {
      {"data.txt", "data.txt"},                            // exact beats the case-blind ones
      {"Data.txt", "Data.txt"},
      {"dAtA.tXt", "DATA.TXT"},                            // several: first in sorted order
      {"PCB\\NODE1\\PCBOARD.SYS", "Pcb/Node1/pcboard.sys"},
      {"pcb/node1/PCBOARD.sys", "Pcb/Node1/pcboard.sys"},  // "/" separates too
      {"PCB\\\\NODE1/\\pcboard.sys", "Pcb/Node1/pcboard.sys"},
      {"PCB\\NODE1\\", "Pcb/Node1"},
      {".\\PCB\\..\\PCB\\NODE1", "./Pcb/../Pcb/Node1"},
      {"PCB\\NEW.DAT", "Pcb/NEW.DAT"},                     // a new file keeps its name
      {"PCB\\NEWDIR\\NODE1\\X.DAT", "Pcb/NEWDIR/NODE1/X.DAT"},
      {"C:PCB\\NODE1", "Pcb/Node1"},                       // unmapped drive dropped
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveDosPath(c.dos), c.resolved) << c.dos;
}

TEST_F(DosPath, AbsolutePathsWithoutDriveStartAtTheRoot) {
  EnvironmentVariable noDrive("TESTDOOR_DRIVE_C", std::nullopt);
  const std::string real = std::filesystem::canonical(scratch.path()).string();
  EXPECT_EQ(ResolveDosPath(DosSpelling(real) + "\\PCB\\NODE1"), real + "/Pcb/Node1");
  EXPECT_EQ(ResolveDosPath("C:" + DosSpelling(real) + "\\DATA.txt"), real + "/DATA.TXT");
  EXPECT_EQ(ResolveDosPath("\\"), "/");
}

TEST_F(DosPath, DriveLettersMapToTheirVariables) {
  const std::string drive = scratch.path() + "/drivec";
  EnvironmentVariable driveC("TESTDOOR_DRIVE_C", drive);
  EnvironmentVariable driveD("TESTDOOR_DRIVE_D", scratch.path() + "/Pcb/");
  EXPECT_EQ(ResolveDosPath("C:\\DOORS\\DOOR.CFG"), drive + "/Doors/door.cfg");
  EXPECT_EQ(ResolveDosPath("c:doors/Door.Cfg"), drive + "/Doors/door.cfg");
  EXPECT_EQ(ResolveDosPath("C:\\DOORS\\NEW.LOG"), drive + "/Doors/NEW.LOG");
  EXPECT_EQ(ResolveDosPath("C:"), drive);
  EXPECT_EQ(ResolveDosPath("D:\\NODE1\\PCBOARD.SYS"), scratch.path() + "/Pcb/Node1/pcboard.sys");
  EXPECT_TRUE(DosFileExists("C:\\DOORS\\DOOR.CFG"));
}

TEST_F(DosPath, FileExistsUsesTheSameResolver) {
  EXPECT_TRUE(DosFileExists("PCB\\NODE1\\PCBOARD.SYS"));
  EXPECT_TRUE(DosFileExists("data.TXT"));
  EXPECT_FALSE(DosFileExists("PCB\\NODE1\\DOOR.SYS"));
  EXPECT_FALSE(DosFileExists("NOWHERE\\PCBOARD.SYS"));
  EXPECT_FALSE(DosFileExists("PCB\\NODE1"));  // a directory is not a file
  EXPECT_FALSE(DosFileExists(""));
}

TEST_F(DosPath, CreatedFileTakesTheGivenNameInTheResolvedDirectory) {
  DosFile::Open("pcb\\node1\\NewFile.Txt", OpenKind::WriteText).Close();
  EXPECT_TRUE(scratch.Exists("Pcb/Node1/NewFile.Txt"));
  EXPECT_FALSE(scratch.Exists("pcb"));
  EXPECT_TRUE(DosFileExists("PCB\\NODE1\\NEWFILE.TXT"));
}

TEST_F(DosPath, ANewFileTakesTheSysopsSpellingAndAnOldOneIsFoundWhateverItsCase) {
  RememberSpelling("Pcb\\Node1\\bulletin.txt");  // as the configuration file wrote it
  RememberSpelling("C:scores.Ans");
  RememberSpelling("/usr/local/bbs/NEWQUES.TXT");  // upper case already: nothing to remember
  scratch.Write("Pcb/Node1/BULLETIN.ANS", "old");
  struct Case {
    const char* dos;       // as the door asks for it, upper-cased
    const char* resolved;
  };
  const Case cases[] = {
      {"PCB\\NODE1\\BULLETIN.TXT", "Pcb/Node1/bulletin.txt"},  // created as the sysop spelled it
      {"PCB\\NODE1\\BULLETIN.ANS", "Pcb/Node1/BULLETIN.ANS"},  // an existing file in any case
      {"SCORES.ANS", "scores.Ans"},
      {"NEWDIR\\BULLETIN.TXT", "NEWDIR/bulletin.txt"},           // behind a missing directory too
      {"NEWQUES.TXT", "NEWQUES.TXT"},
      {"Scores.ANS", "Scores.ANS"},                           // not upper-cased: kept as given
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveDosPath(c.dos), c.resolved) << c.dos;

  DosFile::Open("PCB\\NODE1\\BULLETIN.TXT", OpenKind::WriteText).Close();
  EXPECT_TRUE(scratch.Exists("Pcb/Node1/bulletin.txt"));
  EXPECT_FALSE(scratch.Exists("Pcb/Node1/BULLETIN.TXT"));
  // Found again by the sysop's spelling: no directory listing is needed for it.
  const uint64_t listings = DirectoryListingsRead();
  EXPECT_EQ(ResolveDosPath("PCB\\NODE1\\BULLETIN.TXT"), "Pcb/Node1/bulletin.txt");
  EXPECT_EQ(DirectoryListingsRead(), listings);
}

// The case-insensitive match keeps each directory's names until the directory changes.
class DirectoryCache : public DosPath {
 protected:
  void SetUp() override {
    DosPath::SetUp();
    std::filesystem::create_directories("node");
    for (int i = 0; i < 50; ++i) scratch.Write("node/FILE" + std::to_string(i) + ".DAT", "x");
    scratch.Write("node/Callers.Dat", "callers");
    SetFileSystemNow(Settled);  // every listing counts as taken long after the last change
  }
  void TearDown() override { SetFileSystemNow(nullptr); }
  // Far behind every change the test makes, so a listing may be kept.
  static int64_t Settled() { return std::numeric_limits<int64_t>::max() / 2; }
  // At the very moment of the changes: a listing must not be kept.
  static int64_t Unsettled() { return 0; }
};

TEST_F(DirectoryCache, ListsADirectoryOnceWhileItIsUnchanged) {
  const uint64_t before = DirectoryListingsRead();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(ResolveDosPath("node\\CALLERS.DAT"), "node/Callers.Dat");
    EXPECT_EQ(ResolveDosPath("node\\MISSING.DAT"), "node/MISSING.DAT");
  }
  EXPECT_EQ(DirectoryListingsRead() - before, 1u);
}

// A name looked for again and again that the directory holds in no spelling (a file most
// boards do not have) costs one listing per process with ProvenOnce, however often the
// directory changes meanwhile (the door replaces its own files there); by default each lookup
// after a change lists it again. Its exact spelling is still found the moment it is there.
TEST_F(DirectoryCache, ANameProvenMissingOnceIsNotListedForAgain) {
  SetFileSystemNow(Unsettled);  // every listing taken just after a change, as after a play
  struct Case {
    const char* what;
    MissingNames missing;
    uint64_t listings;  // for five lookups, each after a change of the directory
  };
  for (const Case& c : {Case{"proven once", MissingNames::ProvenOnce, 1}, Case{"looked for again", MissingNames::LookAgain, 5}}) {
    SCOPED_TRACE(c.what);
    ForgetSpellingsAndDirectories();
    const uint64_t before = DirectoryListingsRead();
    for (int play = 0; play < 5; ++play) {
      scratch.Write("node/replaced" + std::to_string(play), "x");
      EXPECT_EQ(ResolveDosPath("node\\OPTIONAL.DAT", c.missing), "node/OPTIONAL.DAT");
    }
    EXPECT_EQ(DirectoryListingsRead() - before, c.listings);
  }
  scratch.Write("node/OPTIONAL.DAT", "Sports\r\n");
  EXPECT_EQ(ResolveDosPath("node\\OPTIONAL.DAT", MissingNames::ProvenOnce), "node/OPTIONAL.DAT");
  EXPECT_TRUE(DosFileExists("node\\OPTIONAL.DAT"));
}

// A directory of more than a few hundred names keeps only the names looked for in it (a node's
// memory must not grow with a board directory of 10,000 files): a name found is found again
// without a listing, while another name, or one that is not there, takes a listing of its own.
TEST_F(DirectoryCache, ABigDirectoryKeepsOnlyTheNamesLookedFor) {
  struct Case {
    const char* what;
    int extraFiles;
    uint64_t listings;  // for CALLERS.DAT, FILE7.DAT, CALLERS.DAT, MISSING.DAT twice
  };
  for (const Case& c : {Case{"51 names: all kept", 0, 1}, Case{"351 names: only those looked for", 300, 4}}) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < c.extraFiles; ++i) scratch.Write("node/more" + std::to_string(i), "x");
    ForgetSpellingsAndDirectories();
    const uint64_t before = DirectoryListingsRead();
    EXPECT_EQ(ResolveDosPath("node\\CALLERS.DAT"), "node/Callers.Dat");
    EXPECT_EQ(ResolveDosPath("node\\file7.dat"), "node/FILE7.DAT");
    EXPECT_EQ(ResolveDosPath("node\\CALLERS.DAT"), "node/Callers.Dat");
    EXPECT_EQ(ResolveDosPath("node\\MISSING.DAT"), "node/MISSING.DAT");
    EXPECT_EQ(ResolveDosPath("node\\MISSING.DAT"), "node/MISSING.DAT");
    EXPECT_EQ(DirectoryListingsRead() - before, c.listings);
  }
}

TEST_F(DirectoryCache, SeesWhatAnotherProcessCreatedRenamedOrDeletedAtOnce) {
  EXPECT_EQ(ResolveDosPath("node\\CALLERS.DAT"), "node/Callers.Dat");
  EXPECT_EQ(ResolveDosPath("node\\SCORES.TXT"), "node/SCORES.TXT");
  // Another node's changes, between two lookups, in a child process of its own.
  auto byAnotherProcess = [](const std::function<void()>& change) {
    const pid_t child = fork();
    if (child == 0) {
      change();
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
  };
  byAnotherProcess([] { std::rename("node/Callers.Dat", "node/callers.dat"); });
  EXPECT_EQ(ResolveDosPath("node\\CALLERS.DAT"), "node/callers.dat");
  byAnotherProcess([] { std::ofstream("node/Scores.txt") << "x"; });
  EXPECT_EQ(ResolveDosPath("node\\SCORES.TXT"), "node/Scores.txt");
  byAnotherProcess([] { std::remove("node/Scores.txt"); });
  EXPECT_EQ(ResolveDosPath("node\\SCORES.TXT"), "node/SCORES.TXT");
  EXPECT_FALSE(DosFileExists("node\\SCORES.TXT"));
}

TEST_F(DirectoryCache, TheFirstInSortedOrderWinsATieAsTheCacheIsFilled) {
  scratch.Write("node/callers.DAT", "b");
  scratch.Write("node/CALLERS.dat", "a");
  EXPECT_EQ(ResolveDosPath("node\\CALLERS.DAT"), "node/CALLERS.dat");
  std::remove("node/CALLERS.dat");
  EXPECT_EQ(ResolveDosPath("node\\CALLERS.DAT"), "node/Callers.Dat");
}

TEST_F(DirectoryCache, TheFirstInSortedOrderWinsATieInAListingThatIsNotKept) {
  SetFileSystemNow(Unsettled);
  scratch.Write("node/callers.DAT", "b");
  scratch.Write("node/CALLERS.dat", "a");
  EXPECT_EQ(ResolveDosPath("node\\CALLERS.DAT"), "node/CALLERS.dat");
  EXPECT_EQ(ResolveDosPath("node\\callers.dat"), "node/CALLERS.dat");
  EXPECT_EQ(ResolveDosPath("node\\MISSING.DAT"), "node/MISSING.DAT");
}

// A file system whose times are finer than 10 ms (as every one these tests run on): a listing
// is kept once a tenth of a second has passed since the directory's last change.
TEST_F(DirectoryCache, AListingIsKeptOnceTheDirectoryHasSettled) {
  static int64_t lastChange = 0;
  static int64_t sinceChange = 0;
  struct Case {
    const char* name;
    int64_t sinceChange;  // when the listing is taken, after the directory's last change
    uint64_t listings;    // for two lookups
  };
  const Case cases[] = {
      {"50 ms after the change: used once", 50'000'000, 2},
      {"150 ms after the change: kept", 150'000'000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch.Write("node/touch" + std::to_string(c.sinceChange), "x");  // the cache is read afresh
    struct stat info;
    ASSERT_EQ(stat("node", &info), 0);
    ASSERT_NE(info.st_ctim.tv_nsec % 10'000'000, 0) << "the file system keeps coarse times";
    lastChange = std::max(int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec,
                          int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec);
    sinceChange = c.sinceChange;
    SetFileSystemNow([] { return lastChange + sinceChange; });
    const uint64_t before = DirectoryListingsRead();
    EXPECT_EQ(ResolveDosPath("node\\CALLERS.DAT"), "node/Callers.Dat");
    EXPECT_EQ(ResolveDosPath("node\\CALLERS.DAT"), "node/Callers.Dat");
    EXPECT_EQ(DirectoryListingsRead() - before, c.listings);
  }
}

TEST_F(DirectoryCache, AStaleListingNeverOpensTheWrongFile) {
  // A change within the same timestamp tick as the listing leaves the directory's times as
  // they were: a listing taken that close to a change is not kept.
  SetFileSystemNow(Unsettled);
  const uint64_t before = DirectoryListingsRead();
  EXPECT_EQ(ResolveDosPath("node\\CALLERS.DAT"), "node/Callers.Dat");
  EXPECT_EQ(ResolveDosPath("node\\CALLERS.DAT"), "node/Callers.Dat");
  EXPECT_EQ(DirectoryListingsRead() - before, 2u);

  // A kept listing, then a rename with the directory's times put back as far as they can be:
  // the change time still tells, and an entry is looked at before it is given.
  SetFileSystemNow(Settled);
  EXPECT_EQ(ResolveDosPath("node\\CALLERS.DAT"), "node/Callers.Dat");
  struct stat old;
  ASSERT_EQ(stat("node", &old), 0);
  std::rename("node/Callers.Dat", "node/CALLERS.dat");
  const timespec times[2] = {old.st_atim, old.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, "node", times, 0), 0);
  EXPECT_EQ(ResolveDosPath("node\\CALLERS.DAT"), "node/CALLERS.dat");
  EXPECT_EQ(scratch.Read("node/CALLERS.dat"), "callers");
}

}  // namespace
}  // namespace lintelkit

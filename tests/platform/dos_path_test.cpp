// Tests of the DOS path resolver: separators, drive letters, exact and case-blind matches.
#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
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
    fs::create_directories("Pcb/Node1");
    fs::create_directories("drivec/Doors");
    scratch.Write("Pcb/Node1/pcboard.sys", "x");
    scratch.Write("Data.txt", "mixed");
    scratch.Write("DATA.TXT", "upper");
    scratch.Write("data.txt", "lower");
    scratch.Write("drivec/Doors/trvl.cfg", "cfg");
  }
  testing::ScratchDirectory scratch;
};

TEST_F(DosPath, ResolvesComponentsExactlyThenIgnoringCase) {
  EnvironmentVariable noDrive("TRIVOLANT_DRIVE_C", std::nullopt);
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
  EnvironmentVariable noDrive("TRIVOLANT_DRIVE_C", std::nullopt);
  const std::string real = std::filesystem::canonical(scratch.path()).string();
  EXPECT_EQ(ResolveDosPath(DosSpelling(real) + "\\PCB\\NODE1"), real + "/Pcb/Node1");
  EXPECT_EQ(ResolveDosPath("C:" + DosSpelling(real) + "\\DATA.txt"), real + "/DATA.TXT");
  EXPECT_EQ(ResolveDosPath("\\"), "/");
}

TEST_F(DosPath, DriveLettersMapToTheirVariables) {
  const std::string drive = scratch.path() + "/drivec";
  EnvironmentVariable driveC("TRIVOLANT_DRIVE_C", drive);
  EnvironmentVariable driveD("TRIVOLANT_DRIVE_D", scratch.path() + "/Pcb/");
  EXPECT_EQ(ResolveDosPath("C:\\DOORS\\TRVL.CFG"), drive + "/Doors/trvl.cfg");
  EXPECT_EQ(ResolveDosPath("c:doors/Trvl.Cfg"), drive + "/Doors/trvl.cfg");
  EXPECT_EQ(ResolveDosPath("C:\\DOORS\\NEW.LOG"), drive + "/Doors/NEW.LOG");
  EXPECT_EQ(ResolveDosPath("C:"), drive);
  EXPECT_EQ(ResolveDosPath("D:\\NODE1\\PCBOARD.SYS"), scratch.path() + "/Pcb/Node1/pcboard.sys");
  EXPECT_TRUE(DosFileExists("C:\\DOORS\\TRVL.CFG"));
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

}  // namespace
}  // namespace lintelkit

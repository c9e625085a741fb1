// Door start-up in-process: the command tail, the configuration file, the reader, the link, the probe.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/door.h"
#include "platform/clock.h"
#include "tests/support/fake_door.h"

namespace lintelkit {
namespace {

using testing::FakeDoor;
using testing::FakePlatform;
using testing::ScratchDirectory;

// Binary mode keeps the line ends of the fixture as they are. A file that cannot be opened gives
// an empty string and no error here, so a wrong name shows up only in the test that uses it.
std::string PeerFile(const std::string& name) {
  std::ifstream in(std::string(TEST_SOURCE_DIR) + "/tests/fixtures/peer-dropfiles/" + name,
                   std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Sets environment variables for one test and restores them afterwards.
class Environment {
 public:
  void Set(const std::string& name, const std::string& value) {
    names_.push_back(name);
    // The last argument makes setenv replace a value that is already there. The strings are
    // copied, so passing temporaries is fine.
    setenv(name.c_str(), value.c_str(), 1);
  }
  ~Environment() {
    for (const std::string& name : names_) unsetenv(name.c_str());
  }

 private:
  std::vector<std::string> names_;
};

// Returns the first matching row, counted from 1, or -1; check the result before using it as a row
// number.
int LocalRowWith(const VirtualScreen& screen, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (std::string(screen.RowText(row)).find(text) != std::string::npos) return row;
  }
  return -1;
}

TEST(StartupTest, LocalCallFillsTheCallRecord) {
  FakeDoor fake("C:\\BBS\\MYDOOR.CFG LOCAL");
  EXPECT_EQ(testing::RunFakeDoor(fake.platform,
                                 [] {
                                   door.call.DoorName = "Test Door ";
                                   door.call.DoorVersion = "8.16 ";
                                   DoorStart();
                                 }),
            0);
  const CallRecord& call = door.call;
  EXPECT_EQ(call.UserName, "SysOp");
  EXPECT_EQ(call.FirstName, "SysOp");
  EXPECT_EQ(call.MinutesLeft, 999);
  EXPECT_EQ(call.TimesOn, 1);
  EXPECT_EQ(call.BbsName, "Local");
  EXPECT_EQ(call.ComPort, 1);
  EXPECT_EQ(call.IsSysop, 1);
  EXPECT_EQ(call.LocalMode, 1);
  EXPECT_EQ(call.NodeNumber, 1);
  EXPECT_EQ(call.ScreenDisplay, -1);
  EXPECT_EQ(call.LogonTime, "21:07");
  EXPECT_EQ(call.LogonMinute, 1267);
  EXPECT_EQ(call.DoorStartMinute, 1267);
  EXPECT_EQ(call.LastDateOn, "031495");
  EXPECT_EQ(call.ConnectSpeed, "LOCAL");
  EXPECT_EQ(call.PortSpeed, "LOCAL");
  EXPECT_EQ(call.AnsiEnabled, -1);
  EXPECT_EQ(call.ColorEnabled, -1);
  EXPECT_EQ(call.DropFileKind, 0);
  EXPECT_EQ(call.MinutesDeducted, 0);
  EXPECT_EQ(call.CommandLine, "C:\\BBS\\MYDOOR.CFG");
  EXPECT_EQ(call.SysopName, "");
  EXPECT_FALSE(door.configFile.IsOpen());
  EXPECT_EQ(door.LastKeyTime, 21 * 3600 + 7 * 60 + 45);
  EXPECT_EQ(kCrLf, "\r\n");
  EXPECT_EQ(kEsc, "\x1b");
  EXPECT_EQ(door.CursorRow, 1);
  EXPECT_EQ(door.CursorCol, 1);
  // The status line is drawn; nothing went to a line and no port was opened.
  const VirtualScreen& local = fake.platform.screen();
  EXPECT_EQ(std::string(local.RowText(24)).substr(0, 16), "1 (LOCAL) SysOp ");
  EXPECT_EQ(local.WindowBottom(), 23);
  EXPECT_EQ(fake.platform.line().opens, 0);
  EXPECT_EQ(fake.platform.line().sent, "");
  EXPECT_FALSE(fake.platform.serial().CarrierEventEnabled());
}

TEST(StartupTest, InterruptLineAndFossilSwitchFromTheTail) {
  struct Case {
    const char* tail;
    int16_t irq, fossil;
  };
  Environment environment;
  environment.Set("IRQ", "7");
  for (const Case& c : {Case{"C:\\BBS\\MYDOOR.CFG /FD LOCAL", 0, 1},
                        Case{"C:\\BBS\\MYDOOR.CFG /5 LOCAL", 5, 0},
                        Case{"C:\\BBS\\MYDOOR.CFG /5 /FD LOCAL", 5, 1},
                        Case{"C:\\BBS\\MYDOOR.CFG /15 LOCAL", 15, 0},
                        Case{"MYDOOR.CFG /%IRQ% LOCAL", 7, 0},
                        Case{"C:\\MYDOOR.CFG * LOCAL", 0, 0},
                        Case{"MYDOOR.CFG LOCAL", 0, 0},
                        // Linux paths: the switches are the words after the path.
                        Case{"/OPT/MYDOOR/MYDOOR.CFG /5 /FD LOCAL", 5, 1},
                        Case{"/SRV/FDOORS/MYDOOR.CFG LOCAL", 0, 0},
                        Case{"/SRV/MYDOOR.CFG /FDX LOCAL", 0, 0}}) {
    FakeDoor fake(c.tail);
    testing::RunFakeDoor(fake.platform, [] { DoorStart(); });
    EXPECT_EQ(door.call.IrqNumber, c.irq) << c.tail;
    EXPECT_EQ(door.call.UseFossil, c.fossil) << c.tail;
  }
}

// "LOCAL" and the switches count as whole words only: a path under /usr/local or /srv/fdoors
// is a configuration path like any other.
TEST(StartupTest, SwitchesAreWholeWordsOfTheTail) {
  struct Case {
    const char* tail;
    bool local, fd, telnet, utf8;
  };
  for (const Case& c : {Case{"/USR/LOCAL/MYDOOR.CFG", false, false, false, false},
                        Case{"/SRV/FDOORS/MYDOOR.CFG /UTF8X", false, false, false, false},
                        Case{"/SRV/TELNET/RAW/MYDOOR.CFG /UTF8", false, false, false, true},
                        Case{"MYDOOR.CFG LOCAL /FD  /TELNET", true, true, true, false},
                        Case{"LOCAL", true, false, false, false},
                        Case{"MYDOOR.CFG LOCALLY", false, false, false, false}}) {
    FakeDoor fake(c.tail);
    EXPECT_EQ(CommandTailHas("LOCAL"), c.local) << c.tail;
    EXPECT_EQ(CommandTailHas("/FD"), c.fd) << c.tail;
    EXPECT_EQ(CommandTailHas("/TELNET"), c.telnet) << c.tail;
    EXPECT_EQ(CommandTailHas("/UTF8"), c.utf8) << c.tail;
  }
}

// A board with a DOOR.SYS in the scratch directory and a configuration naming it.
class ConfiguredStartTest : public ::testing::Test {
 protected:
  void WriteConfiguration(const std::string& firstLine) {
    scratch.Write("MYDOOR.CFG", firstLine + "\r\n The Board \r\n Joe \r\n Sysop \r\n5\r\n");
  }
  int Run(const std::function<void()>& body) { return testing::RunFakeDoor(fake.platform, body); }
  ScratchDirectory scratch;
  Environment environment;
  FakeDoor fake{"MYDOOR.CFG"};
};

TEST_F(ConfiguredStartTest, DoorSysFromAMarkedPathOpensTheLine) {
  scratch.Write("door.sys", PeerFile("synchronet-linux-native/DOOR.SYS"));
  environment.Set("PCBDRIVE", "");
  environment.Set("PCBDIR", scratch.path());
  WriteConfiguration("  %PCBDRIVE%%PCBDIR%\\door.sys ");
  std::string nextConfigLine;
  EXPECT_EQ(Run([&] {
              door.call.DoorName = "Test Door ";
              DoorStart();
              nextConfigLine = door.configFile.ReadLine();
              fake.platform.fakeClock().Advance(10 * 60 * 1000);
              DrawStatusLine();  // the clock routine, as input runs it every half minute
              DoorExit("N");
            }),
            0);
  const CallRecord& call = door.call;
  EXPECT_EQ(call.DropFilePath, scratch.path() + "\\DOOR.SYS");
  EXPECT_EQ(call.DropFileKind, kDoorSys);
  EXPECT_EQ(call.BbsName, "The Board");
  EXPECT_EQ(call.SysopFirstName, "Joe");
  EXPECT_EQ(call.SysopName, "Joe Sysop");
  EXPECT_EQ(call.NodeNumber, 2);
  EXPECT_EQ(call.LocalMode, 0);
  EXPECT_EQ(nextConfigLine, "5");  // the configuration file was left open at line 5
  EXPECT_FALSE(door.configFile.IsOpen());
  EXPECT_EQ(fake.platform.line().opens, 1);
  EXPECT_EQ(fake.platform.line().closes, 1);
  EXPECT_EQ(std::string(fake.platform.screen().RowText(24)).substr(0, 3), "2 (");

  // The exit wrote the minutes left (45 less 10 in the door) back into line 19.
  std::istringstream written(scratch.Read("door.sys"));
  std::string line;
  for (int number = 1; number <= 19 && std::getline(written, line); ++number) {
  }
  EXPECT_EQ(line, "35");
}

TEST_F(ConfiguredStartTest, CarrierEventIsArmedForARemoteCall) {
  scratch.Write("DOOR.SYS", PeerFile("synchronet-linux-native/DOOR.SYS"));
  WriteConfiguration("DOOR.SYS");
  bool armed = false;
  Run([&] {
    DoorStart();
    // Taken while the door is running, since the state after the exit says nothing about the call
    // itself.
    armed = door.platform->serial().CarrierEventEnabled();
  });
  EXPECT_TRUE(armed);
  EXPECT_EQ(fake.platform.line().lastKind, Platform::LinkKind::Serial);
  // For a serial link the descriptor is the COM port number.
  EXPECT_EQ(fake.platform.line().lastDescriptor, 1);
}

TEST_F(ConfiguredStartTest, MarkersAreReplacedOnceAndTheReaderIsChosenByTheEnd) {
  struct Case {
    const char* line1;
    std::string path;
  };
  environment.Set("PCBDRIVE", "C:");
  environment.Set("PCBDIR", "\\pcb");
  environment.Set("PCBNODE", "3");
  environment.Set("WCNODEID", "9");
  for (const Case& c :
       {Case{"%PCBDRIVE%%PCBDIR%\\pcboard.sys", "C:\\pcb\\PCBOARD.SYS"},
        Case{"%PCBDIR%%PCBDIR%\\dorinfo1.def", "\\pcb%PCBDIR%\\DORINFO1.DEF"},
        Case{"x:\\node%PCBNODE%\\dorinfo.def", "X:\\NODE3\\DORINFO.DEF"},
        Case{"x:\\wc%WCNODEID%\\callinfo.bbs", "X:\\WC9\\CALLINFO.BBS"},
        Case{"x:\\sf\\sfdoors.dat", "X:\\SF\\SFDOORS.DAT"},
        Case{"x:\\tb\\tribbs.sys", "X:\\TB\\TRIBBS.SYS"}}) {
    WriteConfiguration(c.line1);
    EXPECT_EQ(Run([] { DoorStart(); }), 1) << c.line1;
    EXPECT_EQ(door.call.DropFilePath, c.path) << c.line1;
  }
  // Every one of those files was missing: each reader reported 53 at its own location.
  const std::string log = scratch.Read("LNTKIT.ERR");
  for (const char* location : {" in Line 40 ", " in Line 20 ", " in Line 120 ", " in Line 73 "}) {
    EXPECT_NE(log.find(std::string("ERROR #  53 ") + location), std::string::npos) << location;
  }
}

TEST_F(ConfiguredStartTest, GtUserTakesPortAndNodeFromTheConfiguration) {
  struct Case {
    std::string extraLines;
    int16_t port, node;
  };
  for (const Case& c : {Case{"", 1, 1}, Case{"2\r\n4\r\n", 2, 4}, Case{"0\r\n-3\r\n", 1, 1}}) {
    scratch.Write("MYDOOR.CFG", "C:\\GT\\GTUSER.BBS\r\nBoard\r\nJoe\r\nSysop\r\n" + c.extraLines);
    Run([] { DoorStart(); });
    EXPECT_EQ(door.call.ComPort, c.port) << c.extraLines;
    EXPECT_EQ(door.call.NodeNumber, c.node) << c.extraLines;
  }
  EXPECT_NE(scratch.Read("LNTKIT.ERR").find("ERROR #  53  in Line 45 "), std::string::npos);
}

// The door's own settings come from one call in every mode, behind whatever lines the kit
// takes (GTUSER.BBS's port and node too), and each call gives them from their first line.
TEST_F(ConfiguredStartTest, DoorSettingsAreTheLinesBehindTheKitsInEveryMode) {
  scratch.Write("DOOR.SYS", PeerFile("synchronet-linux-native/DOOR.SYS"));
  scratch.Write("GTUSER.BBS", "z JANE DOE x 38400,2400 ANSI 01-01-95 60 45 20:37\r\n");
  const std::string ownLines = "easy\r\n7, \"a, b\"\r\n";
  const std::string kitLines = "\r\n The Board \r\n Jane \r\n Root \r\n";
  scratch.Write("MYDOOR.CFG", "DOOR.SYS" + kitLines + ownLines);
  scratch.Write("GT.CFG", "GTUSER.BBS" + kitLines + "2\r\n4\r\n" + ownLines);
  scratch.Write("SHORTGT.CFG", "GTUSER.BBS" + kitLines + "2\r\n");
  const std::vector<std::string> own = {"easy", "7", "a, b", "(end)"};
  const std::vector<std::string> none = {"(not open)"};
  struct Case {
    const char* what;
    std::string tail;
    std::vector<std::string> read;  // what the door reads: a line, two items, then the end
    std::string sysop;              // the call's sysop afterwards
    int16_t port, node;             // for a board's call
  };
  const Case cases[] = {
      {"a board's call", "MYDOOR.CFG", own, "Jane Root", 1, 2},
      {"GTUSER.BBS: lines 5 and 6 are the kit's", "GT.CFG", own, "Jane Root", 2, 4},
      {"GTUSER.BBS with line 5 only", "SHORTGT.CFG", {"(end)"}, "Jane Root", 2, 1},
      {"a LOCAL call naming its configuration", "MYDOOR.CFG LOCAL", own, "Jane Root", 1, 1},
      {"the same by its absolute path", scratch.path() + "/GT.CFG /EASY LOCAL", own, "Jane Root", 1, 1},
      {"a LOCAL call naming none", "LOCAL", none, "", 1, 1},
      {"a LOCAL call whose first word is the door's switch", "/EASY MYDOOR.CFG LOCAL", none, "", 1, 1},
  };
  auto readAll = [](TextFile file) {
    if (!file.IsOpen()) return std::vector<std::string>{"(not open)"};
    std::vector<std::string> read;
    if (!file.AtEnd()) read.push_back(file.ReadLine());
    for (int item = 0; item < 2 && !file.AtEnd(); ++item) read.push_back(file.ReadItemText());
    read.push_back(file.AtEnd() ? "(end)" : "(more)");
    return read;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDoor board(c.tail);
    std::vector<std::string> first, second;
    EXPECT_EQ(testing::RunFakeDoor(board.platform,
                                   [&] {
                                     door.doorSwitches = {"/EASY"};
                                     DoorStart();
                                     first = readAll(DoorSettings());
                                     second = readAll(DoorSettings());
                                     DoorExit("N");
                                   }),
              0);
    EXPECT_EQ(first, c.read);
    EXPECT_EQ(second, c.read) << "a second call starts from the first line again";
    EXPECT_EQ(door.call.SysopName, c.sysop);
    EXPECT_EQ(door.call.ComPort, c.port);
    EXPECT_EQ(door.call.NodeNumber, c.node);
  }
}

TEST_F(ConfiguredStartTest, SynchronetsDorinfoNamesBeyondNodeNineAreDorinfoFiles) {
  const std::string dorinfo = PeerFile("synchronet-linux-native/DORINFO2.DEF");
  // A node above nine may be written as a number or as one letter, where a is 10. Both spellings
  // must be accepted in either case of letters.
  for (const char* name : {"node10/DORINFO10.DEF", "node10/dorinfoa.def"}) {
    // The directory has to exist before the file is written into it, and it goes again after each
    // name so that the second cannot pick up the first one's file.
    std::filesystem::create_directories("node10");
    scratch.Write(name, dorinfo);
    WriteConfiguration(name);
    EXPECT_EQ(Run([] { DoorStart(); }), 0) << name;
    EXPECT_EQ(door.call.DropFileKind, kDorinfoDef) << name;
    EXPECT_EQ(door.call.NodeNumber, 10) << name;
    std::filesystem::remove_all("node10");
  }
}

TEST_F(ConfiguredStartTest, UserInfoDatReadsTheDoorSysBesideItFirst) {
  WriteConfiguration("C:\\WC\\userinfo.dat");
  Run([] { DoorStart(); });
  // The path keeps naming USERINFO.DAT although the failure comes from the file beside it.
  EXPECT_EQ(door.call.DropFilePath, "C:\\WC\\USERINFO.DAT");
  // Location 30 is also what a missing DOOR.SYS reports when it is configured directly, which
  // shows that this reader ran first.
  EXPECT_NE(scratch.Read("LNTKIT.ERR").find("ERROR #  53  in Line 30 "), std::string::npos);
}

TEST_F(ConfiguredStartTest, MissingDoorSysSwitchesToLocalModeBeforeTheReport) {
  WriteConfiguration("C:\\NOWHERE\\DOOR.SYS");
  fake.platform.line().sent.clear();
  const int64_t start = fake.platform.clock().NowMs();
  EXPECT_EQ(Run([] { DoorStart(); }), 1) << "an error, not a call that ended";
  // The system log names the file by its full path, the operation and the reason.
  EXPECT_EQ(fake.platform.SystemLogTexts(),
            std::vector<std::string>{"cannot open /NOWHERE/DOOR.SYS: No such file or directory "
                                     "(ERROR # 53 in Line 30: File not found)"});
  EXPECT_EQ(door.call.LocalMode, 1);
  EXPECT_EQ(door.call.ScreenDisplay, -1);
  EXPECT_NE(scratch.Read("LNTKIT.ERR").find("Lintelkit: ERROR #  53  in Line 30  ON 03-14-1995"),
            std::string::npos);
  EXPECT_EQ(fake.platform.line().sent, "");
  EXPECT_EQ(fake.platform.line().opens, 0);
  // Three units for "Error reading System File!!", then two for the report.
  EXPECT_GE(fake.platform.clock().NowMs() - start, 4800);
  EXPECT_EQ(std::string(fake.platform.screen().RowText(20)).substr(19, 14), "File not found");
}

// A drop file that names no caller (line 10 of DOOR.SYS blank, or NUL bytes alone, as a board
// that filled the field badly leaves it) ends the start-up in the error report at the reader's
// location, and the door says why; nothing of the call goes on.
TEST_F(ConfiguredStartTest, ADropFileThatNamesNoCallerEndsTheStartUp) {
  using namespace std::string_literals;
  for (const std::string& name : {""s, "      "s, "\0\0\0\0"s, " \0 \0"s}) {
    SCOPED_TRACE("name of " + std::to_string(name.size()) + " bytes");
    std::string doorSys = PeerFile("synchronet-linux-native/DOOR.SYS");
    size_t at = 0;
    for (int line = 1; line < 10; ++line) at = doorSys.find('\n', at) + 1;
    doorSys.replace(at, doorSys.find_first_of("\r\n", at) - at, name);
    scratch.Write("DOOR.SYS", doorSys);
    std::remove((scratch.path() + "/LNTKIT.ERR").c_str());
    WriteConfiguration("DOOR.SYS");
    bool wentOn = false;
    Run([&] {
      DoorStart();
      wentOn = true;
    });
    EXPECT_FALSE(wentOn);
    EXPECT_NE(scratch.Read("LNTKIT.ERR").find("ERROR #  5  in Line 30 "), std::string::npos);
    EXPECT_GE(LocalRowWith(fake.platform.screen(), "the board gave no caller name"), 1);
    EXPECT_EQ(scratch.Read("DOOR.SYS"), doorSys) << "the drop file was written back";
  }
}

TEST_F(ConfiguredStartTest, UnknownDropFileIsAConfigurationError) {
  WriteConfiguration("C:\\BBS\\CHAIN.TXT");
  EXPECT_EQ(Run([] { DoorStart(); }), 1) << "an error, not a call that ended";
  EXPECT_EQ(fake.platform.SystemLogTexts(),
            std::vector<std::string>{
                "line 1 of " + scratch.path() + "/MYDOOR.CFG names C:\\BBS\\CHAIN.TXT, which is none of "
                "the drop files the door reads (USERS.SYS, PCBOARD.SYS, DOOR.SYS, DOOR32.SYS, "
                "CALLINFO.BBS, USERINFO.DAT, DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS, TRIBBS.SYS)"});
  const VirtualScreen& local = fake.platform.screen();
  const int row = LocalRowWith(local, "Configuration error!  You must specify the path to one of");
  ASSERT_GE(row, 1);
  const std::string second =
      "USERS.SYS, PCBOARD.SYS, DOOR.SYS, DOOR32.SYS, CALLINFO.BBS, USERINFO.DAT,";
  const std::string third = "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS, or TRIBBS.SYS.";
  EXPECT_EQ(std::string(local.RowText(row + 1)).substr(0, second.size() + 1), second + " ");
  EXPECT_EQ(std::string(local.RowText(row + 2)).substr(0, third.size() + 1), third + " ");
  EXPECT_GE(local.Bells(), 1);
  EXPECT_FALSE(scratch.Exists("LNTKIT.ERR"));
}

// A line that is not there (a serial port that does not open, a socket handle that is not an
// open socket) is an error of the start-up with its report, not a caller who hung up: exit
// code 1, the LNTKIT.ERR line, the system log's line, no write-back.
TEST_F(ConfiguredStartTest, ALineThatCannotBeOpenedIsReported) {
  const std::string doorSys = PeerFile("synchronet-linux-native/DOOR.SYS");
  scratch.Write("DOOR.SYS", doorSys);
  WriteConfiguration("DOOR.SYS");
  fake.platform.line().openFailure = {kDeviceUnavailable,
                                      "cannot open serial port /dev/ttyS0 (COM1): No such file or directory"};
  EXPECT_EQ(Run([] {
              DoorStart();
              DoorExit("Y");
            }),
            1);
  EXPECT_NE(scratch.Read("LNTKIT.ERR").find("Lintelkit: ERROR #  68  in Line 0  ON "), std::string::npos);
  EXPECT_EQ(fake.platform.SystemLogTexts(),
            std::vector<std::string>{"node 2: cannot open serial port /dev/ttyS0 (COM1): No such file or "
                                     "directory (ERROR # 68 in Line 0: Device unavailable)"});
  EXPECT_EQ(scratch.Read("DOOR.SYS"), doorSys) << "no write-back";
  EXPECT_FALSE(fake.platform.serial().IsOpen());
}

// A word after the configuration file that starts with "/" and is no switch of the kit or the
// door (a command line cut by the board's field, "/F") is noted in the system log once; the
// door goes on. Paths, interrupt lines and markers are no switches to note.
TEST(StartupTest, UnknownSwitchesAreNotedInTheSystemLog) {
  FakeDoor fake("/OPT/MYDOOR/MYDOOR.CFG /F /FD /NS /5 /LINGER /%IRQ% LOCAL /USR/X");
  EXPECT_EQ(testing::RunFakeDoor(fake.platform,
                                 [] {
                                   door.doorSwitches = {"/NS"};
                                   DoorStart();
                                 }),
            0);
  const std::vector<FakePlatform::SystemLogLine>& logged = fake.platform.systemLog;
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].text,
            "unknown switch /F after /OPT/MYDOOR/MYDOOR.CFG on the command line, left out (the door "
            "takes LOCAL /FD /TELNET /RAW /UTF8 /LINGER /NS /n)");
  EXPECT_EQ(logged[0].priority, LogPriority::Warning);
  EXPECT_NE(logged[1].text.find("unknown switch /USR/X after"), std::string::npos);
  EXPECT_TRUE(IsKnownSwitch("/NS"));
  EXPECT_FALSE(IsKnownSwitch("/F"));
  EXPECT_TRUE(IsKnownSwitch("/12"));
}

// Root in another user's directory: the warning stands on the local screen (rows 21-23) and
// in the system log; a local call waits three seconds for the sysop to read it, a caller's
// call does not wait.
TEST_F(ConfiguredStartTest, RootInAnotherUsersDirectoryIsWarnedOf) {
  const std::string warning =
      "running as root in /opt/testdoors, which belongs to sbbs: the files made now belong to root and "
      "lock sbbs out (run it as sbbs: runuser -u sbbs -- ...)";
  scratch.Write("DOOR.SYS", PeerFile("synchronet-linux-native/DOOR.SYS"));
  WriteConfiguration("DOOR.SYS");
  for (const bool local : {false, true}) {
    FakeDoor door(local ? "LOCAL" : "MYDOOR.CFG");
    door.platform.rootWarning = warning;
    const int64_t start = door.platform.clock().NowMs();
    EXPECT_EQ(testing::RunFakeDoor(door.platform, [] { DoorStart(); }), 0);
    const int64_t waited = door.platform.clock().NowMs() - start;
    EXPECT_EQ(door.platform.SystemLogTexts(),
              std::vector<std::string>{(local ? "node 1: " : "node 2: ") + warning});
    const VirtualScreen& screen = door.platform.screen();
    EXPECT_EQ(std::string(screen.RowText(21)).substr(0, 38), "Warning: running as root in /opt/testd");
    EXPECT_NE(std::string(screen.RowText(22)).find("lock sbbs out"), std::string::npos);
    EXPECT_EQ(screen.ReadCell(21, 1).attr, 0x0E);
    if (local) {
      EXPECT_GE(waited, 2900);
    } else {
      EXPECT_LT(waited, 100);
    }
  }
}

TEST_F(ConfiguredStartTest, ConfigurationFileFailures) {
  // Missing: error 53 at location 0.
  EXPECT_EQ(Run([] { DoorStart(); }), 1);
  EXPECT_NE(scratch.Read("LNTKIT.ERR").find("ERROR #  53  in Line 0 "), std::string::npos);
  // Fewer than four lines: input past end.
  scratch.Write("MYDOOR.CFG", "DOOR.SYS\r\nBoard\r\n");
  EXPECT_EQ(Run([] { DoorStart(); }), 1);
  EXPECT_NE(scratch.Read("LNTKIT.ERR").find("ERROR #  62  in Line 0 "), std::string::npos);
}

TEST(StartupTest, NoConfigurationFileNamed) {
  FakeDoor fake("");
  EXPECT_EQ(testing::RunFakeDoor(fake.platform, [] { DoorStart(); }), 1);
  EXPECT_EQ(fake.platform.SystemLogTexts(),
            std::vector<std::string>{"no configuration file named on the command line"});
  const VirtualScreen& local = fake.platform.screen();
  EXPECT_EQ(std::string(local.RowText(20)).substr(19, 41), "No Configuration file has been specified!");
  EXPECT_EQ(local.ReadCell(8, 20).attr, 207);
}

// The link that start-up opens for a remote call, chosen from the call record and the tail.
TEST(StartupTest, LinkChoice) {
  // The descriptor depends on the kind: the COM port for a serial link, the handle for a socket,
  // and -1 for standard input and output. A socket value of -1 means none, and /FD alone is enough
  // to choose standard input and output.
  struct Case {
    const char* tail;
    int16_t useStdio;
    int32_t socket;
    Platform::LinkKind kind;
    int descriptor;
  };
  for (const Case& c : {Case{"X", 0, -1, Platform::LinkKind::Serial, 2},
                        Case{"X", 1, -1, Platform::LinkKind::Stdio, -1},
                        Case{"X /FD", 0, -1, Platform::LinkKind::Stdio, -1},
                        Case{"X", 0, 7, Platform::LinkKind::Socket, 7}}) {
    FakeDoor fake(c.tail);
    door.call.ComPort = 2;
    door.call.UseStdio = c.useStdio;
    door.call.SocketHandle = c.socket;
    // The link is chosen and attached first; opening the port then uses that choice.
    AttachCallerLink();
    OpenCallerPort();
    EXPECT_EQ(fake.platform.line().lastKind, c.kind) << c.tail;
    EXPECT_EQ(fake.platform.line().lastDescriptor, c.descriptor) << c.tail;
    EXPECT_TRUE(fake.platform.serial().IsOpen());
  }
}

TEST(StartupTest, TelnetAndUtf8Filters) {
  // Telnet reserves the byte 255, so as data it must be sent twice. Either the record or /TELNET
  // turns that on, and /RAW wins over the record. With /UTF8 the code page 437 block 0xDB becomes
  // the three bytes of U+2588.
  struct Case {
    const char* tail;
    int16_t speakTelnet;
    std::string sends, endsWith;
  };
  for (const Case& c : {Case{"X", 0, "\xff", "\xff"}, Case{"X", 1, "\xff", "\xff\xff"},
                        Case{"X /TELNET", 0, "\xff", "\xff\xff"},
                        Case{"X /TELNET /RAW", 1, "\xff", "\xff"},
                        Case{"X /UTF8", 0, "\xdb", "\xe2\x96\x88"}}) {
    FakeDoor fake(c.tail);
    door.call.SpeakTelnet = c.speakTelnet;
    AttachCallerLink();
    OpenCallerPort();
    // Drops whatever opening the port sent, so that the comparison covers this one send.
    fake.platform.line().sent.clear();
    SendToCaller(c.sends);
    EXPECT_EQ(fake.platform.line().sent, c.endsWith) << c.tail;
  }
}

TEST(StartupTest, FossilAnswerIsKept) {
  FakeDoor fake("X /FD");
  door.call.UseFossil = 1;
  door.call.AnsiEnabled = -1;
  door.call.ColorEnabled = -1;
  door.call.ScreenDisplay = -1;
  // A driver that answers is recorded without a word to the caller.
  OpenCallerPort();
  EXPECT_EQ(door.call.FossilStatus, kFossilPresent);
  EXPECT_EQ(fake.platform.line().sent, "");

  // A second fake door takes over the global record, which is why the call fields are set again
  // below.
  FakeDoor missing("X /FD");
  // Makes the open report that no driver is there.
  missing.platform.line().openAnswer = 0;
  door.call.UseFossil = 1;
  door.call.AnsiEnabled = -1;
  door.call.ColorEnabled = -1;
  door.call.ScreenDisplay = -1;
  const int64_t start = missing.platform.clock().NowMs();
  OpenCallerPort();
  EXPECT_EQ(door.call.FossilStatus, 0);
  const VirtualScreen caller = missing.platform.CallerScreen();
  // The 30 characters start at column 25, centred in 80. The caller gets the message even though
  // the status is 0.
  EXPECT_EQ(std::string(caller.RowText(10)).substr(24, 30), "Fossil driver not initialized!");
  // Five units of 18 ticks, about 4945 ms, in which the message can be read.
  EXPECT_GE(missing.platform.clock().NowMs() - start, 4900);
}

TEST(StartupTest, AnsiProbe) {
  {
    FakeDoor fake("X");
    // A local call counts as ANSI at once, with no link open and no request to answer.
    door.call.LocalMode = 1;
    ProbeAnsi();
    EXPECT_EQ(door.call.AnsiEnabled, -1);
  }
  {
    // The terminal answers the second request.
    FakeDoor fake("X");
    fake.platform.serial().Open(LinkOpenRequest{});
    // The answer comes so late that the first request has been given up and a second one sent,
    // hence two requests in the bytes. ESC[6n asks for the cursor position, and the reply gives
    // row and column ending in R.
    fake.platform.CallerTypes(2500, "\x1b[24;80R");
    ProbeAnsi();
    EXPECT_EQ(door.call.AnsiEnabled, -1);
    EXPECT_EQ(fake.platform.line().sent, "\x1b[6n\x1b[6n");
    // The reply must be consumed in full, or the first prompt would take it for typing.
    EXPECT_FALSE(fake.platform.serial().ByteWaiting());
  }
  {
    // No answer: the drop file's value stays.
    FakeDoor fake("X");
    fake.platform.serial().Open(LinkOpenRequest{});
    // Bytes that are no position report must not count as an answer.
    fake.platform.CallerTypes(100, "xyz");
    ProbeAnsi();
    EXPECT_EQ(door.call.AnsiEnabled, 0);
    EXPECT_EQ(fake.platform.line().sent, "\x1b[6n\x1b[6n");
  }
}

// The probe stops waiting once the answer is there, whole or split over two arrivals, and
// leaves none of it for the first prompt.
TEST(StartupTest, AnsiProbeEndsAsSoonAsTheAnswerHasCome) {
  // Besides the whole reply, the cuts fall right after the ESC, after the bracket and inside the
  // row number, the last with other bytes in front. The probe therefore has to keep what it has
  // read between arrivals.
  const std::vector<std::vector<std::string>> answers = {
      {"\x1b[24;80R"}, {"\x1b", "[24;80R"}, {"\x1b[", "24;80R"}, {"junk\x1b[2", "5;1R"}};
  for (const auto& pieces : answers) {
    SCOPED_TRACE(pieces.front());
    FakeDoor fake("X");
    fake.platform.serial().Open(LinkOpenRequest{});
    const int64_t start = fake.platform.clock().NowMs();
    int64_t at = 120;
    // The pieces come at 150 and 180 ms, and at ends as the time of the last one: 150 for a whole
    // reply, 180 for a split one.
    for (const std::string& piece : pieces) fake.platform.CallerTypes(at += 30, piece);
    fake.platform.CallerTypes(1500, "k");  // a key typed after the answer stays for the prompt
    ProbeAnsi();
    EXPECT_EQ(door.call.AnsiEnabled, -1);
    EXPECT_EQ(fake.platform.line().sent, "\x1b[6n") << "one request";
    // Equality to the millisecond: the probe returns when the final R arrives and not at the end
    // of its waiting time.
    EXPECT_EQ(fake.platform.clock().NowMs() - start, at) << "no wait past the answer";
    EXPECT_FALSE(fake.platform.serial().ByteWaiting());
    // The probe ended long before the key was due, so the clock has to be moved past 1500 ms for
    // it to arrive.
    fake.platform.fakeClock().Advance(2000);
    EXPECT_EQ(fake.platform.serial().TakeByte(), 'k');
  }
}

}  // namespace
}  // namespace lintelkit

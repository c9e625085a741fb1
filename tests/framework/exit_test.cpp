// The door's ends: goodbye texts, the write-back choice, the error banner and LNTKIT.ERR.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dropfiles/drop_files.h"
#include "text/number_text.h"
#include "framework/door.h"
#include "platform/dos_path.h"
#include "platform/clock.h"
#include "tests/support/fake_door.h"

namespace lintelkit {
namespace {

using testing::FakeDoor;
using testing::ScratchDirectory;

// A colour ANSI caller on an open line, with the door's titles set.
void RemoteCaller(int16_t ansi) {
  CallRecord& call = door.call;
  call.LocalMode = 0;
  call.ScreenDisplay = -1;
  call.AnsiEnabled = ansi;
  call.ColorEnabled = ansi;
  call.DoorName = "Test Door ";
  call.BbsName = " The Board ";
  call.DropFileKind = kGtUserBbs;  // nothing to write back
  door.platform->screen().SetWindow(1, 23);
  door.platform->serial().Open(LinkOpenRequest{});
  door.platform->serial().EnableCarrierEvent(true);
}

// The first local row holding text, or -1.
int LocalRowWith(const VirtualScreen& screen, const std::string& text) {
  // Rows count from 1 to 25, so -1 cannot be mistaken for a row and can be compared directly when
  // a text must be absent.
  for (int row = 1; row <= 25; ++row) {
    if (std::string(screen.RowText(row)).find(text) != std::string::npos) return row;
  }
  return -1;
}

class ExitTest : public ::testing::Test {
 protected:
  int Run(const std::function<void()>& body) { return testing::RunFakeDoor(fake.platform, body); }
  std::string& Sent() { return fake.platform.line().sent; }
  int64_t Now() { return fake.platform.clock().NowMs(); }
  ScratchDirectory scratch;
  FakeDoor fake{"MYDOOR.CFG"};
};

TEST_F(ExitTest, GoodbyeForAnAnsiCallerIsCentredAndColoured) {
  EXPECT_EQ(Run([] {
              RemoteCaller(-1);
              DoorExit("y");
            }),
            0);
  const VirtualScreen caller = fake.platform.CallerScreen();
  EXPECT_EQ(std::string(caller.RowText(2)).substr(24, 30), "Thank you for using Test Door ");
  EXPECT_EQ(caller.ReadCell(2, 25).attr, 0x0E);
  EXPECT_EQ(caller.ReadCell(2, 45).attr, 0x0C);  // the title in light red
  EXPECT_EQ(std::string(caller.RowText(4)).substr(21, 36), "Please wait while The Board reloads.");
  EXPECT_EQ(caller.ReadCell(4, 40).attr, 0x0D);  // the board's name in light magenta
  EXPECT_EQ(fake.platform.line().closes, 1);
  EXPECT_FALSE(fake.platform.serial().CarrierEventEnabled());
  EXPECT_FALSE(fake.platform.serial().IsOpen());
}

TEST_F(ExitTest, GoodbyeForAPlainCallerIsIndented) {
  Run([] {
    RemoteCaller(0);
    DoorExit("Y");
  });
  EXPECT_NE(Sent().find("\r\n" + std::string(25, ' ') + "Thank you for using Test Door \r\n"),
            std::string::npos);
  EXPECT_NE(Sent().find("\r\n" + std::string(22, ' ') + "Please wait while The Board reloads.\r\n"),
            std::string::npos);
  EXPECT_EQ(Sent().substr(Sent().size() - 3), " \r\n");

  // A 70-character title: the measured text is cut to 78 characters and the indent is 1.
  Sent().clear();
  Run([] {
    RemoteCaller(0);
    door.call.DoorName = std::string(70, 'T');
    DoorExit("Y");
  });
  EXPECT_NE(Sent().find("\r\n Thank you for using "), std::string::npos);
  EXPECT_EQ(Sent().find("\r\n  Thank you"), std::string::npos);
}

TEST_F(ExitTest, ModeNSaysNothingAndAMissingWriterShowsTheBanner) {
  const int64_t start = Now();
  EXPECT_EQ(Run([] {
              RemoteCaller(-1);
              door.call.DropFileKind = kNoDropFile;
              DoorExit("N");
            }),
            0);
  // Neither the goodbye nor the failed write-back is told to the caller; the banner is for the
  // local screen.
  EXPECT_EQ(Sent(), "");
  const VirtualScreen& local = fake.platform.screen();
  EXPECT_EQ(std::string(local.RowText(20)).substr(19, 27), "Error writing System File!!");
  // 207 is 0xCF: flashing white on red. One of the two cells is enough, so the check does not pin
  // the banner's exact shape.
  EXPECT_EQ(local.ReadCell(8, 20).attr == 207 || local.ReadCell(9, 21).attr == 207, true);
  EXPECT_GE(local.Bells(), 1);
  // 72 ticks at about 18.2 a second are some 3.96 seconds, and the limits leave little room on
  // either side.
  EXPECT_GE(Now() - start, 3900);  // four units of 18 ticks
  EXPECT_LE(Now() - start, 3960);
  EXPECT_EQ(fake.platform.line().closes, 1);
}

TEST_F(ExitTest, KindsFiveAndNineWriteNothingQuietly) {
  for (int16_t kind : {int16_t{5}, int16_t{9}}) {
    const int64_t start = Now();
    Run([kind] {
      RemoteCaller(-1);
      door.call.DropFileKind = kind;
      DoorExit("N");
    });
    // The banner would cost about four seconds, so an unchanged clock shows that no such wait took
    // place.
    EXPECT_EQ(Now(), start) << kind;
    EXPECT_EQ(LocalRowWith(fake.platform.screen(), "Error writing"), -1) << kind;
  }
}

TEST_F(ExitTest, LocalRunReturnsToDosWithoutWriteBack) {
  FakeDoor local("MYDOOR.CFG LOCAL");
  int closedFiles = 0;
  const int64_t start = local.platform.clock().NowMs();
  EXPECT_EQ(testing::RunFakeDoor(local.platform,
                                 [&] {
                                   DoorStart();
                                   door.exitHooks.push_back([&] { ++closedFiles; });
                                   DoorExit("Y");
                                 }),
            0);
  const VirtualScreen& screen = local.platform.screen();
  EXPECT_GE(LocalRowWith(screen, "Returning you to DOS"), 1);
  EXPECT_EQ(LocalRowWith(screen, "Thank you"), -1);
  EXPECT_EQ(LocalRowWith(screen, "Error writing"), -1);
  EXPECT_EQ(local.platform.clock().NowMs(), start);
  EXPECT_EQ(closedFiles, 1);
  EXPECT_EQ(local.platform.line().sent, "");
}

// A door hooks its exit as often as it has files to close: every hook runs once, in the order
// given, however the door ends.
TEST_F(ExitTest, EveryExitHookRunsOnceInOrderHoweverTheDoorEnds) {
  struct Case {
    const char* how;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"DoorExit", [] { DoorExit("N"); }},
      {"an error report", [] { throw RuntimeError(kFileNotFound, "a file of the door's"); }},
      {"the end of the body", [] {}},
      {"a hook that ends the door itself", [] {
         door.exitHooks.insert(door.exitHooks.begin(), [] { DoorExit("N"); });
         DoorExit("N");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    std::vector<std::string> ran;
    Run([&] {
      RemoteCaller(-1);
      door.exitHooks.push_back([&] { ran.push_back("log"); });
      door.exitHooks.push_back([&] { ran.push_back("scores"); });
      c.end();
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"log", "scores"}));
    EXPECT_TRUE(door.exitHooks.empty());
  }
}

// A DOOR.SYS call as start-up leaves it: Synchronet's file read (45 minutes left, Linux line
// ends), the door started at the fake clock's 21:07:45 and the clock routine run.
std::string BoardDoorSys() {
  // Read in binary so that the line ends reach the scratch copy unchanged.
  std::ifstream in(std::string(TEST_SOURCE_DIR) + "/tests/fixtures/peer-dropfiles/synchronet-linux-native/DOOR.SYS",
                   std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void BeginDoorSysCall() {
  RemoteCaller(-1);
  CallRecord& call = door.call;
  call.DropFilePath = ResolveDosPath("DOOR.SYS");
  DropFileContext context{call, door.platform->clock()};
  ReadDoorSys(context);
  // Set again after the read, so the call counts as remote whatever reading the file has put into
  // the record.
  call.LocalMode = 0;
  // 21:07 is minute 21 * 60 + 7 = 1267, the start from which the used minutes are counted.
  call.DoorStartMinute = static_cast<int16_t>(MinuteOfDay(door.platform->clock()));
  DrawStatusLine();
}

std::string LineOf(const std::string& bytes, int n) {
  // Lines count from 1, and n must not go beyond the last line: a failed find gives npos, and npos
  // + 1 is 0, which starts over at the first line. A last line without LF is returned whole.
  size_t at = 0;
  for (int i = 1; i < n; ++i) at = bytes.find('\n', at) + 1;
  return bytes.substr(at, bytes.find('\n', at) - at);
}

// The minutes written back are those left when the door ends, not those of the clock
// routine's last run: three minutes without any prompt (a hang-up noticed during output)
// cost the caller three minutes.
TEST_F(ExitTest, WriteBackGivesTheMinutesLeftAtTheEnd) {
  scratch.Write("DOOR.SYS", BoardDoorSys());
  EXPECT_EQ(Run([&] {
              BeginDoorSysCall();
              // Moves the clock without running any door code, so the exit itself has to work out
              // the time used: minute 1267 to 1270 is 3, and 45 - 3 leaves 42.
              fake.platform.fakeClock().SetMs(Now() + 190000);  // 21:10:55
              DoorExit("N");
            }),
            0);
  EXPECT_EQ(LineOf(scratch.Read("DOOR.SYS"), 19), "42");
  // 2700 is 45 * 60. Seconds worked out anew from 42 minutes would be 2520.
  EXPECT_EQ(LineOf(scratch.Read("DOOR.SYS"), 18), "2700") << "the board's seconds stay as read";
}

TEST_F(ExitTest, ReportErrorWritesTheLineAndShowsTheBanner) {
  scratch.Write("LNTKIT.ERR", "earlier line\r\n");
  fake.platform.SysopPresses(500, " ");  // a key ends the two-second wait
  EXPECT_EQ(Run([] {
              RemoteCaller(-1);
              door.call.ScreenDisplay = 0;
              ReportError(53, 0);
            }),
            1);
  EXPECT_EQ(scratch.Read("LNTKIT.ERR"),
            "earlier line\r\nLintelkit: ERROR #  53  in Line 0  ON 03-14-1995 AT 21:07:45\r\n");
  const VirtualScreen& local = fake.platform.screen();
  EXPECT_EQ(std::string(local.RowText(20)).substr(19, 31), "File not found  Aborting.......");
  EXPECT_EQ(local.ReadCell(20, 20).attr, 0x8C);  // light red, flashing
  EXPECT_EQ(local.ReadCell(20, 36).attr, 0x0F);
  int bannerCells = 0;
  for (int row = 8; row <= 15; ++row) {
    for (int column = 20; column <= 67; ++column) {
      const Cell cell = local.ReadCell(row, column);
      bannerCells += cell.ch == '#' && cell.attr == 207;
    }
  }
  EXPECT_GT(bannerCells, 50);
  EXPECT_GE(local.Bells(), 1);
  EXPECT_EQ(Sent(), "\r\n" + CallerErrorLine(true) + "\r\n") << "one line for the caller";
  EXPECT_EQ(fake.platform.line().closes, 1);
  // The sysop's line, in the system log and on standard error alike.
  ASSERT_EQ(fake.platform.toldSysop.size(), 1u);
  EXPECT_EQ(fake.platform.toldSysop[0], "ERROR # 53 in Line 0: File not found");
  ASSERT_EQ(fake.platform.systemLog.size(), 1u);
  EXPECT_EQ(fake.platform.systemLog[0].text, fake.platform.toldSysop[0]);
  EXPECT_EQ(fake.platform.systemLog[0].priority, LogPriority::Error);
}

// An error names what failed: the LNTKIT.ERR line stays as it is, the local screen and the
// sysop's standard error add the file and the operation, and the caller reads one line.
TEST_F(ExitTest, ReportedErrorNamesTheFileAndTheOperation) {
  const std::string what = "cannot open /bbs/door/callers.dat: Permission denied";
  fake.platform.NameNodeInSysopLines(3);
  EXPECT_EQ(Run([&] {
              RemoteCaller(-1);
              throw RuntimeError(kPathFileAccessError, what);
            }),
            1);
  const std::string log = scratch.Read("LNTKIT.ERR");
  EXPECT_EQ(log, "Lintelkit: ERROR #  75  in Line 0  ON 03-14-1995 AT 21:07:46\r\n");  // after the wait
  const VirtualScreen& local = fake.platform.screen();
  EXPECT_EQ(std::string(local.RowText(20)).substr(19, 39), "Path/File access error  Aborting.......");
  EXPECT_EQ(LocalRowWith(local, what), 22);
  // The system log's line: the node, what failed, then the error as LNTKIT.ERR counts it.
  EXPECT_EQ(fake.platform.SystemLogTexts(),
            std::vector<std::string>{"node 3: " + what + " (ERROR # 75 in Line 0: Path/File access error)"});
  EXPECT_EQ(fake.platform.toldSysop, fake.platform.SystemLogTexts());
  EXPECT_EQ(Sent(), "\r\nSorry, Test Door cannot go on because of an error. The sysop has been told.\r\n");
  EXPECT_EQ(std::string(fake.platform.CallerScreen().RowText(2)).substr(0, 16), "Sorry, Test Door");
}

// The caller's line names the door by its title, or says "the door" when it has none.
TEST_F(ExitTest, TheCallersErrorLineNamesTheDoor) {
  struct Case {
    std::string doorName;
    bool told;
    std::string line;
  };
  const Case cases[] = {
      {"Guess the Number ", true, "Sorry, Guess the Number cannot go on because of an error. The sysop has been told."},
      {"", true, "Sorry, the door cannot go on because of an error. The sysop has been told."},
      {"  ", false, "Sorry, the door cannot go on because of an error. The sysop could not be told."},
  };
  for (const Case& c : cases) {
    door.call.DoorName = c.doorName;
    EXPECT_EQ(CallerErrorLine(c.told), c.line) << c.doorName;
  }
}

TEST_F(ExitTest, ReaderLocationsSwitchToLocalMode) {
  struct Case {
    int location;
    int16_t localMode, screenDisplay;
  };
  for (const Case& c : {Case{30, 1, -1}, Case{50, 1, -1}, Case{20, 1, -1}, Case{120, 0, 0},
                        Case{45, 0, 0}, Case{0, 0, 0}}) {
    Run([&] {
      RemoteCaller(-1);
      door.call.ScreenDisplay = 0;
      ReportError(62, c.location);
    });
    EXPECT_EQ(door.call.LocalMode, c.localMode) << c.location;
    EXPECT_EQ(door.call.ScreenDisplay, c.screenDisplay) << c.location;
  }
  const std::string log = scratch.Read("LNTKIT.ERR");
  EXPECT_NE(log.find("Lintelkit: ERROR #  62  in Line 120  ON 03-14-1995 AT "), std::string::npos);
  // Only the calls that stay remote (locations 120, 45 and 0) tell the caller, in one line each.
  std::string told;
  for (int i = 0; i < 3; ++i) told += "\r\n" + CallerErrorLine(true) + "\r\n";
  EXPECT_EQ(Sent(), told);
}

// When LNTKIT.ERR cannot take the line, the caller is not told that the sysop knows, and the
// sysop's lines (system log; standard error unless it is the caller's line) hold the LNTKIT.ERR
// line and why it is missing. No second report.
TEST_F(ExitTest, AnUnwritableErrorFileIsSaidToTheSysopAndNotPromisedToTheCaller) {
  std::filesystem::create_directory(scratch.path() + "/LNTKIT.ERR");
  for (const bool errorIsCallerLine : {false, true}) {
    fake.platform.standardErrorIsCallerLine = errorIsCallerLine;
    fake.platform.toldSysop.clear();
    fake.platform.systemLog.clear();
    Sent().clear();
    EXPECT_EQ(Run([] {
                RemoteCaller(-1);
                ReportError(61, 0);
              }),
              1);
    EXPECT_EQ(Sent(), "\r\n" + CallerErrorLine(false) + "\r\n");
    EXPECT_EQ(Sent().find("has been told"), std::string::npos);
    const std::vector<std::string> logged = fake.platform.SystemLogTexts();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], "ERROR # 61 in Line 0: Disk Full");
    EXPECT_EQ(logged[1].rfind("Lintelkit: ERROR #  61  in Line 0  ON 03-14-1995 AT ", 0), 0u) << logged[1];
    EXPECT_NE(logged[1].find("cannot append it to LNTKIT.ERR"), std::string::npos) << logged[1];
    EXPECT_EQ(fake.platform.toldSysop, errorIsCallerLine ? std::vector<std::string>{} : logged);
  }
}

// Every exception that leaves the door's body ends in the error report: the LNTKIT.ERR line
// with the nearest classic error, the system log's line with the exception's type and text,
// exit code 1 and no write-back.
TEST_F(ExitTest, AnyExceptionEscapingTheBodyIsReported) {
  struct Case {
    std::function<void()> body;
    const char* errorLine;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {[] { throw RuntimeError(kInputPastEnd, "test"); }, "ERROR #  62  in Line 0 ", "test (ERROR # 62"},
      {[] { throw std::invalid_argument("bad guess"); }, "ERROR #  5  in Line 0 ",
       "std::invalid_argument: bad guess (ERROR # 5 in Line 0: Illegal Function Call)"},
      {[] { throw std::bad_alloc(); }, "ERROR #  7  in Line 0 ", "std::bad_alloc: std::bad_alloc (ERROR # 7"},
      {[] { (void)std::string("abc").at(7); }, "ERROR #  9  in Line 0 ", "std::out_of_range: basic_string"},
      {[] { throw std::runtime_error("odd"); }, "ERROR #  51  in Line 0 ", "std::runtime_error: odd (ERROR # 51 in Line 0: Undefined error)"},
      {[] { throw 42; }, "ERROR #  51  in Line 0 ", "an exception of unknown type (ERROR # 51"},
  };
  for (const Case& c : cases) {
    scratch.Write("DOOR.SYS", "as the board wrote it\r\n");
    scratch.Write("LNTKIT.ERR", "");
    fake.platform.systemLog.clear();
    EXPECT_EQ(Run([&] {
                RemoteCaller(-1);
                door.call.DropFileKind = kDoorSys;
                door.call.DropFilePath = "DOOR.SYS";
                c.body();
              }),
              1)
        << c.logged;
    EXPECT_EQ(scratch.Read("LNTKIT.ERR").find(c.errorLine), 11u) << scratch.Read("LNTKIT.ERR");
    ASSERT_EQ(fake.platform.systemLog.size(), 1u) << c.logged;
    EXPECT_EQ(fake.platform.systemLog[0].text.rfind(c.logged, 0), 0u) << fake.platform.systemLog[0].text;
    EXPECT_EQ(scratch.Read("DOOR.SYS"), "as the board wrote it\r\n") << "no write-back";
  }
}

// "/LINGER": the door gives the line back about two seconds after its last bytes, so that a
// board that stops relaying when the door's process ends has read them; a hang-up, a
// termination signal or a local call does not wait, and without the switch nothing waits.
TEST(ExitLingerTest, WaitsAfterTheLastBytesUntilAHangUp) {
  struct Case {
    const char* what;
    const char* tail;
    int64_t waitedMs;            // from the goodbye's bytes to the line given back
    int64_t carrierDropMs = -1;  // after the goodbye
    bool terminated = false;     // a termination signal as the wait begins
    bool local = false;
  };
  const Case cases[] = {
      {"no switch", "MYDOOR.CFG", 0},
      {"the switch", "MYDOOR.CFG /LINGER", 2000},
      {"the switch in another case and place", "/linger MYDOOR.CFG", 2000},
      {"a word that only holds it", "MYDOOR.CFG /LINGERING", 0},
      {"a hang-up during the wait", "MYDOOR.CFG /LINGER", 300, 300},
      {"a termination signal", "MYDOOR.CFG /LINGER", 0, -1, true},
      {"a local call", "MYDOOR.CFG /LINGER", 0, -1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string tail = c.tail;
    for (char& ch : tail) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    testing::FakeDoor fake(tail);
    testing::FakePlatform& platform = fake.platform;
    int64_t goodbye = -1;
    platform.keyboard().onShow = [&](const VirtualScreen&) {
      if (c.terminated && goodbye >= 0) platform.hangup = true;
    };
    EXPECT_EQ(testing::RunFakeDoor(platform,
                                   [&] {
                                     RemoteCaller(-1);
                                     if (c.local) door.call.LocalMode = 1;
                                     goodbye = platform.clock().NowMs();
                                     if (c.carrierDropMs >= 0)
                                       platform.line().carrierDropAtMs = goodbye + c.carrierDropMs;
                                     platform.CallerTypes(500, "keys after the goodbye");
                                     DoorExit("Y");
                                   }),
              0);
    EXPECT_EQ(platform.clock().NowMs() - goodbye, c.waitedMs);
    EXPECT_EQ(platform.line().sent.find("reloads.") != std::string::npos, !c.local);
    EXPECT_FALSE(platform.serial().IsOpen());
  }
}

// With the caller's output collected (as the Linux platform does), the exit sends what is
// left first, and the two seconds count from when it was written, not from when it was made:
// work after the last text and before the exit does not eat into them.
TEST(ExitLingerTest, CollectedOutputGoesFirstAndTheWaitCountsFromItsWrite) {
  for (const bool goodbye : {false, true}) {
    SCOPED_TRACE(goodbye ? "with the goodbye" : "without the goodbye");
    testing::FakeDoor fake("TRIVIA.CFG /LINGER");
    testing::FakePlatform& platform = fake.platform;
    int64_t exitAt = -1;
    std::string sentWhenTheDropFileWasWritten;
    EXPECT_EQ(testing::RunFakeDoor(platform,
                                   [&] {
                                     RemoteCaller(-1);
                                     platform.serial().CollectOutput(&platform.clock(), {.holdMs = 60000});
                                     SendToCaller("last words");
                                     platform.fakeClock().Advance(700);  // work without a wait
                                     exitAt = platform.clock().NowMs();
                                     DoorExit(goodbye ? "Y" : "N");
                                   }),
              0);
    EXPECT_EQ(platform.clock().NowMs() - exitAt, 2000);
    EXPECT_NE(platform.line().sent.find("last words"), std::string::npos);
    EXPECT_EQ(platform.line().sent.find("reloads.") != std::string::npos, goodbye);
    EXPECT_EQ(platform.line().sends, 1);  // all of it in one write
  }
}

TEST_F(ExitTest, ErrorNames) {
  struct Case {
    int code;
    const char* name;
  };
  // 8 and 99 stand for codes without a name of their own, one between the known codes and one
  // above them.
  for (const Case& c : {Case{1, "NEXT without FOR"}, Case{11, "Division by Zero"},
                        Case{52, "Bad File Number"}, Case{53, "File not found"},
                        Case{61, "Disk Full"}, Case{62, "Input Past End"},
                        Case{63, "Bad record number"}, Case{75, "Path/File access error"},
                        Case{76, "Path not found"}, Case{8, "Undefined error"},
                        Case{99, "Undefined error"}}) {
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(ErrorName(c.code), c.name) << c.code;
  }
}

}  // namespace
}  // namespace lintelkit

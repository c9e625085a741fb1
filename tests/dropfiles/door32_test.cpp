// DOOR32.SYS: the link kinds boards hand over, the telnet rule, WWIV's seconds, and line 9 rewritten alone.
#include <gtest/gtest.h>

#include "tests/dropfiles/drop_file_checker.h"

namespace lintelkit::testing {
namespace {

// Checks DOOR32.SYS reading and writing with a table of cases run by the shared checker. Door32
// builds the eleven lines of a file, of which a case varies link type, handle, board name and time
// left. A case may prepare the call and its fake clock, check the fields after the read, change
// the call, and then compare the bytes written. Type, handle, board name and /FD together decide
// between socket, standard input/output, serial port and local play.
std::vector<std::string> Door32(const std::string& type, const std::string& handle,
                                const std::string& board = "Mystery BBS 1.0", const std::string& left = "45") {
  return {type, handle, "38400", board, "7", "Jane Doe", "JaneDoe", "50", left, "1", "2"};
}

const DropFileFormat kDoor32 = FormatOfKind(kDoor32Sys);

TEST(Door32, TableOfCases) {
  auto leave17 = [](CallRecord& c) { c.MinutesLeftNow = 17; };
  // A case's setup stores the clock here and its beforeWrite moves it; both capture the pointer by
  // reference, so setup has to run first.
  FakeClock* callClock = nullptr;  // the clock of the case that runs
  RunDropFileCases(kDoor32, {
      {.name = "telnet socket from an unknown board speaks telnet",
       .fileName = "DOOR32.SYS",
       .bytes = CrLfLines(Door32("2", "7")),
       .check =
           [](const CallRecord& c) {
             // Type 2 with handle 7 is a socket call: the handle becomes SocketHandle, while
             // ComPort stays 0 and standard input/output is not used.
             EXPECT_EQ(c.DropFileKind, kDoor32Sys);
             EXPECT_EQ(c.dropFile.door32.commType, 2);
             EXPECT_EQ(c.dropFile.door32.handle, 7);
             EXPECT_EQ(c.SocketHandle, 7);
             EXPECT_EQ(c.UseStdio, 0);
             // An unknown board is taken to pass telnet through untouched, so the door handles the
             // telnet commands itself; the Synchronet case below expects 0.
             EXPECT_EQ(c.SpeakTelnet, 1);
             EXPECT_EQ(c.ComPort, 0);
             EXPECT_EQ(c.LocalMode, 0);
             EXPECT_EQ(c.ConnectSpeed, "38400");
             EXPECT_EQ(c.UserRecordNumber, 7);
             EXPECT_EQ(c.UserName, "Jane Doe");
             EXPECT_EQ(c.CallerAlias, "JaneDoe");
             EXPECT_EQ(c.SecurityLevel, 50);
             EXPECT_EQ(c.MinutesLeft, 45);
             EXPECT_EQ(c.AnsiEnabled, -1);
             EXPECT_EQ(c.ColorEnabled, -1);
             EXPECT_EQ(c.NodeNumber, 2);
           },
       .beforeWrite = leave17,
       .written = CrLfLines([] {
         auto lines = Door32("2", "7");
         lines[8] = "17";
         return lines;
       }())},
      {.name = "Synchronet strips telnet itself, any case",
       .fileName = "DOOR32.SYS",
       .bytes = LfLines(Door32("2", "7", "SYNCHRONET BBS for Linux  Version 3.22a")),
       .check = [](const CallRecord& c) { EXPECT_EQ(c.SpeakTelnet, 0); }},
      {.name = "telnet on the descriptors the door was started with",
       .fileName = "DOOR32.SYS",
       .bytes = LfLines(Door32("2", "-1")),
       .check =
           [](const CallRecord& c) {
             // Handle -1 with type 2 means no socket was passed: the call moves to standard
             // input/output, yet stays remote and still speaks telnet.
             EXPECT_EQ(c.UseStdio, 1);
             EXPECT_EQ(c.SocketHandle, -1);
             EXPECT_EQ(c.SpeakTelnet, 1);
             EXPECT_EQ(c.LocalMode, 0);
           }},
      {.name = "type 0 with a live socket is a remote call",
       .fileName = "DOOR32.SYS",
       .bytes = LfLines(Door32("0", "7")),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.SocketHandle, 7);
             EXPECT_EQ(c.LocalMode, 0);
             EXPECT_EQ(c.ConnectSpeed, "38400");
           }},
      {.name = "type 0 without a socket is local; ASCII is no colour",
       .fileName = "DOOR32.SYS",
       .bytes = LfLines([] {
         auto lines = Door32("0", "0");
         lines[9] = "0";
         return lines;
       }()),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.LocalMode, 1);
             EXPECT_EQ(c.ConnectSpeed, "LOCAL");
             EXPECT_EQ(c.SocketHandle, -1);
             EXPECT_EQ(c.AnsiEnabled, 0);
             EXPECT_EQ(c.ColorEnabled, 0);
           }},
      {.name = "serial port 2",
       .fileName = "DOOR32.SYS",
       .bytes = LfLines(Door32("1", "2")),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.ComPort, 2);
             EXPECT_EQ(c.LocalMode, 0);
           }},
      {.name = "WWIV writes seconds in line 9 and gets the seconds left back, to the second",
       .fileName = "DOOR32.SYS",
       .bytes = LfLines(Door32("2", "7", "WWIV 5.9.0", "2659")),
       .setup = [&](CallRecord&, FakeClock& clock, const ScratchDirectory&) { callClock = &clock; },
       .check = [](const CallRecord& c) { EXPECT_EQ(c.MinutesLeft, 44); },
       .beforeWrite =
           [&](CallRecord& c) {
             // The file gave 2659 seconds, read as 44 whole minutes. Written back is 2659 - 125 +
             // 300 = 2834; going by the 47 whole minutes would give 2820 and lose 14 seconds.
             callClock->Advance(125'000);  // 2 minutes 5 seconds in the door
             c.MinutesDeducted = -5;       // the sysop gave 5 minutes
             c.MinutesLeftNow = 47;
           },
       .written = LfLines(Door32("2", "7", "WWIV 5.9.0", "2834"))},
      {.name = "WWIV's seconds: a step of the system's clock back during the call is no time used",
       .fileName = "DOOR32.SYS",
       .bytes = LfLines(Door32("2", "7", "WWIV 5.9.0", "2659")),
       .setup = [&](CallRecord&, FakeClock& clock, const ScratchDirectory&) { callClock = &clock; },
       .beforeWrite =
           [&](CallRecord& c) {
             callClock->Advance(125'000);
             // The wall clock goes back an hour after the 125 seconds have passed. The result must
             // still be 2834, so the time used cannot come from the wall clock.
             callClock->StepWall(-3'600'000);
             c.MinutesDeducted = -5;
             c.MinutesLeftNow = 47;
           },
       .written = LfLines(Door32("2", "7", "WWIV 5.9.0", "2834"))},
      {.name = "x84: type 0 with handle 0 and /FD is a remote call on standard input/output",
       .fileName = "DOOR32.SYS",
       .bytes = LfLines(Door32("0", "0", "x/84")),
       .setup = [](CallRecord& c, FakeClock&, const ScratchDirectory&) { c.UseFossil = 1; },
       .check =
           [](const CallRecord& c) {
             // UseFossil, set before the read as /FD would, turns the same type 0 and handle 0
             // that is local elsewhere into a remote call.
             EXPECT_EQ(c.UseStdio, 1);
             EXPECT_EQ(c.LocalMode, 0);
             EXPECT_EQ(c.ConnectSpeed, "38400");
             EXPECT_EQ(c.SocketHandle, -1);
           }},
      {.name = "Synchronet's Standard I/O: type 0 with handle -1 and /FD is a remote call on standard input/output",
       .fileName = "DOOR32.SYS",
       .bytes = LfLines(Door32("0", "-1", "Synchronet")),
       .setup = [](CallRecord& c, FakeClock&, const ScratchDirectory&) { c.UseFossil = 1; },
       .check =
           [](const CallRecord& c) {
             // Handle -1 gives the same result as handle 0 when /FD is set.
             EXPECT_EQ(c.UseStdio, 1);
             EXPECT_EQ(c.LocalMode, 0);
             EXPECT_EQ(c.SocketHandle, -1);
           }},
      {.name = "type 0 with handle -1 and no /FD is local",
       .fileName = "DOOR32.SYS",
       .bytes = LfLines(Door32("0", "-1", "Synchronet")),
       .check =
           [](const CallRecord& c) {
             // Without /FD nothing says that a caller is on the descriptors, so the call is local.
             EXPECT_EQ(c.UseStdio, 0);
             EXPECT_EQ(c.LocalMode, 1);
             EXPECT_EQ(c.ConnectSpeed, "LOCAL");
           }},
      {.name = "a short file keeps its lines and gains line 9",
       .fileName = "DOOR32.SYS",
       .bytes = LfLines({"2", "7", "38400"}),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.MinutesLeft, 0);
             EXPECT_EQ(c.NodeNumber, 1);
             EXPECT_EQ(c.UserName, "");
           },
       .beforeWrite = leave17,
       .written = LfLines({"2", "7", "38400", "", "", "", "", "", "17"})},
      {.name = "missing file", .fileName = "DOOR32.SYS", .absent = true, .readError = ExpectedError{53, 130}},
  });
}

}  // namespace
}  // namespace lintelkit::testing

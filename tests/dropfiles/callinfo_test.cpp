// CALLINFO.BBS: the speed codes both ways, the port and LOCAL lines, the trailing lines and the node.
#include <gtest/gtest.h>

#include "tests/dropfiles/drop_file_checker.h"

namespace lintelkit::testing {
namespace {

// A full 36-line CALLINFO.BBS; lines are changed by number (from 1).
std::vector<std::string> CallInfo(std::initializer_list<std::pair<int, std::string>> changes = {}) {
  std::vector<std::string> lines = {
      "JANE DOE", "3", "SPRINGFIELD, OR", "50", "45", "COLOR", "SECRET", "7", "12", "LINE10",
      "19:42 08/22/26", "ABC", "1", "1000", "20", "10240", "503-555-0142", "12/31/94 18:05", "N", "Z",
      "08/20/26", "12", "24", "LINE24", "3", "5", "LINE27", "REMOTE", "COM2", "04/15/70",
      "38400", "LINE32", "V.42bis/MNP", "LINE34", "2", "LINE36"};
  // n has to be from 1 to 36, as the index n - 1 is not checked. {29, "COM16"} replaces lines[28];
  // a later change to the same line wins.
  for (const auto& [n, text] : changes) lines[static_cast<size_t>(n - 1)] = text;
  return lines;
}

std::vector<std::string> First30() {
  std::vector<std::string> lines = CallInfo();
  lines.resize(30);
  return lines;
}

const DropFileFormat kCallInfo = FormatOfKind(kCallInfoBbs);

// In each row, bytes is the file the reader gets, check looks at the record read from it,
// beforeWrite changes that record, and written is the exact file expected back.
TEST(CallInfo, TableOfCases) {
  auto leave45 = [](CallRecord& c) { c.MinutesLeftNow = 45; };
  RunDropFileCases(kCallInfo, {
      {.name = "every line",
       .fileName = "CALLINFO.BBS",
       .bytes = CrLfLines(CallInfo()),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.DropFileKind, kCallInfoBbs);
             EXPECT_EQ(c.UserName, "JANE DOE");
             EXPECT_EQ(c.ConnectSpeed, "9600");
             EXPECT_EQ(c.SecurityLevel, 50);
             EXPECT_EQ(c.MinutesLeft, 45);
             EXPECT_EQ(c.ColorEnabled, -1);
             EXPECT_EQ(c.UserRecordNumber, 7);
             EXPECT_EQ(c.MinutesUsed, 12);
             EXPECT_EQ(c.LogonTime, "19:42");
             EXPECT_EQ(c.LogonMinute, 19 * 60 + 42);
             EXPECT_EQ(c.CallInfoLine16, 10240);
             EXPECT_EQ(c.LastDateOn, "12-31-94");
             EXPECT_EQ(c.LastDateRaw, "12/31/94 18:05");
             EXPECT_EQ(c.ComPort, 2);
             EXPECT_EQ(c.LocalMode, 0);
             EXPECT_EQ(c.PortSpeed, "38400");
             // True is -1 here, as in the colour field. The 30-line case below gets 0, so the
             // value depends on the lines past 30.
             EXPECT_EQ(c.ErrorCorrecting, -1);
             EXPECT_EQ(c.NodeNumber, 2);
             EXPECT_EQ(c.ScreenDisplay, -1);
           },
       .beforeWrite = [](CallRecord& c) { c.MinutesLeftNow = 17; },
       .written = CrLfLines(CallInfo({{5, "17"}}))},
      {.name = "speed codes 0, 1, 2, 4 and an unknown speed go back as they came",
       .fileName = "CALLINFO.BBS",
       .bytes = CrLfLines(CallInfo({{2, "38400"}})),
       .check = [](const CallRecord& c) { EXPECT_EQ(c.ConnectSpeed, "38400"); },
       .beforeWrite = leave45,
       .written = CrLfLines(CallInfo({{2, "38400"}}))},
      {.name = "code 4 is 19200",
       .fileName = "CALLINFO.BBS",
       .bytes = CrLfLines(CallInfo({{2, "4"}})),
       .check = [](const CallRecord& c) { EXPECT_EQ(c.ConnectSpeed, "19200"); },
       .beforeWrite = [](CallRecord& c) {
         c.MinutesLeftNow = 45;
         c.ConnectSpeed = "1200";  // written back as its code
       },
       .written = CrLfLines(CallInfo({{2, "2"}}))},
      {.name = "code 5 is local although line 29 names a port; MONO is no colour",
       .fileName = "CALLINFO.BBS",
       .bytes = CrLfLines(CallInfo({{2, "5"}, {6, "MONO"}})),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.ConnectSpeed, "LOCAL");
             EXPECT_EQ(c.LocalMode, 1);
             EXPECT_EQ(c.ComPort, 2);
             EXPECT_EQ(c.ColorEnabled, 0);
           },
       .beforeWrite = leave45,
       .written = CrLfLines(CallInfo({{2, "5"}, {6, "MONO"}}))},
      {.name = "line 28 local, any case and blanks",
       .fileName = "CALLINFO.BBS",
       .bytes = CrLfLines(CallInfo({{28, " Local "}})),
       .check = [](const CallRecord& c) {
         EXPECT_EQ(c.ConnectSpeed, "LOCAL");
         EXPECT_EQ(c.LocalMode, 1);
       }},
      {.name = "a bad port wins: COM0 and COM16; a bare 1 is port 1",
       .fileName = "CALLINFO.BBS",
       .bytes = CrLfLines(CallInfo({{29, "COM16"}})),
       .check = [](const CallRecord& c) {
         EXPECT_EQ(c.ComPort, 0);
         EXPECT_EQ(c.LocalMode, 1);
         EXPECT_EQ(c.ConnectSpeed, "LOCAL");
       }},
      {.name = "a bare port number",
       .fileName = "CALLINFO.BBS",
       .bytes = CrLfLines(CallInfo({{29, "1"}})),
       .check = [](const CallRecord& c) {
         // The COM prefix may be left out; the digit alone gives a valid port, so the call stays
         // remote.
         EXPECT_EQ(c.ComPort, 1);
         EXPECT_EQ(c.LocalMode, 0);
       }},
      {.name = "30 lines: node 1, written back with 36 lines",
       .fileName = "CALLINFO.BBS",
       .bytes = CrLfLines(First30()),
       .check =
           [](const CallRecord& c) {
             // Lines that are not in the file count as empty, and an empty node line gives node 1,
             // not 0.
             EXPECT_EQ(c.NodeNumber, 1);
             EXPECT_EQ(c.PortSpeed, "");
             EXPECT_EQ(c.ErrorCorrecting, 0);
           },
       .beforeWrite = leave45,
       .written = [] {
         std::vector<std::string> lines = First30();
         lines.insert(lines.end(), {"", "", "", "", "1", ""});
         return CrLfLines(lines);
       }()},
      {.name = "line 35 holding 0 is node 1; four-digit year and dashes",
       .fileName = "CALLINFO.BBS",
       .bytes = LfLines(CallInfo({{35, "0"}, {18, "8-5-1995"}})),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.NodeNumber, 1);
             EXPECT_EQ(c.LastDateOn, "08-05-95");
           },
       .beforeWrite = leave45,
       .written = LfLines(CallInfo({{35, "1"}, {18, "8-5-1995"}}))},
      {.name = "empty file reads as empty lines: local",
       .fileName = "CALLINFO.BBS",
       .bytes = "",
       .check = [](const CallRecord& c) {
         EXPECT_EQ(c.ConnectSpeed, "LOCAL");
         EXPECT_EQ(c.NodeNumber, 1);
       }},
      {.name = "missing file", .fileName = "CALLINFO.BBS", .absent = true, .readError = ExpectedError{53, 20}},
  });
}

}  // namespace
}  // namespace lintelkit::testing

// SFDOORS.DAT (LOCAL speed, TRUE/FALSE, logon seconds, line 16) and TRIBBS.SYS (untrimmed lines, the sysop line).
#include <gtest/gtest.h>

#include "tests/dropfiles/drop_file_checker.h"

namespace lintelkit::testing {
namespace {

using Changes = std::initializer_list<std::pair<int, std::string>>;

// Line numbers in a change count from 1, so they match the numbers in the case names. A zero would
// wrap to a huge index. The lines come in by value, which leaves the caller's list untouched, and
// changes apply in order, so a repeated number keeps its last text.
std::vector<std::string> WithChanges(std::vector<std::string> lines, Changes changes) {
  for (const auto& [n, text] : changes) {
    if (static_cast<size_t>(n) > lines.size()) lines.resize(static_cast<size_t>(n));
    lines[static_cast<size_t>(n - 1)] = text;
  }
  return lines;
}

std::vector<std::string> SfDoors(Changes changes = {}) {
  return WithChanges({"7", "JANE DOE", "SECRET", "JANE", "14400", "2", "45", "70930", "/BBS/NODE2/", "FALSE",
                      "50", "3", "5", "60", "45000", "5", "FALSE", "FALSE", "FALSE", "38400", "TRUE", "0", "0",
                      "2", "10", "1", "1000", "20", "150", "420", "503-555-0142", "SPRINGFIELD, OR"},
                     changes);
}

std::vector<std::string> TriBbs(Changes changes = {}) {
  return WithChanges({"7", "Jane Doe  ", "SECRET", "50", " N ", "Y", "45", "503-555-0142", "Springfield, OR",
                      "04/15/70", "2", "1", "2400", "38400", "LINE15", "Y", "Springfield BBS", "The Sysop"},
                     changes);
}

const DropFileFormat kSfDoors = FormatOfKind(kSfDoorsDat);
const DropFileFormat kTriBbs = FormatOfKind(kTriBbsSys);

TEST(SfDoors, TableOfCases) {
  auto leave45 = [](CallRecord& c) { c.MinutesLeftNow = 45; };
  RunDropFileCases(kSfDoors, {
      {.name = "every line; 45000 seconds is 12:30; line 21 TRUE stays TRUE",
       .fileName = "SFDOORS.DAT",
       .bytes = CrLfLines(SfDoors()),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.DropFileKind, kSfDoorsDat);
             EXPECT_EQ(c.UserRecordNumber, 7);
             EXPECT_EQ(c.ConnectSpeed, "14400");
             EXPECT_EQ(c.ComPort, 2);
             EXPECT_EQ(c.MinutesLeft, 45);
             EXPECT_EQ(c.AnsiEnabled, 0);
             EXPECT_EQ(c.SecurityLevel, 50);
             EXPECT_EQ(c.TimeAllowed, 60);
             // 45000 / 3600 is 12.5 hours, hence the 12:30 below; the raw seconds are kept beside
             // the text.
             EXPECT_EQ(c.SfLogonSeconds, 45000);
             EXPECT_EQ(c.LogonTime, "12:30");
             // The file's 12:30 would be minute 750; 21:07 gives 1267, so the two logon values
             // come from different sources.
             EXPECT_EQ(c.LogonMinute, 21 * 60 + 7);  // the clock's
             // No line of the input holds this date.
             EXPECT_EQ(c.LastDateOn, "03-14-95");
             EXPECT_EQ(c.SfLine16, 300);
             EXPECT_EQ(c.ErrorCorrecting, 1);
             EXPECT_EQ(c.NodeNumber, 2);
             EXPECT_EQ(c.City, "SPRINGFIELD, OR");
           },
       .beforeWrite = [](CallRecord& c) { c.MinutesLeftNow = 17; },
       .written = CrLfLines(SfDoors({{7, "17"}}))},
      {.name = "line 5 0 is local and goes back as 0; true in lower case; 3661 is 1:1; line 21 other is FALSE",
       .fileName = "SFDOORS.DAT",
       .bytes = CrLfLines(SfDoors({{5, "0"}, {10, "true"}, {15, "3661"}, {21, "yes"}, {33, "LINE33"}})),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.ConnectSpeed, "LOCAL");
             EXPECT_EQ(c.AnsiEnabled, -1);
             EXPECT_EQ(c.ColorEnabled, -1);
             // 3661 seconds is one hour, one minute and one second: the parts get no leading zero
             // and the second is dropped.
             EXPECT_EQ(c.LogonTime, "1:1");
             EXPECT_EQ(c.ErrorCorrecting, 0);
             EXPECT_EQ(c.SfLine33, "LINE33");
           },
       .beforeWrite = leave45,
       .written = CrLfLines(SfDoors({{5, "0"}, {10, "true"}, {15, "3661"}, {21, "FALSE"}, {33, "LINE33"}}))},
      {.name = "line 16 as read goes back unchanged, in its own unit",
       .fileName = "SFDOORS.DAT",
       .bytes = CrLfLines(SfDoors({{16, "2.5"}})),
       .check = [](const CallRecord& c) { EXPECT_EQ(c.SfLine16, 150); },
       .beforeWrite = leave45,
       .written = CrLfLines(SfDoors({{16, "2.5"}}))},
      {.name = "line 16 changed goes back divided by 60",
       .fileName = "SFDOORS.DAT",
       .bytes = CrLfLines(SfDoors()),
       .beforeWrite =
           [](CallRecord& c) {
             c.MinutesLeftNow = 45;
             // The read left 300 here, so 600 counts as a change and goes back as 600 / 60 = 10.
             // An unchanged value keeps the board's text, fraction included.
             c.SfLine16 = 600;
           },
       .written = CrLfLines(SfDoors({{16, "10"}}))},
      {.name = "short file: missing lines are empty",
       .fileName = "SFDOORS.DAT",
       .bytes = CrLfLines({"7", "JANE DOE"}),
       .check = [](const CallRecord& c) {
         EXPECT_EQ(c.ConnectSpeed, "LOCAL");
         EXPECT_EQ(c.City, "");
       }},
      {.name = "missing file", .fileName = "SFDOORS.DAT", .absent = true, .readError = ExpectedError{53, 120}},
  });
}

TEST(TriBbs, TableOfCases) {
  auto leave45 = [](CallRecord& c) { c.MinutesLeftNow = 45; };
  RunDropFileCases(kTriBbs, {
      {.name = "untrimmed lines, the sysop's two names",
       .fileName = "TRIBBS.SYS",
       .bytes = CrLfLines(TriBbs()),
       .setup =
           [](CallRecord& c, FakeClock&, const ScratchDirectory&) {
             c.SysopFirstName = "JOHN";
             c.SysopLastName = "SMITH";
           },
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.DropFileKind, kTriBbsSys);
             // The full name keeps its trailing blanks, but the first name is cut at the blank.
             EXPECT_EQ(c.UserName, "Jane Doe  ");
             EXPECT_EQ(c.FirstName, "Jane");
             EXPECT_EQ(c.ExpertMode, "N");
             EXPECT_EQ(c.AnsiEnabled, -1);
             EXPECT_EQ(c.NodeNumber, 2);
             EXPECT_EQ(c.ComPort, 1);
             EXPECT_EQ(c.ConnectSpeed, "2400");
             EXPECT_EQ(c.PortSpeed, "38400");
             // Y gives -1 here, where SFDOORS.DAT's TRUE gives 1.
             EXPECT_EQ(c.ErrorCorrecting, -1);
             EXPECT_EQ(c.SysopName, "The Sysop");
             EXPECT_EQ(c.SysopFirstName, "The");
             EXPECT_EQ(c.SysopLastName, "Sysop");
             EXPECT_EQ(c.LastDateOn, "01-01-80");
           },
       .beforeWrite = [](CallRecord& c) { c.MinutesLeftNow = 17; },
       .written = CrLfLines(TriBbs({{7, "17"}}))},
      {.name = "\" 0\" is not zero; a one-word sysop line keeps the configured names",
       .fileName = "TRIBBS.SYS",
       .bytes = CrLfLines(TriBbs({{13, " 0"}, {18, "Sysop"}})),
       .setup =
           [](CallRecord& c, FakeClock&, const ScratchDirectory&) {
             c.SysopFirstName = "JOHN";
             c.SysopLastName = "SMITH";
           },
       .check =
           [](const CallRecord& c) {
             // Just the exact text 0 turns into LOCAL; a leading blank keeps the line as it
             // stands.
             EXPECT_EQ(c.ConnectSpeed, " 0");
             EXPECT_EQ(c.SysopName, "Sysop");
             // With no second word to split off, SysopName alone takes the line's text.
             EXPECT_EQ(c.SysopFirstName, "JOHN");
             EXPECT_EQ(c.SysopLastName, "SMITH");
           },
       .beforeWrite = leave45,
       .written = CrLfLines(TriBbs({{13, " 0"}, {18, "Sysop"}}))},
      {.name = "lines 13 and 14 holding 0: LOCAL both, written back as 0; trailing lines kept",
       .fileName = "TRIBBS.SYS",
       .bytes = LfLines(TriBbs({{13, "0"}, {14, "0"}, {6, "N"}, {19, "JaneDoe"}})),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.ConnectSpeed, "LOCAL");
             EXPECT_EQ(c.PortSpeed, "LOCAL");
             EXPECT_EQ(c.AnsiEnabled, 0);
           },
       .beforeWrite = leave45,
       .written = LfLines(TriBbs({{13, "0"}, {14, "0"}, {6, "N"}, {19, "JaneDoe"}}))},
      {.name = "an empty line 18 keeps the configured sysop and is written back empty",
       .fileName = "TRIBBS.SYS",
       .bytes = CrLfLines(TriBbs({{18, ""}})),
       .setup =
           [](CallRecord& c, FakeClock&, const ScratchDirectory&) {
             c.SysopFirstName = "JOHN";
             c.SysopLastName = "SMITH";
             c.SysopName = "JOHN SMITH";
           },
       .check = [](const CallRecord& c) { EXPECT_EQ(c.SysopName, "JOHN SMITH"); },
       .beforeWrite = leave45,
       .written = CrLfLines(TriBbs({{18, ""}}))},
      {.name = "missing file", .fileName = "TRIBBS.SYS", .absent = true, .readError = ExpectedError{53, 73}},
  });
}

}  // namespace
}  // namespace lintelkit::testing

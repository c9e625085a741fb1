// DORINFOx.DEF (node digit, COM0, sign-form lines 11 and 12) and GTUSER.BBS (blank positions, letters, time limits).
#include <gtest/gtest.h>

#include "tests/dropfiles/drop_file_checker.h"

namespace lintelkit::testing {
namespace {

// Builds drop files in memory, runs them through the reader and writer of their format, and
// compares the call record and the bytes left behind. Dorinfo supplies twelve good lines, and a
// case replaces some by their 1-based number; a number past the end lengthens the list with empty
// lines, so 13 adds one line. GtUser does the same job for the single-line format. The tables hand
// their cases to RunDropFileCases, which gives each case its own directory and clock. The name
// test also calls IsDorinfoName and DorinfoNode directly, because the node comes from the file
// name and not from the contents.
std::vector<std::string> Dorinfo(std::initializer_list<std::pair<int, std::string>> changes = {}) {
  std::vector<std::string> lines = {"SPRINGFIELD BBS", "JOHN", "SMITH", "COM1", "2400 BAUD,N,8,1", "0",
                                    "JANE", "DOE", "SPRINGFIELD, OR", "1", "10", "45"};
  for (const auto& [n, text] : changes) {
    if (static_cast<size_t>(n) > lines.size()) lines.resize(static_cast<size_t>(n));
    lines[static_cast<size_t>(n - 1)] = text;
  }
  return lines;
}

const DropFileFormat kDorinfo = FormatOfKind(kDorinfoDef);
const DropFileFormat kGtUser = FormatOfKind(kGtUserBbs);

// Synchronet's node files beyond node 9, and the names boards give them.
TEST(Dorinfo, NodeFromTheName) {
  struct Case {
    const char* path;
    bool isDorinfo;
    int node;
  };
  // A letter in the node position continues after 9, so A is 10, C is 12 and Z is 35, while a run
  // of digits such as 123 is read as a whole number. No digit at all, a 0, or a name of another
  // kind gives node 1. Upper and lower case and both path separators must work.
  const Case cases[] = {
      {"/BBS/NODE1/DORINFO1.DEF", true, 1},   {"/BBS/NODE3/DORINFO3.DEF", true, 3},
      {"/BBS/NODE10/DORINFOA.DEF", true, 10}, {"/BBS/NODE12/DORINFOC.DEF", true, 12},
      {"/BBS/NODE35/DORINFOZ.DEF", true, 35}, {"/BBS/NODE10/DORINFO10.DEF", true, 10},
      {"/BBS/NODE123/DORINFO123.DEF", true, 123}, {"/BBS/DORINFO.DEF", true, 1},
      {"/bbs/node10/dorinfo10.def", true, 10}, {"C:\\BBS\\DORINFO0.DEF", true, 1},
      {"/BBS/DORINFO1.TXT", false, 1},        {"/BBS/DOOR.SYS", false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDorinfoName(c.path), c.isDorinfo) << c.path;
    EXPECT_EQ(DorinfoNode(c.path), c.node) << c.path;
  }
  // Synchronet's own file under the name it gives node 10.
  const std::string synchronet = ReadFixture(std::string(TEST_SOURCE_DIR) +
                                             "/tests/fixtures/peer-dropfiles/synchronet-linux-native/DORINFO2.DEF");
  std::string written = synchronet;
  // The search text is 7 bytes long, LF line ends included, and each number gains a leading blank.
  // If the fixture could not be read, find returns npos and replace throws std::out_of_range, so
  // the test ends here.
  written.replace(written.find("\n50\n45\n"), 7, "\n 50\n 45\n");  // lines 11 and 12 in sign form
  // Both names carry the same bytes, so only the file name can make the node 10.
  for (const char* name : {"DORINFOA.DEF", "DORINFO10.DEF"}) {
    RunDropFileCase(kDorinfo, {.name = name,
                               .fileName = name,
                               .bytes = synchronet,
                               .check = [](const CallRecord& c) { EXPECT_EQ(c.NodeNumber, 10); },
                               .beforeWrite = [](CallRecord& c) { c.MinutesLeftNow = 45; },
                               .written = written});
  }
}

TEST(Dorinfo, TableOfCases) {
  auto leave45 = [](CallRecord& c) { c.MinutesLeftNow = 45; };
  RunDropFileCases(kDorinfo, {
      {.name = "node 1, remote, sign forms in lines 11 and 12",
       .fileName = "DORINFO1.DEF",
       .bytes = CrLfLines(Dorinfo()),
       .setup = [](CallRecord&, FakeClock& clock, const ScratchDirectory&) { clock.Set(1995, 3, 14, 8, 5, 0); },
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.DropFileKind, kDorinfoDef);
             EXPECT_EQ(c.NodeNumber, 1);
             EXPECT_EQ(c.ComPort, 1);
             EXPECT_EQ(c.LocalMode, 0);
             EXPECT_EQ(c.ConnectSpeed, "2400");
             EXPECT_EQ(c.PortSpeed, "2400");
             EXPECT_EQ(c.UserName, "JANE DOE");
             EXPECT_EQ(c.ColorEnabled, -1);
             EXPECT_EQ(c.SecurityLevel, 10);
             EXPECT_EQ(c.MinutesLeft, 45);
             // The file has no logon time, so it comes from the clock that setup put at 08:05.
             // LogonMinute is the same moment counted from midnight: 8 * 60 + 5 = 485.
             EXPECT_EQ(c.LogonTime, "08:05");
             EXPECT_EQ(c.LogonMinute, 485);
             // None of the twelve lines holds a call count or a last date, so this value and the
             // next are what the reader puts in for them.
             EXPECT_EQ(c.TimesOn, 1);
             EXPECT_EQ(c.LastDateOn, "01-01-80");
             EXPECT_EQ(c.ScreenDisplay, -1);
           },
       .beforeWrite = [](CallRecord& c) { c.MinutesLeftNow = 17; },
       .written = CrLfLines(Dorinfo({{11, " 10"}, {12, " 17"}}))},
      {.name = "node 3; COM0 is local and written back as COM0; colour 0 is off",
       .fileName = "DORINFO3.DEF",
       .bytes = LfLines(Dorinfo({{4, "COM0"}, {10, "0"}, {13, "EXTRA"}})),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.NodeNumber, 3);
             EXPECT_EQ(c.LocalMode, 1);
             EXPECT_EQ(c.IsSysop, 1);
             EXPECT_EQ(c.ConnectSpeed, "LOCAL");
             EXPECT_EQ(c.ColorEnabled, 0);
             // A line after the twelfth is kept in the record and must come back in the written
             // file.
             EXPECT_EQ(c.DorinfoLine13, "EXTRA");
           },
       .beforeWrite = leave45,
       .written = LfLines(Dorinfo({{4, "COM0"}, {10, "0"}, {11, " 10"}, {12, " 45"}, {13, "EXTRA"}}))},
      {.name = "node A is 10 as Synchronet numbers them; a local call from a port line becomes COM0",
       .fileName = "DORINFOA.DEF",
       .bytes = CrLfLines(Dorinfo({{11, "-5"}})),
       .check = [](const CallRecord& c) { EXPECT_EQ(c.NodeNumber, 10); },
       .beforeWrite =
           [](CallRecord& c) {
             c.MinutesLeftNow = 45;
             c.LocalMode = 1;
           },
       .written = CrLfLines(Dorinfo({{4, "COM0"}, {11, "-5"}, {12, " 45"}}))},
      {.name = "a speed line without a blank leaves the speed empty",
       .fileName = "DORINFO1.DEF",
       .bytes = CrLfLines(Dorinfo({{5, "38400"}})),
       .check = [](const CallRecord& c) { EXPECT_EQ(c.ConnectSpeed, ""); }},
      {.name = "missing file", .fileName = "DORINFO1.DEF", .absent = true, .readError = ExpectedError{53, 40}},
  });
}

// A GTUSER.BBS line: the security letter, names, speed, graphics, date and the two limits.
std::string GtUser(const std::string& letter, const std::string& speed = "38400,2400", const std::string& tail = "60 45 20:37") {
  // Ten words with nine blanks between them. The reader finds its fields by these blanks, so speed
  // and tail must keep their number of words; the case with only three blanks expects error 5. The
  // x fills the place where the sysop case has SY.
  return letter + " JANE DOE x " + speed + " ANSI 01-01-95 " + tail + "\r\n";
}

TEST(GtUser, TableOfCases) {
  // The fake clock stands at 21:07: a logon at 20:37 was 30 minutes ago.
  std::vector<DropFileCase> cases = {
      {.name = "speed with a comma, ANSI, limits 60 and 45 thirty minutes in",
       .fileName = "GTUSER.BBS",
       .bytes = GtUser("z"),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.DropFileKind, kGtUserBbs);
             EXPECT_EQ(c.SecurityLevel, 1);
             EXPECT_EQ(c.UserName, "JANE DOE");
             EXPECT_EQ(c.PortSpeed, "38400");
             // In "38400,2400" the port speed stands before the comma and the connect speed after
             // it.
             EXPECT_EQ(c.ConnectSpeed, "2400");
             EXPECT_EQ(c.ColorEnabled, -1);
             EXPECT_EQ(c.LastDateOn, "01-01-95");
             EXPECT_EQ(c.LogonTime, "20:37");
             // The smaller limit counts, less the time since logon: 45 - 30 = 15, where the limit
             // of 60 would have left 30. In the midnight case 23:50 to 00:10 is 20 minutes, which
             // leaves 45 - 20 = 25.
             EXPECT_EQ(c.MinutesLeft, 15);
             EXPECT_EQ(c.IsSysop, 0);
           }},
      {.name = "a logon before midnight counts across it",
       .fileName = "GTUSER.BBS",
       .bytes = GtUser("z", "2400", "60 45 23:50"),
       .setup = [](CallRecord&, FakeClock& clock, const ScratchDirectory&) { clock.Set(1995, 3, 15, 0, 10, 0); },
       .check = [](const CallRecord& c) { EXPECT_EQ(c.MinutesLeft, 25); }},
      {.name = "LOCAL speed and the sysop mark",
       .fileName = "GTUSER.BBS",
       .bytes = "A JANE ; SY LOCAL NG 01-01-95 60 45 20:37\r\n",
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.ConnectSpeed, "LOCAL");
             EXPECT_EQ(c.LocalMode, 1);
             EXPECT_EQ(c.IsSysop, 1);
             // The lone semicolon in the last-name position is turned into a blank.
             EXPECT_EQ(c.LastName, " ");
             EXPECT_EQ(c.ColorEnabled, 0);
           }},
      {.name = "fewer than nine blanks", .fileName = "GTUSER.BBS", .bytes = "A JANE DOE 2400\r\n",
       .readError = ExpectedError{5, 45}},
      {.name = "empty file", .fileName = "GTUSER.BBS", .bytes = "", .readError = ExpectedError{62, 45}},
      {.name = "missing file", .fileName = "GTUSER.BBS", .absent = true, .readError = ExpectedError{53, 45}},
  };
  // Levels run backwards through each range of characters: z to a is 1 to 26, Z to A is 27 to 52,
  // and 9 to 0 is 53 to 62. The pairs test both ends of each range, and # stands for a character
  // outside them, which gives 63.
  for (const auto& [letter, level] :
       std::vector<std::pair<std::string, int>>{{"z", 1}, {"a", 26}, {"Z", 27}, {"A", 52}, {"9", 53}, {"0", 62}, {"#", 63}}) {
    // The check runs only after this loop has ended, so it must hold its own copy of level; a
    // reference would point into the list of pairs, which is gone by then.
    cases.push_back({.name = "security letter " + letter,
                     .fileName = "GTUSER.BBS",
                     .bytes = GtUser(letter),
                     .check = [level = level](const CallRecord& c) { EXPECT_EQ(c.SecurityLevel, level); }});
  }
  RunDropFileCases(kGtUser, cases);
}

}  // namespace
}  // namespace lintelkit::testing

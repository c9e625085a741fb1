// PCBOARD.SYS, USERS.SYS, PCBOARD.DAT and the users file: reading, the in-place write-back and the day number.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "tests/dropfiles/drop_file_checker.h"

namespace lintelkit::testing {
namespace {

// Overwrites in place: as many bytes go out as come in, so the record keeps its length as long as
// offset plus bytes.size() stays within it. A longer value would make the string grow, and an
// offset past the end throws std::out_of_range.
void Put(std::string& record, size_t offset, const std::string& bytes) { record.replace(offset, bytes.size(), bytes); }
std::string Short(int value) {
  // Low byte first: 1170 (0x0492) becomes 92 04. Both bytes are kept even when one is zero,
  // because the braces build the string from characters and not from a C string. Values above
  // 32767 keep their bit pattern, so 35063 becomes F7 88.
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// A classic 128-byte PCBOARD.SYS for caller record 7, with the bytes the door never reads
// filled so that a write-back that touches them shows.
std::string PcbSys() {
  std::string r(128, '#');
  // Four two-character numbers and then the one-character sysop flag: bytes 0-1 are ScreenDisplay
  // (-1), 2-3 PrinterOn, 4-5 PageBell, and byte 8 is blank for no flag.
  Put(r, 0, "-1 0 0 0 ");
  Put(r, 9, " 0");
  Put(r, 11, "Y");
  Put(r, 12, "N");
  Put(r, 13, "38400");
  Put(r, 18, "9600 ");
  Put(r, 23, Short(7));
  Put(r, 25, "JANE           ");
  Put(r, 40, "SECRET      ");
  // The logon time as minutes after midnight: 19 * 60 + 30 = 1170, which agrees with the text
  // 19:30 at offset 56.
  Put(r, 52, Short(1170));
  Put(r, 54, Short(5));
  Put(r, 56, "19:30");
  Put(r, 61, Short(60));
  // Counted in units of 1024 bytes: 250 * 1024 gives the 256000 that the check expects in
  // DownloadBytesAllowed.
  Put(r, 63, Short(250));
  Put(r, 65, "1");
  Put(r, 80, "ENG ");
  Put(r, 84, "JANE DOE                 ");
  Put(r, 109, Short(45));
  // The node is one raw byte and not a digit. The later case that stores the character '3' here
  // therefore reads as node 51.
  r[111] = 3;
  Put(r, 125, "2");
  return r;
}

// PCBOARD.DAT: line 29 names the users file, line 78 the sysop-exit switch.
std::string PcbDat(const std::string& line78 = "0", int lines = 78) {
  // Filler lines, so that a reader counting lines wrongly picks up "x". A count below 78 gives a
  // file that ends too early: with 40 lines the users file is still named, but the sysop-exit line
  // is missing.
  std::vector<std::string> all(static_cast<size_t>(lines), "x");
  if (lines >= 29) all[28] = "USERS";
  if (lines >= 78) all[77] = line78;
  return CrLfLines(all);
}

// The users file: records 1..7 of 400 bytes; record 7 is the caller's.
std::string UsersFile() {
  std::string r(400, 'u');
  Put(r, 25, "SPRINGFIELD, OR         ");
  Put(r, 61, "503-555-0100 ");
  Put(r, 74, "503-555-0142 ");
  Put(r, 87, "941231");
  Put(r, 98, "N");
  Put(r, 99, "Z");
  Put(r, 101, "940101");
  // Security level is a single byte in this file, while USERS.SYS holds it as two bytes at offset
  // 145.
  r[107] = 20;
  Put(r, 108, Short(12));
  r[110] = 24;
  Put(r, 111, Short(3));
  Put(r, 113, Short(5));
  Put(r, 123, "LIKES PUZZLE                  ");
  Put(r, 183, Short(20));
  Put(r, 185, "951231");
  // Six filler records put the caller's at (7 - 1) * 400 = 2400, which is why the tests below
  // write to 2400 plus the field offset. The 'o' bytes also show when a wrong record was read or
  // written.
  return std::string(6 * 400, 'o') + r;
}

// USERS.SYS of the given version and length; the alias marker at 258 when it is that long.
std::string UsersSys(int version, size_t length, char aliasMarker = 'A') {
  std::string r(length, '\0');
  Put(r, 0, Short(version));
  Put(r, 40, std::string("Jane Doe") + '\0');
  Put(r, 66, "Springfield, OR");
  Put(r, 91, "SECRET");
  Put(r, 104, "503-555-0100  ");
  Put(r, 118, "503-555-0142  ");
  // A flag byte of 1 here must read as ExpertMode "Y". The users file says "N" for the same
  // caller, so the check can tell which source won.
  r[140] = 1;
  Put(r, 141, "Z");
  Put(r, 145, Short(20));
  Put(r, 147, Short(12));
  r[149] = 24;
  Put(r, 150, Short(3));
  Put(r, 152, Short(5));
  Put(r, 158, "LIKES PUZZLE");
  Put(r, 220, Short(20));
  // Fills offsets 224 to 257, the end of the 258-byte record. The expected output keeps these
  // bytes, so a writer that disturbs them fails the comparison.
  Put(r, 224, std::string(34, 'k'));
  // The shorter record ends at offset 257, so the marker and the alias exist only in the 285-byte
  // form. The alias field is the 26 bytes from 259 to 284; the NULs after "JaneDoe" are its
  // padding.
  if (length >= 285) {
    r[258] = aliasMarker;
    Put(r, 259, "JaneDoe");
  }
  return r;
}

// PCBOARD.SYS as boards that fill with NUL bytes write it: the sysop flag a NUL.
std::string NulPadded(std::string r) {
  r[8] = '\0';
  return r;
}

// The users file with NUL padding in the caller's City, phone and date fields.
std::string NulPaddedUsersFile() {
  std::string users = UsersFile();
  // The replacements have the exact field widths (15 + 9 = 24 for the city, 13 for the phone, 6
  // for the date), so the neighbouring fields do not shift.
  Put(users, 2400 + 25, std::string("SPRINGFIELD, OR") + std::string(9, '\0'));
  Put(users, 2400 + 74, std::string(13, '\0'));
  Put(users, 2400 + 87, std::string(6, '\0'));
  return users;
}

// Sets an environment variable for one test and takes it away again.
struct ScopedEnvironment {
  // Replaces a value that is already set. Only the pointer to the name is kept for the destructor,
  // so the name must outlive this object, as a string literal does.
  ScopedEnvironment(const char* variable, const std::string& value) : name(variable) { setenv(variable, value.c_str(), 1); }
  ~ScopedEnvironment() { unsetenv(name); }
  const char* name;
};

// Reader and writer are taken from the format table, so the cases below run the same pair that the
// table offers for the kind.
const DropFileFormat kPcbSys = FormatOfKind(kPcboardSys);
const DropFileFormat kUsersSysFormat = FormatOfKind(kUsersSys);

// Each case runs read, check, change and write in its own scratch directory. Input fields differ
// from one another where they can, and the expected file is the input with a few bytes replaced,
// so a write at a wrong offset fails the byte comparison.
TEST(PcboardSys, ReadsTheRecordAndWritesBackOnlyItsOwnBytes) {
  // What the call changes, and the bytes that must change with it.
  auto change = [](CallRecord& c) {
    c.ScreenDisplay = 0;
    c.PageBell = -1;
    c.SysopFlag = "N";
    c.GraphicsText = "N";
    c.NodeChatFlag = "Y";
    c.MinutesUsed = 28;
    c.LanguageExt = " FR ";
    c.MinutesLeftNow = 17;
    c.SecurityLevel = 22;
  };
  // The 16 extra bytes make the file 144 long. They lie behind the 128 bytes that the format uses
  // here and must come back untouched, which also shows that the file is not cut to 128.
  std::string written = PcbSys() + "EXTRA-BYTES-OF-A";
  // ScreenDisplay 0 gives " 0", PrinterOn stays " 0", PageBell -1 gives "-1", the fourth number
  // stays " 0", and the sysop flag N lands in byte 8.
  Put(written, 0, " 0 0-1 0N");
  // Two fields side by side: graphics becomes N at byte 11 and node chat becomes Y at byte 12.
  Put(written, 11, "NY");
  Put(written, 54, Short(28));
  // The call sets " FR " and the file gets "FR  ": blanks are trimmed on both sides, then the text
  // is padded on the right to four bytes.
  Put(written, 80, "FR  ");
  // 17 minutes left, low byte first. The explicit length 2 is needed because the second byte is
  // NUL and would otherwise end the literal.
  Put(written, 109, std::string("\x11\x00", 2));
  std::string users = UsersFile();
  // Of the changes above, only the security level belongs to the users file; everything else in
  // the caller's record and in the six before it must stay.
  users[2400 + 107] = 22;

  RunDropFileCases(kPcbSys, {
      {.name = "144-byte file, every field",
       .fileName = "PCBOARD.SYS",
       .bytes = PcbSys() + "EXTRA-BYTES-OF-A",
       .besideFiles = {{"PCBOARD.DAT", PcbDat()}, {"USERS", UsersFile()}},
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.DropFileKind, kPcboardSys);
             EXPECT_EQ(c.ScreenDisplay, -1);
             EXPECT_EQ(c.PrinterOn, 0);
             // A blank byte 8 reads as an empty string and not as " ".
             EXPECT_EQ(c.SysopFlag, "");
             EXPECT_EQ(c.ErrorCorrecting, 0);
             // One byte feeds two fields: Y at offset 11 gives ColorEnabled -1 and GraphicsText
             // "Y".
             EXPECT_EQ(c.ColorEnabled, -1);
             EXPECT_EQ(c.GraphicsText, "Y");
             EXPECT_EQ(c.NodeChatFlag, "N");
             EXPECT_EQ(c.PortSpeed, "38400");
             EXPECT_EQ(c.ConnectSpeed, "9600");
             EXPECT_EQ(c.UserRecordNumber, 7);
             EXPECT_EQ(c.IsSysop, 0);
             EXPECT_EQ(c.FirstName, "JANE");
             EXPECT_EQ(c.Password, "SECRET");
             EXPECT_EQ(c.LogonMinute, 1170);
             EXPECT_EQ(c.MinutesUsed, 5);
             EXPECT_EQ(c.LogonTime, "19:30");
             EXPECT_EQ(c.TimeAllowed, 60);
             EXPECT_EQ(c.DownloadBytesAllowed, 256000);
             EXPECT_EQ(c.CurrentConference, "1");
             // Keeps its trailing blank, unlike names and speeds, which are trimmed. UserComment
             // below keeps its full 30 characters in the same way.
             EXPECT_EQ(c.LanguageExt, "ENG ");
             EXPECT_EQ(c.UserName, "JANE DOE");
             EXPECT_EQ(c.MinutesLeft, 45);
             EXPECT_EQ(c.NodeNumber, 3);
             EXPECT_EQ(c.ComPort, 2);
             EXPECT_EQ(c.UsersFilePath, "USERS");
             EXPECT_EQ(c.City, "SPRINGFIELD, OR");
             EXPECT_EQ(c.DataPhone, "503-555-0100");
             EXPECT_EQ(c.HomePhone, "503-555-0142");
             // Stored as 941231 (year, month, day) and turned round to month-day-year with dashes.
             // LastScanDate and ExpirationDate stay as the six stored characters.
             EXPECT_EQ(c.LastDateOn, "12-31-94");
             EXPECT_EQ(c.ExpertMode, "N");
             EXPECT_EQ(c.DefaultProtocol, "Z");
             EXPECT_EQ(c.LastScanDate, "940101");
             EXPECT_EQ(c.SecurityLevel, 20);
             EXPECT_EQ(c.TimesOn, 12);
             EXPECT_EQ(c.PageLength, 24);
             EXPECT_EQ(c.TotalUploads, 3);
             EXPECT_EQ(c.TotalDownloads, 5);
             EXPECT_EQ(c.UserComment, "LIKES PUZZLE                  ");
             EXPECT_EQ(c.ElapsedTimeOn, 20);
             EXPECT_EQ(c.ExpirationDate, "951231");
           },
       .beforeWrite = change,
       .written = written,
       .writtenBeside = {{"USERS", users}}},
      {.name = "line 78 -1 makes a blank sysop flag X, which is the door's own: byte 8 goes back as read",
       .fileName = "PCBOARD.SYS",
       .bytes = PcbSys(),
       .besideFiles = {{"PCBOARD.DAT", PcbDat("-1")}, {"USERS", UsersFile()}},
       .check = [](const CallRecord& c) { EXPECT_EQ(c.SysopFlag, "X"); },
       .beforeWrite = [](CallRecord& c) { c.MinutesLeftNow = 45; },
       .written = PcbSys()},
      {.name = "the sysop's Alt-N after line 78's X is written",
       .fileName = "PCBOARD.SYS",
       .bytes = PcbSys(),
       .besideFiles = {{"PCBOARD.DAT", PcbDat("-1")}, {"USERS", UsersFile()}},
       .beforeWrite =
           [](CallRecord& c) {
             // 45 is the value already in the file, so writing it back changes nothing and byte 8
             // is the only difference to look for.
             c.MinutesLeftNow = 45;
             c.SysopFlag = "N";
           },
       .written = [] {
         std::string r = PcbSys();
         r[8] = 'N';
         return r;
       }()},
      {.name = "NUL padding the call did not change goes back as read",
       .fileName = "PCBOARD.SYS",
       .bytes = NulPadded(PcbSys()),
       .besideFiles = {{"PCBOARD.DAT", PcbDat()}, {"USERS", NulPaddedUsersFile()}},
       .check =
           [](const CallRecord& c) {
             // NUL and blank both read as an empty flag, so the call record alone cannot tell the
             // writer which one the file held. The expected bytes still demand the NUL.
             EXPECT_EQ(c.SysopFlag, "");
             EXPECT_EQ(c.City, "SPRINGFIELD, OR");
             EXPECT_EQ(c.HomePhone, "");
             EXPECT_EQ(c.LastDateOn, "");
           },
       .beforeWrite = [](CallRecord& c) { c.MinutesLeftNow = 45; },
       .written = NulPadded(PcbSys()),
       .writtenBeside = {{"USERS", NulPaddedUsersFile()}}},
      {.name = "graphics 7 is N, record 1 is the sysop, the character 3 is node 51",
       .fileName = "PCBOARD.SYS",
       .bytes = [] {
         std::string r = PcbSys();
         // Three readings that differ from the base record: the graphics character 7 counts as no
         // colour, caller record 1 sets IsSysop, and the node byte '3' is character code 51.
         r[11] = '7';
         Put(r, 23, Short(1));
         r[111] = '3';
         Put(r, 18, "Local");
         return r;
       }(),
       .besideFiles = {{"PCBOARD.DAT", PcbDat()}, {"USERS", UsersFile()}},
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.ColorEnabled, 0);
             EXPECT_EQ(c.GraphicsText, "N");
             EXPECT_EQ(c.IsSysop, 1);
             EXPECT_EQ(c.NodeNumber, 51);
             // The record holds the speed in capitals, but the expected file below still says
             // "Local": the upper-casing must not leak into the write-back.
             EXPECT_EQ(c.ConnectSpeed, "LOCAL");
             EXPECT_EQ(c.City, std::string(24, 'o'));  // record 1 of the users file
           },
       .beforeWrite = [](CallRecord& c) { c.MinutesLeftNow = 45; },
       .written = [] {
         std::string r = PcbSys();
         // The 7 does come back as N, although the call did not touch GraphicsText. The other
         // bytes set here equal the input.
         Put(r, 11, "N");
         Put(r, 23, Short(1));
         r[111] = '3';
         Put(r, 18, "Local");
         return r;
       }()},
      {.name = "missing file", .fileName = "PCBOARD.SYS", .absent = true, .readError = ExpectedError{53, 50}},
      {.name = "PCBOARD.DAT shorter than 78 lines",
       .fileName = "PCBOARD.SYS",
       .bytes = PcbSys(),
       .besideFiles = {{"PCBOARD.DAT", PcbDat("0", 40)}},
       .readError = ExpectedError{62, 50}},
      {.name = "no PCBOARD.DAT",
       .fileName = "PCBOARD.SYS",
       .bytes = PcbSys(),
       .readError = ExpectedError{53, 50}},
      {.name = "users-file record behind the end reads as zero bytes",
       .fileName = "PCBOARD.SYS",
       .bytes = PcbSys(),
       .besideFiles = {{"PCBOARD.DAT", PcbDat()}, {"USERS", std::string(400, 'o')}},
       .check =
           [](const CallRecord& c) {
             // The file holds one record of 400 bytes while the caller's starts at 2400. Text then
             // reads as empty and numbers as 0, without an error.
             EXPECT_EQ(c.City, "");
             EXPECT_EQ(c.SecurityLevel, 0);
             EXPECT_EQ(c.LastDateOn, "");
           }},
  });
}

TEST(PcboardSys, PcbDatVariableOverridesTheDerivedPath) {
  ScratchDirectory elsewhere;
  elsewhere.Write("BOARD.DAT", PcbDat("-1"));
  ScopedEnvironment pcbdat("PCBDAT", elsewhere.path() + "/BOARD.DAT");
  RunDropFileCases(kPcbSys, {{.name = "PCBDAT",
                              .fileName = "PCBOARD.SYS",
                              .bytes = PcbSys(),
                              .besideFiles = {{"PCBOARD.DAT", PcbDat("0")}, {"USERS", UsersFile()}},
                              .check = [](const CallRecord& c) { EXPECT_EQ(c.SysopFlag, "X"); }}});
  // No PCBOARD.DAT lies beside this drop file, so the case can pass only through the variable,
  // which stays set until the end of the test.
  RunDropFileCases(kUsersSysFormat,
                   {{.name = "PCBDAT for USERS.SYS",
                     .fileName = "USERS.SYS",
                     .bytes = UsersSys(1499, 258),
                     .besideFiles = {{"PCBOARD.SYS", PcbSys()}, {"USERS", UsersFile()}},
                     .check = [](const CallRecord& c) { EXPECT_EQ(c.SysopFlag, "X"); }}});
}

// The readers take PCBDAT from the environment their context gives (start-up gives the
// platform's), not from the process's own.
TEST(PcboardSys, PcbDatComesFromTheContextsEnvironment) {
  ScratchDirectory scratch, elsewhere;
  elsewhere.Write("BOARD.DAT", PcbDat("-1"));
  scratch.Write("PCBOARD.SYS", PcbSys());
  scratch.Write("PCBOARD.DAT", PcbDat("0"));
  scratch.Write("USERS", UsersFile());
  unsetenv("PCBDAT");  // the process's own environment names none
  FakeClock clock;
  std::vector<std::string> asked;
  CallRecord call;
  call.DropFilePath = scratch.path() + "/PCBOARD.SYS";
  // The third member is the lookup the reader must use. It records each name it is asked for, and
  // names a file only for PCBDAT. It refers to local variables, so the context must not outlive
  // them.
  DropFileContext context{call, clock, [&](std::string_view name) {
                            asked.emplace_back(name);
                            return name == "PCBDAT" ? elsewhere.path() + "/BOARD.DAT" : "";
                          }};
  ReadPcboardSys(context);
  EXPECT_EQ(call.SysopFlag, "X");
  // Exactly one question, for this one name: a second lookup or another variable fails here.
  EXPECT_EQ(asked, std::vector<std::string>{"PCBDAT"});
}

// DropFileAbort is a different way out than RuntimeError: it carries a message and a waiting time
// instead of an error number and location. An empty connect speed gives an empty message.
TEST(PcboardSys, EndsAtOnceOnAnEmptyConnectSpeedOrAShortFile) {
  ScratchDirectory scratch;
  std::string empty = PcbSys();
  // Five blanks fill the connect-speed field exactly and trim to nothing. The USERS.SYS reader
  // takes the speed from the PCBOARD.SYS beside it, so this one change stops both readers.
  Put(empty, 18, "     ");
  scratch.Write("PCBOARD.SYS", empty);
  scratch.Write("PCBOARD.DAT", PcbDat());
  scratch.Write("USERS.SYS", UsersSys(1499, 258));
  FakeClock clock;
  for (const char* name : {"PCBOARD.SYS", "USERS.SYS"}) {
    CallRecord call;
    call.DropFilePath = scratch.path() + "/" + name;
    DropFileContext context{call, clock};
    try {
      std::string(name) == "USERS.SYS" ? ReadUsersSys(context) : ReadPcboardSys(context);
      ADD_FAILURE() << name << ": no abort";
    } catch (const DropFileAbort& abort) {
      EXPECT_EQ(abort.message, "") << name;
    }
  }
  // USERS.SYS beside a short PCBOARD.SYS, or none at all: the message and 4 seconds.
  for (bool present : {true, false}) {
    if (present) {
      scratch.Write("PCBOARD.SYS", PcbSys().substr(0, 100));
    } else {
      std::remove((scratch.path() + "/PCBOARD.SYS").c_str());
    }
    CallRecord call;
    call.DropFilePath = scratch.path() + "/USERS.SYS";
    DropFileContext context{call, clock};
    try {
      ReadUsersSys(context);
      ADD_FAILURE() << "no abort";
    } catch (const DropFileAbort& abort) {
      EXPECT_EQ(abort.message, "Error reading PCBOARD.SYS");
      EXPECT_EQ(abort.waitSeconds, 4);
    }
    // Opening the missing file must not leave an empty one behind, and the short one must not be
    // deleted.
    EXPECT_EQ(scratch.Exists("PCBOARD.SYS"), present);  // nothing is created
  }
}

// The users file PCBOARD.DAT names is the board's, and PCBOARD.DAT lies where others may write:
// the door reads the caller's record where the file holds it (zero bytes where it does not) and
// writes it back only into a file that is there and holds it. It never makes the file, nor makes
// it longer; the sysop is told of the write it skipped, and the drop files are written as usual.
TEST(PcboardSys, TheBoardsUsersFileIsNeverMadeNorGrown) {
  struct Case {
    const char* name;
    // No value and an empty string differ: without a value the file is not created at all.
    std::optional<std::string> users;  // the users file, or none
  };
  // Record 7 takes bytes 2400 to 2799. The last case ends at byte 2399, exactly where that record
  // would begin, so a write there would append to the file.
  const Case cases[] = {
      {"no users file", std::nullopt},
      {"a file of 32 bytes", std::string(32, 'r')},
      {"records 1 to 6, not the caller's 7", UsersFile().substr(0, 6 * 400)},
  };
  for (const char* kind : {"PCBOARD.SYS", "USERS.SYS"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind) + ", " + c.name);
      ScratchDirectory scratch;
      scratch.Write("PCBOARD.SYS", PcbSys());
      scratch.Write("PCBOARD.DAT", PcbDat());
      scratch.Write("USERS.SYS", UsersSys(1499, 258));
      if (c.users) scratch.Write("USERS", *c.users);
      FakeClock clock;
      CallRecord call;
      call.DropFilePath = scratch.path() + "/" + kind;
      std::vector<std::string> told;
      // The fourth member receives the lines meant for the sysop. Members are given by position,
      // so the usual environment lookup has to be named before it.
      DropFileContext context{call, clock, EnvironmentValue,
                              [&](std::string_view line) { told.emplace_back(line); }};
      const bool kindOne = std::string(kind) == "PCBOARD.SYS";
      kindOne ? ReadPcboardSys(context) : ReadUsersSys(context);
      EXPECT_EQ(scratch.Exists("USERS"), c.users.has_value()) << "the users file was made at start-up";
      // These two dates are kept as raw characters, so a record that is not there shows as six NUL
      // bytes and not as an empty string.
      EXPECT_EQ(call.LastScanDate, std::string(6, '\0'));
      EXPECT_EQ(call.ExpirationDate, std::string(6, '\0'));
      call.MinutesLeftNow = 17;
      // Changes a field that belongs to the caller's record, so the writer has something to put
      // into the users file and its refusal is really tested.
      call.City = "ELSEWHERE";
      kindOne ? WritePcboardSys(context) : WriteUsersSys(context);
      EXPECT_EQ(scratch.Exists("USERS"), c.users.has_value()) << "the users file was made at exit";
      if (c.users) {
        EXPECT_EQ(scratch.Read("USERS"), *c.users);
      }
      // One line for reading and writing together. ASSERT stops the test here, because the next
      // lines use told[0].
      ASSERT_EQ(told.size(), 1u);
      EXPECT_NE(told[0].find("users file USERS "), std::string::npos) << told[0];
      EXPECT_NE(told[0].find("not written back"), std::string::npos) << told[0];
      // Holds for both kinds, since the USERS.SYS writer also updates the PCBOARD.SYS beside it.
      // The skipped users file must not end the write-back early.
      EXPECT_EQ(scratch.Read("PCBOARD.SYS").substr(109, 2), Short(17)) << "PCBOARD.SYS was not written back";
    }
  }
}

// A PCBOARD.SYS that another user swapped for a link during the call, in a sticky node directory:
// the write-back refuses it (error 70) and the file the link points at stays as it was.
TEST(PcboardSys, AWriteBackNeverGoesThroughALinkAnotherUserPlanted) {
  ScratchDirectory scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 01777), 0);
  scratch.Write("PCBOARD.SYS", PcbSys());
  scratch.Write("PCBOARD.DAT", PcbDat());
  scratch.Write("USERS", UsersFile());
  ScratchDirectory elsewhere;
  const std::string secret = elsewhere.path() + "/secret";
  // Longer than the 128-byte record, so an in-place write through the link would land inside these
  // bytes and show in the last comparison.
  elsewhere.Write("secret", std::string(200, 's'));
  FakeClock clock;
  CallRecord call;
  call.DropFilePath = scratch.path() + "/PCBOARD.SYS";
  DropFileContext context{call, clock};
  // The read must come before the swap: it fills the call record from the real file, and only the
  // write-back meets the link.
  ReadPcboardSys(context);
  // The name must be free before a link can be made under it.
  std::remove((scratch.path() + "/PCBOARD.SYS").c_str());
  if (!LinkAsUser(65534, 65534, secret, scratch.path() + "/PCBOARD.SYS")) {
    GTEST_SKIP() << "a link of another user needs root to plant";
  }
  // Stays 0 when the writer throws nothing, so a write that went through fails the comparison with
  // kPermissionDenied.
  int refused = 0;
  try {
    WritePcboardSys(context);
  } catch (const RuntimeError& error) {
    refused = error.code;
  }
  EXPECT_EQ(refused, kPermissionDenied);
  EXPECT_EQ(elsewhere.Read("secret"), std::string(200, 's'));
}

// This kind spreads one call over three files: USERS.SYS, PCBOARD.SYS and the caller's record in
// the users file. The first case compares all three after the write-back; the later ones compare
// USERS.SYS alone.
TEST(UsersSys, ReadsBothRecordLengthsAndWritesBackInPlace) {
  // The write-back of USERS.SYS: clock 21:07, security 22, 10 minutes deducted, expiry day 35063.
  auto usersSysWritten = [](std::string r) {
    // The input has 0 here; the writer must leave 1.
    r[39] = 1;
    Put(r, 134, "21:07 ");
    Put(r, 145, Short(22));
    // The 20 minutes of elapsed time that were read plus the 10 deducted in the call.
    Put(r, 220, Short(30));
    // The expiry date 951231 from the users file as a day number. It is above 32767, so the two
    // bytes have to be taken as unsigned.
    Put(r, 222, Short(35063));
    return r;
  };
  auto change = [](CallRecord& c) {
    c.SecurityLevel = 22;
    c.MinutesDeducted = 10;
    c.MinutesLeftNow = 17;
    c.MinutesUsed = 9;
  };
  std::string pcbWritten = PcbSys();
  Put(pcbWritten, 109, Short(17));
  Put(pcbWritten, 54, Short(9));
  std::string users = UsersFile();
  users[2400 + 107] = 22;
  // City and expert mode in the users file are overwritten with what USERS.SYS said: mixed case
  // padded with blanks to 24 bytes, and Y in place of N.
  Put(users, 2400 + 25, "Springfield, OR         ");
  Put(users, 2400 + 98, "Y");

  RunDropFileCases(kUsersSysFormat, {
      {.name = "version 1499: 258 bytes",
       .fileName = "USERS.SYS",
       .bytes = UsersSys(1499, 258),
       .besideFiles = {{"PCBOARD.SYS", PcbSys()}, {"PCBOARD.DAT", PcbDat()}, {"USERS", UsersFile()}},
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.DropFileKind, kUsersSys);
             EXPECT_EQ(c.UsersSysVersion, 1499);
             EXPECT_EQ(c.UserName, "Jane Doe");
             EXPECT_EQ(c.City, "Springfield, OR");
             EXPECT_EQ(c.Password, "SECRET");
             EXPECT_EQ(c.DataPhone, "503-555-0100");
             // Comes from the byte 1 at offset 140 of USERS.SYS, not from the N in the users file.
             EXPECT_EQ(c.ExpertMode, "Y");
             EXPECT_EQ(c.DefaultProtocol, "Z");
             EXPECT_EQ(c.SecurityLevel, 20);
             EXPECT_EQ(c.TimesOn, 12);
             EXPECT_EQ(c.PageLength, 24);
             EXPECT_EQ(c.UserComment, "LIKES PUZZLE");
             EXPECT_EQ(c.ElapsedTimeOn, 20);
             EXPECT_EQ(c.CallerAlias, "");
             EXPECT_EQ(c.LastDateOn, "12-31-94");  // kind 2 takes the dates from the users file
             EXPECT_EQ(c.ExpirationDate, "951231");
             EXPECT_EQ(c.Password, "SECRET");
             EXPECT_EQ(c.LanguageExt, "");  // not read in this kind
           },
       .beforeWrite = change,
       .written = usersSysWritten(UsersSys(1499, 258)),
       .writtenBeside = {{"PCBOARD.SYS", pcbWritten}, {"USERS", users}}},
      {.name = "version 1500: 285 bytes, marker A reads the alias",
       .fileName = "USERS.SYS",
       .bytes = UsersSys(1500, 285, 'A'),
       .besideFiles = {{"PCBOARD.SYS", PcbSys()}, {"PCBOARD.DAT", PcbDat()}, {"USERS", UsersFile()}},
       .check = [](const CallRecord& c) { EXPECT_EQ(c.CallerAlias, "JaneDoe"); },
       .beforeWrite = change,
       .written = usersSysWritten(UsersSys(1500, 285, 'A'))},  // the alias's NUL padding stays
      {.name = "version 1500: a changed alias is written blank-padded",
       .fileName = "USERS.SYS",
       .bytes = UsersSys(1500, 285, 'A'),
       .besideFiles = {{"PCBOARD.SYS", PcbSys()}, {"PCBOARD.DAT", PcbDat()}, {"USERS", UsersFile()}},
       .beforeWrite =
           [&](CallRecord& c) {
             // Applies the shared changes first, so that the output differs from usersSysWritten
             // in the alias alone.
             change(c);
             c.CallerAlias = "Jane";
           },
       .written = [&] {
         std::string r = usersSysWritten(UsersSys(1500, 285, 'A'));
         // 4 + 22 fills the 26 bytes of the alias field, so nothing of the longer "JaneDoe" is
         // left behind.
         Put(r, 259, std::string("Jane") + std::string(22, ' '));
         return r;
       }()},
      {.name = "version 1500: a NUL marker still reads the alias",
       .fileName = "USERS.SYS",
       .bytes = UsersSys(1500, 285, '\0'),
       .besideFiles = {{"PCBOARD.SYS", PcbSys()}, {"PCBOARD.DAT", PcbDat()}, {"USERS", UsersFile()}},
       .check = [](const CallRecord& c) { EXPECT_EQ(c.CallerAlias, "JaneDoe"); }},
      {.name = "version 1500: marker 0 means no alias; an empty expiry is day 0",
       .fileName = "USERS.SYS",
       .bytes = UsersSys(1500, 285, '0'),
       .besideFiles = {{"PCBOARD.SYS", PcbSys()}, {"PCBOARD.DAT", PcbDat()}, {"USERS", UsersFile()}},
       .check = [](const CallRecord& c) { EXPECT_EQ(c.CallerAlias, ""); },
       .beforeWrite =
           [&](CallRecord& c) {
             change(c);
             // Six blanks stand for no expiry date. The expected bytes at 222 are then 0 in place
             // of 35063.
             c.ExpirationDate = "      ";
           },
       .written = [&] {
         std::string r = usersSysWritten(UsersSys(1500, 285, '0'));
         Put(r, 222, Short(0));  // the unused alias behind marker 0 stays as the board left it
         return r;
       }()},
      {.name = "version 1530 in 258 bytes stays 258 bytes",
       .fileName = "USERS.SYS",
       .bytes = UsersSys(1530, 258),
       .besideFiles = {{"PCBOARD.SYS", PcbSys()}, {"PCBOARD.DAT", PcbDat()}, {"USERS", UsersFile()}},
       .beforeWrite = change,
       .written = usersSysWritten(UsersSys(1530, 258))},
      {.name = "USERS.SYS shorter than a record",
       .fileName = "USERS.SYS",
       .bytes = UsersSys(1499, 258).substr(0, 200),
       .besideFiles = {{"PCBOARD.SYS", PcbSys()}, {"PCBOARD.DAT", PcbDat()}, {"USERS", UsersFile()}},
       .readError = ExpectedError{62, 50}},
      {.name = "missing USERS.SYS", .fileName = "USERS.SYS", .absent = true, .readError = ExpectedError{53, 50}},
  });
}

// The month offsets are those of an ordinary year: February 29 counts 31 + 29 = 60 and March 1
// counts 59 + 1 = 60, so both give 35124. Within 1995 the numbers run from 34699 to 34699 + 364 =
// 35063, the expiry day used above.
TEST(UsersSys, DayNumberHasNoLeapDay) {
  EXPECT_EQ(DayNumber(1996, 2, 29), 35124);
  EXPECT_EQ(DayNumber(1996, 3, 1), 35124);
  EXPECT_EQ(DayNumber(1995, 1, 1), 34699);
  EXPECT_EQ(DayNumber(1995, 12, 31), 35063);
  EXPECT_EQ(DayNumber(1995, 13, 1), 34699);  // a month outside 1..12 has no offset
}

// No reader runs here, so the test sets the kind itself. The whole file name is replaced and the
// directory kept, and the blank after the first path must not end up in the result.
TEST(PcboardSys, FindPcboardDatDerivesThePathPerKind) {
  CallRecord call;
  call.DropFilePath = "C:\\PCB\\PCBOARD.SYS ";
  call.DropFileKind = kPcboardSys;
  EXPECT_EQ(FindPcboardDat(call), "C:\\PCB\\PCBOARD.DAT");
  call.DropFilePath = "C:\\PCB\\USERS.SYS";
  call.DropFileKind = kUsersSys;
  EXPECT_EQ(FindPcboardDat(call), "C:\\PCB\\PCBOARD.DAT");
}

}  // namespace
}  // namespace lintelkit::testing

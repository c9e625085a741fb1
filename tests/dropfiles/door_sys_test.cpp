// DOOR.SYS and USERINFO.DAT through the shared checker, real boards' files, and the atomic text write-back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "text/blanks_and_case.h"
#include "dropfiles/drop_files.h"
#include "platform/dos_path.h"
#include "tests/dropfiles/drop_file_checker.h"

namespace lintelkit {
namespace {

using testing::CrLfLines;
using testing::DropFileCase;
using testing::DropFileFormat;
using testing::FormatOfKind;
using testing::ExpectedError;
using testing::LfLines;
using testing::ReadFixture;
using testing::RunDropFileCase;
using testing::RunDropFileCases;

// Tests how DOOR.SYS and USERINFO.DAT are read into a CallRecord and written back, mostly as
// tables of cases for the shared checker. The helpers build a full file and the text expected
// after the write, and a case usually alters a line or two in both. Later tests call the common
// parts directly: the line reader, the table of writers, the size limit, the error location and
// the file replacement. The last ones make a write fail and look at what is left in the directory.
const DropFileFormat kDoorSysFormat = FormatOfKind(kDoorSys);
// USERINFO.DAT has its own format, but its cases also need a DOOR.SYS beside it, which its reader
// takes in first.
const DropFileFormat kUserInfoFormat = FormatOfKind(kUserInfoDat);

// A complete DOOR.SYS as a DOS board writes it.
std::vector<std::string> FullDoorSys() {
  return {"COM2:",       "19200",        "8",          "3",
          "38400",       "Y",            "N",          "Y",
          "N",           "John Doe",     "Springfield, OR", "503-555-0100",
          "503-555-0101", "SECRET",      "50",         "12",
          "01/31/95",    "2700",         "45",         "GR",
          "24",          "N",            "1,2,3",      " 5",
          "12/31/99",    "7",            "Z",          "3",
          "5",           "100",          "10240",      "04/15/70",
          "C:\\BBS\\",   "C:\\BBS\\GEN\\", "Sys Op",   "JDoe",
          "00:00",       "Y",            "N",          "Y",
          "15",          "0",            "01/30/95",   "19:30",
          "18:05",       "10",           "2",          "150",
          "420",         "a comment",    "3",          "4"};
}

// What the door writes back for FullDoorSys when 17 minutes are left.
std::vector<std::string> FullDoorSysWritten() {
  std::vector<std::string> lines = FullDoorSys();
  lines[16] = "01-31-95";  // line 17: dashes
  lines[18] = "17";        // line 19: the minutes left at exit
  lines[23] = "5";         // line 24: leading blanks removed
  return lines;
}

// Takes the line number as the format counts it, from 1, and does not check it against the size.
// The list comes by value, so the caller's copy is unchanged and calls can be nested to alter
// several lines.
std::vector<std::string> With(std::vector<std::string> lines, int lineNumber, const std::string& text) {
  lines[static_cast<size_t>(lineNumber - 1)] = text;
  return lines;
}

// Lines as a board that mixes line ends writes them: CR LF, LF alone on lines 11-20, and LF
// alone after the last line.
std::string MixedEndLines(const std::vector<std::string>& lines) {
  std::string bytes;
  // n is the line number itself. With 52 lines, 1 to 10 and 21 to 51 end in CR LF, and 11 to 20
  // and 52 in LF alone.
  for (size_t n = 1; n <= lines.size(); ++n)
    bytes += lines[n - 1] + ((n > 10 && n <= 20) || n == lines.size() ? "\n" : "\r\n");
  return bytes;
}

// Cuts the list to its first count lines; a count above the size would add empty lines instead.
std::vector<std::string> FirstLines(std::vector<std::string> lines, size_t count) {
  lines.resize(count);
  return lines;
}

void SeventeenMinutesLeft(CallRecord& call) { call.MinutesLeftNow = 17; }

TEST(DoorSys, TableCases) {
  const std::vector<std::string> full = FullDoorSys();
  const std::vector<std::string> written = FullDoorSysWritten();
  RunDropFileCases(kDoorSysFormat, {
      {.name = "complete file, COM2: at 19200",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(full),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.DropFileKind, kDoorSys);
             EXPECT_EQ(c.ComPortText, "COM2:");
             EXPECT_EQ(c.ComPort, 2);
             EXPECT_EQ(c.ConnectSpeed, "19200");
             EXPECT_EQ(c.DoorSysSpeedText, "19200");
             EXPECT_EQ(c.LocalMode, 0);
             EXPECT_EQ(c.DataBits, 8);
             EXPECT_EQ(c.NodeNumber, 3);
             EXPECT_EQ(c.PortSpeed, "38400");
             EXPECT_EQ(c.ScreenDisplay, -1);
             EXPECT_EQ(c.PrinterOn, 0);
             EXPECT_EQ(c.PageBell, -1);
             EXPECT_EQ(c.CallerAlarm, 0);
             EXPECT_EQ(c.UserName, "John Doe");
             EXPECT_EQ(c.City, "Springfield, OR");
             EXPECT_EQ(c.Password, "SECRET");
             EXPECT_EQ(c.SecurityLevel, 50);
             EXPECT_EQ(c.TimesOn, 12);
             // Slashes become dashes already on reading, so the writer has only to put this field
             // back.
             EXPECT_EQ(c.LastDateOn, "01-31-95");
             EXPECT_EQ(c.SecondsLeftText, "2700");
             EXPECT_EQ(c.MinutesLeft, 45);
             EXPECT_EQ(c.GraphicsText, "GR");
             EXPECT_EQ(c.ColorEnabled, -1);
             EXPECT_EQ(c.PageLength, 24);
             EXPECT_EQ(c.ConferencesText, "1,2,3");
             EXPECT_EQ(c.CurrentConference, "5");
             EXPECT_EQ(c.UserRecordNumber, 7);
             // Only record number 1 marks the sysop; this caller is record 7.
             EXPECT_EQ(c.IsSysop, 0);
             EXPECT_EQ(c.MaxDailyDownloadK, 10240);
             EXPECT_EQ(c.MainDirPath, "C:\\BBS\\");
             EXPECT_EQ(c.DoorSysSysopName, "Sys Op");
             EXPECT_EQ(c.CallerAlias, "JDoe");
             EXPECT_EQ(c.ErrorCorrecting, 1);
             EXPECT_EQ(c.DefaultColor, 15);
             EXPECT_EQ(c.LogonTime, "19:30");
             // The logon time as minutes since midnight: 19 * 60 + 30 = 1170.
             EXPECT_EQ(c.LogonMinute, 19 * 60 + 30);
             EXPECT_EQ(c.MaxDailyFiles, 10);
             EXPECT_EQ(c.TotalKDownloaded, 420);
             EXPECT_EQ(c.UserComment, "a comment");
             EXPECT_EQ(c.DoorsOpened, 3);
             EXPECT_EQ(c.MessagesLeft, 4);
             EXPECT_EQ(c.dropFile.text.lineEnd, "\r\n");
             // A COM port leaves both of the other links unused: no socket and no standard
             // input/output.
             EXPECT_EQ(c.SocketHandle, -1);
             EXPECT_EQ(c.UseStdio, 0);
           },
       .beforeWrite = SeventeenMinutesLeft,
       .written = CrLfLines(written)},
      {.name = "LF line ends are kept",
       .fileName = "DOOR.SYS",
       .bytes = LfLines(full),
       .check = [](const CallRecord& c) { EXPECT_EQ(c.dropFile.text.lineEnd, "\n"); },
       .beforeWrite = SeventeenMinutesLeft,
       .written = LfLines(written)},
      {.name = "each line keeps its own end: mixed ends, a last line without CR",
       .fileName = "DOOR.SYS",
       .bytes = MixedEndLines(full),
       .beforeWrite = SeventeenMinutesLeft,
       .written = MixedEndLines(written)},
      {.name = "LOCAL in line 1 (any case)",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(full, 1, "local")),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.ComPortText, "COM0:");
             EXPECT_EQ(c.ComPort, 0);
             EXPECT_EQ(c.LocalMode, 1);
             EXPECT_EQ(c.ConnectSpeed, "LOCAL");
           },
       .beforeWrite = SeventeenMinutesLeft,
       .written = CrLfLines(With(With(written, 1, "COM0:"), 2, "LOCAL"))},
      {.name = "COM16: is out of range: local",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(full, 1, "COM16:")),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.ComPort, 0);
             EXPECT_EQ(c.LocalMode, 1);
             EXPECT_EQ(c.ConnectSpeed, "LOCAL");
           },
       .beforeWrite = SeventeenMinutesLeft,
       .written = CrLfLines(With(With(written, 1, "COM16:"), 2, "LOCAL"))},
      {.name = "COM15: is the last port",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(full, 1, "COM15:")),
       .check = [](const CallRecord& c) { EXPECT_EQ(c.ComPort, 15); }},
      {.name = "a Linux board's socket",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(full, 1, "COM0:SOCKET7")),
       .check =
           [](const CallRecord& c) {
             // The digits after SOCKET are the descriptor. ComPort is 0 as in a local call, so
             // LocalMode has to be judged by the socket as well.
             EXPECT_EQ(c.SocketHandle, 7);
             EXPECT_EQ(c.UseStdio, 0);
             EXPECT_EQ(c.ComPort, 0);
             EXPECT_EQ(c.LocalMode, 0);
             EXPECT_EQ(c.ConnectSpeed, "19200");
           },
       .beforeWrite = SeventeenMinutesLeft,
       .written = CrLfLines(With(written, 1, "COM0:SOCKET7"))},
      {.name = "a Linux board's standard input and output",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(full, 1, "com0:stdio")),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.UseStdio, 1);
             EXPECT_EQ(c.SocketHandle, -1);
             EXPECT_EQ(c.LocalMode, 0);
             EXPECT_EQ(c.ConnectSpeed, "19200");
           },
       .beforeWrite = SeventeenMinutesLeft,
       .written = CrLfLines(With(written, 1, "com0:stdio"))},
      {.name = "COM0:SOCKET without a number is a local call",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(full, 1, "COM0:SOCKET")),
       .check =
           [](const CallRecord& c) {
             // With no digits there is no descriptor to use, and the call falls back to local
             // instead of guessing one.
             EXPECT_EQ(c.SocketHandle, -1);
             EXPECT_EQ(c.LocalMode, 1);
           }},
      {.name = "gr in lower case is colour",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(full, 20, "gr")),
       .check =
           [](const CallRecord& c) {
             // The field is upper-cased on reading, so the file gets GR back where the board wrote
             // gr.
             EXPECT_EQ(c.GraphicsText, "GR");
             EXPECT_EQ(c.ColorEnabled, -1);
           },
       .beforeWrite = SeventeenMinutesLeft,
       .written = CrLfLines(written)},
      {.name = "NG is no colour",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(full, 20, "NG")),
       .check = [](const CallRecord& c) { EXPECT_EQ(c.ColorEnabled, 0); }},
      {.name = "RIP is colour",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(full, 20, "RIP")),
       .check = [](const CallRecord& c) { EXPECT_EQ(c.ColorEnabled, -1); }},
      {.name = "record 1 is the sysop",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(full, 26, "1")),
       .check = [](const CallRecord& c) { EXPECT_EQ(c.IsSysop, 1); }},
      {.name = "31 lines are written back as 32",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(FirstLines(full, 31)),
       .beforeWrite = SeventeenMinutesLeft,
       .written = CrLfLines(With(FirstLines(written, 32), 32, ""))},
      {.name = "empty line 33: 32 lines even though 34 to 52 were there",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(full, 33, "")),
       .beforeWrite = SeventeenMinutesLeft,
       .written = CrLfLines(FirstLines(written, 32))},
      {.name = "empty line 34: 33 lines",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(full, 34, "")),
       .beforeWrite = SeventeenMinutesLeft,
       .written = CrLfLines(FirstLines(written, 33))},
      {.name = "dates with four-digit years, dashes, one digit, none, or no date at all",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(full, 17, "08/20/2026")),
       .check = [](const CallRecord& c) { EXPECT_EQ(c.LastDateOn, "08-20-26"); },
       .beforeWrite = SeventeenMinutesLeft,
       .written = CrLfLines(With(written, 17, "08-20-26"))},
      {.name = "date 8-5-26",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(full, 17, "8-5-26")),
       .check = [](const CallRecord& c) { EXPECT_EQ(c.LastDateOn, "08-05-26"); }},
      {.name = "empty date stays empty",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(full, 17, "")),
       .check = [](const CallRecord& c) { EXPECT_EQ(c.LastDateOn, ""); },
       .beforeWrite = SeventeenMinutesLeft,
       .written = CrLfLines(With(written, 17, ""))},
      {.name = "no date is kept as it was",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(full, 17, "never")),
       .check = [](const CallRecord& c) { EXPECT_EQ(c.LastDateOn, "never"); }},
      {.name = "numbers with blanks and without digits",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(With(full, 15, "  255  "), 19, "N/A")),
       .check =
           [](const CallRecord& c) {
             // Blanks around a number are ignored, and the file gets the bare 255 back.
             EXPECT_EQ(c.SecurityLevel, 255);
             // N/A holds no digits and reads as 0 rather than raising an error.
             EXPECT_EQ(c.MinutesLeft, 0);
           },
       .beforeWrite = SeventeenMinutesLeft,
       .written = CrLfLines(With(written, 15, "255"))},
      {.name = "blank-padded text lines go back as they were unless changed",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(With(full, 23, "          "), 10, "  John Doe ")),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.ConferencesText, "");
             EXPECT_EQ(c.UserName, "John Doe");
           },
       .beforeWrite =
           [](CallRecord& c) {
             c.MinutesLeftNow = 17;
             // A changed name replaces the whole line, padding included; with the old value kept,
             // the padding would have come back.
             c.UserName = "Jon Doe";
           },
       .written = CrLfLines(With(With(written, 23, "          "), 10, "Jon Doe"))},
      {.name = "no logon time: the clock's",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(With(full, 44, "")),
       .setup = [](CallRecord&, FakeClock& clock, const testing::ScratchDirectory&) {
         // Set to 9:05:59 to show that the seconds are cut off and not rounded up to 09:06.
         clock.Set(2026, 8, 22, 9, 5, 59);
       },
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.LogonTime, "09:05");
             EXPECT_EQ(c.LogonMinute, 9 * 60 + 5);
           },
       .beforeWrite = SeventeenMinutesLeft,
       .written = CrLfLines(With(written, 44, "09:05"))},
      {.name = "longer files: the lines after 52 are not read and go back as they were",
       .fileName = "DOOR.SYS",
       .bytes = CrLfLines(full) + "extra\r\nlines\r\n",
       .beforeWrite = SeventeenMinutesLeft,
       .written = CrLfLines(written) + "extra\r\nlines\r\n"},
      {.name = "lines behind 52 keep their place when line 33 is empty",
       .fileName = "DOOR.SYS",
       .bytes = [&] {
         std::vector<std::string> lines = full;
         lines[32] = "";
         return CrLfLines(lines) + "extra\r\n";
       }(),
       .beforeWrite = SeventeenMinutesLeft,
       .written = [&] {
         std::vector<std::string> lines = written;
         lines[32] = "";
         return CrLfLines(lines) + "extra\r\n";
       }()},
      {.name = "a Ctrl-Z inside a field is a byte of it: the lines after it are read and kept",
       .fileName = "DOOR.SYS",
       .bytes = [&] {
         std::vector<std::string> lines = full;
         // The blank after \x1A also ends the escape in the literal, so the byte is 0x1A and the O
         // is not drawn into it.
         lines[10] = "Springfield\x1A OR";
         // Two more Ctrl-Z bytes close the file. They are padding, so the expected text below ends
         // without them.
         return CrLfLines(lines) + "\x1A\x1A";
       }(),
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.City, "Springfield\x1A OR");
             EXPECT_EQ(c.SecurityLevel, 50);
             EXPECT_EQ(c.MinutesLeft, 45);
           },
       .beforeWrite = SeventeenMinutesLeft,
       .written = [&] {
         std::vector<std::string> lines = written;
         lines[10] = "Springfield\x1A OR";
         return CrLfLines(lines);
       }()},
      {.name = "empty file reads as a local call and writes 32 safe lines",
       .fileName = "DOOR.SYS",
       .bytes = "",
       .check =
           [](const CallRecord& c) {
             // With no lines at all there is neither port nor socket, which makes the call local.
             // Numbers then go back as 0 and switches as N, so the board still finds 32 lines of
             // the right kind.
             EXPECT_EQ(c.LocalMode, 1);
             EXPECT_EQ(c.UserName, "");
             // A file without any line end gives nothing to copy, so CR LF is used.
             EXPECT_EQ(c.dropFile.text.lineEnd, "\r\n");
           },
       .beforeWrite = SeventeenMinutesLeft,
       .written = CrLfLines({"",  "LOCAL", "0", "0", "",  "N", "N", "N", "N", "",  "",
                             "",  "",      "",  "0", "0", "",  "",  "17", "",  "0", "",
                             "",  "",      "",  "0", "",  "0", "0", "0", "0", ""})},
      {.name = "binary bytes: NUL dropped, 0x1A with only padding behind it ends the text",
       .fileName = "DOOR.SYS",
       .bytes = std::string("\x01\x02\xFF\r\n\0\x1A\0\x1A", 9),
       .check = [](const CallRecord& c) { EXPECT_EQ(c.ComPortText, "\x01\x02\xFF"); },
       .beforeWrite = SeventeenMinutesLeft,
       .written = CrLfLines({"\x01\x02\xFF", "LOCAL", "0", "0", "", "N", "N", "N", "N", "", "",
                             "", "", "", "0", "0", "", "", "17", "", "0", "",
                             "", "", "", "0", "", "0", "0", "0", "0", ""})},
      {.name = "missing DOOR.SYS",
       .fileName = "DOOR.SYS",
       .absent = true,
       .readError = ExpectedError{kFileNotFound, kLocationDoorSys}},
  });
}

// Real boards' files: read without error, and written back unchanged but for what the door
// owns (line 17's dashes and line 19's minutes).
TEST(DoorSys, RealBoardsFilesGoBackUnchanged) {
  // One board's file: path is where the fixture lies, name the file name it gets in the test, and
  // the rest what reading it should give.
  struct Fixture {
    std::string path, name;
    int16_t minutesLeft;
    std::string comPortText, userName;
  };
  const std::string root = std::string(TEST_SOURCE_DIR) + "/tests/fixtures/peer-dropfiles/";
  // The two differ where boards do: the name in upper or lower case, the port with or without its
  // colon, and 45 or 44 minutes.
  for (const Fixture& f : {Fixture{root + "synchronet-linux-native/DOOR.SYS", "DOOR.SYS", 45, "COM1:", "JaneDoe"},
                           Fixture{root + "wwiv/door.sys", "door.sys", 44, "COM1", "Jane Doe"}}) {
    const std::string original = ReadFixture(f.path);
    // An empty fixture would make the comparison worthless, so the test stops here with the path.
    ASSERT_FALSE(original.empty()) << f.path;
    std::string expected = original;
    const size_t date = expected.find("08/20/26");
    // Checked before the replace below, which throws when its position is npos.
    ASSERT_NE(date, std::string::npos);
    // Old and new date are both eight characters long, so the rest of the file keeps its place.
    expected.replace(date, 8, "08-20-26");
    const int16_t minutesLeft = f.minutesLeft;
    const std::string comPortText = f.comPortText, userName = f.userName;
    RunDropFileCase(kDoorSysFormat, {.name = f.path,
                               .fileName = f.name,
                               .bytes = original,
                               .check =
                                   [&](const CallRecord& c) {
                                     EXPECT_EQ(c.ComPortText, comPortText);
                                     EXPECT_EQ(c.ComPort, 1);
                                     EXPECT_EQ(c.ConnectSpeed, "38400");
                                     EXPECT_EQ(c.UserName, userName);
                                     EXPECT_EQ(c.MinutesLeft, minutesLeft);
                                     EXPECT_EQ(c.NodeNumber, 2);
                                     EXPECT_EQ(c.ColorEnabled, -1);
                                     EXPECT_EQ(c.LastDateOn, "08-20-26");
                                     EXPECT_EQ(c.dropFile.text.lineEnd, "\n");
                                   },
                               .beforeWrite = [&](CallRecord& c) { c.MinutesLeftNow = minutesLeft; },
                               .written = expected});
  }
}

std::vector<std::string> FullUserInfo() {
  return {"Jane Roe", "14400", "line 3", "ANSI", "Y", "20:15:00 extra", "line 7", "30", "line 9",
          "10", "11", "line 12", "13", "line 14", "JRoe", "line 16", "100000", "-5", "03/01/95"};
}

// The reader takes DOOR.SYS first and then lays USERINFO.DAT over it, so a field that only
// DOOR.SYS has survives. Only USERINFO.DAT is written; writtenBeside checks that DOOR.SYS keeps
// its bytes.
TEST(UserInfoDat, ReadBesideItsDoorSys) {
  const std::vector<std::string> userInfo = FullUserInfo();
  const std::string doorSys = CrLfLines(FullDoorSys());
  std::vector<std::string> written = With(userInfo, 8, "12");
  RunDropFileCases(kUserInfoFormat, {
      {.name = "complete USERINFO.DAT",
       .fileName = "USERINFO.DAT",
       .bytes = CrLfLines(userInfo),
       .besideFiles = {{"DOOR.SYS", doorSys}},
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.DropFileKind, kUserInfoDat);
             // Reading the other file must not leave its path in the call, as the writer goes by
             // this one.
             EXPECT_TRUE(c.DropFilePath.ends_with("/USERINFO.DAT")) << c.DropFilePath;
             EXPECT_EQ(c.UserName, "Jane Roe");
             EXPECT_EQ(c.City, "Springfield, OR");  // from DOOR.SYS
             EXPECT_EQ(c.ConnectSpeed, "14400");
             EXPECT_EQ(c.ErrorCorrecting, 1);
             // Only hours and minutes are taken from "20:15:00 extra", and they replace the 19:30
             // of DOOR.SYS.
             EXPECT_EQ(c.LogonTime, "20:15");
             EXPECT_EQ(c.LogonMinute, 20 * 60 + 15);
             EXPECT_EQ(c.MinutesLeft, 30);
             EXPECT_EQ(c.UserInfoLine13, 13);
             EXPECT_EQ(c.CallerAlias, "JRoe");
             EXPECT_EQ(c.UserInfoLine17, 100000);
             EXPECT_EQ(c.UserInfoLine18, -5);
             EXPECT_EQ(c.LastScanDate, "03/01/95");
           },
       .beforeWrite = [](CallRecord& c) { c.MinutesLeftNow = 12; },
       .written = CrLfLines(written),
       .writtenBeside = {{"DOOR.SYS", doorSys}}},
      {.name = "lower-case names, LF line ends, a short file",
       .fileName = "userinfo.dat",
       .bytes = LfLines({"Jane Roe", "LOCAL", "", "", "N", ""}),
       .besideFiles = {{"door.sys", LfLines(FullDoorSys())}},
       .check =
           [](const CallRecord& c) {
             EXPECT_EQ(c.LogonTime, "19:30");  // an empty line 6 keeps DOOR.SYS's time
             EXPECT_EQ(c.ErrorCorrecting, 0);
             EXPECT_EQ(c.dropFile.text.lineEnd, "\n");
           },
       .beforeWrite = [](CallRecord& c) { c.MinutesLeftNow = 9; },
       .written = LfLines({"Jane Roe", "LOCAL", "", "", "N", "", "", "9", "", "0", "0", "", "0", "",
                           "", "", "0", "0", ""}),
       .writtenBeside = {{"door.sys", LfLines(FullDoorSys())}}},
      {.name = "no DOOR.SYS beside it fails at DOOR.SYS's location",
       .fileName = "USERINFO.DAT",
       .bytes = CrLfLines(userInfo),
       .readError = ExpectedError{kFileNotFound, kLocationDoorSys}},
      {.name = "no USERINFO.DAT",
       .fileName = "USERINFO.DAT",
       .absent = true,
       .besideFiles = {{"DOOR.SYS", doorSys}},
       .readError = ExpectedError{kFileNotFound, kLocationUserInfo}},
  });
}

TEST(DropFileCommon, ReadLineArrayAndWriterTable) {
  testing::ScratchDirectory scratch;
  // Two lines only, the first with blanks on both sides, so one file shows trimming, a missing
  // third line and a shorter count.
  scratch.Write("X.TXT", "  a  \r\nb\r\n");
  CallRecord call;
  call.DropFilePath = scratch.path() + "/X.TXT";
  const std::vector<std::string> trimmed = ReadLineArray(call, 99, 3, true);
  // Element 0 is an unused empty string, so that element n is line n; the third line asked for is
  // not in the file and comes back empty.
  EXPECT_EQ(trimmed, (std::vector<std::string>{"", "a", "b", ""}));
  EXPECT_EQ(ReadLineArray(call, 99, 1, false), (std::vector<std::string>{"", "  a  "}));
  // A missing file is named as the sysop spelled it before the settings were upper-cased.
  RememberSpelling(scratch.path() + "/node1/door.sys");
  // The upper-cased path is what the call carries, while the message below has to show the
  // remembered spelling.
  call.DropFilePath = UpperCase(scratch.path() + "/NODE1/DOOR.SYS");
  try {
    ReadLineArray(call, 99, 3, true);
    ADD_FAILURE() << "no error for a missing file";
  } catch (const MissingDropFile& error) {
    EXPECT_EQ(error.code, kFileNotFound);
    // 99 is the location passed to the reader; the error carries it on, so the caller's number
    // tells which reader failed.
    EXPECT_EQ(error.location, 99);
    EXPECT_EQ(std::string(error.what()),
              "cannot open " + scratch.path() + "/node1/door.sys: No such file or directory");
  }
  // The spellings are kept outside the call record, so they are cleared here lest they reach later
  // tests.
  ForgetSpellingsAndDirectories();

  EXPECT_EQ(WriterFor(kDoorSys), &WriteDoorSys);
  EXPECT_EQ(WriterFor(kUserInfoDat), &WriteUserInfoDat);
  EXPECT_EQ(WriterFor(kPcboardSys), &WritePcboardSys);
  EXPECT_EQ(WriterFor(kDoor32Sys), &WriteDoor32Sys);
  // A kind without a writer gives a null pointer, which a caller has to test before calling it.
  // The same holds for no drop file and for the number 5.
  EXPECT_EQ(WriterFor(kGtUserBbs), nullptr);
  EXPECT_EQ(WriterFor(kNoDropFile), nullptr);
  EXPECT_EQ(WriterFor(5), nullptr);
}

// A drop file (or PCBOARD.DAT) larger than any board writes is refused with error 7 before it
// is read into memory, by every reader, at the reader's location; 1 MiB is still read.
TEST(DropFileCommon, AFileLargerThanAnyBoardWritesIsRefused) {
  // Each line is 14 letters plus CR LF, 16 bytes. At a bound of 1 MiB that is 65536 lines or
  // 1048576 bytes, and the last "x" makes it one byte too many.
  const std::string huge = CrLfLines(std::vector<std::string>(kDropFileBytesMost / 16, std::string(14, 'x'))) + "x";
  for (const DropFileFormatRow& row : DropFileFormats()) {
    if (row.kind == kUserInfoDat) continue;  // it reads the DOOR.SYS beside it first
    // Adds the file name to a failure message, since the same checks run for every format in the
    // loop.
    SCOPED_TRACE(row.fileName);
    testing::ScratchDirectory scratch;
    // For these two kinds the oversized file is PCBOARD.DAT, and the record files only need to be
    // good enough for the reader to get that far.
    const bool binary = row.kind == kPcboardSys || row.kind == kUsersSys;
    if (binary) {
      // The binary files are read a record at a time; PCBOARD.DAT beside them is text.
      std::string pcbSys(128, ' ');
      pcbSys.replace(18, 5, "38400");
      // The length 2 is given because the second byte is zero; without it the string would end
      // after the first.
      pcbSys.replace(23, 2, std::string("\x01\x00", 2));
      scratch.Write("PCBOARD.SYS", pcbSys);
      scratch.Write("USERS.SYS", std::string(258, '\0'));
      scratch.Write("PCBOARD.DAT", huge);
    } else {
      scratch.Write(row.fileName, huge);
    }
    FakeClock clock;
    CallRecord call;
    call.DropFilePath = scratch.path() + "/" + row.fileName;
    DropFileContext context{call, clock};
    // Zeros stand for no error, so a reader that accepts the file fails the two checks below
    // instead of passing unseen.
    int code = 0, location = 0;
    try {
      row.read(context);
    } catch (const RuntimeError& error) {
      code = error.code;
      location = error.location;
    }
    EXPECT_EQ(code, kOutOfMemory);
    // The location comes from the format's own row, so the refusal must be reported under the
    // reader that was called.
    EXPECT_EQ(location, row.location);
  }
  // At the bound the file is read.
  testing::ScratchDirectory scratch;
  // Cutting off the extra byte leaves exactly the bound, which shows that the limit itself is
  // still allowed.
  scratch.Write("DOOR.SYS", huge.substr(0, static_cast<size_t>(kDropFileBytesMost)));
  CallRecord call;
  call.DropFilePath = scratch.path() + "/DOOR.SYS";
  // Element 1 is the first line; only 52 of the many lines are asked for.
  EXPECT_EQ(ReadLineArray(call, kLocationDoorSys, 52, true)[1], std::string(14, 'x'));
}

TEST(DropFileCommon, ErrorsInsideAReaderCarryItsLocation) {
  try {
    // The error is thrown without a location. The trap has to add its own and leave the code as it
    // was.
    UnderDropFileTrap(kLocationDoorSys, [] { throw RuntimeError(kInputPastEnd, "short file"); });
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code, kInputPastEnd);
    EXPECT_EQ(error.location, kLocationDoorSys);
  }
}

// Lists the names in a directory so that a test can see whether a temporary file stayed behind.
// The order is not defined, so callers compare the count or a single name.
std::vector<std::string> LeftoverFiles(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  return names;
}

TEST(WriteTextDropFile, KeepsPermissionsLinksAndLineEnds) {
  testing::ScratchDirectory scratch;
  scratch.Write("board-door.sys", "old\r\n");
  // A mode that also shuts out other users, so that a replacement file made with default
  // permissions would be noticed.
  ASSERT_EQ(chmod((scratch.path() + "/board-door.sys").c_str(), 0640), 0);
  // The link target is relative, as the link and the file share a directory. The writer has to
  // follow the link to reach the real file.
  ASSERT_EQ(symlink("board-door.sys", (scratch.path() + "/DOOR.SYS").c_str()), 0);
  CallRecord call;
  call.DropFilePath = scratch.path() + "/door.sys";  // found whatever the letter case
  // The old file ends its line with CR LF, yet LF is expected: the writer goes by the call record,
  // not by the file it replaces.
  call.dropFile.text.lineEnd = "\n";
  WriteTextDropFile(call, {"one", "", "three"});
  EXPECT_EQ(scratch.Read("board-door.sys"), "one\n\nthree\n");
  // Replacing the name DOOR.SYS itself would have turned the link into a plain file and left the
  // board's file old.
  EXPECT_TRUE(std::filesystem::is_symlink(scratch.path() + "/DOOR.SYS"));
  struct stat info;
  ASSERT_EQ(stat((scratch.path() + "/board-door.sys").c_str(), &info), 0);
  // The mask drops the file type bits, leaving the permissions and the set-id and sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // The two names are the board's file and the link; a third would be a leftover temporary file.
  EXPECT_EQ(LeftoverFiles(scratch.path()).size(), 2u);
}

TEST(WriteTextDropFile, AFailedWriteLeavesTheBoardsFileAsItWas) {
  testing::ScratchDirectory scratch;
  const std::string original = CrLfLines(FullDoorSys());
  scratch.Write("DOOR.SYS", original);
  CallRecord call;
  call.DropFilePath = scratch.path() + "/DOOR.SYS";

  // A file-size limit makes the write fail part-way, as a full disk would.
  struct sigaction ignore = {}, previous = {};
  // Going over the size limit raises SIGXFSZ, which ends the process by default. Once it is
  // ignored, the write returns an error that the code under test can handle.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit oldLimit{};
  getrlimit(RLIMIT_FSIZE, &oldLimit);
  rlimit small = oldLimit;
  // Only the soft limit is lowered, so the process may raise it again afterwards. The 52 lines to
  // be written are well over 64 bytes.
  small.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &small);
  bool failed = false;
  try {
    WriteTextDropFile(call, FullDoorSysWritten());
  } catch (const RuntimeError&) {
    // Only noted here, so that the limit and the signal are restored before any result is checked.
    failed = true;
  }
  // The limit holds for the whole process and would also cut short other files written later, such
  // as a test report.
  setrlimit(RLIMIT_FSIZE, &oldLimit);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_TRUE(failed);
  // The full original must still be there, which rules out writing over the file in place.
  EXPECT_EQ(scratch.Read("DOOR.SYS"), original);
  // The unfinished new file has to be removed as well, leaving DOOR.SYS as the only name.
  EXPECT_EQ(LeftoverFiles(scratch.path()), std::vector<std::string>{"DOOR.SYS"});
}

// A missing directory has an error code of its own, distinct from the one for a missing file, and
// the writer does not create the directory.
TEST(WriteTextDropFile, ADirectoryThatDoesNotExistIsPathNotFound) {
  testing::ScratchDirectory scratch;
  CallRecord call;
  call.DropFilePath = scratch.path() + "/missing/DOOR.SYS";
  try {
    WriteTextDropFile(call, {"x"});
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code, kPathNotFound);
  }
}

}  // namespace
}  // namespace lintelkit

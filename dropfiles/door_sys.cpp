// DOOR.SYS and USERINFO.DAT: their lines into the call record at start-up and back into the files at exit.

#include "text/blanks_and_case.h"
#include "dropfiles/dates_and_times.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_files.h"
#include "text/number_text.h"

namespace lintelkit {

namespace {

using C = CallRecord;

// Line 1 of a Linux board: "COM0:SOCKETn" hands over socket descriptor n, "COM0:STDIO" the
// standard input and output. True when the line is one of them.
bool TakeLinuxLink(CallRecord& call, const std::string& line) {
  const std::string upper = UpperCase(line);
  if (upper == "COM0:STDIO") {
    call.UseStdio = 1;
    return true;
  }
  const std::string socketPrefix = "COM0:SOCKET";
  // The prefix test comes first because substr throws when the line is shorter than the prefix.
  // "COM0:SOCKET12" leaves "12" and gives descriptor 12; "COM0:SOCKET12x" fails the digit test and
  // falls through to false.
  if (upper.compare(0, socketPrefix.size(), socketPrefix) == 0 && AllDigits(upper.substr(socketPrefix.size()))) {
    call.SocketHandle = ToInt32(NumberFromText(upper.substr(socketPrefix.size())));
    return true;
  }
  return false;
}

// DOOR.SYS, line n at entry n - 1: what the reader takes and what the writer gives back.
const std::array<LineField, 52> kDoorSysLines = {{
    {[](C& c, const std::string& l) {  // 1: the port (LOCAL is COM0:); see the port check below
       c.ComPortText = UpperCase(l) == "LOCAL" ? "COM0:" : l;
       c.ComPort = ToInt16(NumberFromText(c.ComPortText.size() > 3 ? c.ComPortText.substr(3) : ""));
     },
     [](const C& c, int n) { return LineAsRead(c, n, c.ComPortText); }},
    {[](C& c, const std::string& l) {  // 2: the connect speed
       c.DoorSysSpeedText = l;
       c.ConnectSpeed = l;
     },
     [](const C& c, int n) { return LineAsRead(c, n, c.DoorSysSpeedText); }},
    NumberLine<&C::DataBits>(),      // 3
    NumberLine<&C::NodeNumber>(),    // 4
    TextLine<&C::PortSpeed>(),       // 5
    YFlagLine<&C::ScreenDisplay>(),  // 6
    YFlagLine<&C::PrinterOn>(),      // 7
    YFlagLine<&C::PageBell>(),       // 8
    YFlagLine<&C::CallerAlarm>(),    // 9
    TextLine<&C::UserName>(),        // 10
    TextLine<&C::City>(),            // 11
    TextLine<&C::HomePhone>(),       // 12
    TextLine<&C::DataPhone>(),       // 13
    TextLine<&C::Password>(),        // 14
    NumberLine<&C::SecurityLevel>(), // 15
    NumberLine<&C::TimesOn>(),       // 16
    {[](C& c, const std::string& l) { c.LastDateOn = MmDdYyOrAsWritten(l); },  // 17: as mm-dd-yy
     [](const C& c, int) { return c.LastDateOn; }},
    TextLine<&C::SecondsLeftText>(), // 18
    {[](C& c, const std::string& l) { c.MinutesLeft = TakeMinutesLeft(c, NumberFromText(l)); },  // 19
     [](const C& c, int) { return BareForm(MinutesLeftToWrite(c)); }},
    {[](C& c, const std::string& l) {  // 20: graphics; GR and RIP are colour
       c.GraphicsText = UpperCase(l);
       c.ColorEnabled = (c.GraphicsText == "GR" || c.GraphicsText == "RIP") ? -1 : 0;
     },
     [](const C& c, int n) { return LineAsRead(c, n, c.GraphicsText); }},
    NumberLine<&C::PageLength>(),    // 21
    TextLine<&C::ExpertMode>(),      // 22
    TextLine<&C::ConferencesText>(), // 23
    {[](C& c, const std::string& l) { c.CurrentConference = l; },  // 24
     [](const C& c, int) { return TrimLeadingBlanks(c.CurrentConference); }},
    TextLine<&C::ExpirationDate>(),  // 25
    {[](C& c, const std::string& l) {  // 26: the user's record; record 1 is the sysop
       c.UserRecordNumber = ShortNumber(l);
       c.IsSysop = c.UserRecordNumber == 1 ? 1 : 0;
     },
     [](const C& c, int) { return BareForm(c.UserRecordNumber); }},
    TextLine<&C::DefaultProtocol>(),     // 27
    NumberLine<&C::TotalUploads>(),      // 28
    NumberLine<&C::TotalDownloads>(),    // 29
    NumberLine<&C::DailyDownloadK>(),    // 30
    NumberLine<&C::MaxDailyDownloadK>(), // 31
    TextLine<&C::BirthDate>(),           // 32
    TextLine<&C::MainDirPath>(),         // 33
    TextLine<&C::GenDirPath>(),          // 34
    TextLine<&C::DoorSysSysopName>(),    // 35
    TextLine<&C::CallerAlias>(),         // 36
    TextLine<&C::EventTime>(),           // 37
    YFlagLine<&C::ErrorCorrecting, 1>(), // 38
    TextLine<&C::AnsiNgText>(),          // 39
    TextLine<&C::RecordLockText>(),      // 40
    NumberLine<&C::DefaultColor>(),      // 41
    NumberLine<&C::TimeCredits>(),       // 42
    TextLine<&C::LastScanDate>(),        // 43
    {[](C& c, const std::string& l) {  // 44: the logon time, hh:mm or h:mm
       c.LogonTime = l;
       c.LogonMinute = MinuteFromHoursColonMinutes(l);
     },
     [](const C& c, int n) { return LineAsRead(c, n, c.LogonTime); }},
    TextLine<&C::LastCallTime>(),          // 45
    NumberLine<&C::MaxDailyFiles>(),       // 46
    NumberLine<&C::FilesDownloadedToday>(),// 47
    NumberLine<&C::TotalKUploaded>(),      // 48
    NumberLine<&C::TotalKDownloaded>(),    // 49
    TextLine<&C::UserComment>(),           // 50
    NumberLine<&C::DoorsOpened>(),         // 51
    NumberLine<&C::MessagesLeft>(),        // 52
}};

// USERINFO.DAT, line n at entry n - 1.
const std::array<LineField, 19> kUserInfoLines = {{
    TextLine<&C::UserName>(),            // 1
    TextLine<&C::ConnectSpeed>(),        // 2
    TextLine<&C::UserInfoLine3>(),       // 3
    TextLine<&C::AnsiNgText>(),          // 4
    YFlagLine<&C::ErrorCorrecting, 1>(), // 5
    {[](C& c, const std::string& l) {  // 6: its first 5 characters are the logon time
       c.UserInfoLine6 = l;
       // An empty time keeps the one DOOR.SYS (or the clock) gave: minute 0 would be wrong.
       const std::string logonTime = TrimBlanks(l.substr(0, 5));
       if (!logonTime.empty()) {
         c.LogonTime = logonTime;
         c.LogonMinute = MinuteFromHoursColonMinutes(logonTime);
       }
     },
     [](const C& c, int n) { return LineAsRead(c, n, c.UserInfoLine6); }},
    TextLine<&C::UserInfoLine7>(),       // 7
    {[](C& c, const std::string& l) { c.MinutesLeft = TakeMinutesLeft(c, NumberFromText(l)); },  // 8
     [](const C& c, int) { return BareForm(MinutesLeftToWrite(c)); }},
    TextLine<&C::UserInfoLine9>(),       // 9
    NumberLine<&C::UserInfoLine10>(),    // 10
    NumberLine<&C::UserInfoLine11>(),    // 11
    TextLine<&C::UserInfoLine12>(),      // 12
    NumberLine<&C::UserInfoLine13>(),    // 13
    TextLine<&C::UserInfoLine14>(),      // 14
    TextLine<&C::CallerAlias>(),         // 15
    TextLine<&C::UserInfoLine16>(),      // 16
    NumberLine<&C::UserInfoLine17>(),    // 17
    NumberLine<&C::UserInfoLine18>(),    // 18
    {[](C& c, const std::string& l) { c.LastScanDate = l; },  // 19
     [](const C& c, int) { return TrimBlanks(c.LastScanDate); }},
}};

}  // namespace

void ReadDoorSys(DropFileContext& context) {
  CallRecord& call = context.call;
  UnderDropFileTrap(kLocationDoorSys, [&] {
    call.DropFileKind = kDoorSys;
    const std::vector<std::string> line = ReadLineArray(call, kLocationDoorSys, kDoorSysLines.size(), true);
    TakeLines(call, line, kDoorSysLines);
    // The port check, once line 2 is taken: a Linux board's link, or no port at all.
    if (TakeLinuxLink(call, line[1])) {
      // A caller on a socket or on standard input/output: remote, although no port is opened.
      call.ComPort = 0;
      call.LocalMode = 0;
    } else if (call.ComPort <= 0 || call.ComPort > 15) {
      // No port: a local call. This overrides line 2, so start-up sees LOCAL.
      call.ComPort = 0;
      call.LocalMode = 1;
      call.ConnectSpeed = "LOCAL";
      call.DoorSysSpeedText = "LOCAL";
    }
    if (call.LogonTime.empty()) {
      call.LogonTime = ClockHoursMinutes(context.clock);
      call.LogonMinute = MinuteFromHoursColonMinutes(call.LogonTime);
    }
  });
}

void WriteDoorSys(DropFileContext& context) {
  const CallRecord& call = context.call;
  // Lines 1-32 always; line 33 when it holds a path, lines 34-52 when line 34 does too. Lines a
  // board wrote behind line 52 go back behind line 52, so lines 33 to 52 go with them.
  const bool linesBehind = !call.dropFile.text.behind.empty();
  size_t last = 32;
  if (!call.MainDirPath.empty() || linesBehind) last = (!call.GenDirPath.empty() || linesBehind) ? 52 : 33;
  std::vector<std::string> lines = GiveLines(call, kDoorSysLines, 1, last);
  lines.insert(lines.end(), call.dropFile.text.behind.begin(), call.dropFile.text.behind.end());
  WriteTextDropFile(call, lines);
}

void ReadUserInfoDat(DropFileContext& context) {
  CallRecord& call = context.call;
  UnderDropFileTrap(kLocationUserInfo, [&] {
    call.DropFileKind = kUserInfoDat;
    const std::vector<std::string> line = ReadLineArray(call, kLocationUserInfo, kUserInfoLines.size(), true);
    TakeLines(call, line, kUserInfoLines);
  });
}

// Both readers take their path from the call record, so DropFilePath is pointed at DOOR.SYS for
// the first one and then put back.
void ReadUserInfoWithDoorSys(DropFileContext& context) {
  CallRecord& call = context.call;
  const std::string userInfoPath = call.DropFilePath;
  // Cuts the 12 characters of "USERINFO.DAT" and keeps the directory: "C:\BBS\USERINFO.DAT"
  // becomes "C:\BBS\DOOR.SYS". A path shorter than 12 characters gives plain "DOOR.SYS"; without
  // the test the unsigned subtraction would wrap round.
  call.DropFilePath =
      userInfoPath.substr(0, userInfoPath.size() >= 12 ? userInfoPath.size() - 12 : 0) + "DOOR.SYS";
  try {
    ReadDoorSys(context);
  } catch (...) {
    // The record outlives this call, so the path is restored before the exception goes on;
    // otherwise the caller would be left with the DOOR.SYS path.
    call.DropFilePath = userInfoPath;
    throw;
  }
  call.DropFilePath = userInfoPath;
  // Has to run second: it leaves DropFileKind at kUserInfoDat, and its name, speed, alias and
  // minutes left replace those from DOOR.SYS.
  ReadUserInfoDat(context);
}

void WriteUserInfoDat(DropFileContext& context) {
  const CallRecord& call = context.call;
  WriteTextDropFile(call, GiveLines(call, kUserInfoLines, 1, kUserInfoLines.size()));
}

}  // namespace lintelkit

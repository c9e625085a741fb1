// DOOR.SYS and USERINFO.DAT: their lines into the call record at start-up and back into the files at exit.

#include "text/blanks_and_case.h"
#include "dropfiles/dates_and_times.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_files.h"
#include "text/number_text.h"

namespace lintelkit {

namespace {

constexpr int kDoorSysLines = 52;
constexpr int kUserInfoLines = 19;

// Line 1 of a Linux board: "COM0:SOCKETn" hands over socket descriptor n, "COM0:STDIO" the
// standard input and output. True when the line is one of them.
bool TakeLinuxLink(CallRecord& call, const std::string& line) {
  const std::string upper = UpperCase(line);
  if (upper == "COM0:STDIO") {
    call.UseStdio = 1;
    return true;
  }
  const std::string socketPrefix = "COM0:SOCKET";
  if (upper.compare(0, socketPrefix.size(), socketPrefix) == 0 && AllDigits(upper.substr(socketPrefix.size()))) {
    call.SocketHandle = ToInt32(NumberFromText(upper.substr(socketPrefix.size())));
    return true;
  }
  return false;
}

}  // namespace

void ReadDoorSys(DropFileContext& context) {
  CallRecord& call = context.call;
  UnderDropFileTrap(kLocationDoorSys, [&] {
    call.DropFileKind = kDoorSys;
    const std::vector<std::string> line = ReadLineArray(call, kLocationDoorSys, kDoorSysLines, true);

    call.ComPortText = UpperCase(line[1]) == "LOCAL" ? "COM0:" : line[1];
    call.ComPort = ToInt16(NumberFromText(call.ComPortText.size() > 3 ? call.ComPortText.substr(3) : ""));
    call.DoorSysSpeedText = line[2];
    call.ConnectSpeed = line[2];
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
    call.DataBits = ShortNumber(line[3]);
    call.NodeNumber = ShortNumber(line[4]);
    call.PortSpeed = line[5];
    call.ScreenDisplay = YFlag(line[6]);
    call.PrinterOn = YFlag(line[7]);
    call.PageBell = YFlag(line[8]);
    call.CallerAlarm = YFlag(line[9]);
    call.UserName = line[10];
    call.City = line[11];
    call.HomePhone = line[12];
    call.DataPhone = line[13];
    call.Password = line[14];
    call.SecurityLevel = LongNumber(line[15]);
    call.TimesOn = ShortNumber(line[16]);
    call.LastDateOn = MmDdYyOrAsWritten(line[17]);
    call.SecondsLeftText = line[18];
    call.MinutesLeft = TakeMinutesLeft(call, NumberFromText(line[19]));
    call.GraphicsText = UpperCase(line[20]);
    call.ColorEnabled = (call.GraphicsText == "GR" || call.GraphicsText == "RIP") ? -1 : 0;
    call.PageLength = ShortNumber(line[21]);
    call.ExpertMode = line[22];
    call.ConferencesText = line[23];
    call.CurrentConference = line[24];
    call.ExpirationDate = line[25];
    call.UserRecordNumber = ShortNumber(line[26]);
    call.IsSysop = call.UserRecordNumber == 1 ? 1 : 0;
    call.DefaultProtocol = line[27];
    call.TotalUploads = LongNumber(line[28]);
    call.TotalDownloads = LongNumber(line[29]);
    call.DailyDownloadK = LongNumber(line[30]);
    call.MaxDailyDownloadK = LongNumber(line[31]);
    call.BirthDate = line[32];
    call.MainDirPath = line[33];
    call.GenDirPath = line[34];
    call.DoorSysSysopName = line[35];
    call.CallerAlias = line[36];
    call.EventTime = line[37];
    call.ErrorCorrecting = YFlag(line[38], 1);
    call.AnsiNgText = line[39];
    call.RecordLockText = line[40];
    call.DefaultColor = ShortNumber(line[41]);
    call.TimeCredits = ShortNumber(line[42]);
    call.LastScanDate = line[43];
    call.LogonTime = line[44];
    call.LogonMinute = MinuteFromHoursColonMinutes(call.LogonTime);
    call.LastCallTime = line[45];
    call.MaxDailyFiles = LongNumber(line[46]);
    call.FilesDownloadedToday = LongNumber(line[47]);
    call.TotalKUploaded = LongNumber(line[48]);
    call.TotalKDownloaded = LongNumber(line[49]);
    call.UserComment = line[50];
    call.DoorsOpened = ShortNumber(line[51]);
    call.MessagesLeft = LongNumber(line[52]);

    if (call.LogonTime.empty()) {
      call.LogonTime = ClockHoursMinutes(context.clock);
      call.LogonMinute = MinuteFromHoursColonMinutes(call.LogonTime);
    }
  });
}

void WriteDoorSys(DropFileContext& context) {
  const CallRecord& call = context.call;
  auto text = [&](int n, const std::string& value) { return LineAsRead(call, n, value); };
  std::vector<std::string> lines = {
      text(1, call.ComPortText),
      text(2, call.DoorSysSpeedText),
      BareForm(call.DataBits),
      BareForm(call.NodeNumber),
      text(5, call.PortSpeed),
      YesNo(call.ScreenDisplay == -1),
      YesNo(call.PrinterOn == -1),
      YesNo(call.PageBell == -1),
      YesNo(call.CallerAlarm == -1),
      text(10, call.UserName),
      text(11, call.City),
      text(12, call.HomePhone),
      text(13, call.DataPhone),
      text(14, call.Password),
      BareForm(call.SecurityLevel),
      BareForm(call.TimesOn),
      call.LastDateOn,
      text(18, call.SecondsLeftText),
      BareForm(MinutesLeftToWrite(call)),
      text(20, call.GraphicsText),
      BareForm(call.PageLength),
      text(22, call.ExpertMode),
      text(23, call.ConferencesText),
      TrimLeadingBlanks(call.CurrentConference),
      text(25, call.ExpirationDate),
      BareForm(call.UserRecordNumber),
      text(27, call.DefaultProtocol),
      BareForm(call.TotalUploads),
      BareForm(call.TotalDownloads),
      BareForm(call.DailyDownloadK),
      BareForm(call.MaxDailyDownloadK),
      text(32, call.BirthDate),
  };
  // Lines a board wrote behind line 52 go back behind line 52, so lines 33 to 52 go with them.
  const bool linesBehind = !call.dropFile.text.behind.empty();
  if (!call.MainDirPath.empty() || linesBehind) {
    lines.push_back(text(33, call.MainDirPath));
    if (!call.GenDirPath.empty() || linesBehind) {
      const std::vector<std::string> rest = {
          text(34, call.GenDirPath),
          text(35, call.DoorSysSysopName),
          text(36, call.CallerAlias),
          text(37, call.EventTime),
          YesNo(call.ErrorCorrecting == 1),
          text(39, call.AnsiNgText),
          text(40, call.RecordLockText),
          BareForm(call.DefaultColor),
          BareForm(call.TimeCredits),
          text(43, call.LastScanDate),
          text(44, call.LogonTime),
          text(45, call.LastCallTime),
          BareForm(call.MaxDailyFiles),
          BareForm(call.FilesDownloadedToday),
          BareForm(call.TotalKUploaded),
          BareForm(call.TotalKDownloaded),
          text(50, call.UserComment),
          BareForm(call.DoorsOpened),
          BareForm(call.MessagesLeft),
      };
      lines.insert(lines.end(), rest.begin(), rest.end());
    }
  }
  lines.insert(lines.end(), call.dropFile.text.behind.begin(), call.dropFile.text.behind.end());
  WriteTextDropFile(call, lines);
}

void ReadUserInfoDat(DropFileContext& context) {
  CallRecord& call = context.call;
  UnderDropFileTrap(kLocationUserInfo, [&] {
    call.DropFileKind = kUserInfoDat;
    const std::vector<std::string> line = ReadLineArray(call, kLocationUserInfo, kUserInfoLines, true);
    call.UserName = line[1];
    call.ConnectSpeed = line[2];
    call.UserInfoLine3 = line[3];
    call.AnsiNgText = line[4];
    call.ErrorCorrecting = YFlag(line[5], 1);
    call.UserInfoLine6 = line[6];
    // An empty time keeps the one DOOR.SYS (or the clock) gave: minute 0 would be wrong.
    const std::string logonTime = TrimBlanks(line[6].substr(0, 5));
    if (!logonTime.empty()) {
      call.LogonTime = logonTime;
      call.LogonMinute = MinuteFromHoursColonMinutes(logonTime);
    }
    call.UserInfoLine7 = line[7];
    call.MinutesLeft = TakeMinutesLeft(call, NumberFromText(line[8]));
    call.UserInfoLine9 = line[9];
    call.UserInfoLine10 = ShortNumber(line[10]);
    call.UserInfoLine11 = ShortNumber(line[11]);
    call.UserInfoLine12 = line[12];
    call.UserInfoLine13 = ShortNumber(line[13]);
    call.UserInfoLine14 = line[14];
    call.CallerAlias = line[15];
    call.UserInfoLine16 = line[16];
    call.UserInfoLine17 = LongNumber(line[17]);
    call.UserInfoLine18 = LongNumber(line[18]);
    call.LastScanDate = line[19];
  });
}

void ReadUserInfoWithDoorSys(DropFileContext& context) {
  CallRecord& call = context.call;
  const std::string userInfoPath = call.DropFilePath;
  call.DropFilePath =
      userInfoPath.substr(0, userInfoPath.size() >= 12 ? userInfoPath.size() - 12 : 0) + "DOOR.SYS";
  try {
    ReadDoorSys(context);
  } catch (...) {
    call.DropFilePath = userInfoPath;
    throw;
  }
  call.DropFilePath = userInfoPath;
  ReadUserInfoDat(context);
}

void WriteUserInfoDat(DropFileContext& context) {
  const CallRecord& call = context.call;
  auto text = [&](int n, const std::string& value) { return LineAsRead(call, n, value); };
  WriteTextDropFile(call, {
                              text(1, call.UserName),
                              text(2, call.ConnectSpeed),
                              text(3, call.UserInfoLine3),
                              text(4, call.AnsiNgText),
                              YesNo(call.ErrorCorrecting == 1),
                              text(6, call.UserInfoLine6),
                              text(7, call.UserInfoLine7),
                              BareForm(MinutesLeftToWrite(call)),
                              text(9, call.UserInfoLine9),
                              BareForm(call.UserInfoLine10),
                              BareForm(call.UserInfoLine11),
                              text(12, call.UserInfoLine12),
                              BareForm(call.UserInfoLine13),
                              text(14, call.UserInfoLine14),
                              text(15, call.CallerAlias),
                              text(16, call.UserInfoLine16),
                              BareForm(call.UserInfoLine17),
                              BareForm(call.UserInfoLine18),
                              TrimBlanks(call.LastScanDate),
                          });
}

}  // namespace lintelkit

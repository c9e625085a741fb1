// CALLINFO.BBS: its 36 lines to and from the call record, with the connect-speed codes of line 2.
#include <array>
#include <utility>

#include "text/blanks_and_case.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_files.h"
#include "text/number_text.h"

namespace lintelkit {
namespace {

constexpr int kCallInfoLines = 36;

// Line 2's code for each connect speed.
constexpr std::array<std::pair<const char*, const char*>, 6> kSpeedCodes = {{
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
}};

std::string SpeedFromCode(const std::string& line) {
  for (const auto& [code, speed] : kSpeedCodes) {
    if (line == code) return speed;
  }
  return line;
}

std::string CodeFromSpeed(const std::string& speed) {
  for (const auto& [code, known] : kSpeedCodes) {
    if (speed == known) return code;
  }
  return speed;
}

void SetLocal(CallRecord& call) {
  call.ConnectSpeed = "LOCAL";
  call.LocalMode = 1;
}

}  // namespace

void ReadCallInfo(DropFileContext& context) {
  CallRecord& call = context.call;
  UnderDropFileTrap(kLocationCallInfo, [&] {
    call.DropFileKind = kCallInfoBbs;
    const std::vector<std::string> line = ReadLineArray(call, kLocationCallInfo, kCallInfoLines, true);
    call.UserName = line[1];
    call.ConnectSpeed = SpeedFromCode(line[2]);
    if (call.ConnectSpeed == "LOCAL") call.LocalMode = 1;
    call.City = line[3];
    call.SecurityLevel = LongNumber(line[4]);
    call.MinutesLeft = TakeMinutesLeft(call, NumberFromText(line[5]));
    call.GraphicsText = line[6];
    call.ColorEnabled = UpperCase(line[6]) == "COLOR" ? -1 : 0;
    call.Password = line[7];
    call.UserRecordNumber = ShortNumber(line[8]);
    call.IsSysop = call.UserRecordNumber == 1 ? 1 : 0;
    call.MinutesUsed = ShortNumber(line[9]);
    call.CallInfoLine10 = line[10];
    call.CallInfoLine11 = line[11];
    call.LogonTime = TrimBlanks(line[11].substr(0, 5));
    call.LogonMinute = MinuteFromFirstTwoAndLastTwo(call.LogonTime);
    call.ConferencesText = line[12];
    call.FilesDownloadedToday = LongNumber(line[13]);
    call.MaxDailyDownloadK = LongNumber(line[14]);
    call.DailyDownloadK = LongNumber(line[15]);
    call.CallInfoLine16 = LongNumber(line[16]);
    call.HomePhone = line[17];
    call.LastDateRaw = line[18];
    call.LastDateOn = MmDdYyOrFirstEightDashed(line[18]);
    call.ExpertMode = line[19];
    call.DefaultProtocol = line[20];
    call.LastScanDate = line[21];
    call.TimesOn = ShortNumber(line[22]);
    call.PageLength = ShortNumber(line[23]);
    call.CallInfoLine24 = line[24];
    call.TotalUploads = LongNumber(line[25]);
    call.TotalDownloads = LongNumber(line[26]);
    call.CallInfoLine27 = line[27];
    call.CallInfoLine28 = line[28];
    if (UpperCase(line[28]) == "LOCAL") SetLocal(call);
    call.ComPortText = line[29];
    call.ComPort = PortFromText(line[29]);
    if (call.ComPort <= 0 || call.ComPort > 15) {
      call.ComPort = 0;
      SetLocal(call);
    }
    call.BirthDate = line[30];

    call.NodeNumber = 1;
    if (!line[31].empty()) call.PortSpeed = line[31];
    if (!line[32].empty()) call.CallInfoLine32 = line[32];
    if (!line[33].empty()) {
      call.MnpText = line[33];
      if (UpperCase(line[33]).find("MNP") != std::string::npos) call.ErrorCorrecting = -1;
    }
    if (!line[34].empty()) call.CallInfoLine34 = line[34];
    if (!line[35].empty()) {
      call.NodeNumber = ShortNumber(line[35]);
      if (call.NodeNumber <= 0) call.NodeNumber = 1;
    }
    if (!line[36].empty()) call.CallInfoLine36 = line[36];
    call.ScreenDisplay = -1;
  });
}

void WriteCallInfo(DropFileContext& context) {
  const CallRecord& call = context.call;
  WriteDropFileLines(call, {
      call.UserName,
      CodeFromSpeed(call.ConnectSpeed),
      call.City,
      BareForm(call.SecurityLevel),
      BareForm(MinutesLeftToWrite(call)),
      call.GraphicsText,
      call.Password,
      BareForm(call.UserRecordNumber),
      BareForm(call.MinutesUsed),
      call.CallInfoLine10,
      call.CallInfoLine11,
      call.ConferencesText,
      BareForm(call.FilesDownloadedToday),
      BareForm(call.MaxDailyDownloadK),
      BareForm(call.DailyDownloadK),
      BareForm(call.CallInfoLine16),
      call.HomePhone,
      call.LastDateRaw,
      call.ExpertMode,
      call.DefaultProtocol,
      call.LastScanDate,
      BareForm(call.TimesOn),
      BareForm(call.PageLength),
      call.CallInfoLine24,
      BareForm(call.TotalUploads),
      BareForm(call.TotalDownloads),
      call.CallInfoLine27,
      call.CallInfoLine28,
      call.ComPortText,
      call.BirthDate,
      call.PortSpeed,
      call.CallInfoLine32,
      call.MnpText,
      call.CallInfoLine34,
      BareForm(call.NodeNumber),
      call.CallInfoLine36,
  });
}

}  // namespace lintelkit

// TRIBBS.SYS: its 18 lines, read untrimmed, to and from the call record; line 18 names the sysop.
#include "text/blanks_and_case.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_files.h"
#include "text/number_text.h"

namespace lintelkit {
namespace {

constexpr int kTriBbsLines = 18;


// Lines 13 and 14 hold 0 for a local call.
std::string SpeedLine(const std::string& speed) { return speed == "LOCAL" ? std::string("0") : speed; }

// Line 18 names the sysop; one the board left empty stays empty (the name then came from the
// configuration file, which is no business of the board's file).
std::string SysopLine(const CallRecord& call) {
  const bool readEmpty = call.dropFile.text.asRead.size() <= 18 || TrimBlanks(call.dropFile.text.asRead[18]).empty();
  return readEmpty ? std::string() : call.SysopName;
}

}  // namespace

void ReadTriBbs(DropFileContext& context) {
  CallRecord& call = context.call;
  UnderDropFileTrap(kLocationTriBbs, [&] {
    call.DropFileKind = kTriBbsSys;
    const std::vector<std::string> line = ReadLineArray(call, kLocationTriBbs, kTriBbsLines, false);
    call.UserRecordNumber = ShortNumber(line[1]);
    call.IsSysop = call.UserRecordNumber == 1 ? 1 : 0;
    call.UserName = line[2];
    if (const size_t blank = line[2].find(' '); blank != std::string::npos) call.FirstName = line[2].substr(0, blank);
    call.Password = line[3];
    call.SecurityLevel = ToInt32(NumberFromText(line[4]));
    call.ExpertMode = TrimBlanks(line[5]);
    call.AnsiEnabled = TrimBlanks(line[6]) == "Y" ? -1 : 0;
    call.MinutesLeft = TakeMinutesLeft(call, NumberFromText(line[7]));
    call.HomePhone = line[8];
    call.City = line[9];
    call.BirthDate = line[10];
    call.NodeNumber = ShortNumber(line[11]);
    call.ComPort = ShortNumber(line[12]);
    call.ConnectSpeed = line[13] == "0" ? std::string("LOCAL") : line[13];
    call.PortSpeed = line[14] == "0" ? call.ConnectSpeed : line[14];
    call.TribbsLine15 = line[15];
    call.ErrorCorrecting = TrimBlanks(line[16]) == "Y" ? -1 : 0;
    call.DropBbsName = line[17];
    // An empty or missing line 18 leaves the sysop as the configuration file named him.
    if (const std::string sysop = TrimBlanks(line[18]); !sysop.empty()) {
      call.SysopName = sysop;
      if (const size_t blank = sysop.find(' '); blank != std::string::npos) {
        call.SysopFirstName = sysop.substr(0, blank);
        call.SysopLastName = sysop.substr(blank + 1);
      }
    }
    call.ScreenDisplay = -1;
    call.LogonTime = ClockHoursMinutes(context.clock);
    call.LogonMinute = MinuteFromFirstTwoAndLastTwo(call.LogonTime);
    call.TimesOn = 1;
    call.LastDateOn = "01-01-80";
  });
}

void WriteTriBbs(DropFileContext& context) {
  const CallRecord& call = context.call;
  WriteDropFileLines(call, {
      BareForm(call.UserRecordNumber),
      call.UserName,
      call.Password,
      BareForm(call.SecurityLevel),
      call.ExpertMode,
      YesNo(call.AnsiEnabled == -1),
      BareForm(MinutesLeftToWrite(call)),
      call.HomePhone,
      call.City,
      call.BirthDate,
      BareForm(call.NodeNumber),
      BareForm(call.ComPort),
      SpeedLine(call.ConnectSpeed),
      SpeedLine(call.PortSpeed),
      call.TribbsLine15,
      YesNo(call.ErrorCorrecting == -1),
      call.DropBbsName,
      SysopLine(call),
  });
}

}  // namespace lintelkit

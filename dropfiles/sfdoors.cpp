// SFDOORS.DAT: its 33 lines to and from the call record, with TRUE/FALSE flags and the logon time in seconds.
#include "text/blanks_and_case.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_files.h"
#include "text/number_text.h"

namespace lintelkit {
namespace {

constexpr int kSfDoorsLines = 33;

bool IsTrue(const std::string& line) { return UpperCase(line) == "TRUE"; }

// Line 16 is read in its own unit and kept ×60; an unchanged value goes back as it was read.
int32_t Line16Value(const std::string& text) { return ToInt32(NumberFromText(text) * 60); }

std::string Line16Text(const CallRecord& call) {
  if (call.SfLine16 == Line16Value(call.dropFile.sfDoors.line16Text)) return call.dropFile.sfDoors.line16Text;
  return BareForm(call.SfLine16 / 60);
}

}  // namespace

void ReadSfDoors(DropFileContext& context) {
  CallRecord& call = context.call;
  UnderDropFileTrap(kLocationSfDoors, [&] {
    call.DropFileKind = kSfDoorsDat;
    call.ScreenDisplay = -1;
    call.LastDateOn = ClockMmDdYy(context.clock);
    call.LogonTime = ClockHoursMinutes(context.clock);
    call.LogonMinute = MinuteFromFirstTwoAndLastTwo(call.LogonTime);
    call.TimesOn = 1;

    const std::vector<std::string> line = ReadLineArray(call, kLocationSfDoors, kSfDoorsLines, true);
    call.UserRecordNumber = ShortNumber(line[1]);
    call.UserName = line[2];
    call.Password = line[3];
    call.FirstName = line[4];
    call.ConnectSpeed = NumberFromText(line[5]) == 0 ? std::string("LOCAL") : line[5];
    call.ComPort = ShortNumber(line[6]);
    call.MinutesLeft = TakeMinutesLeft(call, NumberFromText(line[7]));
    call.SfLine8 = LongNumber(line[8]);
    call.SfLine9 = line[9];
    call.SfGraphicsText = line[10];
    if (IsTrue(line[10])) {
      call.AnsiEnabled = -1;
      call.ColorEnabled = -1;
    }
    call.SecurityLevel = LongNumber(line[11]);
    call.TotalUploads = LongNumber(line[12]);
    call.TotalDownloads = LongNumber(line[13]);
    call.TimeAllowed = ShortNumber(line[14]);
    call.SfLogonSeconds = LongNumber(line[15]);
    call.LogonTime = BareForm(call.SfLogonSeconds / 3600) + ":" + BareForm(call.SfLogonSeconds % 3600 / 60);
    call.dropFile.sfDoors.line16Text = line[16];
    call.SfLine16 = Line16Value(line[16]);
    call.SfLine17 = line[17];
    call.SfLine18 = line[18];
    call.SfLine19 = line[19];
    call.SfLine20 = line[20];
    call.ErrorCorrecting = IsTrue(line[21]) ? 1 : 0;
    call.SfLine22 = line[22];
    call.SfLine23 = line[23];
    call.NodeNumber = ShortNumber(line[24]);
    call.SfLine25 = LongNumber(line[25]);
    call.FilesDownloadedToday = LongNumber(line[26]);
    call.MaxDailyDownloadK = LongNumber(line[27]);
    call.DailyDownloadK = LongNumber(line[28]);
    call.TotalKUploaded = LongNumber(line[29]);
    call.TotalKDownloaded = LongNumber(line[30]);
    call.HomePhone = line[31];
    call.City = line[32];
    if (!line[33].empty()) call.SfLine33 = line[33];
  });
}

void WriteSfDoors(DropFileContext& context) {
  const CallRecord& call = context.call;
  std::vector<std::string> lines = {
      BareForm(call.UserRecordNumber),
      call.UserName,
      call.Password,
      call.FirstName,
      call.ConnectSpeed == "LOCAL" ? std::string("0") : call.ConnectSpeed,
      BareForm(call.ComPort),
      BareForm(MinutesLeftToWrite(call)),
      BareForm(call.SfLine8),
      call.SfLine9,
      call.SfGraphicsText,
      BareForm(call.SecurityLevel),
      BareForm(call.TotalUploads),
      BareForm(call.TotalDownloads),
      BareForm(call.TimeAllowed),
      BareForm(call.SfLogonSeconds),
      Line16Text(call),
      call.SfLine17,
      call.SfLine18,
      call.SfLine19,
      call.SfLine20,
      call.ErrorCorrecting == 1 ? std::string("TRUE") : std::string("FALSE"),
      call.SfLine22,
      call.SfLine23,
      BareForm(call.NodeNumber),
      BareForm(call.SfLine25),
      BareForm(call.FilesDownloadedToday),
      BareForm(call.MaxDailyDownloadK),
      BareForm(call.DailyDownloadK),
      BareForm(call.TotalKUploaded),
      BareForm(call.TotalKDownloaded),
      call.HomePhone,
      call.City,
  };
  // Line 33 goes out when it holds something, or when lines kept behind it need its place.
  if (!call.SfLine33.empty() || !call.dropFile.text.behind.empty()) lines.push_back(call.SfLine33);
  WriteDropFileLines(call, lines);
}

}  // namespace lintelkit

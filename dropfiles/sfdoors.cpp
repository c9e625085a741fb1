// SFDOORS.DAT: its 33 lines to and from the call record, with TRUE/FALSE flags and the logon time in seconds.
#include "text/blanks_and_case.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_files.h"
#include "text/number_text.h"

namespace lintelkit {
namespace {

bool IsTrue(const std::string& line) { return UpperCase(line) == "TRUE"; }

// Line 16 is read in its own unit and kept ×60; an unchanged value goes back as it was read.
int32_t Line16Value(const std::string& text) { return ToInt32(NumberFromText(text) * 60); }

std::string Line16Text(const CallRecord& call) {
  if (call.SfLine16 == Line16Value(call.dropFile.sfDoors.line16Text)) return call.dropFile.sfDoors.line16Text;
  return BareForm(call.SfLine16 / 60);
}

using C = CallRecord;

// SFDOORS.DAT, line n at entry n - 1: what the reader takes and what the writer gives back.
const std::array<LineField, 33> kSfDoorsLines = {{
    NumberLine<&C::UserRecordNumber>(),  // 1
    TextLine<&C::UserName>(),            // 2
    TextLine<&C::Password>(),            // 3
    TextLine<&C::FirstName>(),           // 4
    {[](C& c, const std::string& l) { c.ConnectSpeed = NumberFromText(l) == 0 ? std::string("LOCAL") : l; },  // 5: 0 is local
     [](const C& c, int) { return c.ConnectSpeed == "LOCAL" ? std::string("0") : c.ConnectSpeed; }},
    NumberLine<&C::ComPort>(),           // 6
    {[](C& c, const std::string& l) { c.MinutesLeft = TakeMinutesLeft(c, NumberFromText(l)); },  // 7
     [](const C& c, int) { return BareForm(MinutesLeftToWrite(c)); }},
    NumberLine<&C::SfLine8>(),           // 8
    TextLine<&C::SfLine9>(),             // 9
    {[](C& c, const std::string& l) {  // 10: TRUE is ANSI colour
       c.SfGraphicsText = l;
       if (IsTrue(l)) {
         c.AnsiEnabled = -1;
         c.ColorEnabled = -1;
       }
     },
     [](const C& c, int) { return c.SfGraphicsText; }},
    NumberLine<&C::SecurityLevel>(),     // 11
    NumberLine<&C::TotalUploads>(),      // 12
    NumberLine<&C::TotalDownloads>(),    // 13
    NumberLine<&C::TimeAllowed>(),       // 14
    {[](C& c, const std::string& l) {  // 15: the logon time in seconds, as h:m
       c.SfLogonSeconds = LongNumber(l);
       c.LogonTime = BareForm(c.SfLogonSeconds / 3600) + ":" + BareForm(c.SfLogonSeconds % 3600 / 60);
     },
     [](const C& c, int) { return BareForm(c.SfLogonSeconds); }},
    {[](C& c, const std::string& l) {  // 16
       c.dropFile.sfDoors.line16Text = l;
       c.SfLine16 = Line16Value(l);
     },
     [](const C& c, int) { return Line16Text(c); }},
    TextLine<&C::SfLine17>(),            // 17
    TextLine<&C::SfLine18>(),            // 18
    TextLine<&C::SfLine19>(),            // 19
    TextLine<&C::SfLine20>(),            // 20
    {[](C& c, const std::string& l) { c.ErrorCorrecting = IsTrue(l) ? 1 : 0; },  // 21
     [](const C& c, int) { return c.ErrorCorrecting == 1 ? std::string("TRUE") : std::string("FALSE"); }},
    TextLine<&C::SfLine22>(),            // 22
    TextLine<&C::SfLine23>(),            // 23
    NumberLine<&C::NodeNumber>(),        // 24
    NumberLine<&C::SfLine25>(),          // 25
    NumberLine<&C::FilesDownloadedToday>(),  // 26
    NumberLine<&C::MaxDailyDownloadK>(), // 27
    NumberLine<&C::DailyDownloadK>(),    // 28
    NumberLine<&C::TotalKUploaded>(),    // 29
    NumberLine<&C::TotalKDownloaded>(),  // 30
    TextLine<&C::HomePhone>(),           // 31
    TextLine<&C::City>(),                // 32
    {[](C& c, const std::string& l) {  // 33: only when it holds something
       if (!l.empty()) c.SfLine33 = l;
     },
     [](const C& c, int) { return c.SfLine33; }},
}};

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
    const std::vector<std::string> line = ReadLineArray(call, kLocationSfDoors, kSfDoorsLines.size(), true);
    TakeLines(call, line, kSfDoorsLines);
  });
}

void WriteSfDoors(DropFileContext& context) {
  const CallRecord& call = context.call;
  // Line 33 goes out when it holds something, or when lines kept behind it need its place.
  const bool line33 = !call.SfLine33.empty() || !call.dropFile.text.behind.empty();
  WriteDropFileLines(call, GiveLines(call, kSfDoorsLines, 1, line33 ? 33 : 32));
}

}  // namespace lintelkit

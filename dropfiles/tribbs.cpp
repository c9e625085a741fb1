// TRIBBS.SYS: its 18 lines, read untrimmed, to and from the call record; line 18 names the sysop.
#include "text/blanks_and_case.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_files.h"
#include "text/number_text.h"

namespace lintelkit {
namespace {

// Lines 13 and 14 hold 0 for a local call.
std::string SpeedLine(const std::string& speed) { return speed == "LOCAL" ? std::string("0") : speed; }

// Line 18 names the sysop; one the board left empty stays empty (the name then came from the
// configuration file, which is no business of the board's file).
std::string SysopLine(const CallRecord& call) {
  const bool readEmpty = call.dropFile.text.asRead.size() <= 18 || TrimBlanks(call.dropFile.text.asRead[18]).empty();
  return readEmpty ? std::string() : call.SysopName;
}

using C = CallRecord;

// TRIBBS.SYS, line n at entry n - 1, lines as read (untrimmed): what the reader takes and what
// the writer gives back.
const std::array<LineField, 18> kTriBbsLines = {{
    {[](C& c, const std::string& l) {  // 1: the user's record; record 1 is the sysop
       c.UserRecordNumber = ShortNumber(l);
       c.IsSysop = c.UserRecordNumber == 1 ? 1 : 0;
     },
     [](const C& c, int) { return BareForm(c.UserRecordNumber); }},
    {[](C& c, const std::string& l) {  // 2: the name, and the first name before its blank
       c.UserName = l;
       if (const size_t blank = l.find(' '); blank != std::string::npos) c.FirstName = l.substr(0, blank);
     },
     [](const C& c, int) { return c.UserName; }},
    TextLine<&C::Password>(),          // 3
    NumberLine<&C::SecurityLevel>(),   // 4
    {[](C& c, const std::string& l) { c.ExpertMode = TrimBlanks(l); },  // 5
     [](const C& c, int) { return c.ExpertMode; }},
    {[](C& c, const std::string& l) { c.AnsiEnabled = TrimBlanks(l) == "Y" ? -1 : 0; },  // 6
     [](const C& c, int) { return YesNo(c.AnsiEnabled == -1); }},
    {[](C& c, const std::string& l) { c.MinutesLeft = TakeMinutesLeft(c, NumberFromText(l)); },  // 7
     [](const C& c, int) { return BareForm(MinutesLeftToWrite(c)); }},
    TextLine<&C::HomePhone>(),         // 8
    TextLine<&C::City>(),              // 9
    TextLine<&C::BirthDate>(),         // 10
    NumberLine<&C::NodeNumber>(),      // 11
    NumberLine<&C::ComPort>(),         // 12
    {[](C& c, const std::string& l) { c.ConnectSpeed = l == "0" ? std::string("LOCAL") : l; },  // 13: 0 is local
     [](const C& c, int) { return SpeedLine(c.ConnectSpeed); }},
    {[](C& c, const std::string& l) { c.PortSpeed = l == "0" ? c.ConnectSpeed : l; },  // 14: 0 is line 13's
     [](const C& c, int) { return SpeedLine(c.PortSpeed); }},
    TextLine<&C::TribbsLine15>(),      // 15
    {[](C& c, const std::string& l) { c.ErrorCorrecting = TrimBlanks(l) == "Y" ? -1 : 0; },  // 16
     [](const C& c, int) { return YesNo(c.ErrorCorrecting == -1); }},
    TextLine<&C::DropBbsName>(),       // 17
    {[](C& c, const std::string& l) {  // 18: the sysop
       // An empty or missing line leaves the sysop as the configuration file named him.
       if (const std::string sysop = TrimBlanks(l); !sysop.empty()) {
         c.SysopName = sysop;
         if (const size_t blank = sysop.find(' '); blank != std::string::npos) {
           c.SysopFirstName = sysop.substr(0, blank);
           c.SysopLastName = sysop.substr(blank + 1);
         }
       }
     },
     [](const C& c, int) { return SysopLine(c); }},
}};

}  // namespace

void ReadTriBbs(DropFileContext& context) {
  CallRecord& call = context.call;
  UnderDropFileTrap(kLocationTriBbs, [&] {
    call.DropFileKind = kTriBbsSys;
    const std::vector<std::string> line = ReadLineArray(call, kLocationTriBbs, kTriBbsLines.size(), false);
    TakeLines(call, line, kTriBbsLines);
    call.ScreenDisplay = -1;
    call.LogonTime = ClockHoursMinutes(context.clock);
    call.LogonMinute = MinuteFromFirstTwoAndLastTwo(call.LogonTime);
    call.TimesOn = 1;
    call.LastDateOn = "01-01-80";
  });
}

void WriteTriBbs(DropFileContext& context) {
  const CallRecord& call = context.call;
  WriteDropFileLines(call, GiveLines(call, kTriBbsLines, 1, kTriBbsLines.size()));
}

}  // namespace lintelkit

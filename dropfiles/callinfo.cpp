// CALLINFO.BBS: its 36 lines to and from the call record, with the connect-speed codes of line 2.
#include <array>
#include <utility>

#include "text/blanks_and_case.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_files.h"
#include "text/number_text.h"

namespace lintelkit {
namespace {

// Line 2's code for each connect speed.
constexpr std::array<std::pair<const char*, const char*>, 6> kSpeedCodes = {{
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
}};

// Matches the whole line: "3" gives "9600". A line outside the table, such as "7", becomes the
// speed itself, and CodeFromSpeed later hands it back unchanged.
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

using C = CallRecord;

// Lines 31 to 36 are taken only where they hold something.
template <auto Member>
constexpr LineField TextLineWhenGiven() {
  return {[](C& c, const std::string& l) {
            if (!l.empty()) c.*Member = l;
          },
          [](const C& c, int) { return c.*Member; }};
}

// CALLINFO.BBS, line n at entry n - 1: what the reader takes and what the writer gives back.
const std::array<LineField, 36> kCallInfoLines = {{
    TextLine<&C::UserName>(),            // 1
    {[](C& c, const std::string& l) {  // 2: the speed's code (5 is local)
       c.ConnectSpeed = SpeedFromCode(l);
       if (c.ConnectSpeed == "LOCAL") c.LocalMode = 1;
     },
     [](const C& c, int) { return CodeFromSpeed(c.ConnectSpeed); }},
    TextLine<&C::City>(),                // 3
    NumberLine<&C::SecurityLevel>(),     // 4
    {[](C& c, const std::string& l) { c.MinutesLeft = TakeMinutesLeft(c, NumberFromText(l)); },  // 5
     [](const C& c, int) { return BareForm(MinutesLeftToWrite(c)); }},
    {[](C& c, const std::string& l) {  // 6: COLOR or MONO
       c.GraphicsText = l;
       c.ColorEnabled = UpperCase(l) == "COLOR" ? -1 : 0;
     },
     [](const C& c, int) { return c.GraphicsText; }},
    TextLine<&C::Password>(),            // 7
    {[](C& c, const std::string& l) {  // 8: the user's record; record 1 is the sysop
       c.UserRecordNumber = ShortNumber(l);
       c.IsSysop = c.UserRecordNumber == 1 ? 1 : 0;
     },
     [](const C& c, int) { return BareForm(c.UserRecordNumber); }},
    NumberLine<&C::MinutesUsed>(),       // 9
    TextLine<&C::CallInfoLine10>(),      // 10
    {[](C& c, const std::string& l) {  // 11: its first 5 characters are the logon time
       c.CallInfoLine11 = l;
       c.LogonTime = TrimBlanks(l.substr(0, 5));
       c.LogonMinute = MinuteFromFirstTwoAndLastTwo(c.LogonTime);
     },
     [](const C& c, int) { return c.CallInfoLine11; }},
    TextLine<&C::ConferencesText>(),     // 12
    NumberLine<&C::FilesDownloadedToday>(),  // 13
    NumberLine<&C::MaxDailyDownloadK>(), // 14
    NumberLine<&C::DailyDownloadK>(),    // 15
    NumberLine<&C::CallInfoLine16>(),    // 16
    TextLine<&C::HomePhone>(),           // 17
    {[](C& c, const std::string& l) {  // 18: the last call's date, written back as read
       c.LastDateRaw = l;
       c.LastDateOn = MmDdYyOrFirstEightDashed(l);
     },
     [](const C& c, int) { return c.LastDateRaw; }},
    TextLine<&C::ExpertMode>(),          // 19
    TextLine<&C::DefaultProtocol>(),     // 20
    TextLine<&C::LastScanDate>(),        // 21
    NumberLine<&C::TimesOn>(),           // 22
    NumberLine<&C::PageLength>(),        // 23
    TextLine<&C::CallInfoLine24>(),      // 24
    NumberLine<&C::TotalUploads>(),      // 25
    NumberLine<&C::TotalDownloads>(),    // 26
    TextLine<&C::CallInfoLine27>(),      // 27
    {[](C& c, const std::string& l) {  // 28: LOCAL makes a local call
       c.CallInfoLine28 = l;
       if (UpperCase(l) == "LOCAL") SetLocal(c);
     },
     [](const C& c, int) { return c.CallInfoLine28; }},
    {[](C& c, const std::string& l) {  // 29: the port, after line 28, so that a bad one still wins
       c.ComPortText = l;
       c.ComPort = PortFromText(l);
       if (c.ComPort <= 0 || c.ComPort > 15) {
         c.ComPort = 0;
         SetLocal(c);
       }
     },
     [](const C& c, int) { return c.ComPortText; }},
    TextLine<&C::BirthDate>(),           // 30
    TextLineWhenGiven<&C::PortSpeed>(),  // 31
    TextLineWhenGiven<&C::CallInfoLine32>(),  // 32
    {[](C& c, const std::string& l) {  // 33: MNP in it is an error-correcting connection
       if (l.empty()) return;
       c.MnpText = l;
       if (UpperCase(l).find("MNP") != std::string::npos) c.ErrorCorrecting = -1;
     },
     [](const C& c, int) { return c.MnpText; }},
    TextLineWhenGiven<&C::CallInfoLine34>(),  // 34
    {[](C& c, const std::string& l) {  // 35: the node, 1 when none
       if (l.empty()) return;
       c.NodeNumber = ShortNumber(l);
       if (c.NodeNumber <= 0) c.NodeNumber = 1;
     },
     [](const C& c, int) { return BareForm(c.NodeNumber); }},
    TextLineWhenGiven<&C::CallInfoLine36>(),  // 36
}};

}  // namespace

void ReadCallInfo(DropFileContext& context) {
  CallRecord& call = context.call;
  UnderDropFileTrap(kLocationCallInfo, [&] {
    call.DropFileKind = kCallInfoBbs;
    const std::vector<std::string> line = ReadLineArray(call, kLocationCallInfo, kCallInfoLines.size(), true);
    call.NodeNumber = 1;  // unless line 35 gives one
    TakeLines(call, line, kCallInfoLines);
    call.ScreenDisplay = -1;
  });
}

void WriteCallInfo(DropFileContext& context) {
  const CallRecord& call = context.call;
  WriteDropFileLines(call, GiveLines(call, kCallInfoLines, 1, kCallInfoLines.size()));
}

}  // namespace lintelkit

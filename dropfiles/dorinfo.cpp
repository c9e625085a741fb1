// DORINFOx.DEF (13 lines, read and written back) and GTUSER.BBS (one line of blank-separated fields, read only).
#include <algorithm>
#include <optional>
#include <string_view>

#include "text/blanks_and_case.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_files.h"
#include "text/number_text.h"
#include "dropfiles/text_file.h"

namespace lintelkit {
namespace {

constexpr int kGtUserBlanks = 9;

// The caller's full name from first and last name (no blank at the end when the last is empty).
std::string FullName(const std::string& first, const std::string& last) {
  return TrimBlanks(first + " " + last);
}

// GTUSER.BBS's security letter: z..a 1..26, Z..A 27..52, 9..0 53..62, anything else 63.
int32_t SecurityFromLetter(char letter) {
  if (letter >= 'a' && letter <= 'z') return 'z' - letter + 1;
  if (letter >= 'A' && letter <= 'Z') return 'Z' - letter + 27;
  if (letter >= '0' && letter <= '9') return '9' - letter + 53;
  return 63;
}

// The x of a DORINFOx.DEF name (the file name upper-cased), or nullopt for another name.
std::optional<std::string> DorinfoPart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string name = UpperCase(slash == std::string::npos ? path : path.substr(slash + 1));
  constexpr std::string_view kStart = "DORINFO", kEnd = ".DEF";
  if (name.size() < kStart.size() + kEnd.size() || name.compare(0, kStart.size(), kStart) != 0 ||
      name.compare(name.size() - kEnd.size(), kEnd.size(), kEnd) != 0)
    return std::nullopt;
  return name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
}

}  // namespace

bool IsDorinfoName(const std::string& path) {
  const std::optional<std::string> x = DorinfoPart(path);
  return x && (x->empty() || x->size() == 1 || (AllDigits(*x) && x->size() <= 3));
}

int16_t DorinfoNode(const std::string& path) {
  int16_t node = 0;
  const std::optional<std::string> x = DorinfoPart(path);
  if (x && AllDigits(*x) && x->size() <= 3) {
    node = ToInt16(NumberFromText(*x));  // DORINFO10.DEF
  } else if (x && x->size() == 1 && (*x)[0] >= 'A' && (*x)[0] <= 'Z') {
    node = static_cast<int16_t>(10 + ((*x)[0] - 'A'));  // one character beyond 9: DORINFOA.DEF is node 10
  } else {
    // Any other name: the 8th of the path's last 12 characters, where DORINFOx.DEF has its x.
    const size_t from = path.size() >= 12 ? path.size() - 12 : 0;
    node = ToInt16(NumberFromText(from + 7 < path.size() ? path.substr(from + 7, 1) : std::string()));
  }
  return node <= 0 ? int16_t{1} : node;
}

namespace {

using C = CallRecord;

// DORINFOx.DEF, line n at entry n - 1: what the reader takes and what the writer gives back.
const std::array<LineField, 13> kDorinfoLines = {{
    {[](C& c, const std::string& l) { c.DropBbsName = l; },  // 1: the board
     [](const C& c, int) { return TrimBlanks(c.DropBbsName); }},
    TextLine<&C::DorinfoSysopFirst>(),  // 2
    TextLine<&C::DorinfoSysopLast>(),   // 3
    {[](C& c, const std::string& l) {  // 4: the port; see the port check below
       c.ComPortText = l;
       c.ComPort = PortFromText(l);
     },
     [](const C& c, int) { return c.LocalMode == 1 ? std::string("COM0") : c.ComPortText; }},
    {[](C& c, const std::string& l) {  // 5: "2400 BAUD,N,8,1": the speed before its blank
       c.DorinfoBaudLine = l;
       if (const size_t blank = l.find(' '); blank != std::string::npos) c.ConnectSpeed = l.substr(0, blank);
     },
     [](const C& c, int) { return c.DorinfoBaudLine; }},
    TextLine<&C::DorinfoLine6>(),       // 6
    TextLine<&C::FirstName>(),          // 7
    {[](C& c, const std::string& l) {  // 8: the last name; the full name from both
       c.LastName = l;
       c.UserName = FullName(c.FirstName, c.LastName);
     },
     [](const C& c, int) { return c.LastName; }},
    TextLine<&C::City>(),               // 9
    {[](C& c, const std::string& l) {  // 10: graphics; 0 is none
       c.GraphicsText = l;
       c.ColorEnabled = l == "0" ? 0 : -1;
     },
     [](const C& c, int) { return c.GraphicsText; }},
    {[](C& c, const std::string& l) { c.SecurityLevel = LongNumber(l); },  // 11, back in sign form
     [](const C& c, int) { return SignForm(c.SecurityLevel); }},
    {[](C& c, const std::string& l) { c.MinutesLeft = TakeMinutesLeft(c, NumberFromText(l)); },  // 12, sign form
     [](const C& c, int) { return SignForm(MinutesLeftToWrite(c)); }},
    TextLine<&C::DorinfoLine13>(),      // 13
}};

}  // namespace

void ReadDorinfo(DropFileContext& context) {
  CallRecord& call = context.call;
  UnderDropFileTrap(kLocationDorinfo, [&] {
    call.DropFileKind = kDorinfoDef;
    const std::vector<std::string> line = ReadLineArray(call, kLocationDorinfo, kDorinfoLines.size(), true);
    TakeLines(call, line, kDorinfoLines);
    // The port check, once lines 4 and 5 are taken: no port is a local call of the sysop.
    if (call.ComPort <= 0 || call.ComPort > 15) {
      call.LocalMode = 1;
      call.ComPort = 0;
      call.IsSysop = 1;
      call.ConnectSpeed = "LOCAL";
    } else {
      call.LocalMode = 0;
    }
    call.NodeNumber = DorinfoNode(call.DropFilePath);

    call.ScreenDisplay = -1;
    call.PortSpeed = call.ConnectSpeed;
    call.LogonTime = ClockHoursMinutes(context.clock);
    call.LogonMinute = MinuteFromFirstTwoAndLastTwo(call.LogonTime);
    call.TimesOn = 1;
    call.LastDateOn = "01-01-80";
  });
}

void WriteDorinfo(DropFileContext& context) {
  const CallRecord& call = context.call;
  // Line 13 goes out when it holds something, or when lines kept behind it need its place.
  const bool line13 = !call.DorinfoLine13.empty() || !call.dropFile.text.behind.empty();
  WriteDropFileLines(call, GiveLines(call, kDorinfoLines, 1, line13 ? 13 : 12));
}

void ReadGtUser(DropFileContext& context) {
  CallRecord& call = context.call;
  UnderDropFileTrap(kLocationGtUser, [&] {
    call.DropFileKind = kGtUserBbs;
    TextFile file = OpenBoardText(CheckDropFile(call.DropFilePath, kLocationGtUser));
    const std::string line = TrimBlanks(file.ReadLine());
    file.Close();

    call.SecurityLevel = line.empty() ? 63 : SecurityFromLetter(line[0]);
    // b[1]..b[9]: the blanks that end the fields; b7 is searched from the second character
    // after b6, so a blank right after b6 belongs to the date field.
    size_t b[kGtUserBlanks + 1] = {};
    size_t from = 0;
    for (int i = 1; i <= kGtUserBlanks; ++i) {
      b[i] = line.find(' ', from);
      if (b[i] == std::string::npos) {
        throw RuntimeError(kIllegalFunctionCall, "GTUSER.BBS line holds fewer than nine blanks");
      }
      from = b[i] + (i == 6 ? 2 : 1);
    }
    auto field = [&](int i) { return TrimBlanks(line.substr(b[i], b[i + 1] - b[i])); };

    call.FirstName = field(1);
    call.LastName = field(2) == ";" ? std::string(" ") : field(2);
    call.UserName = FullName(call.FirstName, call.LastName);
    if (line.find(" SY ") != std::string::npos) call.IsSysop = 1;
    const std::string speed = field(4);
    if (const size_t comma = speed.find(','); comma != std::string::npos) {
      call.PortSpeed = TrimLeadingBlanks(speed.substr(0, comma));
      call.ConnectSpeed = TrimTrailingBlanks(speed.substr(comma + 1));
    } else {
      call.ConnectSpeed = speed;
    }
    if (speed.find("LOCAL") != std::string::npos) {
      call.ConnectSpeed = "LOCAL";
      call.LocalMode = 1;
    }
    if (field(5) == "ANSI") call.ColorEnabled = -1;
    call.LastDateOn = field(6);
    const int64_t firstLimit = RoundHalfEven(NumberFromText(field(7)));
    const int64_t secondLimit = RoundHalfEven(NumberFromText(field(8)));
    call.LogonTime = line.substr(line.size() - std::min<size_t>(5, line.size()));
    call.LogonMinute = MinuteFromFirstTwoAndLastTwo(call.LogonTime);

    // A logon before midnight seen after it counts the minutes across midnight.
    int64_t elapsed = MinuteOfDay(context.clock) - call.LogonMinute;
    if (elapsed < 0) elapsed += 24 * 60;
    call.MinutesLeft = ToInt16(static_cast<double>(std::min(firstLimit, secondLimit) - elapsed));
    call.ScreenDisplay = -1;
  });
}

}  // namespace lintelkit

// DOOR32.SYS: its 11 lines to the call record (the link the board hands over), and line 9 rewritten at exit.
#include <algorithm>
#include <cmath>

#include "text/blanks_and_case.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_files.h"
#include "text/number_text.h"

namespace lintelkit {
namespace {

constexpr int kDoor32Lines = 11;
constexpr int kMinutesLine = 9;

enum Door32CommType : int16_t { kCommLocal = 0, kCommSerial = 1, kCommTelnet = 2 };

// Boards that strip the telnet protocol from the socket themselves before the door sees it.
bool BoardStripsTelnet(const std::string& boardName) {
  return LowerCase(boardName).find("synchronet") != std::string::npos;
}

// Boards that write the time left in seconds rather than minutes.
bool BoardWritesSeconds(const std::string& boardName) { return UpperCase(TrimBlanks(boardName)).rfind("WWIV", 0) == 0; }

// A remote call on the socket the board handed over.
void SetSocketCall(CallRecord& call, int32_t handle, bool telnet) {
  call.SocketHandle = handle;
  call.SpeakTelnet = telnet ? 1 : 0;
}

// The lines the file held up to its last: empty lines at its very end do not count.
int LinesHeld(const CallRecord& call) {
  int held = static_cast<int>(call.dropFile.text.asRead.size()) - 1;
  if (!call.dropFile.text.behind.empty()) return held;
  while (held > 0 && call.dropFile.text.asRead[static_cast<size_t>(held)].empty()) --held;
  return held;
}

}  // namespace

void ReadDoor32Sys(DropFileContext& context) {
  CallRecord& call = context.call;
  UnderDropFileTrap(kLocationDoor32, [&] {
    call.DropFileKind = kDoor32Sys;
    const std::vector<std::string> line = ReadLineArray(call, kLocationDoor32, kDoor32Lines, true);
    call.dropFile.door32.lineCount = static_cast<int16_t>(LinesHeld(call));
    for (int n = 1; n <= kDoor32Lines; ++n) call.dropFile.door32.lines[static_cast<size_t>(n)] = line[n];

    call.dropFile.door32.commType = ToInt16(NumberFromText(line[1]));
    call.dropFile.door32.handle = line[2].empty() ? -1 : ToInt32(NumberFromText(line[2]));
    const int32_t handle = call.dropFile.door32.handle;
    const bool telnet = !BoardStripsTelnet(line[4]);
    call.DropBbsName = line[4];
    call.ComPort = 0;
    call.LocalMode = 0;
    call.ConnectSpeed = line[3];
    call.PortSpeed = line[3];
    switch (call.dropFile.door32.commType) {
      case kCommLocal:
        // Some boards write type 0 and still hand over a live socket. x84 writes type 0 with
        // handle 0, and Synchronet's Standard I/O type 0 with handle -1, while the caller is
        // on the pseudo-terminal the board started the door on, which the sysop says with
        // "/FD"; without it such a file is a local call.
        if (handle >= 1) {
          SetSocketCall(call, handle, telnet);
        } else if (call.UseFossil == 1) {
          call.UseStdio = 1;
        } else {
          call.LocalMode = 1;
          call.ConnectSpeed = "LOCAL";
        }
        break;
      case kCommSerial:
        // The port the board left open, by number; any other handle is the descriptors the
        // door was started with.
        if (handle >= 1 && handle <= 15) {
          call.ComPort = static_cast<int16_t>(handle);
        } else {
          call.UseStdio = 1;
        }
        break;
      default:
        // Telnet (2) and the types newer boards add (SSH, web sockets) come over a socket or
        // over the descriptors the door was started with; only telnet speaks the protocol.
        if (handle < 0) {
          call.UseStdio = 1;
          call.SpeakTelnet = call.dropFile.door32.commType == kCommTelnet && telnet ? 1 : 0;
        } else {
          SetSocketCall(call, handle, call.dropFile.door32.commType == kCommTelnet && telnet);
        }
        break;
    }

    call.UserRecordNumber = ToInt16(NumberFromText(line[5]));
    call.IsSysop = call.UserRecordNumber == 1 ? 1 : 0;
    call.UserName = line[6];
    call.CallerAlias = line[7];
    call.SecurityLevel = ToInt32(NumberFromText(line[8]));
    call.dropFile.door32.secondsLeft = BoardWritesSeconds(line[4]);
    const double left = NumberFromText(line[kMinutesLine]);
    call.MinutesLeft = call.dropFile.door32.secondsLeft ? TakeSecondsLeft(call, context.clock, left) : TakeMinutesLeft(call, left);
    const int16_t emulation = ToInt16(NumberFromText(line[10]));
    call.AnsiEnabled = emulation >= 1 ? -1 : 0;
    call.ColorEnabled = emulation >= 1 ? -1 : 0;
    call.NodeNumber = ToInt16(NumberFromText(line[11]));
    if (call.NodeNumber <= 0) call.NodeNumber = 1;

    call.ScreenDisplay = -1;
    call.LogonTime = ClockHoursMinutes(context.clock);
    call.LogonMinute = MinuteFromFirstTwoAndLastTwo(call.LogonTime);
    call.LastDateOn = ClockMmDdYy(context.clock);
    call.TimesOn = 1;
  });
}

void WriteDoor32Sys(DropFileContext& context) {
  const CallRecord& call = context.call;
  const int count = std::max<int>(call.dropFile.door32.lineCount, kMinutesLine);
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n) lines.push_back(call.dropFile.door32.lines[static_cast<size_t>(n)]);
  const int32_t left = call.dropFile.door32.secondsLeft ? SecondsLeftNow(call, context.clock) : MinutesLeftToWrite(call);
  lines[kMinutesLine - 1] = BareForm(left);
  WriteDropFileLines(call, lines);
}

}  // namespace lintelkit

// Door start-up: the command tail, the configuration file, the drop-file reader, the caller's link.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/blanks_and_case.h"
#include "dropfiles/drop_file_formats.h"
#include "dropfiles/drop_files.h"
#include "text/number_text.h"
#include "dropfiles/text_file.h"
#include "framework/door.h"
#include "platform/blocking_step.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/missing_file.h"

namespace lintelkit {

namespace {

std::string Environment(const char* name) { return door.platform->Environment(name); }

void ClearLocalScreen() { door.platform->screen().ClearWindow(); }

// The sysop at the console, without a modem and without a configuration file.
void LocalSetUp() {
  CallRecord& call = door.call;
  const LocalTime now = BreakDown(door.platform->clock().NowMs());
  char text[16];
  call.UserName = "SysOp";
  call.FirstName = "SysOp";
  call.MinutesLeft = 999;
  call.TimesOn = 1;
  call.BbsName = "Local";
  call.ComPort = 1;
  call.IsSysop = 1;
  call.LocalMode = 1;
  call.NodeNumber = 1;
  call.ScreenDisplay = -1;
  std::snprintf(text, sizeof text, "%02d:%02d", now.hour, now.minute);
  call.LogonTime = text;
  call.LogonMinute = static_cast<int16_t>(now.hour * 60 + now.minute);
  std::snprintf(text, sizeof text, "%02d%02d%02d", now.month, now.day, now.year % 100);
  call.LastDateOn = text;
  call.ConnectSpeed = "LOCAL";
  call.PortSpeed = "LOCAL";
  call.AnsiEnabled = -1;
  call.ColorEnabled = -1;
}

[[noreturn]] void NoConfigurationFile() {
  ClearLocalScreen();
  LocalBeep();
  BigBanner("ERROR!", "#", 8, 20, MakeAttribute(31, 4));
  LocalLocate(20, 20);
  LocalPrint("No Configuration file has been specified!");
  door.platform->TellSysop("no configuration file named on the command line");
  WaitSeconds(3);
  throw DoorEnd{kExitAfterError};
}

[[noreturn]] void ConfigurationError() {
  const std::string& crLf = kCrLf;
  LocalBeep();
  LocalPrint(crLf + "Configuration error!  You must specify the path to one of the following:" +
             crLf + "USERS.SYS, PCBOARD.SYS, DOOR.SYS, DOOR32.SYS, CALLINFO.BBS, USERINFO.DAT," +
             crLf + "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS, or TRIBBS.SYS." + crLf);
  door.platform->TellSysop("line 1 of " + FullPath(door.configFile.Path()) + " names " +
                           door.call.DropFilePath +
                           ", which is none of the drop files the door reads (USERS.SYS, PCBOARD.SYS, "
                           "DOOR.SYS, DOOR32.SYS, CALLINFO.BBS, USERINFO.DAT, DORINFOx.DEF, "
                           "SFDOORS.DAT, GTUSER.BBS, TRIBBS.SYS)");
  WaitSeconds(3);
  throw DoorEnd{kExitAfterError};
}


// The kit's switches, one row each; a door's own come from door.doorSwitches.
constexpr std::array<std::string_view, 6> kKitSwitches = {
    "LOCAL",    // the sysop plays at the console
    "/FD",      // the caller is on standard input and output
    "/TELNET",  // the caller's line speaks telnet
    "/RAW",     // it does not
    "/UTF8",    // the caller's terminal takes UTF-8
    "/LINGER",  // the last bytes get time to reach a board that stops relaying at the door's end
};

// Tells the sysop about each word after the configuration file that looks like a switch and
// is none: the door goes on without it.
void NoteUnknownSwitches() {
  const std::string& tail = door.CommandTail;
  std::vector<std::string> words;
  for (size_t at = tail.find_first_not_of(' '); at != std::string::npos; at = tail.find_first_not_of(' ', at)) {
    const size_t end = std::min(tail.find(' ', at), tail.size());
    words.push_back(tail.substr(at, end - at));
    at = end;
  }
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i][0] != '/' || IsKnownSwitch(words[i])) continue;
    std::string known;
    for (std::string_view row : kKitSwitches) known += " " + std::string(row);
    for (const std::string& row : door.doorSwitches) known += " " + row;
    // The configuration file as it is spelled where it exists, else as the tail gives it.
    const std::string configuration = ResolveDosPath(words[0]);
    door.platform->TellSysop("unknown switch " + words[i] + " after " +
                                 (LinuxFileExists(configuration) ? FullPath(configuration) : words[0]) +
                                 " on the command line, left out (the door takes" + known + " /n)",
                             LogPriority::Warning);
  }
}

// A name of blanks or NUL bytes alone, or none: no caller at all.
bool NamesNobody(const std::string& name) { return name.find_first_not_of(std::string(" \0", 2)) == std::string::npos; }

// Runs the reader that the end of the drop-file path names. A drop file that names no caller
// ends the start-up as a drop file that cannot be read does: a door (the game's player file,
// its log) must never take a blank name for a caller.
void RunDropFileReader(DropFileContext& context) {
  const DropFileFormatRow* format = DropFileFormatForPath(door.call.DropFilePath);
  if (!format) ConfigurationError();
  format->read(context);
  if (NamesNobody(door.call.UserName)) {
    throw RuntimeError(kIllegalFunctionCall, "the board gave no caller name in " + door.call.DropFilePath,
                       format->location);
  }
}

// The reader's own ends: a missing file, an abort without write-back, any other error.
void ReadDropFile() {
  DropFileContext context{door.call, door.platform->clock(),
                          [](std::string_view name) { return door.platform->Environment(name); },
                          [](std::string_view line) { door.platform->TellSysop(line, LogPriority::Warning); }};
  try {
    RunDropFileReader(context);
  } catch (const MissingDropFile& missing) {
    ClearLocalScreen();
    LocalColour(12, 0);
    LocalLocate(19, 20);
    LocalPrint("Error reading System File!!");
    WaitSeconds(3, true);
    ReportError(kFileNotFound, missing.location, missing.what());
  } catch (const DropFileAbort& abort) {
    if (!abort.message.empty()) LocalPrint(abort.message + kCrLf);
    door.platform->TellSysop(abort.detail.empty() ? "the drop file " + door.call.DropFilePath + " ended the door"
                                                  : abort.detail);
    WaitSeconds(abort.waitSeconds, true);
    throw DoorEnd{kExitAfterError};
  } catch (const RuntimeError& error) {
    ReportError(error.code, error.location, error.what());
  }
}

// Root in another user's play directory: the sysop reads it on the local screen (at the foot of
// the text rows, where the door's first screen soon replaces it; a local call, with nobody on
// the line, waits for him to read it) and in the system log.
void WarnOfRoot() {
  const std::string warning = door.platform->RootWarning();
  if (warning.empty()) return;
  door.platform->TellSysop(warning, LogPriority::Warning);
  std::vector<std::string> rows;
  std::string row = "Warning:";
  for (size_t at = 0; at < warning.size();) {
    const size_t end = std::min(warning.find(' ', at), warning.size());
    const std::string word = warning.substr(at, end - at);
    at = end + 1;
    if (row.size() + 1 + word.size() > 79) {
      rows.push_back(row);
      row = word;
    } else {
      row += " " + word;
    }
  }
  rows.push_back(row);
  if (rows.size() > 3) rows.resize(3);  // rows 21-23; the system log has it whole
  LocalColour(14, 0);
  int line = 24 - static_cast<int>(rows.size());
  for (const std::string& text : rows) {
    LocalLocate(line++, 1);
    LocalPrint(text.substr(0, 79));
  }
  LocalColour(7, 0);
  LocalLocate(door.CursorRow, door.CursorCol);
  if (!CallerOnLine()) WaitSeconds(3, true);
}

void StartUp() {
  CallRecord& call = door.call;
  Platform& platform = *door.platform;

  int major = 0, minor = 0;
  DosVersion(major, minor);
  if (major < 3) {
    LocalBeep();
    ClearLocalScreen();
    LocalPrint(kCrLf + "This program requires the use of DOS 3.x and above!!");
    LocalBeep();
    WaitSeconds(3);
    DoorExit("N");
  }

  call.MinutesDeducted = 0;
  door.callClock.Start();
  call.DoorStartMinute = MinuteOfDay(door.callClock);
  door.LastKeyTime = ClockSeconds();
  door.CursorRow = 1;
  door.CursorCol = 1;
  platform.screen().SetWindow(1, 23);  // rows 24 and 25 belong to the status line

  call.CommandLine = door.CommandTail;
  const std::string& tail = door.CommandTail;
  if (tail.find_first_of("/*") != std::string::npos) {
    if (tail.find("%IRQ%") != std::string::npos) {  // a marker, inside a switch such as /%IRQ%
      call.IrqNumber = ToInt16(NumberFromText(Environment("IRQ")));
    } else {
      // The interrupt line follows the first "/" of the switches after the configuration
      // path (a Linux path is full of them); a tail with no such switch keeps the first "/".
      const size_t firstBlank = tail.find(' ');
      size_t slash = firstBlank == std::string::npos ? std::string::npos : tail.find(" /", firstBlank);
      slash = slash == std::string::npos ? tail.find('/') : slash + 1;
      const size_t from = slash == std::string::npos ? 0 : slash + 1;
      call.IrqNumber = ToInt16(NumberFromText(tail.substr(std::min(from, tail.size()), 2)));
    }
  }
  if (CommandTailHas("/FD")) call.UseFossil = 1;
  NoteUnknownSwitches();
  if (tail.find(' ') != std::string::npos) call.CommandLine = tail.substr(0, tail.find(' '));

  if (CommandTailHas("LOCAL")) {
    LocalSetUp();
  } else {
    call.CommandLine = TrimBlanks(call.CommandLine);
    if (call.CommandLine.empty()) NoConfigurationFile();
    // The kit's lines (and GTUSER.BBS's port and node); the door's own stay for DoorSettings.
    door.configFile = OpenDoorSettings(call.CommandLine);
    ReadDropFile();
  }

  if (call.FirstName.empty() && call.UserName.find(' ') != std::string::npos) {
    call.FirstName = call.UserName.substr(0, call.UserName.find(' '));
  }
  call.LocalMode = call.ConnectSpeed == "LOCAL" ? 1 : 0;
  // The platform may now give the caller's terminal back and offer an attachable console.
  platform.NameNodeInSysopLines(call.NodeNumber);
  platform.NodeKnown(call.NodeNumber,
                     CallerOnLine() && (call.UseStdio != 0 || CommandTailHas("/FD")));
  DrawStatusLine();
  door.CursorRow = static_cast<int16_t>(platform.screen().CursorRow());
  door.CursorCol = static_cast<int16_t>(platform.screen().CursorCol());
  WarnOfRoot();
  if (!CallerOnLine()) return;

  AttachCallerLink();
  OpenCallerPort();
  // A port, socket or descriptor that is not there is no hang-up: nothing of the call began.
  if (const LinkFailure failure = platform.serial().OpenFailure()) ReportError(failure.errorNumber, 0, failure.detail);
  platform.serial().SetCarrierHandler([] { OnCarrierLost(); });
  platform.serial().EnableCarrierEvent(true);
  // A lock another node holds, or a sync, may keep the door a while: what the caller should
  // read goes first.
  SetBlockingStepNotice([] {
    if (door.platform) door.platform->serial().Flush(false);
  });
}

}  // namespace

// Lines of the configuration file looked at for the sysop's spellings of file names.
constexpr int kSpellingLinesMax = 256;

// Start-up upper-cases the drop-file path, and a door may its file settings; a file that does
// not exist yet is still created as the configuration file spells it.
void RememberConfigurationSpellings(const std::string& configurationPath) {
  TextFile lines = TextFile::OpenResolved(configurationPath, OpenKind::ReadText);  // the path start-up found
  for (int n = 0; n < kSpellingLinesMax && !lines.AtEnd(); ++n) RememberSpelling(TrimBlanks(lines.ReadLine()));
  lines.Close();
}

bool CommandTailHas(std::string_view word) { return TailHasWord(door.CommandTail, word); }

bool IsKnownSwitch(std::string_view word) {
  if (word.find("%IRQ%") != std::string_view::npos) return true;
  for (std::string_view row : kKitSwitches)
    if (word == row) return true;
  for (const std::string& row : door.doorSwitches)
    if (word == row) return true;
  return word.size() > 1 && word[0] == '/' && word.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

void DoorStart() {
  try {
    StartUp();
  } catch (const RuntimeError& error) {
    ReportError(error.code, error.location, error.what());
  }
}

// Chooses the driver for the link the board handed over (standard input and output, an
// inherited socket, or a serial port), wraps it in the filters the call asks for, and
// attaches it. Done once: the port refresh re-opens the same link, so a serial line is not
// hung up by a close of its last descriptor.
void AttachCallerLink() {
  CallRecord& call = door.call;
  Platform& platform = *door.platform;
  std::unique_ptr<Link> link;
  if (call.UseStdio != 0 || CommandTailHas("/FD")) {
    link = platform.CreateLink(Platform::LinkKind::Stdio, -1);
  } else if (call.SocketHandle >= 0) {
    link = platform.CreateLink(Platform::LinkKind::Socket, call.SocketHandle);
  } else {
    link = platform.CreateLink(Platform::LinkKind::Serial, call.ComPort);
  }
  if ((call.SpeakTelnet == 1 || CommandTailHas("/TELNET")) && !CommandTailHas("/RAW")) {
    link = MakeTelnetLink(std::move(link));
  }
  if (CommandTailHas("/UTF8")) {
    call.SendUtf8 = 1;
    link = MakeUtf8Link(std::move(link));
  }
  platform.serial().EnableCarrierEvent(false);
  platform.serial().Attach(std::move(link));
}

void OpenCallerPort() {
  CallRecord& call = door.call;
  SerialDriver& serial = door.platform->serial();
  serial.EnableCarrierEvent(false);

  LinkOpenRequest request;
  request.port = call.ComPort;
  request.irqOrStatus = call.UseFossil == 1 ? 0 : call.IrqNumber;
  request.dataBits = 0;
  request.parity = 0;
  request.speed = 0;
  request.flowControl = 3;
  request.fossil = call.UseFossil == 1;
  const int answer = serial.Open(request);
  if (call.UseFossil == 1) {
    call.FossilStatus = static_cast<int16_t>(answer);
    if (answer != kFossilPresent) {
      ClearScreen(0);
      ShowText(
          std::string_view("Fossil driver not initialized!"),
          {.colour = 12, .blink = true, .row = 10, .column = 1, .newLine = true, .centre = true});
      WaitSeconds(5);
    }
  }
}

// Each try waits up to 2 seconds for the terminal's answer to the device-status request and
// stops as soon as its "[" has come; the rest of the answer (row, column, final letter) is
// taken too, so that none of it reaches the first prompt.
void ProbeAnsi() {
  CallRecord& call = door.call;
  if (!CallerOnLine()) {
    call.AnsiEnabled = -1;
    return;
  }
  Platform& platform = *door.platform;
  SerialDriver& serial = platform.serial();
  auto waitForByte = [&](int64_t deadline) {
    while (!serial.ByteWaiting()) {
      if (platform.clock().SteadyMs() >= deadline || platform.HangupRequested() || !serial.IsOpen())
        return false;
      platform.WaitForCaller(deadline);
    }
    return true;
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    serial.FlushReceive();
    SendToCaller(kEsc + "[6n");
    const int64_t deadline = WaitSecondsDeadline(2);
    while (waitForByte(deadline)) {
      if (serial.TakeByte() != '[') continue;
      call.AnsiEnabled = -1;
      while (waitForByte(deadline)) {
        const uint8_t byte = serial.TakeByte();
        if (byte >= 0x40 && byte <= 0x7E) break;  // the answer's final letter
      }
      serial.FlushReceive();
      return;
    }
    platform.Pause(deadline);  // a hang-up or a closed line: the wait's length as before
  }
}

}  // namespace lintelkit

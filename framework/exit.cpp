// The door's two ends: the ordinary exit with goodbye and drop-file write-back, and the error report.
#include <algorithm>
#include <string>

#include "text/blanks_and_case.h"
#include "dropfiles/drop_file_formats.h"
#include "dropfiles/drop_files.h"
#include "text/number_text.h"
#include "dropfiles/text_file.h"
#include "framework/door.h"
#include "platform/append_file.h"
#include "platform/clock.h"

namespace lintelkit {

namespace {

// How long "/LINGER" keeps the door after its last bytes to the caller.
constexpr int64_t kLingerMs = 2000;

// With "/LINGER" the door stays about two seconds after its last bytes to the caller before
// it gives the line back: a board that stops relaying the moment the door's process has ended
// (WWIV's STDIO doors) would otherwise cut the goodbye off. A door on a pseudo-terminal cannot
// see how much of its output the board has read (a slave side's output queue always reads as
// empty), so the wait goes by the clock. A hang-up or a termination signal ends it at once;
// keys typed meanwhile are dropped.
void LingerAfterLastBytes() {
  Platform& platform = *door.platform;
  SerialDriver& serial = platform.serial();
  if (!CommandTailHas("/LINGER") || !serial.IsOpen()) return;
  serial.EnableCarrierEvent(false);  // a hang-up now ends the wait, not the exit under way
  // What is still collected goes out first; the wait counts from when the last bytes were
  // written, not from when the door made them.
  serial.Flush();
  const int64_t lastBytes = std::max(door.LastCallerOutputMs, serial.LastWriteMs());
  if (lastBytes < 0) return;
  const int64_t until = lastBytes + kLingerMs;
  while (platform.clock().SteadyMs() < until && !platform.HangupRequested() && !serial.CarrierLost()) {
    serial.FlushReceive();
    platform.WaitForCaller(until);
  }
}

// Switches the carrier event off before the port is touched, then gives the port back.
void ReleaseCallerPort() {
  LingerAfterLastBytes();
  SerialDriver& serial = door.platform->serial();
  serial.EnableCarrierEvent(false);
  serial.Close();
}

// The indent that centres a text of this length on 80 columns (halves to the even neighbour).
std::string IndentFor(const std::string& measured) {
  const std::string cut = measured.substr(0, 78);
  const int64_t indent = RoundHalfEven((80.0 - static_cast<double>(cut.size())) / 2.0);
  return std::string(static_cast<size_t>(indent > 0 ? indent : 0), ' ');
}

void SayGoodbye() {
  const CallRecord& call = door.call;
  const bool ansi = AnsiOn();
  NewLines(1);
  const std::string thanks = "Thank you for using ^" + call.DoorName + "^";
  if (ansi) {
    ShowText(thanks,
             {.colour = 14, .newLine = true, .centre = true, .codes = true});
  } else {
    ShowText(IndentFor("Thank you for using " + call.DoorName) + thanks,
             {.colour = 14, .newLine = true, .codes = true});
  }
  NewLines(1);
  const std::string board = TrimBlanks(call.BbsName);
  const std::string reload = "Please wait while |" + board + "| reloads.";
  if (ansi) {
    ShowText(reload,
             {.colour = 11, .newLine = true, .centre = true, .codes = true});
  } else {
    ShowText(IndentFor("Please wait while " + board + " RELOADS.") + reload,
             {.colour = 11, .newLine = true, .codes = true});
  }
  ShowText(" ", {.newLine = true});
}

// The "ERROR!" banner in white, flashing, on red, with the local cursor left under it for
// the message.
void ShowErrorBanner() {
  BigBanner("ERROR!", "#", 8, 20, MakeAttribute(31, 4));
  LocalLocate(20, 20);
}

void WriteDropFileBack() {
  const int16_t kind = door.call.DropFileKind;
  constexpr int16_t kReservedKind = 5;  // no reader sets it, and nothing is written for it
  const DropFileFormatRow* format = DropFileFormatForKind(kind);
  if (kind == kReservedKind || (format && !format->write)) return;  // never written back
  DropFileWriter writer = format ? format->write : nullptr;
  if (!writer) {
    LocalBeep();
    door.platform->screen().ClearWindow();
    ShowErrorBanner();
    LocalPrint("Error writing System File!!");
    WaitSeconds(4);
    return;
  }
  DropFileContext context{door.call, door.platform->clock(),
                          [](std::string_view name) { return door.platform->Environment(name); },
                          [](std::string_view line) { door.platform->TellSysop(line, LogPriority::Warning); }};
  try {
    writer(context);
  } catch (const RuntimeError& error) {
    ReportError(error.code, error.location, error.what());
  }
}

}  // namespace

void DoorExit(std::string_view mode) {
  CloseDoorFiles();
  if (CommandTailHas("LOCAL")) {
    LocalPrint(kCrLf + "Returning you to DOS" + kCrLf);
  } else {
    if (UpperCase(mode) == "Y") SayGoodbye();
    // The goodbye leaves before the drop file is written back (and before anything that
    // could still fail there).
    FlushCallerOutput();
    // A chat the call ended in is given back as its end would have given it.
    door.call.MinutesDeducted = static_cast<int16_t>(door.call.MinutesDeducted - RunningChatMinutes());
    door.ChatActive = 0;
    // The minutes as they stand now: the clock routine last ran at the last half-minute
    // refresh or screen clear, which may lie minutes back when no prompt was waiting.
    WorkOutMinutes();
    WriteDropFileBack();
  }
  if (CallerOnLine()) ReleaseCallerPort();
  CloseDoorFiles();
  throw DoorEnd{0};
}

void ReportError(int errorCode, int location, std::string_view detail) {
  CallRecord& call = door.call;
  switch (location) {
    case 10: case 20: case 30: case 40: case 50: case 60: case 70:
      call.LocalMode = 1;
      call.ScreenDisplay = -1;
      break;
    default:
      break;
  }
  // A carrier lost meanwhile must not start the ordinary exit (which would write the drop
  // file back).
  door.platform->serial().EnableCarrierEvent(false);

  const Clock& clock = door.platform->clock();
  auto errorLine = [&] {
    return "Lintelkit: ERROR # " + PrintForm(errorCode) + " in Line" + PrintForm(location) +
           " ON " + DateText(clock) + " AT " + TimeText(clock);
  };
  // The sysop's line in the system log and on standard error: what failed (the file, the
  // operation, the system's message), then the error as LNTKIT.ERR counts it. The log gives
  // the time itself.
  const std::string counted =
      "ERROR # " + BareForm(errorCode) + " in Line " + BareForm(location) + ": " + ErrorName(errorCode);
  const std::string said = detail.empty() ? counted : std::string(detail) + " (" + counted + ")";
  door.platform->TellSysop(said);

  door.platform->screen().ClearWindow();
  LocalBeep();
  ShowErrorBanner();
  LocalColour(28, 0);
  LocalPrint(ErrorName(errorCode));
  LocalColour(15, 0);
  LocalPrint("  Aborting......." + kCrLf);
  if (!detail.empty()) {
    // What failed, under the message: the file and the operation.
    LocalLocate(22, 1);
    LocalPrint(std::string(detail.substr(0, 79)));
  }
  WaitSeconds(2, true);

  const std::string line = errorLine();
  bool reported = true;
  try {
    // Appended in one write at the end of the file, whatever other nodes append meanwhile.
    AppendFile errors = AppendFile::Open("LNTKIT.ERR");
    errors.WriteLine(line);
    errors.Close();
  } catch (const RuntimeError& failure) {
    // The error file itself failed: no second report; the sysop's line says both.
    reported = false;
    door.platform->TellSysop(line + "; cannot append it to LNTKIT.ERR: " + failure.what() +
                             " (ERROR # " + BareForm(failure.code) + ")");
  }
  // The caller reads one line and nothing else of the report: whether the sysop will find
  // it is what LNTKIT.ERR says.
  if (CallerOnLine()) {
    SendToCaller(kCrLf + CallerErrorLine(reported) + kCrLf);
  }
  ReleaseCallerPort();
  throw DoorEnd{kExitAfterError};
}

std::string CallerErrorLine(bool sysopTold) {
  const std::string name = TrimBlanks(door.call.DoorName);
  return "Sorry, " + (name.empty() ? std::string("the door") : name) +
         " cannot go on because of an error. The sysop " +
         (sysopTold ? "has been told." : "could not be told.");
}

const char* ErrorName(int errorCode) {
  switch (errorCode) {
    case 1: return "NEXT without FOR";
    case 2: return "Syntax Error";
    case 3: return "RETURN without GOSUB";
    case 4: return "Out of DATA";
    case 5: return "Illegal Function Call";
    case 6: return "Overflow";
    case 7: return "Out of Memory";
    case 9: return "Subscript out of range";
    case 10: return "Duplicate Definition";
    case 11: return "Division by Zero";
    case 13: return "Type Mismatch";
    case 14: return "Out of String Space";
    case 24: return "Device Timeout";
    case 26: return "FOR without NEXT";
    case 29: return "WHILE without WEND";
    case 30: return "WEND without WHILE";
    case 50: return "FIELD overflow";
    case 52: return "Bad File Number";
    case 53: return "File not found";
    case 54: return "Bad File Mode";
    case 55: return "File already OPEN";
    case 57: return "Device I/O Error";
    case 58: return "File Already Exists";
    case 61: return "Disk Full";
    case 62: return "Input Past End";
    case 63: return "Bad record number";
    case 64: return "Bad file name";
    case 68: return "Device unavailable";
    case 70: return "Permission denied";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    default: return "Undefined error";
  }
}

}  // namespace lintelkit

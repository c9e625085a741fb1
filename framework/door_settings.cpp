// The configuration file's layout: the kit's lines at its top and the door's own settings behind them.
#include <string>
#include <string_view>
#include <utility>

#include "text/blanks_and_case.h"
#include "dropfiles/drop_file_formats.h"
#include "text/number_text.h"
#include "dropfiles/text_file.h"
#include "framework/door.h"

namespace lintelkit {

namespace {

std::string Environment(const char* name) {
  return door.platform ? door.platform->Environment(name) : EnvironmentValue(name);
}

// Replaces the first occurrence of marker by the value; later ones stay as they are.
void ReplaceFirst(std::string& text, std::string_view marker, const std::string& value) {
  const size_t at = text.find(marker);
  if (at != std::string::npos) text.replace(at, marker.size(), value);
}

// The kit's lines into the call record: line 1 the drop-file path (trimmed, upper-cased, the
// board's markers replaced by the environment's values), line 2 the board's name, lines 3 and
// 4 the sysop's first and last name; and when line 1 names GTUSER.BBS, which gives neither
// the port nor the node, lines 5 and 6 for them (each where the file has it, at least 1).
// Fewer than four lines is an error (62, input past end). The file is left at the door's own
// first line.
void TakeKitLines(TextFile& config, CallRecord& call) {
  call.DropFilePath = config.ReadLine();
  call.BbsName = config.ReadLine();
  call.SysopFirstName = config.ReadLine();
  call.SysopLastName = config.ReadLine();
  RememberConfigurationSpellings(config.Path());
  call.DropFilePath = UpperCase(TrimBlanks(call.DropFilePath));
  ReplaceFirst(call.DropFilePath, "%PCBDRIVE%", Environment("PCBDRIVE"));
  ReplaceFirst(call.DropFilePath, "%PCBDIR%", Environment("PCBDIR"));
  ReplaceFirst(call.DropFilePath, "%PCBNODE%", Environment("PCBNODE"));
  ReplaceFirst(call.DropFilePath, "%WCNODEID%", Environment("WCNODEID"));
  call.BbsName = TrimBlanks(call.BbsName);
  call.SysopFirstName = TrimBlanks(call.SysopFirstName);
  call.SysopLastName = TrimBlanks(call.SysopLastName);
  call.SysopName = call.SysopFirstName + " " + call.SysopLastName;

  const DropFileFormatRow* format = DropFileFormatForPath(call.DropFilePath);
  if (!format || format->kind != kGtUserBbs) return;
  if (!config.AtEnd()) {
    call.ComPortText = config.ReadLine();
    call.ComPort = ToInt16(NumberFromText(call.ComPortText));
  }
  if (!config.AtEnd()) call.NodeNumber = ToInt16(NumberFromText(config.ReadLine()));
  if (call.ComPort < 1) call.ComPort = 1;
  if (call.NodeNumber < 1) call.NodeNumber = 1;
}

// The first word of the command tail when it names a configuration file: not a switch of the
// kit's or the door's, nor a board's marker ("%IRQ%"). Anything else that starts with "/" is
// an absolute path, as a configuration file on Linux usually is.
std::string ConfigurationFileInTail() {
  const std::string tail = TrimLeadingBlanks(door.CommandTail);
  const std::string word = tail.substr(0, tail.find(' '));
  if (word.empty() || word[0] == '%' || IsKnownSwitch(word)) return "";
  return word;
}

}  // namespace

TextFile OpenDoorSettings(std::string_view path) {
  TextFile config = TextFile::Open(path, OpenKind::ReadText);
  TakeKitLines(config, door.call);
  return config;
}

TextFile DoorSettings() {
  // Start-up's own file, where it left it.
  if (door.configFile.IsOpen()) return std::move(door.configFile);
  CallRecord& call = door.call;
  CallRecord kitLines;  // what the lines say, taken into the call record only as said below
  if (CommandTailHas("LOCAL")) {
    const std::string name = ConfigurationFileInTail();
    if (name.empty()) return TextFile{};
    TextFile config = TextFile::Open(name, OpenKind::ReadText);
    TakeKitLines(config, kitLines);
    // A LOCAL call has no sysop's names of its own: the configuration's.
    call.SysopFirstName = kitLines.SysopFirstName;
    call.SysopLastName = kitLines.SysopLastName;
    call.SysopName = kitLines.SysopName;
    return config;
  }
  if (call.CommandLine.empty()) return TextFile{};
  TextFile config = TextFile::Open(call.CommandLine, OpenKind::ReadText);
  TakeKitLines(config, kitLines);
  return config;
}

}  // namespace lintelkit

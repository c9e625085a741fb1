// The drop-file readers and writers: each format's lines or bytes to and from the call record.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/call_record.h"
#include "dropfiles/dates_and_times.h"
#include "dropfiles/text_file.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/missing_file.h"
#include "platform/program_names.h"

namespace lintelkit {

// Location codes the readers hand to the error report.
enum DropFileLocation : int {
  kLocationCallInfo = 20,
  kLocationDoorSys = 30,
  kLocationDorinfo = 40,
  kLocationGtUser = 45,
  kLocationPcboardSys = 50,
  kLocationTriBbs = 73,
  kLocationUserInfo = 75,
  kLocationSfDoors = 120,
  kLocationDoor32 = 130,
};

// A drop file that does not exist: the framework shows "Error reading System File!!",
// waits 3 seconds and reports error 53 at the location. The detail names the file by its full
// path and says why it is not there ("cannot open /srv/node3/DOOR.SYS: No such file ...").
struct MissingDropFile : RuntimeError {
  explicit MissingDropFile(int locationCode, const std::string& path)
      : RuntimeError(kFileNotFound, MissingFileText(path), locationCode) {}
};

// A reader that ends the program at once without a write-back: the framework shows the
// message (when not empty) on the local screen, waits the seconds (a key ends the wait),
// tells the sysop the detail (what was wrong with which file; the message when none is
// given) and ends as after an error.
struct DropFileAbort : std::runtime_error {
  DropFileAbort(const std::string& text, int seconds, const std::string& why = {})
      : std::runtime_error(text), message(text), waitSeconds(seconds), detail(why.empty() ? text : why) {}
  std::string message;
  int waitSeconds;
  std::string detail;  // the sysop's line
};

// What the readers need besides the call record.
struct DropFileContext {
  CallRecord& call;
  const Clock& clock;
  // The environment ("" for a variable not set; PCBDAT): start-up gives the platform's.
  std::function<std::string(std::string_view)> environment = EnvironmentValue;
  // A note for the sysop, such as a write the write-back skipped: start-up and exit give the
  // platform's TellSysop; nobody hears it by default.
  std::function<void(std::string_view)> tellSysop = {};
};

// The existence check every reader starts with: throws MissingDropFile. Returns the file's
// Linux path, for the open that follows.
std::string CheckDropFile(const std::string& path, int location);
// The most bytes a text file of the board's is read with (a drop file, PCBOARD.DAT): far more
// than any format holds, boards' own extra lines included, and little enough that a file
// planted in the node directory cannot make the door take its size many times over in memory.
inline constexpr int64_t kDropFileBytesMost = 1024 * 1024;
// Opens a text file of the board's (resolved) for reading: a larger one than
// kDropFileBytesMost is refused with error 7 before a byte of it is read.
TextFile OpenBoardText(const std::string& linuxPath);
// Lines 1..count of the drop file (fewer when the file is shorter: the rest read as empty).
// Records the file's line end in call.dropFile.text.lineEnd, lines 1..count exactly as read in
// call.dropFile.text.asRead, and every line behind line count (empty lines at the very end
// dropped) in call.dropFile.text.behind.
// The result always holds count + 1 entries: index n is line n, index 0 is unused (empty).
std::vector<std::string> ReadLineArray(CallRecord& call, int location, int count, bool trim);
// Rewrites the drop file with the lines through ReplaceFile (whole, through a symbolic link
// only under LinkRule::Protected, owner, group and mode kept), each line with the end it was
// read with (a line the file did not have takes the file's usual end).
// Every entry is written in order: lines[0] is line 1.
void WriteTextDropFile(const CallRecord& call, const std::vector<std::string>& lines);
// The write-back of a format that keeps what it does not own: lines[i] is line i + 1, each
// given back as read when unchanged (LineAsRead), then the trailing lines kept from reading.
void WriteDropFileLines(const CallRecord& call, std::vector<std::string> lines);

// The drop-file error trap: runs a reader's body; a RuntimeError that leaves it is rethrown
// carrying the reader's location code.
template <typename Body>
void UnderDropFileTrap(int location, Body&& body) {
  try {
    body();
  } catch (RuntimeError& error) {
    error.location = location;
    throw;
  }
}

// Readers; each sets DropFileKind. Errors throw RuntimeError with the reader's location code.
void ReadPcboardSys(DropFileContext& context);
void ReadUsersSys(DropFileContext& context);
void ReadDoorSys(DropFileContext& context);
void ReadUserInfoDat(DropFileContext& context);
// Start-up's USERINFO.DAT case: the DOOR.SYS beside it first (location 30 when missing),
// then USERINFO.DAT itself; DropFilePath stays on USERINFO.DAT.
void ReadUserInfoWithDoorSys(DropFileContext& context);
void ReadCallInfo(DropFileContext& context);
void ReadDorinfo(DropFileContext& context);
void ReadGtUser(DropFileContext& context);
void ReadSfDoors(DropFileContext& context);
void ReadTriBbs(DropFileContext& context);
void ReadDoor32Sys(DropFileContext& context);
// PCBOARD.DAT: pcbDat (the PCBDAT variable) when it is set, else beside the drop file.
std::string FindPcboardDat(const CallRecord& call, std::string_view pcbDat = "");
// A DORINFOx.DEF name as boards write it: DORINFO.DEF, one character (DORINFO1.DEF,
// DORINFOA.DEF) or a node number (DORINFO10.DEF) between DORINFO and .DEF.
bool IsDorinfoName(const std::string& path);
// The node a DORINFOx.DEF name gives: the digits, or a letter beyond 9 (A is 10); 1 when none.
int16_t DorinfoNode(const std::string& path);

// Writers, called at exit. Errors throw RuntimeError.
void WritePcboardSys(DropFileContext& context);
void WriteUsersSys(DropFileContext& context);
void WriteDoorSys(DropFileContext& context);
void WriteUserInfoDat(DropFileContext& context);
void WriteCallInfo(DropFileContext& context);
void WriteDorinfo(DropFileContext& context);
void WriteSfDoors(DropFileContext& context);
void WriteTriBbs(DropFileContext& context);
void WriteDoor32Sys(DropFileContext& context);

// Which writer belongs to a DropFileKind (the format table's); nullptr for none.
using DropFileWriter = void (*)(DropFileContext&);
DropFileWriter WriterFor(int16_t dropFileKind);

}  // namespace lintelkit

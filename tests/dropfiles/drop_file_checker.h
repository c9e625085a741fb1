// The one checker for drop-file table tests: file bytes in, call-record fields out, file written back.
//
// A case names the drop file, gives its bytes (and any files beside it), says what the reader
// must have put into the call record, optionally changes the record as the call would, and
// gives the exact bytes the writer must leave. Every format's test is a table of such cases:
//
//   RunDropFileCases({ReadDoorSys, WriteDoorSys}, {
//     {.name = "local line 1", .fileName = "DOOR.SYS", .bytes = CrLfLines({"LOCAL", ...}),
//      .check = [](const CallRecord& c) { EXPECT_EQ(c.ComPort, 0); },
//      .beforeWrite = [](CallRecord& c) { c.MinutesLeftNow = 17; },
//      .written = CrLfLines({"COM0:", ...})},
//   });
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dropfiles/call_record.h"
#include "dropfiles/drop_file_formats.h"
#include "dropfiles/drop_files.h"
#include "platform/clock.h"
#include "tests/support/fake_platform.h"

namespace lintelkit::testing {

// The lines joined, each followed by the line end (CR LF, or LF as Linux boards write).
std::string JoinLines(const std::vector<std::string>& lines, const std::string& lineEnd);
inline std::string CrLfLines(const std::vector<std::string>& lines) { return JoinLines(lines, "\r\n"); }
inline std::string LfLines(const std::vector<std::string>& lines) { return JoinLines(lines, "\n"); }
// A copy of a fixture file (for example tests/fixtures/peer-dropfiles/wwiv/door.sys), or
// empty when it cannot be read (the test then fails on the missing fixture).
std::string ReadFixture(const std::string& path);

// An expected failure: the run-time error number and the location code it must carry.
struct ExpectedError {
  int code = 0;
  int location = 0;
};

// Every member has a default, so a case names only what it needs (designated initializers,
// in this order).
struct DropFileCase {
  std::string name{};  // shown when the case fails
  std::string fileName{};  // the drop file's name in the scratch directory
  std::string bytes{};  // its contents; ignored when absent is true
  bool absent = false;  // the drop file does not exist at all
  std::map<std::string, std::string> besideFiles{};  // further files in the same directory
  // Runs before the reader: set fields that start-up would have set, environment, clock.
  std::function<void(CallRecord&, FakeClock&, const ScratchDirectory&)> setup{};
  // What the reader must have put into the call record (EXPECT_... inside).
  std::function<void(const CallRecord&)> check{};
  std::optional<ExpectedError> readError{};  // the reader must fail so (then nothing is written)
  // Changes the call makes before the write-back (minutes left, sysop keys, ...).
  std::function<void(CallRecord&)> beforeWrite{};
  // The exact bytes the writer must leave in the drop file; no value: the writer is not run.
  std::optional<std::string> written{};
  // Other files and the exact bytes they must hold after the write-back (for example the
  // DOOR.SYS beside USERINFO.DAT, which must stay as it was).
  std::map<std::string, std::string> writtenBeside{};
  std::optional<ExpectedError> writeError{};  // the writer must fail so (written is still compared)
};

// How a format is read and written. The reader may be more than the format's reader (the
// USERINFO.DAT start-up reads the DOOR.SYS beside it first).
struct DropFileFormat {
  std::function<void(DropFileContext&)> read;
  std::function<void(DropFileContext&)> write;
};
// A format as the format table has it.
DropFileFormat FormatOfKind(int16_t kind);

// Runs one case in a fresh scratch directory: writes the files, sets DropFilePath to the
// drop file's full path, reads, checks, changes, writes and compares byte for byte.
// Returns the call record as the case left it, for checks the table cannot express.
CallRecord RunDropFileCase(const DropFileFormat& format, const DropFileCase& testCase);
void RunDropFileCases(const DropFileFormat& format, const std::vector<DropFileCase>& cases);

// Bytes shown readably in failure messages: CR as \r, LF as \n, other control bytes as \xNN.
std::string Visible(const std::string& bytes);

}  // namespace lintelkit::testing

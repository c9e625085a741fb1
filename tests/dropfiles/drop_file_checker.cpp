// The shared drop-file checker: runs a table case through a format's reader and writer.
#include "tests/dropfiles/drop_file_checker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace lintelkit::testing {

// Carries a table case from bytes on disk through a format's functions and back to bytes.
// RunDropFileCase lays out the files, calls the reader, lets the case inspect and change the call
// record, then calls the writer and compares the files. RunExpecting wraps both calls and decides
// whether the case goes on. The text helpers serve the two ends: JoinLines builds file contents
// with a line end after the last line too, and Visible makes differing bytes readable in a failure
// message.
std::string JoinLines(const std::vector<std::string>& lines, const std::string& lineEnd) {
  std::string joined;
  for (const std::string& line : lines) joined += line + lineEnd;
  return joined;
}

std::string ReadFixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // Binary mode keeps CR LF pairs as they are. For an unreadable file nothing is inserted, and the
  // result is the empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Visible(const std::string& bytes) {
  std::string shown;
  // The loop variable must be unsigned: where char is signed, a byte such as 0x84 would be
  // negative and print as more than two hex digits.
  for (unsigned char c : bytes) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n\n";  // a real line break too, so long files stay readable
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

namespace {

// Runs an action and compares what it threw with the expected error (none expected: none thrown).
bool RunExpecting(const std::function<void()>& action, const std::optional<ExpectedError>& expected,
                  const char* what) {
  try {
    action();
  } catch (const RuntimeError& error) {
    if (!expected) {
      ADD_FAILURE() << what << " failed: error " << error.code << " at location " << error.location
                    << ": " << error.what();
      return false;
    }
    EXPECT_EQ(error.code, expected->code) << what << ": " << error.what();
    EXPECT_EQ(error.location, expected->location) << what << ": " << error.what();
    // False means that the case must not go on, even when the error was the expected one. An
    // exception that is not a RuntimeError passes through to the caller.
    return false;
  }
  if (expected) {
    ADD_FAILURE() << what << " should have failed with error " << expected->code << " at location "
                  << expected->location;
    return false;
  }
  return true;
}

}  // namespace

CallRecord RunDropFileCase(const DropFileFormat& format, const DropFileCase& testCase) {
  SCOPED_TRACE("drop-file case: " + testCase.name);
  ScratchDirectory scratch;
  if (!testCase.absent) scratch.Write(testCase.fileName, testCase.bytes);
  for (const auto& [name, bytes] : testCase.besideFiles) scratch.Write(name, bytes);

  CallRecord call;
  FakeClock clock;
  call.DropFilePath = scratch.path() + "/" + testCase.fileName;
  // Setup runs after the path is set and before the reader, so it can still change the path, the
  // record, the clock or the files.
  if (testCase.setup) testCase.setup(call, clock, scratch);
  DropFileContext context{call, clock};

  if (!RunExpecting([&] { format.read(context); }, testCase.readError, "reader")) return call;
  if (testCase.check) testCase.check(call);
  if (!testCase.written) return call;

  if (testCase.beforeWrite) testCase.beforeWrite(call);
  // After a failed write-back the files are still compared: the case says what they must hold.
  RunExpecting([&] { format.write(context); }, testCase.writeError, "writer");
  const std::string written = scratch.Read(testCase.fileName);
  EXPECT_EQ(written, *testCase.written) << "written:\n"
                                        << Visible(written) << "\nexpected:\n"
                                        << Visible(*testCase.written);
  // Only the files named here are compared, and only in cases that give written, because the
  // others have returned above.
  for (const auto& [name, bytes] : testCase.writtenBeside) {
    const std::string beside = scratch.Read(name);
    EXPECT_EQ(beside, bytes) << name << " holds:\n" << Visible(beside) << "\nexpected:\n" << Visible(bytes);
  }
  return call;
}

DropFileFormat FormatOfKind(int16_t kind) {
  const DropFileFormatRow* row = DropFileFormatForKind(kind);
  if (!row) {
    ADD_FAILURE() << "no format of kind " << kind;
    // The returned format has empty functions; calling one of them throws std::bad_function_call.
    return {};
  }
  DropFileFormat format{row->read, nullptr};
  // A format without a writer keeps an empty write function, so its cases must leave written
  // unset.
  if (row->write) format.write = row->write;
  return format;
}

void RunDropFileCases(const DropFileFormat& format, const std::vector<DropFileCase>& cases) {
  for (const DropFileCase& testCase : cases) RunDropFileCase(format, testCase);
}

}  // namespace lintelkit::testing

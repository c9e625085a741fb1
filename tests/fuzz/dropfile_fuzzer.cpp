// One libFuzzer target for every drop-file reader: the first line names the file, the rest is the file.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "dropfiles/drop_file_formats.h"
#include "dropfiles/drop_files.h"
#include "tests/fuzz/dropfile_input.h"

namespace {

using lintelkit::CallRecord;
using lintelkit::DropFileContext;

using Format = lintelkit::DropFileFormatRow;

// USERS.SYS inputs carry the PCBOARD.SYS beside it in their first bytes.
constexpr size_t kPcbSysPart = 144;

void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A scratch directory to work in, with the PCBOARD.DAT that names the users file.
const std::string& WorkDirectory() {
  static const std::string directory = [] {
    char pattern[] = "/tmp/dropfile-fuzz-XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) abort();
    std::string dat;
    for (int line = 1; line <= 78; ++line) dat += (line == 29 ? "USERS" : line == 78 ? "-1" : "") + std::string("\r\n");
    WriteFile("PCBOARD.DAT", dat);
    setenv("PCBDAT", (std::string(pattern) + "/PCBOARD.DAT").c_str(), 1);
    return std::string(pattern);
  }();
  static const bool removedAtExit = [] {
    return std::atexit([] {
             std::error_code ignored;
             std::filesystem::remove_all(directory, ignored);
           }) == 0;
  }();
  (void)removedAtExit;
  return directory;
}

// Reads; when that works, writes back and reads the written file again.
void ReadWriteRead(const Format& format, const std::string& path) {
  lintelkit::FakeClock clock;
  CallRecord call;
  call.DropFilePath = path;
  DropFileContext context{call, clock};
  try {
    format.read(context);
    if (!format.write) return;
    call.MinutesLeftNow = call.MinutesLeft;
    format.write(context);
    CallRecord again;
    again.DropFilePath = path;
    DropFileContext againContext{again, clock};
    format.read(againContext);
  } catch (const lintelkit::RuntimeError&) {
    // A clear error for bad input is what the readers promise.
  } catch (const lintelkit::DropFileAbort&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string& directory = WorkDirectory();
  // The input's first line names the drop file, as the seeds made from real boards' files do.
  const lintelkit::DropFileFuzzInput input = lintelkit::SplitDropFileFuzzInput(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!input.format) return 0;
  const Format& format = *input.format;
  const std::string fileName(input.fileName);
  std::string bytes(input.bytes);
  if (format.kind == lintelkit::kUsersSys) {
    WriteFile("PCBOARD.SYS", bytes.substr(0, kPcbSysPart));
    bytes = bytes.size() > kPcbSysPart ? bytes.substr(kPcbSysPart) : std::string();
  }
  WriteFile(fileName, bytes);
  ReadWriteRead(format, directory + "/" + fileName);
  for (const char* name : {"PCBOARD.SYS", "USERS", fileName.c_str()}) std::remove(name);
  return 0;
}

// The question tool's replacement files over the platform's streamed file replacement, their
// commit as a group, and the signal handlers that remove a temporary file left unfinished.
#include "tools/trivolant-questions/output_file.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/errors.h"
#include "tools/trivolant-questions/tool.h"

namespace questions_tool {

namespace {

// Cleans up, then lets the signal end the process after all. With the default action restored, the
// raised signal kills the tool, so the calling shell sees a death by that signal and not an
// ordinary exit status. The signal is blocked while its handler runs, so the raised one takes
// effect when the handler returns.
void RemovePendingAndDie(int signalNumber) {
  lintelkit::RemoveUnfinishedReplacements();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Runs a step of the replacement, turning its failure into the command's refusal.
template <typename Step>
auto Reported(const std::string& path, Step step) {
  try {
    return step();
  } catch (const lintelkit::RuntimeError& error) {
    Fail(path, std::string("cannot write: ") + error.what());
  }
}

}  // namespace

// Covers the signals that commonly end a terminal program. SIGKILL cannot be caught, so a
// temporary file can outlive that one.
void CleanUpOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemovePendingAndDie;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signalNumber, &action, nullptr);
}

ReplacementFile::ReplacementFile(std::string path) : path_(std::move(path)) {}

ReplacementFile::~ReplacementFile() = default;

lintelkit::FileReplacement& ReplacementFile::Open() {
  // Opened on first use and then kept, so every later call works on the same replacement. If
  // opening fails, replacement_ stays empty and the command ends.
  if (!replacement_)
    replacement_ = Reported(path_, [&] { return std::make_unique<lintelkit::FileReplacement>(path_); });
  return *replacement_;
}

void ReplacementFile::Write(std::string_view bytes) {
  lintelkit::FileReplacement& file = Open();
  Reported(path_, [&] { file.Write(bytes); });
}

void ReplacementFile::WriteAt(uint64_t offset, std::string_view bytes) {
  lintelkit::FileReplacement& file = Open();
  Reported(path_, [&] { file.WriteAt(offset, bytes); });
}

void ReplacementFile::Prepare() {
  lintelkit::FileReplacement& file = Open();
  Reported(path_, [&] { file.Prepare(); });
}

// Goes through Open() as well, so committing a file that was never written to still creates a
// replacement, an empty one.
void ReplacementFile::Commit() {
  lintelkit::FileReplacement& file = Open();
  Reported(path_, [&] { file.Commit(); });
}

std::string KeepBackup(const std::string& path) {
  const std::string backup = path + "~";
  std::ifstream in(path, std::ios::binary);
  if (!in) FailErrno(path, "cannot read it for its backup", errno);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) FailErrno(path, "cannot read it for its backup", errno);
  const std::string contents = bytes.str();
  // A failure is reported under the backup's name, since that is the file that could not be
  // written.
  Reported(backup, [&] { lintelkit::ReplaceFile(backup, contents); });
  struct stat status {};
  // The mask keeps the permission, set-id and sticky bits of st_mode and drops the file type.
  if (stat(path.c_str(), &status) == 0) chmod(backup.c_str(), status.st_mode & 07777);
  return backup;
}

void CommitTogether(const std::vector<ReplacementFile*>& files) {
  for (ReplacementFile* file : files) file->Prepare();
  // Two passes over the same list: with A renamed, B in place and C renamed, the order is B, A, C.
  for (const lintelkit::ReplaceWay way : {lintelkit::ReplaceWay::InPlace, lintelkit::ReplaceWay::Renamed})
    for (ReplacementFile* file : files)
      if (file->Way() == way) file->Commit();
}

}  // namespace questions_tool

// The question tool's replacement files: streamed into a temporary file, synced, then renamed
// over the old file; signal handlers remove a temporary file left unfinished.
#include "tools/trivolant-questions/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/trivolant-questions/tool.h"

namespace questions_tool {

namespace {

constexpr size_t kBufferBytes = 1 << 16;
constexpr int kSlots = 16;     // temporary files open at once (import writes one per category)
constexpr size_t kNameRoom = 4096;

// Names of unfinished temporary files, for the signal handler; a slot counts only while its
// flag is set.
struct PendingFiles {
  char names[kSlots][kNameRoom];
  volatile sig_atomic_t used[kSlots];
};
PendingFiles pending;

void RemovePendingAndDie(int signalNumber) {
  for (int i = 0; i < kSlots; ++i)
    if (pending.used[i]) unlink(pending.names[i]);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

int Register(const std::string& name) {
  if (name.size() >= kNameRoom) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (pending.used[i]) continue;
    std::memcpy(pending.names[i], name.c_str(), name.size() + 1);
    pending.used[i] = 1;
    return i;
  }
  return -1;
}

void Unregister(int slot) {
  if (slot >= 0) pending.used[slot] = 0;
}

bool WriteAll(int fd, const char* data, size_t size, off_t* at) {
  while (size > 0) {
    const ssize_t wrote = at ? pwrite(fd, data, size, *at) : write(fd, data, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (wrote == 0) errno = ENOSPC;
      return false;
    }
    data += wrote;
    size -= static_cast<size_t>(wrote);
    if (at) *at += wrote;
  }
  return true;
}

}  // namespace

void CleanUpOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemovePendingAndDie;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signalNumber, &action, nullptr);
}

ReplacementFile::ReplacementFile(std::string path) : path_(std::move(path)) {}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
  Unregister(slot_);
}

void ReplacementFile::Open() {
  if (fd_ >= 0) return;
  std::string pattern = path_ + ".XXXXXX";
  fd_ = mkstemp(pattern.data());
  if (fd_ < 0) FailErrno(path_, "cannot create a temporary file", errno);
  temporary_ = pattern;
  slot_ = Register(temporary_);
  // A file that is replaced keeps its access rights and, when the tool runs as root, its owner:
  // the door, running as the board's user, must still be able to open it.
  struct stat old {};
  if (stat(path_.c_str(), &old) == 0) {
    if (geteuid() == 0 && fchown(fd_, old.st_uid, old.st_gid) != 0) {
      // the rights below still apply
    }
    fchmod(fd_, old.st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
  }
  buffer_.resize(kBufferBytes);
}

void ReplacementFile::Flush() {
  if (used_ == 0) return;
  if (!WriteAll(fd_, buffer_.data(), used_, nullptr)) FailErrno(path_, "cannot write", errno);
  used_ = 0;
}

char* ReplacementFile::Reserve(size_t count) {
  Open();
  if (used_ + count > buffer_.size()) Flush();
  if (count > buffer_.size()) buffer_.resize(count);
  char* room = buffer_.data() + used_;
  used_ += count;
  return room;
}

void ReplacementFile::Write(std::string_view bytes) {
  Open();
  if (used_ + bytes.size() > buffer_.size()) {
    Flush();
    if (bytes.size() > buffer_.size()) {
      if (!WriteAll(fd_, bytes.data(), bytes.size(), nullptr)) FailErrno(path_, "cannot write", errno);
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void ReplacementFile::WriteAt(off_t offset, std::string_view bytes) {
  Open();
  Flush();
  if (!WriteAll(fd_, bytes.data(), bytes.size(), &offset)) FailErrno(path_, "cannot write", errno);
}

void ReplacementFile::Commit() {
  Open();
  Flush();
  if (fsync(fd_) != 0) FailErrno(path_, "cannot write", errno);
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) FailErrno(path_, "cannot write", errno);
  if (rename(temporary_.c_str(), path_.c_str()) != 0) FailErrno(path_, "cannot replace", errno);
  committed_ = true;
  Unregister(slot_);
  slot_ = -1;
}

}  // namespace questions_tool

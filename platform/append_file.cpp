// Files that many processes append whole lines to: O_APPEND, one write per line.
#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dos_path.h"
#include "platform/errors.h"

namespace lintelkit {

namespace {

// The error number comes by value, so the thrown number and the message text describe the same
// failure even if a call in between changes errno.
[[noreturn]] void Fail(int err, const std::string& what) {
  throw RuntimeError(ErrorNumberFromErrno(err), what + ": " + std::strerror(err));
}

}  // namespace

AppendFile AppendFile::Open(std::string_view dosPath) {
  AppendFile file;
  file.path_ = ResolveDosPath(dosPath);
  if (file.path_.empty()) throw RuntimeError(kBadFileName, "empty file name");
  int fd;
  // A signal can interrupt open before it finishes; that is no failure, so the call is repeated.
  do {
    fd = open(file.path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) Fail(errno, "cannot open " + file.path_);
  file.fd_ = fd;
  return file;
}

// Leaving -1 in the source keeps a single owner for the descriptor: the source's destructor then
// closes nothing.
AppendFile::AppendFile(AppendFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  // Without this test, assigning an object to itself would close its descriptor and then keep the
  // closed number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

void AppendFile::WriteLine(std::string_view text) {
  if (fd_ < 0) throw RuntimeError(kBadFileNumber, "file is not open: " + path_);
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  size_t done = 0;
  off_t start = -1;  // where the line's first bytes went
  while (done < line.size()) {
    const ssize_t put = ::write(fd_, line.data() + done, line.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const int err = put < 0 ? errno : ENOSPC;
      if (done > 0) CutBack(start, done);
      Fail(err, "cannot write " + path_);
    }
    // Each write lands at the end, and the file offset stays behind it.
    if (done == 0) start = ::lseek(fd_, 0, SEEK_CUR) - put;
    done += static_cast<size_t>(put);
  }
}

// The part of a line that a full disk cut short comes off again, so that the next line (the
// next call's) does not run into it. Only while the part is still the file's end: a line
// another node appended behind it meanwhile is never cut.
void AppendFile::CutBack(off_t start, size_t written) {
  struct stat info;
  if (start < 0 || ::fstat(fd_, &info) != 0 || info.st_size != start + static_cast<off_t>(written)) return;
  int result;
  do {
    result = ::ftruncate(fd_, start);
  } while (result != 0 && errno == EINTR);
}

void AppendFile::Close() {
  if (fd_ < 0) return;
  // The descriptor is given up before close is called, so after a failure the destructor does not
  // close the same number again, which might by then belong to another file.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) Fail(errno, "cannot close " + path_);
}

}  // namespace lintelkit

// Opens, reads, writes and closes files of every open kind on POSIX, with the system's error numbers.
#include "platform/dos_file.h"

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

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any program

int OpenFlags(OpenKind kind) {
  switch (kind) {
    case OpenKind::ReadText:
      return O_RDONLY;
    case OpenKind::WriteText:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenKind::AppendText:
      return O_RDWR | O_CREAT;
    case OpenKind::RecordsRead:
      return O_RDONLY | O_CREAT;
    case OpenKind::RecordsWrite:
      return O_WRONLY | O_CREAT;
    case OpenKind::RecordsReadWrite:
      return O_RDWR | O_CREAT;
  }
  return O_RDONLY;
}

int OpenRetrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC, kNewFileMode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A missing file is 53, but a path whose directory does not exist is 76.
int OpenErrorNumber(int err, const std::string& path) {
  if (err == ENOENT) {
    const size_t slash = path.find_last_of('/');
    const std::string directory =
        slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return IsDirectory(directory) ? kFileNotFound : kPathNotFound;
  }
  return ErrorNumberFromErrno(err);
}

[[noreturn]] void Fail(int err, const std::string& what, const std::string& path) {
  throw RuntimeError(ErrorNumberFromErrno(err), what + " " + path + ": " + std::strerror(err));
}

}  // namespace

DosFile DosFile::Open(std::string_view dosPath, OpenKind kind) { return OpenResolved(ResolveDosPath(dosPath), kind); }

DosFile DosFile::OpenResolved(const std::string& linuxPath, OpenKind kind) {
  DosFile file;
  file.path_ = linuxPath;
  file.kind_ = kind;
  if (file.path_.empty()) throw RuntimeError(kBadFileName, "empty file name");

  const int flags = OpenFlags(kind);
  int fd = OpenRetrying(file.path_, flags);
  if (fd < 0 && kind == OpenKind::RecordsReadWrite && (errno == EACCES || errno == EROFS)) {
    // Refused read/write access: settle for writing only, then for reading only.
    fd = OpenRetrying(file.path_, O_WRONLY | O_CREAT);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = OpenRetrying(file.path_, O_RDONLY | O_CREAT);
  }
  if (fd < 0) {
    const int err = errno;
    throw RuntimeError(OpenErrorNumber(err, file.path_),
                       "cannot open " + file.path_ + ": " + std::strerror(err));
  }
  file.fd_ = fd;

  // Linux lets a directory be opened for reading; as a file it is an access error.
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    throw RuntimeError(kPathFileAccessError, "cannot open " + file.path_ + ": is a directory");
  }
  return file;  // the destructor closes it on the throw above
}

DosFile::DosFile(DosFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), kind_(other.kind_) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    kind_ = other.kind_;
  }
  return *this;
}

DosFile::~DosFile() {
  if (fd_ >= 0) ::close(fd_);  // a failure here has nobody to go to; Close() reports it
}

void DosFile::RequireOpen() const {
  if (fd_ < 0) throw RuntimeError(kBadFileNumber, "file is not open: " + path_);
}

size_t DosFile::ReadAt(int64_t offset, void* buffer, size_t count) {
  RequireOpen();
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(errno, "cannot read", path_);
    }
    if (got == 0) break;  // the end of the file
    done += static_cast<size_t>(got);
  }
  return done;
}

void DosFile::WriteAt(int64_t offset, const void* buffer, size_t count) {
  RequireOpen();
  const auto* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t put = pwrite(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail(errno, "cannot write", path_);
    }
    if (put == 0) Fail(ENOSPC, "cannot write", path_);
    done += static_cast<size_t>(put);
  }
}

int64_t DosFile::Length() const {
  RequireOpen();
  struct stat info;
  if (fstat(fd_, &info) != 0) Fail(errno, "cannot measure", path_);
  return static_cast<int64_t>(info.st_size);
}

void DosFile::Truncate(int64_t length) {
  RequireOpen();
  int result;
  do {
    result = ftruncate(fd_, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  if (result != 0) Fail(errno, "cannot cut", path_);
}

void DosFile::Close() {
  if (fd_ < 0) return;
  const int fd = std::exchange(fd_, -1);
  // After close() the descriptor is gone even when it reports EINTR, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) Fail(errno, "cannot close", path_);
}

}  // namespace lintelkit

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

DosFile DosFile::OpenResolved(const std::string& linuxPath, OpenKind kind, OpenLimits limits) {
  DosFile file;
  file.path_ = linuxPath;
  file.kind_ = kind;
  if (file.path_.empty()) throw RuntimeError(kBadFileName, "empty file name");

  int flags = OpenFlags(kind);
  if (limits.noFollow) flags |= O_NOFOLLOW;
  if (limits.noCreate) flags &= ~O_CREAT;
  int fd = OpenRetrying(file.path_, flags);
  if (fd < 0 && kind == OpenKind::RecordsReadWrite && (errno == EACCES || errno == EROFS)) {
    // Refused read/write access: settle for writing only, then for reading only.
    const int narrowed = flags & (O_NOFOLLOW | O_CREAT);
    fd = OpenRetrying(file.path_, O_WRONLY | narrowed);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = OpenRetrying(file.path_, O_RDONLY | narrowed);
  }
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP && limits.noFollow)
      throw RuntimeError(kPermissionDenied, "refusing to write through the symbolic link " + file.path_);
    throw RuntimeError(OpenErrorNumber(err, file.path_),
                       "cannot open " + file.path_ + ": " + std::strerror(err));
  }
  file.fd_.Reset(fd);

  // Linux lets a directory be opened for reading; as a file it is an access error.
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    throw RuntimeError(kPathFileAccessError, "cannot open " + file.path_ + ": is a directory");
  }
  return file;  // the destructor closes it on the throw above
}

void DosFile::RequireOpen() const {
  if (!fd_.Valid()) throw RuntimeError(kBadFileNumber, "file is not open: " + path_);
}

size_t DosFile::ReadAt(int64_t offset, void* buffer, size_t count) {
  RequireOpen();
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(fd_.Get(), bytes + done, count - done, static_cast<off_t>(offset + done));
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
    const ssize_t put = pwrite(fd_.Get(), bytes + done, count - done, static_cast<off_t>(offset + done));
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
  if (fstat(fd_.Get(), &info) != 0) Fail(errno, "cannot measure", path_);
  return static_cast<int64_t>(info.st_size);
}

void DosFile::Truncate(int64_t length) {
  RequireOpen();
  int result;
  do {
    result = ftruncate(fd_.Get(), static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  if (result != 0) Fail(errno, "cannot cut", path_);
}

void DosFile::Close() {
  if (!fd_.Valid()) return;
  const int fd = fd_.Release();
  // After close() the descriptor is gone even when it reports EINTR, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) Fail(errno, "cannot close", path_);
}

}  // namespace lintelkit

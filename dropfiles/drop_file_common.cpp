// What every drop file shares: the existence check, the text lines read and written back as read, the atomic write and the writer table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "dropfiles/drop_files.h"
#include "dropfiles/numbers.h"
#include "dropfiles/text_file.h"
#include "platform/dos_path.h"
#include "platform/errors.h"

namespace lintelkit {

void CheckDropFile(const std::string& path, int location) {
  if (!DosFileExists(path)) throw MissingDropFile(location, path);
}

namespace {

// Lines behind a format's last line that are kept for the write-back (boards add their own).
constexpr size_t kTrailingLinesKept = 64;

}  // namespace

std::vector<std::string> ReadLineArray(CallRecord& call, int location, int count, bool trim) {
  CheckDropFile(call.DropFilePath, location);
  const size_t lineCount = count > 0 ? static_cast<size_t>(count) : 0;
  std::vector<std::string> asRead(1);
  TextFile file = TextFile::Open(call.DropFilePath, OpenKind::ReadText);
  while (asRead.size() <= lineCount + kTrailingLinesKept && !file.AtEnd()) asRead.push_back(file.ReadLine());
  call.DropFileLineEnd = file.LineEndSeen();
  file.Close();

  // Empty lines at the very end cannot be told from lines the file does not have.
  size_t last = asRead.size() - 1;
  while (last > lineCount && asRead[last].empty()) --last;
  call.DropFileTrailingLines.clear();
  if (last > lineCount) {
    call.DropFileTrailingLines.assign(asRead.begin() + static_cast<std::ptrdiff_t>(lineCount) + 1,
                                      asRead.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  }
  asRead.resize(lineCount + 1);
  std::vector<std::string> lines(lineCount + 1);
  for (size_t n = 1; n <= lineCount; ++n) lines[n] = trim ? TrimBlanks(asRead[n]) : asRead[n];
  call.DropFileLinesAsRead = std::move(asRead);
  return lines;
}

std::string LineAsRead(const CallRecord& call, int n, const std::string& value) {
  if (n > 0 && static_cast<size_t>(n) < call.DropFileLinesAsRead.size()) {
    const std::string& original = call.DropFileLinesAsRead[static_cast<size_t>(n)];
    if (TrimBlanks(original) == value) return original;
  }
  return value;
}

void WriteDropFileLines(const CallRecord& call, std::vector<std::string> lines) {
  // A line the call did not change goes back with the blanks it was read with.
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = LineAsRead(call, static_cast<int>(i + 1), lines[i]);
  lines.insert(lines.end(), call.DropFileTrailingLines.begin(), call.DropFileTrailingLines.end());
  WriteTextDropFile(call, lines);
}

namespace {

// Everything written to the descriptor, or an error.
void WriteAll(int fd, const std::string& bytes, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const int err = put < 0 ? errno : ENOSPC;
      throw RuntimeError(ErrorNumberFromErrno(err), "cannot write " + path + ": " + std::strerror(err));
    }
    done += static_cast<size_t>(put);
  }
}

// A temporary file beside the target that is removed unless it was renamed into place.
class TemporaryBeside {
 public:
  explicit TemporaryBeside(const std::string& target) {
    const std::filesystem::path targetPath(target);
    std::string pattern = (targetPath.parent_path() / ("." + targetPath.filename().string() + ".XXXXXX")).string();
    if (targetPath.parent_path().empty()) pattern = "." + targetPath.filename().string() + ".XXXXXX";
    name_.assign(pattern.begin(), pattern.end());
    name_.push_back('\0');
    fd_ = mkostemp(name_.data(), O_CLOEXEC);
    if (fd_ < 0) error_ = errno;
  }
  ~TemporaryBeside() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_ && error_ == 0) ::unlink(name_.data());
  }
  bool Created() const { return fd_ >= 0; }
  int Error() const { return error_; }
  int Descriptor() const { return fd_; }
  std::string Name() const { return name_.data(); }
  void CloseOrThrow() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
      throw RuntimeError(ErrorNumberFromErrno(errno), "cannot close " + Name() + ": " + std::strerror(errno));
  }
  void RenameOver(const std::string& target) {
    if (::rename(name_.data(), target.c_str()) != 0)
      throw RuntimeError(ErrorNumberFromErrno(errno),
                         "cannot replace " + target + ": " + std::strerror(errno));
    renamed_ = true;
  }

 private:
  std::vector<char> name_;
  int fd_ = -1;
  int error_ = 0;
  bool renamed_ = false;
};

}  // namespace

void WriteTextDropFile(const CallRecord& call, const std::vector<std::string>& lines) {
  const std::string lineEnd = call.DropFileLineEnd.empty() ? "\r\n" : call.DropFileLineEnd;
  std::string bytes;
  for (const std::string& line : lines) bytes += line + lineEnd;

  // The board's file itself, through a symbolic link when it is one, so the link survives.
  std::string target = ResolveDosPath(call.DropFilePath);
  if (target.empty()) throw RuntimeError(kBadFileName, "empty drop-file path");
  std::error_code ignored;
  if (std::filesystem::is_symlink(target, ignored)) {
    const auto real = std::filesystem::canonical(target, ignored);
    if (!ignored) target = real.string();
  }

  TemporaryBeside temporary(target);
  if (!temporary.Created()) {
    // A directory the door may not create files in: rewrite the file in place instead.
    if (temporary.Error() != EACCES && temporary.Error() != EPERM && temporary.Error() != EROFS)
      throw RuntimeError(temporary.Error() == ENOENT ? kPathNotFound : ErrorNumberFromErrno(temporary.Error()),
                         "cannot create a file beside " + target + ": " + std::strerror(temporary.Error()));
    TextFile file = TextFile::Open(call.DropFilePath, OpenKind::WriteText);
    file.Write(bytes);
    file.Close();
    return;
  }

  WriteAll(temporary.Descriptor(), bytes, temporary.Name());
  struct stat old;
  if (::stat(target.c_str(), &old) == 0) {
    // The board's permissions and, where the door may set it, its owner.
    if (::fchown(temporary.Descriptor(), old.st_uid, old.st_gid) != 0) {
      // Only the owner and group the door runs as can be given; that is what a rewrite gives too.
    }
    ::fchmod(temporary.Descriptor(), old.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(temporary.Descriptor(), 0666 & ~mask);
  }
  if (::fsync(temporary.Descriptor()) != 0 && errno != EINVAL && errno != EROFS)
    throw RuntimeError(ErrorNumberFromErrno(errno), "cannot write " + temporary.Name() + ": " + std::strerror(errno));
  temporary.CloseOrThrow();
  temporary.RenameOver(target);
}

DropFileWriter WriterFor(int16_t dropFileKind) {
  switch (dropFileKind) {
    case kPcboardSys:
      return WritePcboardSys;
    case kUsersSys:
      return WriteUsersSys;
    case kDoorSys:
      return WriteDoorSys;
    case kCallInfoBbs:
      return WriteCallInfo;
    case kDorinfoDef:
      return WriteDorinfo;
    case kSfDoorsDat:
      return WriteSfDoors;
    case kUserInfoDat:
      return WriteUserInfoDat;
    case kTriBbsSys:
      return WriteTriBbs;
    case kDoor32Sys:
      return WriteDoor32Sys;
    default:
      return nullptr;
  }
}

}  // namespace lintelkit

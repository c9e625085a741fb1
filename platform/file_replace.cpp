// Replaces a file's whole contents, in one piece or streamed: a temporary file renamed over it, or the file rewritten in place when a rename would take it from the board.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/blocking_step.h"
#include "platform/errors.h"
#include "platform/fault_point.h"
#include "platform/program_names.h"

namespace lintelkit {

namespace {

constexpr int kLinkHopsMax = 40;  // as the kernel allows when it follows links itself

[[noreturn]] void Fail(int err, const std::string& what, const std::string& path) {
  throw RuntimeError(ErrorNumberFromErrno(err), what + " " + path + ": " + std::strerror(err));
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where the link at linkPath leads: its target, taken from the link's own directory when relative.
std::string LinkedPath(const std::string& linkPath, std::string target) {
  if (!target.empty() && target.front() == '/') return target;
  if (linkPath.find('/') == std::string::npos) return target;
  return DirectoryOf(linkPath) + "/" + target;
}

// The file a chain of symbolic links ends at (the path itself when it is no link). A link
// whose target does not exist yet leads to that target, so the file is created there.
std::string FinalTarget(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kLinkHopsMax; ++hop) {
    struct stat info;
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length = readlink(current.c_str(), target.data(), PATH_MAX);
    if (length < 0) Fail(errno, "cannot read the link", current);
    current = LinkedPath(current, std::string(target.data(), static_cast<size_t>(length)));
  }
  Fail(ELOOP, "cannot follow the links of", path);
}

// The link at path, as one object: its owner and its contents read from the same inode, so that
// a link swapped meanwhile cannot pass the test with another's owner. False when path is no link.
struct LinkFound {
  uid_t owner = 0;
  std::string target;  // as written in the link, relative to its directory or absolute
};
bool ReadLinkAt(const std::string& path, LinkFound& found) {
  OwnedFd handle(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!handle) {
    if (errno == ENOENT) return false;
    Fail(errno, "cannot look at", path);
  }
  struct stat info;
  if (::fstat(handle.Get(), &info) != 0) Fail(errno, "cannot look at", path);
  if (!S_ISLNK(info.st_mode)) return false;
  std::vector<char> target(PATH_MAX + 1);
  const ssize_t length = ::readlinkat(handle.Get(), "", target.data(), PATH_MAX);
  if (length < 0) Fail(errno, "cannot read the link", path);
  found.owner = info.st_uid;
  found.target.assign(target.data(), static_cast<size_t>(length));
  return true;
}

[[noreturn]] void RefuseLink(const std::string& link, const std::string& why) {
  throw RuntimeError(kPermissionDenied, "refusing to write through the symbolic link " + link + ": " + why);
}

void WriteAllAt(int fd, std::string_view bytes, uint64_t at, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) Fail(errno, "cannot write", path);
    if (put == 0) Fail(ENOSPC, "cannot write", path);
    done += static_cast<size_t>(put);
  }
}

void CloseOrThrow(OwnedFd& file, const std::string& path) {
  if (::close(file.Release()) != 0 && errno != EINTR) Fail(errno, "cannot close", path);
}

bool Sync(int fd) {
  BeforeBlockingStep();
  return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

// Every signal held off while a temporary file's name and its entry in the list of unfinished
// replacements come and go together, so a handler never misses a file nor removes another.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

constexpr int kUnfinishedSlots = 16;  // replacements open at once that a signal cleans up after
constexpr size_t kNameRoom = PATH_MAX;

// The temporary files of replacements in progress, for a signal handler to remove.
struct UnfinishedReplacements {
  char names[kUnfinishedSlots][kNameRoom];    // the temporary file's path, NUL-ended
  volatile sig_atomic_t used[kUnfinishedSlots];  // a slot counts only while its flag is set
};
UnfinishedReplacements unfinished;

// -1 when the list is full or the name too long: the file is then only removed by its owner.
int Register(const std::string& name) {
  if (name.size() >= kNameRoom) return -1;
  for (int i = 0; i < kUnfinishedSlots; ++i) {
    if (unfinished.used[i]) continue;
    std::memcpy(unfinished.names[i], name.c_str(), name.size() + 1);
    unfinished.used[i] = 1;
    return i;
  }
  return -1;
}

void Unregister(int& slot) {
  if (slot >= 0) unfinished.used[slot] = 0;
  slot = -1;
}

// What a rewrite in place puts into the old file: bytes in memory, or a file's first size bytes.
struct NewContents {
  std::string_view bytes = {};
  int fd = -1;
  uint64_t size = 0;
};

// How a rewrite in place opens the old file: under LinkRule::Protected a link put at the target
// after it was checked is refused, and a target reached through a link is never created.
struct InPlaceOpen {
  bool noFollow = false;
  bool noCreate = false;
};

// The old file itself, overwritten and cut to the new length: owner, group, mode, links and
// inode stay. Not atomic, but the only way a door that may not replace the file can write it.
void RewriteInPlace(const std::string& target, const NewContents& contents, bool sync, InPlaceOpen how) {
  const int flags = O_WRONLY | O_CLOEXEC | (how.noCreate ? 0 : O_CREAT) | (how.noFollow ? O_NOFOLLOW : 0);
  OwnedFd file;
  do {
    file.Reset(::open(target.c_str(), flags, 0666));
  } while (!file && errno == EINTR);
  if (!file) {
    const int err = errno;
    if (err == ELOOP && how.noFollow) RefuseLink(target, "it was put there during the write");
    if (err == ENOENT && how.noCreate) RefuseLink(target, "the file it led to has gone");
    struct stat info;
    if (err == ENOENT && stat(DirectoryOf(target).c_str(), &info) != 0)
      throw RuntimeError(kPathNotFound, "cannot open " + target + ": " + std::strerror(err));
    Fail(err, "cannot open", target);
  }
  uint64_t length = contents.bytes.size();
  if (contents.fd < 0) {
    WriteAllAt(file.Get(), contents.bytes, 0, target);
  } else {
    std::vector<char> piece(FileReplacement::kBufferBytes);
    for (length = 0; length < contents.size;) {
      const ssize_t got = pread(contents.fd, piece.data(), piece.size(), static_cast<off_t>(length));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) Fail(errno, "cannot read the new contents of", target);
      if (got == 0) Fail(EIO, "cannot read the new contents of", target);
      WriteAllAt(file.Get(), std::string_view(piece.data(), static_cast<size_t>(got)), length, target);
      length += static_cast<uint64_t>(got);
    }
  }
  if (::ftruncate(file.Get(), static_cast<off_t>(length)) != 0) Fail(errno, "cannot cut", target);
  if (sync && !Sync(file.Get())) Fail(errno, "cannot write", target);
  CloseOrThrow(file, target);
}

// A file without a name in the system's temporary directory, gone with its descriptor: what
// waits there for a rewrite in place never outlives the process.
OwnedFd NamelessTemporary() {
  const std::string variable = EnvironmentValue("TMPDIR");
  const std::string directory = !variable.empty() ? variable : "/tmp";
  int fd;
  do {
    fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without nameless files: a named one, its name removed at once.
    std::string pattern = directory + "/.replacement.XXXXXX";
    const SignalsHeld held;
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
  }
  if (fd < 0) Fail(errno, "cannot create a temporary file in", directory);
  return OwnedFd(fd);
}

// The temporary file beside the target: its own unique name, or the caller's one name (opened
// over whatever a killed process left there; a name that cannot be taken over gives way to a
// unique one). Sets errno and returns -1 when none can be made.
int CreateTemporary(const std::string& directory, const std::string& base, bool besideDirectory,
                    const ReplaceOptions& options, std::string& name) {
  const std::string prefix = besideDirectory ? directory + "/" : "";
  if (!options.temporarySuffix.empty()) {
    name = prefix + base + options.temporarySuffix;
    int fd;
    do {
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno == ENOENT) return fd;
  }
  std::string pattern = prefix + "." + base + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkostemp(buffer.data(), O_CLOEXEC);
  name = buffer.data();
  return fd;
}

// The group may read and write the file wherever the owner could.
bool GroupCoversOwner(mode_t mode) {
  const mode_t owner = (mode >> 6) & 06;
  const mode_t group = (mode >> 3) & 06;
  return (group & owner) == owner;
}

// A sticky directory lets only the file's owner, the directory's owner and root rename over it.
bool StickyForbidsRename(const std::string& directory, const struct stat& old) {
  struct stat dir;
  if (stat(directory.c_str(), &dir) != 0 || (dir.st_mode & S_ISVTX) == 0) return false;
  const uid_t me = geteuid();
  return me != 0 && me != old.st_uid && me != dir.st_uid;
}

bool RefusedByPermissions(int err) { return err == EACCES || err == EPERM || err == EROFS; }

}  // namespace

FileReplacement::FileReplacement(const std::string& linuxPath, const ReplaceOptions& options) : options_(options) {
  if (linuxPath.empty()) throw RuntimeError(kBadFileName, "empty file name");
  target_ = options_.links == LinkRule::Protected ? ProtectedTarget(linuxPath) : FinalTarget(linuxPath);
  throughLink_ = target_ != linuxPath;
  const std::string directory = DirectoryOf(target_);

  struct stat old;
  const bool exists = stat(target_.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) throw RuntimeError(kPathFileAccessError, "cannot replace " + target_ + ": is a directory");
  if (exists && (!S_ISREG(old.st_mode) || old.st_nlink > 1 || StickyForbidsRename(directory, old))) return;

  const size_t slash = target_.find_last_of('/');
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  int err = 0;
  {
    const SignalsHeld held;
    out_.Reset(CreateTemporary(directory, base, slash != std::string::npos, options_, temporaryName_));
    if (out_)
      slot_ = Register(temporaryName_);
    else
      err = errno;
  }
  if (!out_) {
    temporaryName_.clear();
    if (RefusedByPermissions(err)) return;  // a directory the door may not create files in
    if (err == ENOENT) throw RuntimeError(kPathNotFound, "cannot create a file in " + directory + ": " + std::strerror(err));
    Fail(err, "cannot create a file beside", target_);
  }
  way_ = ReplaceWay::Renamed;
  try {
    if (exists) {
      const bool ownerKept = ::fchown(out_.Get(), old.st_uid, old.st_gid) == 0;
      if (!ownerKept) {
        // The door runs as another user: the group is what lets the board at its file.
        const bool groupKept = ::fchown(out_.Get(), static_cast<uid_t>(-1), old.st_gid) == 0;
        if (!groupKept || !GroupCoversOwner(old.st_mode)) {
          out_.Reset();
          RemoveTemporary();
          way_ = ReplaceWay::InPlace;
          return;
        }
      }
      // After the change of owner, which clears the set-id bits.
      if (::fchmod(out_.Get(), old.st_mode & 07777) != 0) Fail(errno, "cannot set the mode of", temporaryName_);
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      if (::fchmod(out_.Get(), 0666 & ~mask) != 0) Fail(errno, "cannot set the mode of", temporaryName_);
    }
  } catch (...) {
    Abandon();
    throw;
  }
}

FileReplacement::~FileReplacement() { Abandon(); }

void FileReplacement::RemoveTemporary() noexcept {
  const SignalsHeld held;
  ::unlink(temporaryName_.c_str());
  Unregister(slot_);
  temporaryName_.clear();
}

std::string FileReplacement::OutName() const {
  return temporaryName_.empty() ? "the temporary file for " + target_ : temporaryName_;
}

// Writes the buffer out; a rewrite in place that still fits in memory keeps it there.
void FileReplacement::Flush() {
  if (buffer_.empty() || !out_) return;
  WriteAllAt(out_.Get(), buffer_, flushed_, OutName());
  flushed_ += buffer_.size();
  buffer_.clear();
}

// A rewrite in place that no longer fits in memory goes on in a nameless temporary file.
void FileReplacement::Spill() {
  out_ = NamelessTemporary();
  Flush();
  buffer_.shrink_to_fit();
}

void FileReplacement::Write(std::string_view bytes) {
  if (finished_ || prepared_) throw RuntimeError(kBadFileNumber, "the replacement of " + target_ + " is finished");
  if (!out_) {
    if (buffer_.size() + bytes.size() <= kInPlaceMemoryBytes) {
      buffer_.append(bytes);
      return;
    }
    Spill();
  }
  if (buffer_.size() + bytes.size() > kBufferBytes) Flush();
  if (bytes.size() >= kBufferBytes) {
    WriteAllAt(out_.Get(), bytes, flushed_, OutName());
    flushed_ += bytes.size();
    return;
  }
  if (buffer_.capacity() < kBufferBytes) buffer_.reserve(kBufferBytes);
  buffer_.append(bytes);
}

void FileReplacement::WriteAt(uint64_t offset, std::string_view bytes) {
  if (finished_ || prepared_) throw RuntimeError(kBadFileNumber, "the replacement of " + target_ + " is finished");
  if (offset > Size() || bytes.size() > Size() - offset)
    throw RuntimeError(kBadRecordNumber, "cannot write behind the end of the new " + target_);
  if (!out_) {
    std::memcpy(buffer_.data() + offset, bytes.data(), bytes.size());
    return;
  }
  Flush();
  WriteAllAt(out_.Get(), bytes, offset, OutName());
}

void FileReplacement::Prepare() {
  if (prepared_ && !finished_) return;
  if (finished_) throw RuntimeError(kBadFileNumber, "the replacement of " + target_ + " is finished");
  try {
    Flush();
    if (way_ == ReplaceWay::Renamed) {
      FaultPoint("replace-temporary-written");
      if (options_.sync && !Sync(out_.Get())) Fail(errno, "cannot write", temporaryName_);
      CloseOrThrow(out_, temporaryName_);
    }
  } catch (...) {
    Abandon();
    throw;
  }
  prepared_ = true;
}

ReplaceWay FileReplacement::Commit() {
  if (finished_) throw RuntimeError(kBadFileNumber, "the replacement of " + target_ + " is finished");
  if (!prepared_) Prepare();
  struct AbandonUnlessDone {
    FileReplacement& replacement;
    ~AbandonUnlessDone() { replacement.Abandon(); }
  } finish{*this};
  const bool guarded = options_.links == LinkRule::Protected;
  const InPlaceOpen how{.noFollow = guarded, .noCreate = guarded && throughLink_};
  if (way_ == ReplaceWay::InPlace) {
    if (!out_)
      RewriteInPlace(target_, {.bytes = buffer_}, options_.sync, how);
    else
      RewriteInPlace(target_, {.fd = out_.Get(), .size = flushed_}, options_.sync, how);
    return ReplaceWay::InPlace;
  }
  OwnedFd complete;
  {
    const SignalsHeld held;
    if (::rename(temporaryName_.c_str(), target_.c_str()) == 0) {
      Unregister(slot_);
      temporaryName_.clear();
      return ReplaceWay::Renamed;
    }
    const int err = errno;
    if (!RefusedByPermissions(err)) Fail(err, "cannot replace", target_);
    // The directory refuses the rename: the complete temporary is copied into the old file,
    // its name gone first so that nothing is left behind if the copy is interrupted.
    complete.Reset(::open(temporaryName_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!complete) Fail(errno, "cannot read", temporaryName_);
    RemoveTemporary();
  }
  RewriteInPlace(target_, {.fd = complete.Get(), .size = Size()}, options_.sync, how);
  return ReplaceWay::InPlace;
}

void FileReplacement::Abandon() noexcept {
  if (finished_) return;
  finished_ = true;
  out_.Reset();
  if (!temporaryName_.empty()) RemoveTemporary();
  buffer_.clear();
  buffer_.shrink_to_fit();
}

bool LinkIsTrusted(uid_t linkOwner, const struct stat& directory, uid_t self) {
  const bool ownersLink = linkOwner == directory.st_uid || linkOwner == self;
  const bool othersMayWrite = (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  const bool sticky = (directory.st_mode & S_ISVTX) != 0;
  return ownersLink && (!othersMayWrite || sticky);
}

std::string ProtectedTarget(const std::string& linuxPath) {
  std::string current = linuxPath;
  for (int hop = 0; hop < kLinkHopsMax; ++hop) {
    LinkFound link;
    if (!ReadLinkAt(current, link)) {
      // No link: the file itself, or no file at all, which is created only where it was named.
      struct stat info;
      if (hop > 0 && ::stat(current.c_str(), &info) != 0) RefuseLink(linuxPath, "it leads to no file");
      return current;
    }
    const std::string directory = DirectoryOf(current);
    struct stat holder;
    if (::stat(directory.c_str(), &holder) != 0) Fail(errno, "cannot look at", directory);
    if (!LinkIsTrusted(link.owner, holder, ::geteuid())) {
      RefuseLink(current, "it belongs to user " + std::to_string(link.owner) + " in " + directory +
                              ", a directory " +
                              ((holder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (holder.st_mode & S_ISVTX) == 0
                                   ? "others may change"
                                   : "of user " + std::to_string(holder.st_uid)));
    }
    current = LinkedPath(current, link.target);
  }
  Fail(ELOOP, "cannot follow the links of", linuxPath);
}

ReplaceWay ReplaceFile(const std::string& linuxPath, std::string_view bytes, const ReplaceOptions& options) {
  FileReplacement replacement(linuxPath, options);
  replacement.Write(bytes);
  return replacement.Commit();
}

void RemoveUnfinishedReplacements() {
  for (int i = 0; i < kUnfinishedSlots; ++i)
    if (unfinished.used[i]) ::unlink(unfinished.names[i]);
}

}  // namespace lintelkit

// Replaces a file's whole contents: a temporary file renamed over it, or the file rewritten in place when a rename would take it from the board.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/fault_point.h"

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
    std::string next(target.data(), static_cast<size_t>(length));
    if (next.empty() || next.front() != '/') {
      const std::string directory = DirectoryOf(current);
      next = (current.find('/') == std::string::npos ? "" : directory + "/") + next;
    }
    current = next;
  }
  Fail(ELOOP, "cannot follow the links of", path);
}

void WriteAllAt(int fd, std::string_view bytes, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) Fail(errno, "cannot write", path);
    if (put == 0) Fail(ENOSPC, "cannot write", path);
    done += static_cast<size_t>(put);
  }
}

// A descriptor closed on every way out.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  void CloseOrThrow(const std::string& path) {
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0 && errno != EINTR) Fail(errno, "cannot close", path);
  }
};

// The old file itself, overwritten and cut to the new length: owner, group, mode, links and
// inode stay. Not atomic, but the only way a door that may not replace the file can write it.
void RewriteInPlace(const std::string& target, std::string_view bytes, bool sync) {
  Descriptor file;
  do {
    file.fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  } while (file.fd < 0 && errno == EINTR);
  if (file.fd < 0) {
    const int err = errno;
    struct stat info;
    if (err == ENOENT && stat(DirectoryOf(target).c_str(), &info) != 0)
      throw RuntimeError(kPathNotFound, "cannot open " + target + ": " + std::strerror(err));
    Fail(err, "cannot open", target);
  }
  WriteAllAt(file.fd, bytes, target);
  if (::ftruncate(file.fd, static_cast<off_t>(bytes.size())) != 0) Fail(errno, "cannot cut", target);
  if (sync && ::fsync(file.fd) != 0 && errno != EINVAL && errno != EROFS) Fail(errno, "cannot write", target);
  file.CloseOrThrow(target);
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

ReplaceWay ReplaceFile(const std::string& linuxPath, std::string_view bytes, const ReplaceOptions& options) {
  if (linuxPath.empty()) throw RuntimeError(kBadFileName, "empty file name");
  const std::string target = FinalTarget(linuxPath);
  const std::string directory = DirectoryOf(target);

  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) throw RuntimeError(kPathFileAccessError, "cannot replace " + target + ": is a directory");
  if (exists && (!S_ISREG(old.st_mode) || old.st_nlink > 1 || StickyForbidsRename(directory, old))) {
    RewriteInPlace(target, bytes, options.sync);
    return ReplaceWay::InPlace;
  }

  const size_t slash = target.find_last_of('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporaryName;
  Descriptor temporary;
  temporary.fd = CreateTemporary(directory, base, slash != std::string::npos, options, temporaryName);
  if (temporary.fd < 0) {
    const int err = errno;
    if (RefusedByPermissions(err)) {  // a directory the door may not create files in
      RewriteInPlace(target, bytes, options.sync);
      return ReplaceWay::InPlace;
    }
    if (err == ENOENT) throw RuntimeError(kPathNotFound, "cannot create a file in " + directory + ": " + std::strerror(err));
    Fail(err, "cannot create a file beside", target);
  }
  // Whatever happens from here on, the temporary file goes unless it was renamed into place.
  struct RemoveUnlessKept {
    const std::string& name;
    bool kept = false;
    ~RemoveUnlessKept() {
      if (!kept) ::unlink(name.c_str());
    }
  } cleanup{temporaryName};

  if (exists) {
    bool ownerKept = ::fchown(temporary.fd, old.st_uid, old.st_gid) == 0;
    if (!ownerKept) {
      // The door runs as another user: the group is what lets the board at its file.
      const bool groupKept = ::fchown(temporary.fd, static_cast<uid_t>(-1), old.st_gid) == 0;
      if (!groupKept || !GroupCoversOwner(old.st_mode)) {
        temporary.CloseOrThrow(temporaryName);
        RewriteInPlace(target, bytes, options.sync);
        return ReplaceWay::InPlace;
      }
    }
    // After the change of owner, which clears the set-id bits.
    if (::fchmod(temporary.fd, old.st_mode & 07777) != 0) Fail(errno, "cannot set the mode of", temporaryName);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(temporary.fd, 0666 & ~mask) != 0) Fail(errno, "cannot set the mode of", temporaryName);
  }
  WriteAllAt(temporary.fd, bytes, temporaryName);
  FaultPoint("replace-temporary-written");
  if (options.sync && ::fsync(temporary.fd) != 0 && errno != EINVAL && errno != EROFS)
    Fail(errno, "cannot write", temporaryName);
  temporary.CloseOrThrow(temporaryName);
  if (::rename(temporaryName.c_str(), target.c_str()) != 0) {
    const int err = errno;
    if (!RefusedByPermissions(err)) Fail(err, "cannot replace", target);
    ::unlink(temporaryName.c_str());
    cleanup.kept = true;
    RewriteInPlace(target, bytes, options.sync);
    return ReplaceWay::InPlace;
  }
  cleanup.kept = true;
  return ReplaceWay::Renamed;
}

}  // namespace lintelkit

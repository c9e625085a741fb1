// The one resolver that turns DOS-style paths into paths on a case-sensitive Linux file system,
// with the sysop's spellings and a per-directory cache of names for the case-insensitive match.
#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/program_names.h"

namespace lintelkit {

namespace {

// A directory changed this recently (in the file system's time) may still change within the
// same timestamp tick, so a listing taken then is used once and not kept. A file system that
// stamps times finer than 10 ms (ext4, xfs, btrfs, tmpfs) takes them from the kernel's coarse
// clock, whose tick is at most 10 ms: a tenth of a second covers it many times over. Two
// seconds cover file systems that keep whole (or even) seconds or hundredths (FAT, exFAT).
constexpr int64_t kSettleFineNs = 100'000'000;
constexpr int64_t kSettleCoarseNs = 2'000'000'000;
// Directories whose names are kept at a time; more start the cache afresh.
constexpr size_t kCachedDirectoriesMax = 64;
// Names of one directory kept at most: a bigger directory (a board's directory of 10,000 files)
// keeps only the names looked for in it, so a node's memory does not grow with the board.
constexpr size_t kKeptNamesMax = 256;

// The names of one directory, folded to lower case, each with its first entry in byte order.
struct DirectoryNames {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
  off_t size = 0;
  bool trusted = false;   // listed after the directory had settled: valid while its stat is unchanged
  bool complete = false;  // first holds every name of the directory, not only those looked for
  std::unordered_map<std::string, std::string> first;
};

int64_t SystemNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Process-wide state of the resolver.
struct PathResolver {
  std::unordered_map<std::string, std::string> spellings;       // upper-case component -> as the sysop wrote it
  std::unordered_map<std::string, DirectoryNames> directories;  // Linux directory path -> its names
  std::set<std::pair<std::string, std::string>> provenMissing;  // (directory, folded name) a listing showed
                                                                // in no spelling (MissingNames::ProvenOnce)
  uint64_t listings = 0;                                        // directory listings read so far
  uint64_t resolutions = 0;                                     // paths resolved so far
  ListingObserver observer = nullptr;                           // told of each listing (tests)
  FileSystemNow now = SystemNow;                                // the file system's "now"
};

PathResolver& Resolver() {
  static PathResolver resolver;
  return resolver;
}

bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

char AsciiLower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }
char AsciiUpper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

// Case folding covers the ASCII letters only: code page 437 text is never converted.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& ch : folded) ch = AsciiLower(ch);
  return folded;
}

std::string Upper(std::string_view name) {
  std::string upper(name);
  for (char& ch : upper) ch = AsciiUpper(ch);
  return upper;
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::string Joined(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

int64_t Nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Unchanged(const DirectoryNames& names, const struct stat& info) {
  return names.device == info.st_dev && names.inode == info.st_ino && SameTime(names.modified, info.st_mtim) &&
         SameTime(names.changed, info.st_ctim) && names.size == info.st_size;
}

// How long after its last change a directory's listing may be kept, from the precision its
// times show: a time on a whole 10 ms is taken as a coarse file system's.
int64_t SettleTime(const struct stat& info) {
  constexpr long kTenMs = 10'000'000;
  const bool fine = info.st_mtim.tv_nsec % kTenMs != 0 || info.st_ctim.tv_nsec % kTenMs != 0;
  return fine ? kSettleFineNs : kSettleCoarseNs;
}

bool EqualIgnoringCase(std::string_view a, std::string_view folded) {
  if (a.size() != folded.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != folded[i]) return false;
  return true;
}

// Reads the directory's names afresh, to look for name there. Returns false when it cannot be read.
// A listing that cannot be kept (the directory changed a moment ago), or of a directory of more
// than kKeptNamesMax names, only looks for name, the first match in byte order, and holds that
// one entry.
bool List(const std::string& directory, const std::string& name, DirectoryNames& names) {
  PathResolver& resolver = Resolver();
  const char* where = directory.empty() ? "." : directory.c_str();
  struct stat before;
  if (stat(where, &before) != 0) return false;
  const int64_t listedAt = resolver.now();
  const int64_t lastChange = std::max(Nanoseconds(before.st_mtim), Nanoseconds(before.st_ctim));
  const bool settled = listedAt - lastChange >= SettleTime(before);
  DIR* dir = opendir(where);
  if (!dir) return false;
  ++resolver.listings;
  if (resolver.observer) resolver.observer(directory, name);
  // Of a big directory, the names looked for in it while it has not changed are kept together.
  std::unordered_map<std::string, std::string> lookedFor;
  if (settled && names.trusted && !names.complete && Unchanged(names, before)) lookedFor.swap(names.first);
  names.first.clear();
  const std::string folded = Folded(name);
  std::string match;
  bool matched = false;
  bool keepAll = settled;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (candidate == "." || candidate == "..") continue;
    if (EqualIgnoringCase(candidate, folded) && (!matched || candidate < match)) {
      match = candidate;
      matched = true;
    }
    if (!keepAll) continue;
    auto [at, added] = names.first.try_emplace(Folded(candidate), candidate);
    if (!added && candidate < at->second) at->second = candidate;
    if (names.first.size() > kKeptNamesMax) {
      keepAll = false;
      names.first.clear();
    }
  }
  closedir(dir);
  if (!keepAll) {
    names.first = std::move(lookedFor);
    if (matched) names.first[folded] = match;
  }
  names.complete = keepAll;
  struct stat after;
  const bool stable = stat(where, &after) == 0 && after.st_dev == before.st_dev && after.st_ino == before.st_ino &&
                      SameTime(after.st_mtim, before.st_mtim) && SameTime(after.st_ctim, before.st_ctim) &&
                      after.st_size == before.st_size;
  names.device = before.st_dev;
  names.inode = before.st_ino;
  names.modified = before.st_mtim;
  names.changed = before.st_ctim;
  names.size = before.st_size;
  names.trusted = stable && settled;
  return true;
}

// The entry of directory equal to name ignoring case, the first in byte order on a tie;
// empty when there is none. A directory's names are listed again whenever it changed (or had
// not settled when it was listed), and an entry is given only after it was seen to exist, so
// an old listing never leads to a file that is no longer there.
std::string MatchIgnoringCase(const std::string& directory, const std::string& name) {
  PathResolver& resolver = Resolver();
  struct stat info;
  if (stat(directory.empty() ? "." : directory.c_str(), &info) != 0) return {};
  if (resolver.directories.size() >= kCachedDirectoriesMax && !resolver.directories.count(directory)) {
    resolver.directories.clear();
  }
  DirectoryNames& names = resolver.directories[directory];
  bool listedNow = false;
  if (!names.trusted || !Unchanged(names, info)) {
    if (!List(directory, name, names)) return {};
    listedNow = true;
  }
  for (;;) {
    const auto at = names.first.find(Folded(name));
    if (at == names.first.end()) {
      // Not there: an answer when every name is held, or the listing was just read for it.
      if (names.complete || listedNow) return {};
      if (!List(directory, name, names)) return {};
      listedNow = true;
      continue;
    }
    if (Exists(Joined(directory, at->second))) return at->second;
    if (listedNow) return {};  // gone between the listing and now
    if (!List(directory, name, names)) return {};
    listedNow = true;
  }
}

// MatchIgnoringCase, with a name shown missing taken as missing from then on when asked.
std::string MatchIgnoringCase(const std::string& directory, const std::string& name, MissingNames missing) {
  PathResolver& resolver = Resolver();
  const bool proveOnce = missing == MissingNames::ProvenOnce;
  if (proveOnce && resolver.provenMissing.count({directory, Folded(name)})) return {};
  const std::string found = MatchIgnoringCase(directory, name);
  if (proveOnce && found.empty()) resolver.provenMissing.emplace(directory, Folded(name));
  return found;
}

// The sysop's spelling of a component the door upper-cased, or empty.
std::string SysopSpelling(const std::string& component) {
  const PathResolver& resolver = Resolver();
  if (resolver.spellings.empty() || Upper(component) != component) return {};
  const auto at = resolver.spellings.find(component);
  return at == resolver.spellings.end() ? std::string() : at->second;
}

// The entry of directory that is name: exactly, in the sysop's spelling, or ignoring case.
std::string MatchEntry(const std::string& directory, const std::string& name, MissingNames missing) {
  if (Exists(Joined(directory, name))) return name;
  if (const std::string spelling = SysopSpelling(name); !spelling.empty() && spelling != name) {
    if (Exists(Joined(directory, spelling))) return spelling;
  }
  return MatchIgnoringCase(directory, name, missing);
}

void Append(std::string& path, std::string_view component) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += component;
}

}  // namespace

std::string ResolveDosPath(std::string_view dosPath, MissingNames missing) {
  ++Resolver().resolutions;
  std::string resolved;
  if (dosPath.size() >= 2 && dosPath[1] == ':' &&
      ((dosPath[0] >= 'A' && dosPath[0] <= 'Z') || (dosPath[0] >= 'a' && dosPath[0] <= 'z'))) {
    const char letter = static_cast<char>(dosPath[0] & ~0x20);
    const std::string variable = ProgramVariable(std::string("DRIVE_") + letter);
    dosPath.remove_prefix(2);
    resolved = EnvironmentValue(variable);
  }
  if (resolved.empty() && !dosPath.empty() && IsSeparator(dosPath.front())) resolved = "/";

  // Once a component does not exist, the ones after it cannot either: they keep their names.
  bool searching = true;
  size_t start = 0;
  while (start <= dosPath.size()) {
    size_t end = start;
    while (end < dosPath.size() && !IsSeparator(dosPath[end])) ++end;
    const std::string component(dosPath.substr(start, end - start));
    start = end + 1;
    if (component.empty()) continue;
    if (component == "." || component == "..") {
      Append(resolved, component);
      continue;
    }
    if (searching) {
      const std::string match = MatchEntry(resolved, component, missing);
      if (!match.empty()) {
        Append(resolved, match);
        continue;
      }
      searching = false;
    }
    const std::string spelling = SysopSpelling(component);
    Append(resolved, spelling.empty() ? component : spelling);
  }
  return resolved;
}

bool LinuxFileExists(const std::string& linuxPath) {
  if (linuxPath.empty()) return false;
  struct stat info;
  // The directory search looks for files: a directory of that name is not one.
  return stat(linuxPath.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DosFileExists(std::string_view dosPath) { return LinuxFileExists(ResolveDosPath(dosPath)); }

void RememberSpelling(std::string_view asWritten) {
  PathResolver& resolver = Resolver();
  if (asWritten.size() >= 2 && asWritten[1] == ':') asWritten.remove_prefix(2);
  size_t start = 0;
  while (start < asWritten.size()) {
    size_t end = start;
    while (end < asWritten.size() && !IsSeparator(asWritten[end])) ++end;
    const std::string component(asWritten.substr(start, end - start));
    start = end + 1;
    const std::string upper = Upper(component);
    if (component.empty() || upper == component) continue;
    resolver.spellings.try_emplace(upper, component);  // the first spelling written wins
  }
}

void ForgetSpellingsAndDirectories() {
  Resolver().spellings.clear();
  Resolver().directories.clear();
  Resolver().provenMissing.clear();
}

uint64_t DirectoryListingsRead() { return Resolver().listings; }
uint64_t PathsResolved() { return Resolver().resolutions; }
void SetListingObserver(ListingObserver observer) { Resolver().observer = observer; }

void SetFileSystemNow(FileSystemNow now) { Resolver().now = now ? now : SystemNow; }

}  // namespace lintelkit

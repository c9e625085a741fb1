// What a file is and when it last changed, so that a writer can tell whether the file it read
// is still the one that stands there.
#pragma once

#include <cstdint>
#include <string>

namespace lintelkit {

struct FileStamp {
  bool exists = false;
  uint64_t device = 0, inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;  // the last change of the contents, in nanoseconds
  bool readOnly = false;   // no write permission at all, as a DOS read-only file, or none for the door

  // The same file with the same contents as far as the system tells: neither replaced by
  // another file nor rewritten.
  bool SameAs(const FileStamp& other) const {
    return exists && other.exists && device == other.device && inode == other.inode && size == other.size &&
           modifiedNs == other.modifiedNs;
  }
};

// The stamp of the file at linuxPath (through symbolic links); exists is false when there is none.
FileStamp StampOf(const std::string& linuxPath);

}  // namespace lintelkit

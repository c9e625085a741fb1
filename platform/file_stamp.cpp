// Stamps of files: identity, size, last change and write permission.
#include "platform/file_stamp.h"

#include <sys/stat.h>
#include <unistd.h>

namespace lintelkit {

FileStamp StampOf(const std::string& linuxPath) {
  FileStamp stamp;
  struct stat info;
  if (linuxPath.empty() || ::stat(linuxPath.c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  stamp.device = static_cast<uint64_t>(info.st_dev);
  stamp.inode = static_cast<uint64_t>(info.st_ino);
  stamp.size = static_cast<int64_t>(info.st_size);
  stamp.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  // Root may write any file, but a file without a write bit is one its owner made read-only.
  stamp.readOnly = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(linuxPath.c_str(), W_OK) != 0;
  return stamp;
}

}  // namespace lintelkit

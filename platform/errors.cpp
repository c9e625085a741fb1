// The translation of POSIX errno values into the system's run-time error numbers.
#include "platform/errors.h"

#include <cerrno>

namespace lintelkit {

int ErrorNumberFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:  // a component of the path is a file, so the path does not lead anywhere
      return kPathNotFound;
    case EACCES:
    case EPERM:
      return kPermissionDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    case EIO:
      return kDeviceIoError;
    case ENAMETOOLONG:
    case EINVAL:
      return kBadFileName;
    case EISDIR:
    default:
      return kPathFileAccessError;
  }
}

}  // namespace lintelkit

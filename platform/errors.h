// Run-time errors of the door: every failure carries the system's error number to the error report.
#pragma once

#include <stdexcept>
#include <string>

namespace lintelkit {

// The system's run-time error numbers that the door reports (the error report names them).
enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kInternalError = 51,  // an error of the program itself; the report's table names it "Undefined error"
  kBadFileNumber = 52,
  kFileNotFound = 53,
  kDeviceIoError = 57,
  kBadRecordLength = 59,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// A run-time error: the error number, the location code of the routine that trapped it
// (0 for every trap but the drop-file readers'), and a detail for the sysop's log.
struct RuntimeError : std::runtime_error {
  RuntimeError(int number, const std::string& detail, int locationCode = 0)
      : std::runtime_error(detail), code(number), location(locationCode) {}
  int code;      // system error number (53, 62, ...)
  int location;  // location code handed to the error report
};

// Maps a POSIX errno to the system's error number (ENOENT 53, ENOSPC 61, EACCES 70, ...).
int ErrorNumberFromErrno(int err);

}  // namespace lintelkit

// File opens of every open kind the door uses, on POSIX, with the system's error numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/owned_fd.h"

namespace lintelkit {

enum class OpenKind {
  ReadText,         // read only; a missing file fails with 53
  WriteText,        // write only; created, or cut to length 0
  AppendText,       // read/write; writing starts at the end, or at a 0x1A in the last 128 bytes
  RecordsRead,      // read only; a missing file is created empty
  RecordsWrite,     // write only; created empty when missing; only records written change
  RecordsReadWrite, // read/write, falling back to write only and then read only
};

// Narrower opens, for the write-back of a board's files into directories others may write
// (see LinkRule::Protected in file_replace.h, which decides what the path leads to first).
struct OpenLimits {
  bool noFollow = false;  // a symbolic link at the end of the path is refused (error 70)
  bool noCreate = false;  // only a file that exists is opened (a missing one: 53)
};

// An open file. No locks are taken; errors throw RuntimeError with the system's number.
// Moves, closes on destruction.
class DosFile {
 public:
  DosFile() = default;
  static DosFile Open(std::string_view dosPath, OpenKind kind);
  // The same for a path ResolveDosPath already gave, so an existence test, a lock and the
  // open that follow share one resolution.
  static DosFile OpenResolved(const std::string& linuxPath, OpenKind kind, OpenLimits limits = {});
  DosFile(DosFile&& other) noexcept = default;
  DosFile& operator=(DosFile&& other) noexcept = default;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  // Closes an open file; a failure here has nobody to go to (Close() reports it).
  ~DosFile() = default;

  bool IsOpen() const { return fd_.Valid(); }
  int Descriptor() const { return fd_.Get(); }
  const std::string& Path() const { return path_; }  // the resolved Linux path
  OpenKind Kind() const { return kind_; }

  size_t ReadAt(int64_t offset, void* buffer, size_t count);  // fewer bytes at the end
  void WriteAt(int64_t offset, const void* buffer, size_t count);
  int64_t Length() const;
  void Truncate(int64_t length);
  void Close();  // reports a failed close (disk full on flush) as an error

 private:
  void RequireOpen() const;  // a closed file is error 52
  OwnedFd fd_;
  std::string path_;
  OpenKind kind_ = OpenKind::ReadText;
};

}  // namespace lintelkit

// File opens of every open kind the door uses, on POSIX, with the system's error numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lintelkit {

enum class OpenKind {
  ReadText,         // read only; a missing file fails with 53
  WriteText,        // write only; created, or cut to length 0
  AppendText,       // read/write; writing starts at the end, or at a 0x1A in the last 128 bytes
  RecordsRead,      // read only; a missing file is created empty
  RecordsWrite,     // write only; created empty when missing; only records written change
  RecordsReadWrite, // read/write, falling back to write only and then read only
};

// An open file. No locks are taken; errors throw RuntimeError with the system's number.
// Moves, closes on destruction.
class DosFile {
 public:
  DosFile() = default;
  static DosFile Open(std::string_view dosPath, OpenKind kind);
  // The same for a path ResolveDosPath already gave, so an existence test, a lock and the
  // open that follow share one resolution.
  static DosFile OpenResolved(const std::string& linuxPath, OpenKind kind);
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  ~DosFile();

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }  // the resolved Linux path
  OpenKind Kind() const { return kind_; }

  size_t ReadAt(int64_t offset, void* buffer, size_t count);  // fewer bytes at the end
  void WriteAt(int64_t offset, const void* buffer, size_t count);
  int64_t Length() const;
  void Truncate(int64_t length);
  void Close();  // reports a failed close (disk full on flush) as an error

 private:
  void RequireOpen() const;  // a closed file is error 52
  int fd_ = -1;
  std::string path_;
  OpenKind kind_ = OpenKind::ReadText;
};

}  // namespace lintelkit

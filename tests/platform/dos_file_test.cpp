// Tests of file opens of every open kind, the primitives on open files and the error numbers.
#include "platform/dos_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/errors.h"
#include "tests/support/fake_platform.h"

namespace lintelkit {
namespace {

// Opens real files in a scratch directory through DosFile::Open and checks access modes, contents
// and error codes. The fixture writes old.dat before each test; OpenError turns a thrown
// RuntimeError into its number, and AccessMode asks the kernel how a descriptor was really opened.
// Permission checks run through AsOrdinaryUser, whose body reports by return value because a
// failed expectation in a forked child would not reach the parent. ReadAll sizes its buffer by
// Length and then cuts it to the bytes ReadAt delivered.
std::string ReadAll(DosFile& file) {
  std::string bytes(static_cast<size_t>(file.Length()), '\0');
  bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  return bytes;
}

// Returns 0 when the open succeeds. The open still has its effects: WriteText empties or creates
// the file even though the result is dropped at once.
int OpenError(std::string_view path, OpenKind kind) {
  try {
    DosFile::Open(path, kind);
  } catch (const RuntimeError& error) {
    return error.code;
  }
  return 0;
}

// The mask drops status flags such as O_APPEND, leaving O_RDONLY, O_WRONLY or O_RDWR.
int AccessMode(const DosFile& file) { return fcntl(file.Descriptor(), F_GETFL) & O_ACCMODE; }

// Runs body as an ordinary user, so that file permissions hold even when the tests run as
// root: in a child process that gives up root first. Returns body's result (0-200).
int AsOrdinaryUser(const std::function<int()>& body) {
  if (geteuid() != 0) return body();
  const pid_t child = fork();
  if (child == 0) {
    // Stays 254 if root cannot be given up; 253 means body threw and 255 that the child did not
    // exit normally, which is why body keeps to 200 or less.
    int result = 254;
    // The group goes first: once the user is no longer root, setgid would be refused.
    if (setgid(65534) == 0 && setuid(65534) == 0) {
      try {
        result = body();
      } catch (...) {
        // An exception leaving this block would carry the child back into the test runner, which
        // would go on as a second process.
        result = 253;
      }
    }
    // Skips the exit handlers and stdio flushing that belong to the parent, so buffered output is
    // not printed twice.
    _exit(result);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

class DosFileTest : public ::testing::Test {
 protected:
  void SetUp() override { scratch.Write("old.dat", "abcdef"); }
  testing::ScratchDirectory scratch;
};

TEST_F(DosFileTest, OpenKindsOnMissingAndExistingFiles) {
  struct Case {
    OpenKind kind;
    int accessMode;
    std::string afterOpen;  // contents of old.dat right after the open
  };
  const Case cases[] = {
      {OpenKind::ReadText, O_RDONLY, "abcdef"},
      {OpenKind::WriteText, O_WRONLY, ""},
      {OpenKind::AppendText, O_RDWR, "abcdef"},
      {OpenKind::RecordsRead, O_RDONLY, "abcdef"},
      {OpenKind::RecordsWrite, O_WRONLY, "abcdef"},
      {OpenKind::RecordsReadWrite, O_RDWR, "abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // Written anew in each round, because the WriteText round empties it.
    scratch.Write("old.dat", "abcdef");
    DosFile existing = DosFile::Open("OLD.DAT", c.kind);
    EXPECT_EQ(existing.Kind(), c.kind);
    EXPECT_EQ(existing.Path(), "old.dat");
    EXPECT_EQ(AccessMode(existing), c.accessMode);
    // A program started while the file is open must not inherit the descriptor.
    EXPECT_NE(fcntl(existing.Descriptor(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(existing.Length(), static_cast<int64_t>(c.afterOpen.size()));
    existing.Close();
    EXPECT_EQ(scratch.Read("old.dat"), c.afterOpen);

    // Clears what the round before created; removing a missing file is no error here.
    std::filesystem::remove(scratch.path() + "/New.dat");
    // ReadText alone refuses a missing file. RecordsRead creates an empty one although its
    // descriptor can only read.
    if (c.kind == OpenKind::ReadText) {
      EXPECT_EQ(OpenError("New.dat", c.kind), kFileNotFound);
    } else {
      DosFile created = DosFile::Open("New.dat", c.kind);
      EXPECT_EQ(created.Length(), 0);
      created.Close();
      EXPECT_TRUE(scratch.Exists("New.dat"));
    }
  }
}

TEST_F(DosFileTest, RecordsWriteChangesOnlyWhatIsWritten) {
  DosFile file = DosFile::Open("old.dat", OpenKind::RecordsWrite);
  file.WriteAt(2, "XY", 2);
  file.WriteAt(8, "Z", 1);  // behind the end: the file grows, the gap reads as NUL
  file.Close();
  // The length is given because of the NULs: XY replaces offsets 2 and 3, Z lands at 8, and 6 and
  // 7 are the gap, nine bytes in all.
  EXPECT_EQ(scratch.Read("old.dat"), std::string("abXYef\0\0Z", 9));
}

TEST_F(DosFileTest, ReadWriteLengthAndTruncate) {
  DosFile file = DosFile::Open("old.dat", OpenKind::RecordsReadWrite);
  char buffer[8] = {};
  EXPECT_EQ(file.ReadAt(4, buffer, sizeof buffer), 2u);  // fewer bytes at the end
  EXPECT_EQ(std::string(buffer, 2), "ef");
  // Reading wholly behind the end gives 0 bytes and does not throw.
  EXPECT_EQ(file.ReadAt(100, buffer, sizeof buffer), 0u);
  file.WriteAt(6, "gh", 2);
  EXPECT_EQ(file.Length(), 8);
  file.Truncate(3);
  EXPECT_EQ(ReadAll(file), "abc");
  DosFile moved = std::move(file);
  // The move hands over the descriptor, so the old object must count as closed or both would close
  // the same number.
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  moved.Close();
  moved.Close();  // closing twice is harmless
  EXPECT_FALSE(moved.IsOpen());
  try {
    moved.ReadAt(0, buffer, 1);
    FAIL() << "read of a closed file";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code, kBadFileNumber);
  }
}

TEST_F(DosFileTest, OpenFailuresCarryTheSystemsNumbers) {
  std::filesystem::create_directory(scratch.path() + "/Sub");
  struct Case {
    const char* path;
    OpenKind kind;
    int code;
  };
  // A missing file in an existing directory is told apart from a missing directory, even for kinds
  // that would create the file. Linux lets a directory be opened read-only, so SUB with ReadText
  // fails only if the open looks at the file type as well.
  const Case cases[] = {
      {"MISSING.TXT", OpenKind::ReadText, kFileNotFound},
      {"SUB\\MISSING.TXT", OpenKind::ReadText, kFileNotFound},
      {"NODIR\\MISSING.TXT", OpenKind::ReadText, kPathNotFound},
      {"NODIR\\NEW.TXT", OpenKind::WriteText, kPathNotFound},
      {"NODIR\\NEW.DAT", OpenKind::RecordsRead, kPathNotFound},
      {"NODIR\\NEW.DAT", OpenKind::RecordsReadWrite, kPathNotFound},
      {"OLD.DAT\\NEW.DAT", OpenKind::RecordsWrite, kPathNotFound},  // a file is no directory
      {"SUB", OpenKind::ReadText, kPathFileAccessError},
      {"SUB", OpenKind::RecordsReadWrite, kPathFileAccessError},
      {"", OpenKind::ReadText, kBadFileName},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenError(c.path, c.kind), c.code) << c.path;
}

TEST_F(DosFileTest, PermissionDeniedAndTheReadWriteFallback) {
  // The ordinary user may enter and list the directory but not create files in it, which is what
  // makes NEW.DAT fail below.
  chmod(scratch.path().c_str(), 0755);
  scratch.Write("secret.dat", "s");
  scratch.Write("readonly.dat", "r");
  scratch.Write("writeonly.dat", "w");
  chmod((scratch.path() + "/secret.dat").c_str(), 0);
  chmod((scratch.path() + "/readonly.dat").c_str(), 0444);
  chmod((scratch.path() + "/writeonly.dat").c_str(), 0222);

  EXPECT_EQ(AsOrdinaryUser([] { return OpenError("SECRET.DAT", OpenKind::ReadText); }), kPermissionDenied);
  EXPECT_EQ(AsOrdinaryUser([] { return OpenError("SECRET.DAT", OpenKind::RecordsReadWrite); }),
            kPermissionDenied);
  EXPECT_EQ(AsOrdinaryUser([] { return OpenError("NEW.DAT", OpenKind::WriteText); }), kPermissionDenied);
  EXPECT_EQ(AsOrdinaryUser([] { return OpenError("READONLY.DAT", OpenKind::WriteText); }), kPermissionDenied);
  // When reading and writing together is refused, the open settles for the one direction allowed.
  // The added 10 keeps O_RDONLY, which is 0, from looking like a plain zero result: the two cases
  // give 10 and 11.
  EXPECT_EQ(AsOrdinaryUser([] {
              return 10 + AccessMode(DosFile::Open("READONLY.DAT", OpenKind::RecordsReadWrite));
            }),
            10 + O_RDONLY);
  EXPECT_EQ(AsOrdinaryUser([] {
              return 10 + AccessMode(DosFile::Open("WRITEONLY.DAT", OpenKind::RecordsReadWrite));
            }),
            10 + O_WRONLY);
}

TEST_F(DosFileTest, WriteFailureOnAFullDiskIs61) {
  // This Linux device opens normally and fails each write with ENOSPC, so the error comes from
  // WriteAt and not from Open.
  DosFile full = DosFile::Open("/dev/full", OpenKind::RecordsWrite);
  try {
    full.WriteAt(0, "x", 1);
    FAIL() << "write to a full device";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code, kDiskFull);
  }
}

// Several system errors share one number, so the mapping cannot be reversed: EISDIR, EBUSY and
// EROFS all become 75.
TEST(ErrorNumbers, FromErrno) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 53}, {ENOTDIR, 76}, {EACCES, 70},       {EPERM, 70},  {EMFILE, 67}, {ENFILE, 67},
      {ENOSPC, 61}, {EDQUOT, 61},  {EIO, 57},          {EINVAL, 64}, {ENAMETOOLONG, 64},
      {EISDIR, 75}, {EBUSY, 75},   {EROFS, 75},
  };
  for (const auto& [err, code] : cases) EXPECT_EQ(ErrorNumberFromErrno(err), code) << err;
}

}  // namespace
}  // namespace lintelkit

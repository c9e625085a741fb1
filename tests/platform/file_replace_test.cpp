// Tests of the one file replacement: links followed, owner, group and mode kept, in place where a rename would take the file from the board.
#include "platform/file_replace.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "platform/dos_path.h"
#include "platform/errors.h"
#include "tests/support/fake_platform.h"

namespace lintelkit {
namespace {

namespace fs = std::filesystem;

// lstat describes a symbolic link itself, not what it points to. A failed call marks the test as
// failed but still returns the zeroed struct, so the caller runs on.
struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Files beside the target after a replacement: no temporary file is ever left.
size_t EntriesIn(const std::string& directory) {
  // The iterator leaves out "." and ".." and does not descend, so a link or a subdirectory counts
  // as one entry.
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) ++count;
  return count;
}

// Tests mix scratch.Write with direct calls on the same relative names, so both must resolve to
// one directory. The entry counts rely on each test starting with it empty.
class FileReplaceTest : public ::testing::Test {
 protected:
  testing::ScratchDirectory scratch;
};

TEST_F(FileReplaceTest, ThroughASymbolicLinkTheTargetIsReplacedAndTheLinkStays) {
  fs::create_directories("door");
  fs::create_directories("board/bulletins");
  scratch.Write("door/bulletin.txt", "old picture\r\n");
  fs::create_symlink("../../door/bulletin.txt", "board/bulletins/bulletin.txt");  // relative, as boards link
  fs::create_symlink(fs::absolute("board/bulletins/bulletin.txt"), "board/second-link");  // a chain
  fs::create_symlink("../door/scores.txt", "board/scores.txt");                 // target not made yet

  EXPECT_EQ(ReplaceFile("board/second-link", "new picture\r\n"), ReplaceWay::Renamed);
  EXPECT_EQ(ReplaceFile("board/scores.txt", "scores\r\n"), ReplaceWay::Renamed);

  EXPECT_TRUE(fs::is_symlink("board/bulletins/bulletin.txt"));
  EXPECT_TRUE(fs::is_symlink("board/second-link"));
  EXPECT_TRUE(fs::is_symlink("board/scores.txt"));
  EXPECT_EQ(scratch.Read("door/bulletin.txt"), "new picture\r\n");
  EXPECT_EQ(scratch.Read("board/bulletins/bulletin.txt"), "new picture\r\n");
  EXPECT_EQ(scratch.Read("door/scores.txt"), "scores\r\n");
  EXPECT_EQ(EntriesIn("door"), 2u);
}

// The write-back of a board's file under the protected rule: a link in the node directory is
// followed only when nobody but its owner or the door's own user can have put it there, and
// never to a file that is not there yet. A refused link leaves the file it points at, the link
// and the directory as they were. Links of another user need root to plant; those cases are
// skipped without it.
TEST_F(FileReplaceTest, AWriteBackFollowsOnlyLinksNobodyElseCanHavePlanted) {
  constexpr uid_t kOther = 65534;  // nobody, in the group nogroup
  constexpr gid_t kOtherGroup = 65534;
  struct Case {
    const char* name;
    mode_t directoryMode;  // of the directory that holds the link (the door's user owns it)
    bool byOther;          // the link was planted by another user (else by the door's own)
    bool targetExists;     // the link points at an existing file
    bool followed;
  };
  const Case cases[] = {
      {"group-writable directory, link of another user", 0775, true, true, false},
      {"sticky directory, link of another user", 01777, true, true, false},
      {"sticky directory, link of another user to no file", 01777, true, false, false},
      {"group-writable directory, link of its owner", 0775, false, true, false},
      {"sticky directory, link of its owner", 01777, false, true, true},
      {"directory only its owner writes, his link", 0755, false, true, true},
      {"directory only its owner writes, his link to no file", 0755, false, false, false},
  };
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);  // the other user must reach the directories
  fs::create_directories("private");
  const std::string secretText = "root's own file\n";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string node = "node" + std::to_string(++n);
    const std::string secret = scratch.path() + "/private/secret" + std::to_string(n);
    fs::create_directories(node);
    ASSERT_EQ(chown(node.c_str(), geteuid(), geteuid() == 0 ? kOtherGroup : getegid()), 0);
    ASSERT_EQ(chmod(node.c_str(), c.directoryMode), 0);
    if (c.targetExists) {
      scratch.Write("private/secret" + std::to_string(n), secretText);
      ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    }
    const std::string link = node + "/DOOR.SYS";
    if (c.byOther) {
      if (!testing::LinkAsUser(kOther, kOtherGroup, secret, link)) {
        std::cout << "skipped without root: " << c.name << "\n";
        continue;
      }
    } else {
      fs::create_symlink(secret, link);
    }

    int refused = 0;
    try {
      ReplaceFile(link, "COM1:\r\nJOE CALLER\r\n", {.links = LinkRule::Protected});
    } catch (const RuntimeError& error) {
      refused = error.code;
      EXPECT_NE(std::string(error.what()).find(link), std::string::npos) << error.what();
    }
    EXPECT_EQ(refused, c.followed ? 0 : kPermissionDenied);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), secret);
    EXPECT_EQ(EntriesIn(node), 1u);
    if (!c.targetExists) {
      EXPECT_FALSE(fs::exists(secret)) << "a file was created through the link";
    } else {
      EXPECT_EQ(scratch.Read("private/secret" + std::to_string(n)),
                c.followed ? "COM1:\r\nJOE CALLER\r\n" : secretText);
      EXPECT_EQ(StatOf(secret).st_mode & 07777, 0600u);
    }
  }
}

TEST_F(FileReplaceTest, ModeOwnerAndGroupStayAndAShorterFileIsWhole) {
  // Far longer than the 7 bytes that replace it, so any old tail left behind would show in the
  // comparison.
  scratch.Write("DOOR.SYS", std::string(5000, 'x'));
  ASSERT_EQ(chmod("DOOR.SYS", 0640), 0);
  const bool root = geteuid() == 0;
  // Giving a file to another owner takes root. Without it the ids compared below are simply those
  // the file was created with.
  if (root) {
    ASSERT_EQ(chown("DOOR.SYS", 1234, 5678), 0);
  }
  const struct stat before = StatOf("DOOR.SYS");

  EXPECT_EQ(ReplaceFile("DOOR.SYS", "COM1:\r\n"), ReplaceWay::Renamed);
  const struct stat after = StatOf("DOOR.SYS");
  EXPECT_EQ(scratch.Read("DOOR.SYS"), "COM1:\r\n");
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the old one's place whole
  EXPECT_EQ(EntriesIn("."), 1u);

  // A new file takes what the umask leaves of 0666.
  const mode_t mask = umask(022);
  // With mask 022, 0666 becomes 0644. The mask belongs to the whole process, so it is put back
  // right after the call, before anything is checked.
  EXPECT_EQ(ReplaceFile("NEW.TXT", "x"), ReplaceWay::Renamed);
  umask(mask);
  EXPECT_EQ(StatOf("NEW.TXT").st_mode & 07777, 0644u);
}

TEST_F(FileReplaceTest, NeverSearchesTheDirectoryForItsOwnTemporaryName) {
  std::filesystem::create_directories("node");
  for (int i = 0; i < 100; ++i) scratch.Write("node/F" + std::to_string(i) + ".DAT", "x");
  const uint64_t listings = DirectoryListingsRead();
  for (int i = 0; i < 10; ++i) ReplaceFile("node/bulletin.txt", "picture " + std::to_string(i));
  EXPECT_EQ(DirectoryListingsRead(), listings);
  EXPECT_EQ(scratch.Read("node/bulletin.txt"), "picture 9");
  EXPECT_EQ(EntriesIn("node"), 101u);
}

TEST_F(FileReplaceTest, OneTemporaryNameTakesOverWhatAKilledProcessLeft) {
  scratch.Write("nextques.dat", "3\r\n");
  scratch.Write("nextques.dat.~tmp", "half a counter from a killed node");
  // The leftover already has the exact temporary name and is longer than the new contents. It has
  // to be emptied or replaced before use, or its tail would follow "4\r\n"; the rename then takes
  // it away, leaving one entry.
  EXPECT_EQ(ReplaceFile("nextques.dat", "4\r\n", {.sync = false, .temporarySuffix = ".~tmp"}), ReplaceWay::Renamed);
  EXPECT_EQ(scratch.Read("nextques.dat"), "4\r\n");
  EXPECT_EQ(EntriesIn("."), 1u);
}

TEST_F(FileReplaceTest, AHardLinkedFileIsRewrittenInPlaceSoBothNamesSeeIt) {
  scratch.Write("a.txt", "old");
  ASSERT_EQ(link("a.txt", "b.txt"), 0);
  // A rename would give a.txt a new inode and leave b.txt on the old one, still reading "old".
  EXPECT_EQ(ReplaceFile("a.txt", "new contents"), ReplaceWay::InPlace);
  EXPECT_EQ(scratch.Read("b.txt"), "new contents");
}

TEST_F(FileReplaceTest, AMissingDirectoryIs76) {
  try {
    ReplaceFile("no/such/dir/DOOR.SYS", "x");
    // FAIL returns from the test instead of throwing, so the catch below sees only what
    // ReplaceFile throws.
    FAIL() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code, kPathNotFound);
  }
}

// The door running as another user than the board, as hardened boards run it: the board's
// file belongs to the board (uid 1001) and its group (gid 3000).
TEST_F(FileReplaceTest, AsAnotherUserTheBoardKeepsItsFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
  constexpr uid_t kBoard = 1001, kDoor = 1002;
  constexpr gid_t kBoardGroup = 3000, kDoorGroup = 3001;
  struct Case {
    const char* name;
    mode_t directoryMode;    // of the node directory (owned by root)
    mode_t fileMode;         // of the board's DOOR.SYS
    bool doorInBoardGroup;   // the door's user is a member of the board's group
    ReplaceWay way;          // how the door must write the file
    // The door cannot give files away, so a renamed file belongs to the door, while one rewritten
    // in place stays the board's.
    uid_t ownerAfter;
  };
  // In the first case the board loses ownership but still reads and writes through group bits 6.
  // With 0620 it would be left with 2, write only. Outside group 3000 the door cannot give a new
  // file that group. In a sticky directory only root or the owner of the file or directory may
  // rename over it, and in a 0755 directory of root's the door cannot create a temporary file.
  const Case cases[] = {
      {"group kept: the rename may go ahead", 0777, 0660, true, ReplaceWay::Renamed, kDoor},
      {"group not the door's: rewritten in place", 0777, 0666, false, ReplaceWay::InPlace, kBoard},
      {"group cannot read as the owner could: in place", 0777, 0620, true, ReplaceWay::InPlace, kBoard},
      {"sticky node directory: in place", 01777, 0666, true, ReplaceWay::InPlace, kBoard},
      {"directory the door may not write: in place", 0755, 0666, true, ReplaceWay::InPlace, kBoard},
  };
  // The child runs as another user and must be able to pass through this directory to reach the
  // node directories.
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string directory = "node" + std::to_string(++n);
    const std::string file = directory + "/DOOR.SYS";
    fs::create_directories(directory);
    scratch.Write(file, "board's lines\r\n");
    ASSERT_EQ(chown(file.c_str(), kBoard, kBoardGroup), 0);
    ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
    // Set explicitly because the umask trims the mode create_directories gives, while chmod
    // applies it as written.
    ASSERT_EQ(chmod(directory.c_str(), c.directoryMode), 0);
    const ino_t inodeBefore = StatOf(file).st_ino;

    // Giving up root cannot be undone, so each case does it in a child and the parent stays root
    // for the next setup.
    const pid_t child = fork();
    if (child == 0) {
      const gid_t groups[] = {kDoorGroup, kBoardGroup};
      int result = 90;
      // The user id goes last: once it is dropped, setgroups and setgid would be refused. If any
      // step fails, the result stays 90 and matches no expected status.
      if (setgroups(c.doorInBoardGroup ? 2 : 1, groups) == 0 && setgid(kDoorGroup) == 0 && setuid(kDoor) == 0) {
        try {
          result = ReplaceFile(file, "door's lines\r\n") == ReplaceWay::Renamed ? 0 : 1;
        } catch (const RuntimeError& error) {
          // An exit status keeps only 8 bits, so errors are folded into 100 to 199, clear of 0 and
          // 1; code 76 exits as 176.
          result = 100 + error.code % 100;
        }
      }
      // Ends the child here without running exit handlers or flushing output buffers copied from
      // the parent, and keeps it out of the rest of the test.
      _exit(result);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.way == ReplaceWay::Renamed ? 0 : 1);

    const struct stat after = StatOf(file);
    EXPECT_EQ(scratch.Read(file), "door's lines\r\n");
    EXPECT_EQ(after.st_uid, c.ownerAfter);
    EXPECT_EQ(after.st_gid, kBoardGroup);
    EXPECT_EQ(after.st_mode & 07777, c.fileMode);
    // The inode tells the two ways apart independently of what ReplaceFile returned.
    EXPECT_EQ(after.st_ino == inodeBefore, c.way == ReplaceWay::InPlace);
    EXPECT_EQ(EntriesIn(directory), 1u);
    chmod(directory.c_str(), 0777);  // so the scratch directory can be removed
  }
}

// The streamed replacement, as a tool writes a large file: records in pieces of every
// size, the header written last, then committed, abandoned or cut short by a signal. Each case
// runs in a child process (as the door's user where the case says so) and leaves the old file
// or the whole new one, its owner, group, mode and links, and no temporary file anywhere.
TEST_F(FileReplaceTest, AStreamedReplacementIsWholeOrNotThereAndLeavesNothingBehind) {
  constexpr uid_t kBoard = 1001, kDoor = 1002;
  constexpr gid_t kBoardGroup = 3000, kDoorGroup = 3001;
  enum class Layout { Plain, ThroughLinks, StickyAsAnotherUser };
  enum class End { Commit, Abandon, Signal };
  struct Case {
    const char* name;
    Layout layout;
    size_t bytes;     // of the new contents (the in-place memory holds 1 MiB)
    End end;
    ReplaceWay way;   // as it is known when the replacement is opened
  };
  // The 3000000-byte cases stop at half or later, by then past 1 MiB, so abandon and signal strike
  // after memory has been outgrown.
  const Case cases[] = {
      {"through a chain of links, streamed past the buffer", Layout::ThroughLinks, 300000, End::Commit, ReplaceWay::Renamed},
      {"through a chain of links, abandoned midway", Layout::ThroughLinks, 300000, End::Abandon, ReplaceWay::Renamed},
      {"sticky directory as another user, in memory", Layout::StickyAsAnotherUser, 20000, End::Commit, ReplaceWay::InPlace},
      {"sticky directory as another user, beyond memory", Layout::StickyAsAnotherUser, 3000000, End::Commit, ReplaceWay::InPlace},
      {"sticky directory as another user, abandoned beyond memory", Layout::StickyAsAnotherUser, 3000000, End::Abandon, ReplaceWay::InPlace},
      {"sticky directory as another user, signal beyond memory", Layout::StickyAsAnotherUser, 3000000, End::Signal, ReplaceWay::InPlace},
      {"plain file, signal midway", Layout::Plain, 300000, End::Signal, ReplaceWay::Renamed},
  };
  const std::string oldContents = "old bank\r\n";
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  fs::create_directories("tmp");  // the system's temporary directory for the children
  ASSERT_EQ(chmod("tmp", 01777), 0);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool asDoor = c.layout == Layout::StickyAsAnotherUser;
    if (asDoor && geteuid() != 0) {
      // GTEST_SKIP would end the whole test; this passes over one case and lets those that need no
      // second user run.
      std::cout << "skipped without root: " << c.name << "\n";
      continue;
    }
    const std::string directory = "stream" + std::to_string(++n);
    std::string path = directory + "/bank.dat";
    std::string file = path;  // where the contents live
    fs::create_directories(directory);
    if (c.layout == Layout::ThroughLinks) {
      fs::create_directories(directory + "/door");
      fs::create_directories(directory + "/board");
      file = directory + "/door/bank.dat";
      fs::create_symlink("../door/bank.dat", directory + "/board/bank.dat");
      // Each link resolves from its own directory: stream1/bank.dat leads to
      // stream1/board/bank.dat, and that to stream1/door/bank.dat.
      fs::create_symlink("board/bank.dat", path);
    }
    scratch.Write(file, oldContents);
    // The door is neither owner of the file nor root, so it needs write permission through the
    // mode to rewrite in place.
    ASSERT_EQ(chmod(file.c_str(), asDoor ? 0666 : 0640), 0);
    if (geteuid() == 0) {
      ASSERT_EQ(chown(file.c_str(), kBoard, kBoardGroup), 0);
    }
    if (asDoor) {
      ASSERT_EQ(chmod(directory.c_str(), 01777), 0);
    }
    const struct stat before = StatOf(file);
    const size_t entriesBefore = EntriesIn(directory);

    std::string contents(c.bytes, '\0');
    // The i / 135 term shifts the letters by one per 135-byte record: byte 135 is 'K', not 'J'.
    // Without it the pattern would repeat every 26 bytes and could hide misplaced pieces.
    for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>('A' + (i * 7 + i / 135) % 26);
    const std::string header = "HEADER " + std::to_string(c.bytes);

    const pid_t child = fork();
    if (child == 0) {
      int result = 90;
      const gid_t groups[] = {kDoorGroup, kBoardGroup};
      if (!asDoor || (setgroups(2, groups) == 0 && setgid(kDoorGroup) == 0 && setuid(kDoor) == 0)) {
        // Temporary files put in the system's directory land where the parent can count them. It
        // must be set before the replacement is opened.
        setenv("TMPDIR", (scratch.path() + "/tmp").c_str(), 1);
        // Status 77 proves the handler ran to its end; an unhandled SIGTERM would kill the child
        // and fail WIFEXITED.
        signal(SIGTERM, [](int) {
          RemoveUnfinishedReplacements();
          _exit(77);
        });
        try {
          FileReplacement replacement(path);
          result = replacement.Way() == ReplaceWay::Renamed ? 0 : 1;
          const size_t pieces[] = {1, 135, 7000, 70000, 135, 40};
          size_t at = 0;
          for (size_t k = 0; at < contents.size(); ++k) {
            // The last piece is cut to what remains: with 20000 bytes, 7136 are written after
            // three pieces, so the fourth takes 12864 instead of 70000.
            const size_t take = std::min(pieces[k % 6], contents.size() - at);
            replacement.Write(std::string_view(contents).substr(at, take));
            at += take;
            if (at >= contents.size() / 2 && c.end == End::Abandon) {
              // _exit runs no destructor for the replacement, so Abandon alone has to clear
              // everything away.
              replacement.Abandon();
              _exit(result);
            }
            if (at >= contents.size() / 2 && c.end == End::Signal) raise(SIGTERM);
          }
          // Overwrites the first bytes already streamed, without changing the length.
          replacement.WriteAt(0, header);
          // The way announced at opening must also be the one Commit reports; a difference exits
          // as 2.
          if (replacement.Commit() != c.way) result = 2;
        } catch (const RuntimeError& error) {
          result = 100 + error.code % 100;
        }
      }
      _exit(result);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.end == End::Signal ? 77 : c.way == ReplaceWay::Renamed ? 0 : 1);

    std::string expected = oldContents;
    // "HEADER 300000" is 13 bytes, so the streamed contents count from byte 13 on.
    if (c.end == End::Commit) expected = header + contents.substr(header.size());
    const struct stat after = StatOf(file);
    // EXPECT_EQ would print both strings on a mismatch, up to 3000000 bytes each; the size is
    // enough here.
    EXPECT_TRUE(scratch.Read(path) == expected) << "the file holds " << scratch.Read(path).size() << " bytes";
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    // Only a committed rename brings a new inode. Abandoned and interrupted runs must leave the
    // original file itself, not a copy.
    EXPECT_EQ(after.st_ino == before.st_ino, c.end != End::Commit || c.way == ReplaceWay::InPlace);
    if (c.layout == Layout::ThroughLinks) {
      EXPECT_TRUE(fs::is_symlink(path));
      EXPECT_TRUE(fs::is_symlink(directory + "/board/bank.dat"));
      EXPECT_EQ(EntriesIn(directory + "/door"), 1u);
    }
    // Compared with the count before the run because the linked layout starts with three entries,
    // the others with one.
    EXPECT_EQ(EntriesIn(directory), entriesBefore);
    EXPECT_EQ(EntriesIn("tmp"), 0u);
    chmod(directory.c_str(), 0777);  // so the scratch directory can be removed
  }
}

}  // namespace
}  // namespace lintelkit

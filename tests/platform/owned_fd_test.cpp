// The owning descriptor: closed exactly once, by whoever holds it last.
#include "platform/owned_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

namespace lintelkit {
namespace {

// Passes both ends of a real pipe through OwnedFd by move, Release and Reset, asking the kernel in
// between whether a number is still open; F_GETFD fails on a closed one.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(OwnedFd, ClosesOnceWhereverItWent) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Plain copies that own nothing, for checking the numbers after their owners are gone.
  const int read = ends[0], write = ends[1];
  {
    OwnedFd first(read);
    OwnedFd second = std::move(first);
    EXPECT_FALSE(first.Valid());
    EXPECT_EQ(second.Get(), read);
    OwnedFd third;
    third = std::move(second);
    EXPECT_TRUE(IsOpen(read)) << "a move closes nothing";
  }
  EXPECT_FALSE(IsOpen(read)) << "closed when the last owner went";
  OwnedFd kept(write);
  const int handed = kept.Release();
  EXPECT_FALSE(kept.Valid());
  EXPECT_TRUE(IsOpen(handed)) << "Release hands it on open";
  // Owned again from here, so the Reset without an argument closes it.
  kept.Reset(handed);
  kept.Reset();
  EXPECT_FALSE(IsOpen(write));
}

}  // namespace
}  // namespace lintelkit

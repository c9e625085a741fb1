// The one blocking wait: what it watches, how long it waits, and what it found.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/owned_fd.h"
#include "platform/poll_wait.h"

namespace lintelkit {
namespace {

struct Pipe {
  Pipe() {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    read.Reset(ends[0]);
    write.Reset(ends[1]);
  }
  OwnedFd read, write;
};

// Nothing ready and no time given: the wait comes back at once with nothing found; input
// and room to write are found on the descriptor that has them, nothing on the others.
TEST(PollWaitTest, FindsWhatIsReadyOnEachDescriptor) {
  Pipe quiet, busy;
  PollWait nothing;
  EXPECT_FALSE(nothing.Watch(quiet.read.Get()).WakeWithin(0).UntilReady());
  EXPECT_EQ(nothing.Found(quiet.read.Get()), 0);
  EXPECT_FALSE(nothing.Failed());

  ASSERT_EQ(::write(busy.write.Get(), "x", 1), 1);
  PollWait input;
  EXPECT_TRUE(input.Watch(quiet.read.Get()).Watch(busy.read.Get()).WakeWithin(0).UntilReady());
  EXPECT_EQ(input.Found(quiet.read.Get()), 0);
  EXPECT_NE(input.Found(busy.read.Get()) & POLLIN, 0);
  EXPECT_EQ(input.Found(busy.write.Get()), 0) << "not watched";

  PollWait room;
  EXPECT_TRUE(room.Watch(quiet.write.Get(), POLLOUT).UntilReady()) << "a pipe with room is ready at once";
  EXPECT_NE(room.Found(quiet.write.Get()) & POLLOUT, 0);
}

// A descriptor that is not there (-1) or asks for no events is left out, so a caller can pass
// one it may lack; a closed one is found as invalid, and a wait on a reader whose writer has
// gone finds the hang-up.
TEST(PollWaitTest, LeavesOutMissingDescriptorsAndFindsHangUps) {
  PollWait none;
  EXPECT_FALSE(none.Watch(-1).Watch(0, 0).WakeWithin(0).UntilReady());
  EXPECT_FALSE(none.Failed());

  Pipe line;
  line.write.Reset();
  PollWait hungUp;
  EXPECT_TRUE(hungUp.Watch(line.read.Get()).UntilReady());
  EXPECT_NE(hungUp.Found(line.read.Get()) & POLLHUP, 0);

  const int closed = line.read.Get();
  line.read.Reset();
  PollWait invalid;
  EXPECT_TRUE(invalid.Watch(closed).WakeWithin(0).UntilReady());
  EXPECT_NE(invalid.Found(closed) & POLLNVAL, 0);
}

// The deadline is on the door's clock: one already past waits not at all.
TEST(PollWaitTest, APastDeadlineDoesNotWait) {
  FakeClock clock;
  Pipe quiet;
  EXPECT_FALSE(PollWait().Watch(quiet.read.Get()).Until(clock, clock.NowMs() - 1));
  EXPECT_EQ(PollWait::MillisecondsUntil(clock, clock.NowMs() + 250), 250);
  EXPECT_EQ(PollWait::MillisecondsUntil(clock, clock.NowMs() - 5), 0);
}

}  // namespace
}  // namespace lintelkit

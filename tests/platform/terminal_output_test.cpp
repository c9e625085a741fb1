// The sysop's terminal's output on a pseudo-terminal that nobody reads, and then reads again.
#include "platform/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace lintelkit {
namespace {

// Reads what the terminal holds now; the byte count.
size_t ReadAll(int master) {
  size_t total = 0;
  char block[65536];
  for (pollfd ready{master, POLLIN, 0}; poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;) {
    const ssize_t got = read(master, block, sizeof block);
    if (got <= 0) break;
    total += static_cast<size_t>(got);
  }
  return total;
}

TEST(TerminalOutput, NeverWaitsForATerminalThatDoesNotReadAndRepaintsWhenItDoesAgain) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int slaveFlags = fcntl(slave, F_GETFD);
  {
    TerminalOutput out(slave);
    bool repaint = false;
    EXPECT_TRUE(out.Ready(repaint));
    EXPECT_FALSE(repaint);

    // Screens that the terminal is never given the time to take: far more than a pseudo-
    // terminal holds. Each is written as curses writes, to the descriptor, waiting for all
    // of it; none of them waits.
    const std::string screen(16 * 1024, 'x');
    for (int screens = 0; screens < 64; ++screens) {
      out.Capture([&] { ASSERT_EQ(write(slave, screen.data(), screen.size()), static_cast<ssize_t>(screen.size())); });
    }
    EXPECT_FALSE(out.Ready(repaint)) << "the terminal has taken none of the rest";
    EXPECT_EQ(fcntl(slave, F_GETFD), slaveFlags) << "the descriptor is the terminal's again";

    // The terminal reads again: it gets less than was written (the excess was dropped), and
    // the next screen is to be drawn whole.
    size_t shown = 0;
    bool ready = false;
    for (int reads = 0; reads < 100 && !ready; ++reads) {
      shown += ReadAll(master);
      ready = out.Ready(repaint);
    }
    EXPECT_TRUE(ready);
    EXPECT_TRUE(repaint);
    EXPECT_GT(shown, 0u);
    EXPECT_LT(shown, 64u * screen.size());
    out.Append("the end\r\n");
    out.Finish(100);
    EXPECT_FALSE(out.Gone());
  }
  // What was written last arrives whole, in order.
  std::string tail;
  char block[4096];
  for (pollfd ready{master, POLLIN, 0}; poll(&ready, 1, 0) > 0;) {
    const ssize_t got = read(master, block, sizeof block);
    if (got <= 0) break;
    tail.append(block, static_cast<size_t>(got));
  }
  EXPECT_NE(tail.find("the end"), std::string::npos);
  close(slave);
  close(master);
}

// A terminal that has hung up (its master closed) is gone, and writing to it is no error.
TEST(TerminalOutput, SaysWhenTheTerminalHasGone) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  TerminalOutput out(slave);
  close(master);
  out.Append("nobody reads this");
  bool repaint = false;
  EXPECT_FALSE(out.Ready(repaint));
  EXPECT_TRUE(out.Gone());
  close(slave);
}

}  // namespace
}  // namespace lintelkit

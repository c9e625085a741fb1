// The one blocking wait behind every wait of the platform: poll() on a few descriptors until one
// is ready, a signal interrupts it, or a deadline on the door's steady clock (or a time limit)
// passes; and the wait for room to write the last bytes at the end.
#pragma once

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>

#include "platform/clock.h"

namespace lintelkit {

class PollWait {
 public:
  // Watches fd for input (a negative fd is left out).
  PollWait& Watch(int fd) { return Watch(fd, POLLIN); }
  // Watches fd for the given poll events (POLLIN, POLLOUT or both); a negative fd or no
  // events leaves it out, so that a caller can pass a descriptor it may not have.
  PollWait& Watch(int fd, short events) {
    if (fd >= 0 && events != 0 && count_ < sources_.size()) sources_[count_++] = {fd, events, 0};
    return *this;
  }
  // Watches fd only for its other end closing (POLLRDHUP of a socket; a terminal's or a pipe's
  // hang-up is always reported): bytes arriving do not end the wait.
  PollWait& WatchHangUp(int fd) {
    if (fd >= 0 && count_ < sources_.size()) sources_[count_++] = {fd, POLLRDHUP, 0};
    return *this;
  }
  // Wakes after at most ms milliseconds whatever the deadline (-1: no such limit), for what
  // no descriptor reports (a modem's carrier).
  PollWait& WakeWithin(int ms) {
    if (ms >= 0) limitMs_ = limitMs_ < 0 ? ms : std::min(limitMs_, ms);
    return *this;
  }
  // Blocks until a watched descriptor is readable, a signal came (EINTR) or the steady clock
  // reaches deadlineMs (Clock::SteadyMs); returns whether a descriptor became readable.
  bool Until(const Clock& clock, int64_t deadlineMs) {
    int timeout = MillisecondsUntil(clock, deadlineMs);
    if (limitMs_ >= 0) timeout = std::min(timeout, limitMs_);
    return Wait(timeout);
  }
  // Blocks until a watched descriptor is ready, a signal came (EINTR) or the WakeWithin limit
  // passed (none: no time limit at all); returns whether a descriptor became ready. For the
  // waits that no clock of the door bounds: a write that waits for room, a shell's terminal.
  bool UntilReady() { return Wait(limitMs_); }
  // What the last wait found on fd (POLLIN, POLLOUT, POLLHUP, ...; 0 when nothing or fd is
  // not watched).
  short Found(int fd) const {
    for (nfds_t i = 0; i < count_; ++i)
      if (sources_[i].fd == fd) return sources_[i].revents;
    return 0;
  }
  // The last wait failed for another reason than a signal (the descriptors are no use).
  bool Failed() const { return failed_; }

  static int MillisecondsUntil(const Clock& clock, int64_t deadlineMs) {
    const int64_t left = deadlineMs - clock.SteadyMs();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
  }

 private:
  bool Wait(int timeoutMs) {
    for (nfds_t i = 0; i < count_; ++i) sources_[i].revents = 0;
    const int ready = poll(sources_.data(), count_, timeoutMs);
    failed_ = ready < 0 && errno != EINTR;
    return ready > 0;
  }

  std::array<pollfd, 4> sources_{};
  nfds_t count_ = 0;
  int limitMs_ = -1;
  bool failed_ = false;
};

// For the last bytes a door owes a terminal or console as it ends: blocks until fd can take
// bytes or the moment (on the system's steady clock) passes, a signal meanwhile included;
// returns whether it can take them.
inline bool WaitForRoom(int fd, std::chrono::steady_clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd room{fd, POLLOUT, 0};
    const int timeout = left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
    const int ready = poll(&room, 1, timeout);
    if (ready > 0) return (room.revents & POLLOUT) != 0;
    if (ready == 0 || errno != EINTR) return false;
  }
}

}  // namespace lintelkit

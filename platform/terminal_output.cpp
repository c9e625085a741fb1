// The sysop's terminal's output: curses' bytes through a pipe, sent on without blocking.
#include "platform/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>

#include "platform/poll_wait.h"

namespace lintelkit {

namespace {
// Room for far more than curses writes in one step (a whole screen is some 10-30 KiB), so
// that curses never waits on the pipe.
constexpr int kPipeRoom = 256 * 1024;
}  // namespace

TerminalOutput::TerminalOutput(int descriptor) : descriptor_(descriptor) {
  const int flags = fcntl(descriptor, F_GETFD);
  closeOnExec_ = flags >= 0 && (flags & FD_CLOEXEC) != 0;
  saved_.Reset(fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
  // A description of its own, so that not blocking touches no one else who shares the
  // terminal (the sysop's shell that started the door).
  char name[PATH_MAX];
  if (ttyname_r(descriptor, name, sizeof name) == 0) {
    writer_.Reset(open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  }
  if (!writer_) writer_.Reset(fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
  if (int ends[2]; pipe2(ends, O_CLOEXEC) == 0) {
    pipeRead_.Reset(ends[0]);
    pipeWrite_.Reset(ends[1]);
    fcntl(pipeRead_.Get(), F_SETFL, O_NONBLOCK);
    fcntl(pipeWrite_.Get(), F_SETPIPE_SZ, kPipeRoom);
  }
}

TerminalOutput::~TerminalOutput() { Restore(); }

void TerminalOutput::Divert() {
  if (!pipeWrite_ || !saved_) return;
  diverted_ = dup3(pipeWrite_.Get(), descriptor_, O_CLOEXEC) >= 0;
}

void TerminalOutput::Restore() {
  if (!diverted_) return;
  dup3(saved_.Get(), descriptor_, closeOnExec_ ? O_CLOEXEC : 0);
  diverted_ = false;
}

void TerminalOutput::Append(std::string_view bytes) {
  if (gone_) return;
  waiting_.append(bytes);
  Pass();
}

void TerminalOutput::Pass() {
  char block[16384];
  ssize_t got;
  while (pipeRead_ && (got = read(pipeRead_.Get(), block, sizeof block)) > 0) {
    if (!gone_) waiting_.append(block, static_cast<size_t>(got));
  }
  size_t sent = 0;
  while (!gone_ && sent < waiting_.size()) {
    const ssize_t wrote = write(writer_.Get(), waiting_.data() + sent, waiting_.size() - sent);
    if (wrote > 0) {
      sent += static_cast<size_t>(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      gone_ = true;  // EIO: nobody holds the terminal any more
    }
  }
  waiting_.erase(0, sent);
  if (gone_) waiting_.clear();
  if (waiting_.size() > kMaxWaiting) {
    waiting_.clear();
    dropped_ = true;
  }
}

bool TerminalOutput::Ready(bool& repaint) {
  Pass();
  if (gone_ || !waiting_.empty()) return false;
  if (dropped_) {
    pollfd room{writer_.Get(), POLLOUT, 0};
    if (poll(&room, 1, 0) <= 0 || (room.revents & POLLOUT) == 0) return false;
    dropped_ = false;
    repaint = true;
  }
  return true;
}

void TerminalOutput::Finish(int waitMs) {
  Pass();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (!gone_ && !waiting_.empty() && WaitForRoom(writer_.Get(), until)) Pass();
  waiting_.clear();
}

}  // namespace lintelkit

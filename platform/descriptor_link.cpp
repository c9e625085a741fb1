// The byte pump the Linux drivers share: reads in blocks, writes every byte, notices hang-ups.
#include "platform/descriptor_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/poll_wait.h"

namespace lintelkit {

HangupSignals& ProcessHangupSignals() {
  static HangupSignals signals;
  return signals;
}

void DescriptorLink::UseDescriptors(int input, int output, bool socket) {
  input_ = input;
  output_ = output;
  socket_ = socket;
  // A write to a pipe or tty whose reader has gone must come back as EPIPE, not end the door.
  if (!socket) std::signal(SIGPIPE, SIG_IGN);
}

bool DescriptorLink::DescriptorOpen(int descriptor) {
  return descriptor >= 0 && fcntl(descriptor, F_GETFL) != -1;
}

void DescriptorLink::Fill() {
  if (!open_ || dropped_ || input_ < 0) return;
  pollfd ready{input_, POLLIN, 0};
  if (poll(&ready, 1, 0) <= 0) return;
  if (ready.revents & POLLNVAL) {
    dropped_ = true;
    return;
  }
  char block[4096];
  const ssize_t got = socket_ ? recv(input_, block, sizeof block, MSG_DONTWAIT)
                              : read(input_, block, sizeof block);
  if (got > 0) {
    if (taken_ == received_.size()) {
      received_.clear();
      taken_ = 0;
    }
    received_.append(block, static_cast<size_t>(got));
  } else if (got == 0) {
    dropped_ = true;  // end of file: the caller's side has closed
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    dropped_ = true;  // EIO on a hung-up tty, ECONNRESET, ...
  } else if (ready.revents & (POLLERR | POLLHUP)) {
    dropped_ = true;
  }
}

bool DescriptorLink::ByteWaiting() {
  if (!open_) return false;
  if (taken_ == received_.size()) Fill();
  return taken_ < received_.size();
}

uint8_t DescriptorLink::TakeByte() {
  if (!ByteWaiting()) return 0;
  return static_cast<uint8_t>(received_[taken_++]);
}

void DescriptorLink::FlushReceive() {
  if (!open_) return;
  received_.clear();
  taken_ = 0;
  // Whatever the system holds already counts as received too (a bounded number of blocks, so
  // a caller who keeps typing cannot hold the door here).
  for (int block = 0; block < 16 && !dropped_ && input_ >= 0; ++block) {
    pollfd ready{input_, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLIN)) break;
    Fill();
    received_.clear();
    taken_ = 0;
  }
}

bool DescriptorLink::CarrierPresent() {
  if (!open_ || dropped_) return false;
  if (ProcessHangupSignals().arrived) return false;
  pollfd lines[2] = {{input_, 0, 0}, {output_, 0, 0}};
  const nfds_t count = output_ != input_ && output_ >= 0 ? 2 : 1;
  if (poll(lines, count, 0) > 0) {
    for (nfds_t i = 0; i < count; ++i) {
      if (lines[i].revents & (POLLHUP | POLLERR | POLLNVAL)) dropped_ = true;
    }
  }
  if (!dropped_ && !ModemCarrier()) return false;
  return !dropped_;
}

bool DescriptorLink::PeerGone() {
  if (!CarrierPresent()) return true;
  // A socket whose other end has closed reports POLLRDHUP while bytes may still wait unread; a
  // terminal or pipe reports POLLHUP, which CarrierPresent has seen already.
  pollfd line{input_, POLLRDHUP, 0};
  if (poll(&line, 1, 0) > 0 && (line.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) dropped_ = true;
  return dropped_;
}

// Waits until the output can take more; false when the line dropped or a hang-up signal came.
bool DescriptorLink::WaitWritable() {
  while (true) {
    if (ProcessHangupSignals().arrived) return false;
    PollWait room;
    const bool ready = room.Watch(output_, POLLOUT).UntilReady();
    if (room.Failed()) {
      dropped_ = true;
      return false;
    }
    if (!ready) continue;  // a signal: look at the hang-up again
    const short found = room.Found(output_);
    if (found & (POLLERR | POLLHUP | POLLNVAL)) {
      dropped_ = true;
      return false;
    }
    if (found & POLLOUT) return true;
  }
}

void DescriptorLink::Send(std::string_view bytes) {
  if (!open_ || output_ < 0) return;
  size_t done = 0;
  while (done < bytes.size() && !dropped_ && !ProcessHangupSignals().arrived) {
    const char* from = bytes.data() + done;
    const size_t left = bytes.size() - done;
    const ssize_t wrote = socket_ ? send(output_, from, left, MSG_NOSIGNAL) : write(output_, from, left);
    if (wrote > 0) {
      done += static_cast<size_t>(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitWritable()) return;
    } else {
      dropped_ = true;  // EPIPE, EIO, ECONNRESET: the caller is gone
    }
  }
}

int DescriptorLink::WaitDescriptor() const {
  // A dropped line would stay readable (end of file) and wake every wait at once.
  return open_ && !dropped_ ? input_ : -1;
}

}  // namespace lintelkit

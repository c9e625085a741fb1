// The byte pump the Linux drivers share: a caller's line on file descriptors, and the
// process's record of hang-up signals that makes every such line count as dropped.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/link.h"

namespace lintelkit {

// What the hang-up signal handlers have seen. A handler can reach only static storage, so this
// is the process's single record of it; the Linux platform installs the handlers and the pipe.
struct HangupSignals {
  volatile sig_atomic_t arrived = 0;     // SIGHUP or SIGTERM came: every caller's line is dropped
  volatile sig_atomic_t wakeWrite = -1;  // write end of the pipe that wakes the platform's wait
};
HangupSignals& ProcessHangupSignals();

// A link over an input and an output descriptor (the same one for a tty or a socket).
// Received bytes are read in blocks into a buffer, without waiting; sends write every byte,
// waiting for the descriptor when it is full; end of file, EIO, EPIPE, a hang-up, an error
// event or a hang-up signal drop the line for good.
class DescriptorLink : public Link {
 public:
  void Send(std::string_view bytes) override;
  bool ByteWaiting() override;
  uint8_t TakeByte() override;
  void FlushReceive() override;
  bool CarrierPresent() override;
  bool PeerGone() override;
  void SetDtr(bool on) override {}
  int WaitDescriptor() const override;
  LinkFailure OpenFailure() const override { return openFailure_; }

 protected:
  // The line's descriptors; open_ says whether the door has the line open.
  void UseDescriptors(int input, int output, bool socket);
  // The modem's own carrier signal, for drivers that have one (true otherwise).
  virtual bool ModemCarrier() { return true; }
  static bool DescriptorOpen(int descriptor);

  int input_ = -1;       // where the caller's bytes come from
  int output_ = -1;      // where the door's bytes go
  bool socket_ = false;  // send()/recv() with MSG_NOSIGNAL instead of write()/read()
  bool open_ = false;    // between Open and Close
  bool dropped_ = false; // the line has gone (end of file, hang-up, write error)
  LinkFailure openFailure_;  // why the last Open found no line (empty when it found one)

 private:
  void Fill();
  bool WaitWritable();
  std::string received_;
  size_t taken_ = 0;  // bytes of received_ already taken
};

}  // namespace lintelkit

// The serial-port driver as the door calls it: a link plus the carrier-lost event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/link.h"

namespace lintelkit {

// When output is collected: how much, and for how long at most, before it goes out by itself.
struct OutputCollection {
  size_t flushAtBytes = 16384;  // a full buffer goes out at once
  int64_t holdMs = 20;          // a send finding bytes older than this sends them all
};

// Wraps the active link. When the carrier event is on and a send or a check for received
// bytes finds the carrier gone, the event switches itself off and runs its handler (which
// normally ends the door by throwing).
//
// With output collection on, what is sent is kept and goes to the link in one send: at
// Flush (every wait of the platform calls it first), when the buffer is full, at the first
// send after holdMs, and before the line is closed or suspended. A screen that is built from
// a hundred small pieces then leaves in one write, in the same order and with nothing held
// while the door waits.
class SerialDriver {
 public:
  // Collects output from now on, timed by clock (nullptr: every send goes out at once, as
  // without collection; what is pending goes out first).
  void CollectOutput(const Clock* clock, OutputCollection options = {});
  // Sends what is pending, if anything (true then); a carrier found gone runs the event,
  // unless carrierEvent is false (a flush from inside another operation).
  bool Flush(bool carrierEvent = true);
  // The steady clock's reading (Clock::SteadyMs) at the last bytes handed to the link, -1
  // before any; kept only while output is collected.
  int64_t LastWriteMs() const { return lastWriteMs_; }
  size_t Pending() const { return pending_.size(); }
  void Attach(std::unique_ptr<Link> link);  // the link the next Open uses
  bool HasLink() const { return link_ != nullptr; }
  Link* link() { return link_.get(); }

  int Open(const LinkOpenRequest& request);
  void Close();    // the final close: the line goes back as the board left it
  void Suspend();  // the port refresh's close: the line keeps the door's settings
  bool IsOpen() const { return open_; }
  void Send(std::string_view bytes);
  bool ByteWaiting();
  uint8_t TakeByte();
  void FlushReceive();
  bool CarrierLost();
  bool PeerGone();  // Link::PeerGone of the open line; false when no line is open
  void SetDtr(bool on);
  int WaitDescriptor() const;
  // Why the last Open found no line; nothing when it did (or there is no link).
  LinkFailure OpenFailure() const { return link_ ? link_->OpenFailure() : LinkFailure{}; }

  void SetCarrierHandler(std::function<void()> handler) { handler_ = std::move(handler); }
  void EnableCarrierEvent(bool on) { armed_ = on; }
  bool CarrierEventEnabled() const { return armed_; }

 private:
  void CheckCarrierEvent();
  void WritePending();  // hands pending_ to the link, no carrier event
  std::unique_ptr<Link> link_;
  const Clock* clock_ = nullptr;  // set while output is collected
  OutputCollection collection_;
  std::string pending_;           // collected, not yet handed to the link
  int64_t pendingSinceMs_ = 0;    // when the oldest pending byte was sent
  int64_t lastWriteMs_ = -1;
  bool open_ = false;
  bool armed_ = false;
  std::function<void()> handler_;
};

}  // namespace lintelkit

// The serial-port driver as the door calls it: a link plus the carrier-lost event.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/link.h"

namespace lintelkit {

// Wraps the active link. When the carrier event is on and a send or a check for received
// bytes finds the carrier gone, the event switches itself off and runs its handler (which
// normally ends the door by throwing).
class SerialDriver {
 public:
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
  std::unique_ptr<Link> link_;
  bool open_ = false;
  bool armed_ = false;
  std::function<void()> handler_;
};

}  // namespace lintelkit

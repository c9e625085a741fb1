// The serial-port driver: the active link and its carrier-lost event.
#include "platform/serial_driver.h"

namespace lintelkit {

void SerialDriver::Attach(std::unique_ptr<Link> link) {
  // The pending bytes were meant for the old link, so they go out before it is closed and
  // replaced.
  WritePending();
  if (open_ && link_) link_->Close();
  open_ = false;
  link_ = std::move(link);
}

int SerialDriver::Open(const LinkOpenRequest& request) {
  if (!link_) return 0;
  const int answer = link_->Open(request);
  open_ = true;
  return answer;
}

void SerialDriver::CollectOutput(const Clock* clock, OutputCollection options) {
  // Runs before clock_ changes, so that this write is still stamped by the clock its bytes were
  // collected under.
  WritePending();
  clock_ = clock;
  collection_ = options;
}

void SerialDriver::WritePending() {
  if (pending_.empty()) return;
  if (link_ && open_) {
    link_->Send(pending_);
    if (clock_) lastWriteMs_ = clock_->SteadyMs();
  }
  pending_.clear();
}

bool SerialDriver::Flush(bool carrierEvent) {
  if (pending_.empty()) return false;
  WritePending();
  // Checked after pending_ is emptied, so a handler that sends or throws leaves no old bytes to go
  // out twice.
  if (carrierEvent) CheckCarrierEvent();
  return true;
}

void SerialDriver::Close() {
  WritePending();
  if (link_ && open_) link_->Close();
  open_ = false;
}

void SerialDriver::Suspend() {
  WritePending();
  if (link_ && open_) link_->Suspend();
  open_ = false;
}

// Runs the handler once when the event is on and the carrier has gone; the event is
// switched off first, so output the handler makes does not raise it again.
void SerialDriver::CheckCarrierEvent() {
  if (!armed_ || !link_ || link_->CarrierPresent()) return;
  armed_ = false;
  if (handler_) handler_();
}

void SerialDriver::Send(std::string_view bytes) {
  if (!link_ || !open_) return;
  if (!clock_) {
    link_->Send(bytes);
    CheckCarrierEvent();
    return;
  }
  if (bytes.empty()) return;
  const int64_t now = clock_->SteadyMs();
  // Only the first piece sets the time; later ones do not extend the hold.
  if (pending_.empty()) pendingSinceMs_ = now;
  pending_.append(bytes);
  // No timer runs here: age is tested only when a send comes. With holdMs 20 and a first piece at
  // 1000, one at 1015 is kept and one at 1020 sends all three together.
  if (pending_.size() >= collection_.flushAtBytes || now - pendingSinceMs_ >= collection_.holdMs) Flush();
}

bool SerialDriver::ByteWaiting() {
  if (!link_ || !open_) return false;
  const bool waiting = link_->ByteWaiting();
  // Bytes that arrived before the carrier dropped are still reported; the event waits until none
  // are left.
  if (!waiting) CheckCarrierEvent();
  return waiting;
}

uint8_t SerialDriver::TakeByte() {
  if (!link_ || !open_) return 0;
  return link_->TakeByte();
}

void SerialDriver::FlushReceive() {
  if (link_ && open_) link_->FlushReceive();
}

// Only reports the state: the handler does not run and the event stays armed.
bool SerialDriver::CarrierLost() { return link_ && open_ && !link_->CarrierPresent(); }

bool SerialDriver::PeerGone() { return link_ && open_ && link_->PeerGone(); }

void SerialDriver::SetDtr(bool on) {
  if (link_ && open_) link_->SetDtr(on);
}

// PollWait::Watch leaves out a negative descriptor, so the -1 can be passed on as it is.
int SerialDriver::WaitDescriptor() const { return link_ && open_ ? link_->WaitDescriptor() : -1; }

}  // namespace lintelkit

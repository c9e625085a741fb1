// The serial-port driver: the active link and its carrier-lost event.
#include "platform/serial_driver.h"

namespace lintelkit {

void SerialDriver::Attach(std::unique_ptr<Link> link) {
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

void SerialDriver::Close() {
  if (link_ && open_) link_->Close();
  open_ = false;
}

void SerialDriver::Suspend() {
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
  link_->Send(bytes);
  CheckCarrierEvent();
}

bool SerialDriver::ByteWaiting() {
  if (!link_ || !open_) return false;
  const bool waiting = link_->ByteWaiting();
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

bool SerialDriver::CarrierLost() { return link_ && open_ && !link_->CarrierPresent(); }

bool SerialDriver::PeerGone() { return link_ && open_ && link_->PeerGone(); }

void SerialDriver::SetDtr(bool on) {
  if (link_ && open_) link_->SetDtr(on);
}

int SerialDriver::WaitDescriptor() const { return link_ && open_ ? link_->WaitDescriptor() : -1; }

}  // namespace lintelkit

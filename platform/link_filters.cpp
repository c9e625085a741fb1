// Links over links: the telnet protocol's framing and a UTF-8 caller's terminal.
#include <memory>
#include <string>

#include "platform/cp437.h"
#include "platform/link.h"

namespace lintelkit {

namespace {

// A filter passes the line's operations through and keeps the bytes it has made from what
// the inner link received.
class FilterLink : public Link {
 public:
  explicit FilterLink(std::unique_ptr<Link> inner) : inner_(std::move(inner)) {}
  int Open(const LinkOpenRequest& request) override { return inner_->Open(request); }
  void Close() override { inner_->Close(); }
  void Suspend() override { inner_->Suspend(); }
  bool ByteWaiting() override {
    while (taken_ == ready_.size() && inner_->ByteWaiting()) {
      if (taken_ > 0) {
        ready_.clear();
        taken_ = 0;
      }
      Receive(inner_->TakeByte());
    }
    return taken_ < ready_.size();
  }
  uint8_t TakeByte() override {
    if (!ByteWaiting()) return 0;
    return static_cast<uint8_t>(ready_[taken_++]);
  }
  // What is dropped still passes through the filter first: a telnet command or a UTF-8
  // character that the flush cuts in two must not leave its other half among the caller's
  // keys, nor leave the filter waiting for an end that was dropped. As many bytes as the
  // descriptor's own flush takes at most, so a caller who keeps typing cannot hold the door.
  void FlushReceive() override {
    for (size_t dropped = 0; dropped < kFlushLimit && inner_->ByteWaiting(); ++dropped)
      Receive(inner_->TakeByte());
    inner_->FlushReceive();
    ready_.clear();
    taken_ = 0;
  }
  bool CarrierPresent() override { return inner_->CarrierPresent(); }
  bool PeerGone() override { return inner_->PeerGone(); }
  void SetDtr(bool on) override { inner_->SetDtr(on); }
  int WaitDescriptor() const override { return inner_->WaitDescriptor(); }
  int CarrierCheckIntervalMs() const override { return inner_->CarrierCheckIntervalMs(); }
  LinkFailure OpenFailure() const override { return inner_->OpenFailure(); }

 protected:
  virtual void Receive(uint8_t byte) = 0;  // one byte from the inner link
  void Deliver(uint8_t byte) { ready_ += static_cast<char>(byte); }
  Link& inner() { return *inner_; }

 private:
  static constexpr size_t kFlushLimit = 16 * 4096;
  std::unique_ptr<Link> inner_;
  std::string ready_;  // bytes for the door
  size_t taken_ = 0;   // of ready_, already taken
};

// Telnet command bytes; WILL, WONT, DO and DONT (251-254) each take an option byte.
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWill = 251, kSb = 250, kSe = 240;
constexpr uint8_t kOptionEcho = 1, kOptionSuppressGoAhead = 3;

class TelnetLink final : public FilterLink {
 public:
  using FilterLink::FilterLink;

  int Open(const LinkOpenRequest& request) override {
    const int answer = FilterLink::Open(request);
    if (!offered_) {
      // The door echoes what the caller types and never sends go-ahead; the caller is asked
      // to send characters at once, without go-ahead either.
      const char offer[] = {char(kIac), char(kWill), char(kOptionEcho),
                            char(kIac), char(kWill), char(kOptionSuppressGoAhead),
                            char(kIac), char(kDo),   char(kOptionSuppressGoAhead)};
      inner().Send(std::string_view(offer, sizeof offer));
      offered_ = true;
    }
    return answer;
  }

  void Send(std::string_view bytes) override {
    std::string framed;
    framed.reserve(bytes.size() + 8);
    for (const char byte : bytes) {
      framed += byte;
      if (static_cast<uint8_t>(byte) == kIac) framed += byte;
    }
    inner().Send(framed);
  }

 private:
  enum class State { Data, AfterCr, Command, Option, Sub, SubCommand };

  void Receive(uint8_t byte) override {
    switch (state_) {
      case State::AfterCr:
        state_ = State::Data;
        if (byte == 0 || byte == '\n') return;  // CR NUL and CR LF are one ENTER
        [[fallthrough]];
      case State::Data:
        if (byte == kIac) {
          state_ = State::Command;
        } else {
          Deliver(byte);
          if (byte == '\r') state_ = State::AfterCr;
        }
        return;
      case State::Command:
        if (byte == kIac) {
          Deliver(kIac);
          state_ = State::Data;
        } else if (byte >= kWill && byte <= kDont) {
          state_ = State::Option;
        } else if (byte == kSb) {
          state_ = State::Sub;
          subBytes_ = 0;
        } else {
          state_ = State::Data;  // a two-byte command (NOP, AYT, GA, ...)
        }
        return;
      case State::Option:
        state_ = State::Data;  // the option's code; the door answers no negotiation
        return;
      case State::Sub:
      case State::SubCommand:
        // A sub-negotiation far longer than any real one has no end coming: the bytes behind
        // it are the caller's again, so a client (or a line noise) cannot swallow every key.
        if (++subBytes_ > kSubnegotiationMost) {
          state_ = State::Data;
          Receive(byte);
          return;
        }
        if (state_ == State::Sub) {
          if (byte == kIac) state_ = State::SubCommand;
        } else {
          state_ = byte == kSe ? State::Data : State::Sub;  // IAC IAC inside stays in it
        }
        return;
    }
  }

  // The longest sub-negotiation taken as one, its option byte and the IAC SE included.
  static constexpr size_t kSubnegotiationMost = 512;
  State state_ = State::Data;
  size_t subBytes_ = 0;     // bytes of the sub-negotiation under way
  bool offered_ = false;  // the options go out at the first open only, not at every re-open
};

class Utf8Link final : public FilterLink {
 public:
  using FilterLink::FilterLink;

  void Send(std::string_view bytes) override { inner().Send(Utf8FromCp437(bytes)); }

 private:
  void Receive(uint8_t byte) override {
    char32_t codePoint = 0;
    if (decoder_.Feed(byte, codePoint) != Utf8Decoder::Result::Complete) return;
    if (codePoint < 0x80) {
      Deliver(static_cast<uint8_t>(codePoint));
      return;
    }
    // Only the upper half: a typed smiley must not become a control character.
    const int pc = Cp437FromUnicode(codePoint);
    if (pc >= 0x80) Deliver(static_cast<uint8_t>(pc));
  }

  Utf8Decoder decoder_;
};

}  // namespace

std::unique_ptr<Link> MakeTelnetLink(std::unique_ptr<Link> inner) {
  return std::make_unique<TelnetLink>(std::move(inner));
}

std::unique_ptr<Link> MakeUtf8Link(std::unique_ptr<Link> inner) {
  return std::make_unique<Utf8Link>(std::move(inner));
}

}  // namespace lintelkit

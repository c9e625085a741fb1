// The caller's key bytes: escape sequences taken whole and line ends made ENTER, byte by byte.
#include "platform/caller_keys.h"

namespace lintelkit {

namespace {

constexpr uint8_t kEscape = 27;

// ECMA-48: parameter and intermediate bytes 0x20-0x3F, a final byte 0x40-0x7E.
bool InsideSequence(uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
bool EndsSequence(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

uint8_t CallerKeys::TakeText(uint8_t byte, int64_t nowMs) {
  const bool afterCr = afterCr_;
  afterCr_ = byte == '\r';
  if (byte == '\n') return afterCr ? 0 : '\r';
  if (byte == kEscape) {
    state_ = State::AfterEscape;
    escapeMs_ = nowMs;
    return 0;
  }
  return byte;
}

uint8_t CallerKeys::Take(uint8_t byte, int64_t nowMs) {
  switch (state_) {
    case State::Text:
      break;
    case State::AfterEscape:
      state_ = State::Text;
      if (nowMs - escapeMs_ > kSequenceGapMs) break;  // the ESC key alone, then typing
      if (byte == '[') {
        state_ = State::ControlStart;
        return 0;
      }
      if (byte == 'O') {
        state_ = State::ShiftThree;
        return 0;
      }
      break;
    case State::ControlStart:
      if (byte == '[') {  // ESC [ [: one letter follows
        state_ = State::ConsoleFunction;
        return 0;
      }
      state_ = State::ControlSequence;
      [[fallthrough]];
    case State::ControlSequence:
      if (InsideSequence(byte)) return 0;
      state_ = State::Text;
      if (EndsSequence(byte)) return 0;
      break;  // broken off: the byte is typed
    case State::ShiftThree:
      if (InsideSequence(byte)) return 0;  // a modifier (ESC O 5 P)
      state_ = State::Text;
      // The keypad in application mode: ENTER (M) is CR, j-y are * + , - . / and 0-9.
      if (byte == 'M' || (byte >= 'j' && byte <= 'y')) return static_cast<uint8_t>(byte - 0x40);
      if (byte == 'X') return '=';
      if (EndsSequence(byte)) return 0;
      break;
    case State::ConsoleFunction:
      state_ = State::Text;
      if (EndsSequence(byte)) return 0;
      break;
  }
  return TakeText(byte, nowMs);
}

}  // namespace lintelkit

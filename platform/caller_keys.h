// The caller's key bytes as the input loop takes them: a terminal's escape sequences whole,
// and ENTER however the terminal ends a line.
#pragma once

#include <cstdint>

namespace lintelkit {

// Reads what the caller's terminal sends, one byte at a time. A cursor or function key
// (ESC [ ... or ESC O ..., Home, End, Delete, F1-F12, with or without modifiers, the Linux
// console's ESC [ [ A-E) and a terminal's answer to a query (a cursor position report,
// device attributes) are taken whole and give nothing, so that none of their bytes is typed
// into a line or taken for a one-key answer; the keypad in application mode gives its keys
// (ESC O M is CR, ESC O p to y the digits, and so on). A sequence broken by a control
// character or a byte above 126 ends there, and that byte counts as typed (a CR is never
// lost). ESC gives nothing; the byte after it begins a sequence only when it comes within
// kSequenceGapMs (a terminal sends a key's bytes at once), so the ESC key pressed before
// typing "OHIO" leaves "OHIO".
// ENTER is CR, CR LF (one ENTER, the LF gives nothing) or LF alone (a terminal or telnet
// client that ends its lines with LF): an LF that does not follow a CR gives CR.
// A sequence or a CR LF may come in pieces over several reads and over several inputs.
class CallerKeys {
 public:
  static constexpr int64_t kSequenceGapMs = 100;
  // The byte the input loop takes for this one, which arrived at nowMs (Clock::SteadyMs
  // scale); 0 when it gives nothing.
  uint8_t Take(uint8_t byte, int64_t nowMs);

 private:
  enum class State : uint8_t {
    Text,
    AfterEscape,      // ESC came
    ControlStart,     // ESC [ came
    ControlSequence,  // ESC [ and parameters
    ShiftThree,       // ESC O
    ConsoleFunction,  // ESC [ [
  };
  uint8_t TakeText(uint8_t byte, int64_t nowMs);
  State state_ = State::Text;
  int64_t escapeMs_ = 0;  // when the ESC came
  bool afterCr_ = false;  // the last byte was a CR: an LF now ends no second line
};

}  // namespace lintelkit

// The caller's key bytes as the input loop takes them: a terminal's escape sequences whole,
// and ENTER however the terminal ends a line.
#pragma once

#include <cstdint>

namespace lintelkit {

// Reads what the caller's terminal sends, one byte at a time. A cursor or function key
// (ESC [ ... or ESC O ..., Home, End, Delete, F1-F12, with or without modifiers, the Linux
// console's ESC [ [ A-E) and a
// terminal's answer to a query (a cursor position report, device attributes) are taken
// whole and give nothing, so that none of their bytes is typed into a line or taken for a
// one-key answer; the keypad's ENTER in application mode (ESC O M) gives CR. A sequence
// broken by a control character or a byte above 126 ends there, and that byte counts as
// typed (a CR is never lost). ESC before any other byte gives nothing and leaves the byte.
// ENTER is CR, CR LF (one ENTER, the LF gives nothing) or LF alone (a terminal or telnet
// client that ends its lines with LF): an LF that does not follow a CR gives CR.
// A sequence or a CR LF may come in pieces over several reads and over several inputs.
class CallerKeys {
 public:
  // The byte the input loop takes for this one; 0 when it gives nothing.
  uint8_t Take(uint8_t byte);

 private:
  enum class State : uint8_t {
    Text,
    AfterEscape,      // ESC came
    ControlStart,     // ESC [ came
    ControlSequence,  // ESC [ and parameters
    ShiftThree,       // ESC O
    ConsoleFunction,  // ESC [ [
  };
  uint8_t TakeText(uint8_t byte);
  State state_ = State::Text;
  bool afterCr_ = false;  // the last byte was a CR: an LF now ends no second line
};

}  // namespace lintelkit

// Key decoding: the bytes a sysop's terminal sends for its keys, as the PC keyboard's keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lintelkit {

// Turns what a terminal sends (ANSI, xterm, rxvt and Linux console sequences, Alt as ESC
// before a letter or digit, UTF-8 text) into PC keys: one character for an ordinary key, the
// character 0 and the scan code for a function or cursor key (console.h). DEL and BS are
// both BACKSPACE; a sequence that is no PC key gives nothing; a UTF-8 character gives its
// code page 437 byte, or nothing when it has none.
//
// A sequence may come in pieces (a slow link splits it over reads): what ends inside one is
// held until the rest comes. A lone ESC at the end of what has come may be the ESC key or
// the start of a sequence; the caller waits a short while (kEscapeWaitMs, as terminals do)
// and, when nothing more came, calls Expire to take it as the ESC key.
class KeyDecoder {
 public:
  static constexpr int kEscapeWaitMs = 50;
  void Feed(std::string_view bytes, std::vector<std::string>& keys);
  bool Pending() const { return !pending_.empty(); }  // bytes held for the rest of a key
  void Expire(std::vector<std::string>& keys);         // what is held, taken as it stands

 private:
  void Decode(std::vector<std::string>& keys, bool final);
  std::string pending_;
};

// One key from the start of bytes: how many bytes it takes (0 when the bytes end inside a
// sequence and final is false) and the key ("" for a sequence that is no PC key). With final,
// bytes that end early are taken as far as they go (a lone ESC is the ESC key).
size_t DecodeKey(std::string_view bytes, bool final, std::string& key);

}  // namespace lintelkit

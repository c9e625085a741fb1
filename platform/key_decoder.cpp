// Key decoding: terminal sequences, Alt keys and UTF-8 text to PC keys, as pure functions.
#include "platform/key_decoder.h"

#include <array>

#include "platform/console.h"
#include "platform/cp437.h"

namespace lintelkit {

namespace {

// Scan codes of Alt with a letter, a to z, as the PC keyboard gives them.
constexpr std::array<unsigned char, 26> kAltLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// Alt with 1-9 and 0.
constexpr unsigned char kAltDigitOneScan = 0x78;

constexpr char kEscape = 27;

// The key of a "CSI number ~" sequence (xterm, the Linux console, rxvt).
std::string TildeKey(int number) {
  switch (number) {
    case 1: case 7: return ScanKey(scan::Home);
    case 2: return ScanKey(scan::Ins);
    case 3: return ScanKey(scan::Del);
    case 4: case 8: return ScanKey(scan::End);
    case 5: return ScanKey(scan::PgUp);
    case 6: return ScanKey(scan::PgDn);
    case 11: case 12: case 13: case 14: case 15:
      return ScanKey(static_cast<unsigned char>(scan::F1 + number - 11));
    case 17: case 18: case 19: case 20: case 21:
      return ScanKey(static_cast<unsigned char>(scan::F6 + number - 17));
    default: return "";
  }
}

// The key of a sequence's final letter (ESC [ x or ESC O x).
std::string FinalKey(char final) {
  switch (final) {
    case 'A': return ScanKey(scan::Up);
    case 'B': return ScanKey(scan::Down);
    case 'C': return ScanKey(scan::Right);
    case 'D': return ScanKey(scan::Left);
    case 'H': return ScanKey(scan::Home);
    case 'F': return ScanKey(scan::End);
    case 'P': return ScanKey(scan::F1);
    case 'Q': return ScanKey(scan::F2);
    case 'R': return ScanKey(scan::F3);
    case 'S': return ScanKey(scan::F4);
    case 'M': return "\r";  // keypad ENTER in application mode
    default: return "";
  }
}

}  // namespace

size_t DecodeKey(std::string_view bytes, bool final, std::string& key) {
  key.clear();
  if (bytes.empty()) return 0;
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first == kEscape) {
    if (bytes.size() == 1) {
      if (!final) return 0;  // the ESC key, or the start of a sequence still on its way
      key = "\x1b";
      return 1;
    }
    const char second = bytes[1];
    // rxvt's Alt before a function or cursor key: ESC in front of the key's own sequence.
    // The key counts as it is, as other modifiers do.
    if (second == kEscape && bytes.size() >= 3 && (bytes[2] == '[' || bytes[2] == 'O')) {
      const size_t used = DecodeKey(bytes.substr(1), final, key);
      return used == 0 ? 0 : used + 1;
    }
    if (second == kEscape && bytes.size() == 2 && !final) return 0;  // perhaps that, still on its way
    if (second == '[' || second == 'O') {
      // The Linux console's F1-F5: ESC [ [ A to E.
      if (second == '[' && bytes.size() >= 3 && bytes[2] == '[') {
        if (bytes.size() < 4) return final ? bytes.size() : 0;
        if (bytes[3] >= 'A' && bytes[3] <= 'E') {
          key = ScanKey(static_cast<unsigned char>(scan::F1 + bytes[3] - 'A'));
        }
        return 4;
      }
      int number = 0;
      bool firstNumber = true;
      bool digitLast = false;  // the byte before was a digit
      for (size_t i = 2; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool digit = c >= '0' && c <= '9';
        if (digit) {
          // A number past any key's (a broken or hostile sequence) stays out of range.
          if (firstNumber && number < 1000) number = number * 10 + (c - '0');
        } else if (c == '$' && digitLast) {
          key = TildeKey(number);  // rxvt's Shift: "CSI number $"
          return i + 1;
        } else if (c == ';') {
          firstNumber = false;  // modifiers (Shift, Ctrl) are not told apart
        } else if (c >= 0x20 && c <= 0x3F) {
          // other parameter and intermediate bytes
        } else if (c >= 0x40 && c <= 0x7E) {
          // "~", or rxvt's Ctrl ("^") and Ctrl-Shift ("@") forms of the same keys.
          const bool tilde = c == '~' || ((c == '^' || c == '@') && digitLast);
          key = tilde ? TildeKey(number) : FinalKey(static_cast<char>(c));
          return i + 1;
        } else {
          return i;  // a broken sequence: dropped up to the byte that broke it
        }
        digitLast = digit;
      }
      return final ? bytes.size() : 0;  // cut short for good: dropped
    }
    const auto letter = static_cast<unsigned char>(second);
    if ((letter | 0x20) >= 'a' && (letter | 0x20) <= 'z') {
      key = ScanKey(kAltLetterScan[(letter | 0x20) - 'a']);
      return 2;
    }
    if (letter >= '0' && letter <= '9') {
      key = ScanKey(static_cast<unsigned char>(kAltDigitOneScan + (letter == '0' ? 9 : letter - '1')));
      return 2;
    }
    key = "\x1b";  // ESC followed by something else: the ESC key, then that key
    return 1;
  }
  if (first == 0x7F || first == 8) {
    key = "\b";
    return 1;
  }
  if (first < 0x80) {
    key = std::string(1, static_cast<char>(first));
    return 1;
  }
  // A UTF-8 character: the code page 437 key that shows it, or nothing.
  Utf8Decoder decoder;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char32_t codePoint = 0;
    const Utf8Decoder::Result result = decoder.Feed(static_cast<uint8_t>(bytes[i]), codePoint);
    if (result == Utf8Decoder::Result::Pending) continue;
    if (result == Utf8Decoder::Result::Complete) {
      const int pc = Cp437FromUnicode(codePoint);
      if (pc >= 0x80) key = std::string(1, static_cast<char>(pc));
    }
    return i + 1;
  }
  return final ? bytes.size() : 0;
}


void KeyDecoder::Decode(std::vector<std::string>& keys, bool final) {
  size_t at = 0;
  std::string key;
  while (at < pending_.size()) {
    const size_t used = DecodeKey(std::string_view(pending_).substr(at), final, key);
    if (used == 0) break;
    at += used;
    if (!key.empty()) keys.push_back(key);
  }
  pending_.erase(0, at);
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<std::string>& keys) {
  pending_.append(bytes);
  Decode(keys, false);
}

void KeyDecoder::Expire(std::vector<std::string>& keys) { Decode(keys, true); }

}  // namespace lintelkit

// SHA-256 (FIPS 180-4) and HMAC-SHA-256 (RFC 2104): the league's checksum and its signature.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace league {

using Digest = std::array<uint8_t, 32>;

// A SHA-256 computation fed piece by piece.
class Sha256 {
 public:
  Sha256();
  void Update(std::string_view bytes);
  Digest Finish();  // the digest; the object is spent afterwards

 private:
  void Block(const uint8_t* block);
  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> buffer_{};
  size_t buffered_ = 0;   // bytes waiting in buffer_
  uint64_t length_ = 0;   // bytes fed so far
};

Digest Sha256Of(std::string_view bytes);
Digest HmacSha256(std::string_view key, std::string_view message);

// Lower-case hexadecimal, two digits a byte.
std::string HexText(const Digest& digest);
// Compares two texts in a time that depends on their length alone, so that a forger learns
// nothing from how long a refusal took.
bool SameInConstantTime(std::string_view a, std::string_view b);

}  // namespace league

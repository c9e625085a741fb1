// SHA-256 and HMAC-SHA-256, written out from FIPS 180-4 and RFC 2104: the league's packets are
// checked and signed with them, and a few dozen lines need no library beside the program.
#include "tools/trivolant-league/sha256.h"

#include <algorithm>
#include <cstring>

namespace league {

namespace {

constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n has to stay within 1 to 31: at 0 or 32 one of the two shifts would be by the full 32 bits,
// which C++ leaves undefined.
constexpr uint32_t Rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Mixes exactly 64 bytes into state_. The caller guarantees that many are readable, as no length
// is passed.
void Sha256::Block(const uint8_t* block) {
  std::array<uint32_t, 64> w;
  // Words are read high byte first whatever the machine's own order: bytes 61 62 63 80 (hex) give
  // 0x61626380. Widening before the shift keeps a high byte out of int's sign bit.
  for (int t = 0; t < 16; ++t)
    w[t] = uint32_t{block[4 * t]} << 24 | uint32_t{block[4 * t + 1]} << 16 | uint32_t{block[4 * t + 2]} << 8 |
           uint32_t{block[4 * t + 3]};
  for (int t = 16; t < 64; ++t) {
    const uint32_t s0 = Rotate(w[t - 15], 7) ^ Rotate(w[t - 15], 18) ^ (w[t - 15] >> 3);
    const uint32_t s1 = Rotate(w[t - 2], 17) ^ Rotate(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4], f = state_[5],
           g = state_[6], h = state_[7];
  for (int t = 0; t < 64; ++t) {
    const uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) + kRound[t] + w[t];
    const uint32_t t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The shift runs from h upwards so that each value is copied before it is overwritten; e and a
    // come last, from t1 and t2.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

// On return buffered_ is below 64, because a full block is hashed at once. With 40 bytes waiting
// and 100 fed, 24 complete the buffer, one block is hashed directly from the input, and 12 are
// kept.
void Sha256::Update(std::string_view bytes) {
  length_ += bytes.size();
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t left = bytes.size();
  if (buffered_ > 0) {
    const size_t take = std::min(left, buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, p, take);
    buffered_ += take;
    p += take;
    left -= take;
    // Without this return the copy at the end would set buffered_ to 0 and lose the bytes just
    // gathered.
    if (buffered_ < buffer_.size()) return;
    Block(buffer_.data());
    buffered_ = 0;
  }
  for (; left >= 64; p += 64, left -= 64) Block(p);
  std::memcpy(buffer_.data(), p, left);
  buffered_ = left;
}

Digest Sha256::Finish() {
  // Taken before the padding, since Update adds the padding bytes to length_ too.
  const uint64_t bits = length_ * 8;
  const char one = static_cast<char>(0x80);
  Update(std::string_view(&one, 1));
  // Zeros run until 8 bytes of the block are free. After a 3-byte message that takes 52; after 60
  // bytes it takes 3 to finish this block and 56 in another.
  const char zero = 0;
  while (buffered_ != 56) Update(std::string_view(&zero, 1));
  char tail[8];
  for (int i = 0; i < 8; ++i) tail[i] = static_cast<char>(bits >> (56 - 8 * i));
  // These 8 bytes fill the buffer to 64, so the last Block has run before state_ is read.
  Update(std::string_view(tail, 8));
  Digest digest;
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<uint8_t>(state_[i] >> (24 - 8 * k));
  return digest;
}

Digest Sha256Of(std::string_view bytes) {
  Sha256 sha;
  sha.Update(bytes);
  return sha.Finish();
}

Digest HmacSha256(std::string_view key, std::string_view message) {
  // Starts as zeros, which pad a key shorter than 64 bytes. A key of exactly 64 is used as it is,
  // a longer one as its 32-byte digest.
  std::array<char, 64> block{};
  if (key.size() > block.size()) {
    const Digest hashed = Sha256Of(key);
    std::memcpy(block.data(), hashed.data(), hashed.size());
  } else {
    std::memcpy(block.data(), key.data(), key.size());
  }
  std::array<char, 64> inner, outer;
  for (size_t i = 0; i < block.size(); ++i) {
    inner[i] = static_cast<char>(block[i] ^ 0x36);
    outer[i] = static_cast<char>(block[i] ^ 0x5c);
  }
  Sha256 first;
  first.Update(std::string_view(inner.data(), inner.size()));
  first.Update(message);
  const Digest innerDigest = first.Finish();
  Sha256 second;
  second.Update(std::string_view(outer.data(), outer.size()));
  second.Update(std::string_view(reinterpret_cast<const char*>(innerDigest.data()), innerDigest.size()));
  return second.Finish();
}

std::string HexText(const Digest& digest) {
  static const char* const kDigits = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

bool SameInConstantTime(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Differing bits gather here without an early exit, so the position of a mismatch doesn't change
  // the number of steps.
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace league

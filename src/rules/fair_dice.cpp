/*
 * Implements SHA-256, builds HMAC-SHA-256 on it, and derives dice values from a seed so that a
 * finished match can be recomputed. RollValue turns the seed and the details of a turn into a
 * keyed digest and reads a die from its bytes. Verify decodes the revealed seed, compares its hash
 * with the commitment and runs RollValue again for each record. The functions keep no state
 * between calls, so equal inputs give equal rolls, and any change to the message layout or the
 * byte reading would make earlier matches fail the check.
 */
#include "rules/fair_dice.h"

#include <cstring>

namespace velmora::fair {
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

// n must stay between 1 and 31: a shift by 32 is undefined for a 32-bit value.
uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Streaming hash: Add may be called repeatedly, then Finish once, since Finish pads the block in
// place and does not reset the state.
class Sha256State {
 public:
  void Add(std::string_view data) {
    for (char c : data) {
      // A full block is compressed at once, so used_ is below 64 whenever Add returns and Finish
      // has room for its marker byte.
      block_[used_++] = static_cast<uint8_t>(c);
      if (used_ == 64) {
        Compress();
        used_ = 0;
      }
    }
    length_ += data.size();
  }

  Digest Finish() {
    uint64_t bits = length_ * 8;
    block_[used_++] = 0x80;
    // The last 8 bytes of the final block hold the length. A 55-byte message reaches 56 with the
    // marker and fits one block; a 56-byte message reaches 57 and needs a second.
    if (used_ > 56) {
      while (used_ < 64) block_[used_++] = 0;
      Compress();
      used_ = 0;
    }
    while (used_ < 56) block_[used_++] = 0;
    // The length goes in big-endian, in bits and without the padding.
    for (int i = 7; i >= 0; --i) block_[used_++] = static_cast<uint8_t>(bits >> (8 * i));
    Compress();
    Digest out{};
    for (int i = 0; i < 8; ++i) {
      for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<uint8_t>(h_[i] >> (24 - 8 * b));
    }
    return out;
  }

 private:
  void Compress() {
    std::array<uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i) {
      // Bytes are widened before shifting, so a high bit cannot land in the sign of an int.
      w[i] = (uint32_t{block_[4 * i]} << 24) | (uint32_t{block_[4 * i + 1]} << 16) |
             (uint32_t{block_[4 * i + 2]} << 8) | uint32_t{block_[4 * i + 3]};
    }
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    for (int i = 0; i < 64; ++i) {
      uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
      uint32_t ch = (e & f) ^ (~e & g);
      uint32_t t1 = h + s1 + ch + kRound[i] + w[i];
      uint32_t s0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
      uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
      uint32_t t2 = s0 + maj;
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Adding the working variables to the previous state chains the blocks; the sums wrap modulo
    // 2^32 as the algorithm requires.
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
    h_[5] += f;
    h_[6] += g;
    h_[7] += h;
  }

  std::array<uint32_t, 8> h_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<uint8_t, 64> block_{};
  size_t used_ = 0;
  uint64_t length_ = 0;
};

// The view borrows the digest's bytes, so the digest must outlive it.
std::string_view View(const Digest& d) { return {reinterpret_cast<const char*>(d.data()), d.size()}; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Digest Sha256(std::string_view data) {
  Sha256State s;
  s.Add(data);
  return s.Finish();
}

Digest HmacSha256(std::string_view key, std::string_view message) {
  std::array<uint8_t, 64> block{};
  // A key longer than 64 bytes is replaced by its 32-byte hash; shorter keys keep the zero fill
  // behind them.
  if (key.size() > block.size()) {
    Digest k = Sha256(key);
    std::memcpy(block.data(), k.data(), k.size());
  } else {
    std::memcpy(block.data(), key.data(), key.size());
  }
  std::string inner(64, '\0'), outer(64, '\0');
  for (size_t i = 0; i < 64; ++i) {
    inner[i] = static_cast<char>(block[i] ^ 0x36);
    outer[i] = static_cast<char>(block[i] ^ 0x5c);
  }
  Sha256State in;
  in.Add(inner);
  in.Add(message);
  Digest first = in.Finish();
  Sha256State out;
  out.Add(outer);
  out.Add(View(first));
  return out.Finish();
}

std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // char may be signed; without the cast, bytes from 0x80 up could give a negative index.
    auto b = static_cast<uint8_t>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string ToHex(const Digest& digest) { return ToHex(View(digest)); }

// Empty input yields an empty string, not nullopt, so callers that need bytes must test for both.
std::optional<std::string> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::string Commitment(std::string_view seed) { return ToHex(Sha256(seed)); }

int RollValue(std::string_view seed, std::string_view match, int64_t turn, int seat, std::string_view nonce) {
  std::string message;
  message.reserve(match.size() + nonce.size() + 32);
  message.append(match).append(":").append(std::to_string(turn)).append(":").append(std::to_string(seat));
  message.append(":").append(nonce);
  Digest d = HmacSha256(seed, message);
  for (;;) {
    for (uint8_t b : d) {
      // 252 is the largest multiple of 6 a byte holds: below it every value is equally likely.
      if (b < 252) return b % 6 + 1;
    }
    // Reached only when all 32 bytes were rejected. For example, bytes 255, 100 skip the first and
    // give 100 % 6 + 1 = 5.
    d = HmacSha256(seed, View(d));
  }
}

DiceCheck Verify(std::string_view commitmentHex, std::string_view seedHex, std::string_view match,
                 const std::vector<RollRecord>& rolls) {
  DiceCheck check;
  check.total = static_cast<int>(rolls.size());
  std::optional<std::string> seed = FromHex(seedHex);
  // Without a usable seed every roll is listed as bad and seedMatches stays false, so ok() fails
  // even for an empty roll list.
  if (!seed || seed->empty()) {
    for (const auto& r : rolls) check.badTurns.push_back(r.turn);
    return check;
  }
  std::string wanted(commitmentHex);
  // Commitment returns lowercase hex, so an uppercase commitment is folded before comparing.
  for (char& c : wanted) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  check.seedMatches = Commitment(*seed) == wanted;
  // Rolls are checked even when the commitment differs, so the two results are reported
  // independently.
  for (const auto& r : rolls) {
    if (r.value == RollValue(*seed, match, r.turn, r.seat, r.nonce)) {
      ++check.verified;
    } else {
      check.badTurns.push_back(r.turn);
    }
  }
  return check;
}

}  // namespace velmora::fair

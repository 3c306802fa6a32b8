#pragma once
// Dice anyone can check. Before the first roll the service publishes a commitment, the SHA-256
// of a secret seed; every roll follows from the seed, the match, the turn, the seat and a nonce
// that the rolling player chose; at the end the seed is revealed and each roll can be
// recomputed. The operator cannot change the seed once the commitment is out, and a player
// cannot tell what value a nonce will give.
//
//   d = HMAC-SHA-256(key = seed, message = "<match>:<turn>:<seat>:<nonce>")
//   the first byte b < 252 of d gives b mod 6 + 1; when every byte is 252 or more,
//   d := HMAC-SHA-256(seed, d) and the reading goes on.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::fair {

using Digest = std::array<uint8_t, 32>;

Digest Sha256(std::string_view data);
Digest HmacSha256(std::string_view key, std::string_view message);

// Lowercase hex of bytes, and back (nullopt for odd length or a character that is no hex digit).
std::string ToHex(std::string_view bytes);
std::string ToHex(const Digest& digest);
std::optional<std::string> FromHex(std::string_view hex);

// The commitment to a seed (raw bytes): the lowercase hex SHA-256 of it.
std::string Commitment(std::string_view seed);

// The value 1-6 of one roll. `seed` is raw bytes.
int RollValue(std::string_view seed, std::string_view match, int64_t turn, int seat, std::string_view nonce);

struct RollRecord {
  int64_t turn = 0;
  int seat = 0;
  std::string nonce;
  int value = 0;
};

struct DiceCheck {
  bool seedMatches = false;  // the revealed seed gives the published commitment
  int verified = 0;          // rolls whose value follows from the seed
  int total = 0;
  std::vector<int64_t> badTurns;  // turns of rolls whose value does not follow
  bool ok() const { return seedMatches && verified == total; }
};

// Checks a whole match: the seed (hex, as revealed) against the commitment (hex), and every roll.
DiceCheck Verify(std::string_view commitmentHex, std::string_view seedHex, std::string_view match,
                 const std::vector<RollRecord>& rolls);

}  // namespace velmora::fair

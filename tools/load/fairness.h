#pragma once
// The check a player's device makes at the end of a match: the revealed seed matches the
// commitment published at the start, every roll follows from the seed, and the rolls the
// device saw during the match are the ones the service lists.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::load {

struct RollRecord {
  int64_t turn = 0;
  int seat = -1;
  std::string nonce;
  int value = 0;
  friend bool operator==(const RollRecord&, const RollRecord&) = default;
};

// Reads the `rolls` list of a match's end; false when an entry is malformed.
bool ParseRolls(const nlohmann::json& rolls, std::vector<RollRecord>& out);

// Empty when everything holds; otherwise what did not, in a sentence. `seen` are the rolls
// the bot was told of during the match, `mine` the nonces it sent itself (turn, seat, nonce).
std::string CheckDice(const std::string& match, const std::string& commitment, const std::string& seed_hex,
                      const std::vector<RollRecord>& revealed, const std::vector<RollRecord>& seen,
                      const std::vector<RollRecord>& mine);

}  // namespace velmora::load

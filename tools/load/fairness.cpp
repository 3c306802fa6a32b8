/*
 * Reads the roll list of a finished match into records and tests such a list against what a bot
 * knows. The tests run from seed length and commitment through each roll's value to the bot's own
 * two lists, and the first one that fails supplies the returned sentence. The arithmetic on the
 * seed is left to fair::Verify.
 */
#include "tools/load/fairness.h"

#include <algorithm>

#include "rules/fair_dice.h"

namespace velmora::load {

bool ParseRolls(const nlohmann::json& rolls, std::vector<RollRecord>& out) {
  // After a malformed entry the ones before it stay in out, so the caller must go by the result.
  // An empty array is valid and gives an empty list.
  out.clear();
  if (!rolls.is_array()) return false;
  for (const auto& r : rolls) {
    if (!r.is_object()) return false;
    auto turn = r.find("turn"), seat = r.find("seat"), nonce = r.find("nonce"), value = r.find("value");
    if (turn == r.end() || !turn->is_number_integer() || seat == r.end() || !seat->is_number_integer() ||
        nonce == r.end() || !nonce->is_string() || value == r.end() || !value->is_number_integer()) {
      return false;
    }
    out.push_back(RollRecord{turn->get<int64_t>(), seat->get<int>(), nonce->get<std::string>(), value->get<int>()});
  }
  return true;
}

std::string CheckDice(const std::string& match, const std::string& commitment, const std::string& seed_hex,
                      const std::vector<RollRecord>& revealed, const std::vector<RollRecord>& seen,
                      const std::vector<RollRecord>& mine) {
  if (seed_hex.size() != 64) return "the revealed seed is not 32 bytes";
  std::vector<fair::RollRecord> rolls;
  rolls.reserve(revealed.size());
  for (const auto& r : revealed) rolls.push_back(fair::RollRecord{r.turn, r.seat, r.nonce, r.value});
  fair::DiceCheck check = fair::Verify(commitment, seed_hex, match, rolls);
  if (!check.seedMatches) return "the revealed seed does not match the commitment";
  if (!check.ok()) {
    return std::to_string(check.total - check.verified) + " of " + std::to_string(check.total) +
           " rolls do not follow from the seed, the first in turn " + std::to_string(check.badTurns.front());
  }
  for (const auto& r : seen) {
    if (std::find(revealed.begin(), revealed.end(), r) == revealed.end()) {
      return "the roll of turn " + std::to_string(r.turn) + " told during the match is not in the revealed list";
    }
  }
  // A roll of this bot's own seat carries one of the nonces it sent for that turn (it may
  // have sent more than one when a connection broke).
  for (const auto& r : revealed) {
    // If mine holds nonces a and b for this turn and seat, a revealed b sets both flags and
    // passes, while a revealed c sets asked alone and fails. Rolls with no entry in mine leave
    // asked false and are skipped.
    bool asked = false, sent = false;
    for (const auto& m : mine) {
      if (m.turn != r.turn || m.seat != r.seat) continue;
      asked = true;
      sent = sent || m.nonce == r.nonce;
    }
    if (asked && !sent) {
      return "the roll of turn " + std::to_string(r.turn) + " is listed with a nonce this bot did not send";
    }
  }
  return {};
}

}  // namespace velmora::load

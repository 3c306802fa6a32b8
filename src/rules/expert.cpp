#include "rules/expert.h"

namespace velmora {

namespace {

// A token's worth to its seat by where it stands: a token out of the yard is worth a six, every
// square walked one more, the home column (where nobody can reach it) and home a bonus on top.
constexpr float kOnBoard = 12.0f;
constexpr float kHomeColumnBonus = 8.0f;
constexpr float kFinishedBonus = 14.0f;
// The chance that one opponent token reaches a square in its next roll: 1 to 6 squares ahead in
// one roll, 7 to 12 with a six first; a token in its yard needs a six and then the rest.
constexpr float kOneRoll = 1.0f / 6.0f;
constexpr float kTwoRolls = 1.0f / 36.0f;

float TokenWorth(int box) {
  switch (PlaceOf(box)) {
    case TokenPlace::Yard: return 0.0f;
    case TokenPlace::Loop: return kOnBoard + static_cast<float>(box);
    case TokenPlace::HomeColumn: return kOnBoard + static_cast<float>(box) + kHomeColumnBonus;
    case TokenPlace::Finished: return kOnBoard + LudoPosition::kHome + kHomeColumnBonus + kFinishedBonus;
  }
  return 0.0f;
}

// The chance that an opponent token at `box` of seat `o` lands on loop square `square` with its
// next roll or two, before it turns into its home column.
float HitChance(int o, int box, int square) {
  if (box == LudoPosition::kYard) {
    const int k = (square - LoopSquare(o, 0) + 52) % 52;
    return k >= 1 && k <= 6 ? kTwoRolls : 0.0f;
  }
  const int from = LoopSquare(o, box);
  if (from < 0) return 0.0f;
  const int k = (square - from + 52) % 52;
  if (k < 1 || box + k > LudoPosition::kLastLoopBox) return 0.0f;
  if (k <= 6) return kOneRoll;
  if (k <= 12) return kTwoRolls;
  return 0.0f;
}

// A seat's standing: what its tokens are worth, less what it stands to lose to the opponents'
// next rolls. A stack on an ordinary square is no wall in this game: it is captured whole, and
// each of its tokens carries its own risk.
float Standing(const LudoPosition& pos, int seat) {
  float total = 0.0f;
  for (int t = 0; t < 4; ++t) {
    const int box = pos.box[seat][t];
    const float worth = TokenWorth(box);
    total += worth;
    const int square = LoopSquare(seat, box);
    if (square < 0 || IsSafeSquare(square)) continue;
    float safe = 1.0f;
    // Opponents in turn order from the seat, so that a turned board gives the same sums.
    for (int k = 1; k < 4; ++k) {
      const int o = (seat + k) % 4;
      if (!SeatInPlay(o, pos.players)) continue;
      for (int u = 0; u < 4; ++u) {
        const float p = HitChance(o, pos.box[o][u], square);
        if (p > 0.0f) safe *= 1.0f - p;
      }
    }
    total -= (1.0f - safe) * worth;
  }
  return total;
}

class Search {
 public:
  // The value of a position before its seat to move rolls, `depth` moves from the horizon.
  SeatValues Chance(const LudoPosition& pos, int depth) {
    if (pos.winner >= 0 || depth <= 0) return Evaluate(pos);
    SeatValues sum{};
    for (int roll = 1; roll <= 6; ++roll) {
      const SeatValues v = Decide(pos, roll, depth, nullptr);
      for (int s = 0; s < 4; ++s) sum[s] += v[s];
    }
    for (float& v : sum) v /= 6.0f;
    return sum;
  }

  // The value of the best move of the seat to move for its own share; its token in `choice`.
  SeatValues Decide(const LudoPosition& pos, int roll, int depth, int* choice) {
    const LudoMoves moves = LegalMoves(pos, roll);
    if (choice) *choice = -1;
    if (moves.count == 0) return Chance(Apply(pos, {-1, static_cast<int8_t>(roll)}).next, depth - 1);
    const int seat = pos.toMove;
    SeatValues best{};
    bool any = false;
    for (int i = 0; i < moves.count; ++i) {
      const int token = moves.token[i];
      // Tokens of one seat on one box make the same move: look at the first only.
      bool seen = false;
      for (int j = 0; j < i; ++j) seen = seen || pos.box[seat][moves.token[j]] == pos.box[seat][token];
      if (seen) continue;
      const SeatValues v = Chance(Apply(pos, {static_cast<int8_t>(token), static_cast<int8_t>(roll)}).next, depth - 1);
      if (!any || v[seat] > best[seat]) {
        best = v;
        any = true;
        if (choice) *choice = token;
      }
    }
    return best;
  }
};

}  // namespace

SeatValues Evaluate(const LudoPosition& pos) {
  SeatValues v{};
  int seats = 0;
  for (int s = 0; s < 4; ++s) seats += SeatInPlay(s, pos.players) ? 1 : 0;
  if (pos.winner >= 0) {
    for (int s = 0; s < 4; ++s)
      if (SeatInPlay(s, pos.players)) v[s] = s == pos.winner ? kWin : -kWin;
    return v;
  }
  std::array<float, 4> standing{};
  for (int s = 0; s < 4; ++s)
    if (SeatInPlay(s, pos.players)) standing[s] = Standing(pos, s);
  for (int s = 0; s < 4; ++s) {
    if (!SeatInPlay(s, pos.players)) continue;
    float others = 0.0f;
    for (int k = 1; k < 4; ++k)
      if (SeatInPlay((s + k) % 4, pos.players)) others += standing[(s + k) % 4];
    v[s] = standing[s] - others / static_cast<float>(seats - 1);
  }
  return v;
}

int ExpertChoice(const LudoPosition& pos, int roll, const ExpertSettings& settings) {
  const LudoMoves moves = LegalMoves(pos, roll);
  if (moves.count == 0) return -1;
  if (moves.count == 1) return moves.token[0];
  Search search;
  int choice = -1;
  search.Decide(pos, roll, settings.depth < 1 ? 1 : settings.depth, &choice);
  return choice;
}

}  // namespace velmora

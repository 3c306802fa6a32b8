#pragma once
// The Expert level of the computer opponent: a search on the Ludo position model over the
// chance of the dice. Each seat is taken to pick the move that is best for itself (its own
// share of the evaluation), every roll counts one sixth, and the positions at the end of the
// search are judged by an evaluation of progress, danger from opponent tokens in reach, safe
// squares and tokens at home. It sees what a player sees: the board and the roll.
#include <array>

#include "rules/ludo_position.h"

namespace velmora {

struct ExpertSettings {
  // Moves looked at, counting the computer's own: 1 judges the positions its roll allows, 2
  // adds the next roll of whoever plays next, and so on. Each move more costs about ten times
  // the time; 3 wins clearly more often than 2, 4 hardly more than 3.
  int depth = 3;
};

// How good a position is for every seat: a seat's own standing less the mean of its opponents'.
// A won match is worth kWin to the winner and -kWin to the others.
using SeatValues = std::array<float, 4>;
inline constexpr float kWin = 1000.0f;
SeatValues Evaluate(const LudoPosition& pos);

// The token the seat to move takes with `roll`, or -1 when the roll moves nothing.
int ExpertChoice(const LudoPosition& pos, int roll, const ExpertSettings& settings = {});

}  // namespace velmora

#pragma once
// A Snakes and Ladders race as a plain value, and the rule that takes it on by one roll: each
// seat's token is locked until the seat's first six, enters the board from the next roll that
// brings it there, moves only by rolls that do not pass square 100, and rides the ladder or
// snake of the square it ends on. A six rolls again, unless the move ended on a snake's head or
// left the token too near the end for another six. No elements, no frames, no random numbers.
#include <array>
#include <cstdint>

namespace velmora {

struct SnakesRace {
  // A token's box: -1 off the board, 0 square 1, 99 square 100.
  std::array<int8_t, 4> box{{-1, -1, -1, -1}};
  // Whether the seat's first six has come.
  std::array<bool, 4> unlocked{};
  int8_t players = 4;  // seats 0 to players - 1 take part
  int8_t toMove = 0;
  int8_t winner = -1;
};

SnakesRace StartRace(int players);
// The race after the seat to move rolls `roll` (1-6).
SnakesRace Roll(const SnakesRace& race, int roll);

}  // namespace velmora

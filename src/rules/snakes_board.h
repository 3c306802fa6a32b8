#pragma once
// The Snakes and Ladders board: squares 1-100 in rows of ten that turn at each end (square 1
// at the bottom left, 100 at the top left), the step that brings a token to each box and the
// eight ladders and eight snakes. A token's box is its square minus 1: -1 is off the board,
// 0 square 1, 99 square 100.
#include <array>

#include "platform/math.h"

namespace velmora::snakes_board {

// One square in board units.
constexpr int kSquare = 80;
// Square 100, where the race ends.
constexpr int kLastBox = 99;
// Glide speeds in scene units per second: a step, and a ladder climb or snake slide.
constexpr float kStepSpeed = 2.0f;
constexpr float kRideSpeed = 3.0f;
// Where every token's target point starts: the centre of square 1, board units.
inline const Vec2 kSquareOne{-355, -345};

// A ladder (to > from) or a snake (to < from), by square.
struct Ride {
  int from, to;
};
inline constexpr std::array<Ride, 8> kLadders = {{
    {1, 38}, {4, 14}, {9, 31}, {21, 42}, {28, 84}, {51, 67}, {71, 91}, {80, 100},
}};
inline constexpr std::array<Ride, 8> kSnakes = {{
    {17, 7}, {54, 34}, {62, 19}, {64, 60}, {87, 24}, {93, 73}, {95, 75}, {98, 79},
}};

// The step (x, y) in board units that brings a token to box `box`; false for box 0 and for
// 100 and beyond, which have none.
bool Step(int box, int* x, int* y);

// The box a token ends on after the ladder or snake that starts at box `box`; `box` itself
// when neither starts there.
int RideEnd(int box);

// Row (0 at the bottom) and column (0 at the left) of square n, 1-100.
int RowOf(int square);
int ColumnOf(int square);
// The centre of square n in board units.
Vec2 CentreOf(int square);

}  // namespace velmora::snakes_board

/*
 * Converts board numbers into geometry and ride targets; steps and rides count boxes from 0, while
 * rows, columns and centres count squares from 1.
 */
#include "rules/snakes_board.h"

namespace velmora::snakes_board {

bool Step(int box, int* x, int* y) {
  if (box <= 0 || box > kLastBox) return false;
  // Boxes 10, 20, ... 90 climb to the next row; in between, even rows run right, odd rows left.
  if (box % 10 == 0) {
    *x = 0;
    *y = kSquare;
    return true;
  }
  *x = (box / 10) % 2 == 0 ? kSquare : -kSquare;
  *y = 0;
  return true;
}

// Takes one ride and does not chain: box 0 is square 1, whose ladder reaches square 38, so 37
// comes back.
int RideEnd(int box) {
  const int square = box + 1;
  for (const Ride& r : kLadders)
    if (r.from == square) return r.to - 1;
  for (const Ride& r : kSnakes)
    if (r.from == square) return r.to - 1;
  return box;
}

int RowOf(int square) { return (square - 1) / 10; }

int ColumnOf(int square) {
  // Square 11 has along 0 in odd row 1, so it gets column 9, directly above square 10.
  const int along = (square - 1) % 10;
  return RowOf(square) % 2 == 0 ? along : 9 - along;
}

Vec2 CentreOf(int square) {
  return kSquareOne + Vec2{static_cast<float>(kSquare * ColumnOf(square)), static_cast<float>(kSquare * RowOf(square))};
}

}  // namespace velmora::snakes_board

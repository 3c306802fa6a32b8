#pragma once
// A Snakes and Ladders match on the headless backend with the real scene and components, and a
// few lines to set a position: a seat's token put on a square as a walk there would leave it.
#include <gtest/gtest.h>

#include <string>

#include "gameplay/snakes_layout.h"
#include "rules/match_fixture.h"
#include "rules/snakes_board.h"

namespace velmora::testing {

// The centre of square n in the tokens' space: row r from the bottom, columns running right on
// even rows and left on odd ones, 80 units a square from square 1 at (-355, -345).
inline Vec2 SquareCentre(int square) {
  const int r = (square - 1) / 10;
  const int along = (square - 1) % 10;
  const int c = r % 2 == 0 ? along : 9 - along;
  return {-355.0f + 80 * c, -345.0f + 80 * r};
}

class SnakesFixture : public MatchFixture {
 protected:
  void StartSnakes(const std::string& mode = GC::LOCAL_MULTIPLAYER, int players = 2,
                   const std::string& colour = GC::RED) {
    StartMatch(mode, players, colour, GC::SNAKES_AND_LADDER);
  }

  Marker& TokenOf(int seat) { return Token(seat, 0); }

  static Vec2 Centre(int square) { return SquareCentre(square); }

  // Puts seat `seat`'s token on square `square` (1-100), unlocked and on the board, with its
  // target point there, as a move that ended there leaves it.
  void PlaceOn(int seat, int square) {
    Marker& m = TokenOf(seat);
    Element& target = Target(seat, 0);
    m.element().SetParent(target.parent());
    m.boxCount = square - 1;
    m.isOpen = true;
    m.sal_markerStartCheck = true;
    m.SetXY(seat);
    target.localPosition = Centre(square);
    m.element().localPosition = Centre(square);
  }

  // The square the token stands on by its count; 0 while off the board.
  int SquareOf(int seat) { return TokenOf(seat).boxCount + 1; }

  // The token stands exactly on the centre of square n, and so does its target point.
  ::testing::AssertionResult OnSquare(int seat, int square) {
    if (TokenOf(seat).boxCount != square - 1)
      return ::testing::AssertionFailure() << "seat " << seat << " is on square " << SquareOf(seat) << ", not "
                                           << square;
    if (auto r = Near(TokenOf(seat).element().localPosition, Centre(square)); !r) return r;
    return Near(Target(seat, 0).localPosition, Centre(square));
  }

  // Seconds of engine time that `run` takes.
  float SecondsOf(const std::function<void()>& run) {
    const float before = app.engine().time();
    run();
    return app.engine().time() - before;
  }
};

}  // namespace velmora::testing

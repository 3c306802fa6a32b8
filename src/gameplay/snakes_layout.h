#pragma once
// The game-play scene's board laid out for Snakes and Ladders: the 10 x 10 board picture with
// its square numbers, one layer where the tokens on the board and their target points share
// one space (square 1 at (-355, -345), 80 board units a square), and a start spot on the
// board's frame beside square 1 where the seats' tokens wait until they come onto the board.
#include <string>

#include "platform/engine.h"
#include "platform/math.h"

namespace velmora {

namespace snakes_layout {

// The board picture is 800 x 800 board units; in the tokens' space its centre is here, so that
// square 1's centre, 40 units in from the picture's lower-left corner, is at (-355, -345).
constexpr float kPictureSize = 800;
inline const Vec2 kPictureCentre{5, 15};
// A token on a square, board units.
constexpr float kTokenSize = 56;
// The square numbers sit in each square's upper-left corner, canvas pixels.
constexpr float kNumberFontSize = 24;

inline const std::string kNumbersName = "SnakesBoardNumbers";
inline const std::string kTokenLayerName = "SnakesBoardTokens";
// The element holding seat s's waiting spot is GC::PLAYER[s] + kWaitingSuffix.
inline const std::string kWaitingSuffix = "Waiting";
// Tokens wait for their first six on the start spot: a tab of the board's frame under the
// bottom row, beside square 1, one place per seat. Board units, the picture's centre at (0, 0).
inline const std::string kStartSpotName = "SnakesStartSpot";
inline const Vec2 kStartSpotCentre{-178, -421};
inline const Vec2 kStartSpotSize{264, 50};
constexpr float kStartPlaceSpacing = 62;
// A waiting token is drawn this much smaller than one on a square.
constexpr float kWaitingScale = 0.62f;
// Seat s's place on the start spot, board units as above.
inline Vec2 StartPlace(int seat) {
  return {kStartSpotCentre.x + (seat - 1.5f) * kStartPlaceSpacing, kStartSpotCentre.y};
}
// The square-number text of square n is kSquareNumberPrefix + n.
inline const std::string kSquareNumberPrefix = "SnakesSquare";

}  // namespace snakes_layout

// Turns the board of a freshly built game-play scene into the Snakes and Ladders board.
void BuildSnakesBoard(Engine& engine);

}  // namespace velmora

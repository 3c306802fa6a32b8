// The Snakes and Ladders board as it is drawn: tokens on the centres of the picture's squares,
// the square numbers in their squares, the waiting tokens off the board on their seats'
// pictures, and nothing of the Ludo board left on show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/snakes_fixture.h"

namespace velmora::testing {
namespace {

class SnakesLayoutTest : public SnakesFixture {
 protected:
  // The draw commands of this frame that show picture `texture`.
  std::vector<DrawCommand> Pictures(const std::string& texture) {
    std::vector<DrawCommand> found;
    for (const DrawCommand& c : app.Draw().commands)
      if (c.kind == DrawCommand::Kind::Sprite && c.sprite.texture == texture && c.image.color.a > 0) found.push_back(c);
    return found;
  }

  const DrawCommand* TextCommand(const std::string& text) {
    for (const DrawCommand& c : app.Draw().commands)
      if (c.kind == DrawCommand::Kind::Text && c.utf8 == text) return &c;
    return nullptr;
  }

  // Square n's cell in the drawn board picture, canvas pixels (y down): ten cells a side.
  struct Cell {
    Vec2 centre;
    float side;
  };
  Cell CellOf(int square) {
    auto boards = Pictures("snakes/board");
    EXPECT_EQ(boards.size(), 1u);
    if (boards.empty()) return {};
    const Placement& p = boards[0].where;
    EXPECT_NEAR(p.size.x, p.size.y, 1e-3f);
    const float side = p.size.x / 10;
    const int r = (square - 1) / 10, along = (square - 1) % 10;
    const int c = r % 2 == 0 ? along : 9 - along;
    const float left = p.center.x - p.size.x / 2, bottom = p.center.y + p.size.y / 2;
    return {{left + side * (c + 0.5f), bottom - side * (r + 0.5f)}, side};
  }

  // Whether canvas point p lies on the board picture.
  bool OnBoard(Vec2 p) {
    const Cell first = CellOf(1), last = CellOf(100);
    const float left = first.centre.x - first.side / 2, right = left + 10 * first.side;
    const float bottom = first.centre.y + first.side / 2, top = last.centre.y - last.side / 2;
    return p.x > left && p.x < right && p.y > top && p.y < bottom;
  }

  Vec2 DrawnTokenCentre(const std::string& texture) {
    // The seat's picture on its plate shows the same counter; the token is the one on the board.
    for (const DrawCommand& c : Pictures(texture))
      if (OnBoard(c.where.center)) return c.where.center;
    ADD_FAILURE() << texture << " is not on the board";
    return {};
  }
};

TEST_F(SnakesLayoutTest, ATokenStandsOnTheCentreOfEverySquareOfThePictureUnderItsNumber) {
  StartSnakes(GC::LOCAL_MULTIPLAYER, 2);
  for (int square = 1; square <= 100; ++square) {
    SCOPED_TRACE("square " + std::to_string(square));
    PlaceOn(0, square);
    const Cell cell = CellOf(square);
    const Vec2 token = DrawnTokenCentre("snakes/token_red");
    EXPECT_LT((token - cell.centre).Length(), 0.05f) << token.x << ", " << token.y;
    // The number sits in the square's upper-left corner, where the token leaves it readable.
    const DrawCommand* number = TextCommand(std::to_string(square));
    ASSERT_NE(number, nullptr);
    const Vec2 d = number->where.center - cell.centre;
    EXPECT_LT(d.x, 0);
    EXPECT_LT(d.y, 0);
    EXPECT_GT(d.x, -cell.side / 2);
    EXPECT_GT(d.y, -cell.side / 2);
  }
}

TEST_F(SnakesLayoutTest, ATokenComingOnFromTheTopOfTheScreenLandsOnThePicturesSquareAndStaysInFrontOfLaterOnes) {
  StartSnakes(GC::LOCAL_MULTIPLAYER, 4);
  Play(4);  // seats 0 and 1 are still locked
  Play(4);
  TokenOf(2).sal_markerStartCheck = true;
  TokenOf(2).canClick = true;  // as the unlocking six leaves it
  Play(3);
  ASSERT_EQ(SquareOf(2), 3);
  const Cell cell = CellOf(3);
  EXPECT_LT((DrawnTokenCentre("snakes/token_green") - cell.centre).Length(), 0.05f);

  Play(4);  // seat 3
  PlaceOn(0, 2);
  Play(1);  // seat 0 onto square 3: up and to the left of the token there, and drawn behind it
  ASSERT_EQ(SquareOf(0), 3);
  const Vec2 offset = Vec2{-7, -7} * gameplay_layout::kPixelsPerBoardUnit;
  EXPECT_LT((DrawnTokenCentre("snakes/token_red") - (cell.centre + offset)).Length(), 0.05f);
  int green = -1, red = -1, i = 0;
  for (const DrawCommand& c : app.Draw().commands) {
    if (OnBoard(c.where.center) && c.sprite.texture == "snakes/token_green") green = i;
    if (OnBoard(c.where.center) && c.sprite.texture == "snakes/token_red") red = i;
    ++i;
  }
  EXPECT_GE(red, 0);
  EXPECT_LT(red, green);
}

TEST_F(SnakesLayoutTest, WaitingTokensSitOnTheirSeatsPicturesOffTheBoardAndNoLudoPieceShows) {
  StartSnakes(GC::PLAY_WITH_COMPUTER, 3, GC::BLUE);
  for (int seat = 0; seat < 4; ++seat) {
    SCOPED_TRACE("seat " + std::to_string(seat));
    Element& token = TokenOf(seat).element();
    if (seat == 3) {
      EXPECT_FALSE(token.activeInHierarchy()) << "no seat 3 in a three-seat match";
      continue;
    }
    ASSERT_TRUE(token.activeInHierarchy());
    EXPECT_LT((token.position() - init->player_image[seat]->position()).Length(), 1e-4f);
    for (int t = 1; t < 4; ++t) EXPECT_FALSE(Token(seat, t).element().activeInHierarchy());
  }
  // Seen on the canvas: every counter lies outside the board picture.
  int counters = 0;
  for (const char* colour : {"red", "blue", "yellow", "green"}) {
    for (const DrawCommand& c : Pictures(std::string("snakes/token_") + colour)) {
      ++counters;
      EXPECT_FALSE(OnBoard(c.where.center)) << colour << " at " << c.where.center.x << ", " << c.where.center.y;
    }
  }
  EXPECT_EQ(counters, 6) << "three seats, each with its picture and its token";
  for (const DrawCommand& c : app.Draw().commands)
    for (const char* ludo : {"ludo/token_", "ludo/stop", "ludo/board_"})
      EXPECT_EQ(c.sprite.texture.rfind(ludo, 0), std::string::npos) << c.sprite.texture;
}

}  // namespace
}  // namespace velmora::testing

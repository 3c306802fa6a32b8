// The Snakes and Ladders board as it is drawn: tokens on the centres of the picture's squares,
// the square numbers in their squares, the waiting tokens on the start spot beside square 1,
// and nothing of the Ludo board left on show.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gameplay/snakes_layout.h"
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

TEST_F(SnakesLayoutTest, WaitingTokensShowOnTheStartSpotBesideSquareOneAndEnterWithoutLeavingTheFrame) {
  StartSnakes(GC::LOCAL_MULTIPLAYER, 3, GC::BLUE);
  // The start spot as drawn: the tab shape under the bottom row.
  const Cell first = CellOf(1);
  const float boardLeft = first.centre.x - first.side / 2, boardBottom = first.centre.y + first.side / 2;
  Element& tab = app.engine().Get(snakes_layout::kStartSpotName);
  const Vec2 tabCentre = Engine::SceneToCanvas(tab.position());
  const float k = tab.lossyScale().x * kPixelsPerUnit;
  const Vec2 tabHalf = tab.size * (k / 2);
  EXPECT_LT(tabCentre.y - tabHalf.y, boardBottom) << "the tab joins the board's frame";
  EXPECT_LT(tabCentre.x - tabHalf.x - boardLeft, first.side * 1.5f) << "beside square 1";
  const float plateTop = Engine::SceneToCanvas(app.engine().Get(GC::PLAYER[0] + "PlateBack").position()).y -
                         170.0f / 2;  // the plate is 170 canvas pixels high
  EXPECT_LT(tabCentre.y + tabHalf.y, plateTop) << "the tab stays clear of the seat plates";

  std::vector<DrawCommand> waiting;
  for (const char* colour : {"blue", "yellow", "green", "red"})
    for (const DrawCommand& c : Pictures(std::string("snakes/token_") + colour))
      if (!OnBoard(c.where.center) && std::fabs(c.where.center.y - tabCentre.y) < tabHalf.y) waiting.push_back(c);
  ASSERT_EQ(waiting.size(), 3u) << "every seat in play has its token on show, and only those";
  for (size_t i = 0; i < waiting.size(); ++i) {
    const DrawCommand& c = waiting[i];
    // Fully on the tab (preserved aspect: the drawn picture is no larger than its box).
    EXPECT_GE(c.where.center.x - c.where.size.x / 2, tabCentre.x - tabHalf.x) << c.sprite.texture;
    EXPECT_LE(c.where.center.x + c.where.size.x / 2, tabCentre.x + tabHalf.x) << c.sprite.texture;
    for (size_t j = 0; j < i; ++j)
      EXPECT_GT(std::fabs(c.where.center.x - waiting[j].where.center.x), c.where.size.x * 0.6f) << "no two share a place";
  }
  EXPECT_FALSE(app.engine().Get(GC::MARKER[3][0]).activeInHierarchy()) << "no seat 3 in a three-seat match";

  // The first six unlocks, the next roll brings the token on: it glides from the spot to its
  // square and is never drawn off the board and its tab on the way.
  Roll(6);
  RunUntilNextRoll();
  ASSERT_EQ(GameController::playerTurn, 0);
  Roll(3);
  const float tabBottom = tabCentre.y + tabHalf.y;
  bool outside = false;
  for (int f = 0; f < 240 && !OnSquare(0, 3); ++f) {
    app.Frames(1);
    for (const DrawCommand& c : Pictures("snakes/token_blue")) {
      const Vec2 p = c.where.center;
      const bool plate = p.y > plateTop;  // the seat's own picture on its plate
      if (!plate && (p.x < boardLeft || p.y > tabBottom)) outside = true;
    }
  }
  EXPECT_TRUE(OnSquare(0, 3));
  EXPECT_FALSE(outside);
  for (const DrawCommand& c : app.Draw().commands)
    for (const char* ludo : {"ludo/token_", "ludo/stop", "ludo/board_"})
      EXPECT_EQ(c.sprite.texture.rfind(ludo, 0), std::string::npos) << c.sprite.texture;
}

}  // namespace
}  // namespace velmora::testing

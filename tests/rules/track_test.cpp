// The Ludo track: every seat's path over the 15 x 15 cross, the turned steps and diagonal
// corners, offsets and quarters counted along a move, the home column, and the glide timing.
#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "rules/match_fixture.h"

namespace velmora::testing {
namespace {

// Seat 0's path in board cells (centre cell = origin), box 0 to box 56, traced on the board.
constexpr std::array<std::pair<int, int>, 57> kSeat0Path = {{
    {-1, -6}, {-1, -5}, {-1, -4}, {-1, -3}, {-1, -2}, {-2, -1}, {-3, -1}, {-4, -1}, {-5, -1}, {-6, -1},
    {-7, -1}, {-7, 0},  {-7, 1},  {-6, 1},  {-5, 1},  {-4, 1},  {-3, 1},  {-2, 1},  {-1, 2},  {-1, 3},
    {-1, 4},  {-1, 5},  {-1, 6},  {-1, 7},  {0, 7},   {1, 7},   {1, 6},   {1, 5},   {1, 4},   {1, 3},
    {1, 2},   {2, 1},   {3, 1},   {4, 1},   {5, 1},   {6, 1},   {7, 1},   {7, 0},   {7, -1},  {6, -1},
    {5, -1},  {4, -1},  {3, -1},  {2, -1},  {1, -2},  {1, -3},  {1, -4},  {1, -5},  {1, -6},  {1, -7},
    {0, -7},  {0, -6},  {0, -5},  {0, -4},  {0, -3},  {0, -2},  {0, -1},
}};

// The same cell seen from seat `seat`: the board turned `seat` quarter-turns counter-clockwise.
std::pair<int, int> Turned(std::pair<int, int> c, int seat) {
  for (int i = 0; i < seat; ++i) c = {-c.second, c.first};
  return c;
}

TEST(TrackTest, EverySeatWalksTheCrossClockwiseFromItsStartSquareToItsHome) {
  for (int seat = 0; seat < 4; ++seat) {
    auto [x, y] = Turned(kSeat0Path[0], seat);
    for (int box = 1; box <= 56; ++box) {
      int dx = 0, dy = 0;
      ASSERT_TRUE(Marker::LudoStep(seat, box, &dx, &dy)) << "seat " << seat << " box " << box;
      x += dx / 53;
      y += dy / 53;
      EXPECT_EQ(dx % 53, 0);
      EXPECT_EQ(dy % 53, 0);
      EXPECT_EQ(std::make_pair(x, y), Turned(kSeat0Path[box], seat)) << "seat " << seat << " box " << box;
    }
  }
  // Seat 0's path passes the other seats' start squares at boxes 13, 26 and 39.
  EXPECT_EQ(kSeat0Path[13], std::make_pair(-6, 1));
  EXPECT_EQ(kSeat0Path[26], std::make_pair(1, 6));
  EXPECT_EQ(kSeat0Path[39], std::make_pair(6, -1));
}

TEST(TrackTest, StepsAreTurnedPerSeatWithDiagonalCornersAndNoneOffThePath) {
  struct Case {
    int seat, box, x, y;
  } cases[] = {
      {0, 5, -53, 53},  {0, 18, 53, 53},  {0, 31, 53, -53}, {0, 44, -53, -53},  // the corners of the centre
      {2, 5, 53, -53},                                                            // seat 0's (-53, +53) turned twice
      {1, 50, 0, -53},  {1, 51, -53, 0},                                          // seat 1 into its home column
      {3, 1, 53, 0},    {3, 56, 53, 0},   {0, 50, -53, 0},   {0, 51, 0, 53},
  };
  for (const Case& c : cases) {
    int x = 0, y = 0;
    ASSERT_TRUE(Marker::LudoStep(c.seat, c.box, &x, &y)) << c.seat << "/" << c.box;
    EXPECT_EQ(x, c.x) << "seat " << c.seat << " box " << c.box;
    EXPECT_EQ(y, c.y) << "seat " << c.seat << " box " << c.box;
  }
  int x = 7, y = 9;
  for (auto [seat, box] : {std::pair{0, 0}, {0, 57}, {1, -1}, {4, 3}, {-1, 3}})
    EXPECT_FALSE(Marker::LudoStep(seat, box, &x, &y)) << seat << "/" << box;
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 9);
}

TEST(TrackTest, QuartersFollowEachSeatsPathAndSeatThreeCountsDown) {
  // Expected next quarter for quarters 0..3, by seat.
  const int expected[4][4] = {{3, 1, 1, 2}, {3, 0, 2, 2}, {3, 0, 1, 3}, {-1, 0, 1, 2}};
  for (int seat = 0; seat < 4; ++seat)
    for (int q = 0; q < 4; ++q) EXPECT_EQ(Marker::NextQuarter(seat, q), expected[seat][q]) << seat << "/" << q;
  EXPECT_EQ(Marker::NextQuarter(3, 0), -1);
  EXPECT_EQ(Marker::NextQuarter(0, 4711), 4711);
}

class TrackMatch : public MatchFixture {};

TEST_F(TrackMatch, AMoveCountsItsOffsetsAtOnceAndWrapsIntoTheNextQuarter) {
  StartMatch(GC::LOCAL_MULTIPLAYER);
  Place(0, 0, 10);
  ASSERT_EQ(Token(0, 0).temp_boxCount, 10);
  ASSERT_EQ(Quarter(0, 0), 0);
  Roll(5);  // the only token out: it goes by itself
  // The whole move's offsets are counted on its first frame: 11, 12, 0 (quarter 3), 1, 2.
  RunUntilMoving(0, 0);
  EXPECT_EQ(Token(0, 0).temp_boxCount, 2);
  EXPECT_EQ(Quarter(0, 0), 3);
  EXPECT_EQ(Token(0, 0).boxCount, 11);
  RunUntilNextRoll();
  EXPECT_EQ(Token(0, 0).boxCount, 15);
  EXPECT_TRUE(Near(Token(0, 0).element().localPosition, SquareOf(0, 15)));
  EXPECT_TRUE(Near(Target(0, 0).localPosition, SquareOf(0, 15)));
  EXPECT_EQ(Token(0, 0).element().localScale, (Vec2{1, 1}));  // the hop leaves no trace
}

TEST_F(TrackMatch, EachSquareTakesAQuarterOfASecondAndHopsOffIt) {
  StartMatch(GC::LOCAL_MULTIPLAYER);
  Place(0, 0, 1);
  Roll(4);
  RunUntilMoving(0, 0);  // first frame of the move: off the square, scaled up for the hop
  Marker& m = Token(0, 0);
  EXPECT_FALSE(m.animator()->playing());  // the blinking has stopped
  EXPECT_NEAR(m.element().localScale.x, 1.2f, 1e-5);
  const float start = app.engine().time();
  ASSERT_TRUE(app.RunUntil([&] { return m.boxCount == 3; }, 100));
  const float oneSquare = app.engine().time() - start;
  EXPECT_NEAR(oneSquare, 0.25f, 2.0f / 60);
  RunUntilNextRoll();
  EXPECT_EQ(m.boxCount, 5);
}

TEST_F(TrackMatch, TheHomeColumnTakesTheTokenOffTheLoopWithAFreshQuarterAtEveryWrap) {
  StartMatch(GC::LOCAL_MULTIPLAYER);
  Place(0, 2, 48);  // offset 9 of quarter 1
  ASSERT_EQ(Quarter(0, 2), 1);
  Roll(5);
  RunUntilNextRoll();
  Marker& m = Token(0, 2);
  ASSERT_EQ(m.boxCount, 53);
  EXPECT_TRUE(m.playingAreaChecked);
  EXPECT_GE(Quarter(0, 2), 1 + (2 + 0) * 2);
  EXPECT_LE(Quarter(0, 2), 9999 + (2 + 0) * 2);
  EXPECT_EQ(m.temp_boxCount, 1);  // 10, 11, 12, 0, 1: it wrapped inside the move
  // A later wrap inside the home column draws the quarter again, by the same formula.
  m.temp_boxCount = 12;
  const int before = Quarter(0, 2);
  GameController::playerTurn = 0;
  m.setPlayingArea(0, 2);
  EXPECT_GE(Quarter(0, 2), 5);
  EXPECT_NE(Quarter(0, 2), Marker::NextQuarter(0, before));
}

TEST_F(TrackMatch, TheSixSoundPlaysOnTheSeatsOwnNinthSquareOnly) {
  StartMatch(GC::LOCAL_MULTIPLAYER);
  Place(0, 0, 4);
  Roll(4);  // to box 8: its own quarter's safe square
  RunUntilNextRoll();
  EXPECT_EQ(app.audio().startsOf("dice_six"), 1);
  // Seat 1 (its turn now) to box 21, which is offset 8 of the next quarter: no sound.
  ASSERT_EQ(GameController::playerTurn, 1);
  Place(1, 0, 17);
  Roll(4);
  RunUntilNextRoll();
  EXPECT_EQ(Token(1, 0).boxCount, 21);
  EXPECT_EQ(Token(1, 0).temp_boxCount, 8);
  EXPECT_EQ(app.audio().startsOf("dice_six"), 1);
  EXPECT_EQ(app.audio().startsOf("marker_step"), 8);
}

}  // namespace
}  // namespace velmora::testing

// Snakes and Ladders: the board's steps, the locked start and the unlocking six, entering the
// board, the exact roll to 100, ladder climbs and snake slides with their sounds and glide,
// another roll for a six, stacking on a shared square and the winner's name in every mode.
#include <gtest/gtest.h>

#include <vector>

#include "rules/snakes_fixture.h"

namespace velmora::testing {
namespace {

// Scene units per board unit on the game-play board.
constexpr float kScale = gameplay_layout::kBoardScale;
constexpr float kFrame = 1.0f / 60;
// A step glides at 2 scene units a second, a ladder climb or snake slide at 3.
constexpr float kStepSpeed = 2;
constexpr float kRideSpeed = 3;

TEST(SnakesBoardTest, StepsWalkTheTurningRowsFromSquareOneToSquareHundred) {
  Vec2 at = SquareCentre(1);
  for (int box = 1; box <= 99; ++box) {
    int x = 0, y = 0;
    ASSERT_TRUE(snakes_board::Step(box, &x, &y)) << box;
    at += Vec2{static_cast<float>(x), static_cast<float>(y)};
    EXPECT_TRUE(Near(at, SquareCentre(box + 1))) << "square " << box + 1;
    EXPECT_TRUE(Near(snakes_board::CentreOf(box + 1), SquareCentre(box + 1))) << "square " << box + 1;
  }
  // The rows' ends, as the board picture draws them.
  const std::pair<int, Vec2> corners[] = {{1, {-355, -345}}, {10, {365, -345}}, {11, {365, -265}},
                                          {20, {-355, -265}}, {91, {365, 375}},  {100, {-355, 375}}};
  for (auto [square, centre] : corners) EXPECT_TRUE(Near(SquareCentre(square), centre)) << square;
  int x = 7, y = 7;
  for (int box : {0, 100, 101}) EXPECT_FALSE(snakes_board::Step(box, &x, &y)) << box;
  // A ride never ends where another starts.
  for (int box = 0; box <= 99; ++box) {
    const int end = snakes_board::RideEnd(box);
    EXPECT_EQ(snakes_board::RideEnd(end), end) << "square " << box + 1;
  }
}

class SnakesTest : public SnakesFixture {};

TEST_F(SnakesTest, ALockedTokenWaitsForASixThatUnlocksItWithoutMovingIt) {
  StartSnakes();
  const Vec2 waiting = TokenOf(0).element().position();

  Play(4);
  EXPECT_EQ(TokenOf(0).boxCount, -1);
  EXPECT_FALSE(TokenOf(0).sal_markerStartCheck);
  EXPECT_EQ(TokenOf(0).element().position(), waiting);
  EXPECT_EQ(GameController::playerTurn, 1) << "a first 4 passes the turn";
  Play(2);
  ASSERT_EQ(GameController::playerTurn, 0);

  Play(6);
  EXPECT_TRUE(TokenOf(0).sal_markerStartCheck);
  EXPECT_EQ(TokenOf(0).boxCount, -1);
  EXPECT_EQ(TokenOf(0).element().position(), waiting) << "the unlocking six does not move the token";
  EXPECT_EQ(GameController::playerTurn, 0) << "the six rolls again";

  Play(3);
  EXPECT_TRUE(OnSquare(0, 3));
  EXPECT_EQ(GameController::playerTurn, 1);

  // Seat 1 is unlocked by a six later on and enters with the roll after it, a six again.
  Play(6);
  ASSERT_EQ(GameController::playerTurn, 1);
  Play(6);
  EXPECT_TRUE(OnSquare(1, 6));
  EXPECT_EQ(GameController::playerTurn, 1) << "a six that enters the board rolls again too";
}

TEST_F(SnakesTest, EnteringWithAOneLandsOnSquareOneAndClimbsItsLadderTo38) {
  StartSnakes();
  Play(6);
  Roll(1);
  ASSERT_TRUE(app.RunUntil([&] { return TokenOf(0).boxCount == 37; }, 600)) << "the ladder from square 1";
  EXPECT_EQ(app.audio().startsOf("ladder"), 1);
  EXPECT_EQ(app.audio().startsOf("snake"), 0);
  // The climb glides straight from square 1 to square 38 at 3 scene units a second.
  const float climb = (Centre(38) - Centre(1)).Length() * kScale / kRideSpeed;
  const float took = SecondsOf([&] { ASSERT_TRUE(app.RunUntil([&] { return !TokenOf(0).isMoving; }, 600)); });
  EXPECT_NEAR(took, climb, 2 * kFrame);
  RunUntilNextRoll();
  EXPECT_TRUE(OnSquare(0, 38));
}

TEST_F(SnakesTest, TheLastSquareTakesTheExactRollAlsoUpTheLadderFrom80) {
  struct Case {
    int from, roll, to;
    bool won;
  } cases[] = {{97, 3, 100, true}, {97, 4, 97, false}, {99, 1, 100, true},
               {99, 2, 99, false}, {77, 3, 100, true}, {94, 6, 100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " + " + std::to_string(c.roll));
    StartSnakes();
    PlaceOn(0, c.from);
    Play(c.roll);
    EXPECT_TRUE(OnSquare(0, c.to));
    EXPECT_EQ(GameController::gameRunning, !c.won);
    if (c.won) {
      EXPECT_EQ(CheckWin::playerWon, "Player 1");
      EXPECT_TRUE(GameInitializer::EndGame->activeSelf());
    } else {
      EXPECT_EQ(GameController::playerTurn, 1) << "a roll past 100 passes the turn";
    }
  }
}

TEST_F(SnakesTest, LaddersAndSnakesRideOnFromTheSquareAMoveEndsOnAndOnlyASixOffASnakeRollsAgain) {
  struct Case {
    int from, roll, landing, to;
    const char* sound;  // the ride's sound, or none
    bool rollsAgain;
  } cases[] = {
      {26, 2, 28, 84, "ladder", false},  // 56 boxes in one ride
      {89, 6, 95, 75, "snake", false},   // a six onto a snake's head
      {58, 6, 64, 60, "snake", false},
      {91, 6, 97, 97, nullptr, false},   // a six that ends above square 95
      {3, 6, 9, 31, "ladder", true},     // a six up a ladder
      {10, 6, 16, 16, nullptr, true},
      {13, 4, 17, 7, "snake", false},
      {60, 2, 62, 19, "snake", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " + " + std::to_string(c.roll));
    StartSnakes();
    PlaceOn(0, c.from);
    const int ladders = app.audio().startsOf("ladder"), snakes = app.audio().startsOf("snake");
    Roll(c.roll);

    // Square by square to the landing, then straight to the ride's end in one go.
    std::vector<int> squares = {SquareOf(0)};
    int rideFrames = 0, moveFrames = 0;
    bool started = false;
    ASSERT_TRUE(app.RunUntil(
        [&] {
          if (SquareOf(0) != squares.back()) squares.push_back(SquareOf(0));
          if (TokenOf(0).check) ++rideFrames;
          if (TokenOf(0).isMoving) ++moveFrames;
          started = started || TokenOf(0).isMoving;
          return started && !TokenOf(0).isMoving;
        },
        1200));
    std::vector<int> expected;
    for (int s = c.from; s <= c.landing; ++s) expected.push_back(s);
    if (c.to != c.landing) expected.push_back(c.to);
    EXPECT_EQ(squares, expected);
    EXPECT_TRUE(OnSquare(0, c.to));

    const bool ladder = c.sound && std::string(c.sound) == "ladder";
    const bool snake = c.sound && std::string(c.sound) == "snake";
    EXPECT_EQ(app.audio().startsOf("ladder") - ladders, ladder ? 1 : 0);
    EXPECT_EQ(app.audio().startsOf("snake") - snakes, snake ? 1 : 0);
    // Steps glide square by square; a ride glides straight at its own pace: it is seen, not jumped.
    const float steps = c.roll * snakes_board::kSquare * kScale / kStepSpeed;
    EXPECT_NEAR((moveFrames - rideFrames) * kFrame, steps, (c.roll + 2) * kFrame);
    const float ride = (Centre(c.to) - Centre(c.landing)).Length() * kScale / kRideSpeed;
    EXPECT_NEAR(rideFrames * kFrame, ride, 2 * kFrame);
    if (c.sound) {
      EXPECT_GT(rideFrames, 10);
    }

    RunUntilNextRoll();
    EXPECT_EQ(GameController::playerTurn, c.rollsAgain ? 0 : 1);
  }
}

TEST_F(SnakesTest, ASnakeOnASixTakesThatRollOnlyAndLaterSixesRollAgain) {
  StartSnakes();
  PlaceOn(0, 89);
  PlaceOn(1, 10);
  Roll(6);
  ASSERT_TRUE(app.RunUntil([&] { return TokenOf(0).check; }, 600)) << "the slide from 95";
  EXPECT_FALSE(PlayerActivation::canMoveMarker);
  // While the token slides, the next seat's die and arrow are already offered.
  EXPECT_TRUE(Die(1).canClick);
  EXPECT_TRUE(init->arrow[1]->activeSelf());
  EXPECT_FALSE(init->arrow[0]->activeSelf());
  RunUntilNextRoll();
  ASSERT_TRUE(OnSquare(0, 75));
  ASSERT_EQ(GameController::playerTurn, 1);

  // Every later roll counts its six again, for either seat.
  Play(6);
  EXPECT_TRUE(OnSquare(1, 16));
  EXPECT_EQ(GameController::playerTurn, 1);
  Play(6);
  EXPECT_TRUE(OnSquare(1, 22));
  EXPECT_EQ(GameController::playerTurn, 1);
  Play(2);
  ASSERT_EQ(GameController::playerTurn, 0);
  Play(6);
  EXPECT_TRUE(OnSquare(0, 81));
  EXPECT_EQ(GameController::playerTurn, 0);
}

TEST_F(SnakesTest, ASixRollsAgainInAMatchAfterOneThatEndedOnASnake) {
  // As an earlier match may leave it.
  PlayerActivation::canMoveMarker = false;
  StartSnakes(GC::PLAY_WITH_COMPUTER);
  Play(6);
  EXPECT_TRUE(TokenOf(0).sal_markerStartCheck);
  EXPECT_EQ(GameController::playerTurn, 0);
  EXPECT_TRUE(PlayerActivation::canMoveMarker);
}

TEST_F(SnakesTest, TokensEndingOnOneSquareStackUpAndToTheLeftEachBehindTheOnesThere) {
  StartSnakes(GC::LOCAL_MULTIPLAYER, 3);
  PlaceOn(0, 5);
  PlaceOn(1, 7);
  PlaceOn(2, 10);
  Play(5);  // seat 0 onto seat 2's square
  Play(3);  // seat 1 onto both
  EXPECT_TRUE(Near(TokenOf(2).element().localPosition, Centre(10)));
  EXPECT_TRUE(Near(TokenOf(0).element().localPosition, Centre(10) + Vec2{-7, 7}));
  EXPECT_TRUE(Near(TokenOf(1).element().localPosition, Centre(10) + Vec2{-14, 14}));
  EXPECT_EQ(TokenOf(2).noOfMarkersOnSameSpot, 0);
  EXPECT_EQ(TokenOf(0).noOfMarkersOnSameSpot, 1);
  EXPECT_EQ(TokenOf(1).noOfMarkersOnSameSpot, 2);
  for (int seat = 0; seat < 3; ++seat) EXPECT_EQ(SquareOf(seat), 10);
  // One layer holds them, so each later one is drawn behind the earlier ones.
  Element& a = TokenOf(1).element();
  Element& b = TokenOf(0).element();
  Element& c = TokenOf(2).element();
  ASSERT_TRUE(a.parent() == b.parent() && b.parent() == c.parent());
  EXPECT_LT(a.SiblingIndex(), b.SiblingIndex());
  EXPECT_LT(b.SiblingIndex(), c.SiblingIndex());

  // A token on the next square is not stacked.
  Play(1);  // seat 2 from 10 to 11
  EXPECT_TRUE(Near(TokenOf(2).element().localPosition, Centre(11)));
  EXPECT_EQ(TokenOf(2).noOfMarkersOnSameSpot, 0);
}

TEST_F(SnakesTest, TheWinnerIsNamedAsEachModeNamesIt) {
  struct Case {
    std::string mode;
    int winner;
    std::string name;
  } cases[] = {
      {GC::PLAY_WITH_COMPUTER, 0, "You"},     {GC::PLAY_WITH_COMPUTER, 1, "Computer"},
      {GC::LOCAL_MULTIPLAYER, 0, "Ana"},      {GC::LOCAL_MULTIPLAYER, 1, "Ben"},
      {GC::ONLINE_MULTIPLAYER, 0, "Player 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + ", seat " + std::to_string(c.winner));
    MainMenu::player1Name = "Ana";
    MainMenu::player2Name = "Ben";
    StartSnakes(c.mode);
    if (Is(c.mode, GC::ONLINE_MULTIPLAYER)) {
      // What the match service does for the coin room's seat 0.
      GameController::isNetworkAvaiable = true;
      Die(0).canClick = true;
    }
    PlaceOn(c.winner, 97);
    if (c.winner == 1) Play(4);  // seat 0 is still locked
    ASSERT_EQ(GameController::playerTurn, c.winner);
    Play(3);
    EXPECT_FALSE(GameController::gameRunning);
    EXPECT_EQ(CheckWin::playerWon, c.name);
    if (!Is(c.mode, GC::ONLINE_MULTIPLAYER)) {
      EXPECT_EQ(GameInitializer::endGameWinnerText->text, c.name + " Won!");
    }
  }
}

}  // namespace
}  // namespace velmora::testing

// Leaving the yard (by a tap, by the plain-choice selection, by a computer's choice), captures
// with the walk back home, safe squares, and tokens sharing a square.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "rules/match_fixture.h"

namespace velmora::testing {
namespace {

class YardTest : public MatchFixture {};

TEST_F(YardTest, ATappedYardTokenStopsOnItsStartSquareWithTheSixUsedUp) {
  StartMatch(GC::LOCAL_MULTIPLAYER);
  Place(0, 3, 10);
  Roll(6);
  // Four tokens may move and they stand on different boxes: the player chooses.
  for (int t = 0; t < 4; ++t) EXPECT_TRUE(Token(0, t).canClick) << t;
  EXPECT_FALSE(Token(0, 1).isClicked);
  ASSERT_TRUE(app.Tap(Token(0, 1).element().name()));
  EXPECT_FALSE(app.Tap(Token(0, 2).element().name()) && Token(0, 2).isClicked);  // one token per roll
  RunUntilNextRoll();
  Marker& m = Token(0, 1);
  EXPECT_EQ(m.boxCount, 0);
  EXPECT_EQ(m.temp_boxCount, 0);
  EXPECT_TRUE(m.isOpen);
  EXPECT_TRUE(Near(m.element().localPosition, startSquare[0]));
  EXPECT_FALSE(Token(0, 2).isOpen);
  EXPECT_EQ(Token(0, 3).boxCount, 10);
  EXPECT_EQ(app.audio().startsOf("dice_six"), 1);
  EXPECT_EQ(GameController::playerTurn, 0) << "the six gives another roll";
}

TEST_F(YardTest, WithAllFourInTheYardTokenZeroGoesOutByItselfWithItsOffsetUncounted) {
  StartMatch(GC::LOCAL_MULTIPLAYER);
  Roll(6);
  EXPECT_TRUE(Token(0, 0).isClicked);
  // Another yard token tapped before the move begins changes nothing.
  app.Tap(Token(0, 2).element().name());
  RunUntilNextRoll();
  EXPECT_EQ(Token(0, 0).boxCount, 0);
  EXPECT_EQ(Token(0, 0).temp_boxCount, -1);
  EXPECT_TRUE(Near(Token(0, 0).element().localPosition, startSquare[0]));
  for (int t = 1; t < 4; ++t) {
    EXPECT_FALSE(Token(0, t).isOpen) << t;
    EXPECT_FALSE(Token(0, t).canClick) << t;
  }
  // The uncounted offset counts like 0 on the next move.
  Roll(2);
  RunUntilNextRoll();
  EXPECT_EQ(Token(0, 0).boxCount, 2);
  EXPECT_EQ(Token(0, 0).temp_boxCount, 2);
}

TEST_F(YardTest, AComputerSeatTakesOutTheTokenItChoseAndLeavesNoOpenTokenInItsYard) {
  StartMatch(GC::PLAY_WITH_COMPUTER);
  Roll(2);  // seat 0 cannot move
  RunUntilNextRoll();
  ASSERT_EQ(GameController::playerTurn, 1);
  Roll(6);
  EXPECT_EQ(State(), GC::MARKER_SELECT);
  for (int t = 0; t < 4; ++t) EXPECT_FALSE(Token(1, t).isClicked) << "no token is selected for the computer";
  RunUntilNextRoll();
  int out = 0;
  for (int t = 0; t < 4; ++t) {
    const Marker& m = Token(1, t);
    EXPECT_FALSE(m.isOpen && m.boxCount == -1) << "token " << t << " is open in the yard";
    if (m.boxCount == 0) {
      ++out;
      EXPECT_FALSE(m.markerPassed);
      EXPECT_EQ(m.temp_boxCount, 0);
    }
  }
  EXPECT_EQ(out, 1);
  EXPECT_EQ(GameController::playerTurn, 1);
}

class CaptureTest : public MatchFixture {};

TEST_F(CaptureTest, ALandingOnAnOpponentSendsItWalkingBackToItsYardAndEarnsAnotherRoll) {
  StartMatch(GC::LOCAL_MULTIPLAYER);
  Place(2, 0, 44);  // quarter 3, offset 5: seat 0's box 18
  Place(0, 0, 14);
  ASSERT_EQ(Quarter(2, 0), 3);
  ASSERT_EQ(Token(2, 0).temp_boxCount, 5);
  const Vec2 yard = {Token(2, 0).starting_X, Token(2, 0).starting_Y};
  Roll(4);
  ASSERT_TRUE(app.RunUntil([&] { return Token(0, 0).movingBack; }, 200));
  EXPECT_TRUE(Token(0, 0).isMoving) << "the capture keeps the move open";
  EXPECT_TRUE(app.audio().anyPlaying("marker_kill"));
  const float walkStart = app.engine().time();
  ASSERT_TRUE(app.RunUntil([&] { return Token(2, 0).boxCount == -1; }, 1000));
  const float walk = app.engine().time() - walkStart;
  // 44 squares back at 9 scene units a second: about 1/24 s a square, a frame or two more each.
  EXPECT_GT(walk, 44.0f / 24);
  EXPECT_LT(walk, 44 * 3.0f / 60 + 0.1f);
  const Marker& v = Token(2, 0);
  EXPECT_FALSE(v.isOpen);
  EXPECT_EQ(v.temp_boxCount, -1);
  EXPECT_EQ(Quarter(2, 0), 2);
  EXPECT_TRUE(v.markerPassed);
  EXPECT_TRUE(Near(v.element().localPosition, yard));
  EXPECT_TRUE(Near(Target(2, 0).localPosition, startSquare[2])) << "ready for the next entry";
  EXPECT_FALSE(app.audio().anyPlaying("marker_kill"));
  RunUntilNextRoll();
  EXPECT_EQ(GameController::playerTurn, 0);
  EXPECT_FALSE(v.markerKilled) << "the extra turn has been given";
}

TEST_F(CaptureTest, TwoTokensOfOneSeatAreCapturedTogetherAndEarnTwoExtraTurns) {
  StartMatch(GC::LOCAL_MULTIPLAYER);
  Place(2, 0, 44);
  Place(2, 1, 44);
  Place(0, 0, 14);
  Roll(4);
  RunUntilNextRoll();
  EXPECT_EQ(Token(2, 0).boxCount, -1);
  EXPECT_EQ(Token(2, 1).boxCount, -1);
  EXPECT_EQ(GameController::playerTurn, 0);
  Play(1);
  EXPECT_EQ(GameController::playerTurn, 0) << "the second capture's extra turn";
  Play(1);
  EXPECT_EQ(GameController::playerTurn, 1);
}

// A stack of one seat's tokens on a loop square, built one arrival at a time, is captured
// whole: each token walks back to its yard, however far up the stack it stood, and each earns
// the capturer one extra turn. At 60 frames a second the tokens of the stack reach their yards
// in different frames; at the simulator's one-second frames all in one. (The dice are rolled at
// 60 frames a second, where a test can set the value a roll shows.)
TEST_F(CaptureTest, AStackOfTwoThreeOrFourIsCapturedWholeInEveryArrivalOrder) {
  for (float frameSeconds : {1.0f / 60, 1.0f}) {
    for (int n = 2; n <= 4; ++n) {
      std::vector<int> order(n);
      std::iota(order.begin(), order.end(), 0);
      do {
        std::string trace = std::to_string(n);
        trace += " tokens arriving";
        for (int t : order) trace.append(1, ' ').append(std::to_string(t));
        trace += frameSeconds < 1 ? " at 60 fps" : " at 1 fps";
        SCOPED_TRACE(trace);
        StartMatch(GC::LOCAL_MULTIPLAYER, 2);
        for (size_t k = 0; k < order.size(); ++k) {
          const int t = order[k];
          GameController::playerTurn = 2;
          controller->dice = &Die(2);
          Die(0).canClick = false;
          Die(2).canClick = true;
          Place(2, t, 43);
          Play(1, t);
          ASSERT_EQ(Token(2, t).boxCount, 44);
          ASSERT_EQ(Token(2, t).noOfMarkersOnSameSpot, static_cast<int>(k)) << "stacked on the ones before";
        }
        ASSERT_EQ(GameController::playerTurn, 0);
        Place(0, 0, 14);  // four squares short of seat 2's box 44
        Roll(4);
        app.frameSeconds = frameSeconds;
        RunUntilNextRoll();
        app.frameSeconds = 1.0f / 60;
        for (int t : order) {
          const Marker& v = Token(2, t);
          EXPECT_EQ(v.boxCount, -1) << "token " << t;
          EXPECT_FALSE(v.isOpen) << "token " << t;
          EXPECT_EQ(v.temp_boxCount, -1) << "token " << t;
          EXPECT_TRUE(Near(v.element().localPosition, {v.starting_X, v.starting_Y})) << "token " << t;
        }
        EXPECT_EQ(Token(0, 0).boxCount, 18);
        int extraTurns = 0;
        while (GameController::playerTurn == 0 && extraTurns <= n) {
          Play(1);
          ++extraTurns;
        }
        EXPECT_EQ(extraTurns, n) << "one extra turn for every captured token";
      } while (std::next_permutation(order.begin(), order.end()));
    }
  }
}

TEST_F(CaptureTest, NoCaptureOnTheSafeSquaresWhereTheArrivingTokenIsStackedBehind) {
  struct Case {
    const char* square;
    int ownFrom, roll, victimBox;  // seat 1's box on the same square
  } cases[] = {{"offset 8 of quarter 0", 4, 4, 21}, {"seat 3's start square", 10, 3, 26}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.square);
    StartMatch(GC::LOCAL_MULTIPLAYER);
    Place(1, 0, c.victimBox);
    Place(0, 0, c.ownFrom);
    const Vec2 square = SquareOf(0, c.ownFrom + c.roll);
    Roll(c.roll);
    RunUntilNextRoll();
    EXPECT_EQ(Token(1, 0).boxCount, c.victimBox);
    EXPECT_EQ(Token(0, 0).noOfMarkersOnSameSpot, 1);
    EXPECT_TRUE(Near(Token(0, 0).element().localPosition, square + Vec2{-7, 7}));
    EXPECT_EQ(Token(0, 0).element().SiblingIndex(), 0) << "drawn behind";
    EXPECT_EQ(GameController::playerTurn, 1);
  }
}

TEST_F(CaptureTest, ATappedEntryOntoAnOpponentOnTheStartSquareStacksAndAnUncountedOneDoesNot) {
  StartMatch(GC::LOCAL_MULTIPLAYER);
  Place(3, 0, 39);  // seat 3 on seat 0's start square
  Place(0, 3, 20);
  Roll(6);
  ASSERT_TRUE(app.Tap(Token(0, 0).element().name()));
  RunUntilNextRoll();
  EXPECT_EQ(Token(3, 0).boxCount, 39);
  EXPECT_EQ(Token(0, 0).noOfMarkersOnSameSpot, 1);

  StartMatch(GC::LOCAL_MULTIPLAYER);
  Place(3, 0, 39);
  Roll(6);  // all four in the yard: token 0 goes by itself with offset -1
  RunUntilNextRoll();
  EXPECT_EQ(Token(0, 0).boxCount, 0);
  EXPECT_EQ(Token(0, 0).noOfMarkersOnSameSpot, 0);
  EXPECT_EQ(Token(3, 0).boxCount, 39);
}

TEST_F(CaptureTest, ATokenInItsHomeColumnCapturesNobodyWhateverItsQuarter) {
  StartMatch(GC::LOCAL_MULTIPLAYER);
  Place(2, 0, 25);  // offset 12 of quarter 1: the square before seat 0's start
  Place(0, 0, 50);  // offset 11 of quarter 1
  Roll(1);
  RunUntilMoving(0, 0);
  // Into the home column with offset 12 and, as it may happen, a loop quarter.
  Token(0, 0).playingAreaChecked = true;
  Quarter(0, 0) = 1;
  ASSERT_EQ(Token(0, 0).temp_boxCount, 12);
  RunUntilNextRoll();
  EXPECT_EQ(Token(0, 0).boxCount, 51);
  EXPECT_EQ(Token(2, 0).boxCount, 25);
  EXPECT_EQ(GameController::playerTurn, 1);
}

TEST_F(CaptureTest, TheCaptureSoundIsNotRestartedWhileItPlaysAndStopsAtTheYard) {
  StartMatch(GC::LOCAL_MULTIPLAYER);
  app.audio().clipSeconds = [](const std::string&) { return 100.0; };
  Place(2, 0, 44);
  Place(0, 0, 14);
  Roll(4);
  RunUntilNextRoll();
  EXPECT_EQ(app.audio().startsOf("marker_kill"), 1);
  EXPECT_FALSE(app.audio().anyPlaying("marker_kill"));
}

class StackTest : public MatchFixture {};

TEST_F(StackTest, OwnTokensShareASquareAndTheUpperOnesSlideBackWhenALowerOneLeaves) {
  StartMatch(GC::LOCAL_MULTIPLAYER);
  Place(0, 0, 10);
  Place(0, 1, 7);
  Place(0, 2, 8);
  Place(0, 3, 30);  // elsewhere, so that every roll leaves the choice to the player
  const Vec2 square = SquareOf(0, 10);
  Play(3, 1);  // second on the square
  GameController::playerTurn = 0;
  controller->dice = &Die(0);
  Die(0).canClick = true;
  Play(2, 2);  // third
  EXPECT_EQ(Token(0, 0).noOfMarkersOnSameSpot, 0);
  EXPECT_EQ(Token(0, 1).noOfMarkersOnSameSpot, 1);
  EXPECT_EQ(Token(0, 2).noOfMarkersOnSameSpot, 2);
  EXPECT_TRUE(Near(Token(0, 2).element().localPosition, square + Vec2{-14, 14}));
  // The middle one leaves: only the top one moves back a place.
  GameController::playerTurn = 0;
  controller->dice = &Die(0);
  Die(0).canClick = true;
  Play(1, 1);
  EXPECT_EQ(Token(0, 1).boxCount, 11);
  EXPECT_EQ(Token(0, 1).noOfMarkersOnSameSpot, 0);
  EXPECT_EQ(Token(0, 2).noOfMarkersOnSameSpot, 1);
  EXPECT_TRUE(Near(Token(0, 2).element().localPosition, square + Vec2{-7, 7}));
  EXPECT_TRUE(Near(Token(0, 0).element().localPosition, square));
  // Now the lowest leaves: the one above it slides onto the square.
  GameController::playerTurn = 0;
  controller->dice = &Die(0);
  Die(0).canClick = true;
  Play(2, 0);
  EXPECT_EQ(Token(0, 2).noOfMarkersOnSameSpot, 0);
  EXPECT_TRUE(Near(Token(0, 2).element().localPosition, square));
}

}  // namespace
}  // namespace velmora::testing

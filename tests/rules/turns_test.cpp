// Turn activation and hand-over: who may move after a roll, extra turns, rolls that move
// nothing, the exact roll home, the turn orders for two, three and four seats, the die and
// arrow of the seat to move, and the time-out turn change.
#include <gtest/gtest.h>

#include <vector>

#include "rules/match_fixture.h"

namespace velmora::testing {
namespace {

// Checks the turn order on two levels. The first test reads the seat table straight from NextSeat;
// the others start a match through the fixture, fix what a die shows, step frames and read the
// outcome from shared state such as playerTurn, the controller's current die and the arrows. Many
// rolls are chosen to move nothing: with all four tokens in the yard, anything but a six passes
// the turn. Where a test sets the turn by hand, the seat, the controller's die and that die's
// canClick have to change together.
TEST(TurnOrderTest, SeatsFollowEachOtherByTheNumberOfPlayers) {
  // The table also covers seats out of play: with two players outside snakes, seats 1 and 3 map to
  // themselves, with three players seat 3 goes to 0, and an unsupported count of five leaves each
  // seat where it is.
  struct Case {
    int players;
    bool snakes;
    std::vector<int> next;  // next seat of seats 0..3
  } cases[] = {
      {2, false, {2, 1, 0, 3}}, {2, true, {1, 0, 2, 3}}, {3, false, {1, 2, 0, 0}},
      {4, false, {1, 2, 3, 0}}, {4, true, {1, 2, 3, 0}}, {5, false, {0, 1, 2, 3}},
  };
  for (const Case& c : cases)
    for (int seat = 0; seat < 4; ++seat)
      EXPECT_EQ(PlayerActivation::NextSeat(seat, c.players, c.snakes), c.next[seat])
          << c.players << " players, seat " << seat << (c.snakes ? ", snakes" : "");
}

class TurnTest : public MatchFixture {};

TEST_F(TurnTest, TwoAndThreeSeatMatchesHandTheTurnRoundTheSeatsInPlay) {
  struct Case {
    int players;
    std::vector<int> order;
  } cases[] = {{2, {0, 2, 0, 2, 0}}, {3, {0, 1, 2, 0, 1}}, {4, {0, 1, 2, 3, 0}}};
  for (const Case& c : cases) {
    StartMatch(GC::LOCAL_MULTIPLAYER, c.players);
    std::vector<int> seen;
    // The seat is noted before Play passes the turn, so the list starts with seat 0; each order is
    // longer than one round, to show the wrap.
    for (size_t i = 0; i < c.order.size(); ++i) {
      seen.push_back(GameController::playerTurn);
      EXPECT_TRUE(Die(GameController::playerTurn).canClick);
      Play(3);  // nobody can move: the turn passes
    }
    EXPECT_EQ(seen, c.order) << c.players << " players";
  }
}

TEST_F(TurnTest, ARollThatMovesNothingHandsOnWhenTheRollEnds) {
  StartMatch(GC::LOCAL_MULTIPLAYER);
  ASSERT_TRUE(app.Tap(Die(0).element().name()));
  app.Frames(1);
  EXPECT_EQ(State(), GC::MARKER_SELECT) << "while the die rolls";
  // Set with the roll already under way, and it must hold until the die stops. A 5 opens no yard
  // token, so nothing can move.
  Die(0).diceValue = 5;
  ASSERT_TRUE(app.RunUntil([&] { return !Die(0).rolling(); }));
  EXPECT_EQ(State(), GC::CHANGE_PLAYER);
  EXPECT_FALSE(PlayerActivation::canMoveMarker);
  // The hand-over takes a frame of its own after the roll ends.
  app.Frames(1);
  EXPECT_EQ(GameController::playerTurn, 1);
  EXPECT_EQ(State(), GC::DICE_ROLL);
  EXPECT_EQ(controller->dice, &Die(1));
}

TEST_F(TurnTest, AComputerRollThatMovesNothingHandsOnWithoutAChoice) {
  StartMatch(GC::PLAY_WITH_COMPUTER);
  Play(1);
  ASSERT_EQ(GameController::playerTurn, 1);
  app.Frames(1);  // the computer rolls on the first frame of its turn
  ASSERT_TRUE(Die(1).rolling());
  EXPECT_EQ(State(), GC::DICE_ROLL);
  Die(1).diceValue = 4;
  ASSERT_TRUE(app.RunUntil([&] { return !Die(1).rolling(); }));
  EXPECT_EQ(State(), GC::CHANGE_PLAYER);
  EXPECT_FALSE(controller->checkLoop_AI_Marker) << "no choice was made";
  app.Frames(1);
  EXPECT_EQ(GameController::playerTurn, 2);
}

TEST_F(TurnTest, ExtraTurnsComeFromASixThatMovesACaptureAndATokenReachingHome) {
  struct Case {
    const char* what;
    // Home is box 56, stored as 57 on arrival: 52 + 4 gets there exactly, while 54 + 6 = 60
    // overshoots.
    int box, roll;  // seat 0's token 0 moves from box `box`
    bool victim, othersFinished;
    int nextSeat;
  } cases[] = {
      {"a six that moves", 10, 6, false, false, 0},
      {"a plain roll", 10, 5, false, false, 1},
      {"a capture", 14, 4, true, false, 0},
      {"a token reaching home", 52, 4, false, false, 0},
      {"a six that cannot move", 54, 6, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartMatch(GC::LOCAL_MULTIPLAYER);
    Place(0, 0, c.box);
    // Seat 2 starts 26 squares on from seat 0 on a loop of 52, so its box 44 is seat 0's box 18,
    // where 14 + 4 lands.
    if (c.victim) Place(2, 0, 44);
    // With the other three finished, the six has no yard token to bring out.
    for (int t = 1; t < 4 && c.othersFinished; ++t) Token(0, t).boxCount = 57;
    Play(c.roll, 0);
    EXPECT_EQ(GameController::playerTurn, c.nextSeat);
  }
}

TEST_F(TurnTest, OnlyTheExactRollTakesATokenHome) {
  StartMatch(GC::LOCAL_MULTIPLAYER);
  Place(0, 0, 53);
  Place(0, 1, 10);
  // 53 + 4 would overshoot box 56, and the yard tokens need a six, which leaves only token 1.
  Roll(4);
  EXPECT_FALSE(Token(0, 0).canClick);
  EXPECT_TRUE(Token(0, 1).isClicked) << "the only token that can move goes by itself";
  RunUntilNextRoll();
  // The plain 4 gave the turn away, so it is handed back to seat 0 for the second roll.
  GameController::playerTurn = 0;
  controller->dice = &Die(0);
  Die(0).canClick = true;
  // Now both 53 + 3 and 14 + 3 are legal, so the token waits for a tap.
  Roll(3);
  EXPECT_TRUE(Token(0, 0).canClick);
  ASSERT_TRUE(app.Tap(Token(0, 0).element().name()));
  RunUntilNextRoll();
  EXPECT_EQ(Token(0, 0).boxCount, 57);
}

TEST_F(TurnTest, TheDieOfTheSeatToMoveTakesOneTapAndTheArrowShowsWhoseTurnItIs) {
  StartMatch(GC::LOCAL_MULTIPLAYER);
  EXPECT_TRUE(init->arrow[0]->activeSelf());
  // Passes if the tap is refused or if it lands without selecting the die.
  EXPECT_FALSE(app.Tap(Die(1).element().name()) && Die(1).isClicked) << "not its turn";
  ASSERT_TRUE(app.Tap(Die(0).element().name()));
  EXPECT_TRUE(Die(0).isClicked);
  EXPECT_FALSE(Die(0).canClick);
  // The result of this second tap is ignored; the count of started rolls shows whether it had any
  // effect.
  app.Tap(Die(0).element().name());
  app.Frames(1);
  EXPECT_EQ(Dice::rollsStarted, 1);
  for (Element* arrow : init->arrow) EXPECT_FALSE(arrow->activeSelf()) << "the arrows go while the die rolls";
  Die(0).diceValue = 2;
  RunUntilNextRoll();
  EXPECT_TRUE(init->arrow[1]->activeSelf());
  EXPECT_FALSE(init->arrow[0]->activeSelf());

  // Against the computer the arrow only ever points at the player's own die.
  StartMatch(GC::PLAY_WITH_COMPUTER);
  Play(2);
  ASSERT_EQ(GameController::playerTurn, 1);
  for (Element* arrow : init->arrow) EXPECT_FALSE(arrow->activeSelf());
  EXPECT_FALSE(Die(1).canClick);
  // The generous limit leaves room for three computer seats and their extra turns.
  ASSERT_TRUE(app.RunUntil([] { return GameController::playerTurn == 0; }, 5000));
  EXPECT_TRUE(init->arrow[0]->activeSelf());
}

TEST_F(TurnTest, TheTimeOutTurnChangePassesTheTurnWithoutTheSixAndWatchesTheNewDie) {
  StartMatch(GC::PLAY_WITH_COMPUTER);
  // Sets up by hand a seat that rolled a six and then left its move untaken.
  Die(0).diceValue = 6;
  PlayerActivation::canMoveMarker = true;
  Die(0).canClick = false;
  float idle = 0;
  // The bound of 25 ends the loop with a failed check, not a hang, if the turn never changes.
  while (GameController::playerTurn == 0 && idle < 25) {
    controller->ChangeTurnIfTimeExceeds();
    app.Frames(1);
    idle += app.frameSeconds;
  }
  EXPECT_NEAR(idle, 20, 0.1);
  EXPECT_EQ(GameController::playerTurn, 1) << "the six does not keep the turn";
  EXPECT_EQ(Die(0).diceValue, 1);
  EXPECT_EQ(GameController::timeToChangeTurn_ifNotTaken, 0);
  EXPECT_EQ(controller->dice, &Die(1));
  ASSERT_TRUE(app.RunUntil([&] { return Die(1).rolling(); }, 5)) << "the computer rolls its own die";
  // A pending capture still gives the same seat another turn.
  StartMatch(GC::LOCAL_MULTIPLAYER);
  // The flag sits on the captured token, here seat 2's, and calling the turn change directly skips
  // the 20 second wait.
  Token(2, 3).markerKilled = true;
  controller->setTurnAfterTimeOut();
  EXPECT_EQ(GameController::playerTurn, 0);
}

}  // namespace
}  // namespace velmora::testing

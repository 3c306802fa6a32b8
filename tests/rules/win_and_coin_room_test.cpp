// Tokens reaching home, the win test, and the state machine's coin-room hooks: the network
// gate on seat 0's die, the remote seat's roll and token, and the four-seat hand-over.
#include <gtest/gtest.h>

#include "rules/match_fixture.h"

namespace velmora::testing {
namespace {

class HomeTest : public MatchFixture {};

TEST_F(HomeTest, ATokenReachingHomeLeavesTheBoardForItsHomeSlotAndEarnsAnotherRoll) {
  StartMatch(GC::LOCAL_MULTIPLAYER);
  Play(1);
  Play(1);
  ASSERT_EQ(GameController::playerTurn, 2);
  Place(2, 1, 53);
  Roll(3);
  // Box 56 is counted when the last step starts: it is finished while that step still glides.
  ASSERT_TRUE(app.RunUntil([&] { return Token(2, 1).boxCount == 57; }, 200));
  EXPECT_TRUE(Token(2, 1).isMoving);
  const Marker& m = Token(2, 1);
  EXPECT_GE(m.temp_boxCount, 8);  // 2 * 2 * (1 + 1) + a draw from 0 to 9999
  EXPECT_LE(m.temp_boxCount, 8 + 9999);
  EXPECT_GE(Quarter(2, 1), 4);  // 2 * (1 + 1) + a draw
  EXPECT_LE(Quarter(2, 1), 4 + 9999);
  EXPECT_FALSE(m.isOpen);
  EXPECT_TRUE(m.markerPassed);
  EXPECT_FALSE(m.image()->enabled);
  EXPECT_EQ(m.image()->color.a, 0);
  EXPECT_EQ(m.element().localScale, (Vec2{0, 0}));
  const Image* slot = init->markerHome[2][1]->Get<Image>();
  EXPECT_EQ(slot->color.a, 1);
  EXPECT_EQ(slot->sprite.texture, m.image()->sprite.texture);
  EXPECT_EQ(app.audio().startsOf("marker_clear"), 1);
  RunUntilNextRoll();
  EXPECT_EQ(GameController::playerTurn, 2);
  EXPECT_FALSE(m.markerHomed);
  EXPECT_EQ(m.boxCount, 57) << "a finished token stays finished";
}

// A finished token is scaled to nothing and stays in the tree: it must not take the taps meant
// for what lies under it, its own seat's die first of all.
TEST_F(HomeTest, AfterAHomeArrivalTheDieTakesATapAtItsPlaceOnTheScreenForEverySeat) {
  struct Case {
    const std::string& mode;
    int seat;
  };
  for (const Case& c : {Case{GC::LOCAL_MULTIPLAYER, 0}, Case{GC::LOCAL_MULTIPLAYER, 1}, Case{GC::LOCAL_MULTIPLAYER, 2},
                        Case{GC::LOCAL_MULTIPLAYER, 3}, Case{GC::PLAY_WITH_COMPUTER, 0}}) {
    const int seat = c.seat;
    SCOPED_TRACE(c.mode + ", seat " + std::to_string(seat));
    StartMatch(c.mode, 4);
    GameController::playerTurn = seat;
    controller->dice = &Die(seat);
    Die(0).canClick = false;
    Die(seat).canClick = true;
    Place(seat, 0, 50);
    Roll(6);
    ASSERT_TRUE(app.Tap(Token(seat, 0).element().name())) << app.lastTapRefusal();
    RunUntilNextRoll();
    ASSERT_EQ(Token(seat, 0).boxCount, 57);
    ASSERT_EQ(GameController::playerTurn, seat) << "home earns another roll";
    for (int s = 0; s < 4; ++s)
      EXPECT_TRUE(app.Reaches(Die(s).element().name())) << "die of seat " << s << " is covered";
    const long rolls = Dice::rollsStarted;
    ASSERT_TRUE(app.Tap(Die(seat).element().name())) << app.lastTapRefusal();
    app.Frames(1);
    EXPECT_EQ(Dice::rollsStarted, rolls + 1);
    EXPECT_TRUE(Die(seat).rolling());
  }
}

TEST_F(HomeTest, TheMatchIsWonWithTheFourthTokenHomeAndNothingMovesAfterwards) {
  StartMatch(GC::LOCAL_MULTIPLAYER, 2);
  for (int t = 0; t < 3; ++t) Token(0, t).boxCount = 57;
  Place(0, 3, 53);
  EXPECT_FALSE(checkWin->Check_Win());
  Play(3);
  EXPECT_FALSE(GameController::gameRunning);
  EXPECT_EQ(State(), GC::CHANGE_PLAYER);
  EXPECT_EQ(CheckWin::playerWon, "Player 1");
  const long rolls = Dice::rollsStarted;
  app.Frames(120);
  EXPECT_EQ(State(), GC::CHANGE_PLAYER);
  EXPECT_EQ(Dice::rollsStarted, rolls);
  EXPECT_FALSE(app.Tap(Die(0).element().name()) && Die(0).isClicked);
}

class CoinRoomTest : public MatchFixture {};

TEST_F(CoinRoomTest, TheDieTapOfSeatZeroWaitsForTheNetwork) {
  StartMatch(GC::ONLINE_MULTIPLAYER, 4);
  Die(0).canClick = true;  // the coin room activates no die by itself
  ASSERT_TRUE(app.Tap(Die(0).element().name()));
  app.Frames(10);
  EXPECT_EQ(Dice::rollsStarted, 0);
  EXPECT_EQ(State(), GC::DICE_ROLL);
  GameController::isNetworkAvaiable = true;
  app.Frames(1);
  EXPECT_EQ(Dice::rollsStarted, 1);
  EXPECT_EQ(State(), GC::MARKER_SELECT);
}

TEST_F(CoinRoomTest, InAFourSeatRoomTheEndOfSeatZerosTurnWaitsForTheTurnTimer) {
  StartMatch(GC::ONLINE_MULTIPLAYER, 4);
  GameController::isNetworkAvaiable = true;
  GameInitializer::fillAmount = 0.3f;
  Die(0).canClick = true;
  Roll(2);
  app.Frames(30);
  EXPECT_EQ(State(), GC::CHANGE_PLAYER);
  EXPECT_TRUE(GameController::checkChangeTurn);
  EXPECT_EQ(GameController::playerTurn, 0);
  EXPECT_FLOAT_EQ(GameInitializer::fillAmount, 0.92f);
}

TEST_F(CoinRoomTest, ARemoteSeatRollsWhenTheServiceAsksAndMovesTheTokenItNames) {
  StartMatch(GC::ONLINE_MULTIPLAYER, 2);
  GameController::isNetworkAvaiable = true;
  Die(0).canClick = true;
  Play(2);
  ASSERT_EQ(GameController::playerTurn, 2);
  app.Frames(20);
  EXPECT_EQ(Dice::rollsStarted, 1) << "the remote seat waits to be asked";
  GameController::onlineMultiplayer_diceRoll = true;
  controller->markerNo_AI = 2;
  Roll(6);
  EXPECT_FALSE(GameController::onlineMultiplayer_diceRoll);
  RunUntilNextRoll();
  EXPECT_EQ(Token(2, 2).boxCount, 0);
  EXPECT_EQ(Token(2, 0).boxCount, -1);
  EXPECT_FALSE(Token(2, 0).isOpen) << "no token of the remote seat is left open in its yard";
  EXPECT_TRUE(init->arrow[2]->activeSelf()) << "the arrow marks remote turns too";
}

TEST_F(CoinRoomTest, ANamedTokenThatCannotMoveStaysInItsYardAndTheTurnGoesOn) {
  StartMatch(GC::ONLINE_MULTIPLAYER, 2);
  GameController::isNetworkAvaiable = true;
  Die(0).canClick = true;
  Play(2);
  ASSERT_EQ(GameController::playerTurn, 2);
  Place(2, 0, 20);
  const Vec2 yard = Token(2, 1).element().localPosition;
  GameController::onlineMultiplayer_diceRoll = true;
  controller->markerNo_AI = 1;  // in its yard, and the roll is no six
  Roll(4);
  RunUntilNextRoll();
  EXPECT_EQ(Token(2, 1).boxCount, -1);
  EXPECT_FALSE(Token(2, 1).isOpen);
  EXPECT_TRUE(Near(Token(2, 1).element().localPosition, yard));
  EXPECT_EQ(Token(2, 1).element().localScale, (Vec2{1, 1}));
  EXPECT_EQ(Token(2, 0).boxCount, 20);
  EXPECT_EQ(GameController::playerTurn, 0);
}

}  // namespace
}  // namespace velmora::testing

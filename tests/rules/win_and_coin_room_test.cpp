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

TEST_F(CoinRoomTest, TheHandOverWaitsForTheServicesNextSeatInEveryRoomSize) {
  // The service names the next seat; until it does the turn stays, and then it goes there,
  // seat 0's turn in a four-seat room included.
  for (int seats : {2, 4}) {
    SCOPED_TRACE(seats);
    StartMatch(GC::ONLINE_MULTIPLAYER, seats);
    GameController::isNetworkAvaiable = true;
    GameInitializer::fillAmount = 0.3f;
    Die(0).canClick = true;
    Roll(2);
    app.Frames(30);
    EXPECT_EQ(State(), GC::CHANGE_PLAYER);
    EXPECT_FALSE(GameController::checkChangeTurn);
    EXPECT_EQ(GameController::playerTurn, 0);
    GameController::coinRoomNextSeat = seats == 2 ? 2 : 1;
    app.Frames(1);
    EXPECT_EQ(State(), GC::DICE_ROLL);
    EXPECT_EQ(GameController::playerTurn, seats == 2 ? 2 : 1);
    EXPECT_EQ(GameController::coinRoomNextSeat, -1) << "each word of the service serves one hand-over";
    EXPECT_FLOAT_EQ(GameInitializer::fillAmount, 0.92f);
  }
}

TEST_F(CoinRoomTest, TheServicesNextSeatHoldsWhereTheRulesHereWouldGiveAnExtraTurn) {
  StartMatch(GC::ONLINE_MULTIPLAYER, 4);
  GameController::isNetworkAvaiable = true;
  Place(0, 0, 10);
  Die(0).canClick = true;
  GameController::coinRoomNextSeat = 1;
  Play(6, 0);  // a six here would roll again
  EXPECT_EQ(GameController::playerTurn, 1);
  EXPECT_FALSE(Die(0).canClick) << "seat 0's die is not left tappable on another seat's turn";
  EXPECT_TRUE(init->arrow[1]->activeSelf());
}

TEST_F(CoinRoomTest, ARemoteSeatRollsWhenTheServiceAsksAndMovesTheTokenItNames) {
  StartMatch(GC::ONLINE_MULTIPLAYER, 2);
  GameController::isNetworkAvaiable = true;
  Die(0).canClick = true;
  GameController::coinRoomNextSeat = 2;
  Play(2);
  ASSERT_EQ(GameController::playerTurn, 2);
  app.Frames(20);
  EXPECT_EQ(Dice::rollsStarted, 1) << "the remote seat waits to be asked";
  GameController::onlineMultiplayer_diceRoll = true;
  Die(2).serverValue = 6;
  controller->markerNo_AI = 2;
  GameController::coinRoomNextSeat = 2;
  app.Frames(1);
  ASSERT_TRUE(Die(2).rolling());
  ASSERT_TRUE(app.RunUntil([&] { return !Die(2).rolling(); }, 200));
  EXPECT_EQ(Die(2).diceValue, 6) << "the die shows the service's value";
  EXPECT_FALSE(GameController::onlineMultiplayer_diceRoll);
  RunUntilNextRoll();
  EXPECT_EQ(Token(2, 2).boxCount, 0);
  EXPECT_EQ(Token(2, 0).boxCount, -1);
  EXPECT_FALSE(Token(2, 0).isOpen) << "no token of the remote seat is left open in its yard";
  EXPECT_TRUE(init->arrow[2]->activeSelf()) << "the arrow marks remote turns too";
}

TEST_F(CoinRoomTest, ARemoteSeatsTokensMoveOnlyAsTheRollLetsThem) {
  // A yard token on a roll that is no six, and a token that would run past home: neither
  // moves, whatever is named, and the turn goes on.
  struct Case { int box; int roll; };
  for (const Case c : {Case{-1, 4}, Case{54, 5}}) {
    SCOPED_TRACE(c.box);
    StartMatch(GC::ONLINE_MULTIPLAYER, 2);
    GameController::isNetworkAvaiable = true;
    Die(0).canClick = true;
    GameController::coinRoomNextSeat = 2;
    Play(2);
    ASSERT_EQ(GameController::playerTurn, 2);
    Place(2, 0, 20);
    if (c.box >= 0) Place(2, 1, c.box);
    const Vec2 before = Token(2, 1).element().localPosition;
    GameController::onlineMultiplayer_diceRoll = true;
    Die(2).serverValue = c.roll;
    controller->markerNo_AI = 1;
    GameController::coinRoomNextSeat = 0;
    app.Frames(1);
    ASSERT_TRUE(app.RunUntil([&] { return !Die(2).rolling(); }, 200));
    RunUntilNextRoll();
    EXPECT_EQ(Token(2, 1).boxCount, c.box);
    EXPECT_EQ(Token(2, 1).isOpen, c.box >= 0);
    EXPECT_TRUE(Near(Token(2, 1).element().localPosition, before));
    EXPECT_EQ(Token(2, 0).boxCount, 20);
    EXPECT_EQ(GameController::playerTurn, 0);
  }
}

TEST_F(CoinRoomTest, NothingHereDrawsACoinRoomRoll) {
  StartMatch(GC::ONLINE_MULTIPLAYER, 2);
  Random before = app.random();  // the generator as it stands
  Die(2).diceValue = 3;
  Die(2).RollDice();
  EXPECT_EQ(Die(2).diceValue, 3) << "without the service's value the die keeps what it showed";
  Die(2).serverValue = 5;
  Die(2).RollDice();
  EXPECT_EQ(Die(2).diceValue, 5);
  EXPECT_EQ(Die(2).serverValue, 0) << "a value serves one roll";
  EXPECT_EQ(app.random().Range(0, 1 << 30), before.Range(0, 1 << 30)) << "the generator was not drawn from";
}

}  // namespace
}  // namespace velmora::testing

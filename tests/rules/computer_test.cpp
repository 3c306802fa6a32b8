// The computer's choice of token: its rules in order, each looking only at tokens that can move
// with the roll, the fall-back to the first movable token, and the opponents it watches.
#include <gtest/gtest.h>

#include <set>

#include "rules/match_fixture.h"

namespace velmora::testing {
namespace {

class ComputerTest : public MatchFixture {
 protected:
  void SetUp() override { StartMatch(GC::PLAY_WITH_COMPUTER); }
  int Choose(int seat, int d) {
    Die(seat).diceValue = d;
    return ai->ChooseBestMove(seat);
  }
  std::set<int> Choices(int seat, int d, int tries = 200) {
    std::set<int> seen;
    for (int i = 0; i < tries; ++i) seen.insert(Choose(seat, d));
    return seen;
  }
};

TEST_F(ComputerTest, ASixWithEveryTokenInTheYardTakesAnyOfThemButNeverAFinishedOne) {
  EXPECT_EQ(Choices(1, 6), (std::set<int>{0, 1, 2, 3}));
  Token(1, 2).boxCount = 57;  // finished: not open, not movable
  EXPECT_EQ(Choices(1, 6), (std::set<int>{0, 1, 3}));
}

TEST_F(ComputerTest, ACaptureComesFirstEvenOnAStartSquareWhereItCapturesNothing) {
  Place(1, 0, 20);
  Place(1, 1, 10);  // offset 10 of quarter 1; three steps wrap to offset 0 of quarter 0
  Place(0, 0, 0);   // seat 0 on its start square: offset 0 of quarter 0
  EXPECT_EQ(Choose(1, 3), 1);
}

TEST_F(ComputerTest, AnOwnTokenWithAnOpponentOneToFiveSquaresBehindEscapes) {
  struct Case {
    const char* what;
    int ownBox, opponentBox, expected;
  } cases[] = {
      {"three behind: it runs", 5, 41, 1},
      {"six behind: not seen, the random rule decides", 6, 39, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartMatch(GC::PLAY_WITH_COMPUTER);
    Place(1, 0, 30);
    Place(1, 1, c.ownBox);
    Token(1, 1).markerPassed = true;  // the random rule could only take token 0
    Place(0, 0, c.opponentBox);
    EXPECT_EQ(Choose(1, 1), c.expected);
  }
}

TEST_F(ComputerTest, ThenASafeSquareThenTheExactRollHomeThenANewToken) {
  struct Case {
    const char* what;
    int box0, box1, d, expected;  // box -1 = in the yard
  } cases[] = {
      {"a move onto an offset-8 square", 4, 30, 4, 0},
      {"a move onto a start square", 9, 30, 4, 0},
      {"the exact roll home", 50, 30, 6, 0},
      {"a new token on a six", 31, -1, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartMatch(GC::PLAY_WITH_COMPUTER);
    Place(1, 0, c.box0);
    if (c.box1 >= 0) Place(1, 1, c.box1);
    EXPECT_EQ(Choose(1, c.d), c.expected);
  }
}

TEST_F(ComputerTest, OtherwiseAnyTokenItBroughtOutItselfAndFinallyTheFirstThatCanMove) {
  Place(1, 0, 30);
  Place(1, 1, 32);
  Place(1, 2, 35);
  Token(1, 1).markerPassed = true;
  EXPECT_EQ(Choices(1, 1), (std::set<int>{0, 2}));
  // Every open token counted as brought out by someone else: no rule picks one.
  Token(1, 0).markerPassed = Token(1, 2).markerPassed = true;
  Token(1, 0).isOpen = false;
  Token(1, 0).boxCount = -1;
  EXPECT_EQ(Choose(1, 1), 1);
}

TEST_F(ComputerTest, ATokenThatCannotMoveIsNeverChosen) {
  Place(1, 0, 54);  // offset 2: a six would end on offset 8, but 54 + 6 is past home
  EXPECT_EQ(Choose(1, 6), 1);
  for (int t = 1; t < 4; ++t) Token(1, t).boxCount = 57;
  EXPECT_EQ(Choose(1, 6), -1) << "nothing can move";
  EXPECT_EQ(Choose(1, 2), 0);
}

TEST_F(ComputerTest, InATwoSeatMatchOnlyThePlayersTokensArePreyOrThreat) {
  struct Case {
    const char* what;
    int seat, box, expected;
  } cases[] = {{"a token of the empty seat 1", 1, 44, 1}, {"the player's token", 0, 31, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartMatch(GC::PLAY_WITH_COMPUTER, 2);
    Place(2, 0, 2);  // three steps: offset 5 of quarter 2
    Token(2, 0).markerPassed = true;
    Place(2, 1, 20);
    Place(c.seat, 0, c.box);  // offset 5 of quarter 2 on its own path
    EXPECT_EQ(Choose(2, 3), c.expected);
  }
}

TEST_F(ComputerTest, TheComputersChoiceIsTheTokenThatMoves) {
  Play(1);  // seat 0 cannot move
  ASSERT_EQ(GameController::playerTurn, 1);
  Place(1, 0, 20);
  Place(1, 1, 10);
  Place(0, 0, 0);
  Roll(3);
  RunUntilNextRoll();
  EXPECT_EQ(Token(1, 1).boxCount, 13);
  EXPECT_EQ(Token(1, 0).boxCount, 20);
  EXPECT_EQ(Token(0, 0).boxCount, 0) << "a start square is safe";
  EXPECT_EQ(GameController::playerTurn, 2);
}

TEST_F(ComputerTest, AnExpertSeatReadsTheBoardAndTakesTheCaptureThatCostsMost) {
  // Token 0 can capture seat 0's token that has just come out, token 1 seat 2's token nine
  // squares from its home column. The rule list looks at seat 0 first; the Expert weighs them.
  Place(1, 0, 10);
  Place(1, 1, 28);
  Place(0, 0, 1);
  Place(2, 0, 45);
  Token(2, 1).boxCount = 57;  // finished
  LudoPosition expected = StartPosition(4);
  expected.toMove = 1;
  expected.box[1][0] = 10;
  expected.box[1][1] = 28;
  expected.box[0][0] = 1;
  expected.box[2][0] = 45;
  expected.box[2][1] = 57;
  EXPECT_EQ(AI::ReadPosition(*init, 1), expected) << Describe(AI::ReadPosition(*init, 1));

  EXPECT_EQ(Choose(1, 4), 0) << "Classic";
  AI::seatLevel[1] = AI::kExpert;
  EXPECT_EQ(Choose(1, 4), 1) << "Expert";
  EXPECT_FALSE(AI::IsExpert(2)) << "every seat has its own level";
}

TEST_F(ComputerTest, AnExpertSeatsChoiceIsTheTokenThatMovesInTheScene) {
  AI::seatLevel[1] = AI::kExpert;
  Play(1);  // seat 0 cannot move
  ASSERT_EQ(GameController::playerTurn, 1);
  Place(1, 0, 10);
  Place(1, 1, 28);
  Place(0, 0, 1);
  Place(2, 0, 45);
  Roll(4);
  RunUntilNextRoll();
  EXPECT_EQ(Token(1, 1).boxCount, 32);
  EXPECT_EQ(Token(2, 0).boxCount, -1) << "captured";
  EXPECT_EQ(Token(0, 0).boxCount, 1);
  EXPECT_EQ(GameController::playerTurn, 1) << "the capture earns another roll";
}

}  // namespace
}  // namespace velmora::testing

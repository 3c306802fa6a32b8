// The Ludo position model on positions that matter: the exact roll home, captures on the shared
// loop and none on safe squares or in the home column, leaving the yard on a six, a roll that
// moves nothing, the extra turns and the turn order.
#include "rules/ludo_position.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace velmora::testing {
namespace {

// A position from a few placed tokens: {seat, token, box}; the others stay in their yards.
struct Placed {
  // A box counts steps along the seat's own path: -1 is the yard, 0 the start square, 1 to 50 the
  // rest of the loop, 51 to 55 the home column and 57 a finished token.
  int seat, token, box;
};
LudoPosition Position(int players, int toMove, std::initializer_list<Placed> tokens) {
  // Only toMove and the listed boxes are set here. winner and extraTurns keep what StartPosition
  // gives them, so a case that needs other values assigns them afterwards, even when all four
  // tokens are at 57.
  LudoPosition pos = StartPosition(players);
  pos.toMove = static_cast<int8_t>(toMove);
  for (const Placed& p : tokens) pos.box[p.seat][p.token] = static_cast<int8_t>(p.box);
  return pos;
}

// Copies just the first count entries, in the order LegalMoves wrote them. The comparisons below
// are between vectors, so that order matters as well as the tokens.
std::vector<int> Tokens(const LudoMoves& moves) { return {moves.token.begin(), moves.token.begin() + moves.count}; }
// Bit t of the mask stands for token t. Reading the bits upwards gives an ascending list, so it
// can be compared directly with the list form: mask 5 becomes {0, 2}.
std::vector<int> Tokens(unsigned mask) {
  std::vector<int> tokens;
  for (int t = 0; t < 4; ++t)
    if ((mask >> t) & 1) tokens.push_back(t);
  return tokens;
}

// The values checked here fit one formula: seats 0, 1, 2 and 3 start on squares 0, 39, 26 and 13,
// and a box from 0 to 50 is added to that, modulo 52.
TEST(LudoPosition, TheSquaresOfTheLoop) {
  // Every seat's start square is a quarter on from the seat after it in turn order.
  EXPECT_EQ(LoopSquare(0, 13), LoopSquare(3, 0));
  EXPECT_EQ(LoopSquare(0, 26), LoopSquare(2, 0));
  EXPECT_EQ(LoopSquare(0, 39), LoopSquare(1, 0));
  EXPECT_EQ(LoopSquare(1, 13), LoopSquare(0, 0));
  // Seat 2 starts on square 26, and 26 + 50 = 76 wraps past 52 to 24.
  EXPECT_EQ(LoopSquare(2, 50), 24);  // the square before its home column
  EXPECT_EQ(LoopSquare(2, 51), -1);  // the home column is no loop square
  EXPECT_EQ(LoopSquare(2, -1), -1);
  // Boxes 0 and 8 of the four seats give eight different safe squares. Box 7 guards against a safe
  // square being placed one step early.
  for (int seat = 0; seat < 4; ++seat) {
    EXPECT_TRUE(IsSafeSquare(LoopSquare(seat, 0)));
    EXPECT_TRUE(IsSafeSquare(LoopSquare(seat, 8)));
    EXPECT_FALSE(IsSafeSquare(LoopSquare(seat, 7)));
  }
}

TEST(LudoPosition, LegalMovesOfARoll) {
  struct Case {
    const char* what;
    LudoPosition pos;
    int roll;
    std::vector<int> tokens;
  } cases[] = {
      {"all in the yard, a six: any of them", Position(4, 1, {}), 6, {0, 1, 2, 3}},
      {"all in the yard, a five: nothing", Position(4, 1, {}), 5, {}},
      {"a six takes a yard token or one on the board", Position(4, 0, {{0, 2, 30}}), 6, {0, 1, 2, 3}},
      {"box 53: a three goes home", Position(4, 0, {{0, 0, 53}, {0, 1, 57}, {0, 2, 57}, {0, 3, 57}}), 3, {0}},
      {"box 53: a four would pass home", Position(4, 0, {{0, 0, 53}, {0, 1, 57}, {0, 2, 57}, {0, 3, 57}}), 4, {}},
      {"finished tokens never move, not even on a six",
       Position(4, 2, {{2, 0, 57}, {2, 1, 55}, {2, 2, 57}, {2, 3, 57}}), 6, {}},
      {"only the seat to move", Position(2, 2, {{0, 0, 10}}), 3, {}},
      {"no die shows a seven", Position(4, 0, {{0, 0, 10}}), 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The expected tokens must be written in ascending order, since both forms are compared as
    // vectors.
    EXPECT_EQ(Tokens(LegalMoves(c.pos, c.roll)), c.tokens);
    EXPECT_EQ(Tokens(LegalTokens(c.pos, c.roll)), c.tokens);
  }
  // Box 10 with a three would be an ordinary legal move, so only the winner field can empty the
  // mask here.
  LudoPosition won = Position(4, 0, {{0, 0, 10}});
  won.winner = 1;
  EXPECT_EQ(LegalTokens(won, 3), 0u);
  // Any box count a byte holds, any roll: the mask says what the list says.
  for (int box = -128; box < 128; ++box)
    for (int roll = 0; roll <= 7; ++roll) {
      // The loops cover all 256 values of an int8_t and also rolls 0 and 7, which lie just outside
      // a die. The seat's other three tokens stay in the yard, so a six has them to consider too.
      const LudoPosition pos = Position(4, 3, {{3, 2, box}});
      ASSERT_EQ(Tokens(LegalTokens(pos, roll)), Tokens(LegalMoves(pos, roll))) << "box " << box << ", roll " << roll;
    }
}

TEST(LudoPosition, WhatAMoveDoes) {
  struct Case {
    const char* what;
    LudoPosition pos;
    LudoMove move;
    LudoPosition after;  // toMove and extraTurns included
    int captured;
    bool home;
  } cases[] = {
      {"a six out of the yard stops on the start square and rolls again", Position(4, 1, {}), {2, 6},
       Position(4, 1, {{1, 2, 0}}), 0, false},
      {"an ordinary move hands the turn on", Position(4, 1, {{1, 0, 4}}), {0, 3}, Position(4, 2, {{1, 0, 7}}), 0,
       false},
      {"the exact roll home finishes the token and earns another roll", Position(4, 3, {{3, 1, 53}}), {1, 3},
       Position(4, 3, {{3, 1, 57}}), 0, true},
      {"a capture on the shared loop sends the token back to its yard", Position(4, 0, {{0, 0, 10}, {1, 3, 27}}),
       {0, 4}, Position(4, 0, {{0, 0, 14}}), 1, false},
      {"a stack of one seat is captured whole; each capture after the first is an extra turn still to play",
       [] {
         // Seat 2 goes from box 1 to 6, which is square 26 + 6 = 32. Seat 3's four tokens on box
         // 19 stand on the same square, 13 + 19 = 32.
         LudoPosition p = Position(4, 2, {{2, 0, 1}, {3, 0, 19}, {3, 1, 19}, {3, 2, 19}, {3, 3, 19}});
         return p;
       }(),
       {0, 5},
       [] {
         LudoPosition p = Position(4, 2, {{2, 0, 6}});
         // Four captures earn four rolls. Seat 2 staying on move accounts for the first, and
         // extraTurns holds the other three.
         p.extraTurns = 3;
         return p;
       }(),
       4, false},
      {"tokens of two seats on one square are both captured", Position(4, 0, {{0, 0, 20}, {1, 0, 35}, {2, 1, 48}}),
       {0, 2}, [] {
         // Box 22 of seat 0 is square 22. Seat 1's box 35 (39 + 35 - 52) and seat 2's box 48 (26 +
         // 48 - 52) are there as well.
         LudoPosition p = Position(4, 0, {{0, 0, 22}});
         p.extraTurns = 1;
         return p;
       }(),
       2, false},
      {"no capture on another seat's start square", Position(4, 0, {{0, 0, 10}, {3, 0, 0}}), {0, 3},
       Position(4, 1, {{0, 0, 13}, {3, 0, 0}}), 0, false},
      {"no capture on the ninth square of a quarter", Position(4, 0, {{0, 0, 5}, {1, 0, 21}}), {0, 3},
       Position(4, 1, {{0, 0, 8}, {1, 0, 21}}), 0, false},
      {"a token entering its home column captures nothing where the loop would go on",
       Position(4, 1, {{1, 0, 47}, {2, 0, 12}}), {0, 4}, Position(4, 2, {{1, 0, 51}, {2, 0, 12}}), 0, false},
      {"own tokens share any square", Position(4, 0, {{0, 0, 3}, {0, 1, 7}}), {0, 4},
       Position(4, 1, {{0, 0, 7}, {0, 1, 7}}), 0, false},
      {"a six that captures gives one extra turn, not two", Position(4, 0, {{0, 0, 10}, {1, 3, 29}}), {0, 6},
       Position(4, 0, {{0, 0, 16}}), 1, false},
      {"a token that may not move is a pass", Position(4, 1, {{1, 0, 54}}), {0, 3}, Position(4, 2, {{1, 0, 54}}), 0,
       false},
      {"a roll that moves nothing still plays an extra turn earned before",
       [] {
         LudoPosition p = Position(4, 1, {{1, 0, 54}});
         // The owed roll is spent by this pass: the expected position keeps seat 1 on move but no
         // longer carries the 1.
         p.extraTurns = 1;
         return p;
       }(),
       {-1, 2}, Position(4, 1, {{1, 0, 54}}), 0, false},
      {"a six that moves nothing hands the turn on", Position(4, 1, {{1, 0, 54}}), {-1, 6},
       Position(4, 2, {{1, 0, 54}}), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LudoOutcome out = Apply(c.pos, c.move);
    // Compares the whole position, so a change to a token that should have stayed put fails the
    // case too.
    EXPECT_EQ(out.next, c.after) << Describe(out.next) << "\n  instead of " << Describe(c.after);
    EXPECT_EQ(out.captured, c.captured);
    EXPECT_EQ(out.reachedHome, c.home);
    EXPECT_EQ(out.nextSeat, c.after.toMove);
    // None of these cases ends a match, so the same seat staying on move means exactly that it has
    // an extra turn. A win breaks that link, as the test of the fourth token shows.
    EXPECT_EQ(out.extraTurn, c.after.toMove == c.pos.toMove);
  }
}

TEST(LudoPosition, TurnOrderForEachSeatCount) {
  // With two players the seats in use are 0 and 2, facing each other, so the turn skips 1 and 3.
  // With three, seat 3 is left out.
  EXPECT_EQ(NextSeatInTurn(0, 2), 2);
  EXPECT_EQ(NextSeatInTurn(2, 2), 0);
  EXPECT_EQ(NextSeatInTurn(2, 3), 0);
  EXPECT_EQ(NextSeatInTurn(1, 3), 2);
  EXPECT_EQ(NextSeatInTurn(3, 4), 0);
  // A roll that moves nothing passes the turn the same way.
  EXPECT_EQ(Apply(StartPosition(2), {-1, 4}).nextSeat, 2);
  // Token -1 tells Apply that nothing moves. Seat 2 is the last of three, so the turn wraps to 0
  // instead of going to the empty seat 3.
  EXPECT_EQ(Apply(Position(3, 2, {}), {-1, 4}).nextSeat, 0);
}

TEST(LudoPosition, TheFourthTokenHomeWinsAndNobodyRollsAgain) {
  // Box 50 plus six counts to 56, the exact roll home, which is stored as 57.
  LudoPosition pos = Position(2, 2, {{2, 0, 57}, {2, 1, 57}, {2, 2, 50}, {2, 3, 57}, {0, 0, 30}});
  const LudoOutcome out = Apply(pos, {2, 6});
  EXPECT_EQ(out.winner, 2);
  EXPECT_EQ(out.next.winner, 2);
  // The turn stays with the winner although no roll follows, so nextSeat alone does not mean
  // another roll; extraTurn has to be read with it.
  EXPECT_EQ(out.nextSeat, 2);
  EXPECT_FALSE(out.extraTurn);
  EXPECT_EQ(LegalMoves(out.next, 6).count, 0);
  // A finished match stays as it is.
  EXPECT_EQ(Apply(out.next, {0, 1}).next, out.next);
}

// Whole random matches on the model alone: every move keeps the tokens on their paths, never
// two seats' tokens on one ordinary loop square, and every match ends with a winner.
TEST(LudoPosition, RandomMatchesKeepTheBoardSound) {
  // The fixed seed repeats the same matches on each run with a given standard library, so a
  // failure can be reproduced.
  std::mt19937 random(42);
  for (int players : {2, 3, 4}) {
    for (int match = 0; match < 200; ++match) {
      LudoPosition pos = StartPosition(players);
      int rolls = 0;
      // The cap turns a match that never finishes into a failure of the winner check after the
      // loop, not a test that hangs.
      while (pos.winner < 0 && rolls < 20000) {
        const int roll = std::uniform_int_distribution<int>(1, 6)(random);
        const LudoMoves moves = LegalMoves(pos, roll);
        ASSERT_EQ(Tokens(LegalTokens(pos, roll)), Tokens(moves)) << Describe(pos) << ", roll " << roll;
        // The distribution must not be built for an empty list, as its upper bound of -1 would lie
        // below its lower bound. Hence -1 is chosen directly when nothing can move.
        const int token = moves.count ? moves.token[std::uniform_int_distribution<int>(0, moves.count - 1)(random)] : -1;
        pos = Apply(pos, {static_cast<int8_t>(token), static_cast<int8_t>(roll)}).next;
        ++rolls;
        // Rebuilt after each roll: the seat found on each loop square so far, or -1 for none.
        int owner[52];
        std::fill(std::begin(owner), std::end(owner), -1);
        for (int s = 0; s < 4; ++s) {
          for (int t = 0; t < 4; ++t) {
            const int b = pos.box[s][t];
            // 56 is left out on purpose, because a token that reaches home is stored as 57.
            ASSERT_TRUE(b == -1 || (b >= 0 && b <= 55) || b == 57) << Describe(pos);
            if (!SeatInPlay(s, players)) {
              ASSERT_EQ(b, -1);
            }
            const int q = LoopSquare(s, b);
            // Tokens off the loop have no square to index owner with, and safe squares may be
            // shared by several seats, so both are skipped.
            if (q < 0 || IsSafeSquare(q)) continue;
            // A second token of the same seat is accepted, since a seat may stack its own tokens.
            ASSERT_TRUE(owner[q] == -1 || owner[q] == s) << "two seats on square " << q << ": " << Describe(pos);
            owner[q] = s;
          }
        }
        // Also holds after the winning move, when the turn stays with the winner.
        ASSERT_TRUE(SeatInPlay(pos.toMove, players));
      }
      ASSERT_GE(pos.winner, 0) << "a match of " << players << " seats did not end";
    }
  }
}

}  // namespace
}  // namespace velmora::testing

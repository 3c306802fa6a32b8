// The Expert level on the position model: moves that a strong player would make, only moves
// the roll allows, and no seat favoured by where it sits.
#include "rules/expert.h"

#include <gtest/gtest.h>

#include <random>

namespace velmora::testing {
namespace {

struct Placed {
  int seat, token, box;
};
LudoPosition Position(int players, int toMove, std::initializer_list<Placed> tokens) {
  LudoPosition pos = StartPosition(players);
  pos.toMove = static_cast<int8_t>(toMove);
  for (const Placed& p : tokens) pos.box[p.seat][p.token] = static_cast<int8_t>(p.box);
  return pos;
}

// The same position with every seat moved one place on in turn order, which turns the board a
// quarter: the seat after each seat now stands where it stood.
LudoPosition Turned(const LudoPosition& pos) {
  LudoPosition out = pos;
  for (int s = 0; s < 4; ++s) out.box[(s + 1) % 4] = pos.box[s];
  out.toMove = static_cast<int8_t>((pos.toMove + 1) % 4);
  return out;
}

TEST(Expert, ChoosesWhatAStrongPlayerWould) {
  struct Case {
    const char* what;
    LudoPosition pos;
    int roll;
    int expected;
  } cases[] = {
      // Token 0 can send seat 2's token, nine squares from its home column, back to its yard;
      // token 1 could only capture seat 0's token that has just come out.
      {"the capture that costs the opponent most", Position(4, 1, {{1, 0, 28}, {1, 1, 10}, {0, 0, 1}, {2, 0, 45}}), 4,
       0},
      // Token 0 stands two squares in front of an opponent; three squares on is a safe square.
      {"out of reach onto a safe square", Position(4, 0, {{0, 0, 18}, {0, 1, 2}, {1, 0, 29}}), 3, 0},
      // Token 1 is in its home column already; token 0 is on the loop one square past an
      // opponent, and four squares on is a safe square.
      {"the token in danger, not the one already safe", Position(2, 2, {{2, 0, 30}, {2, 1, 51}, {0, 0, 3}}), 4, 0},
      {"a token home rather than one more square for another",
       Position(4, 3, {{3, 0, 54}, {3, 1, 5}, {3, 2, 57}, {3, 3, 57}}), 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int depth = 1; depth <= 3; ++depth) {
      SCOPED_TRACE("depth " + std::to_string(depth));
      EXPECT_EQ(ExpertChoice(c.pos, c.roll, {depth}), c.expected);
    }
  }
}

TEST(Expert, ATurnedBoardGetsTheTurnedChoiceAndValues) {
  std::mt19937 random(5);
  int checked = 0;
  for (int match = 0; match < 30; ++match) {
    LudoPosition pos = StartPosition(4);
    while (pos.winner < 0) {
      const int roll = std::uniform_int_distribution<int>(1, 6)(random);
      const int token = ExpertChoice(pos, roll, {2});
      const LudoPosition turned = Turned(pos);
      ASSERT_EQ(ExpertChoice(turned, roll, {2}), token) << Describe(pos);
      const SeatValues v = Evaluate(pos), w = Evaluate(turned);
      for (int s = 0; s < 4; ++s) ASSERT_NEAR(w[(s + 1) % 4], v[s], 1e-3f) << Describe(pos);
      pos = Apply(pos, {static_cast<int8_t>(token), static_cast<int8_t>(roll)}).next;
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST(Expert, PlaysOnlyWhatTheRollAllows) {
  std::mt19937 random(9);
  for (int players : {2, 3, 4}) {
    for (int match = 0; match < 20; ++match) {
      LudoPosition pos = StartPosition(players);
      while (pos.winner < 0) {
        const int roll = std::uniform_int_distribution<int>(1, 6)(random);
        const LudoMoves moves = LegalMoves(pos, roll);
        const int token = ExpertChoice(pos, roll, {1 + match % 3});
        if (moves.count == 0) {
          ASSERT_EQ(token, -1);
        } else {
          ASSERT_TRUE(token >= 0 && CanMove(pos, pos.toMove, token, roll)) << Describe(pos) << " roll " << roll;
        }
        pos = Apply(pos, {static_cast<int8_t>(token), static_cast<int8_t>(roll)}).next;
      }
    }
  }
}

TEST(Expert, AWonMatchIsWorthMoreThanAnyStanding) {
  const LudoPosition nearly = Position(2, 0, {{0, 0, 57}, {0, 1, 57}, {0, 2, 57}, {0, 3, 55}});
  LudoPosition won = nearly;
  won.box[0][3] = 57;
  won.winner = 0;
  EXPECT_GT(Evaluate(won)[0], Evaluate(nearly)[0]);
  EXPECT_LT(Evaluate(won)[2], Evaluate(nearly)[2]);
  EXPECT_GT(Evaluate(nearly)[0], 0.0f);
}

}  // namespace
}  // namespace velmora::testing

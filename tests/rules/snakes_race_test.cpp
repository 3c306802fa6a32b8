// The Snakes and Ladders race on the rules alone: the locked start, entering, the exact roll to
// square 100, ladders, snakes and the six that rolls again.
#include "rules/snakes_race.h"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

// Builds race positions by hand and passes them through Roll, which returns the next state, so
// each check compares one state before a roll with one after. At overwrites seat 0's token only,
// leaving the other seats as StartRace sets them. Boxes count from zero: box 0 is square 1, box 99
// is square 100, and -1 is off the board.
SnakesRace At(int box, bool unlocked = true, int players = 2) {
  SnakesRace race = StartRace(players);
  race.box[0] = static_cast<int8_t>(box);
  race.unlocked[0] = unlocked;
  return race;
}

TEST(SnakesRaceTest, OneRollTakesTheTokenAndTheTurnWhereTheRulesSay) {
  struct Case {
    const char* what;
    SnakesRace before;
    int roll;
    int box;       // seat 0's token after the roll
    int toMove;    // who rolls next
    // Stays -1 until a seat has won; on a winning roll toMove remains with the winner.
    int winner;
  } cases[] = {
      {"a locked token waits out a five", At(-1, false), 5, -1, 1, -1},
      {"the first six unlocks it in place and rolls again", At(-1, false), 6, -1, 0, -1},
      {"the next roll brings it onto the square of the roll", At(-1, true), 3, 2, 1, -1},
      {"entering with a one lands at the foot of the first ladder", At(-1, true), 1, 37, 1, -1},
      {"a roll that passes square 100 leaves it", At(96, true), 4, 96, 1, -1},
      {"the exact roll wins", At(96, true), 3, 99, 0, 0},
      {"the ladder from square 80 wins", At(75, true), 4, 99, 0, 0},
      {"a snake's head sends it to the tail", At(14, true), 2, 6, 1, -1},
      {"a six that ends on a snake's head rolls no more", At(47, true), 6, 33, 1, -1},
      {"a six up a ladder rolls again", At(21, true), 6, 83, 0, -1},
      {"a six that leaves room for another rolls again", At(87, true), 6, 93, 0, -1},
      {"a six that leaves no room for another rolls no more", At(89, true), 6, 95, 1, -1},
  };
  // The last two rows straddle the limit for another six: 87 + 6 = 93 leaves exactly 6 boxes to
  // 99, while 89 + 6 = 95 leaves 4.
  for (const Case& c : cases) {
    const SnakesRace after = Roll(c.before, c.roll);
    EXPECT_EQ(after.box[0], c.box) << c.what;
    EXPECT_EQ(after.toMove, c.toMove) << c.what;
    EXPECT_EQ(after.winner, c.winner) << c.what;
  }
}

TEST(SnakesRaceTest, TurnsGoRoundTheSeatsInPlayAndAFinishedRaceStands) {
  SnakesRace race = StartRace(3);
  // A 2 unlocks no token, so only the turn changes; the fourth roll checks the count after it
  // wraps from seat 2 to seat 0.
  for (int expected : {1, 2, 0, 1}) {
    race = Roll(race, 2);
    EXPECT_EQ(race.toMove, expected);
  }
  SnakesRace won = Roll(At(96, true, 3), 3);
  ASSERT_EQ(won.winner, 0);
  const SnakesRace after = Roll(won, 2);
  EXPECT_EQ(after.box, won.box);
  EXPECT_EQ(after.winner, 0);
}

}  // namespace
}  // namespace velmora::testing

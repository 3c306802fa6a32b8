// The Classic choice read straight off a position through its tables gives what the rules give
// on the board the scene would show: the same token and the same random draws, on whole
// matches and on positions no match reaches.
#include "rules/classic_choice.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace velmora::testing {
namespace {

// The rules' random picks, from a seeded sequence, with every range they asked for.
struct Draws {
  std::mt19937_64 rng;
  std::vector<int> asked;
  static int Draw(void* context, int n) {
    auto* d = static_cast<Draws*>(context);
    d->asked.push_back(n);
    return std::uniform_int_distribution<int>(0, n - 1)(d->rng);
  }
};

struct Choice {
  int token;
  std::vector<int> asked;
  friend bool operator==(const Choice&, const Choice&) = default;
};

Choice ByTheRules(const LudoPosition& pos, bool computer, const ClassicMemory& memory, int roll, uint64_t seed) {
  Draws draws{std::mt19937_64(seed), {}};
  const int token = ClassicChoice(ClassicBoardOf(pos, computer, memory), pos.toMove, roll, &Draws::Draw, &draws);
  return {token, draws.asked};
}

Choice ByTheTables(ClassicChooser& chooser, const LudoPosition& pos, bool computer, const ClassicMemory& memory,
                   int roll, uint64_t seed) {
  Draws draws{std::mt19937_64(seed), {}};
  const int token = chooser.Choose(pos, computer, memory, roll, &Draws::Draw, &draws);
  return {token, draws.asked};
}

// The same through a chooser that has been told of every move since its Follow.
Choice ByWhatItFollowed(ClassicChooser& chooser, const LudoPosition& pos, bool computer, const ClassicMemory& memory,
                        int roll, uint64_t seed) {
  Draws draws{std::mt19937_64(seed), {}};
  const int token = chooser.ChooseNext(pos, computer, memory, roll, &Draws::Draw, &draws);
  return {token, draws.asked};
}

TEST(ClassicChoiceOf, AgreesWithTheRulesOnWholeMatches) {
  // Every seat plays the Classic choice, so the matches hold captures, escapes and safe squares;
  // the tokens a tapping seat brings out by itself are marked as the scene marks them.
  std::mt19937_64 die(5);
  std::uniform_int_distribution<int> face(1, 6);
  long choices = 0, captures = 0;
  for (int players = 2; players <= 4; ++players) {
    for (bool computer : {true, false}) {
      for (int match = 0; match < 200; ++match) {
        LudoPosition pos = StartPosition(players);
        ClassicMemory memory;
        ClassicChooser chooser;  // one for the whole match, as the simulator keeps it
        // Told of every move, as the simulator tells it; the second now and then asked to compare
        // as well, which has it look at every seat again.
        ClassicChooser following, mixed;
        following.Follow(pos, memory);
        mixed.Follow(pos, memory);
        for (int roll = 0; pos.winner < 0 && roll < 5000; ++roll) {
          const int d = face(die);
          const LudoMoves moves = LegalMoves(pos, d);
          const uint64_t seed = die();
          const Choice expected = ByTheRules(pos, computer, memory, d, seed);
          ASSERT_EQ(ByTheTables(chooser, pos, computer, memory, d, seed), expected)
              << Describe(pos) << ", roll " << d << (computer ? ", against the computer" : ", pass and play");
          ASSERT_EQ(ByWhatItFollowed(following, pos, computer, memory, d, seed), expected)
              << Describe(pos) << ", roll " << d << (computer ? ", against the computer" : ", pass and play")
              << ", told of every move";
          ASSERT_EQ(roll % 7 == 3 ? ByTheTables(mixed, pos, computer, memory, d, seed)
                                  : ByWhatItFollowed(mixed, pos, computer, memory, d, seed),
                    expected)
              << Describe(pos) << ", roll " << d << (computer ? ", against the computer" : ", pass and play")
              << ", told of every move and asked to compare";
          ASSERT_EQ(ClassicChoiceOf(pos, computer, memory, d, nullptr, nullptr),
                    ClassicChoice(ClassicBoardOf(pos, computer, memory), pos.toMove, d, nullptr, nullptr));
          const LudoMove move{static_cast<int8_t>(expected.token), static_cast<int8_t>(d)};
          const LudoOutcome out = Apply(pos, move);
          const bool tapping = !computer || pos.toMove == 0;
          if (expected.token >= 0) {
            ClassicMemory fast = memory;
            NoteMove(memory, pos, move, tapping, out.next);
            NoteLegalMove(fast, pos, move, tapping && PlainChoice(pos, d));
            // The marks it keeps may differ only where they are never read.
            ASSERT_EQ(ClassicBoardOf(out.next, computer, fast).token, ClassicBoardOf(out.next, computer, memory).token);
            memory = fast;
            following.Moved(out.next, memory, pos.toMove, expected.token, out.captured > 0);
            mixed.Moved(out.next, memory, pos.toMove, expected.token, out.captured > 0);
            ++choices;
          }
          captures += out.captured;
          ASSERT_EQ(moves.count > 0, expected.token >= 0);
          pos = out.next;
        }
        ASSERT_GE(pos.winner, 0);
      }
    }
  }
  EXPECT_GT(choices, 100000);
  EXPECT_GT(captures, 10000);
}

TEST(ClassicChoiceOf, AgreesWithTheRulesOnAnyPosition) {
  // Box counts anywhere from the yard to finished (56 included, which no move leaves behind),
  // marks on any token, any seat to move: the look-ahead's odd corners (a home-column token
  // counted on into another seat's quarter, a token counted from its start square) included.
  // Boxes are drawn mostly from the spots where those corners are.
  std::mt19937_64 rng(11);
  const std::vector<int> spots = {-1, -1, 0, 0, 1, 5, 7, 8, 12, 13, 25, 26, 38, 39, 44, 45, 49, 50, 51, 52, 55, 56, 57};
  auto anyBox = [&] {
    if (rng() % 3 == 0) return static_cast<int>(rng() % 59) - 1;
    return spots[rng() % spots.size()];
  };
  ClassicChooser chooser;  // one for every position: what it keeps must follow each change
  long offLoopCaptures = 0;
  for (int i = 0; i < 100000; ++i) {
    LudoPosition pos = StartPosition(2 + static_cast<int>(rng() % 3));
    ClassicMemory memory;
    for (int s = 0; s < 4; ++s)
      for (int t = 0; t < 4; ++t) {
        pos.box[s][t] = static_cast<int8_t>(anyBox());
        memory.uncounted[s][t] = rng() % 4 == 0;
      }
    pos.toMove = static_cast<int8_t>(rng() % 4);
    const bool computer = rng() % 2 == 0;
    ClassicChooser following;
    following.Follow(pos, memory);
    for (int d = 1; d <= 6; ++d) {
      const uint64_t seed = rng();
      const Choice expected = ByTheRules(pos, computer, memory, d, seed);
      ASSERT_EQ(ByTheTables(chooser, pos, computer, memory, d, seed), expected)
          << Describe(pos) << ", roll " << d << (computer ? ", against the computer" : ", pass and play");
      ASSERT_EQ(ByWhatItFollowed(following, pos, computer, memory, d, seed), expected)
          << Describe(pos) << ", roll " << d << (computer ? ", against the computer" : ", pass and play")
          << ", followed";
    }
    // Seat 3's token counted on out of its home column meets seat 2's last token in its own.
    offLoopCaptures += pos.toMove == 3 && pos.box[3][0] == 51 && pos.box[2][3] == 52;
  }
  EXPECT_GT(offLoopCaptures, 0);
}

TEST(ClassicChoiceOf, OffTheTablesTheRulesThemselvesAnswer) {
  // Box counts no match holds and rolls no die shows.
  LudoPosition pos = StartPosition(4);
  ClassicMemory memory;
  pos.box[1] = {-7, 3, 60, 20};
  pos.box[0] = {10, 14, -1, 57};
  for (int toMove : {0, 1}) {
    pos.toMove = static_cast<int8_t>(toMove);
    for (int d : {0, 1, 6, 7}) {
      ClassicChooser chooser;
      EXPECT_EQ(ByTheTables(chooser, pos, true, memory, d, 3), ByTheRules(pos, true, memory, d, 3))
          << Describe(pos) << ", roll " << d;
      ClassicChooser following;
      following.Follow(pos, memory);
      EXPECT_EQ(ByWhatItFollowed(following, pos, true, memory, d, 3), ByTheRules(pos, true, memory, d, 3))
          << Describe(pos) << ", roll " << d << ", followed";
    }
  }
  // A seat told of moves keeps answering by the rules while one of its tokens is off the tables,
  // and by the tables again once it is back on them.
  ClassicChooser following;
  pos.box[2] = {-1, 12, 30, 40};
  following.Follow(pos, memory);
  pos.box[2][1] = 15;
  following.Moved(pos, memory, 2, 1, false);
  pos.toMove = 1;
  for (int d = 1; d <= 6; ++d)
    EXPECT_EQ(ByWhatItFollowed(following, pos, true, memory, d, 5), ByTheRules(pos, true, memory, d, 5))
        << Describe(pos) << ", roll " << d << ", followed";
  pos.box[1] = {22, 3, 9, 20};
  following.Moved(pos, memory, 1, 0, true);  // as a capture would: every seat is looked at again
  for (int toMove : {0, 1, 2, 3}) {
    pos.toMove = static_cast<int8_t>(toMove);
    for (int d = 1; d <= 6; ++d)
      EXPECT_EQ(ByWhatItFollowed(following, pos, true, memory, d, 7), ByTheRules(pos, true, memory, d, 7))
          << Describe(pos) << ", roll " << d << ", followed";
  }
}

}  // namespace
}  // namespace velmora::testing

#pragma once
// The Classic computer's choice of a Ludo token, on plain values: what its rules look at of
// every token, and the rules themselves. The game-play scene reads that from its tokens, the
// position model from a LudoPosition; both then ask the same function.
#include <array>

#include "rules/ludo_position.h"

namespace velmora {

// A token as the Classic rules see it: its box count, how far into its current quarter of the
// loop it stands (-1 before it is counted) and which quarter that is, whether it is out of the
// yard, and whether it is one its seat's computer has not brought out itself.
struct ClassicToken {
  int box = -1;
  int offset = -1;
  int quarter = 0;
  bool open = false;
  bool passed = true;
};

struct ClassicBoard {
  std::array<std::array<ClassicToken, 4>, 4> token{};
  int players = 4;
};

// The quarter that follows `quarter` on the path of `seat`.
int QuarterAfter(int seat, int quarter);

// What the scene's records keep of a match's past that a position does not: a token that left
// its yard without a choice (a seat playing by taps whose only move it was, or whose movable
// tokens all stood in the yard) is not counted on its start square until it moves on.
struct ClassicMemory {
  std::array<std::array<bool, 4>, 4> uncounted{};
};

// Whether the scene selects a seat's token by itself for this roll: one movable token, or
// several that stand on one box (the first of them goes).
bool PlainChoice(const LudoPosition& pos, int roll);
// Notes the move that takes `before` to `after`; `tappingSeat` for a seat played by taps.
void NoteMove(ClassicMemory& memory, const LudoPosition& before, LudoMove move, bool tappingSeat,
              const LudoPosition& after);

// The board as the match scene keeps it in position `pos`. A token in its home column or
// finished is out of every comparison: its quarter is none that a loop square has. In a match
// against the computer, the tokens of seats 1-3 that are on the board are ones their computer
// brought out.
ClassicBoard ClassicBoardOf(const LudoPosition& pos, bool computerMatch, const ClassicMemory& memory = {});

// A whole number from 0 to n - 1 for the rules' random picks.
using ClassicDraw = int (*)(void* context, int n);

// The token 0-3 that seat `seat` moves with `roll`, or -1 when none can move. The rules are
// tried in order: all in the yard on a six, a capture, an escape from a token that could be
// hit, a safe square, the exact roll home, a new token, any token the seat brought out
// itself, and else the first that can move.
int ClassicChoice(const ClassicBoard& board, int seat, int roll, ClassicDraw draw, void* context);

}  // namespace velmora

#include "rules/classic_choice.h"

namespace velmora {

namespace {

// One look-ahead token: where it would stand after some steps.
struct Walker {
  int box, offset, quarter;
};

int PlainNextQuarter(int quarter) {
  switch (quarter) {
    case 3: return 2;
    case 2: return 1;
    case 1: return 0;
    case 0: return 3;
    default: return quarter;
  }
}

// One step of the look-ahead; the quarter changes by the seat's own rule or by the plain one.
// A token in its yard stands still.
void Step(Walker& w, int seat, bool seatRule) {
  if (w.box == -1) return;
  if (w.offset == -1) {
    w.offset = 1;
    return;
  }
  ++w.offset;
  if (w.offset == 13) {
    w.offset = 0;
    w.quarter = seatRule ? QuarterAfter(seat, w.quarter) : PlainNextQuarter(w.quarter);
  }
}

bool CanMoveWith(const ClassicToken& t, int roll) {
  return (roll + t.box <= 56 && t.open) || (roll == 6 && !t.open && t.box != 57);
}

}  // namespace

int QuarterAfter(int seat, int quarter) {
  switch (seat) {
    case 0:
      if (quarter == 0) return 3;
      if (quarter == 3) return 2;
      if (quarter == 2) return 1;
      return quarter;
    case 1:
      if (quarter == 1) return 0;
      if (quarter == 0) return 3;
      if (quarter == 3) return 2;
      return quarter;
    case 2:
      if (quarter == 2) return 1;
      if (quarter == 1) return 0;
      if (quarter == 0) return 3;
      return quarter;
    case 3:
      return quarter - 1;
    default:
      return quarter;
  }
}

bool PlainChoice(const LudoPosition& pos, int roll) {
  const LudoMoves moves = LegalMoves(pos, roll);
  if (moves.count == 0) return false;
  for (int i = 1; i < moves.count; ++i)
    if (pos.box[pos.toMove][moves.token[i]] != pos.box[pos.toMove][moves.token[0]]) return false;
  return true;
}

void NoteMove(ClassicMemory& memory, const LudoPosition& before, LudoMove move, bool tappingSeat,
              const LudoPosition& after) {
  const int s = before.toMove;
  if (move.token < 0 || move.token > 3 || !CanMove(before, s, move.token, move.roll)) return;
  const bool fromYard = before.box[s][move.token] == LudoPosition::kYard;
  memory.uncounted[s][move.token] = fromYard && tappingSeat && PlainChoice(before, move.roll);
  // A captured token starts counting afresh when it comes out again.
  for (int p = 0; p < 4; ++p)
    for (int t = 0; t < 4; ++t)
      if (after.box[p][t] == LudoPosition::kYard) memory.uncounted[p][t] = false;
}

ClassicBoard ClassicBoardOf(const LudoPosition& pos, bool computerMatch, const ClassicMemory& memory) {
  ClassicBoard board;
  board.players = pos.players;
  for (int s = 0; s < 4; ++s) {
    for (int t = 0; t < 4; ++t) {
      ClassicToken& c = board.token[s][t];
      const int b = pos.box[s][t];
      c.box = b;
      if (b == LudoPosition::kYard) {
        c.offset = -1;
        c.quarter = s;
        continue;
      }
      if (b >= LudoPosition::kHome) {
        // Finished: out of play, and out of every comparison.
        c.offset = 100;
        c.quarter = 100 + 4 * s + t;
        continue;
      }
      c.open = true;
      c.passed = !(computerMatch && s != 0);
      // The offset is counted on along the home column as well.
      c.offset = b == 0 && memory.uncounted[s][t] ? -1 : b % 13;
      c.quarter = b <= LudoPosition::kLastLoopBox ? (s - b / 13 + 4) % 4 : 100 + 4 * s + t;
    }
  }
  return board;
}

int ClassicChoice(const ClassicBoard& board, int seat, int roll, ClassicDraw draw, void* context) {
  const int s = seat;
  const int d = roll;
  if (s < 0 || s > 3) return -1;
  const auto& own = board.token[s];
  auto pick = [&](const std::array<int, 4>& from, int n) { return from[draw ? draw(context, n) : 0]; };

  // Every rule looks only at the tokens that can move with this roll.
  std::array<bool, 4> movable{};
  int firstMovable = -1;
  for (int k = 0; k < 4; ++k) {
    movable[k] = CanMoveWith(own[k], d);
    if (movable[k] && firstMovable < 0) firstMovable = k;
  }
  if (firstMovable < 0) return -1;

  // In a match of two, the rules watch seat 0 alone.
  auto isOpponent = [&](int j) { return j != s && (board.players == 2 ? j == 0 : true); };
  auto walkerOf = [&](int seatOf, int k) {
    const ClassicToken& t = board.token[seatOf][k];
    return Walker{t.box, t.offset, t.quarter};
  };

  // 0. All in the yard on a six: any of them.
  if (d == 6) {
    bool anyOpen = false;
    for (const ClassicToken& t : own) anyOpen = anyOpen || t.open;
    if (!anyOpen) {
      std::array<int, 4> yard{};
      int n = 0;
      for (int k = 0; k < 4; ++k)
        if (movable[k]) yard[n++] = k;
      return pick(yard, n);
    }
  }

  // Where each movable token's move would end, as the rules count it.
  std::array<Walker, 4> landing{};
  for (int k = 0; k < 4; ++k) {
    if (!movable[k]) continue;
    landing[k] = walkerOf(s, k);
    for (int i = 0; i < d; ++i) Step(landing[k], s, true);
  }

  // 1. Capture: a token whose move ends where an opponent stands.
  for (int j = 0; j < 4; ++j) {
    if (!isOpponent(j)) continue;
    for (int k = 0; k < 4; ++k) {
      if (!movable[k]) continue;
      const Walker& w = landing[k];
      for (int m = 0; m < 4; ++m) {
        const ClassicToken& prey = board.token[j][m];
        if (w.offset == prey.offset && w.quarter == prey.quarter) return k;
      }
    }
  }

  // 2. Escape: an own token that an opponent could reach with a roll of 1 to 5. A look-ahead
  // counts at least 1 into a quarter, and start and offset-8 squares are safe: only movable
  // tokens elsewhere can be reached.
  bool anyReachable = false;
  for (int m = 0; m < 4; ++m)
    anyReachable = anyReachable || (movable[m] && own[m].offset > 0 && own[m].offset != 8);
  for (int i = 0; i < 4 && anyReachable; ++i) {
    if (!isOpponent(i)) continue;
    for (int k = 0; k < 4; ++k) {
      // A token in its yard stands still in the look-ahead and threatens nobody.
      if (board.token[i][k].box == -1) continue;
      Walker w = walkerOf(i, k);
      for (int step = 0; step < 5; ++step) {
        Step(w, i, false);
        for (int m = 0; m < 4; ++m) {
          if (!movable[m]) continue;
          if (w.offset == own[m].offset && w.quarter == own[m].quarter && w.offset != 0 && w.offset != 8) return m;
        }
      }
    }
  }

  // 3. Safe square: a move that ends on a start square or an offset-8 square.
  for (int k = 0; k < 4; ++k) {
    if (!movable[k]) continue;
    const ClassicToken& t = own[k];
    if (!(t.open || (t.box == -1 && d == 6))) continue;
    if (landing[k].offset == 0 || landing[k].offset == 8) return k;
  }

  // 4. Exact roll home.
  for (int k = 0; k < 4; ++k)
    if (movable[k] && own[k].box + d == 56) return k;

  // 5. A new token out of the yard.
  if (d == 6) {
    for (int k = 0; k < 4; ++k)
      if (movable[k] && !own[k].open && own[k].box == -1) return k;
  }

  // 6. Any token this seat has brought out itself.
  std::array<int, 4> out{};
  int n = 0;
  for (int k = 0; k < 4; ++k)
    if (movable[k] && d + own[k].box <= 56 && own[k].open && !own[k].passed) out[n++] = k;
  if (n > 0) return pick(out, n);

  return firstMovable;
}

}  // namespace velmora

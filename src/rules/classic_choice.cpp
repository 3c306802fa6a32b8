#include "rules/classic_choice.h"

#include <cstdint>
#include <cstring>
#include <vector>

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

// Token `t` of seat `s` at box count `b` as the match scene's records show it.
ClassicToken TokenOf(int s, int t, int b, bool computerMatch, bool uncounted) {
  ClassicToken c;
  c.box = b;
  if (b == LudoPosition::kYard) {
    c.offset = -1;
    c.quarter = s;
    return c;
  }
  if (b >= LudoPosition::kHome) {
    // Finished: out of play, and out of every comparison.
    c.offset = 100;
    c.quarter = 100 + 4 * s + t;
    return c;
  }
  c.open = true;
  c.passed = !(computerMatch && s != 0);
  // The offset is counted on along the home column as well.
  c.offset = b == 0 && uncounted ? -1 : b % 13;
  c.quarter = b <= LudoPosition::kLastLoopBox ? (s - b / 13 + 4) % 4 : 100 + 4 * s + t;
  return c;
}

// What the look-ahead makes of a token, worked out once for every seat, box count and "left its
// yard without a choice" mark (a token's cell: (box + 1) * 2 + mark). A place on the loop's 52
// squares (a quarter 0-3 and an offset 0-12) has a bit of its own, so that a seat's tokens
// compare at once. The places off the loop (the yard, the home column, finished tokens) are
// the tokens' own and rarely meet: the few landings that could meet one are marked, and the
// rules themselves answer for them.
struct TokenTable {
  static constexpr int kBoxes = LudoPosition::kFinished + 2;  // -1 to 57
  static constexpr int kCells = 2 * kBoxes;
  static uint64_t Bit(int b) { return uint64_t{b >= 0} << (b & 63); }
  static int LoopBit(int offset, int quarter) {
    return quarter >= 0 && quarter < 4 && offset >= 0 && offset < 13 ? quarter * 13 + offset : -1;
  }
  static bool SamePlace(const Walker& w, const ClassicToken& t) { return w.offset == t.offset && w.quarter == t.quarter; }

  // What a move of one roll means for one token, packed in 32 bits so that a choice reads one
  // number per token. Bits 0-5: the loop bit the move lands on (kNone off the loop, kOffLoop
  // off it where an opponent's token could stand); bits 6-11: the token's own loop bit when it
  // may move and an opponent could hit it there (kNone else). The flags stand four bits apart,
  // so that a token's record shifted by its index and or-ed with the others' gives a mask of
  // the seat's tokens for each flag.
  static constexpr int kNone = 63;
  static constexpr int kOffLoop = 62;
  static constexpr uint64_t kLoopBits = (uint64_t{1} << 52) - 1;
  static constexpr int kMovable = 12;  // it may move with the roll
  static constexpr int kSafe = 16;     // and the move ends on a start or offset-8 square
  static constexpr int kExact = 20;    // and the move takes it exactly home
  static constexpr int kNew = 24;      // and it comes out of its yard
  static constexpr int kOpen = 28;     // it is out of its yard and not yet home
  static constexpr uint32_t kFlags = 1u << kMovable | 1u << kSafe | 1u << kExact | 1u << kNew | 1u << kOpen;
  // [seat][roll][cell]
  uint32_t move[4][7][kCells];
  // [seat][cell][loop bit]: the step (0-4) that first reaches each of the places in the cell's
  // reach (kClassicCells), kNever for the others.
  static constexpr int8_t kNever = 127;
  int8_t reachStep[4][kCells][64];

  TokenTable() {
    // Every place off the loop that a token of each seat can hold.
    std::array<std::vector<ClassicToken>, 4> offLoop;
    for (int j = 0; j < 4; ++j)
      for (int m = 0; m < 4; ++m)
        for (int b = -1; b <= LudoPosition::kFinished; ++b)
          for (int u = 0; u < 2; ++u)
            if (const ClassicToken c = TokenOf(j, m, b, false, u != 0); LoopBit(c.offset, c.quarter) < 0)
              offLoop[j].push_back(c);
    for (int s = 0; s < 4; ++s)
      for (int b = -1; b <= LudoPosition::kFinished; ++b)
        for (int u = 0; u < 2; ++u) {
          const int cell = (b + 1) * 2 + u;
          // On the loop a token's place does not depend on which of the seat's tokens it is.
          const ClassicToken c = TokenOf(s, 0, b, false, u != 0);
          const int exposedBit = c.offset > 0 && c.offset != 8 ? LoopBit(c.offset, c.quarter) : -1;
          // A move that ends off the loop meets an opponent's token only when it is counted on
          // into a place that such a token holds; that depends on which token moves.
          uint8_t meetsOffLoop = 0;
          for (int t = 0; t < 4; ++t) {
            const ClassicToken own = TokenOf(s, t, b, false, u != 0);
            Walker landed{own.box, own.offset, own.quarter};
            for (int d = 1; d <= 6; ++d) {
              Step(landed, s, true);
              if (LoopBit(landed.offset, landed.quarter) >= 0) continue;
              for (int j = 0; j < 4; ++j)
                for (const ClassicToken& prey : offLoop[j])
                  if (j != s && SamePlace(landed, prey)) meetsOffLoop = static_cast<uint8_t>(meetsOffLoop | (1u << d));
            }
          }
          Walker w{c.box, c.offset, c.quarter};
          move[s][0][cell] = kNone | kNone << 6;
          for (int d = 1; d <= 6; ++d) {
            Step(w, s, true);
            const bool movable = CanMoveWith(c, d);
            const int landing = LoopBit(w.offset, w.quarter);
            uint32_t r = !movable ? kNone : landing >= 0 ? static_cast<uint32_t>(landing) : (meetsOffLoop >> d) & 1 ? kOffLoop : kNone;
            r |= static_cast<uint32_t>(movable && exposedBit >= 0 ? exposedBit : kNone) << 6;
            const bool safe = movable && (c.open || (b == -1 && d == 6)) && (w.offset == 0 || w.offset == 8);
            r |= uint32_t{movable} << kMovable | uint32_t{safe} << kSafe | uint32_t{movable && b + d == 56} << kExact |
                 uint32_t{movable && !c.open && b == -1} << kNew | uint32_t{c.open} << kOpen;
            move[s][d][cell] = r;
          }
          Walker plain{c.box, c.offset, c.quarter};
          for (int8_t& step : reachStep[s][cell]) step = kNever;
          for (int step = 0; step < 5; ++step) {
            Step(plain, s, false);
            const int r = ReachBit(plain);
            if (r >= 0 && reachStep[s][cell][r] == kNever) reachStep[s][cell][r] = static_cast<int8_t>(step);
          }
        }
  }

  // A place on the plain look-ahead's way that counts: one that an exposed token can hold.
  static int ReachBit(const Walker& w) { return w.offset != 0 && w.offset != 8 ? LoopBit(w.offset, w.quarter) : -1; }
};
static_assert(TokenTable::kCells == ClassicCells::kCells);

const TokenTable kTokens;

ClassicCells MakeCells() {
  ClassicCells cells{};
  for (int s = 0; s < 4; ++s)
    for (int b = -1; b <= LudoPosition::kFinished; ++b)
      for (int u = 0; u < 2; ++u) {
        const int cell = (b + 1) * 2 + u;
        // On the loop a token's place does not depend on which of the seat's tokens it is.
        const ClassicToken c = TokenOf(s, 0, b, false, u != 0);
        cells.place[s][cell] = TokenTable::Bit(TokenTable::LoopBit(c.offset, c.quarter));
        // A token in its yard stands still in the look-ahead and reaches nothing.
        Walker plain{c.box, c.offset, c.quarter};
        for (int step = 0; step < 5; ++step) {
          Step(plain, s, false);
          cells.reach[s][cell] |= TokenTable::Bit(TokenTable::ReachBit(plain));
        }
      }
  return cells;
}

}  // namespace

const ClassicCells kClassicCells = MakeCells();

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
  for (int s = 0; s < 4; ++s)
    for (int t = 0; t < 4; ++t) board.token[s][t] = TokenOf(s, t, pos.box[s][t], computerMatch, memory.uncounted[s][t]);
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

int ClassicChoiceOf(const LudoPosition& pos, bool computerMatch, const ClassicMemory& memory, int roll,
                    ClassicDraw draw, void* context) {
  return ClassicChooser().Choose(pos, computerMatch, memory, roll, draw, context);
}

namespace {
bool InTable(int box) { return ClassicCells::InTable(box); }
int CellOf(int box, bool uncounted) { return ClassicCells::CellOf(box, uncounted); }


// The seats whose tokens the rules watch, by the seat to move: in a match of two, seat 0 alone.
constexpr std::array<std::array<uint8_t, 4>, 2> kOpponents{{{0b1110, 0b1101, 0b1011, 0b0111}, {0b0000, 0b0001, 0b0001, 0b0001}}};
// The same seats as a list of three, padded with the view that holds nothing (seat 4), so that
// a choice ors its opponents' places without a loop.
constexpr auto kWatchList = [] {
  std::array<std::array<std::array<uint8_t, 3>, 4>, 2> lists{};
  for (int two = 0; two < 2; ++two)
    for (int s = 0; s < 4; ++s) {
      int n = 0;
      for (int j = 0; j < 4; ++j)
        if ((kOpponents[two][s] >> j) & 1) lists[two][s][n++] = static_cast<uint8_t>(j);
      while (n < 3) lists[two][s][n++] = 4;
    }
  return lists;
}();

// A record's loop bit as a mask: the off-loop mark for kOffLoop, nothing for kNone.
constexpr std::array<uint64_t, 64> kBitOf = [] {
  std::array<uint64_t, 64> bits{};
  for (int b = 0; b < TokenTable::kNone; ++b) bits[b] = uint64_t{1} << b;
  return bits;
}();

// A seat's box counts and marks in one number.
uint64_t KeyOf(const LudoPosition& pos, const ClassicMemory& memory, int seat) {
  static_assert(sizeof(pos.box[seat]) == 4 && sizeof(memory.uncounted[seat]) == 4);
  uint32_t boxes = 0, marks = 0;
  std::memcpy(&boxes, pos.box[seat].data(), 4);
  std::memcpy(&marks, memory.uncounted[seat].data(), 4);
  return uint64_t{boxes} | uint64_t{marks} << 32;
}
}  // namespace

int ClassicChooser::ByTheRules(const LudoPosition& pos, bool computerMatch, const ClassicMemory& memory, int roll,
                               ClassicDraw draw, void* context) {
  return ClassicChoice(ClassicBoardOf(pos, computerMatch, memory), pos.toMove, roll, draw, context);
}

inline bool ClassicChooser::See(const LudoPosition& pos, const ClassicMemory& memory, int seat) {
  const uint64_t key = KeyOf(pos, memory, seat);
  return seats_[seat].key == key || Look(pos, memory, seat, key);
}

[[gnu::noinline]] bool ClassicChooser::Look(const LudoPosition& pos, const ClassicMemory& memory, int seat, uint64_t key) {
  SeatView& view = seats_[seat];
  view.place = view.reach = 0;
  for (int t = 0; t < 4; ++t) {
    const int b = pos.box[seat][t];
    if (!InTable(b)) {
      view.key = kNoKey;
      return false;
    }
    const int cell = CellOf(b, memory.uncounted[seat][t]);
    view.cell[t] = static_cast<uint8_t>(cell);
    view.tokenPlace[t] = kClassicCells.place[seat][cell];
    view.tokenReach[t] = kClassicCells.reach[seat][cell];
    view.place |= view.tokenPlace[t];
    view.reach |= view.tokenReach[t];
  }
  view.key = key;
  return true;
}

[[gnu::noinline]] void ClassicChooser::Follow(const LudoPosition& pos, const ClassicMemory& memory) {
  offTable_ = 0;
  for (int seat = 0; seat < 4; ++seat) {
    opponents_[seat] = kOpponents[pos.players == 2][seat];
    watch_[seat] = kWatchList[pos.players == 2][seat];
    if (!Look(pos, memory, seat, KeyOf(pos, memory, seat))) offTable_ |= 1u << seat;
  }
}

[[gnu::noinline]] void ClassicChooser::Captured(const LudoPosition& after, const ClassicMemory& memory, int seat) {
  for (int p = 0; p < 4; ++p) {
    if (p == seat) continue;
    // A seat off the tables is looked at anew.
    if ((offTable_ >> p) & 1) {
      if (Look(after, memory, p, KeyOf(after, memory, p))) offTable_ &= ~(1u << p);
      continue;
    }
    // Only the tokens sent back to their yards have moved: a token in the yard whose cell is not
    // (cells 0 and 1). Without a branch a token.
    SeatView& view = seats_[p];
    unsigned sentBack = 0;
    for (int t = 0; t < 4; ++t)
      sentBack |= (unsigned{after.box[p][t] == LudoPosition::kYard} & unsigned{view.cell[t] >= 2}) << t;
    if (!sentBack) continue;
    for (unsigned rest = sentBack; rest; rest &= rest - 1) {
      const int t = __builtin_ctz(rest);
      const int cell = CellOf(LudoPosition::kYard, memory.uncounted[p][t]);
      view.cell[t] = static_cast<uint8_t>(cell);
      view.tokenPlace[t] = kClassicCells.place[p][cell];
      view.tokenReach[t] = kClassicCells.reach[p][cell];
    }
    const auto& place = view.tokenPlace;
    const auto& reach = view.tokenReach;
    view.place = place[0] | place[1] | place[2] | place[3];
    view.reach = reach[0] | reach[1] | reach[2] | reach[3];
    view.key = kNoKey;
  }
}

// Inlined into both of its callers: the simulator asks ChooseNext hundreds of times a match.
[[gnu::always_inline]] inline int ClassicChooser::Decide(const LudoPosition& pos, bool computerMatch, int roll,
                                                        unsigned opponents, const std::array<uint8_t, 3>& watch) {
  const int s = pos.toMove;
  const int d = roll;
  const TokenTable& table = kTokens;
  using T = TokenTable;

  // One record per token: what this roll means for it.
  const uint32_t* row = table.move[s][d];
  uint32_t cells = 0;
  std::memcpy(&cells, seats_[s].cell.data(), 4);
  const std::array<uint32_t, 4> move{row[cells & 255], row[cells >> 8 & 255], row[cells >> 16 & 255], row[cells >> 24]};
  const uint32_t flags =
      (move[0] & T::kFlags) | (move[1] & T::kFlags) << 1 | (move[2] & T::kFlags) << 2 | (move[3] & T::kFlags) << 3;
  const unsigned movable = flags >> T::kMovable & 15;
  if (!movable) return -1;
  const uint64_t landingAll = kBitOf[move[0] & 63] | kBitOf[move[1] & 63] | kBitOf[move[2] & 63] | kBitOf[move[3] & 63];
  if (landingAll & uint64_t{1} << T::kOffLoop) return kByTheRules;
  const SeatView &a = seats_[watch[0]], &b = seats_[watch[1]], &c = seats_[watch[2]];
  const uint64_t preyAll = a.place | b.place | c.place;
  const uint64_t reachAll = a.reach | b.reach | c.reach;

  // A random one of the tokens of a mask for the rules' random picks: the caller draws it.
  auto pick = [](unsigned mask) { return static_cast<int>(kPickFrom + mask); };
  auto lowest = [](unsigned mask) { return __builtin_ctz(mask); };
  const unsigned open = flags >> T::kOpen & 15;

  // All in the yard on a six: any of them.
  if (d == 6 && !open) return pick(movable);

  // A capture: the first opponent, in seat order, that one of the moves would land on.
  if (landingAll & preyAll) {
    for (unsigned rest = opponents; rest; rest &= rest - 1) {
      const uint64_t prey = seats_[__builtin_ctz(rest)].place;
      unsigned hits = 0;
      for (int k = 0; k < 4; ++k) hits |= static_cast<unsigned>(prey >> (move[k] & 63) & 1) << k;
      if (hits) return lowest(hits);
    }
  }

  // An escape: the first movable token that an opponent's token, in seat and token order and
  // then step by step, could reach with a roll of 1 to 5.
  const uint64_t exposedAll =
      (kBitOf[move[0] >> 6 & 63] | kBitOf[move[1] >> 6 & 63] | kBitOf[move[2] >> 6 & 63] | kBitOf[move[3] >> 6 & 63]) &
      T::kLoopBits;
  if (exposedAll & reachAll) {
    for (unsigned rest = opponents; rest; rest &= rest - 1) {
      const int i = __builtin_ctz(rest);
      const SeatView& view = seats_[i];
      if (!(view.reach & exposedAll)) continue;
      for (int k = 0; k < 4; ++k) {
        const int c = view.cell[k];
        if (!(kClassicCells.reach[i][c] & exposedAll)) continue;
        // The token met first on the way; of several on that square, the first of them. A token
        // that may not move or stands out of reach has bit kNone, which no step reaches.
        const auto& stepTo = table.reachStep[i][c];
        int best = 0;
        for (int m = 1; m < 4; ++m) best = stepTo[move[m] >> 6 & 63] < stepTo[move[best] >> 6 & 63] ? m : best;
        return best;
      }
    }
  }

  // A safe square, the exact roll home, a new token out of the yard.
  if (const unsigned safe = flags >> T::kSafe & 15) return lowest(safe);
  if (const unsigned exact = flags >> T::kExact & 15) return lowest(exact);
  if (const unsigned fresh = flags >> T::kNew & 15) return lowest(fresh);

  // Any token this seat has brought out itself: in a match against the computer, every token of
  // seats 1-3 on the board.
  if (computerMatch && s != 0)
    if (const unsigned out = movable & open) return pick(out);
  return lowest(movable);
}

int ClassicChooser::Choose(const LudoPosition& pos, bool computerMatch, const ClassicMemory& memory, int roll,
                           ClassicDraw draw, void* context) {
  const int s = pos.toMove;
  // Anything the tables do not cover is asked of the rules themselves.
  if (s < 0 || s > 3 || roll < 1 || roll > 6 || !See(pos, memory, s))
    return ByTheRules(pos, computerMatch, memory, roll, draw, context);
  const unsigned opponents = kOpponents[pos.players == 2][s];
  for (unsigned rest = opponents; rest; rest &= rest - 1)
    if (!See(pos, memory, __builtin_ctz(rest))) return ByTheRules(pos, computerMatch, memory, roll, draw, context);
  return Answer(Decide(pos, computerMatch, roll, opponents, kWatchList[pos.players == 2][s]), pos, computerMatch, memory,
                roll, draw, context);
}

int ClassicChooser::Next(const LudoPosition& pos, bool computerMatch, int roll) {
  const unsigned s = static_cast<unsigned>(pos.toMove);
  if (s > 3 || static_cast<unsigned>(roll - 1) > 5 || (offTable_ & (1u << s | opponents_[s]))) [[unlikely]]
    return kByTheRules;
  return Decide(pos, computerMatch, roll, opponents_[s], watch_[s]);
}

}  // namespace velmora

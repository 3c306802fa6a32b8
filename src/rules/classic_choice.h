#pragma once
// The Classic computer's choice of a Ludo token, on plain values: what its rules look at of
// every token, and the rules themselves. The game-play scene reads that from its tokens, the
// position model from a LudoPosition; both then ask the same function.
#include <array>
#include <cstdint>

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
  friend bool operator==(const ClassicToken&, const ClassicToken&) = default;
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

// The same choice for the seat to move in `pos`, read straight off the position through tables
// built once: ClassicChoice(ClassicBoardOf(pos, computerMatch, memory), pos.toMove, roll, ...)
// token for token and draw for draw, without building the board or walking the look-ahead
// square by square. For the loops that play many matches on the model alone.
int ClassicChoiceOf(const LudoPosition& pos, bool computerMatch, const ClassicMemory& memory, int roll,
                    ClassicDraw draw, void* context);
// What the Classic choice's tables hold of a token by its seat and its cell ((box + 1) * 2 + its
// "left its yard without a choice" mark): the loop place it holds and the loop places its
// look-ahead reaches with 1 to 5 plain steps, one bit a square (bit quarter * 13 + offset).
struct ClassicCells {
  static constexpr int kBoxes = LudoPosition::kFinished + 2;  // -1 to 57
  static constexpr int kCells = 2 * kBoxes;
  static bool InTable(int box) { return static_cast<unsigned>(box + 1) < static_cast<unsigned>(kBoxes); }
  static int CellOf(int box, bool uncounted) { return (box + 1) * 2 + (uncounted ? 1 : 0); }
  uint64_t place[4][kCells];
  uint64_t reach[4][kCells];
};
extern const ClassicCells kClassicCells;

// ClassicChoiceOf for a loop that asks it move after move: what it works out of each seat's
// tokens is kept until they move. Choose compares the tokens with what it kept, so it answers for
// any position; a loop that plays one match from its start and tells it of every move (Follow,
// then Moved after each) may ask ChooseNext instead, which trusts what it kept.
class ClassicChooser {
 public:
  int Choose(const LudoPosition& pos, bool computerMatch, const ClassicMemory& memory, int roll, ClassicDraw draw,
             void* context);

  // Takes every seat's tokens from `pos`, the position the following moves start from.
  void Follow(const LudoPosition& pos, const ClassicMemory& memory);
  // After the move of token `token` of seat `seat` that led to `after`, with the memory noted of
  // it; `captured` when the move sent tokens back to their yards. Inline: it follows every move.
  void Moved(const LudoPosition& after, const ClassicMemory& memory, int seat, int token, bool captured);
  // Choose for a position that Follow and Moved have told of: every seat's tokens stand where
  // they were last told to. Inline, with the rules' random pick: the loop's draw is the last
  // thing a choice does, and the choice itself calls nothing.
  int ChooseNext(const LudoPosition& pos, bool computerMatch, const ClassicMemory& memory, int roll, ClassicDraw draw,
                 void* context) {
    return Answer(Next(pos, computerMatch, roll), pos, computerMatch, memory, roll, draw, context);
  }

 private:
  static constexpr uint64_t kNoKey = ~uint64_t{0};
  // A seat's tokens as last seen (their box counts and marks), the loop places they hold, the
  // ones they could reach with a roll of 1 to 5, and each token's cell in the tables and its
  // own place and reach.
  struct SeatView {
    uint64_t key = kNoKey;
    uint64_t place = 0, reach = 0;
    std::array<uint8_t, 4> cell{};
    std::array<uint64_t, 4> tokenPlace{}, tokenReach{};
  };
  // False when a box count of the seat is outside the tables.
  bool See(const LudoPosition& pos, const ClassicMemory& memory, int seat);
  // See for a seat whose tokens have moved since: `key` is what they are now.
  bool Look(const LudoPosition& pos, const ClassicMemory& memory, int seat, uint64_t key);
  // What a choice answers: a token 0-3, -1 when none can move, kPickFrom + a mask of tokens for
  // a random one of them, or kByTheRules when the tables do not cover the position.
  static constexpr int kPickFrom = 16;
  static constexpr int kByTheRules = 32;
  // kNth[mask][n]: the n-th token of a mask, lowest first; kCount[mask]: how many it holds.
  static constexpr auto kNth = [] {
    std::array<std::array<int8_t, 4>, 16> nth{};
    for (unsigned mask = 0; mask < 16; ++mask)
      for (int k = 0, n = 0; k < 4; ++k)
        if ((mask >> k) & 1) nth[mask][n++] = static_cast<int8_t>(k);
    return nth;
  }();
  static constexpr std::array<uint8_t, 16> kCount{0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  // The token an answer comes to, drawing the random pick it asks for.
  static int Answer(int answer, const LudoPosition& pos, bool computerMatch, const ClassicMemory& memory, int roll,
                    ClassicDraw draw, void* context) {
    if (answer < kPickFrom) return answer;
    if (answer == kByTheRules) [[unlikely]]
      return ByTheRules(pos, computerMatch, memory, roll, draw, context);
    const unsigned mask = static_cast<unsigned>(answer - kPickFrom);
    return kNth[mask][draw ? draw(context, kCount[mask]) : 0];
  }
  // ClassicChoice on the board of the position.
  static int ByTheRules(const LudoPosition& pos, bool computerMatch, const ClassicMemory& memory, int roll,
                        ClassicDraw draw, void* context);
  // ChooseNext's answer.
  int Next(const LudoPosition& pos, bool computerMatch, int roll);
  // The answer once the views of the seat to move and of the seats it watches are those of `pos`.
  int Decide(const LudoPosition& pos, bool computerMatch, int roll, unsigned opponents,
             const std::array<uint8_t, 3>& watch);
  // Moved for a move that captured: the seats whose tokens went back to their yards are looked at.
  void Captured(const LudoPosition& after, const ClassicMemory& memory, int seat);
  // Seat 4's view holds nothing: the lists of watched seats are padded with it.
  std::array<SeatView, 5> seats_{};
  // The seats each seat's choice watches, by the players of the match followed.
  std::array<uint8_t, 4> opponents_{};
  std::array<std::array<uint8_t, 3>, 4> watch_{};
  // The seats with a token outside the tables, bit by seat, as Follow and Moved last saw them.
  unsigned offTable_ = 0;
};

inline void ClassicChooser::Moved(const LudoPosition& after, const ClassicMemory& memory, int seat, int token,
                                  bool captured) {
  // A token outside the tables is rare: the long way for it.
  if (static_cast<unsigned>(seat) > 3 || static_cast<unsigned>(token) > 3 || ((offTable_ >> seat) & 1) ||
      !ClassicCells::InTable(after.box[seat][token])) [[unlikely]] {
    Follow(after, memory);
    return;
  }
  SeatView& view = seats_[seat];
  const int cell = ClassicCells::CellOf(after.box[seat][token], memory.uncounted[seat][token]);
  view.cell[token] = static_cast<uint8_t>(cell);
  view.tokenPlace[token] = kClassicCells.place[seat][cell];
  view.tokenReach[token] = kClassicCells.reach[seat][cell];
  const auto& place = view.tokenPlace;
  const auto& reach = view.tokenReach;
  view.place = place[0] | place[1] | place[2] | place[3];
  view.reach = reach[0] | reach[1] | reach[2] | reach[3];
  // Choose, asked afterwards, looks at the seat again.
  view.key = kNoKey;
  if (captured) [[unlikely]]
    Captured(after, memory, seat);
}

// NoteMove for a legal move (a token that moves) whose caller knows already whether it was a
// plain choice of a seat played by taps; the memory it keeps gives ClassicBoardOf the same board.
inline void NoteLegalMove(ClassicMemory& memory, const LudoPosition& before, LudoMove move, bool plainTap) {
  // The mark is read on the start square only, and a token comes to its start square only out
  // of its yard, when its mark is written again: a captured token's old mark is never read.
  memory.uncounted[before.toMove][move.token] = plainTap && before.box[before.toMove][move.token] == LudoPosition::kYard;
}

}  // namespace velmora

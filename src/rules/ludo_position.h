#pragma once
// A Ludo position as a plain value, and the rules that take one position to the next: which
// tokens a roll lets move, and what a move does (captures, a token reaching home, the extra
// turn, the seat that rolls next, the winner). It is the game as the match scene plays it,
// without the scene: no elements, no frames, no random numbers, a few bytes to copy. The
// computer's search, the simulator and the game service keep matches on it.
//
// Box counts are the tokens' own: -1 in the yard, 0 on the seat's start square, 1-50 on the
// shared loop, 51-55 in the seat's home column, 57 finished (a token reaching 56 is home and
// finished at once).
#include <array>
#include <cstdint>
#include <string>

namespace velmora {

enum class TokenPlace : int8_t { Yard, Loop, HomeColumn, Finished };

struct LudoPosition {
  static constexpr int kYard = -1;
  static constexpr int kLastLoopBox = 50;
  static constexpr int kHome = 56;
  static constexpr int kFinished = 57;

  std::array<std::array<int8_t, 4>, 4> box{{{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}}};
  int8_t players = 4;      // 2 (seats 0 and 2), 3 (seats 0-2) or 4
  int8_t toMove = 0;       // the seat that rolls next
  int8_t extraTurns = 0;   // earned by captures and arrivals and not yet played
  int8_t winner = -1;      // the seat that finished all four tokens, -1 while the match runs

  friend bool operator==(const LudoPosition&, const LudoPosition&) = default;
};

// One move: the token of the seat to move that a roll takes, or -1 for a roll that moves nothing.
struct LudoMove {
  int8_t token = -1;
  int8_t roll = 0;
  friend bool operator==(const LudoMove&, const LudoMove&) = default;
};

// The tokens a roll lets move, in token order; `count` 0 means the roll is passed.
struct LudoMoves {
  std::array<int8_t, 4> token{};
  int count = 0;
};

// What a move did, and the position after it.
struct LudoOutcome {
  LudoPosition next;
  int captured = 0;        // opponent tokens sent back to their yards
  bool reachedHome = false;
  bool extraTurn = false;  // the same seat rolls again
  int nextSeat = 0;        // == next.toMove
  int winner = -1;         // == next.winner
};

// Where a box count puts a token.
TokenPlace PlaceOf(int box);
// Whether a seat takes part in a match of `players` seats.
bool SeatInPlay(int seat, int players);
// The seat after `seat` in turn order.
int NextSeatInTurn(int seat, int players);
// The shared loop square (0-51, counted from seat 0's start square in the direction of travel)
// of a token of `seat` at loop box `box` (0-50); -1 anywhere else.
int LoopSquare(int seat, int box);
// Start squares and the ninth square of every quarter: nobody is captured there.
bool IsSafeSquare(int loopSquare);

// A fresh match: every token in its yard, seat 0 to roll.
LudoPosition StartPosition(int players);
// Whether the token may move with `roll`: out of the yard on a six, or along its path without
// passing home.
bool CanMove(const LudoPosition& pos, int seat, int token, int roll);
LudoMoves LegalMoves(const LudoPosition& pos, int roll);
// [roll - 1][box count as a byte]: whether a token there may move with the roll, as CanMove says.
inline constexpr auto kMovesWith = [] {
  std::array<std::array<uint8_t, 256>, 6> moves{};
  for (int roll = 1; roll <= 6; ++roll)
    for (int b = -128; b < 128; ++b)
      moves[roll - 1][static_cast<uint8_t>(b)] = b == LudoPosition::kYard ? roll == 6 : b + roll <= LudoPosition::kHome;
  return moves;
}();
// The same tokens as a mask, bit t for token t: for a loop that asks it roll after roll. One
// look-up a token: which tokens move is anybody's guess from roll to roll.
inline unsigned LegalTokens(const LudoPosition& pos, int roll) {
  if (pos.winner >= 0 || roll < 1 || roll > 6) return 0;
  const auto& moves = kMovesWith[roll - 1];
  const auto& box = pos.box[pos.toMove];
  return moves[static_cast<uint8_t>(box[0])] | moves[static_cast<uint8_t>(box[1])] << 1 |
         moves[static_cast<uint8_t>(box[2])] << 2 | moves[static_cast<uint8_t>(box[3])] << 3;
}
// Applies a legal move of the seat to move (a token that may not move counts as a pass).
LudoOutcome Apply(const LudoPosition& pos, LudoMove move);

// One line per seat, for messages: "seat 0: -1 -1 12 57".
std::string Describe(const LudoPosition& pos);

}  // namespace velmora

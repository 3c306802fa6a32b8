#include "rules/ludo_position.h"

namespace velmora {

namespace {
constexpr int kLoopSquares = 52;
constexpr int kQuarter = 13;
// The loop square of each seat's start square: seat 3 starts a quarter after seat 0, then
// seat 2, then seat 1 (turns pass 0, 1, 2, 3 while tokens travel clockwise).
constexpr int kStartSquare[4] = {0, 39, 26, 13};
}  // namespace

TokenPlace PlaceOf(int box) {
  if (box < 0) return TokenPlace::Yard;
  if (box <= LudoPosition::kLastLoopBox) return TokenPlace::Loop;
  if (box < LudoPosition::kHome) return TokenPlace::HomeColumn;
  return TokenPlace::Finished;
}

bool SeatInPlay(int seat, int players) {
  if (seat < 0 || seat > 3) return false;
  if (players == 2) return seat == 0 || seat == 2;
  return seat < players;
}

int NextSeatInTurn(int seat, int players) {
  switch (players) {
    case 2: return seat == 0 ? 2 : seat == 2 ? 0 : seat;
    case 3: return seat >= 0 && seat < 2 ? seat + 1 : 0;
    case 4: return seat >= 0 && seat < 3 ? seat + 1 : 0;
    default: return seat;
  }
}

int LoopSquare(int seat, int box) {
  if (seat < 0 || seat > 3 || box < 0 || box > LudoPosition::kLastLoopBox) return -1;
  return (kStartSquare[seat] + box) % kLoopSquares;
}

bool IsSafeSquare(int loopSquare) {
  const int offset = loopSquare % kQuarter;
  return loopSquare >= 0 && (offset == 0 || offset == 8);
}

LudoPosition StartPosition(int players) {
  LudoPosition pos;
  pos.players = static_cast<int8_t>(players);
  return pos;
}

bool CanMove(const LudoPosition& pos, int seat, int token, int roll) {
  const int b = pos.box[seat][token];
  if (b == LudoPosition::kYard) return roll == 6;
  return b < LudoPosition::kHome && b + roll <= LudoPosition::kHome;
}

LudoMoves LegalMoves(const LudoPosition& pos, int roll) {
  LudoMoves moves;
  if (pos.winner >= 0 || roll < 1 || roll > 6) return moves;
  for (int t = 0; t < 4; ++t)
    if (CanMove(pos, pos.toMove, t, roll)) moves.token[moves.count++] = static_cast<int8_t>(t);
  return moves;
}

LudoOutcome Apply(const LudoPosition& pos, LudoMove move) {
  LudoOutcome out;
  out.next = pos;
  LudoPosition& next = out.next;
  const int s = pos.toMove;
  if (pos.winner >= 0) {
    out.nextSeat = s;
    out.winner = pos.winner;
    return out;
  }
  const bool moved = move.token >= 0 && move.token < 4 && CanMove(pos, s, move.token, move.roll);
  if (moved) {
    const int from = pos.box[s][move.token];
    int to = from == LudoPosition::kYard ? 0 : from + move.roll;  // a six out of the yard stops on the start square
    if (to == LudoPosition::kHome) {
      to = LudoPosition::kFinished;
      out.reachedHome = true;
    }
    next.box[s][move.token] = static_cast<int8_t>(to);
    // A token ending its move on an ordinary loop square captures every opponent token there;
    // the home column is no loop square and its tokens are out of reach.
    const int square = LoopSquare(s, to);
    if (square >= 0 && !IsSafeSquare(square)) {
      for (int p = 0; p < 4; ++p) {
        if (p == s) continue;
        for (int t = 0; t < 4; ++t) {
          if (LoopSquare(p, next.box[p][t]) != square) continue;
          next.box[p][t] = LudoPosition::kYard;
          ++out.captured;
        }
      }
    }
    bool all = true;
    for (int t = 0; t < 4; ++t) all = all && next.box[s][t] == LudoPosition::kFinished;
    if (all) next.winner = static_cast<int8_t>(s);
  }
  if (next.winner >= 0) {
    // The match is over: nobody rolls again.
    out.nextSeat = s;
    out.winner = next.winner;
    return out;
  }
  next.extraTurns = static_cast<int8_t>(next.extraTurns + out.captured + (out.reachedHome ? 1 : 0));
  // One extra turn is played per hand-over; a six that moved a token is worth one as well, but
  // not on top of one earned by a capture or an arrival.
  if (next.extraTurns > 0) {
    --next.extraTurns;
    out.extraTurn = true;
  } else if (moved && move.roll == 6) {
    out.extraTurn = true;
  }
  if (!out.extraTurn) next.toMove = static_cast<int8_t>(NextSeatInTurn(s, pos.players));
  out.nextSeat = next.toMove;
  out.winner = next.winner;
  return out;
}

std::string Describe(const LudoPosition& pos) {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal added to a
  // std::to_string.
  std::string text;
  for (int s = 0; s < 4; ++s) {
    if (!SeatInPlay(s, pos.players)) continue;
    text.append("seat ").append(std::to_string(s)).append(":");
    for (int t = 0; t < 4; ++t) text.append(" ").append(std::to_string(pos.box[s][t]));
    text += "; ";
  }
  text.append("to move ").append(std::to_string(pos.toMove));
  text.append(", extra turns ").append(std::to_string(pos.extraTurns));
  if (pos.winner >= 0) text.append(", won by ").append(std::to_string(pos.winner));
  return text;
}

}  // namespace velmora

#include "rules/snakes_race.h"

#include "rules/snakes_board.h"

namespace velmora {

SnakesRace StartRace(int players) {
  SnakesRace race;
  race.players = static_cast<int8_t>(players);
  return race;
}

SnakesRace Roll(const SnakesRace& race, int roll) {
  SnakesRace next = race;
  if (race.winner >= 0) return next;
  const int seat = race.toMove;
  int box = race.box[seat];
  bool slid = false;
  if (!race.unlocked[seat]) {
    // The first six unlocks the token where it waits.
    if (roll == 6) next.unlocked[seat] = true;
  } else if (box + roll <= snakes_board::kLastBox) {
    box += roll;
    const int end = snakes_board::RideEnd(box);
    slid = end < box;
    box = end;
    next.box[seat] = static_cast<int8_t>(box);
    if (box == snakes_board::kLastBox) {
      next.winner = static_cast<int8_t>(seat);
      return next;
    }
  }
  // A six is worth another roll while another six could still be played.
  const bool again = roll == 6 && !slid && box <= snakes_board::kLastBox - 5;
  if (!again) next.toMove = static_cast<int8_t>((seat + 1) % race.players);
  return next;
}

}  // namespace velmora

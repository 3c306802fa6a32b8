// Turn activation in Snakes and Ladders: the seat's one token moves by itself when the roll
// allows it, and every roll may earn another one with a six.
#include "rules/marker.h"
#include "rules/player_activation.h"
#include "rules/snakes_board.h"

namespace velmora {

void PlayerActivation::ActivateMarkersSAL(int playerNo, int d) {
  // Each roll starts with its six worth another roll; only a snake taken on that six says no.
  canMoveMarker = true;
  Marker* m = playerNo >= 0 && playerNo < 4 ? marker[playerNo][0] : nullptr;
  if (!m) return;
  // On the board the roll must not pass square 100; off it, a six is the way on. A token
  // unlocked but not yet on the board keeps the leave it got with its six.
  if ((d + m->boxCount <= snakes_board::kLastBox && m->isOpen) || (d == 6 && !m->isOpen)) m->canClick = true;
}

}  // namespace velmora

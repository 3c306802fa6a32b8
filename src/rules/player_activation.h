#pragma once
// Turn activation: after a roll, which tokens of the seat may move (and whether the choice is
// so plain that the token goes by itself); after a move, who rolls next. It also shows whose
// turn it is: the arrow, a tappable die and blinking tokens, for seats played by taps.
#include <array>

#include "platform/element.h"

namespace velmora {

class Dice;
class Marker;

class PlayerActivation final : public Component {
 public:
  VELMORA_COPIED_STATE(PlayerActivation)
  // Ludo: at least one token of the seat could move with the last roll. Kept across matches.
  static bool canMoveMarker;

  std::array<Dice*, 4> dice{};
  std::array<std::array<Marker*, 4>, 4> marker{};
  std::array<Element*, 4> arrow{};
  std::array<Element*, 4> player{};
  Element* gameManager = nullptr;

  void Awake() override;

  // After every roll: offers the movable tokens of the seat, or hands the turn on.
  void ActivateMarkers(int playerNo);
  // Snakes and Ladders: the seat's token may move by itself with die value `d`.
  void ActivateMarkersSAL(int playerNo, int d);
  // The seat that rolls next, with its die and arrow switched on.
  int ChangePlayer(int playerTurn);

  void ActivateDice(int playerNo);
  void ActivateArrows(int playerNo);
  void DeactivateAllArrows();
  void DeactivatePlayerMarkers(int playerNo);
  void DeactivatePlayerMarkersBlink(int playerNo);
  void startBlinkAnimation(Marker* _marker, int playerNo);
  void stopBlinkAniamtion(Marker* _marker);

  // Whether token `m` may move with die value `d` (Ludo).
  static bool CanMoveLudo(const Marker& m, int d);
  // The seat that follows `seat` in a match of `players` seats.
  static int NextSeat(int seat, int players, bool snakesAndLadders);
};

}  // namespace velmora

#pragma once
// The spine of a match: the per-frame state machine and the seat to move.
#include <string>

#include "platform/element.h"

namespace velmora {

class GameController : public Component {
 public:
  static std::string GAME_STATE;
  static int playerTurn;
  static bool gameRunning;
  static bool checkChangeTurn;
  static bool onlineMultiplayer_diceRoll;
  static bool isNetworkAvaiable;
  static float timeToChangeTurn_ifNotTaken;
};

}  // namespace velmora

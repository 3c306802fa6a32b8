#pragma once
// The main menu's controller and the process-wide state it owns.
#include <string>

#include "platform/element.h"

namespace velmora {

class MainMenu : public Component {
 public:
  // Seat names for the next match, seat 0 first.
  static std::string player1Name, player2Name, player3Name, player4Name;
  // The last coin room chosen: its stake and seat count.
  static int matchCost;
  static int roomForPlayers;
};

}  // namespace velmora

#pragma once
// The game-play scene's controller: match settings, set-up of the table, match end.
#include <string>

#include "platform/element.h"

namespace velmora {

class GameInitializer : public Component {
 public:
  // Match settings, written only by SetGame; absent (empty) and 0 before the first call.
  static std::string Game;
  static std::string GameType;
  static std::string PlayerColor;
  static int NoOfPlayers;
  static void SetGame(const std::string& game, const std::string& gameType, const std::string& color,
                      int noOfPlayers);
};

}  // namespace velmora

#pragma once
// The rules of each game as the rules dialog of the start menu shows them.
#include <string>

namespace velmora {

struct GameRulesText {
  // A short title and the rules of the game with this id: Ludo for "Velmora", Snakes and
  // Ladders for every other id (the menus treat any other id as Snakes and Ladders too).
  static const std::string& Title(const std::string& game);
  static const std::string& Rules(const std::string& game);
};

}  // namespace velmora

#include "gameplay/game_initializer.h"

namespace velmora {

std::string GameInitializer::Game;
std::string GameInitializer::GameType;
std::string GameInitializer::PlayerColor;
int GameInitializer::NoOfPlayers = 0;

void GameInitializer::SetGame(const std::string& game, const std::string& gameType, const std::string& color,
                              int noOfPlayers) {
  Game = game;
  GameType = gameType;
  PlayerColor = color;
  NoOfPlayers = noOfPlayers;
}

}  // namespace velmora

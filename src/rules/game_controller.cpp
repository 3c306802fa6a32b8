#include "rules/game_controller.h"

namespace velmora {

std::string GameController::GAME_STATE;
int GameController::playerTurn = 0;
bool GameController::gameRunning = false;
bool GameController::checkChangeTurn = false;
bool GameController::onlineMultiplayer_diceRoll = false;
bool GameController::isNetworkAvaiable = false;
float GameController::timeToChangeTurn_ifNotTaken = 0;

}  // namespace velmora

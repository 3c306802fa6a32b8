#include "gameplay/match_launch.h"

#include "frontend/main_menu.h"
#include "frontend/register.h"
#include "gameplay/game_initializer.h"
#include "rules/ai.h"
#include "rules/game_controller.h"
#include "services/game_constants.h"

namespace velmora {

using GC = GameConstants;

std::string GameIdOf(const std::string& playGame) {
  return playGame == "snakes" ? GC::SNAKES_AND_LADDER : GC::VELMORA;
}

std::string ModeIdOf(const std::string& playMode) {
  return playMode == "local" ? GC::LOCAL_MULTIPLAYER : GC::PLAY_WITH_COMPUTER;
}

void PrepareMatchFromCommandLine(const CommandLine& cl) {
  const std::string game = GameIdOf(cl.playGame);
  const std::string mode = ModeIdOf(cl.playMode);
  const int players = cl.playPlayers;
  // The menus of the game played are where the match returns to.
  Register::Game = game;
  GameController::playerTurn = 0;
  // The computer plays at the level chosen on the main menu.
  AI::seatLevel = MainMenu::ComputerLevels();
  if (Is(mode, GC::PLAY_WITH_COMPUTER)) {
    MainMenu::player1Name = "You";
    MainMenu::player2Name = "Computer 1";
    MainMenu::player3Name = players == GC::TWO_PLAYERS ? "Computer" : "Computer 2";
    MainMenu::player4Name = "Computer 3";
  } else if (players == GC::TWO_PLAYERS) {
    // The second player sits opposite in Ludo and next in Snakes and Ladders.
    MainMenu::player1Name = "Player 1";
    (Is(game, GC::VELMORA) ? MainMenu::player3Name : MainMenu::player2Name) = "Player 2";
  } else {
    MainMenu::player1Name = "Player 1";
    MainMenu::player2Name = "Player 2";
    MainMenu::player3Name = "Player 3";
    MainMenu::player4Name = "Player 4";
  }
  GameInitializer::SetGame(game, mode, cl.playColor, players);
}

}  // namespace velmora

#include "frontend/main_menu.h"

namespace velmora {

std::string MainMenu::player1Name, MainMenu::player2Name, MainMenu::player3Name, MainMenu::player4Name;
int MainMenu::matchCost = 0;
int MainMenu::roomForPlayers = 0;

}  // namespace velmora

#include "frontend/start_menu.h"

namespace velmora {

bool StartMenu::playAsGuest = false;
bool StartMenu::startGame = false;

}  // namespace velmora

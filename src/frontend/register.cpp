#include "frontend/register.h"

namespace velmora {

std::string Register::userId;
std::string Register::Game = "Velmora";
bool Register::isSoundPlaying = true;
std::string Register::GuestName = "Guest";
Sprite Register::guestImage = Sprite::FromPath("avatars/avatar01");
bool Register::RegisterScreen = false;

}  // namespace velmora

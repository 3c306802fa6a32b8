#pragma once
// The onboarding scene's controller and the process-wide state it owns.
#include <string>

#include "platform/element.h"
#include "platform/sprite.h"

namespace velmora {

class Register : public Component {
 public:
  // Prefix of the per-user preference keys. Nothing assigns it, so per-user keys are bare.
  static std::string userId;
  // The current game id of the menus: "Velmora" or "SnakesAndLadder".
  static std::string Game;
  // The sound-effects switch; every click and effect sound plays only while it is on.
  static bool isSoundPlaying;
  static std::string GuestName;
  // The guest's picture as the guest picture element showed it at Continue (the element itself
  // goes with the scene); the first default picture until a guest continues.
  static Sprite guestImage;
  static bool RegisterScreen;
};

}  // namespace velmora

#pragma once
// The start menu's controller and the process-wide state it owns.
#include "platform/element.h"

namespace velmora {

class StartMenu : public Component {
 public:
  // The player entered as a guest; set by the onboarding scene, never cleared in a run.
  static bool playAsGuest;
  // Raised by the coin-room service when opponents are found.
  static bool startGame;
};

}  // namespace velmora

#pragma once
// A player that plays seat 0 of a match by itself, with taps at the die's and the tokens'
// places on the screen, as a finger would: for demonstrations and for measuring a match on
// the move in the real window.
#include "platform/element.h"

namespace velmora {

class DemoPlayer : public Component {
 public:
  void Update(float dt) override;

 private:
  float wait_ = 0;  // a short pause before each tap, like a person's
};

// Adds a demo player to the game-play scene when the environment asks for one
// (VELMORA_DEMO_PLAYER=1); returns whether it did.
bool AddDemoPlayerIfAsked(Engine& engine);

}  // namespace velmora

/*
 * While seat 0 has the turn in a running match, counts down a short pause and then makes at most
 * one successful tap: on the die if it takes clicks, otherwise on the first token that does.
 */
#include "gameplay/demo_player.h"

#include <cstdlib>

#include "platform/engine.h"
#include "rules/dice.h"
#include "rules/game_controller.h"
#include "rules/marker.h"
#include "services/game_constants.h"

namespace velmora {

namespace {
constexpr float kPause = 0.35f;

// True only when the tap lands on the named element itself; a missing element, or another one
// lying over it, gives false.
bool TapOn(Engine& engine, const std::string& name) {
  Element* e = engine.Find(name);
  return e && engine.TapAt(Engine::SceneToCanvas(e->position())) == e;
}
}  // namespace

void DemoPlayer::Update(float dt) {
  if (GameController::playerTurn != 0 || !GameController::gameRunning) {
    wait_ = kPause;
    return;
  }
  wait_ -= dt;
  if (wait_ > 0) return;
  Engine& engine = this->engine();
  Element* die = engine.Find(GameConstants::PLAYER_DICE[0]);
  if (auto* d = die ? die->Get<Dice>() : nullptr; d && d->canClick) {
    TapOn(engine, GameConstants::PLAYER_DICE[0]);
    wait_ = kPause;
    return;
  }
  // A token whose tap lands elsewhere is passed over and the next one tried in the same frame; if
  // none takes it, the pause stays spent and the next frame tries again.
  for (int t = 0; t < 4; ++t) {
    Element* e = engine.Find(GameConstants::MARKER[0][t]);
    if (auto* m = e ? e->Get<Marker>() : nullptr; m && m->canClick && TapOn(engine, GameConstants::MARKER[0][t])) {
      wait_ = kPause;
      return;
    }
  }
}

bool AddDemoPlayerIfAsked(Engine& engine) {
  const char* asked = std::getenv("VELMORA_DEMO_PLAYER");
  if (!asked || std::string(asked) != "1" || engine.activeScene() != GameConstants::GAMEPLAY_SCENE) return false;
  engine.CreateRoot("DemoPlayer")->Add<DemoPlayer>();
  return true;
}

}  // namespace velmora

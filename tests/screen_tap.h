#pragma once
// Taps as a finger does: at an element's place on the screen, through the engine's hit test,
// so that a control covered by something else or drawn somewhere else fails the tap.
#include <string>

#include "platform/engine.h"
#include "platform/headless/headless.h"

namespace velmora {

// True when the element named `name` itself took a tap at the centre of its rectangle.
inline bool TapOnScreen(HeadlessApp& app, const std::string& name) {
  Element* e = app.engine().Find(name);
  if (!e || !e->activeInHierarchy()) return false;
  return app.engine().TapAt(Engine::SceneToCanvas(e->position())) == e;
}

}  // namespace velmora

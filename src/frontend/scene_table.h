#pragma once
// Every scene of the app by the name the scene loader takes.
#include <string>
#include <vector>

#include "platform/engine.h"

namespace velmora {

inline const std::string kSplashScene = "Splash";

// Registers the builders of every scene with the engine.
void RegisterScenes(Engine& engine);
// All scene names, splash first.
const std::vector<std::string>& SceneNames();

// Opens a scene straight away, as the command line's --scene does. A menu of one game makes
// that game the current one first, so that what it opens next belongs to the same game.
void OpenSceneDirectly(Engine& engine, const std::string& name);

// Puts every process-wide field of the app back to its value at process start; tests call it
// so that no test sees what another left behind.
void ResetProcessWideState();

}  // namespace velmora

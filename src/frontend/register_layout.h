#pragma once
// Where everything of the onboarding scene "Register" sits and what it looks like. What the
// controls do is the controller's business (frontend/register.h).
#include <string>

#include "platform/engine.h"

namespace velmora {

namespace register_layout {
// Elements that the identifier table does not name.
inline const std::string kCanvas = "RegisterCanvas";
inline const std::string kManager = "RegisterManager";
inline const std::string kCountryHint = "RegisterCountryHint";
inline const std::string kMoreGameButtons[3] = {"RegisterMoreGame1Button", "RegisterMoreGame2Button",
                                                "RegisterMoreGame3Button"};
// The three promoted games, in the order of the store-page settings.
inline const std::string kMoreGameTitles[3] = {"Cubelet Crush", "Velvet Solitaire", "Marble Drift"};
inline const std::string kMoreGamePictures[3] = {"promo/cubelet_crush", "promo/velvet_solitaire", "promo/marble_drift"};
// The picture the guest picture element starts with.
inline const std::string kFirstGuestPicture = "avatars/avatar01";
}  // namespace register_layout

// Builds the scene: the main screen with the registration form, the guest panel, the default
// pictures, the exit dialog, and the controller with its country drop-down.
void BuildRegisterScene(Engine& engine);

}  // namespace velmora

#pragma once
// Where everything of the log-in scene "Login" sits and what it looks like: the log-in form,
// the way to a new account, the guest entry with its pictures, and the forgotten-password and
// reset dialogs. What the controls do is the controller's business (frontend/login_scene.h).
#include <string>

#include "platform/engine.h"

namespace velmora {

namespace login_layout {
// Elements that the identifier table does not name.
inline const std::string kCanvas = "LoginCanvas";
inline const std::string kMainCanvas = "LoginMainCanvas";
inline const std::string kManager = "LoginManager";
inline const std::string kBackButton = "LoginBackButton";
}  // namespace login_layout

void BuildLoginScene(Engine& engine);

}  // namespace velmora

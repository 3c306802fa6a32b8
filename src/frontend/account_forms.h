#pragma once
// What the account screens share: reading their fields, checking them before anything goes
// to the game service, and a submit button that waits for its answer.
#include <array>
#include <optional>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace velmora::account_forms {

// The text of the field on the element `name` (an InputField), or of the option picked in a
// drop-down there; empty when the scene has no such field.
std::string FieldText(Engine& engine, const std::string& name);
// Empties the field on the element `name`.
void ClearField(Engine& engine, const std::string& name);

// The notice for a form that cannot go to the service as it is, or none. User names have 3 to
// 24 letters, digits, dots, dashes or underscores; passwords at least 8 characters.
std::optional<std::string> CheckUserName(const std::string& username);
std::optional<std::string> CheckPassword(const std::string& password);
std::optional<std::string> CheckDisplayName(const std::string& name);

// While a request is out, its button takes no taps and says so; `busy` false puts back
// `caption`.
void SetBusy(Engine& engine, const std::string& button, bool busy, const std::string& caption);

inline const std::string kWaitCaption = "PLEASE WAIT...";

// The button on the element `control`; a control missing from the layout is reported loudly
// (as the engine reports a missing element) and gives null.
Button* ButtonOf(Engine& engine, const std::string& control);

// The eye beside a password field: each tap shows the password in clear or masks it again,
// with the eye's picture to match (`pictures`: masked, shown). `state` is 0 while masked and 1
// while shown; any other value leaves everything as it is.
void TogglePasswordEye(InputField* field, Image* eye, int& state, const std::array<Sprite, 2>& pictures);

// The guest's picture becomes the one of the default-picture button `chosen`.
void TakePicture(Engine& engine, const std::string& chosen, const std::string& guestPicture);

}  // namespace velmora::account_forms

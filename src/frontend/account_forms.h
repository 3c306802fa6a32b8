#pragma once
// What the account screens share: reading their fields, checking them before anything goes
// to the game service, and a submit button that waits for its answer.
#include <optional>
#include <string>

#include "platform/engine.h"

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

}  // namespace velmora::account_forms

#pragma once
// What the onboarding and the log-in scene share in their looks: the tinted boxes of their
// fields, the text and password fields, and the guest entry both offer (the panel with the
// guest's picture, name and CONTINUE, and the grid of the twelve pictures to choose from). Each
// scene gives its own element names.
#include <array>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace velmora::account_layout {

inline const Color kFieldFill{0.95f, 0.93f, 1.0f, 1};
inline const Color kFieldEdge{0.72f, 0.64f, 0.92f, 1};
inline const Color kMuted{0.42f, 0.38f, 0.55f, 1};

// A picture that lets taps through to what lies under it.
void NoTaps(Element* e);
// A rounded, lightly tinted box for a field or a choice.
Element* FieldBox(Element* parent, const std::string& name, Vec2 pos, Vec2 size);
// A one-line field in its box; `limit` characters at most (0 for no limit).
InputField* TextField(Element* parent, const std::string& name, const std::string& placeholder, Vec2 pos, Vec2 size,
                      int limit);
// A masked field with its eye on the right: the row carries `rowName`, the field `fieldName`.
InputField* PasswordRow(Element* parent, const std::string& rowName, const std::string& fieldName,
                        const std::string& eyeName, const std::string& placeholder, Vec2 pos, Vec2 size, int limit);

struct GuestPanelNames {
  std::string layer, backButton, frame, picture, nameField, continueButton;
  // Starts the names of the elements the identifier table does not name ("Register", "Login").
  std::string prefix;
};

// The guest panel, hidden, over `canvas`.
void BuildGuestPanel(Element* canvas, const GuestPanelNames& names);

// The twelve default pictures in a grid of three columns, hidden, over `canvas`; the buttons
// take the names in `buttons`, in order.
void BuildPictureGrid(Element* canvas, const std::string& layer, const std::string& backButton,
                      const std::array<std::string, 12>& buttons, const std::string& prefix);

}  // namespace velmora::account_layout

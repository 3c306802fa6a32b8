/*
 * Builds the element trees for the guest entry and the account fields out of the scene kit's
 * parts. FieldBox is the base of both kinds of field: TextField puts its input on the box itself,
 * while PasswordRow puts the input and the eye inside it as children. The two dialog builders take
 * their element names from the caller and end by hiding their layer, so a scene has to activate it
 * to show it. Nothing here reacts to taps; the scenes find the buttons by name.
 */
#include "frontend/account_layout.h"

#include <cstdio>

#include "frontend/register_layout.h"
#include "frontend/scene_kit.h"

namespace velmora::account_layout {

namespace {

namespace colors = kit::colors;

Element* Title(Element* parent, const std::string& name, const std::string& text, Vec2 pos) {
  return kit::Label(parent, name, text, pos, {820, 90}, 60, colors::kInk);
}

}  // namespace

void NoTaps(Element* e) {
  if (auto* img = e->Get<Image>()) img->raycastTarget = false;
}

Element* FieldBox(Element* parent, const std::string& name, Vec2 pos, Vec2 size) {
  return kit::Panel(parent, name, pos, size, kFieldFill, size.y / 2, kFieldEdge, 4);
}

InputField* TextField(Element* parent, const std::string& name, const std::string& placeholder, Vec2 pos, Vec2 size,
                      int limit) {
  // The input sits on the box itself, so one name finds both the box and its field, which is what
  // FieldText and ClearField look for.
  Element* box = FieldBox(parent, name, pos, size);
  auto* field = box->Add<InputField>();
  field->placeholder = placeholder;
  field->fontSize = 42;
  field->textColor = colors::kInk;
  field->placeholderColor = kMuted;
  field->characterLimit = limit;
  return field;
}

InputField* PasswordRow(Element* parent, const std::string& rowName, const std::string& fieldName,
                        const std::string& eyeName, const std::string& placeholder, Vec2 pos, Vec2 size, int limit) {
  Element* row = FieldBox(parent, rowName, pos, size);
  Element* password = row->AddChild(fieldName);
  // The field gives up 100 of the width on the right for the eye and moves left by half of that,
  // so its left edge stays on the row's. In a row 720 wide it is 620 wide and spans -360 to 260,
  // and the eye is centred at 298.
  password->localPosition = {-50, 0};
  password->size = {size.x - 100, size.y};
  auto* field = password->Add<InputField>();
  field->placeholder = placeholder;
  // Masked text and the closed eye below belong together: they are state 0 of TogglePasswordEye,
  // so a scene's state must start at 0.
  field->contentType = ContentType::Password;
  field->fontSize = 42;
  field->textColor = colors::kInk;
  field->placeholderColor = kMuted;
  field->characterLimit = limit;
  Element* eye = row->AddChild(eyeName);
  eye->localPosition = {size.x / 2 - 62, 0};
  eye->size = {84, 84};
  auto* eyeImg = eye->Add<Image>(Sprite::FromPath("icons/eye_off"));
  eyeImg->color = colors::kSecondary;
  eyeImg->preserveAspect = true;
  eye->Add<Button>();
  return field;
}

void BuildGuestPanel(Element* canvas, const GuestPanelNames& n) {
  Element* layer = kit::DialogLayer(canvas, n.layer, {900, 1120});
  // Relies on kit::DialogLayer naming its inner panel after the layer plus "Panel"; everything
  // below hangs on that panel.
  Element* panel = layer->Find(n.layer + "Panel");
  Title(panel, n.prefix + "GuestTitle", "Play as Guest", {40, 460});
  kit::IconButton(panel, n.backButton, "icons/back", {-365, 460}, 104);

  // The picture in its gold frame; the frame takes the tap that opens the grid.
  Element* frame = panel->AddChild(n.frame);
  frame->localPosition = {0, 175};
  frame->size = {360, 360};
  frame->Add<Button>();
  // Picture and ring cover the frame, so they must let taps through for the frame's button to get
  // them.
  NoTaps(kit::Picture(frame, n.picture, register_layout::kFirstGuestPicture, {0, 0}, {302, 302}));
  NoTaps(kit::Picture(frame, n.picture + "Ring", "ui/profile_frame", {0, 0}, {360, 360}));
  Element* edit = kit::IconButton(frame, n.prefix + "GuestImageEdit", "icons/edit", {128, -128}, 92, colors::kPrimary);
  edit->Get<Button>()->enabled = false;  // part of the frame: the frame takes the tap
  NoTaps(edit);
  Element* hint = kit::Label(panel, n.prefix + "GuestImageHint", "Tap the picture to choose another", {0, -45},
                             {800, 60}, 34, kMuted);
  hint->Get<Text>()->bold = false;

  TextField(panel, n.nameField, "Your name", {0, -175}, {720, 110}, 16);
  kit::TextButton(panel, n.continueButton, "CONTINUE", {0, -395}, {600, 136}, colors::kPrimary);
  layer->SetActive(false);
}

void BuildPictureGrid(Element* canvas, const std::string& layer, const std::string& backButton,
                      const std::array<std::string, 12>& buttons, const std::string& prefix) {
  Element* dialog = kit::DialogLayer(canvas, layer, {960, 1240});
  Element* panel = dialog->Find(layer + "Panel");
  kit::Label(panel, prefix + "DefaultImagesTitle", "Choose your picture", {45, 530}, {820, 90}, 60, colors::kInk);
  kit::IconButton(panel, backButton, "icons/back", {-390, 530}, 104);
  for (size_t i = 0; i < buttons.size(); ++i) {
    // Fills row by row from the top left: index 4 is column 1, row 1, at (0, 65), and index 11 is
    // column 2, row 3, at (280, -435).
    const int col = static_cast<int>(i % 3), row = static_cast<int>(i / 3);
    Element* b = panel->AddChild(buttons[i]);
    b->localPosition = {-280.0f + 280.0f * col, 315.0f - 250.0f * row};
    b->size = {226, 226};
    std::string path = "avatars/avatar";
    // File numbers start at 1 and have two digits: index 8 gives "avatar09", index 9 gives
    // "avatar10".
    if (i + 1 < 10) path += '0';
    path += std::to_string(i + 1);
    auto* img = b->Add<Image>(Sprite::FromPath(path));
    img->preserveAspect = true;
    b->Add<Button>();
    // The ring is larger than the button (262 against 226) and lies over it, so it must not catch
    // the taps.
    NoTaps(kit::Picture(b, buttons[i] + "Ring", "ui/profile_frame", {0, 0}, {262, 262}));
  }
  dialog->SetActive(false);
}

}  // namespace velmora::account_layout

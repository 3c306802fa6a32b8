/*
 * Finds the account screens' controls by element name in the engine on each call and keeps no
 * state of its own between calls. Text read by FieldText can go through the three checks, which
 * return either the first notice that applies or nothing. The other functions change what is on
 * screen, and an element that is not found leaves the screen as it is.
 */
#include "frontend/account_forms.h"

#include "frontend/start_menu_layout.h"
#include "platform/ui.h"

namespace velmora::account_forms {

namespace {
// Counts characters by skipping UTF-8 continuation bytes (binary 10xxxxxx): "é" is the bytes C3 A9
// and counts as 1.
size_t Utf8Length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}
}  // namespace

std::string FieldText(Engine& engine, const std::string& name) {
  Element* e = engine.Find(name);
  if (!e) return {};
  if (auto* field = e->Get<InputField>()) return field->text;
  if (auto* list = e->Get<Dropdown>()) {
    // The picked index can lie outside the list: AddCountries::Start sets 0 even when it has no
    // options. Such a pick reads as empty text.
    if (list->value >= 0 && static_cast<size_t>(list->value) < list->options.size())
      return list->options[static_cast<size_t>(list->value)].text;
  }
  return {};
}

void ClearField(Engine& engine, const std::string& name) {
  if (Element* e = engine.Find(name))
    if (auto* field = e->Get<InputField>()) field->text.clear();
}

std::optional<std::string> CheckUserName(const std::string& username) {
  if (username.empty()) return "Please choose a user name.";
  // Counting bytes is enough here, because a byte outside ASCII fails the character test below
  // anyway.
  bool plain = username.size() >= 3 && username.size() <= 24;
  for (char c : username) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '.' || c == '-';
    plain = plain && ok;
  }
  if (!plain) return "A user name has 3 to 24 letters, digits, dots, dashes or underscores.";
  return std::nullopt;
}

std::optional<std::string> CheckPassword(const std::string& password) {
  if (password.empty()) return "Please enter a password.";
  // The minimum counts characters and the maximum below counts bytes: eight "é" pass as 8
  // characters in 16 bytes.
  if (Utf8Length(password) < 8) return "The password needs at least 8 characters.";
  if (password.size() > 128) return "The password is too long.";
  return std::nullopt;
}

std::optional<std::string> CheckDisplayName(const std::string& name) {
  if (name.empty()) return "Please enter your name.";
  // Read as unsigned, so that bytes of accented letters (0x80 and up) do not turn negative and
  // fall below 0x20.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return "A name cannot hold control characters.";
  if (name.size() > 24) return "The name is too long.";
  return std::nullopt;
}

void SetBusy(Engine& engine, const std::string& button, bool busy, const std::string& caption) {
  Element* b = engine.Find(button);
  if (!b) return;
  menus::SetAcceptsInput(b, !busy);
  // The caption is looked up below the button, under the button's own name plus "Text".
  if (Element* text = b->Find(button + "Text"))
    if (auto* t = text->Get<Text>()) t->text = busy ? kWaitCaption : caption;
}

Button* ButtonOf(Engine& engine, const std::string& control) {
  Element* e = engine.Find(control);
  auto* button = e ? e->Get<Button>() : nullptr;
  if (!button) engine.Get(control);  // a control missing from the layout: say so loudly
  return button;
}

void TogglePasswordEye(InputField* field, Image* eye, int& state, const std::array<Sprite, 2>& pictures) {
  // Besides the null checks, this keeps `state` a valid index into the two pictures.
  if (!field || !eye || (state != 0 && state != 1)) return;
  state = 1 - state;
  eye->sprite = pictures[static_cast<size_t>(state)];
  field->contentType = state == 1 ? ContentType::Standard : ContentType::Password;
  // Switched off and on again so that it redraws its text in the new form.
  field->element().SetActive(false);
  field->element().SetActive(true);
}

void TakePicture(Engine& engine, const std::string& chosen, const std::string& guestPicture) {
  Element* from = engine.Find(chosen);
  Element* to = engine.Find(guestPicture);
  if (from && to && from->Get<Image>() && to->Get<Image>()) to->Get<Image>()->sprite = from->Get<Image>()->sprite;
}

}  // namespace velmora::account_forms

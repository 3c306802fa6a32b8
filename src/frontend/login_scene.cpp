/*
 * Runs the log-in scene: Start connects each control by name to a handler, and the handlers swap
 * panels or send requests to OnlineAccount. Log-in and password reset both finish in SignedIn,
 * which frees the button and either shows the service's message or moves on to the start menu.
 * busy_ is shared by the two, so one request is out at a time. The guest path sends no request: it
 * leaves the name and picture in the statics of Register and marks the guest in StartMenu and
 * Database. Opening a panel switches the main screen's taps off, and the way back must switch them
 * on again.
 */
#include "frontend/login_scene.h"

#include "frontend/account_forms.h"
#include "frontend/login_layout.h"
#include "frontend/register.h"
#include "frontend/show_toast.h"
#include "frontend/start_menu.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "services/database.h"
#include "services/game_constants.h"

namespace velmora {

using GC = GameConstants;
namespace forms = account_forms;

namespace {
// A missing element counts as hidden, so the back key's chain in Update simply moves on to the
// next panel.
bool Shown(Engine& e, const std::string& name) {
  Element* el = e.Find(name);
  return el && el->activeSelf();
}
void Show(Engine& e, const std::string& name, bool on) {
  if (Element* el = e.Find(name)) el->SetActive(on);
}
}  // namespace

void LoginScene::Start() {
  Engine& e = engine();
  if (audioSource) audioSource->clip = "click";
  if (Element* main = e.Find(login_layout::kMainCanvas)) mainCanvas_ = main->Get<CanvasGroup>();
  // Index into passwordEye_sprites, reset to 0 to match a field that starts out masked.
  passwordEye_spriteCheck = 0;
  Connect(GC::LOGIN_BUTTON, &LoginScene::LoginBtn);
  Connect(GC::LOGIN_PASSWORD_EYE, &LoginScene::LoginPasswordEyeBtn);
  Connect(GC::LOGIN_CREATE_ONE_BUTTON, &LoginScene::CreateOneBtn);
  Connect(login_layout::kBackButton, &LoginScene::BackBtn);
  Connect(GC::LOGIN_PLAY_AS_GUEST_BUTTON, &LoginScene::PlayAsGuestBtn);
  Connect(GC::LOGIN_CANVAS_PLAY_AS_GUEST_BACK_BUTTON, &LoginScene::PlayAsGuestCanvasBackBtn);
  Connect(GC::LOGIN_GUEST_IMAGE_FRAME, &LoginScene::GuestImageBtn);
  Connect(GC::LOGIN_CANVAS_DEFAULT_PICS_BACK_BUTTON, &LoginScene::DefaultPicturesCanvasBackBtn);
  Connect(GC::LOGIN_CANVAS_PLAY_AS_GUEST_CONTINUE_BUTTON, &LoginScene::PlayAsGuestContinueBtn);
  Connect(GC::FORGET_PASSWORD, &LoginScene::ForgetPasswordBtn);
  Connect(GC::CANVAS_FORGET_PASSWORD_BACK_BUTTON, &LoginScene::ForgetPasswordBackBtn);
  Connect(GC::CANVAS_FORGET_PASSWORD_CONTINUE_BUTTON, &LoginScene::ForgetPasswordContinueBtn);
  Connect(GC::CANVAS_RESET_PASSWORD_BACK_BUTTON, &LoginScene::ResetPasswordBackBtn);
  Connect(GC::CANVAS_RESET_PASSWORD_CONTINUE_BUTTON, &LoginScene::ResetPasswordContinueBtn);
  // Each listener captures its own index by value; ChooseDefaultPicture uses it to look the name
  // up again in the same array.
  for (size_t i = 0; i < GC::LOGIN_DEFAULT_PICS.size(); ++i) {
    if (Element* pic = e.Find(GC::LOGIN_DEFAULT_PICS[i]))
      if (auto* b = pic->Get<Button>()) b->AddListener([this, i] { ChooseDefaultPicture(i); });
  }
  // The user name of the last account signed in on this device is offered again.
  if (Element* user = e.Find(GC::LOGIN_USERNAME))
    if (auto* field = user->Get<InputField>()) field->text = Database::GetUserName();
}

// A control without a button is skipped silently, so a misspelt name shows up as a button that
// does nothing, not as a crash.
void LoginScene::Connect(const std::string& control, void (LoginScene::*handler)()) {
  if (Button* button = forms::ButtonOf(engine(), control)) button->AddListener([this, handler] { (this->*handler)(); });
}

void LoginScene::Click() {
  if (Register::isSoundPlaying && audioSource) audioSource->Play();
}

// Start leaves mainCanvas_ null when the main screen is missing, and the call then has no effect.
void LoginScene::SetMainScreenTaps(bool on) {
  if (mainCanvas_) mainCanvas_->interactable = on;
}

void LoginScene::Update(float) {
  Engine& e = engine();
  if (!e.BackKeyDown()) return;
  // The handlers hide one panel as they show the next, so normally one test matches. The key then
  // retraces the path: from the pictures to the guest panel, from the reset dialog to the
  // forgotten-password dialog, and from there to the form. With no panel open it leaves the scene.
  if (Shown(e, GC::LOGIN_CANVAS_DEFAULT_IMAGES)) {
    DefaultPicturesCanvasBackBtn();
  } else if (Shown(e, GC::LOGIN_CANVAS_PLAY_AS_GUEST)) {
    PlayAsGuestCanvasBackBtn();
  } else if (Shown(e, GC::CANVAS_RESET_PASSWORD)) {
    ResetPasswordBackBtn();
  } else if (Shown(e, GC::CANVAS_FORGET_PASSWORD)) {
    ForgetPasswordBackBtn();
  } else {
    BackBtn();
  }
}

// The common end of log-in and password reset. The caller passes its own button and caption,
// because SetBusy needs the caption to put the button back.
void LoginScene::SignedIn(const ServiceReply& reply, const std::string& button, const std::string& caption) {
  // Released before the result is looked at, so that after a failure the player can try again at
  // once.
  busy_ = false;
  forms::SetBusy(engine(), button, false, caption);
  if (!reply.ok) {
    ShowToast::MyShowToastMethod(engine(), reply.message);
    return;
  }
  Register::Game = GC::VELMORA;
  Register::RegisterScreen = false;
  engine().LoadScene(GC::STARTMENU_SCENE);
}

void LoginScene::LoginBtn() {
  Click();
  if (busy_) return;
  Engine& e = engine();
  // Read once into locals before the request goes out, so later typing does not change what is
  // sent.
  const std::string username = forms::FieldText(e, GC::LOGIN_USERNAME);
  const std::string password = forms::FieldText(e, GC::LOGIN_PASSWORD_OBJECT);
  if (username.empty() || password.empty()) {
    ShowToast::MyShowToastMethod(e, "Please enter your user name and password.");
    return;
  }
  busy_ = true;
  forms::SetBusy(e, GC::LOGIN_BUTTON, true, "LOG IN");
  OnlineAccount::Login(username, password, guard_([this](const ServiceReply& reply) {
    // The password is wiped on success only. After a refusal it stays, so a small typing mistake
    // can be corrected without starting over.
    if (reply.ok) forms::ClearField(engine(), GC::LOGIN_PASSWORD_OBJECT);
    SignedIn(reply, GC::LOGIN_BUTTON, "LOG IN");
  }));
}

void LoginScene::LoginPasswordEyeBtn() {
  Element* object = engine().Find(GC::LOGIN_PASSWORD_OBJECT);
  Element* eye = engine().Find(GC::LOGIN_PASSWORD_EYE);
  // Either pointer may be null when an element or its component is missing. The helper gets
  // passwordEye_spriteCheck itself, the state that says which of the two pictures applies.
  forms::TogglePasswordEye(object ? object->Get<InputField>() : nullptr, eye ? eye->Get<Image>() : nullptr,
                           passwordEye_spriteCheck, passwordEye_sprites);
}

void LoginScene::CreateOneBtn() {
  Click();
  engine().LoadScene(GC::REGISTER_SCENE);
}

void LoginScene::BackBtn() {
  Click();
  engine().LoadScene(GC::REGISTER_SCENE);
}

void LoginScene::PlayAsGuestBtn() {
  Click();
  SetMainScreenTaps(false);
  Show(engine(), GC::LOGIN_CANVAS_PLAY_AS_GUEST, true);
}

void LoginScene::PlayAsGuestCanvasBackBtn() {
  Click();
  SetMainScreenTaps(true);
  Show(engine(), GC::LOGIN_CANVAS_PLAY_AS_GUEST, false);
}

// The guest panel gives way to the picture grid while the main screen's taps stay off. Both ways
// out of the grid, choosing a picture or going back, bring the guest panel up again.
void LoginScene::GuestImageBtn() {
  Click();
  Show(engine(), GC::LOGIN_CANVAS_PLAY_AS_GUEST, false);
  Show(engine(), GC::LOGIN_CANVAS_DEFAULT_IMAGES, true);
}

void LoginScene::ChooseDefaultPicture(size_t index) {
  forms::TakePicture(engine(), GC::LOGIN_DEFAULT_PICS[index], GC::LOGIN_GUEST_IMAGE);
  Show(engine(), GC::LOGIN_CANVAS_DEFAULT_IMAGES, false);
  Show(engine(), GC::LOGIN_CANVAS_PLAY_AS_GUEST, true);
}

void LoginScene::DefaultPicturesCanvasBackBtn() {
  Click();
  Show(engine(), GC::LOGIN_CANVAS_PLAY_AS_GUEST, true);
  Show(engine(), GC::LOGIN_CANVAS_DEFAULT_IMAGES, false);
}

void LoginScene::PlayAsGuestContinueBtn() {
  Click();
  const std::string name = forms::FieldText(engine(), GC::LOGIN_GUEST_NAME_TEXT);
  // A blank name becomes "Guest", so later screens have something to show.
  Register::GuestName = name.empty() ? "Guest" : name;
  if (Element* guest = engine().Find(GC::LOGIN_GUEST_IMAGE))
    if (auto* img = guest->Get<Image>()) Register::guestImage = img->sprite;
  StartMenu::playAsGuest = true;
  Database::SetLoginStatus(GC::PLAY_AS_GUEST);
  Register::Game = GC::VELMORA;
  engine().LoadScene(GC::STARTMENU_SCENE);
  // While this is true, MainMenu::ShowProfile shows a guest the chosen name and picture. SignedIn
  // sets it to false for account holders.
  Register::RegisterScreen = true;
}

void LoginScene::ForgetPasswordBtn() {
  Click();
  SetMainScreenTaps(false);
  // The user name typed for the log-in is the one whose password is forgotten.
  const std::string username = forms::FieldText(engine(), GC::LOGIN_USERNAME);
  // Copied only into an empty field: with "anna" typed for the log-in, an empty field becomes
  // "anna", while one that already holds "ben" keeps it.
  if (Element* field = engine().Find(GC::FORGET_PASSWORD_USER_NAME))
    if (auto* f = field->Get<InputField>(); f && f->text.empty()) f->text = username;
  Show(engine(), GC::CANVAS_FORGET_PASSWORD, true);
}

void LoginScene::ForgetPasswordBackBtn() {
  Click();
  Show(engine(), GC::CANVAS_FORGET_PASSWORD, false);
  SetMainScreenTaps(true);
}

void LoginScene::ForgetPasswordContinueBtn() {
  Click();
  // An unacceptable user name is caught here, because the reset dialog has no field in which to
  // correct it.
  if (auto problem = forms::CheckUserName(forms::FieldText(engine(), GC::FORGET_PASSWORD_USER_NAME))) {
    ShowToast::MyShowToastMethod(engine(), *problem);
    return;
  }
  Show(engine(), GC::CANVAS_FORGET_PASSWORD, false);
  Show(engine(), GC::CANVAS_RESET_PASSWORD, true);
}

void LoginScene::ResetPasswordBackBtn() {
  Click();
  Show(engine(), GC::CANVAS_RESET_PASSWORD, false);
  Show(engine(), GC::CANVAS_FORGET_PASSWORD, true);
}

void LoginScene::ResetPasswordContinueBtn() {
  Click();
  if (busy_) return;
  Engine& e = engine();
  // Taken from the forgotten-password dialog, which is hidden by now but still holds its text.
  const std::string username = forms::FieldText(e, GC::FORGET_PASSWORD_USER_NAME);
  const std::string token = forms::FieldText(e, GC::CANVAS_RESET_PASSWORD_TOKEN);
  const std::string password = forms::FieldText(e, GC::CANVAS_RESET_PASSWORD_NEW_PASSWORD);
  // One problem is reported at a time, the token first; the password is not checked until there is
  // a token.
  std::optional<std::string> problem;
  if (token.empty()) problem = "Please enter the reset token.";
  if (!problem) problem = forms::CheckPassword(password);
  if (problem) {
    ShowToast::MyShowToastMethod(e, *problem);
    return;
  }
  busy_ = true;
  // The lambda keeps its own copy of the caption, as it may run after this function has returned.
  const std::string caption = "SAVE AND LOG IN";
  forms::SetBusy(e, GC::CANVAS_RESET_PASSWORD_CONTINUE_BUTTON, true, caption);
  OnlineAccount::ResetPassword(username, token, password, guard_([this, caption](const ServiceReply& reply) {
    if (reply.ok) {
      // Token and password are both cleared on success, before SignedIn asks for the scene change.
      // After a failure they stay for another try.
      forms::ClearField(engine(), GC::CANVAS_RESET_PASSWORD_NEW_PASSWORD);
      forms::ClearField(engine(), GC::CANVAS_RESET_PASSWORD_TOKEN);
    }
    SignedIn(reply, GC::CANVAS_RESET_PASSWORD_CONTINUE_BUTTON, caption);
  }));
}

}  // namespace velmora

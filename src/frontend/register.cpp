/*
 * Runs the onboarding screen, from its first set-up to the moment another scene takes over. Start
 * finds the elements by name once, keeps the pointers and ties each button to a handler, so the
 * layout must exist before it runs. The handlers then swap panels by switching elements on and
 * off, and turn off taps on the main screen while something lies over it. Two paths lead to the
 * start menu: the guest's Continue, which acts at once, and registration, which waits for the
 * service's answer. What must outlive the scene is kept in static members.
 */
#include "frontend/register.h"

#include "frontend/account_forms.h"
#include "frontend/register_layout.h"
#include "frontend/show_toast.h"
#include "frontend/start_menu.h"
#include "frontend/store_pages.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "services/ads_controller.h"
#include "services/database.h"
#include "services/game_constants.h"

namespace velmora {

using GC = GameConstants;

std::string Register::userId;
std::string Register::Game = "Velmora";
bool Register::isSoundPlaying = true;
std::string Register::GuestName = "Guest";
// The path is an inline constant defined earlier in this translation unit, so it is initialised
// before this line reads it.
Sprite Register::guestImage = Sprite::FromPath(register_layout::kFirstGuestPicture);
bool Register::RegisterScreen = false;

namespace {
// Gives null for a name that no element has; the handlers test for that and leave out the step
// concerned.
template <class T>
T* ComponentOf(Engine& engine, const std::string& name) {
  Element* e = engine.Find(name);
  return e ? e->Get<T>() : nullptr;
}
}  // namespace

void Register::Start() {
  Engine& e = engine();
  // 1. The panels and controls.
  mainCanvas_ = ComponentOf<CanvasGroup>(e, GC::REGISTER_MAIN_CANVAS);
  loginStatusCanvas_ = e.Find(GC::REGISTER_CHECK_LOGIN_STATUS_CANVAS);
  guestCanvas_ = e.Find(GC::REGISTER_CANVAS_PLAY_AS_GUEST);
  defaultImagesCanvas_ = e.Find(GC::REGISTER_CANVAS_DEFAULT_IMAGES);
  exitCanvas_ = e.Find(GC::REGISTER_EXIT_CANVAS);
  guestImage_ = ComponentOf<Image>(e, GC::REGISTER_GUEST_IMAGE);
  guestName_ = ComponentOf<InputField>(e, GC::REGISTER_GUEST_NAME_TEXT);
  passwordObject_ = e.Find(GC::REGISTER_PASSWORD_OBJECT);
  password_ = passwordObject_ ? passwordObject_->Get<InputField>() : nullptr;
  passwordEye_ = ComponentOf<Image>(e, GC::PASSWORD_EYE);
  // The address of a static member stays valid after this controller has gone with its scene.
  Database::currentUserId = &userId;

  // 2. The window is laid out upright already; the screen must not dim while the app runs.
  if (IDevice* device = e.services().device) device->SetNeverSleep(true);

  // 3.
  isExitCanvasEnabled = false;
  isSoundPlaying = true;

  // 4. The handlers.
  Connect(GC::REGISTER_PLAY_AS_GUEST_BUTTON, &Register::PlayAsGuestBtn);
  Connect(GC::REGISTER_CANVAS_PLAY_AS_GUEST_BACK_BUTTON, &Register::PlayAsGuestCanvasBackBtn);
  Connect(GC::REGISTER_GUEST_IMAGE_FRAME, &Register::GuestImageBtn);
  using Handler = void (Register::*)();
  // The order must match GC::DEFAULT_PICS. Control 4 gets DefaultPic05, which passes 4 on, and
  // ChooseDefaultPicture uses it to find the same control again.
  static constexpr Handler kDefaultPics[12] = {
      &Register::DefaultPic01, &Register::DefaultPic02, &Register::DefaultPic03, &Register::DefaultPic04,
      &Register::DefaultPic05, &Register::DefaultPic06, &Register::DefaultPic07, &Register::DefaultPic08,
      &Register::DefaultPic09, &Register::DefaultPic10, &Register::DefaultPic11, &Register::DefaultPic12};
  for (size_t i = 0; i < 12; ++i) Connect(GC::DEFAULT_PICS[i], kDefaultPics[i]);
  Connect(GC::REGISTER_DEFAULT_PICTURES_CANVAS_BACK_BUTTON, &Register::DefaultPicturesCanvasBackBtn);
  Connect(GC::REGISTER_CANVAS_PLAY_AS_GUEST_CONTINUE_BUTTON, &Register::PlayAsGuestContinueBtn);
  Connect(GC::PASSWORD_EYE, &Register::PasswordEye);
  Connect(GC::REGISTER_BUTTON, &Register::RegisterBtn);
  Connect(GC::REGISTER_EXIT_BUTTON, &Register::RegisterExitBtn);
  Connect(GC::REGISTER_EXIT_CANVAS_YES_BUTTON, &Register::ExitCanvasYesButton);
  Connect(GC::REGISTER_EXIT_CANVAS_NO_BUTTON, &Register::ExitCanvasNoButton);
  Connect(GC::REGISTER_LOGIN_BUTTON, &Register::AlreadyHaveAnAccount);
  Connect(register_layout::kMoreGameButtons[0], &Register::MoreGame1Btn);
  Connect(register_layout::kMoreGameButtons[1], &Register::MoreGame2Btn);
  Connect(register_layout::kMoreGameButtons[2], &Register::MoreGame3Btn);

  // 5.
  Game = GC::VELMORA;

  // 6. The stored sound switch; "0" means it was never written, which counts as on.
  const std::string status = Database::GetSoundStatus();
  // Any stored value other than these two counts as off. The result is written back, so a "0" is
  // replaced by a definite on or off.
  const bool on = Is(status, "0") || Is(status, GC::SOUND_PLAYING_TRUE);
  Database::SetSoundStatus(on ? GC::SOUND_PLAYING_TRUE : GC::SOUND_PLAYING_FALSE);
  isSoundPlaying = on;

  // 7.
  if (audioSource) audioSource->clip = "click";

  // 8.
  GuestName = "Guest";
  passwordEye_spriteCheck = 0;
  // The flag is static, so without this reset it would still be true from an earlier guest entry
  // when the screen opens again.
  RegisterScreen = false;

  // 9.
  if (AdsController* ads = AdsController::Instance()) ads->Show_SmallBanner();
}

// One press takes one step back, judged by which panel is active now. From the picture grid,
// successive presses lead to the guest panel, the main screen, the exit dialog and then the main
// screen again.
void Register::Update(float) {
  if (!engine().BackKeyDown()) return;
  // Over a panel of the guest entry, the back key leaves the panel as its back button does.
  if (exitCanvas_ && exitCanvas_->activeSelf()) {
    ExitCanvasNoButton();  // the open exit dialog goes away again, the app stays
  } else if (defaultImagesCanvas_ && defaultImagesCanvas_->activeSelf()) {
    DefaultPicturesCanvasBackBtn();
  } else if (guestCanvas_ && guestCanvas_->activeSelf()) {
    PlayAsGuestCanvasBackBtn();
  } else {
    BackKeyBtn();
  }
}

// A control without a button is skipped. The listener keeps a bare pointer to this controller, so
// the button must not fire after the controller is gone.
void Register::Connect(const std::string& control, void (Register::*handler)()) {
  if (Button* button = account_forms::ButtonOf(engine(), control)) button->AddListener([this, handler] { (this->*handler)(); });
}

void Register::Click() {
  if (isSoundPlaying && audioSource) audioSource->Play();
}

// Opening the guest panel or the exit dialog turns taps off, and the way back turns them on.
// Moving between the guest panel and the picture grid leaves them off, since the main screen is
// still covered.
void Register::SetMainScreenTaps(bool on) {
  if (mainCanvas_) mainCanvas_->interactable = on;
}

void Register::PlayAsGuestBtn() {
  Click();
  SetMainScreenTaps(false);
  if (guestCanvas_) guestCanvas_->SetActive(true);
  StartMenu::playAsGuest = true;
}

void Register::PlayAsGuestCanvasBackBtn() {
  Click();
  SetMainScreenTaps(true);
  if (guestCanvas_) guestCanvas_->SetActive(false);
}

void Register::GuestImageBtn() {
  Click();
  if (guestCanvas_) guestCanvas_->SetActive(false);
  if (defaultImagesCanvas_) defaultImagesCanvas_->SetActive(true);
}

// The index must lie in 0 to 11: nothing checks it, and the cast would turn a negative one into a
// huge position. The choice is not stored here; Continue reads it from the guest picture element.
void Register::ChooseDefaultPicture(int index) {
  account_forms::TakePicture(engine(), GC::DEFAULT_PICS[static_cast<size_t>(index)], GC::REGISTER_GUEST_IMAGE);
  if (defaultImagesCanvas_) defaultImagesCanvas_->SetActive(false);
  if (guestCanvas_) guestCanvas_->SetActive(true);
}

// clang-format off
void Register::DefaultPic01() { ChooseDefaultPicture(0); }
void Register::DefaultPic02() { ChooseDefaultPicture(1); }
void Register::DefaultPic03() { ChooseDefaultPicture(2); }
void Register::DefaultPic04() { ChooseDefaultPicture(3); }
void Register::DefaultPic05() { ChooseDefaultPicture(4); }
void Register::DefaultPic06() { ChooseDefaultPicture(5); }
void Register::DefaultPic07() { ChooseDefaultPicture(6); }
void Register::DefaultPic08() { ChooseDefaultPicture(7); }
void Register::DefaultPic09() { ChooseDefaultPicture(8); }
void Register::DefaultPic10() { ChooseDefaultPicture(9); }
void Register::DefaultPic11() { ChooseDefaultPicture(10); }
void Register::DefaultPic12() { ChooseDefaultPicture(11); }
// clang-format on

void Register::DefaultPicturesCanvasBackBtn() {
  Click();
  if (guestCanvas_) guestCanvas_->SetActive(true);
  if (defaultImagesCanvas_) defaultImagesCanvas_->SetActive(false);
}

void Register::PlayAsGuestContinueBtn() {
  Click();
  // An empty field leaves the "Guest" that Start has set. Spaces alone are not empty and are taken
  // as the name.
  if (guestName_ && !guestName_->text.empty()) GuestName = guestName_->text;
  if (guestImage_) guestImage = guestImage_->sprite;
  Database::SetLoginStatus(GC::PLAY_AS_GUEST);
  engine().LoadScene(GC::STARTMENU_SCENE);
  RegisterScreen = true;
}

// Reads the form, checks it locally and sends it only if no check objects. The scene changes in
// the answer, not here, and a second tap while an answer is due does nothing beyond the click.
void Register::RegisterBtn() {
  Click();
  if (registering_) return;
  namespace forms = account_forms;
  Engine& e = engine();
  const std::string name = forms::FieldText(e, GC::REGISTER_NAME);
  const std::string username = forms::FieldText(e, GC::REGISTER_USER_NAME);
  const std::string password = password_ ? password_->text : std::string();
  const std::string country = forms::FieldText(e, GC::REGISTER_COUNTRY_NAME);
  // The first objection wins, since each later check runs only while there is none. With both a
  // bad name and a bad password, the player sees just the message about the name. The country is
  // sent unchecked.
  std::optional<std::string> problem = forms::CheckDisplayName(name);
  if (!problem) problem = forms::CheckUserName(username);
  if (!problem) problem = forms::CheckPassword(password);
  if (problem) {
    ShowToast::MyShowToastMethod(e, *problem);
    return;
  }
  // Set before the request goes out: set afterwards, it would undo the reset below if the answer
  // came back within the call.
  registering_ = true;
  forms::SetBusy(e, GC::REGISTER_BUTTON, true, "REGISTER");
  OnlineAccount::Register(name, username, password, country, guard_([this](const ServiceReply& reply) {
    // Cleared before the result is looked at, so the form can be sent again after a failure. The
    // fields then keep their text for the player to correct.
    registering_ = false;
    account_forms::SetBusy(engine(), GC::REGISTER_BUTTON, false, "REGISTER");
    if (!reply.ok) {
      ShowToast::MyShowToastMethod(engine(), reply.message);
      return;
    }
    // Signed in: the password leaves the form, and the start menu opens for the new account.
    if (password_) password_->text.clear();
    Game = GC::VELMORA;
    engine().LoadScene(GC::STARTMENU_SCENE);
  }));
}

void Register::PasswordEye() {
  if (!passwordEye_) return;
  int state = passwordEye_spriteCheck;
  account_forms::TogglePasswordEye(password_, passwordEye_, state, passwordEye_sprites);
  passwordEye_spriteCheck = state;
}

// Leaves isExitCanvasEnabled alone, as that flag marks only the back key's way in. The back key
// still closes this dialog, because Update looks at the element and not at the flag.
void Register::RegisterExitBtn() {
  Click();
  SetMainScreenTaps(false);
  if (exitCanvas_) exitCanvas_->SetActive(true);
  if (AdsController* ads = AdsController::Instance()) ads->ShowInterstitialGameAd();
}

void Register::ExitCanvasYesButton() {
  if (IDevice* device = engine().services().device) device->Quit();
}

void Register::ExitCanvasNoButton() {
  Click();
  SetMainScreenTaps(true);
  if (exitCanvas_) exitCanvas_->SetActive(false);
  // Needed after the back key has opened the dialog: with the flag still set, BackKeyBtn would
  // return early and the dialog would not open that way again.
  isExitCanvasEnabled = false;
}

void Register::AlreadyHaveAnAccount() {
  Click();
  // The row holds the log-in button itself, so the button disappears along with its caption.
  if (loginStatusCanvas_) loginStatusCanvas_->SetActive(false);
  engine().LoadScene(GC::LOGIN_SCENE);
}

void Register::MoreGame1Btn() {
  // The number is the game's place in the layout's button, title and picture lists, so the three
  // handlers must keep that order.
  StorePages::Open(engine(), StorePages::CrossPromoted(0));
}
void Register::MoreGame2Btn() {
  StorePages::Open(engine(), StorePages::CrossPromoted(1));
}
void Register::MoreGame3Btn() {
  StorePages::Open(engine(), StorePages::CrossPromoted(2));
}

// Update calls this only when no panel is open. Unlike the exit button, it plays no click and asks
// for no advert.
void Register::BackKeyBtn() {
  if (isExitCanvasEnabled) return;
  SetMainScreenTaps(false);
  if (exitCanvas_) exitCanvas_->SetActive(true);
  isExitCanvasEnabled = true;
}

}  // namespace velmora

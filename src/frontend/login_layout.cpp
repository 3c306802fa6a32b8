/*
 * Builds the element tree of the log-in scene: a main screen with the form, plus a guest panel, a
 * picture grid and two password dialogs on the same canvas. BuildLoginScene runs the builders in
 * turn and adds the LoginScene controller last. Layout and controller share nothing but element
 * names, so a control built under another name than the controller looks up simply stays dead. The
 * forgotten-password and reset dialogs are built hidden, and the controller shows them when their
 * turn comes.
 */
#include "frontend/login_layout.h"

#include "frontend/account_layout.h"
#include "frontend/login_scene.h"
#include "frontend/scene_kit.h"
#include "services/game_constants.h"

namespace velmora {

namespace {

using GC = GameConstants;
namespace colors = kit::colors;
namespace L = login_layout;

using account_layout::FieldBox;
using account_layout::kMuted;
using account_layout::NoTaps;
using account_layout::TextField;

// The shared size of the two fields of the log-in form, which keeps them aligned. The dialogs use
// a narrower 780 because their panels are 900 wide against the form's 960.
const Vec2 kField{820, 106};

Element* Title(Element* parent, const std::string& name, const std::string& text, Vec2 pos, float size = 60) {
  return kit::Label(parent, name, text, pos, {820, 90}, size, colors::kInk);
}

// Long explanatory text in the muted colour. Bold is switched off after the label is made, so the
// Text component has to exist by then.
Element* Note(Element* parent, const std::string& name, const std::string& text, Vec2 pos, Vec2 size) {
  Element* n = kit::Label(parent, name, text, pos, size, 36, kMuted);
  n->Get<Text>()->bold = false;
  return n;
}

// A text that reads as a link and takes a tap.
Element* Link(Element* parent, const std::string& name, const std::string& text, Vec2 pos, Vec2 size) {
  Element* l = kit::Label(parent, name, text, pos, size, 36, colors::kSecondary, HAlign::Right);
  // The Button is what lets LoginScene::Connect find something to listen to; without it the text
  // would show but never react.
  l->Add<Button>();
  return l;
}

void BuildMainScreen(Element* canvas) {
  Element* main = canvas->AddChild(L::kMainCanvas);
  main->size = canvas->size;
  // LoginScene::Start keeps this CanvasGroup and switches it off while a panel lies over the main
  // screen. The panels are children of the canvas and not of this element, so they are outside the
  // group.
  main->Add<CanvasGroup>();

  kit::IconButton(main, L::kBackButton, "icons/back", {-440, 850}, 120, colors::kSecondary);
  // The logo is decoration, so it goes through NoTaps.
  NoTaps(kit::Picture(main, "LoginLogo", "ui/splash_logo", {0, 640}, {440, 330}));

  Element* form = kit::Panel(main, "LoginPanel", {0, 70}, {960, 720});
  Title(form, "LoginTitle", "Welcome back!", {0, 285}, 58);
  TextField(form, GC::LOGIN_USERNAME, "User name", {0, 165}, kField, 24);
  // The row has three names: the row itself, the object that carries the InputField, and the eye.
  // The controller reads the password from LOGIN_PASSWORD_OBJECT, not from LOGIN_PASSWORD.
  account_layout::PasswordRow(form, GC::LOGIN_PASSWORD, GC::LOGIN_PASSWORD_OBJECT, GC::LOGIN_PASSWORD_EYE, "Password",
                              {0, 37}, kField, 64);
  Link(form, GC::FORGET_PASSWORD, "Forgot your password?", {170, -68}, {480, 70});
  kit::TextButton(form, GC::LOGIN_BUTTON, "LOG IN", {0, -225}, {520, 116}, colors::kSecondary);

  // The way to a new account.
  Element* create = main->AddChild("LoginCreateOneRow");
  // Hint and button are placed relative to this row, so moving the row moves both together.
  create->localPosition = {0, -398};
  create->size = {960, 110};
  kit::Label(create, "LoginCreateOneHint", "No account yet?", {-301, 0}, {560, 80}, 38, colors::kWhite, HAlign::Right);
  kit::TextButton(create, GC::LOGIN_CREATE_ONE_BUTTON, "CREATE ONE", {169, 0}, {340, 92}, colors::kSecondary);

  kit::TextButton(main, GC::LOGIN_PLAY_AS_GUEST_BUTTON, "PLAY AS GUEST", {0, -528}, {780, 140}, colors::kPrimary,
                  "icons/play");
}

void BuildForgetPassword(Element* canvas) {
  Element* layer = kit::DialogLayer(canvas, GC::CANVAS_FORGET_PASSWORD, {900, 860});
  // DialogLayer names its inner panel after the layer with "Panel" added. The result is used
  // without a null check, so this suffix must match the one DialogLayer uses.
  Element* panel = layer->Find(GC::CANVAS_FORGET_PASSWORD + "Panel");
  kit::IconButton(panel, GC::CANVAS_FORGET_PASSWORD_BACK_BUTTON, "icons/back", {-365, 345}, 104);
  Title(panel, "CanvasForgetPasswordTitle", "Forgot your password?", {40, 345}, 52);
  Note(panel, "CanvasForgetPasswordText",
       "Ask our support team for a reset token for your user name. With the token you choose a new password.",
       {0, 170}, {780, 200});
  // This field serves both dialogs: the reset step has no user name of its own and reads this one
  // after the dialog has been hidden.
  TextField(panel, GC::FORGET_PASSWORD_USER_NAME, "User name", {0, -30}, {780, 106}, 24);
  kit::TextButton(panel, GC::CANVAS_FORGET_PASSWORD_CONTINUE_BUTTON, "I HAVE A TOKEN", {0, -260}, {600, 126},
                  colors::kPrimary);
  layer->SetActive(false);
}

void BuildResetPassword(Element* canvas) {
  Element* layer = kit::DialogLayer(canvas, GC::CANVAS_RESET_PASSWORD, {900, 860});
  Element* panel = layer->Find(GC::CANVAS_RESET_PASSWORD + "Panel");
  kit::IconButton(panel, GC::CANVAS_RESET_PASSWORD_BACK_BUTTON, "icons/back", {-365, 345}, 104);
  Title(panel, "CanvasResetPasswordTitle", "New password", {40, 345}, 56);
  Note(panel, "CanvasResetPasswordText", "Type the reset token and the password you want from now on.", {0, 215},
       {780, 120});
  TextField(panel, GC::CANVAS_RESET_PASSWORD_TOKEN, "Reset token", {0, 75}, {780, 106}, 64);
  // The new password field is put together by hand and has no eye, so what is typed stays masked.
  // The placeholder merely states the minimum length; LoginScene::ResetPasswordContinueBtn runs
  // the actual check before sending.
  Element* field =
      FieldBox(panel, GC::CANVAS_RESET_PASSWORD_NEW_PASSWORD, {0, -55}, {780, 106});
  auto* pw = field->Add<InputField>();
  pw->placeholder = "New password (8 or more characters)";
  pw->contentType = ContentType::Password;
  pw->fontSize = 38;
  pw->textColor = colors::kInk;
  pw->placeholderColor = kMuted;
  pw->characterLimit = 64;
  kit::TextButton(panel, GC::CANVAS_RESET_PASSWORD_CONTINUE_BUTTON, "SAVE AND LOG IN", {0, -260}, {600, 126},
                  colors::kOk);
  // Hidden until LoginScene::ForgetPasswordContinueBtn has accepted a user name.
  layer->SetActive(false);
}

}  // namespace

void BuildLoginScene(Engine& engine) {
  kit::AddPersistentManagers(engine);
  Element* canvas = kit::Canvas(engine, L::kCanvas);
  kit::Backdrop(canvas);
  BuildMainScreen(canvas);
  // The ids go in by position, so their order matters: a swapped pair would still compile, as they
  // are handed over alike, but would put a name on the wrong control.
  account_layout::BuildGuestPanel(
      canvas, {GC::LOGIN_CANVAS_PLAY_AS_GUEST, GC::LOGIN_CANVAS_PLAY_AS_GUEST_BACK_BUTTON, GC::LOGIN_GUEST_IMAGE_FRAME,
               GC::LOGIN_GUEST_IMAGE, GC::LOGIN_GUEST_NAME_TEXT, GC::LOGIN_CANVAS_PLAY_AS_GUEST_CONTINUE_BUTTON, "Login"});
  account_layout::BuildPictureGrid(canvas, GC::LOGIN_CANVAS_DEFAULT_IMAGES, GC::LOGIN_CANVAS_DEFAULT_PICS_BACK_BUTTON,
                                 GC::LOGIN_DEFAULT_PICS, "Login");
  BuildForgetPassword(canvas);
  BuildResetPassword(canvas);

  // The controller comes after the controls because its Start finds them by name and skips the
  // ones it cannot find. The click sound's source is handed over here, and Start gives it its
  // clip.
  Element* manager = engine.CreateRoot(L::kManager);
  auto* controller = manager->Add<LoginScene>();
  controller->audioSource = manager->Add<AudioSource>();
}

}  // namespace velmora

#include "frontend/login_layout.h"

#include <cstdio>

#include "frontend/login_scene.h"
#include "frontend/register_layout.h"
#include "frontend/scene_kit.h"
#include "services/game_constants.h"

namespace velmora {

namespace {

using GC = GameConstants;
namespace colors = kit::colors;
namespace L = login_layout;

const Color kFieldFill{0.95f, 0.93f, 1.0f, 1};
const Color kFieldEdge{0.72f, 0.64f, 0.92f, 1};
const Color kMuted{0.42f, 0.38f, 0.55f, 1};
const Vec2 kField{820, 106};

void NoTaps(Element* e) {
  if (auto* img = e->Get<Image>()) img->raycastTarget = false;
}

Element* FieldBox(Element* parent, const std::string& name, Vec2 pos, Vec2 size) {
  return kit::Panel(parent, name, pos, size, kFieldFill, size.y / 2, kFieldEdge, 4);
}

InputField* TextField(Element* parent, const std::string& name, const std::string& placeholder, Vec2 pos, Vec2 size,
                      int limit) {
  Element* box = FieldBox(parent, name, pos, size);
  auto* field = box->Add<InputField>();
  field->placeholder = placeholder;
  field->fontSize = 42;
  field->textColor = colors::kInk;
  field->placeholderColor = kMuted;
  field->characterLimit = limit;
  return field;
}

// A masked field with its eye on the right; the row carries `rowName`, the field `fieldName`.
InputField* PasswordRow(Element* parent, const std::string& rowName, const std::string& fieldName,
                        const std::string& eyeName, const std::string& placeholder, Vec2 pos) {
  Element* row = FieldBox(parent, rowName, pos, kField);
  Element* password = row->AddChild(fieldName);
  password->localPosition = {-50, 0};
  password->size = {kField.x - 100, kField.y};
  auto* field = password->Add<InputField>();
  field->placeholder = placeholder;
  field->contentType = ContentType::Password;
  field->fontSize = 42;
  field->textColor = colors::kInk;
  field->placeholderColor = kMuted;
  field->characterLimit = 64;
  Element* eye = row->AddChild(eyeName);
  eye->localPosition = {kField.x / 2 - 62, 0};
  eye->size = {84, 84};
  auto* eyeImg = eye->Add<Image>(Sprite::FromPath("icons/eye_off"));
  eyeImg->color = colors::kSecondary;
  eyeImg->preserveAspect = true;
  eye->Add<Button>();
  return field;
}

Element* Title(Element* parent, const std::string& name, const std::string& text, Vec2 pos, float size = 60) {
  return kit::Label(parent, name, text, pos, {820, 90}, size, colors::kInk);
}

Element* Note(Element* parent, const std::string& name, const std::string& text, Vec2 pos, Vec2 size) {
  Element* n = kit::Label(parent, name, text, pos, size, 36, kMuted);
  n->Get<Text>()->bold = false;
  return n;
}

// A text that reads as a link and takes a tap.
Element* Link(Element* parent, const std::string& name, const std::string& text, Vec2 pos, Vec2 size) {
  Element* l = kit::Label(parent, name, text, pos, size, 36, colors::kSecondary, HAlign::Right);
  l->Add<Button>();
  return l;
}

void BuildMainScreen(Element* canvas) {
  Element* main = canvas->AddChild(L::kMainCanvas);
  main->size = canvas->size;
  main->Add<CanvasGroup>();

  kit::IconButton(main, L::kBackButton, "icons/back", {-440, 850}, 120, colors::kSecondary);
  NoTaps(kit::Picture(main, "LoginLogo", "ui/splash_logo", {0, 640}, {440, 330}));

  Element* form = kit::Panel(main, "LoginPanel", {0, 70}, {960, 720});
  Title(form, "LoginTitle", "Welcome back!", {0, 285}, 58);
  TextField(form, GC::LOGIN_USERNAME, "User name", {0, 165}, kField, 24);
  PasswordRow(form, GC::LOGIN_PASSWORD, GC::LOGIN_PASSWORD_OBJECT, GC::LOGIN_PASSWORD_EYE, "Password", {0, 37});
  Link(form, GC::FORGET_PASSWORD, "Forgot your password?", {170, -68}, {480, 70});
  kit::TextButton(form, GC::LOGIN_BUTTON, "LOG IN", {0, -225}, {520, 116}, colors::kSecondary);

  // The way to a new account.
  Element* create = main->AddChild("LoginCreateOneRow");
  create->localPosition = {0, -398};
  create->size = {960, 110};
  kit::Label(create, "LoginCreateOneHint", "No account yet?", {-301, 0}, {560, 80}, 38, colors::kWhite, HAlign::Right);
  kit::TextButton(create, GC::LOGIN_CREATE_ONE_BUTTON, "CREATE ONE", {169, 0}, {340, 92}, colors::kSecondary);

  kit::TextButton(main, GC::LOGIN_PLAY_AS_GUEST_BUTTON, "PLAY AS GUEST", {0, -528}, {780, 140}, colors::kPrimary,
                  "icons/play");
}

void BuildGuestPanel(Element* canvas) {
  Element* layer = kit::DialogLayer(canvas, GC::LOGIN_CANVAS_PLAY_AS_GUEST, {900, 1120});
  Element* panel = layer->Find(GC::LOGIN_CANVAS_PLAY_AS_GUEST + "Panel");
  Title(panel, "LoginGuestTitle", "Play as Guest", {40, 460});
  kit::IconButton(panel, GC::LOGIN_CANVAS_PLAY_AS_GUEST_BACK_BUTTON, "icons/back", {-365, 460}, 104);

  Element* frame = panel->AddChild(GC::LOGIN_GUEST_IMAGE_FRAME);
  frame->localPosition = {0, 175};
  frame->size = {360, 360};
  frame->Add<Button>();
  Element* pic = kit::Picture(frame, GC::LOGIN_GUEST_IMAGE, register_layout::kFirstGuestPicture, {0, 0}, {302, 302});
  NoTaps(pic);
  NoTaps(kit::Picture(frame, GC::LOGIN_GUEST_IMAGE + "Ring", "ui/profile_frame", {0, 0}, {360, 360}));
  Element* edit = kit::IconButton(frame, "LoginGuestImageEdit", "icons/edit", {128, -128}, 92, colors::kPrimary);
  edit->Get<Button>()->enabled = false;  // part of the frame: the frame takes the tap
  NoTaps(edit);
  Note(panel, "LoginGuestImageHint", "Tap the picture to choose another", {0, -45}, {800, 60});

  TextField(panel, GC::LOGIN_GUEST_NAME_TEXT, "Your name", {0, -175}, {720, 110}, 16);
  kit::TextButton(panel, GC::LOGIN_CANVAS_PLAY_AS_GUEST_CONTINUE_BUTTON, "CONTINUE", {0, -395}, {600, 136},
                  colors::kPrimary);
  layer->SetActive(false);
}

void BuildDefaultPictures(Element* canvas) {
  Element* layer = kit::DialogLayer(canvas, GC::LOGIN_CANVAS_DEFAULT_IMAGES, {960, 1240});
  Element* panel = layer->Find(GC::LOGIN_CANVAS_DEFAULT_IMAGES + "Panel");
  Title(panel, "LoginDefaultImagesTitle", "Choose your picture", {45, 530});
  kit::IconButton(panel, GC::LOGIN_CANVAS_DEFAULT_PICS_BACK_BUTTON, "icons/back", {-390, 530}, 104);
  for (int i = 0; i < 12; ++i) {
    const int col = i % 3, row = i / 3;
    const std::string& name = GC::LOGIN_DEFAULT_PICS[static_cast<size_t>(i)];
    Element* b = panel->AddChild(name);
    b->localPosition = {-280.0f + 280.0f * col, 315.0f - 250.0f * row};
    b->size = {226, 226};
    char path[32];
    std::snprintf(path, sizeof path, "avatars/avatar%02d", i + 1);
    auto* img = b->Add<Image>(Sprite::FromPath(path));
    img->preserveAspect = true;
    b->Add<Button>();
    NoTaps(kit::Picture(b, name + "Ring", "ui/profile_frame", {0, 0}, {262, 262}));
  }
  layer->SetActive(false);
}

void BuildForgetPassword(Element* canvas) {
  Element* layer = kit::DialogLayer(canvas, GC::CANVAS_FORGET_PASSWORD, {900, 860});
  Element* panel = layer->Find(GC::CANVAS_FORGET_PASSWORD + "Panel");
  kit::IconButton(panel, GC::CANVAS_FORGET_PASSWORD_BACK_BUTTON, "icons/back", {-365, 345}, 104);
  Title(panel, "CanvasForgetPasswordTitle", "Forgot your password?", {40, 345}, 52);
  Note(panel, "CanvasForgetPasswordText",
       "Ask our support team for a reset token for your user name. With the token you choose a new password.",
       {0, 170}, {780, 200});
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
  layer->SetActive(false);
}

}  // namespace

void BuildLoginScene(Engine& engine) {
  kit::AddPersistentManagers(engine);
  Element* canvas = kit::Canvas(engine, L::kCanvas);
  kit::Backdrop(canvas);
  BuildMainScreen(canvas);
  BuildGuestPanel(canvas);
  BuildDefaultPictures(canvas);
  BuildForgetPassword(canvas);
  BuildResetPassword(canvas);

  Element* manager = engine.CreateRoot(L::kManager);
  auto* controller = manager->Add<LoginScene>();
  controller->audioSource = manager->Add<AudioSource>();
}

}  // namespace velmora

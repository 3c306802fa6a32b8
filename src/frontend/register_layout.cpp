#include "frontend/register_layout.h"

#include <cstdio>

#include "frontend/add_countries.h"
#include "frontend/register.h"
#include "frontend/scene_kit.h"
#include "platform/house_ads.h"
#include "services/game_constants.h"

namespace velmora {

namespace {

using GC = GameConstants;
namespace colors = kit::colors;
namespace L = register_layout;

const Color kFieldFill{0.95f, 0.93f, 1.0f, 1};
const Color kFieldEdge{0.72f, 0.64f, 0.92f, 1};
const Color kMuted{0.42f, 0.38f, 0.55f, 1};

void NoTaps(Element* e) {
  if (auto* img = e->Get<Image>()) img->raycastTarget = false;
}

// A rounded, lightly tinted box for a field or a choice.
Element* FieldBox(Element* parent, const std::string& name, Vec2 pos, Vec2 size) {
  return kit::Panel(parent, name, pos, size, kFieldFill, size.y / 2, kFieldEdge, 4);
}

InputField* TextField(Element* parent, const std::string& name, const std::string& placeholder, Vec2 pos, Vec2 size,
                      ContentType type = ContentType::Standard) {
  Element* box = FieldBox(parent, name, pos, size);
  auto* field = box->Add<InputField>();
  field->placeholder = placeholder;
  field->contentType = type;
  field->fontSize = 42;
  field->textColor = colors::kInk;
  field->placeholderColor = kMuted;
  return field;
}

// A round picture in the gold frame of the profile pictures.
Element* FramedPicture(Element* parent, const std::string& name, const std::string& sprite, Vec2 pos, float diameter) {
  Element* pic = kit::Picture(parent, name, sprite, pos, {diameter * 0.84f, diameter * 0.84f});
  NoTaps(pic);
  NoTaps(kit::Picture(parent, name + "Ring", "ui/profile_frame", pos, {diameter, diameter}));
  return pic;
}

Element* Title(Element* parent, const std::string& name, const std::string& text, Vec2 pos, float size = 60) {
  Element* t = kit::Label(parent, name, text, pos, {820, 90}, size, colors::kInk);
  return t;
}

void BuildMainScreen(Element* canvas) {
  Element* main = canvas->AddChild(GC::REGISTER_MAIN_CANVAS);
  main->size = canvas->size;
  main->Add<CanvasGroup>();

  kit::IconButton(main, GC::REGISTER_EXIT_BUTTON, "icons/exit", {-440, 850}, 120, colors::kDanger);
  NoTaps(kit::Picture(main, "RegisterLogo", "ui/splash_logo", {0, 700}, {440, 330}));

  // The registration form.
  Element* form = kit::Panel(main, "RegisterForm", {0, 80}, {960, 800});
  Title(form, "RegisterFormTitle", "Create your account", {0, 325}, 54);
  const Vec2 field{820, 106};
  TextField(form, GC::REGISTER_NAME, "Name", {0, 212}, field)->characterLimit = 24;
  TextField(form, GC::REGISTER_USER_NAME, "User name", {0, 84}, field)->characterLimit = 24;
  Element* passwordRow = FieldBox(form, GC::REGISTER_PASSSWORD, {0, -44}, field);
  Element* password = passwordRow->AddChild(GC::REGISTER_PASSWORD_OBJECT);
  password->localPosition = {-50, 0};
  password->size = {field.x - 100, field.y};
  auto* pw = password->Add<InputField>();
  pw->placeholder = "Password";
  pw->contentType = ContentType::Password;
  pw->fontSize = 42;
  pw->textColor = colors::kInk;
  pw->placeholderColor = kMuted;
  pw->characterLimit = 32;
  Element* eye = passwordRow->AddChild(GC::PASSWORD_EYE);
  eye->localPosition = {field.x / 2 - 62, 0};
  eye->size = {84, 84};
  auto* eyeImg = eye->Add<Image>(Sprite::FromPath("icons/eye_off"));
  eyeImg->color = kit::colors::kSecondary;
  eyeImg->preserveAspect = true;
  eye->Add<Button>();

  // The country choice: the box is its picture, the drop-down inside holds the countries.
  Element* countryBox = FieldBox(form, GC::REGISTER_COUNTRY_PIC, {0, -172}, field);
  Element* hint =
      kit::Label(countryBox, L::kCountryHint, "Country", {-10, 0}, {field.x - 80, field.y}, 42, kMuted, HAlign::Left);
  hint->SetActive(false);
  Element* country = countryBox->AddChild(GC::REGISTER_COUNTRY_NAME);
  country->size = field;
  auto* dropdown = country->Add<Dropdown>();
  dropdown->fontSize = 38;
  dropdown->rowHeight = 92;
  dropdown->visibleRows = 7;
  // The open list stops above the banner advert's strip.
  dropdown->clearBottom = HouseAds::kBannerHeight + 20;
  auto* countries = country->Add<AddCountries>();
  countries->flags = AddCountries::SystemFlags();
  countries->emptyHint = hint;

  kit::TextButton(form, GC::REGISTER_BUTTON, "REGISTER", {0, -312}, {520, 116}, colors::kSecondary);

  // The way to the log-in scene.
  Element* login = main->AddChild(GC::REGISTER_CHECK_LOGIN_STATUS_CANVAS);
  login->localPosition = {0, -398};
  login->size = {960, 110};
  kit::Label(login, "RegisterLoginHint", "Already have an account?", {-150, 0}, {560, 80}, 38, colors::kWhite,
             HAlign::Right);
  kit::TextButton(login, GC::REGISTER_LOGIN_BUTTON, "LOG IN", {275, 0}, {260, 92}, colors::kSecondary);

  kit::TextButton(main, GC::REGISTER_PLAY_AS_GUEST_BUTTON, "PLAY AS GUEST", {0, -528}, {780, 140}, colors::kPrimary,
                  "icons/play");

  // The maker's other games.
  Element* more =
      kit::Label(main, "RegisterMoreGamesTitle", "More games from us", {0, -643}, {900, 56}, 36, {1, 1, 1, 0.85f});
  more->Get<Text>()->bold = false;
  for (int i = 0; i < 3; ++i) {
    Element* b = kit::Panel(main, L::kMoreGameButtons[i], {-340.0f + 340.0f * i, -727}, {320, 104},
                            {0.20f, 0.12f, 0.40f, 0.85f}, 30, {1, 1, 1, 0.35f}, 3);
    b->Add<Button>();
    NoTaps(kit::Picture(b, L::kMoreGameButtons[i] + "Icon", L::kMoreGamePictures[i], {-108, 0}, {84, 84}));
    kit::Label(b, L::kMoreGameButtons[i] + "Text", L::kMoreGameTitles[i], {48, 0}, {196, 90}, 30, colors::kWhite,
               HAlign::Left);
  }
}

void BuildGuestPanel(Element* canvas) {
  Element* layer = kit::DialogLayer(canvas, GC::REGISTER_CANVAS_PLAY_AS_GUEST, {900, 1120});
  Element* panel = layer->Find(GC::REGISTER_CANVAS_PLAY_AS_GUEST + "Panel");
  Title(panel, "RegisterGuestTitle", "Play as Guest", {40, 460});
  kit::IconButton(panel, GC::REGISTER_CANVAS_PLAY_AS_GUEST_BACK_BUTTON, "icons/back", {-365, 460}, 104);

  Element* frame = panel->AddChild(GC::REGISTER_GUEST_IMAGE_FRAME);
  frame->localPosition = {0, 175};
  frame->size = {360, 360};
  frame->Add<Button>();
  FramedPicture(frame, GC::REGISTER_GUEST_IMAGE, L::kFirstGuestPicture, {0, 0}, 360);
  Element* edit = kit::IconButton(frame, "RegisterGuestImageEdit", "icons/edit", {128, -128}, 92, colors::kPrimary);
  edit->Get<Button>()->enabled = false;  // part of the frame: the frame takes the tap
  NoTaps(edit);
  kit::Label(panel, "RegisterGuestImageHint", "Tap the picture to choose another", {0, -45}, {800, 60}, 34, kMuted)
      ->Get<Text>()
      ->bold = false;

  TextField(panel, GC::REGISTER_GUEST_NAME_TEXT, "Your name", {0, -175}, {720, 110})->characterLimit = 16;
  kit::TextButton(panel, GC::REGISTER_CANVAS_PLAY_AS_GUEST_CONTINUE_BUTTON, "CONTINUE", {0, -395}, {600, 136},
                  colors::kPrimary);
  layer->SetActive(false);
}

void BuildDefaultPictures(Element* canvas) {
  Element* layer = kit::DialogLayer(canvas, GC::REGISTER_CANVAS_DEFAULT_IMAGES, {960, 1240});
  Element* panel = layer->Find(GC::REGISTER_CANVAS_DEFAULT_IMAGES + "Panel");
  Title(panel, "RegisterDefaultImagesTitle", "Choose your picture", {45, 530});
  kit::IconButton(panel, GC::REGISTER_DEFAULT_PICTURES_CANVAS_BACK_BUTTON, "icons/back", {-390, 530}, 104);
  for (int i = 0; i < 12; ++i) {
    const int col = i % 3, row = i / 3;
    Element* b = panel->AddChild(GC::DEFAULT_PICS[static_cast<size_t>(i)]);
    b->localPosition = {-280.0f + 280.0f * col, 315.0f - 250.0f * row};
    b->size = {226, 226};
    char path[32];
    std::snprintf(path, sizeof path, "avatars/avatar%02d", i + 1);
    auto* img = b->Add<Image>(Sprite::FromPath(path));
    img->preserveAspect = true;
    b->Add<Button>();
    NoTaps(kit::Picture(b, GC::DEFAULT_PICS[static_cast<size_t>(i)] + "Ring", "ui/profile_frame", {0, 0}, {262, 262}));
  }
  layer->SetActive(false);
}

void BuildExitDialog(Element* canvas) {
  kit::ExitDialog(canvas, GC::REGISTER_EXIT_CANVAS, GC::REGISTER_EXIT_CANVAS_YES_BUTTON,
                  GC::REGISTER_EXIT_CANVAS_NO_BUTTON);
}

}  // namespace

void BuildRegisterScene(Engine& engine) {
  kit::AddPersistentManagers(engine);
  Element* canvas = kit::Canvas(engine, L::kCanvas);
  kit::Backdrop(canvas);
  BuildMainScreen(canvas);
  BuildGuestPanel(canvas);
  BuildDefaultPictures(canvas);
  BuildExitDialog(canvas);

  Element* manager = engine.CreateRoot(L::kManager);
  auto* controller = manager->Add<Register>();
  controller->audioSource = manager->Add<AudioSource>();
}

}  // namespace velmora

/*
 * Builds the onboarding scene as a tree of named elements, then adds the controller that brings it
 * to life. The names are the link between the two: Register::Start looks up its controls by the
 * same constants, so a name changed on one side only leaves that control dead. Positions count
 * from the parent's centre, so moving a panel moves its contents too. The canvas and its panels
 * come first and the controller last, on a root element of its own.
 */
#include "frontend/register_layout.h"

#include "frontend/account_layout.h"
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

using account_layout::FieldBox;
using account_layout::kMuted;
using account_layout::NoTaps;
using account_layout::TextField;

Element* Title(Element* parent, const std::string& name, const std::string& text, Vec2 pos, float size = 60) {
  Element* t = kit::Label(parent, name, text, pos, {820, 90}, size, colors::kInk);
  return t;
}

void BuildMainScreen(Element* canvas) {
  Element* main = canvas->AddChild(GC::REGISTER_MAIN_CANVAS);
  main->size = canvas->size;
  // Register switches this group's interactable flag to stop taps on the whole main screen at
  // once, so its controls have to stay below this element.
  main->Add<CanvasGroup>();

  kit::IconButton(main, GC::REGISTER_EXIT_BUTTON, "icons/exit", {-440, 850}, 120, colors::kDanger);
  NoTaps(kit::Picture(main, "RegisterLogo", "ui/splash_logo", {0, 700}, {440, 330}));

  // The registration form.
  Element* form = kit::Panel(main, "RegisterForm", {0, 80}, {960, 800});
  Title(form, "RegisterFormTitle", "Create your account", {0, 325}, 54);
  // The four rows lie 128 apart, at 212, 84, -44 and -172. With fields 106 high, that leaves gaps
  // of 22.
  const Vec2 field{820, 106};
  TextField(form, GC::REGISTER_NAME, "Name", {0, 212}, field, 24);
  TextField(form, GC::REGISTER_USER_NAME, "User name", {0, 84}, field, 24);
  account_layout::PasswordRow(form, GC::REGISTER_PASSSWORD, GC::REGISTER_PASSWORD_OBJECT, GC::PASSWORD_EYE,
                              "Password", {0, -44}, field, 32);

  // The country choice: the box is its picture, the drop-down inside holds the countries.
  Element* countryBox = FieldBox(form, GC::REGISTER_COUNTRY_PIC, {0, -172}, field);
  Element* hint =
      kit::Label(countryBox, L::kCountryHint, "Country", {-10, 0}, {field.x - 80, field.y}, 42, kMuted, HAlign::Left);
  // Starts hidden and is handed to AddCountries below as its emptyHint.
  hint->SetActive(false);
  Element* country = countryBox->AddChild(GC::REGISTER_COUNTRY_NAME);
  country->size = field;
  auto* dropdown = country->Add<Dropdown>();
  dropdown->fontSize = 38;
  dropdown->rowHeight = 92;
  // Seven rows of 92 make an open list of 644 pixels at the most.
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
    // The centres fall at -340, 0 and 340; panels 320 wide leave gaps of 20 and reach from -500 to
    // 500. The index also picks the name, picture and title, and must agree with the MoreGame
    // handlers.
    Element* b = kit::Panel(main, L::kMoreGameButtons[i], {-340.0f + 340.0f * i, -727}, {320, 104},
                            {0.20f, 0.12f, 0.40f, 0.85f}, 30, {1, 1, 1, 0.35f}, 3);
    b->Add<Button>();
    // The picture spans x -150 to -66 and the title starts at -50, which keeps 16 pixels between
    // them.
    NoTaps(kit::Picture(b, L::kMoreGameButtons[i] + "Icon", L::kMoreGamePictures[i], {-108, 0}, {84, 84}));
    kit::Label(b, L::kMoreGameButtons[i] + "Text", L::kMoreGameTitles[i], {48, 0}, {196, 90}, 30, colors::kWhite,
               HAlign::Left);
  }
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
  account_layout::BuildGuestPanel(canvas, {GC::REGISTER_CANVAS_PLAY_AS_GUEST, GC::REGISTER_CANVAS_PLAY_AS_GUEST_BACK_BUTTON,
                                         GC::REGISTER_GUEST_IMAGE_FRAME, GC::REGISTER_GUEST_IMAGE,
                                         GC::REGISTER_GUEST_NAME_TEXT, GC::REGISTER_CANVAS_PLAY_AS_GUEST_CONTINUE_BUTTON,
                                         "Register"});
  account_layout::BuildPictureGrid(canvas, GC::REGISTER_CANVAS_DEFAULT_IMAGES,
                                 GC::REGISTER_DEFAULT_PICTURES_CANVAS_BACK_BUTTON, GC::DEFAULT_PICS, "Register");
  // Added after the other panels, since later siblings are drawn over earlier ones and the dialog
  // must cover them.
  BuildExitDialog(canvas);

  Element* manager = engine.CreateRoot(L::kManager);
  auto* controller = manager->Add<Register>();
  // Start gives this source its clip, so the pointer has to be in place before Start runs;
  // otherwise the clicks stay silent.
  controller->audioSource = manager->Add<AudioSource>();
}

}  // namespace velmora

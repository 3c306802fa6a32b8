/*
 * Builds the whole element tree of both start menus in code. BuildStartMenuScene and
 * BuildStartMenuSalScene differ only in the flag they hand to BuildStartMenu, which lays out the
 * main canvas, then the dialogs beside it under the same root, and last a manager element carrying
 * the StartMenu controller. Layout and controller are tied together by element names: no handler
 * is connected here, and player texts start empty or hidden. The shared pieces (Avatar,
 * DialogHeader, CornerButton, HiddenDialog with PanelOf) are put together by the dialog builders,
 * which place everything relative to the panel's centre.
 */
#include "frontend/start_menu_layout.h"

#include <cstdio>

#include "frontend/register.h"
#include "frontend/start_menu.h"
#include "services/game_constants.h"

namespace velmora::menus {

namespace {

using GC = GameConstants;
namespace colors = kit::colors;

// The alpha of 0.62 leaves the backdrop partly visible through a profile box.
const Color kBoxFill{0.10f, 0.05f, 0.26f, 0.62f};
const Color kMuted{0.40f, 0.36f, 0.52f, 1};
const Color kRowFill{0.93f, 0.90f, 1.0f, 1};

Element* Caption(Element* parent, const std::string& name, const std::string& text, Vec2 pos) {
  Element* l = kit::Label(parent, name, text, pos, {230, 50}, 32, colors::kWhite);
  l->Get<Text>()->outline = {0.15f, 0.05f, 0.35f, 0.8f};
  l->Get<Text>()->outlineWidth = 3;
  return l;
}

// A round button with a caption under it.
Element* RoundAction(Element* parent, const std::string& name, const std::string& icon, const std::string& caption,
                     Vec2 pos, float diameter, Color fill) {
  // The caption is a sibling of the button, not its child, so hiding or moving the button leaves
  // the caption where it is. Its centre lies 34 below the button's lower edge: a 150 button at y
  // -400 gets its caption at -400 - 75 - 34 = -509.
  Element* b = kit::IconButton(parent, name, icon, pos, diameter, fill);
  Caption(parent, name + "Caption", caption, {pos.x, pos.y - diameter / 2 - 34});
  return b;
}

// Acts on the element's own Image only; children keep their setting, and an element without an
// Image is left as it is.
void NoTaps(Element* e) {
  if (auto* img = e->Get<Image>()) img->raycastTarget = false;
}

}  // namespace

Sprite DefaultPicture() { return Sprite::FromPath("avatars/avatar01"); }

// File names count from 1 with two digits, so index 0 gives avatar01 and index 11 gives avatar12.
// The index is not checked here. The buffer holds the path with any int, since 14 characters, at
// most 11 for the number and the terminator make 26.
Sprite DefaultPictureAt(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "avatars/avatar%02d", index + 1);
  return Sprite::FromPath(name);
}

// Unlike the picture files, the control names carry no leading zero: index 0 ends in "Avatar1",
// index 11 in "Avatar12". Builder and lookup must both go through this function to agree.
std::string DefaultPictureButton(int index) { return GC::EDIT_PROFILE_CANVAS + "Avatar" + std::to_string(index + 1); }

// Looks at the guest image on every call, so a picture chosen after an earlier call is picked up
// by the next one.
Sprite GuestPicture() { return Register::guestImage.valid() ? Register::guestImage : DefaultPicture(); }

// Relies on the icon element being named after its button plus "Icon". The result is also null
// when that element exists but carries no Image.
Image* SwitchPicture(Engine& engine, const std::string& button) {
  Element* icon = engine.Find(button + "Icon");
  return icon ? icon->Get<Image>() : nullptr;
}

// A null control is ignored, so the result of a failed lookup can be passed straight in. The
// CanvasGroup used for dimming is added on the first call and reused afterwards; a control without
// a Button is only dimmed.
void SetAcceptsInput(Element* control, bool on) {
  if (!control) return;
  if (auto* b = control->Get<Button>()) b->interactable = on;
  auto* look = control->Get<CanvasGroup>();
  if (!look) look = control->Add<CanvasGroup>();
  look->alpha = on ? 1.0f : 0.45f;
}

// The picture takes 84% of the diameter, leaving the rest to the frame: 240 gives a picture of
// 201.6. The frame is a separate sibling, so moving or hiding the returned picture does not affect
// it.
Element* Avatar(Element* parent, const std::string& name, Vec2 pos, float diameter, const Sprite& picture) {
  Element* pic = parent->AddChild(name);
  pic->localPosition = pos;
  pic->size = {diameter * 0.84f, diameter * 0.84f};
  auto* img = pic->Add<Image>(picture);
  img->preserveAspect = true;
  // The frame spans the picture's whole area, so it must not take taps: the edit-profile dialog
  // puts buttons on these pictures.
  Element* frame = kit::Picture(parent, name + "Frame", "ui/profile_frame", pos, {diameter, diameter});
  NoTaps(frame);
  return pic;
}

// Everything inside is derived from the size. For 720 x 170 the left edge is -360, the picture is
// centred at -275 with a diameter of 146, and the text column starts at -176 and is 510 wide,
// ending 26 short of the right edge. A square as wide as the box is high is kept for the picture.
Element* ProfileBox(Element* parent, const ProfileBoxNames& n, Vec2 pos, Vec2 size) {
  Element* box = kit::Panel(parent, n.box, pos, size, kBoxFill, size.y / 2, colors::kPrimary, 5);
  box->Add<Button>();
  const float left = -size.x / 2;
  const float pic = size.y - 24;
  Avatar(box, n.picture, {left + size.y / 2, 0}, pic, DefaultPicture());
  const float textLeft = left + size.y + 14;
  const float textWidth = size.x - size.y - 40;
  const float textCentre = textLeft + textWidth / 2;
  Element* name = kit::Label(box, n.name, "", {textCentre, size.y * 0.2f}, {textWidth, 56}, 42, colors::kWhite,
                             HAlign::Left);
  // Without wrapping, a long name stays on its own line and does not run down into the country and
  // coins row.
  name->Get<Text>()->wrap = false;
  // The guest text sits at mid-height and overlaps the name and the second row, so it and the
  // player's details are meant to be shown in turn, not together.
  Element* guest = kit::Label(box, n.guestText, "Guest", {textCentre, 0}, {textWidth, 70}, 46, colors::kWhite,
                              HAlign::Left);
  guest->Get<Text>()->wrap = false;
  guest->Get<Text>()->outline = {0.15f, 0.05f, 0.35f, 0.8f};
  guest->Get<Text>()->outlineWidth = 3;
  // Second line: flag and country on the left, coins on the right.
  const float row = -size.y * 0.22f;
  Element* flag = box->AddChild(n.countryImage);
  flag->localPosition = {textLeft + 24, row};
  flag->size = {48, 34};
  flag->Add<Image>()->preserveAspect = true;
  // Labels are placed by their centre, so half the width is added to the wanted left edge: 56 + 90
  // starts the country 8 to the right of the flag, which ends 48 from textLeft.
  Element* country = kit::Label(box, n.countryName, "", {textLeft + 56 + 90, row}, {180, 44}, 28,
                                {0.86f, 0.82f, 1, 1}, HAlign::Left);
  country->Get<Text>()->wrap = false;
  Element* coin = kit::Picture(box, n.coinImage, "ui/coin", {textLeft + textWidth * 0.62f, row}, {44, 44});
  NoTaps(coin);
  Element* coins = kit::Label(box, n.coins, "", {textLeft + textWidth * 0.62f + 30 + 80, row}, {160, 46}, 34,
                              colors::kPrimary, HAlign::Left);
  coins->Get<Text>()->wrap = false;
  // The box starts in its guest form. Whoever shows a signed-in player has to switch these five on
  // and the guest text off.
  for (Element* e : {name, flag, country, coin, coins}) e->SetActive(false);
  for (Element* e : {name, guest, country, coins}) NoTaps(e);
  return box;
}

// The band is centred on the panel's top edge, so half of its 116 height stands above the panel.
// Widths follow the panel: 860 gives a band of 619.2 and a title of 584.8.
Element* DialogHeader(Element* panel, const std::string& name, const std::string& title) {
  Element* band = kit::Panel(panel, name, {0, panel->size.y / 2}, {panel->size.x * 0.72f, 116}, colors::kSecondary,
                             58, colors::kWhite, 6);
  NoTaps(band);
  Element* t = kit::Label(band, name + "Text", title, {0, 0}, {panel->size.x * 0.68f, 100}, 52, colors::kWhite);
  t->Get<Text>()->outline = {0.1f, 0.0f, 0.3f, 0.6f};
  t->Get<Text>()->outlineWidth = 3;
  t->Get<Text>()->wrap = false;
  return band;
}

// The centre lies 34 inside both edges while the radius is 52, so the button sticks out 18 past
// the corner. The back form mirrors x to the upper left and also changes icon and colour.
Element* CornerButton(Element* panel, const std::string& name, bool back) {
  Vec2 corner{panel->size.x / 2 - 34, panel->size.y / 2 - 34};
  if (back) corner.x = -corner.x;
  return kit::IconButton(panel, name, back ? "icons/back" : "icons/close", corner, 104,
                         back ? colors::kSecondary : colors::kDanger);
}

// Returns the full layer, which is what gets shown and hidden; content belongs on the panel that
// PanelOf finds inside it.
Element* HiddenDialog(Element* parent, const std::string& name, Vec2 panelSize) {
  Element* layer = kit::DialogLayer(parent, name, panelSize);
  layer->SetActive(false);
  return layer;
}

// Depends on the panel being named after its dialog plus "Panel". The builders here use the result
// without a null check, so that naming must hold.
Element* PanelOf(Element* dialog) { return dialog->Find(dialog->name() + "Panel"); }

Element* StatsDialog(Element* parent, const StatsNames& n) {
  Element* dialog = HiddenDialog(parent, n.dialog, {900, 1280});
  Element* panel = PanelOf(dialog);
  DialogHeader(panel, n.dialog + "Header", "Statistics");
  CornerButton(panel, n.back, false);
  Avatar(panel, n.picture, {-280, 400}, 200, DefaultPicture());
  kit::Label(panel, n.name, "", {90, 450}, {500, 70}, 48, colors::kInk, HAlign::Left)->Get<Text>()->wrap = false;
  Element* flag = panel->AddChild(n.countryImage);
  flag->localPosition = {-128, 380};
  flag->size = {54, 38};
  flag->Add<Image>()->preserveAspect = true;
  kit::Label(panel, n.countryName, "", {110, 380}, {400, 50}, 34, kMuted, HAlign::Left);
  NoTaps(kit::Picture(panel, n.coinImage, "ui/coin", {-128, 312}, {54, 54}));
  kit::Label(panel, n.coins, "", {110, 312}, {400, 56}, 42, colors::kPrimaryEdge, HAlign::Left);

  // Two tables, one per game: rows for the computer and the coin rooms, columns won / lost.
  const char* games[] = {"Ludo", "Snakes & Ladders"};
  // This order is bound to the counter names: row 0 takes the computer counters and row 1 the
  // coin-room counters of each game.
  const char* rows[] = {"vs Computer", "Coin rooms"};
  for (int g = 0; g < 2; ++g) {
    // The sections are centred at y 40 and -360. Each is 330 high, which leaves a gap of 70
    // between them.
    const float top = 170 - g * 400.0f;
    Element* section = kit::Panel(panel, n.dialog + "Section" + std::to_string(g + 1), {0, top - 130}, {800, 330},
                                  kRowFill, 30, {0.80f, 0.74f, 0.95f, 1}, 3);
    NoTaps(section);
    kit::Label(section, section->name() + "Title", games[g], {-170, 120}, {420, 60}, 40, colors::kPanelEdge,
               HAlign::Left);
    kit::Label(section, section->name() + "Won", "Won", {150, 120}, {150, 50}, 32, colors::kOk);
    kit::Label(section, section->name() + "Lost", "Lost", {310, 120}, {150, 50}, 32, colors::kDanger);
    for (int r = 0; r < 2; ++r) {
      const float y = 30 - r * 100.0f;
      kit::Label(section, section->name() + "Row" + std::to_string(r + 1), rows[r], {-170, y}, {420, 60}, 36,
                 colors::kInk, HAlign::Left);
      // Each game owns four counters and each row two, won before lost. Ludo coin rooms won is 0 *
      // 4 + 1 * 2 = 2; Snakes & Ladders coin rooms lost is 1 * 4 + 1 * 2 + 1 = 7. The x values
      // repeat those of the column headings.
      kit::Label(section, n.counters[g * 4 + r * 2], "0", {150, y}, {150, 70}, 48, colors::kInk);
      kit::Label(section, n.counters[g * 4 + r * 2 + 1], "0", {310, y}, {150, 70}, 48, colors::kInk);
    }
  }
  return dialog;
}

namespace {

void BuildSettings(Element* root) {
  Element* dialog = HiddenDialog(root, GC::SETTINGS_CANVAS, {860, 1160});
  Element* panel = PanelOf(dialog);
  DialogHeader(panel, GC::SETTINGS_CANVAS + "Header", "Settings");
  CornerButton(panel, GC::SETTINGS_CANVAS_BACK_BUTTON, false);
  struct Switch { const std::string& button; const char* label; const char* icon; float y; };
  // Both switches are built with their "on" icon whatever the stored setting is, so the real state
  // has to be put in through SwitchPicture.
  for (const Switch& s : {Switch{GC::SOUND_BUTTON, "Sound effects", "icons/sound_on", 400},
                          Switch{GC::MUSIC_BUTTON, "Music", "icons/music_on", 240}}) {
    Element* row = kit::Panel(panel, s.button + "Row", {0, s.y}, {720, 140}, kRowFill, 70, {0.80f, 0.74f, 0.95f, 1}, 3);
    NoTaps(row);
    kit::Label(row, s.button + "Label", s.label, {-110, 0}, {440, 80}, 44, colors::kInk, HAlign::Left);
    kit::IconButton(row, s.button, s.icon, {270, 0}, 120, colors::kSecondary);
  }
  struct Action { const std::string& name; const char* caption; const char* icon; Color fill; float y; };
  for (const Action& a : {Action{GC::SETTINGS_CANVAS_EDIT_PROFILE_BUTTON, "Edit profile", "icons/edit",
                                 colors::kSecondary, 60},
                          Action{GC::GAME_RULES_BUTTON, "Game rules", "icons/rules", colors::kSecondary, -90},
                          Action{GC::SETTINGS_CANVAS_REGISTER_ACCOUNT_BUTTON, "Register account", "icons/profile",
                                 colors::kPrimary, -240},
                          Action{GC::LOG_OUT_BUTTON, "Log out", "icons/exit", colors::kDanger, -390}}) {
    // The rows are 150 apart and the buttons 116 high, so a taller button has only 34 to grow into
    // before it touches the next.
    kit::TextButton(panel, a.name, a.caption, {0, a.y}, {640, 116}, a.fill, a.icon);
  }
  // A guest has no profile to edit and no account to leave.
  SetAcceptsInput(panel->Find(GC::SETTINGS_CANVAS_EDIT_PROFILE_BUTTON), false);
  SetAcceptsInput(panel->Find(GC::LOG_OUT_BUTTON), false);
}

void BuildEditProfile(Element* root) {
  Element* dialog = HiddenDialog(root, GC::EDIT_PROFILE_CANVAS, {860, 1320});
  Element* panel = PanelOf(dialog);
  DialogHeader(panel, GC::EDIT_PROFILE_CANVAS + "Header", "Edit profile");
  CornerButton(panel, GC::EDIT_PROFILE_CANVAS_BACK_BUTTON, true);
  Element* picture = Avatar(panel, GC::EDIT_PROFILE_CANVAS_USER_IMAGE_BUTTON, {0, 400}, 240, DefaultPicture());
  // Avatar returns the picture itself, so the button lands on the element that carries the
  // user-image name.
  picture->Add<Button>();
  kit::Label(panel, kEditProfileHint, "Pick a picture, or drop a photo of your own on the window", {0, 230},
             {760, 90}, 32, kMuted);
  // The twelve default pictures, in two rows.
  for (int i = 0; i < 12; ++i) {
    // Six columns 130 apart run from -325 to 325, and the integer division picks the row: i = 7 is
    // column 1 of row 1, at (-195, -10). The count must stay equal to StartMenu::kDefaultPictures,
    // whose handler takes the same indices.
    const Vec2 pos{-325 + (i % 6) * 130.0f, 120 - (i / 6) * 130.0f};
    Element* choice = Avatar(panel, DefaultPictureButton(i), pos, 116, DefaultPictureAt(i));
    choice->Add<Button>();
  }
  kit::Label(panel, GC::EDIT_PROFILE_CANVAS + "NameLabel", "Your name", {0, -110}, {640, 50}, 34, kMuted);
  Element* field = kit::Panel(panel, GC::EDIT_PROFILE_CANVAS_DISPLAY_NAME, {0, -200}, {640, 110}, colors::kWhite, 26,
                              colors::kSecondary, 4);
  auto* input = field->Add<InputField>();
  input->placeholder = "Type your name";
  input->fontSize = 44;
  kit::TextButton(panel, GC::EDIT_PROFILE_CANVAS_CONTINUE_BUTTON, "Save", {0, -440}, {460, 120}, colors::kOk);
}

void BuildRules(Element* root) {
  Element* dialog = HiddenDialog(root, GC::GAME_RULES_CANVAS, {940, 1400});
  Element* panel = PanelOf(dialog);
  Element* header = DialogHeader(panel, GC::GAME_RULES_CANVAS + "Header", "Game rules");
  // Replaces the 676.8 that DialogHeader derives from the 940 panel. The title label inside was
  // sized before this and keeps its 639.2.
  header->size.x = 720;
  CornerButton(panel, GC::GAME_RULES_CANVAS_BACK_BUTTON, true);
  kit::Label(panel, kRulesTitle, "", {0, 540}, {820, 80}, 46, colors::kPanelEdge);
  Element* text = kit::Label(panel, kRulesText, "", {0, -90}, {820, 1100}, 40, colors::kInk, HAlign::Left);
  // The text area reaches from y 460 down to -640. Aligned to the top, a short text begins right
  // under the title instead of floating in the middle.
  text->Get<Text>()->valign = VAlign::Top;
  text->Get<Text>()->bold = false;
}

void BuildExit(Element* root) { kit::ExitDialog(root, GC::EXIT_CANVAS, GC::EXIT_CANVAS_YES_BUTTON, GC::EXIT_CANVAS_NO_BUTTON); }

void BuildStartMenu(Engine& engine, bool snakes) {
  kit::AddPersistentManagers(engine);
  Element* root = kit::Canvas(engine, kStartMenuRoot);
  kit::Backdrop(root);

  Element* main = root->AddChild(GC::START_MENU_CANVAS_MAIN);
  main->size = root->size;
  // The dialogs hang under the root and not under this element, so changing this group, which
  // stands for the main canvas, leaves them alone.
  main->Add<CanvasGroup>();

  // The names fill ProfileBoxNames by position. All are strings, so two swapped entries still
  // compile and bind the wrong elements; keep to the order of the struct.
  ProfileBox(main,
             {GC::START_MENU_PROFILE_BOX_BUTTON, GC::START_MENU_DISPLAY_IMAGE, GC::START_MENU_DISPLAY_NAME,
              GC::START_MENU_COUNTRY_NAME, GC::START_MENU_COUNTRY_IMAGE, GC::START_MENU_NO_OF_COINS,
              GC::START_MENU_COIN_IMAGE, GC::START_MENU_GUEST_TEXT},
             {-130, 830}, {720, 170});
  kit::IconButton(main, GC::SETTINGS_BUTTON, "icons/settings", {440, 830}, 136, colors::kSecondary);

  NoTaps(kit::Picture(main, "StartMenuLogo", "ui/splash_logo", {0, 440}, {720, 540}));
  Element* title = kit::Label(main, kGameTitle, snakes ? "SNAKES & LADDERS" : "LUDO", {0, 150}, {1000, 110},
                              snakes ? 72 : 88, colors::kWhite);
  title->Get<Text>()->outline = {0.55f, 0.25f, 0.0f, 1};
  title->Get<Text>()->outlineWidth = 6;

  kit::TextButton(main, GC::START_MENU_PLAY_BUTTON, "PLAY", {0, -40}, {640, 170}, colors::kPrimary, "icons/play");
  // Just one of the two switch buttons exists in a scene, so code shared by both menus must accept
  // that a lookup of the other finds nothing.
  if (snakes) {
    kit::TextButton(main, GC::SAL_TO_LUDO_BUTTON, "Ludo", {0, -240}, {640, 120}, colors::kSecondary,
                    "icons/ludo");
  } else {
    kit::TextButton(main, GC::LUDO_TO_SAL_BUTTON, "Snakes & Ladders", {0, -240}, {640, 120},
                    colors::kSecondary, "icons/snakes");
  }

  // Rewards.
  RoundAction(main, GC::START_MENU_SPIN_BUTTON, "icons/spin", "Daily spin", {-270, -400}, 150, colors::kDanger);
  RoundAction(main, GC::GET_SPIN_BY_WATCHING_AD_BUTTON, "icons/plus", "Extra spin", {0, -400}, 150, colors::kOk);
  RoundAction(main, GC::START_MENU_AD_BUTTON, "icons/video_ad", "Free coins", {270, -400}, 150, colors::kPrimaryEdge);

  // Sharing, rating, the maker's other games and the way out; the strip below stays free for
  // the banner advert.
  const float y = -650;
  // The four buttons are 230 apart, exactly the width of a caption label, so the captions meet
  // without overlapping. Moving the buttons closer would make them overlap.
  RoundAction(main, GC::START_MENU_SHARE_BUTTON, "icons/share", "Share", {-345, y}, 124, colors::kSecondary);
  RoundAction(main, GC::START_MENU_RATE_BUTTON, "icons/rate", "Rate us", {-115, y}, 124, colors::kSecondary);
  RoundAction(main, GC::MORE_GAMES_BUTTON, "icons/more_games", "More games", {115, y}, 124, colors::kSecondary);
  RoundAction(main, GC::EXIT_BUTTON, "icons/exit", "Exit", {345, y}, 124, colors::kDanger);

  // Filled by position like the profile box. The last eight names must keep the order game,
  // opponent, won before lost, because StatsDialog computes their indices.
  StatsDialog(root, {GC::STATR_MENU_STATS_CANVAS,
                     GC::START_MENU_STATS_CANVAS_BACK_BUTTON,
                     GC::START_MENU_STATS_CANVAS_DISPLAY_IMAGE,
                     GC::START_MENU_STATS_CANVAS_DISPLAY_NAME,
                     GC::START_MENU_STATS_CANVAS_COUNTRY_NAME,
                     GC::START_MENU_STATS_CANVAS_COUNTRY_IMAGE,
                     GC::START_MENU_STATS_CANVAS_NO_OFCOINS,
                     GC::START_MENU_STATS_COIN_IMAGE,
                     {GC::START_MENUVS_COMPUTER_WIN, GC::START_MENUVS_COMPUTER_LOSE, GC::START_MENUVS_MULTIPLAYER_WIN,
                      GC::START_MENUVSMULTIPLAYER_LOSE, GC::START_MENU_VS_COMPUTER_WIN_SAL,
                      GC::START_MENU_VS_COMPUTER_LOSE_SAL, GC::START_MENU_VS_MULTIPLAYER_WIN_SAL,
                      GC::START_MENU_VS_MULTIPLAYER_LOSE_SAL}});
  BuildSettings(root);
  BuildEditProfile(root);
  BuildRules(root);
  BuildExit(root);
  // Needs the main canvas as well as the root, since part of the reward display goes on the main
  // canvas itself.
  BuildRewardScreens(root, main);

  Element* manager = engine.CreateRoot(GC::START_MENU_MANAGER);
  auto* menu = manager->Add<StartMenu>();
  // Three sources of the same type share one element, so a lookup by type could not tell them
  // apart. The controller is given each as a pointer, and these stay null until assigned here.
  menu->audioSource = manager->Add<AudioSource>("click");
  menu->dialogSource = manager->Add<AudioSource>("dialog");
  menu->spinSource = manager->Add<AudioSource>("spin");
}

}  // namespace

void BuildStartMenuScene(Engine& engine) { BuildStartMenu(engine, false); }
void BuildStartMenuSalScene(Engine& engine) { BuildStartMenu(engine, true); }

}  // namespace velmora::menus

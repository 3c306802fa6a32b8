/*
 * Builds the element trees of the two main menu scenes, Ludo and Snakes and Ladders, with one
 * builder steered by a snakes flag. The main page comes first, then the dialogs as hidden siblings
 * beside it, and last a manager element that carries the MainMenu component. No tap is handled
 * here: buttons are only created and named, and those names are the link to MainMenu, which looks
 * its controls up by name. Positions are offsets from the parent's centre with y growing upwards,
 * so changing a panel's height means moving what sits near its edges.
 */
#include "frontend/main_menu_layout.h"

#include <cctype>
#include <vector>

#include "frontend/main_menu.h"
#include "frontend/register_layout.h"
#include "frontend/scene_kit.h"
#include "frontend/start_menu_layout.h"
#include "services/game_constants.h"

namespace velmora::menus {

namespace {

using GC = GameConstants;
namespace colors = kit::colors;

// The option, colour and level buttons share this fill and edge, so they read as one kind of
// control. The coin rooms keep the fill but take the primary colour as their edge.
const Color kRowFill{0.93f, 0.90f, 1.0f, 1};
const Color kRowEdge{0.80f, 0.74f, 0.95f, 1};
const Color kMuted{0.40f, 0.36f, 0.52f, 1};

// Lets a tap pass through a picture to the button beneath it. An element without an Image is left
// as it is, so the call also accepts plain labels.
void NoTaps(Element* e) {
  if (auto* img = e->Get<Image>()) img->raycastTarget = false;
}

// The token picture of a colour in the game the scene belongs to.
std::string Token(bool snakes, const std::string& colour) {
  // The picture files use lower-case names, so "Red" gives "ludo/token_red" or "snakes/token_red".
  // The cast to unsigned char is needed because std::tolower is undefined for negative char
  // values.
  std::string lower = colour;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return std::string(snakes ? "snakes/token_" : "ludo/token_") + lower;
}

// The text box is 120 narrower than the panel, which leaves 60 free on each side. The panel must
// therefore have its size before the hint is added.
Element* Hint(Element* panel, const std::string& name, const std::string& text, float y) {
  return kit::Label(panel, name, text, {0, y}, {panel->size.x - 120, 80}, 34, kMuted);
}

// A check mark that shows whether its button is chosen.
Element* Check(Element* button, Vec2 pos, float size, bool marked) {
  // The mark's name is the button's name plus a fixed suffix, so the mark can be found from the
  // button alone. The two pictures are the same ones MainMenu holds in checkBox_sprite; change
  // them together, or a mark would change its style when it is switched.
  Element* check = kit::Picture(button, button->name() + kCheckSuffix, marked ? "ui/check" : "ui/checkbox_off", pos,
                                {size, size});
  NoTaps(check);
  return check;
}

// A name field with the token of the seat it names in front of it.
Element* NameField(Element* parent, const std::string& name, const std::string& placeholder, const std::string& token,
                   float y) {
  // The token spans x from -355 to -285 and the field from -250 to 370, so the two never overlap.
  // The token's name comes from the field's, which keeps it distinct for each seat.
  NoTaps(kit::Picture(parent, name + "Token", token, {-320, y}, {70, 88}));
  Element* field = kit::Panel(parent, name, {60, y}, {620, 92}, colors::kWhite, 24, colors::kSecondary, 4);
  auto* input = field->Add<InputField>();
  input->placeholder = placeholder;
  input->fontSize = 40;
  input->characterLimit = 16;
  return field;
}

// One colour option of the two- and three-player panels: the button with its mark and the
// seats' colours, then its group of name fields (editable only while the option is chosen).
// The first option of each panel starts chosen, so PLAY always has a colour set to play.
void ColourOption(Element* panel, const std::string& button, const std::string& fieldsName,
                  const std::vector<std::string>& fields, const std::vector<std::string>& seatColours, bool snakes,
                  float y, bool chosen) {
  // The button and its fields are placed from the same y. With y = 330 and two fields, the button
  // sits at 330 and the fields at 215 and 115.
  Element* b = kit::Panel(panel, button, {0, y}, {780, 110}, kRowFill, 55, kRowEdge, 4);
  b->Add<Button>();
  Check(b, {-330, 0}, 84, chosen);
  std::string caption;
  // Tokens step 70 to the right from -220, so three of them end at -80. The caption grows in the
  // same loop, with a dot before each colour but the first: Red, Blue and Yellow become "Red ·
  // Blue · Yellow".
  for (size_t i = 0; i < seatColours.size(); ++i) {
    NoTaps(kit::Picture(b, button + "Token" + std::to_string(i + 1), Token(snakes, seatColours[i]),
                        {-220.0f + 70 * i, 0}, {56, 72}));
    caption += (i ? " \u00b7 " : "") + seatColours[i];
  }
  Element* label = kit::Label(b, button + "Text", caption, {150, 0}, {440, 80}, 36, colors::kInk, HAlign::Right);
  NoTaps(label);
  // The fields hang under a group of their own, beside the button and not inside it, so one
  // CanvasGroup can lock and fade them while the button still takes taps.
  Element* group = panel->AddChild(fieldsName);
  group->size = {780, 100.0f * fields.size()};
  auto* cg = group->Add<CanvasGroup>();
  cg->interactable = chosen;
  cg->alpha = chosen ? 1.0f : 0.5f;
  // The loop runs over the fields but also indexes seatColours, so a caller must pass at least as
  // many colours as fields, both in seat order.
  for (size_t i = 0; i < fields.size(); ++i)
    NameField(group, fields[i], "Player " + std::to_string(i + 1), Token(snakes, seatColours[i]),
              y - 115 - 100.0f * i);
}

// One panel serves both ways to play. MainMenu::checkClick remembers which button opened it, so
// the captions here must suit a computer match as well as pass and play.
void BuildPlayerCount(Element* root) {
  Element* dialog = HiddenDialog(root, GC::LOCAL_MULTIPLAYER_CANVAS, {820, 860});
  Element* panel = PanelOf(dialog);
  DialogHeader(panel, GC::LOCAL_MULTIPLAYER_CANVAS + "Header", "Players");
  CornerButton(panel, GC::LOCAL_MULTIPLAYER_CANVAS_BACK_BUTTON, false);
  Hint(panel, GC::LOCAL_MULTIPLAYER_CANVAS + "Hint", "How many players sit at the table?", 270);
  kit::TextButton(panel, GC::LOCAL_MULTIPLAYER_CANVAS_2_PLAYERS_BUTTON, "2 Players", {0, 110}, {560, 130},
                  colors::kPrimary, "icons/people");
  kit::TextButton(panel, GC::LOCAL_MULTIPLAYER_CANVAS_3_PLAYERS_BUTTON, "3 Players", {0, -60}, {560, 130},
                  colors::kOk, "icons/people");
  kit::TextButton(panel, GC::LOCAL_MULTIPLAYER_CANVAS_4_PLAYERS_BUTTON, "4 Players", {0, -230}, {560, 130},
                  colors::kSecondary, "icons/people");
}

void BuildComputerColour(Element* root, bool snakes) {
  // Ludo's panel also chooses how strong the computer plays; Snakes and Ladders has no choice to
  // make for it.
  const float lift = snakes ? 0 : 90;
  // The panel grows by twice the lift because it extends both ways from its centre: for Ludo 1220
  // high instead of 1040, with the top edge at 610 instead of 520. Header items and colour buttons
  // rise by 90, which frees the space for the level row above PLAY.
  Element* dialog = HiddenDialog(root, GC::PLAY_WITH_COMPUTER_CANVAS, {860, 1040 + 2 * lift});
  Element* panel = PanelOf(dialog);
  DialogHeader(panel, GC::PLAY_WITH_COMPUTER_CANVAS + "Header", "Your colour");
  CornerButton(panel, GC::PLAY_WITH_COMPUTER_CANVAS_BACK_BUTTON, true);
  Hint(panel, GC::PLAY_WITH_COMPUTER_CANVAS + "Hint", "Pick your colour. You always move first.", 400 + lift);
  // Buttons 1 to 4 play red, blue, green and yellow.
  const std::string* colours[] = {&GC::RED, &GC::BLUE, &GC::GREEN, &GC::YELLOW};
  // The spots run left to right, top row first, and share their index with the colours and the
  // button names. Reordering one of the three lists alone would put a token on the wrong button.
  const Vec2 spots[] = {{-180, 200 + lift}, {180, 200 + lift}, {-180, -90 + lift}, {180, -90 + lift}};
  for (int i = 0; i < 4; ++i) {
    const std::string& name = GC::PLAY_WITH_COMPUTER_CANVAS_BUTTONS[i];
    Element* b = kit::Panel(panel, name, spots[i], {320, 260}, kRowFill, 36, kRowEdge, 4);
    b->Add<Button>();
    NoTaps(kit::Picture(b, name + "Token", Token(snakes, *colours[i]), {-40, 20}, {120, 150}));
    NoTaps(kit::Label(b, name + "Text", *colours[i], {0, -95}, {280, 56}, 38, colors::kInk));
    // The first button starts marked to match playWithComputer_color, which starts as "Red".
    // Change both together, or the panel would show one colour while another is played.
    Check(b, {95, 70}, 80, i == 0);
  }
  if (!snakes) {
    NoTaps(kit::Label(panel, GC::PLAY_WITH_COMPUTER_CANVAS + "LevelText", "Computer level", {0, -180}, {700, 60},
                      34, kMuted));
    const char* captions[] = {"Classic", "Expert"};
    // With the lift applied, the lower colour buttons end at y = -130. The caption takes -150 to
    // -210 and this row -215 to -315, so PLAY, whose top edge is at -390, stays clear.
    for (int i = 0; i < 2; ++i) {
      const std::string& name = kComputerLevelButtons[i];
      Element* b = kit::Panel(panel, name, {-180.0f + 360 * i, -265}, {320, 100}, kRowFill, 50, kRowEdge, 4);
      b->Add<Button>();
      // Classic is only the starting look. The level lives in the preferences store, which is not
      // read here, so this mark does not tell which level is stored.
      Check(b, {-105, 0}, 64, i == 0);
      NoTaps(kit::Label(b, name + "Text", captions[i], {35, 0}, {200, 60}, 38, colors::kInk));
    }
  }
  kit::TextButton(panel, GC::PLAY_WITH_COMPUTER_CANVAS_PLAY_BUTTON, "PLAY", {0, snakes ? -380.0f : -460.0f},
                  {520, 140}, colors::kOk, "icons/play");
}

void BuildTwoPlayers(Element* root, bool snakes) {
  Element* dialog = HiddenDialog(root, GC::SELECT_YOU_COLOR_2_PLAYERS_CANVAS, {900, 1100});
  Element* panel = PanelOf(dialog);
  DialogHeader(panel, GC::SELECT_YOU_COLOR_2_PLAYERS_CANVAS + "Header", "2 Players");
  CornerButton(panel, GC::SELECT_YOU_COLOR_2_PLAYERS_BACK_BUTTON, true);
  Hint(panel, GC::SELECT_YOU_COLOR_2_PLAYERS_CANVAS + "Hint", "Pick colours, then type names", 440);
  // Each option lists its field names and its colours in seat order: the first field belongs to
  // the first colour. The second option starts at -30, so its fields fall at -145 and -245, above
  // the PLAY button's top edge at -350.
  ColourOption(panel, GC::SELECT_YOU_COLOR_OPTION_1_BUTTON, GC::SELECT_YOUR_COLOR_OPTION_1_FIELDS,
               {GC::SELECT_YOUR_COLOR_2_PLAYERS_OPTION_1_PLAYER_1_NAME,
                GC::SELECT_YOUR_COLOR_2_PLAYERS_OPTION_1_PLAYER_2_NAME},
               {GC::RED, GC::YELLOW}, snakes, 330, true);
  ColourOption(panel, GC::SELECT_YOU_COLOR_OPTION_2_BUTTON, GC::SELECT_YOUR_COLOR_OPTION_2_FIELDS,
               {GC::SELECT_YOUR_COLOR_2_PLAYERS_OPTION_2_PLAYER_1_NAME,
                GC::SELECT_YOUR_COLOR_2_PLAYERS_OPTION_2_PLAYER_2_NAME},
               {GC::BLUE, GC::GREEN}, snakes, -30, false);
  kit::TextButton(panel, GC::SELECT_YOU_COLOR_2_PLAYERS_PLAY_BUTTON, "PLAY", {0, -420}, {520, 140}, colors::kOk,
                  "icons/play");
}

void BuildThreePlayers(Element* root, bool snakes) {
  Element* dialog = HiddenDialog(root, GC::SELECT_YOUR_COLOR_3_PLAYERS_CANVAS, {900, 1360});
  Element* panel = PanelOf(dialog);
  DialogHeader(panel, GC::SELECT_YOUR_COLOR_3_PLAYERS_CANVAS + "Header", "3 Players");
  CornerButton(panel, GC::SELECT_YOUR_COLOR_3_PLAYERS_BACK_BUTTON, true);
  Hint(panel, GC::SELECT_YOUR_COLOR_3_PLAYERS_CANVAS + "Hint", "Pick colours, then type names", 575);
  // Three fields make each option 100 taller than in the two-player panel, hence the wider step
  // from 480 to 20. The last field sits at -295 and ends at -341, just above PLAY, which begins at
  // -390.
  ColourOption(panel, GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_1_BUTTON, GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_FIELDS,
               {GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_PLAYER_1_NAME,
                GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_PLAYER_2_NAME,
                GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_PLAYER_3_NAME},
               {GC::RED, GC::BLUE, GC::YELLOW}, snakes, 480, true);
  ColourOption(panel, GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_2_BUTTON, GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_FIELDS,
               {GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_PLAYER_1_NAME,
                GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_PLAYER_2_NAME,
                GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_PLAYER_3_NAME},
               {GC::BLUE, GC::YELLOW, GC::GREEN}, snakes, 20, false);
  kit::TextButton(panel, GC::SELECT_YOUR_COLOR_3_PLAYERS_PLAY_BUTTON, "PLAY", {0, -460}, {520, 140}, colors::kOk,
                  "icons/play");
}

void BuildFourPlayers(Element* root, bool snakes) {
  Element* dialog = HiddenDialog(root, GC::SELECT_YOUR_COLOR_4_PLAYERS_CANVAS, {900, 1060});
  Element* panel = PanelOf(dialog);
  DialogHeader(panel, GC::SELECT_YOUR_COLOR_4_PLAYERS_CANVAS + "Header", "4 Players");
  CornerButton(panel, GC::SELECT_YOUR_COLOR_4_PLAYERS_CANVAS_BACK_BUTTON, true);
  Hint(panel, GC::SELECT_YOUR_COLOR_4_PLAYERS_CANVAS + "Hint", "Type your names in playing order", 410);
  // The seats' colours when the first player takes red.
  const std::string* seatColours[] = {&GC::RED, &GC::BLUE, snakes ? &GC::GREEN : &GC::YELLOW,
                                      snakes ? &GC::YELLOW : &GC::GREEN};
  // There is no colour option here, so the fields go straight onto the panel without a CanvasGroup
  // to lock them. They step down by 125, from 280 to -95. Seats 3 and 4 swap green and yellow
  // between the two games, and the tokens must follow that.
  for (int s = 0; s < 4; ++s)
    NameField(panel, GC::SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_NAME[s], "Player " + std::to_string(s + 1),
              Token(snakes, *seatColours[s]), 280 - 125.0f * s);
  kit::TextButton(panel, GC::SELECT_YOUR_COLOR_4_PLAYERS_CANVAS_PLAY_BUTTON, "PLAY", {0, -360}, {520, 140},
                  colors::kOk, "icons/play");
}

// Only the seat count is chosen here. The stakes are on the two panels that BuildRooms makes, one
// for each count.
void BuildOnline(Element* root) {
  Element* dialog = HiddenDialog(root, GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER, {820, 660});
  Element* panel = PanelOf(dialog);
  DialogHeader(panel, GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER + "Header", "Coin rooms");
  CornerButton(panel, GC::ONLINE_MULTIPLAYER_CANVAS_BACK_BUTTON, false);
  Hint(panel, GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER + "Hint", "Play for coins. The winner takes all!", 220);
  kit::TextButton(panel, GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_2_PLAYERS_BUTTON, "2 Players", {0, 50}, {560, 130},
                  colors::kPrimary, "icons/people");
  kit::TextButton(panel, GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_4_PLAYERS_BUTTON, "4 Players", {0, -130},
                  {560, 130}, colors::kSecondary, "icons/people");
}

// Serves both seat counts. The nine buttons and GC::ROOM_STAKES are matched by index, so the two
// panels offer the same stakes in the same order and only the prize differs.
void BuildRooms(Element* root, const std::string& name, const std::string& back,
                const std::array<std::string, 9>& buttons, int seats) {
  Element* dialog = HiddenDialog(root, name, {960, 1320});
  Element* panel = PanelOf(dialog);
  DialogHeader(panel, name + "Header", std::to_string(seats) + " Players");
  CornerButton(panel, back, false);
  Hint(panel, name + "Hint", "Pick your stake. The winner gets stake \u00d7 " + std::to_string(seats) + ".", 560);
  for (size_t i = 0; i < buttons.size(); ++i) {
    const int stake = GC::ROOM_STAKES[i];
    // Fills a grid of three columns, row by row. Index 5 has remainder 2 and quotient 1, which
    // gives x = 290 and y = -30. The quotient must stay an integer division, or the buttons of a
    // row would slide down one after the other.
    Vec2 pos{-290.0f + 290 * (i % 3), 330.0f - 360 * (i / 3)};
    Element* b = kit::Panel(panel, buttons[i], pos, {270, 330}, kRowFill, 36, colors::kPrimary, 5);
    b->Add<Button>();
    NoTaps(kit::Picture(b, buttons[i] + "Coin", "ui/coin", {0, 70}, {120, 120}));
    NoTaps(kit::Label(b, buttons[i] + "Stake", std::to_string(stake), {0, -40}, {250, 64}, 48, colors::kInk));
    // The prize shown is the stake times the seats, so a stake of 100 at four seats reads "Win
    // 400". This is display text only; a change to what the winner is paid has to be repeated here
    // and in the hint above.
    NoTaps(kit::Label(b, buttons[i] + "Prize", "Win " + std::to_string(stake * seats), {0, -110}, {250, 50}, 30,
                      colors::kOk));
  }
}

// This dialog gets no corner button: the player is asked to choose between another room and more
// coins.
void BuildNotEnoughCoins(Element* root) {
  Element* dialog = HiddenDialog(root, GC::START_MENU_NOT_ENOUGH_COINS_CANVAS, {820, 720});
  Element* panel = PanelOf(dialog);
  DialogHeader(panel, GC::START_MENU_NOT_ENOUGH_COINS_CANVAS + "Header", "Not enough coins");
  NoTaps(kit::Picture(panel, GC::START_MENU_NOT_ENOUGH_COINS_CANVAS + "Coin", "ui/coin", {0, 160}, {150, 150}));
  kit::Label(panel, GC::START_MENU_NOT_ENOUGH_COINS_CANVAS + "Text", "You need more coins for this room.",
             {0, -10}, {740, 80}, 38, colors::kInk);
  kit::TextButton(panel, GC::START_MENU_NOT_ENOUGH_COINS_CANVAS_PLAY_ANOTHER_ROOM_BUTTON, "Other room", {-190, -200},
                  {340, 120}, colors::kSecondary);
  kit::TextButton(panel, GC::START_MENU_NOT_ENOUGH_COINS_CANVAS_GET_MORE_COINS_BUTTON, "Get coins", {190, -200},
                  {340, 120}, colors::kPrimary);
}

void BuildSearch(Element* root) {
  Element* dialog = HiddenDialog(root, GC::CANVAS_SEARCHING_FOR_PLAYER, {820, 820});
  Element* panel = PanelOf(dialog);
  DialogHeader(panel, GC::CANVAS_SEARCHING_FOR_PLAYER + "Header", "Searching");
  Element* ring = kit::Picture(panel, GC::SEARCHING_FOR_PLAYER_ANIM, "ui/timer_ring", {0, 70}, {340, 340});
  NoTaps(ring);
  auto* spin = ring->Add<Animator>();
  // One turn takes 1.6 seconds: at t = 0.4 the ring stands at -90 degrees, and at the end at -360,
  // which looks the same as the start, so repeating shows no jump. The second function puts the
  // ring upright again.
  spin->AddClip(kSearchClip, {1.6f, true, [](Element& e, float t) { e.localRotation = -360.0f * t / 1.6f; },
                              [](Element& e) { e.localRotation = 0; }});
  // The countdown shares the ring's centre but is its sibling, not its child, so the digits stay
  // upright while the ring turns.
  Element* countdown = kit::Label(panel, GC::SEARCHING_FOR_PLAYER_TIME_REMAINING, "60", {0, 70}, {260, 140}, 96,
                                  colors::kPanelEdge);
  // Hidden at first, because "60" is only a filler text and not the time left in a search.
  countdown->SetActive(false);
  kit::Label(panel, GC::CANVAS_SEARCHING_FOR_PLAYER + "Text", "Looking for players\u2026",
             {0, -230}, {700, 80}, 42, colors::kInk);
}

void BuildMainMenu(Engine& engine, bool snakes) {
  kit::AddPersistentManagers(engine);
  Element* root = kit::Canvas(engine, kMainMenuRoot);
  kit::Backdrop(root);

  Element* main = root->AddChild(GC::MAIN_MENU_CANVAS_MAIN);
  main->size = root->size;
  // This group covers the main page but not the dialogs, which are children of root. The page can
  // thus stop taking taps while an open dialog still works.
  main->Add<CanvasGroup>();

  kit::IconButton(main, GC::MAIN_MENU_BACK_BUTTON, "icons/back", {-445, 830}, 120, colors::kSecondary);
  ProfileBox(main,
             {GC::MAIN_MENU_PROFILE_BOX_BUTTON, GC::MAIN_MENU_DISPLAY_IMAGE, GC::MAIN_MENU_DISPLAY_NAME,
              GC::MAIN_MENU_COUNTRY_NAME, GC::MAIN_MENU_COUNTRY_IMAGE, GC::MAIN_MENU_COINS, GC::MAIN_MENU_COIN_IMAGE,
              GC::MAIN_MENU_GUEST_TEXT},
             {85, 830}, {730, 170});

  NoTaps(kit::Picture(main, "MainMenuLogo", "ui/splash_logo", {0, 480}, {560, 420}));
  // The hidden control: a star on the logo's sky that nobody sees until it has been found.
  Element* loopHole = kit::Picture(main, GC::LOOP_HOLE, "ui/star", {300, 600}, {90, 90});
  // Only the alpha is cleared. The image stays in place and remains a tap target, so NoTaps must
  // not be used on it, and hiding it with SetActive would not do the same job.
  loopHole->Get<Image>()->color.a = 0;
  loopHole->Add<Button>();
  Element* title = kit::Label(main, "MainMenuGameTitle", snakes ? "SNAKES & LADDERS" : "LUDO", {0, 230},
                              {1000, 100}, snakes ? 64 : 80, colors::kWhite);
  title->Get<Text>()->outline = {0.55f, 0.25f, 0.0f, 1};
  title->Get<Text>()->outlineWidth = 6;

  kit::TextButton(main, GC::PLAY_WITH_COMPUTER_BUTTON, "Vs Computer", {0, 50}, {700, 150}, colors::kPrimary,
                  "icons/computer");
  kit::TextButton(main, GC::LOCAL_MULTIPLAYER_BUTTON, "Pass & Play", {0, -140}, {700, 150}, colors::kOk,
                  "icons/people");
  kit::TextButton(main, GC::MAIN_MENU_ONLINE_MULTIPLAYER_BUTTON, "Coin Rooms", {0, -330}, {700, 150},
                  colors::kSecondary, "icons/online");

  // The maker's other games, as the onboarding screen shows them.
  Element* more = kit::Label(main, "MainMenuMoreGames", "More games from us", {0, -600}, {700, 60}, 38,
                             colors::kWhite);
  more->Get<Text>()->outline = {0.15f, 0.05f, 0.35f, 0.8f};
  more->Get<Text>()->outlineWidth = 3;
  // Button names, pictures and titles are three separate lists read with one index, so they must
  // keep the same order. The buttons are 320 wide and 340 apart, which leaves a gap of 20.
  for (int i = 0; i < 3; ++i) {
    Element* b = kit::Panel(main, kCrossPromotionButtons[i], {-340.0f + 340 * i, -720}, {320, 110},
                            {0.20f, 0.12f, 0.40f, 0.85f}, 30, {1, 1, 1, 0.35f}, 3);
    b->Add<Button>();
    NoTaps(kit::Picture(b, kCrossPromotionButtons[i] + "Icon", register_layout::kMoreGamePictures[i], {-108, 0},
                        {84, 84}));
    NoTaps(kit::Label(b, kCrossPromotionButtons[i] + "Text", register_layout::kMoreGameTitles[i], {48, 0}, {196, 90},
                      30, colors::kWhite, HAlign::Left));
  }

  BuildPlayerCount(root);
  BuildComputerColour(root, snakes);
  BuildTwoPlayers(root, snakes);
  BuildThreePlayers(root, snakes);
  BuildFourPlayers(root, snakes);
  BuildOnline(root);
  BuildRooms(root, GC::MAIN_MENU_CANVAS_2_PLAYERS_ROOM, GC::ROOM_2_PLAYERS_BACK_BUTTON, GC::ROOM_2_PLAYERS_BUTTONS, 2);
  BuildRooms(root, GC::MAIN_MENU_CANVAS_4_PLAYERS_ROOM, GC::ROOM_4_PLAYERS_BACK_BUTTON, GC::ROOM_4_PLAYERS_BUTTONS, 4);
  BuildNotEnoughCoins(root);
  BuildSearch(root);
  // These names are matched by position, and they are all strings, so swapping two still compiles
  // but shows a value in the wrong place. The eight counters go win before lose and computer
  // before multiplayer, first the plain names, then the SAL ones.
  StatsDialog(root, {GC::MAIN_MENU_CANVAS_STATS,
                     GC::MAIN_MENU_CANVAS_STATS_BACK_BUTTON,
                     GC::MAIN_MENU_STATS_CANVAS_DISPLAY_IMAGE,
                     GC::MAIN_MENU_STATS_CANVAS_DISPLAY_NAME,
                     GC::MAIN_MENU_STATS_CANVAS_COUNTRY_NAME,
                     GC::MAIN_MENU_STATS_CANVAS_COUNTRY_IMAGE,
                     GC::MAIN_MENU_STATS_CANVAS_COINS,
                     GC::MAIN_MENU_STATS_COIN_IMAGE,
                     {GC::MAIN_MENU_VS_COMPUTER_WIN, GC::MAIN_MENU_VS_COMPUTER_LOSE, GC::MAIN_MENU_VS_MULTIPLAYER_WIN,
                      GC::MAIN_MENU_VS_MULTIPLAYER_LOSE, GC::MAIN_MENU_VS_COMPUTER_WIN_SAL,
                      GC::MAIN_MENU_VS_COMPUTER_LOSE_SAL, GC::MAIN_MENU_VS_MULTIPLAYER_WIN_SAL,
                      GC::MAIN_MENU_VS_MULTIPLAYER_LOSE_SAL}});

  // The controller comes last, when the controls it looks up by name already exist. It sits on a
  // root of its own, outside the canvas.
  Element* manager = engine.CreateRoot(kMainMenuManager);
  auto* menu = manager->Add<MainMenu>();
  // MainMenu::audioSource is null until this assignment, so any other code that adds a MainMenu
  // has to supply the click sound itself.
  menu->audioSource = manager->Add<AudioSource>("click");
}

}  // namespace

// The flag changes the token pictures, the title, the level choice and the colours of seats 3 and
// 4. Element names are otherwise the same in both scenes, which lets one MainMenu run either.
void BuildMainMenuScene(Engine& engine) { BuildMainMenu(engine, false); }
void BuildMainMenuSalScene(Engine& engine) { BuildMainMenu(engine, true); }

}  // namespace velmora::menus

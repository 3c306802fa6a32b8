/*
 * Runs the main menu, where a player picks an opponent and starts a match against the computer, on
 * one device or online. Local handlers write the seat names and the turn, pass the choice to
 * GameInitializer::SetGame and load the gameplay scene. Online, a room button leads through
 * MakeMatch to JoinQueue, and Update then drives the countdown, the retries and the start of the
 * match. The search state is static and outlives the component, so Awake clears the searching
 * flag. Panels replace one another while the main screen's taps stay off, until the last one is
 * closed.
 */
#include "frontend/main_menu.h"

#include "frontend/main_menu_layout.h"
#include "frontend/register.h"
#include "frontend/show_toast.h"
#include "frontend/start_menu.h"
#include "frontend/start_menu_layout.h"
#include "frontend/store_pages.h"
#include "gameplay/coin_room.h"
#include "gameplay/game_initializer.h"
#include "platform/engine.h"
#include "rules/ai.h"
#include "rules/game_controller.h"
#include "services/ads_controller.h"
#include "services/database.h"
#include "services/game_constants.h"

namespace velmora {

// Seat names for the match about to start. The play handlers fill them before loading the gameplay
// scene, and being static they survive the change of scene.
std::string MainMenu::player1Name = "Player 1";
std::string MainMenu::player2Name = "Player 2";
std::string MainMenu::player3Name = "Player 3";
std::string MainMenu::player4Name = "Player 4";
// The room chosen last. roomForPlayers is 0 until a room is picked, then 2 or 4, and it keeps that
// value after the search ends so that the right room list can be opened again.
int MainMenu::matchCost = 0;
int MainMenu::roomForPlayers = 0;
// Only a starting value: Room2Players and Room4Players set the time anew before each search.
float MainMenu::timeLeftToSearchPlayer = 60;
bool MainMenu::isSearchingForPlayer = false;

namespace {

using GC = GameConstants;

// A room for four has to find three opponents instead of one, and its search runs 150 seconds
// instead of 60.
constexpr float kTwoSeatSearchSeconds = 60;
constexpr float kFourSeatSearchSeconds = 150;
// The coin-room service found opponents: the match starts this long after.
constexpr float kStartMatchDelaySeconds = 5;
// A search whose request found no service tries again this often while its countdown runs.
constexpr float kRejoinSeconds = 3;

// Does nothing when there is no ads controller, so callers need not ask first.
void ShowMainAd() {
  if (AdsController* ads = AdsController::Instance()) ads->ShowInterstitialMainAd();
}

// Takes the result of Find directly: a missing element or component is skipped, so a layout may
// leave a picture out.
void SetImage(Element* e, const Sprite& sprite) {
  if (!e) return;
  if (auto* img = e->Get<Image>()) img->sprite = sprite;
}

void SetText(Element* e, const std::string& text) {
  if (!e) return;
  if (auto* t = e->Get<Text>()) t->text = text;
}

}  // namespace

// One level for each seat. Seat 1 is the player and stays at classic whatever is stored; the other
// three share the stored level. With expert stored the result is classic, expert, expert, expert.
std::array<std::string, 4> MainMenu::ComputerLevels() {
  const std::string level = Database::GetComputerLevel();
  return {AI::kClassic, level, level, level};
}

// Turns the current game into one of two known ids, so that anything other than Velmora plays as
// Snakes and Ladders. ConnectRooms is stricter and gives an unknown id no rooms.
const std::string& MainMenu::MatchGame() {
  return Is(Register::Game, GC::VELMORA) ? GC::VELMORA : GC::SNAKES_AND_LADDER;
}

Element* MainMenu::Find(const std::string& name) const { return engine().Find(name); }

void MainMenu::Show(const std::string& name, bool on) {
  if (Element* e = Find(name)) e->SetActive(on);
}

// Switches the whole main screen through its CanvasGroup. Handlers that open a panel from the main
// screen pass false, and those that return to it pass true; moving from panel to panel leaves the
// setting alone.
void MainMenu::MainTakesTaps(bool on) {
  if (Element* main = Find(GC::MAIN_MENU_CANVAS_MAIN)) {
    if (auto* group = main->Get<CanvasGroup>()) group->interactable = on;
  }
}

void MainMenu::Click() {
  if (Register::isSoundPlaying && audioSource) audioSource->Play();
}

// The handler is captured by value and called on this object. A control that is missing or has no
// Button is skipped, so a wrong name yields a dead button and no error.
void MainMenu::Connect(const std::string& control, void (MainMenu::*handler)()) {
  Element* e = Find(control);
  if (!e) return;
  if (auto* b = e->Get<Button>()) b->AddListener([this, handler] { (this->*handler)(); });
}

// The picture itself is the state: a button counts as marked when its check image has the texture
// of checkBox_sprite[0]. No flag is kept beside it, so the two sprites must have different
// textures or the choice could not be read back.
bool MainMenu::IsMarked(const std::string& button) const {
  Element* check = Find(button + menus::kCheckSuffix);
  if (!check || !check->Get<Image>()) return false;
  return check->Get<Image>()->sprite.texture == checkBox_sprite[0].texture;
}

// Picture 0 is the marked box and picture 1 the unmarked one, the same convention IsMarked reads.
void MainMenu::Mark(const std::string& button, bool marked) {
  SetImage(Find(button + menus::kCheckSuffix), checkBox_sprite[marked ? 0 : 1]);
}

// Gives an empty string when the field is missing. The play handlers treat that like a blank field
// and keep the default name.
std::string MainMenu::FieldText(const std::string& field) const {
  Element* e = Find(field);
  if (!e || !e->Get<InputField>()) return {};
  return e->Get<InputField>()->text;
}

// ---- Scene start

void MainMenu::Awake() {
  // No search is running yet, so the animation is stopped and hidden; MakeMatch brings it back.
  if (Element* anim = Find(GC::SEARCHING_FOR_PLAYER_ANIM)) {
    if (auto* a = anim->Get<Animator>()) a->Stop();
    anim->SetActive(false);
  }
  ShowProfile();

  // Controls are connected by name, in any order. A button added to the layout needs a line here,
  // and a panel that has a back button also needs an entry in CloseTopmostPanel.
  Connect(GC::MAIN_MENU_BACK_BUTTON, &MainMenu::MainMenuBackBtn);
  Connect(GC::PLAY_WITH_COMPUTER_BUTTON, &MainMenu::PlayWithComputerBtn);
  Connect(GC::LOCAL_MULTIPLAYER_BUTTON, &MainMenu::LocalMultiplayerBtn);
  Connect(GC::MAIN_MENU_ONLINE_MULTIPLAYER_BUTTON, &MainMenu::OnlineMultiplayerBtn);
  Connect(GC::LOCAL_MULTIPLAYER_CANVAS_2_PLAYERS_BUTTON, &MainMenu::LocalMultiplayer2PlayersBtn);
  Connect(GC::LOCAL_MULTIPLAYER_CANVAS_3_PLAYERS_BUTTON, &MainMenu::LocalMultiplayer3PlayersBtn);
  Connect(GC::LOCAL_MULTIPLAYER_CANVAS_4_PLAYERS_BUTTON, &MainMenu::LocalMultiplayer4PlayersBtn);
  Connect(GC::LOCAL_MULTIPLAYER_CANVAS_BACK_BUTTON, &MainMenu::LocalMultiplayerBackBtn);
  Connect(GC::PLAY_WITH_COMPUTER_CANVAS_BUTTON_1, &MainMenu::PlayWithComputerBtn1);
  Connect(GC::PLAY_WITH_COMPUTER_CANVAS_BUTTON_2, &MainMenu::PlayWithComputerBtn2);
  Connect(GC::PLAY_WITH_COMPUTER_CANVAS_BUTTON_3, &MainMenu::PlayWithComputerBtn3);
  Connect(GC::PLAY_WITH_COMPUTER_CANVAS_BUTTON_4, &MainMenu::PlayWithComputerBtn4);
  Connect(GC::PLAY_WITH_COMPUTER_CANVAS_PLAY_BUTTON, &MainMenu::PlayWithComputerPlayBtn);
  Connect(GC::PLAY_WITH_COMPUTER_CANVAS_BACK_BUTTON, &MainMenu::PlayWithComputerBackBtn);
  // Button 0 is classic and button 1 expert; ShowComputerLevel relies on the same order.
  Connect(menus::kComputerLevelButtons[0], &MainMenu::PlayWithComputerClassicBtn);
  Connect(menus::kComputerLevelButtons[1], &MainMenu::PlayWithComputerExpertBtn);
  ShowComputerLevel();
  Connect(GC::SELECT_YOU_COLOR_OPTION_1_BUTTON, &MainMenu::SelectYourColor2PlayersOption1Btn);
  Connect(GC::SELECT_YOU_COLOR_OPTION_2_BUTTON, &MainMenu::SelectYourColor2PlayersOption2Btn);
  Connect(GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_1_BUTTON, &MainMenu::SelectYourColor3PlayersOption1Btn);
  Connect(GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_2_BUTTON, &MainMenu::SelectYourColor3PlayersOption2Btn);
  Connect(GC::SELECT_YOU_COLOR_2_PLAYERS_PLAY_BUTTON, &MainMenu::SelectYourColor2PlayersPlayButton);
  Connect(GC::SELECT_YOUR_COLOR_3_PLAYERS_PLAY_BUTTON, &MainMenu::SelectYouColor3PlayersPlayBtn);
  Connect(GC::SELECT_YOUR_COLOR_4_PLAYERS_CANVAS_PLAY_BUTTON, &MainMenu::SelectYourColor4PlayersPlayBtn);
  Connect(GC::SELECT_YOU_COLOR_2_PLAYERS_BACK_BUTTON, &MainMenu::SelectYourColor2PlayersBackBtn);
  Connect(GC::SELECT_YOUR_COLOR_3_PLAYERS_BACK_BUTTON, &MainMenu::SelectYouColor3PlayersBackBtn);
  Connect(GC::SELECT_YOUR_COLOR_4_PLAYERS_CANVAS_BACK_BUTTON, &MainMenu::SelectYourColor4PlayersBackBtn);
  Connect(GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_2_PLAYERS_BUTTON, &MainMenu::OnlineMultiplayer2PlayersBtn);
  Connect(GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_4_PLAYERS_BUTTON, &MainMenu::OnlineMultiplayer4PlayersBtn);
  Connect(GC::ONLINE_MULTIPLAYER_CANVAS_BACK_BUTTON, &MainMenu::OnlineMultiplayerBackBtn);
  Connect(GC::ROOM_2_PLAYERS_BACK_BUTTON, &MainMenu::Room2PlayersBackBtn);
  Connect(GC::ROOM_4_PLAYERS_BACK_BUTTON, &MainMenu::Room4PlayersBackBtn);
  Connect(GC::START_MENU_NOT_ENOUGH_COINS_CANVAS_PLAY_ANOTHER_ROOM_BUTTON, &MainMenu::PlayAnotherRoomBtn);
  Connect(GC::START_MENU_NOT_ENOUGH_COINS_CANVAS_GET_MORE_COINS_BUTTON, &MainMenu::GetMoreCoinsBtn);
  Connect(GC::MAIN_MENU_PROFILE_BOX_BUTTON, &MainMenu::ProfileBoxBtn);
  Connect(GC::MAIN_MENU_CANVAS_STATS_BACK_BUTTON, &MainMenu::StatsBackBtn);
  Connect(GC::LOOP_HOLE, &MainMenu::LoopHoleBtn);
  Connect(menus::kCrossPromotionButtons[0], &MainMenu::CrossPromotionBtn1);
  Connect(menus::kCrossPromotionButtons[1], &MainMenu::CrossPromotionBtn2);
  Connect(menus::kCrossPromotionButtons[2], &MainMenu::CrossPromotionBtn3);
  ConnectRooms();

  // The flag is static and may still be set from an earlier visit to the menu. Left up, it would
  // make Update count down a search that nobody started.
  isSearchingForPlayer = false;
  loopHoleCount = 0;
}

// Fills the profile box and the statistics for the current user, then shows or hides parts
// depending on whether the player is a guest. Values are written first and visibility is settled
// afterwards, so the early return for guests skips only the part for account holders.
void MainMenu::ShowProfile() {
  const std::string& u = Register::userId;
  const std::string name = Database::GetPlayerDisplayName(u);
  // A player without a country gets an empty string, which also decides below whether a flag is
  // drawn.
  const std::string country = Database::GetPlayerCountryName(u).value_or("");
  const std::string coins = std::to_string(Database::GetPlayerCoins(u));
  // The statistics and the main screen's profile box show the same values.
  SetText(Find(GC::MAIN_MENU_STATS_CANVAS_DISPLAY_NAME), name);
  SetText(Find(GC::MAIN_MENU_STATS_CANVAS_COUNTRY_NAME), country);
  SetText(Find(GC::MAIN_MENU_STATS_CANVAS_COINS), coins);
  SetText(Find(GC::MAIN_MENU_DISPLAY_NAME), name);
  SetText(Find(GC::MAIN_MENU_COUNTRY_NAME), country);
  SetText(Find(GC::MAIN_MENU_COINS), coins);
  for (const std::string& flag : {GC::MAIN_MENU_COUNTRY_IMAGE, GC::MAIN_MENU_STATS_CANVAS_COUNTRY_IMAGE}) {
    if (Element* e = Find(flag)) {
      if (auto* img = e->Get<Image>()) {
        // Without a country the sprite is empty, and alpha 0 keeps the image from appearing as a
        // blank box. With one, alpha goes back to 1.
        img->sprite = country.empty() ? Sprite() : Database::LoadCountryImage(country);
        img->color.a = country.empty() ? 0.0f : 1.0f;
      }
    }
  }

  // The picture changes only when a path is stored, the texture is valid and a sprite comes back.
  // If any of these fails, the picture the layout put there remains.
  if (Database::GetPlayerDisplayImagePath(u) && StartMenu::texture.valid()) {
    if (std::optional<Sprite> picture = Database::GetPlayerDisplayImage(StartMenu::texture)) {
      SetImage(Find(GC::MAIN_MENU_DISPLAY_IMAGE), *picture);
      SetImage(Find(GC::MAIN_MENU_STATS_CANVAS_DISPLAY_IMAGE), *picture);
    }
  }

  // Pairs each text element with its number, so a new statistic needs one more entry and no
  // further code.
  const std::pair<const std::string&, int32_t> counters[] = {
      {GC::MAIN_MENU_VS_COMPUTER_WIN, Database::getVsComputerWins(u)},
      {GC::MAIN_MENU_VS_COMPUTER_LOSE, Database::getVsComputerLoses(u)},
      {GC::MAIN_MENU_VS_MULTIPLAYER_WIN, Database::getVsMultiplayerWins(u)},
      {GC::MAIN_MENU_VS_MULTIPLAYER_LOSE, Database::getVsMultiplayerLoses(u)},
      {GC::MAIN_MENU_VS_COMPUTER_WIN_SAL, Database::getVsComputerWinsSAL(u)},
      {GC::MAIN_MENU_VS_COMPUTER_LOSE_SAL, Database::getVsComputerLosesSAL(u)},
      {GC::MAIN_MENU_VS_MULTIPLAYER_WIN_SAL, Database::getVsMultiplayerWinsSAL(u)},
      {GC::MAIN_MENU_VS_MULTIPLAYER_LOSE_SAL, Database::getVsMultiplayerLosesSAL(u)},
  };
  for (const auto& [element, value] : counters) SetText(Find(element), std::to_string(value));

  // The elements that are hidden for a guest and shown again for an account holder.
  const std::string statsElements[] = {GC::MAIN_MENU_STATS_CANVAS_DISPLAY_NAME, GC::MAIN_MENU_STATS_CANVAS_COUNTRY_NAME,
                                       GC::MAIN_MENU_STATS_CANVAS_COINS, GC::MAIN_MENU_STATS_CANVAS_COUNTRY_IMAGE,
                                       GC::MAIN_MENU_STATS_COIN_IMAGE};
  if (StartMenu::playAsGuest) {
    for (const std::string& n : statsElements) Show(n, false);
    Show(GC::MAIN_MENU_GUEST_TEXT, true);
    // A guest has no statistics to open.
    if (Element* box = Find(GC::MAIN_MENU_PROFILE_BOX_BUTTON)) {
      if (auto* b = box->Get<Button>()) b->interactable = false;
    }
    // The name and picture count only when the guest came through the log-in scene's guest panel,
    // which sets this flag. Otherwise the guest text and pictures stay as they are.
    if (Register::RegisterScreen) {
      SetText(Find(GC::MAIN_MENU_GUEST_TEXT), Register::GuestName);
      SetImage(Find(GC::MAIN_MENU_DISPLAY_IMAGE), menus::GuestPicture());
      SetImage(Find(GC::MAIN_MENU_STATS_CANVAS_DISPLAY_IMAGE), menus::GuestPicture());
    }
    return;
  }
  for (const std::string& n : {GC::MAIN_MENU_DISPLAY_NAME, GC::MAIN_MENU_COUNTRY_NAME, GC::MAIN_MENU_COINS,
                               GC::MAIN_MENU_COUNTRY_IMAGE, GC::MAIN_MENU_COIN_IMAGE})
    Show(n, true);
  for (const std::string& n : statsElements) Show(n, true);
  Show(GC::MAIN_MENU_GUEST_TEXT, false);
}

// Connects the coin rooms of the current game. Both games share the same buttons and stakes; only
// the room keys differ.
void MainMenu::ConnectRooms() {
  const bool ludo = Is(Register::Game, GC::VELMORA);
  const bool snakes = Is(Register::Game, GC::SNAKES_AND_LADDER);
  if (!ludo && !snakes) return;  // an unknown game has no rooms
  const auto& twoKeys = ludo ? GC::TWO_PLAYERS_ROOM_KEYS : GC::SAL_TWO_PLAYERS_ROOM_KEYS;
  const auto& fourKeys = ludo ? GC::FOUR_PLAYERS_ROOM_KEYS : GC::SAL_FOUR_PLAYERS_ROOM_KEYS;
  // One index ties stake, buttons and keys together, so the lists must have the same length and
  // order. A shifted entry would show one stake and enter the room of another.
  for (size_t i = 0; i < GC::ROOM_STAKES.size(); ++i) {
    const int stake = GC::ROOM_STAKES[i];
    if (Element* e = Find(GC::ROOM_2_PLAYERS_BUTTONS[i])) {
      // Stake and key are copied into the listener, because it runs long after this loop has
      // ended.
      if (auto* b = e->Get<Button>()) b->AddListener([this, stake, key = twoKeys[i]] { Room2Players(stake, key); });
    }
    if (Element* e = Find(GC::ROOM_4_PLAYERS_BUTTONS[i])) {
      if (auto* b = e->Get<Button>()) b->AddListener([this, stake, key = fourKeys[i]] { Room4Players(stake, key); });
    }
  }
}

// ---- Once per frame

bool MainMenu::NeedsFrames() const { return isSearchingForPlayer || StartMenu::startGame || startingMatch_; }

// Handles the search in a fixed order: the countdown, removal by the service, a repeated request,
// a match found, and last the back key. Steps that end the search lower isSearchingForPlayer, so
// the later steps of the same frame see that it is over.
void MainMenu::Update(float dt) {
  if (isSearchingForPlayer) {
    timeLeftToSearchPlayer -= dt;
    if (timeLeftToSearchPlayer <= 0) {
      // Nobody came in time: the search ends and the player picks again.
      timeLeftToSearchPlayer = 0;
      // The display is closed and the service told separately, since EndSearch does not touch the
      // queue. Without LeaveQueue the player could still be matched after giving up.
      EndSearch();
      CoinRoom::Get().LeaveQueue();
      Show(roomForPlayers == 4 ? GC::MAIN_MENU_CANVAS_4_PLAYERS_ROOM : GC::MAIN_MENU_CANVAS_2_PLAYERS_ROOM, true);
      ShowToast::MyShowToastMethod(engine(), "No players found. Try again!");
    } else {
      // The cast drops the fraction, so 59.9 seconds shows as 59 and the last second shows as 0.
      SetText(Find(GC::SEARCHING_FOR_PLAYER_TIME_REMAINING),
              std::to_string(static_cast<int>(timeLeftToSearchPlayer)));
    }
  }

  // The service took the player out of the queue: the balance no longer covers the stake.
  if (const std::string why = CoinRoom::Get().TakeQueueLeft(); !why.empty() && isSearchingForPlayer) {
    // A reason other than insufficient_coins leads back to the list of rooms for the same number
    // of players.
    EndSearch();
    if (why == "insufficient_coins") {
      Show(GC::START_MENU_NOT_ENOUGH_COINS_CANVAS, true);
    } else {
      Show(roomForPlayers == 4 ? GC::MAIN_MENU_CANVAS_4_PLAYERS_ROOM : GC::MAIN_MENU_CANVAS_2_PLAYERS_ROOM, true);
    }
  }
  // A search that could not reach the service asks again while its countdown runs.
  if (isSearchingForPlayer && !searchKey_.empty() && !CoinRoom::Get().queued() && !joining_ &&
      engine().time() >= rejoinAt_)
    JoinQueue();

  // The coin-room service found opponents: the search gives way to the match.
  if (StartMenu::startGame) {
    // Lowered at once so that this block runs a single time; otherwise each frame would schedule
    // another scene change.
    StartMenu::startGame = false;
    EndSearch();
    // Keeps frames coming through NeedsFrames and holds the back key off during the delay, when
    // the countdown is already hidden.
    startingMatch_ = true;
    // The service's start delay when it gives one (its first turn begins when it ends).
    const float delay = CoinRoom::Get().HasMatch() ? CoinRoom::Get().snapshot().startMs / 1000.0f : kStartMatchDelaySeconds;
    // startMs is in milliseconds, so 3500 gives a delay of 3.5 seconds. Without a match in the
    // coin room the delay is 5 seconds.
    engine().After(&element(), delay, [this] {
      MainTakesTaps(true);
      engine().LoadScene(GC::GAMEPLAY_SCENE);
    });
  }

  // activeInHierarchy also covers the case where the countdown itself is active but the panel
  // around it is hidden.
  Element* countdown = Find(GC::SEARCHING_FOR_PLAYER_TIME_REMAINING);
  const bool countdownShown = countdown && countdown->activeInHierarchy();
  // During the countdown, and in the moments before a match found starts, the back key waits.
  if (engine().BackKeyDown() && !countdownShown && !startingMatch_ && !CloseTopmostPanel())
    engine().LoadScene(GC::StartMenuScene(Register::Game));
}

// Returns true when a panel was closed, which tells Update to stay in the scene. The table is
// searched from the top and the first visible panel wins, so its order sets the priority. A panel
// left out of it would make the back key leave the whole menu while that panel is open.
bool MainMenu::CloseTopmostPanel() {
  // The back key leaves an open panel the way its own back button does; with none open it
  // leaves the menu. The notice over a room list comes first, then the panels a button opens.
  static const std::pair<const std::string*, void (MainMenu::*)()> kPanels[] = {
      {&GC::START_MENU_NOT_ENOUGH_COINS_CANVAS, &MainMenu::PlayAnotherRoomBtn},
      {&GC::MAIN_MENU_CANVAS_2_PLAYERS_ROOM, &MainMenu::Room2PlayersBackBtn},
      {&GC::MAIN_MENU_CANVAS_4_PLAYERS_ROOM, &MainMenu::Room4PlayersBackBtn},
      {&GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER, &MainMenu::OnlineMultiplayerBackBtn},
      {&GC::PLAY_WITH_COMPUTER_CANVAS, &MainMenu::PlayWithComputerBackBtn},
      {&GC::SELECT_YOU_COLOR_2_PLAYERS_CANVAS, &MainMenu::SelectYourColor2PlayersBackBtn},
      {&GC::SELECT_YOUR_COLOR_3_PLAYERS_CANVAS, &MainMenu::SelectYouColor3PlayersBackBtn},
      {&GC::SELECT_YOUR_COLOR_4_PLAYERS_CANVAS, &MainMenu::SelectYourColor4PlayersBackBtn},
      {&GC::LOCAL_MULTIPLAYER_CANVAS, &MainMenu::LocalMultiplayerBackBtn},
      {&GC::MAIN_MENU_CANVAS_STATS, &MainMenu::StatsBackBtn},
  };
  // Calling the panel's own back handler keeps the click sound, the taps and the next panel the
  // same as for a tap on its button.
  for (const auto& [panel, back] : kPanels) {
    Element* e = Find(*panel);
    if (e && e->activeInHierarchy()) {
      (this->*back)();
      return true;
    }
  }
  return false;
}

// Clears the search from the screen and lowers the flag, but neither leaves the queue nor opens
// another panel. The main screen's taps stay off too, so each caller has to decide what the player
// sees next.
void MainMenu::EndSearch() {
  isSearchingForPlayer = false;
  if (Element* anim = Find(GC::SEARCHING_FOR_PLAYER_ANIM)) {
    if (auto* a = anim->Get<Animator>()) a->Stop();
    anim->SetActive(false);
  }
  Show(GC::SEARCHING_FOR_PLAYER_TIME_REMAINING, false);
  Show(GC::CANVAS_SEARCHING_FOR_PLAYER, false);
}

// ---- Main screen

void MainMenu::MainMenuBackBtn() {
  Click();
  engine().LoadScene(GC::StartMenuScene(Register::Game));
}

// Both offline modes share the panel for the number of players. checkClick remembers which button
// opened it: 1 for the computer, 0 for people on one device, and ChoosePlayerCount reads it.
void MainMenu::PlayWithComputerBtn() {
  Click();
  checkClick = 1;
  MainTakesTaps(false);
  Show(GC::LOCAL_MULTIPLAYER_CANVAS, true);
}

void MainMenu::LocalMultiplayerBtn() {
  Click();
  checkClick = 0;
  MainTakesTaps(false);
  Show(GC::LOCAL_MULTIPLAYER_CANVAS, true);
}

// Guests are turned away before the taps are switched off; the other way round, the main screen
// would stay dead with no panel open.
void MainMenu::OnlineMultiplayerBtn() {
  Click();
  if (StartMenu::playAsGuest) {
    ShowToast::MyShowToastMethod(engine(), "Login first to play Online!");
    return;
  }
  MainTakesTaps(false);
  Show(GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER, true);
}

void MainMenu::ProfileBoxBtn() {
  Click();
  MainTakesTaps(false);
  Show(GC::MAIN_MENU_CANVAS_STATS, true);
}

void MainMenu::StatsBackBtn() {
  Click();
  MainTakesTaps(true);
  Show(GC::MAIN_MENU_CANVAS_STATS, false);
}

// Counts taps on one element. The first eleven change nothing, the twelfth makes its image fully
// opaque, and later ones leave it so. Awake sets the count back to 0.
void MainMenu::LoopHoleBtn() {
  ++loopHoleCount;
  if (loopHoleCount < 12) return;
  if (Element* e = Find(GC::LOOP_HOLE)) {
    if (auto* img = e->Get<Image>()) img->color.a = 1;
  }
}

void MainMenu::CrossPromotionBtn1() { StorePages::Open(engine(), StorePages::CrossPromoted(0)); }
void MainMenu::CrossPromotionBtn2() { StorePages::Open(engine(), StorePages::CrossPromoted(1)); }
void MainMenu::CrossPromotionBtn3() { StorePages::Open(engine(), StorePages::CrossPromoted(2)); }

// ---- Player count

void MainMenu::ChoosePlayerCount(int players) {
  Click();
  // Kept for the computer match. The local panels each start with a fixed number of players and do
  // not read it.
  playWithComputer_players = players;
  // A new seat count starts from red again, and the colour panel shows red marked.
  playWithComputer_color = GC::RED;
  // Only button 0, which stands for red, is marked, in step with the colour just set. Without this
  // a mark from an earlier choice could disagree with the colour that would be played.
  for (size_t i = 0; i < GC::PLAY_WITH_COMPUTER_CANVAS_BUTTONS.size(); ++i)
    Mark(GC::PLAY_WITH_COMPUTER_CANVAS_BUTTONS[i], i == 0);
  Show(GC::LOCAL_MULTIPLAYER_CANVAS, false);
  // Against the computer one panel serves any number of players. Local play has a panel for each
  // number, and whatever is neither 2 nor 3 gets the one for four.
  if (checkClick == 1) {
    Show(GC::PLAY_WITH_COMPUTER_CANVAS, true);
  } else if (players == 2) {
    Show(GC::SELECT_YOU_COLOR_2_PLAYERS_CANVAS, true);
  } else if (players == 3) {
    Show(GC::SELECT_YOUR_COLOR_3_PLAYERS_CANVAS, true);
  } else {
    Show(GC::SELECT_YOUR_COLOR_4_PLAYERS_CANVAS, true);
  }
}

void MainMenu::LocalMultiplayer2PlayersBtn() { ChoosePlayerCount(2); }
void MainMenu::LocalMultiplayer3PlayersBtn() { ChoosePlayerCount(3); }
void MainMenu::LocalMultiplayer4PlayersBtn() { ChoosePlayerCount(4); }

void MainMenu::LocalMultiplayerBackBtn() {
  Click();
  MainTakesTaps(true);
  Show(GC::LOCAL_MULTIPLAYER_CANVAS, false);
}

// ---- Against the computer

void MainMenu::ChooseComputerColour(int button) {
  Click();
  // Marks exactly one of the four buttons. The argument indexes both the buttons and the colour
  // table, so it must lie between 0 and 3.
  for (int i = 0; i < 4; ++i) Mark(GC::PLAY_WITH_COMPUTER_CANVAS_BUTTONS[i], i == button);
  // Buttons 1 to 4 are red, blue, green and yellow.
  static const std::string* const kColours[] = {&GC::RED, &GC::BLUE, &GC::GREEN, &GC::YELLOW};
  playWithComputer_color = *kColours[button];
}

void MainMenu::PlayWithComputerBtn1() { ChooseComputerColour(0); }
void MainMenu::PlayWithComputerBtn2() { ChooseComputerColour(1); }
void MainMenu::PlayWithComputerBtn3() { ChooseComputerColour(2); }
void MainMenu::PlayWithComputerBtn4() { ChooseComputerColour(3); }

// Anything stored other than expert shows as classic, so one of the two buttons is always the
// marked one.
void MainMenu::ShowComputerLevel() {
  const bool expert = Database::GetComputerLevel() == AI::kExpert;
  Mark(menus::kComputerLevelButtons[0], !expert);
  Mark(menus::kComputerLevelButtons[1], expert);
}

void MainMenu::ChooseComputerLevel(const char* level) {
  Click();
  Database::SetComputerLevel(level);
  // The marks show what the store holds, so a choice that could not be kept does not show.
  ShowComputerLevel();
}

void MainMenu::PlayWithComputerClassicBtn() { ChooseComputerLevel(AI::kClassic); }
void MainMenu::PlayWithComputerExpertBtn() { ChooseComputerLevel(AI::kExpert); }

// Sets levels, first turn, names and game before asking for the gameplay scene, as these are how
// the choice is handed over.
void MainMenu::PlayWithComputerPlayBtn() {
  Click();
  const std::string& game = MatchGame();
  AI::seatLevel = ComputerLevels();
  GameController::playerTurn = 0;
  player1Name = "You";
  player2Name = "Computer 1";
  // With two players, seat 3 is the lone opponent when the second player sits opposite, so it has
  // no number. With three or four players it is the second of several and becomes "Computer 2".
  player3Name = playWithComputer_players == 2 ? "Computer" : "Computer 2";
  player4Name = "Computer 3";
  GameInitializer::SetGame(game, GC::PLAY_WITH_COMPUTER, playWithComputer_color, playWithComputer_players);
  ShowMainAd();
  engine().LoadScene(GC::GAMEPLAY_SCENE);
}

// Goes back one step to the number of players, not to the main screen, so the taps there stay off.
void MainMenu::PlayWithComputerBackBtn() {
  Click();
  Show(GC::PLAY_WITH_COMPUTER_CANVAS, false);
  Show(GC::LOCAL_MULTIPLAYER_CANVAS, true);
}

// ---- People on one device

void MainMenu::ChooseOption(const std::string& chosen, const std::string& other, const std::string& chosenFields,
                            const std::string& otherFields) {
  Click();
  Mark(chosen, true);
  Mark(other, false);
  // The fields of the chosen colour set can be edited at full strength; the others are locked and
  // drawn at half strength. The pairs hold pointers, so the names are not copied.
  for (const auto& [fields, editable] : {std::pair{&chosenFields, true}, std::pair{&otherFields, false}}) {
    if (Element* e = Find(*fields)) {
      if (auto* group = e->Get<CanvasGroup>()) {
        group->interactable = editable;
        group->alpha = editable ? 1.0f : 0.5f;
      }
    }
  }
}

// Option 1 starts the first player as red and option 2 as blue; the play handlers work that out
// from the marks. Each handler passes its own button and fields first and the other option's
// second.
void MainMenu::SelectYourColor2PlayersOption1Btn() {
  ChooseOption(GC::SELECT_YOU_COLOR_OPTION_1_BUTTON, GC::SELECT_YOU_COLOR_OPTION_2_BUTTON,
               GC::SELECT_YOUR_COLOR_OPTION_1_FIELDS, GC::SELECT_YOUR_COLOR_OPTION_2_FIELDS);
}

void MainMenu::SelectYourColor2PlayersOption2Btn() {
  ChooseOption(GC::SELECT_YOU_COLOR_OPTION_2_BUTTON, GC::SELECT_YOU_COLOR_OPTION_1_BUTTON,
               GC::SELECT_YOUR_COLOR_OPTION_2_FIELDS, GC::SELECT_YOUR_COLOR_OPTION_1_FIELDS);
}

void MainMenu::SelectYourColor3PlayersOption1Btn() {
  ChooseOption(GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_1_BUTTON, GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_2_BUTTON,
               GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_FIELDS, GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_FIELDS);
}

void MainMenu::SelectYourColor3PlayersOption2Btn() {
  ChooseOption(GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_2_BUTTON, GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_1_BUTTON,
               GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_FIELDS, GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_FIELDS);
}

// Starts a local match for two. Default names go in first and typed ones replace them, so one
// blank field still leaves a usable name: "Ann" and a blank give "Ann" and "Player 2". The chosen
// colour set decides which pair of name fields is read.
void MainMenu::SelectYourColor2PlayersPlayButton() {
  GameController::playerTurn = 0;
  // The second player sits opposite in Ludo and next along in Snakes and Ladders.
  std::string& second = Is(Register::Game, GC::VELMORA) ? player3Name : player2Name;
  // second is a reference to one of the static seat names, so this assignment and the later typed
  // name both land in the seat that fits the game.
  player1Name = "Player 1";
  second = "Player 2";
  Click();
  const std::string& game = MatchGame();
  std::string first, other;
  const std::string* colour;
  // The choice is read back from the check marks, as no variable records it.
  if (IsMarked(GC::SELECT_YOU_COLOR_OPTION_1_BUTTON)) {
    first = GC::SELECT_YOUR_COLOR_2_PLAYERS_OPTION_1_PLAYER_1_NAME;
    other = GC::SELECT_YOUR_COLOR_2_PLAYERS_OPTION_1_PLAYER_2_NAME;
    colour = &GC::RED;
  } else if (IsMarked(GC::SELECT_YOU_COLOR_OPTION_2_BUTTON)) {
    first = GC::SELECT_YOUR_COLOR_2_PLAYERS_OPTION_2_PLAYER_1_NAME;
    other = GC::SELECT_YOUR_COLOR_2_PLAYERS_OPTION_2_PLAYER_2_NAME;
    colour = &GC::BLUE;
  } else {
    ShowMainAd();
    ShowToast::MyShowToastMethod(engine(), "Pick a colour set");
    // Leaves before SetGame, so the panel stays open and no match is set up.
    return;
  }
  if (std::string t = FieldText(first); !t.empty()) player1Name = t;
  if (std::string t = FieldText(other); !t.empty()) second = t;
  GameInitializer::SetGame(game, GC::LOCAL_MULTIPLAYER, *colour, GC::TWO_PLAYERS);
  engine().LoadScene(GC::GAMEPLAY_SCENE);
  ShowMainAd();
}

// Works like the start for two, with three name fields for each colour set. Here the seats are
// filled in order, 1 to 3, in both games.
void MainMenu::SelectYouColor3PlayersPlayBtn() {
  GameController::playerTurn = 0;
  player1Name = "Player 1";
  player2Name = "Player 2";
  player3Name = "Player 3";
  player4Name = "Player 4";
  Click();
  const std::string& game = MatchGame();
  const std::array<std::string, 3>* fields;
  const std::string* colour;
  // Static, because fields keeps a pointer to one of the two arrays; it also means the names are
  // gathered only once.
  static const std::array<std::string, 3> kOption1 = {GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_PLAYER_1_NAME,
                                                      GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_PLAYER_2_NAME,
                                                      GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_PLAYER_3_NAME};
  static const std::array<std::string, 3> kOption2 = {GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_PLAYER_1_NAME,
                                                      GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_PLAYER_2_NAME,
                                                      GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_PLAYER_3_NAME};
  if (IsMarked(GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_1_BUTTON)) {
    fields = &kOption1;
    colour = &GC::RED;
  } else if (IsMarked(GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_2_BUTTON)) {
    fields = &kOption2;
    colour = &GC::BLUE;
  } else {
    ShowMainAd();
    ShowToast::MyShowToastMethod(engine(), "Pick a colour set");
    return;
  }
  // Pointers to the static names, so writing through them changes the seats themselves. Entry s
  // belongs to name field s.
  std::string* seats[] = {&player1Name, &player2Name, &player3Name};
  for (int s = 0; s < 3; ++s) {
    if (std::string t = FieldText((*fields)[s]); !t.empty()) *seats[s] = t;
  }
  GameInitializer::SetGame(game, GC::LOCAL_MULTIPLAYER, *colour, GC::THREE_PLAYERS);
  engine().LoadScene(GC::GAMEPLAY_SCENE);
  ShowMainAd();
}

// With four players each colour is taken, so there is no colour set to choose and no mark to
// check. The match is always set up with red as the first colour.
void MainMenu::SelectYourColor4PlayersPlayBtn() {
  GameController::playerTurn = 0;
  player1Name = "Player 1";
  player2Name = "Player 2";
  player3Name = "Player 3";
  player4Name = "Player 4";
  Click();
  const std::string& game = MatchGame();
  std::string* seats[] = {&player1Name, &player2Name, &player3Name, &player4Name};
  for (int s = 0; s < 4; ++s) {
    if (std::string t = FieldText(GC::SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_NAME[s]); !t.empty()) *seats[s] = t;
  }
  GameInitializer::SetGame(game, GC::LOCAL_MULTIPLAYER, GC::RED, GC::FOUR_PLAYERS);
  engine().LoadScene(GC::GAMEPLAY_SCENE);
  ShowMainAd();
}

// The three colour panels go back to the number of players, where another number can be picked.
// Only the back button there gives the main screen its taps again.
void MainMenu::SelectYourColor2PlayersBackBtn() {
  Click();
  Show(GC::SELECT_YOU_COLOR_2_PLAYERS_CANVAS, false);
  Show(GC::LOCAL_MULTIPLAYER_CANVAS, true);
}

void MainMenu::SelectYouColor3PlayersBackBtn() {
  Click();
  Show(GC::SELECT_YOUR_COLOR_3_PLAYERS_CANVAS, false);
  Show(GC::LOCAL_MULTIPLAYER_CANVAS, true);
}

void MainMenu::SelectYourColor4PlayersBackBtn() {
  Click();
  Show(GC::SELECT_YOUR_COLOR_4_PLAYERS_CANVAS, false);
  Show(GC::LOCAL_MULTIPLAYER_CANVAS, true);
}

// ---- Coin rooms

void MainMenu::OnlineMultiplayer2PlayersBtn() {
  Click();
  // The room list takes the place of the online panel and the main screen's taps stay off. The
  // room list's own back button then leads straight to the main screen.
  Show(GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER, false);
  Show(GC::MAIN_MENU_CANVAS_2_PLAYERS_ROOM, true);
}

void MainMenu::OnlineMultiplayer4PlayersBtn() {
  Click();
  Show(GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER, false);
  Show(GC::MAIN_MENU_CANVAS_4_PLAYERS_ROOM, true);
}

void MainMenu::OnlineMultiplayerBackBtn() {
  Click();
  MainTakesTaps(true);
  Show(GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER, false);
}

// The time has to be set before MakeMatch, which puts it on the screen. The number of players is
// recorded even if the coins turn out too few, so that PlayAnotherRoomBtn can open the same list
// again.
void MainMenu::Room2Players(int cost, const std::string& match_key) {
  timeLeftToSearchPlayer = kTwoSeatSearchSeconds;
  roomForPlayers = 2;
  matchCost = cost;
  MakeMatch(cost, match_key);
}

void MainMenu::Room4Players(int cost, const std::string& match_key) {
  timeLeftToSearchPlayer = kFourSeatSearchSeconds;
  roomForPlayers = 4;
  matchCost = cost;
  MakeMatch(cost, match_key);
}

void MainMenu::MakeMatch(int costOfMatch, const std::string& match) {
  // The room key goes to the match-making service, which knows its stake; entering takes no
  // coins (the service takes the stake once the match is made).
  const int32_t coins = Database::GetPlayerCoins(Register::userId);
  // Both lists are hidden without asking which one was open; hiding the closed one changes
  // nothing.
  Show(GC::MAIN_MENU_CANVAS_2_PLAYERS_ROOM, false);
  Show(GC::MAIN_MENU_CANVAS_4_PLAYERS_ROOM, false);
  // A balance equal to the stake is enough: 100 coins enter a room of 100, while 99 bring up the
  // notice. The service can still refuse for the same reason, which JoinQueue handles.
  if (coins < costOfMatch) {
    Show(GC::START_MENU_NOT_ENOUGH_COINS_CANVAS, true);
    return;
  }
  Show(GC::CANVAS_SEARCHING_FOR_PLAYER, true);
  if (Element* anim = Find(GC::SEARCHING_FOR_PLAYER_ANIM)) {
    anim->SetActive(true);
    if (auto* a = anim->Get<Animator>()) a->Play(menus::kSearchClip);
  }
  SetText(Find(GC::SEARCHING_FOR_PLAYER_TIME_REMAINING), std::to_string(static_cast<int>(timeLeftToSearchPlayer)));
  Show(GC::SEARCHING_FOR_PLAYER_TIME_REMAINING, true);
  // The flag goes up before the request is sent, because the answer is treated as too late when it
  // finds the flag down.
  isSearchingForPlayer = true;
  searchKey_ = match;
  // Reset for each search, so a lost connection is reported once per search and not at each retry.
  noConnectionTold_ = false;
  JoinQueue();
}

// Asks for a seat in the room of searchKey_. It is called by MakeMatch and again by Update after a
// failed connection. A plain success changes nothing on screen: the search goes on until the
// service reports a match or the time runs out.
void MainMenu::JoinQueue() {
  // Stops Update from sending a second request while this one is still unanswered.
  joining_ = true;
  CoinRoom::Get().Join(searchKey_, guard_([this](const ServiceReply& reply) {
    joining_ = false;
    if (!isSearchingForPlayer) {
      // The search ended before the answer: the queue is left again.
      if (reply.ok) CoinRoom::Get().LeaveQueue();
      return;
    }
    if (reply.ok) return;
    if (reply.noConnection()) {
      // Sets the earliest time for the next attempt: a failure at 10 seconds is tried again from
      // 13 on. The search stays open, and its countdown keeps running meanwhile.
      rejoinAt_ = engine().time() + kRejoinSeconds;
      if (!noConnectionTold_) ShowToast::MyShowToastMethod(engine(), reply.message);
      noConnectionTold_ = true;
      return;
    }
    // From here on the service has answered and refused, so asking again would not help and the
    // search ends.
    EndSearch();
    if (reply.code == "insufficient_coins") {
      Show(GC::START_MENU_NOT_ENOUGH_COINS_CANVAS, true);
      return;
    }
    if (reply.code == "in_match") {
      // Still seated in a match that runs: back to it.
      ShowToast::MyShowToastMethod(engine(), "You are still in a match. Back to it!");
      // The reply is expected to name the match. Without a string there the player gets the
      // message and nothing is fetched.
      auto match = reply.body.find("match");
      if (match != reply.body.end() && match->is_string()) {
        OnlineAccount::Call("match_state", Json{{"match", *match}}, guard_([](const ServiceReply& state) {
                              auto s = state.body.find("state");
                              // The iterator is compared with end before it is used, and a failed
                              // reply is ignored, so in either case no match is resumed.
                              if (state.ok && s != state.body.end()) {
                                // The reply is const, so the state is copied before its type is
                                // changed. Marked as match_resume, it goes through OnPush, the
                                // same entry that takes the service's own messages.
                                Json resumed = *s;
                                resumed["type"] = "match_resume";
                                CoinRoom::Get().OnPush(resumed);
                              }
                            }));
      }
      return;
    }
    // Any other refusal returns the player to the list the room came from, with the service's
    // reason as the message.
    Show(roomForPlayers == 4 ? GC::MAIN_MENU_CANVAS_4_PLAYERS_ROOM : GC::MAIN_MENU_CANVAS_2_PLAYERS_ROOM, true);
    ShowToast::MyShowToastMethod(engine(), reply.message);
  }));
}

void MainMenu::Room2PlayersBackBtn() {
  Click();
  Show(GC::MAIN_MENU_CANVAS_2_PLAYERS_ROOM, false);
  MainTakesTaps(true);
}

void MainMenu::Room4PlayersBackBtn() {
  Click();
  MainTakesTaps(true);
  Show(GC::MAIN_MENU_CANVAS_4_PLAYERS_ROOM, false);
}

// Closes the notice and returns to the room list that led to it. roomForPlayers decides: 2 or 4
// opens that list with the main screen's taps still off, while 0 means that no room was ever
// picked.
void MainMenu::PlayAnotherRoomBtn() {
  Click();
  Show(GC::START_MENU_NOT_ENOUGH_COINS_CANVAS, false);
  if (roomForPlayers == 2) Show(GC::MAIN_MENU_CANVAS_2_PLAYERS_ROOM, true);
  if (roomForPlayers == 4) Show(GC::MAIN_MENU_CANVAS_4_PLAYERS_ROOM, true);
  // With no room list to go back to, the main screen takes its taps again.
  if (roomForPlayers != 2 && roomForPlayers != 4) MainTakesTaps(true);
}

void MainMenu::GetMoreCoinsBtn() {
  // Coins are won in the start menu's rewards.
  Click();
  engine().LoadScene(GC::StartMenuScene(Register::Game));
}

// Pausing the app changes nothing in the menu; a running search keeps its state.
void MainMenu::OnApplicationPause(bool) {}

}  // namespace velmora

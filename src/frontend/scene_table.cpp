/*
 * Ties the app to one engine: static hooks in the account, database and coin-room code are pointed
 * at the engine's services, and a builder is registered under each scene name. Registration comes
 * before scenes are opened, because OpenSceneDirectly and the session-ended hook refer to scenes
 * by name. The hooks are static and hold the engine's address, so they serve one engine at a time
 * and a later registration replaces them. ResetProcessWideState works the other way, putting
 * static fields back so that the next test starts from known values.
 */
#include "frontend/scene_table.h"

#include "frontend/main_menu.h"
#include "frontend/main_menu_layout.h"
#include "frontend/music.h"
#include "frontend/online_account.h"
#include "frontend/show_toast.h"
#include "frontend/login_layout.h"
#include "frontend/register.h"
#include "frontend/register_layout.h"
#include "frontend/scene_kit.h"
#include "frontend/screen_resolution.h"
#include "frontend/splash_screen.h"
#include "frontend/start_menu.h"
#include "services/rewards.h"
#include "frontend/start_menu_layout.h"
#include "gameplay/coin_room.h"
#include "gameplay/game_initializer.h"
#include "gameplay/gameplay_layout.h"
#include "rules/check_win.h"
#include "rules/ai.h"
#include "rules/dice.h"
#include "rules/game_controller.h"
#include "rules/player_activation.h"
#include "services/ads_controller.h"
#include "services/database.h"
#include "services/game_constants.h"

namespace velmora {

// Built on the first call and kept until the process ends, so the returned reference stays valid.
// The builders are registered from a separate list in RegisterScenes; a new scene needs an entry
// in both.
const std::vector<std::string>& SceneNames() {
  static const std::vector<std::string> names = {
      kSplashScene,
      GameConstants::REGISTER_SCENE,
      GameConstants::LOGIN_SCENE,
      GameConstants::STARTMENU_SCENE,
      GameConstants::START_MENU_SAL_SCENE,
      GameConstants::MAINMENU_SCENE,
      GameConstants::MAIN_MENU_SAL_SCENE,
      GameConstants::GAMEPLAY_SCENE,
  };
  return names;
}

void RegisterScenes(Engine& engine) {
  // Per-user store keys carry the onboarding scene's user prefix.
  Database::currentUserId = &Register::userId;
  // The account calls go to this engine's game service; a session that ends while a menu is
  // open leads back to the onboarding screen.
  OnlineAccount::service = engine.services().game;
  OnlineAccount::clock = engine.services().clock;
  // The coin-room match hears the service's own messages.
  CoinRoom::Get().Attach(engine.services().game, &engine);
  // The hooks below stay set after this function returns and keep this pointer, so the engine must
  // live for as long as one of them can still be called.
  Engine* e = &engine;
  OnlineAccount::sessionEnded = [e] {
    ShowToast::MyShowToastMethod(*e, "You have been signed out. Please log in again.");
    // Only the four menu scenes are left for onboarding. A session that ends during a match, the
    // splash or a login shows the notice and leaves the current scene running.
    const std::string& scene = e->activeScene();
    if (scene == GameConstants::STARTMENU_SCENE || scene == GameConstants::START_MENU_SAL_SCENE ||
        scene == GameConstants::MAINMENU_SCENE || scene == GameConstants::MAIN_MENU_SAL_SCENE)
      e->LoadScene(GameConstants::REGISTER_SCENE);
  };
  // A new profile picture of a signed-in player goes to the account; a refusal is told.
  Database::pictureUpload = [e](const std::vector<uint8_t>& jpeg) {
    OnlineAccount::UploadPicture(jpeg, [e](const ServiceReply& reply) {
      if (!reply.ok) ShowToast::MyShowToastMethod(*e, reply.message);
    });
  };
  engine.RegisterScene(kSplashScene, BuildSplashScene);
  engine.RegisterScene(GameConstants::REGISTER_SCENE, BuildRegisterScene);
  engine.RegisterScene(GameConstants::LOGIN_SCENE, BuildLoginScene);
  engine.RegisterScene(GameConstants::STARTMENU_SCENE, menus::BuildStartMenuScene);
  engine.RegisterScene(GameConstants::START_MENU_SAL_SCENE, menus::BuildStartMenuSalScene);
  engine.RegisterScene(GameConstants::MAINMENU_SCENE, menus::BuildMainMenuScene);
  engine.RegisterScene(GameConstants::MAIN_MENU_SAL_SCENE, menus::BuildMainMenuSalScene);
  engine.RegisterScene(GameConstants::GAMEPLAY_SCENE, BuildGamePlayScene);
}

// Names outside the two pairs of menus, such as the gameplay scene, keep whatever game is current.
// The game has to be set before loading because StartMenu::Awake reads it for the rules text and
// title.
void OpenSceneDirectly(Engine& engine, const std::string& name) {
  if (name == GameConstants::START_MENU_SAL_SCENE || name == GameConstants::MAIN_MENU_SAL_SCENE) {
    Register::Game = GameConstants::SNAKES_AND_LADDER;
  } else if (name == GameConstants::STARTMENU_SCENE || name == GameConstants::MAINMENU_SCENE) {
    Register::Game = GameConstants::VELMORA;
  }
  engine.LoadSceneNow(name);
}

// The values repeat the initialisers at the static definitions, for example "None" for
// StartMenu::displayImage_string. A changed initialiser has to be changed here too, and a new
// static field needs its own line.
void ResetProcessWideState() {
  Music::isMusicPlaying = false;
  // Forgets the pointer without destroying anything. Left set, it would make the next
  // ScreenResolution::Awake look into an element of an engine that may be gone.
  ScreenResolution::instance = nullptr;
  Register::userId.clear();
  Register::Game = "Velmora";
  Register::isSoundPlaying = true;
  Register::GuestName = "Guest";
  Register::RegisterScreen = false;
  Register::guestImage = Sprite::FromPath(register_layout::kFirstGuestPicture);
  AdsController::ResetInstance();
  // Nobody is signed in until a session says so.
  StartMenu::playAsGuest = true;
  OnlineAccount::Reset();
  // This hook captured the engine's address in RegisterScenes, so it must not stay set once that
  // engine is destroyed.
  Database::pictureUpload = nullptr;
  StartMenu::startGame = false;
  Rewards::service = nullptr;
  StartMenu::texture = Texture();
  StartMenu::displayImage_string = "None";
  // These two point into a scene that owns the objects, so they are cleared and not deleted.
  StartMenu::main_canvas = nullptr;
  StartMenu::displayImage = nullptr;
  MainMenu::player1Name = "Player 1";
  MainMenu::player2Name = "Player 2";
  MainMenu::player3Name = "Player 3";
  MainMenu::player4Name = "Player 4";
  MainMenu::matchCost = 0;
  MainMenu::roomForPlayers = 0;
  MainMenu::timeLeftToSearchPlayer = 60;
  MainMenu::isSearchingForPlayer = false;
  GameInitializer::SetGame("", "", "", 0);
  GameController::GAME_STATE = "";
  GameController::playerTurn = 0;
  GameController::gameRunning = false;
  GameController::checkChangeTurn = false;
  GameController::onlineMultiplayer_diceRoll = false;
  GameController::isNetworkAvaiable = false;
  GameController::coinRoomNextSeat = -1;
  CoinRoom::Reset();
  GameController::timeToChangeTurn_ifNotTaken = 0;
  GameInitializer::fillAmount = 0.92f;
  GameInitializer::player2_out = GameInitializer::player3_out = GameInitializer::player4_out = false;
  GameInitializer::messageToSend.clear();
  GameInitializer::player2Message = GameInitializer::player3Message = GameInitializer::player4Message = false;
  // Points the hook back at the standard function, in case a test put its own in place.
  GameInitializer::requestMainInterstitial = GameInitializer::ShowMainInterstitial;
  PlayerActivation::canMoveMarker = true;
  CheckWin::playerWon = "None";
  Dice::rollsStarted = 0;
  AI::seatLevel.fill(AI::kClassic);
  AI::expertSettings = ExpertSettings{};
}

}  // namespace velmora

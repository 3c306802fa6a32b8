// The computer's level on the Ludo main menu: Classic on a fresh install, the choice kept in the
// preferences store across restarts and shown as stored, every computer seat of the next match
// at that level.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "frontend/main_menu.h"
#include "frontend/main_menu_layout.h"
#include "frontend/register.h"
#include "frontend/scene_table.h"
#include "gameplay/game_initializer.h"
#include "platform/headless/headless.h"
#include "platform/store/sqlite_preferences.h"
#include "platform/ui.h"
#include "rules/ai.h"
#include "rules/dice.h"
#include "rules/game_controller.h"
#include "rules/marker.h"
#include "services/database.h"
#include "services/game_constants.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using GC = GameConstants;

const std::string& kClassicButton = menus::kComputerLevelButtons[0];
const std::string& kExpertButton = menus::kComputerLevelButtons[1];

// One run of the game on a store kept in a folder: what a restart keeps is what is on disk.
class GameRun {
 public:
  explicit GameRun(const fs::path& dir, float frameSeconds = 1.0f / 60)
      : prefs_(SqlitePreferencesStore::Open(dir / "preferences.db", nullptr)),
        app_(std::make_unique<HeadlessApp>(3, prefs_.get(), frameSeconds)) {
    ResetProcessWideState();
    Database::Attach(prefs_.get(), &app_->credentials());
    RegisterScenes(app_->engine());
    GameInitializer::requestMainInterstitial = nullptr;
  }
  ~GameRun() { Database::Attach(nullptr, nullptr); }

  HeadlessApp& app() { return *app_; }
  Engine& engine() { return app_->engine(); }
  void OpenLudoMenu() {
    Register::Game = GC::VELMORA;
    engine().LoadSceneNow(GC::MAINMENU_SCENE);
    app_->Frames(1);
  }
  // A tap at the element's place on the screen; true when that element took it.
  bool TapAtPlace(const std::string& name) {
    Element* e = engine().Find(name);
    if (!e || !e->activeInHierarchy()) return false;
    return TapAtPlaceOf(*e) == e;
  }
  // A tap at the element's place on the screen; the element that took it.
  Element* TapAtPlaceOf(const Element& e) {
    return engine().TapAt(Engine::SceneToCanvas(e.position()));
  }
  bool Marked(const std::string& button) { return engine().FindComponent<MainMenu>()->IsMarked(button); }

 private:
  std::unique_ptr<SqlitePreferencesStore> prefs_;
  std::unique_ptr<HeadlessApp> app_;
};

class ComputerLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velmora-level-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Through the computer panels to the colour panel with its level choice.
  static void OpenComputerPanel(GameRun& run, const std::string& playersButton) {
    ASSERT_TRUE(run.TapAtPlace(GC::PLAY_WITH_COMPUTER_BUTTON));
    ASSERT_TRUE(run.TapAtPlace(playersButton));
    ASSERT_TRUE(run.engine().Find(kExpertButton)->activeInHierarchy());
  }
  fs::path dir_;
};

TEST_F(ComputerLevelTest, ClassicOnAFreshInstallThenTheStoredChoiceAcrossRestarts) {
  {
    GameRun run(dir_);
    run.OpenLudoMenu();
    OpenComputerPanel(run, GC::LOCAL_MULTIPLAYER_CANVAS_4_PLAYERS_BUTTON);
    EXPECT_TRUE(run.Marked(kClassicButton));
    EXPECT_FALSE(run.Marked(kExpertButton));
    ASSERT_TRUE(run.TapAtPlace(kExpertButton));
    EXPECT_TRUE(run.Marked(kExpertButton));
    EXPECT_FALSE(run.Marked(kClassicButton));
    EXPECT_EQ(Database::GetComputerLevel(), "Expert");
  }
  {
    GameRun run(dir_);
    run.OpenLudoMenu();
    OpenComputerPanel(run, GC::LOCAL_MULTIPLAYER_CANVAS_3_PLAYERS_BUTTON);
    EXPECT_TRUE(run.Marked(kExpertButton)) << "shown as stored";
    EXPECT_FALSE(run.Marked(kClassicButton));
    ASSERT_TRUE(run.TapAtPlace(GC::PLAY_WITH_COMPUTER_CANVAS_PLAY_BUTTON));
    EXPECT_EQ(AI::seatLevel, (std::array<std::string, 4>{AI::kClassic, AI::kExpert, AI::kExpert, AI::kExpert}));
  }
  {
    GameRun run(dir_);
    run.OpenLudoMenu();
    OpenComputerPanel(run, GC::LOCAL_MULTIPLAYER_CANVAS_2_PLAYERS_BUTTON);
    ASSERT_TRUE(run.TapAtPlace(kClassicButton));
    ASSERT_TRUE(run.TapAtPlace(GC::PLAY_WITH_COMPUTER_CANVAS_PLAY_BUTTON));
    EXPECT_EQ(AI::seatLevel[2], AI::kClassic);
  }
  {
    GameRun run(dir_);
    run.OpenLudoMenu();
    OpenComputerPanel(run, GC::LOCAL_MULTIPLAYER_CANVAS_2_PLAYERS_BUTTON);
    EXPECT_TRUE(run.Marked(kClassicButton));
  }
}

TEST_F(ComputerLevelTest, AStoredTextThatIsNoLevelPlaysClassic) {
  GameRun run(dir_);
  Database::SetComputerLevel("Grandmaster");
  run.OpenLudoMenu();
  OpenComputerPanel(run, GC::LOCAL_MULTIPLAYER_CANVAS_4_PLAYERS_BUTTON);
  EXPECT_TRUE(run.Marked(kClassicButton));
  EXPECT_FALSE(run.Marked(kExpertButton));
  ASSERT_TRUE(run.TapAtPlace(GC::PLAY_WITH_COMPUTER_CANVAS_PLAY_BUTTON));
  EXPECT_FALSE(AI::IsExpert(1));
}

TEST_F(ComputerLevelTest, SnakesAndLaddersHasNoLevelToChoose) {
  GameRun run(dir_);
  Register::Game = GC::SNAKES_AND_LADDER;
  run.engine().LoadSceneNow(GC::MAIN_MENU_SAL_SCENE);
  run.app().Frames(1);
  EXPECT_EQ(run.engine().Find(kExpertButton), nullptr);
}

}  // namespace
}  // namespace velmora

// The computer's level on the Ludo main menu: Classic on a fresh install, the choice kept in the
// preferences store across restarts and shown as stored, every computer seat of the next match
// at that level, and a whole match against Expert seats from the menu to a win.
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

TEST_F(ComputerLevelTest, AMatchAgainstExpertSeatsFromTheMenuToAWin) {
  GameRun run(dir_);
  Database::SetComputerLevel("Expert");
  run.OpenLudoMenu();
  OpenComputerPanel(run, GC::LOCAL_MULTIPLAYER_CANVAS_4_PLAYERS_BUTTON);
  ASSERT_TRUE(run.TapAtPlace(GC::PLAY_WITH_COMPUTER_CANVAS_PLAY_BUTTON));
  ASSERT_TRUE(run.app().RunUntil([&] { return GameInitializer::current() != nullptr; }, 10));
  GameInitializer& init = *GameInitializer::current();
  std::vector<double> decisions;
  AI::expertDecisionSeconds = &decisions;

  // The player taps the die and then, when tokens are offered, one of them at random.
  std::mt19937 random(17);
  long frames = 0;
  while (GameController::gameRunning && frames < 400000) {
    if (GameController::playerTurn == 0) {
      Dice& die = *init.dice[0];
      if (die.canClick) {
        Element* took = run.TapAtPlaceOf(die.element());
        ASSERT_EQ(took, &die.element()) << "the die's tap went to " << (took ? took->name() : std::string("nothing"))
                                        << " after " << frames << " frames";
      } else if (GameController::GAME_STATE == GC::MARKER_SELECT && !die.rolling()) {
        std::vector<Marker*> offered;
        bool chosen = false;
        for (Marker* m : init.marker[0]) {
          chosen = chosen || m->isClicked;
          if (m->canClick) offered.push_back(m);
        }
        if (!chosen && !offered.empty()) {
          // Tokens on one square stand on top of each other: the finger gets the top one.
          Marker* pick = offered[std::uniform_int_distribution<size_t>(0, offered.size() - 1)(random)];
          Element* took = run.TapAtPlaceOf(pick->element());
          const bool tookOffered = took && took->Get<Marker>() && took->Get<Marker>()->canClick == false &&
                                   took->Get<Marker>()->isClicked;
          ASSERT_TRUE(tookOffered) << "a tap at " << pick->element().name() << " went to "
                                   << (took ? took->name() : std::string("nothing"));
        }
      }
    }
    run.app().Frames(1);
    ++frames;
  }
  AI::expertDecisionSeconds = nullptr;
  ASSERT_FALSE(GameController::gameRunning) << "no winner after " << frames << " frames";
  int finished = 0;
  for (Marker* m : init.marker[GameController::playerTurn]) finished += m->boxCount == 57 ? 1 : 0;
  EXPECT_EQ(finished, 4) << "the winner has every token home";
  EXPECT_TRUE(GameInitializer::EndGame && GameInitializer::EndGame->activeInHierarchy());
  EXPECT_GT(decisions.size(), 10u) << "the computer seats chose at the Expert level";
  EXPECT_EQ(AI::seatLevel[3], AI::kExpert);
}

}  // namespace
}  // namespace velmora

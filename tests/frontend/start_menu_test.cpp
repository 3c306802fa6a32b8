// The start menus: the way to the main menu, the game switch, the sound and music switches,
// the dialogs over the main canvas, the profile for guests and signed-in players, and the
// controls that leave the app or open the outside world.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "frontend/game_rules_text.h"
#include "frontend/music.h"
#include "frontend/register.h"
#include "frontend/scene_table.h"
#include "frontend/start_menu.h"
#include "frontend/start_menu_layout.h"
#include "frontend/store_pages.h"
#include "gameplay/game_initializer.h"
#include "platform/headless/headless.h"
#include "rules/player_activation.h"
#include "services/ads_controller.h"
#include "services/database.h"
#include "services/game_constants.h"
#include "services/rewards.h"

namespace velmora {
namespace {

using GC = GameConstants;

// Plays the start menus by tapping named controls in a headless app, then reads the outcome from
// the elements, the stored data, the audio counts and the device. The fixture builds the app,
// clears the static state, attaches Database and registers the scenes before any scene opens.
// Tests set statics such as Register::Game and StartMenu::playAsGuest, and any stored profile,
// before Open, since the menu is filled from them. Scene changes asked for by a tap need one more
// frame. StartMenuAcrossRuns keeps its store while Restart replaces the app, so only stored data
// survives.
class StartMenuTest : public ::testing::Test {
 protected:
  explicit StartMenuTest(IPreferencesStore* store = nullptr) : app_(std::make_unique<HeadlessApp>(1, store)) {
    ResetProcessWideState();
    AdsController::ResetInstance();
    Database::Attach(&app().prefs(), &app().credentials());
    RegisterScenes(app().engine());
    BonusCollectedToday();
  }
  // Database is detached first, while app_ and its preferences still exist; the members are
  // destroyed only after this body.
  ~StartMenuTest() override {
    Database::Attach(nullptr, nullptr);
    AdsController::ResetInstance();
  }

  // Restart replaces the object behind app_, so a reference taken from here, or from engine(),
  // must not be kept across it.
  HeadlessApp& app() { return *app_; }
  // The daily bonus has its own tests; here it was collected today, so its dialog stays away.
  void BonusCollectedToday() {
    // The date comes from the app's own clock, not the host's, and has to be stored before a start
    // menu opens, or the bonus dialog could lie over the controls under test.
    app().prefs().SetString(LocalRewards::kDailyBonusLocalDate, app().clock().Now().DayText());
  }
  Engine& engine() { return app().engine(); }
  // The load happens at once; the extra frame lets the new scene run its first update before a
  // test looks at it.
  void Open(const std::string& scene) {
    engine().LoadSceneNow(scene);
    app().Frames(1);
  }
  // A failed ASSERT leaves only this helper, so the test goes on after recording the failure.
  // Tests that expect a tap to be refused call app().Tap directly instead.
  void Tap(const std::string& name) { ASSERT_TRUE(app().Tap(name)) << name << " did not take the tap"; }
  // An element that does not exist counts as not shown, just like one that is inactive itself or
  // sits under an inactive parent.
  bool Shown(const std::string& name) {
    Element* e = engine().Find(name);
    return e && e->activeInHierarchy();
  }
  // Labels carry a Text and editable fields an InputField; an element needs one of the two, since
  // the second lookup is used without a check.
  std::string TextOf(const std::string& name) {
    Element& e = engine().Get(name);
    if (auto* t = e.Get<Text>()) return t->text;
    return e.Get<InputField>()->text;
  }
  std::string PictureOf(const std::string& name) { return engine().Get(name).Get<Image>()->sprite.texture; }
  bool MainTakesTaps() { return engine().Get(GC::START_MENU_CANVAS_MAIN).Get<CanvasGroup>()->interactable; }
  // The count belongs to the current app's audio, so it begins at zero again after Restart.
  int Clicks() { return app().audio().startsOf("click"); }
  // Restarts the app on the same store, as a player who closes and opens it again.
  void Restart() {
    // The order matters: Database lets go of the old app, the old app ends, and only then are the
    // statics cleared and the next app built on store_. Whatever the new run knows must therefore
    // have come from the store.
    Database::Attach(nullptr, nullptr);
    app_.reset();
    ResetProcessWideState();
    AdsController::ResetInstance();
    app_ = std::make_unique<HeadlessApp>(2, &store_);
    Database::Attach(&app().prefs(), &app().credentials());
    RegisterScenes(app().engine());
    BonusCollectedToday();
  }

  // Declared ahead of app_, so it is built earlier and destroyed later: an app running on this
  // store never outlives it.
  MemoryPreferencesStore store_;
  std::unique_ptr<HeadlessApp> app_;
};

// A start menu on a store that outlives one run of the app.
class StartMenuAcrossRuns : public StartMenuTest {
 protected:
  // The first run uses the same store that Restart hands to the next one; on the plain fixture the
  // first app is not given store_, and its settings would not be found again.
  StartMenuAcrossRuns() : StartMenuTest(&store_) {}
};

TEST_F(StartMenuTest, PlayOpensTheMainMenuOfTheCurrentGame) {
  struct Case { const std::string& scene; const std::string& game; const std::string& expected; };
  for (const Case& c : {Case{GC::STARTMENU_SCENE, GC::VELMORA, GC::MAINMENU_SCENE},
                        Case{GC::START_MENU_SAL_SCENE, GC::SNAKES_AND_LADDER, GC::MAIN_MENU_SAL_SCENE}}) {
    // Open loads the scene without passing through the game switch, so the current game has to be
    // set by hand to match the menu.
    Register::Game = c.game;
    Open(c.scene);
    Tap(GC::START_MENU_PLAY_BUTTON);
    app().Frames(1);
    EXPECT_EQ(engine().activeScene(), c.expected) << c.scene;
  }
}

TEST_F(StartMenuTest, TheGameSwitchGoesBothWaysAndSetsTheGameBeforeTheSceneChanges) {
  Open(GC::STARTMENU_SCENE);
  EXPECT_FALSE(Shown(GC::SAL_TO_LUDO_BUTTON)) << "the Ludo menu only offers the way to the other game";
  // Put to false so that the true expected below can only come from the switch.
  PlayerActivation::canMoveMarker = false;
  Tap(GC::LUDO_TO_SAL_BUTTON);
  EXPECT_EQ(Register::Game, GC::SNAKES_AND_LADDER);
  EXPECT_EQ(engine().activeScene(), GC::STARTMENU_SCENE) << "the new scene loads at the end of the frame";
  EXPECT_TRUE(PlayerActivation::canMoveMarker);
  app().Frames(1);
  ASSERT_EQ(engine().activeScene(), GC::START_MENU_SAL_SCENE);
  EXPECT_EQ(TextOf(menus::kGameTitle), "SNAKES & LADDERS");

  Tap(GC::SAL_TO_LUDO_BUTTON);
  EXPECT_EQ(Register::Game, GC::VELMORA);
  app().Frames(1);
  EXPECT_EQ(engine().activeScene(), GC::STARTMENU_SCENE);
  EXPECT_EQ(TextOf(menus::kGameTitle), "LUDO");
}

TEST_F(StartMenuAcrossRuns, SoundAndMusicSwitchesAreStoredAndComeBackAfterARestart) {
  Open(GC::STARTMENU_SCENE);
  EXPECT_EQ(PictureOf(GC::SOUND_BUTTON + "Icon"), "icons/sound_on");
  EXPECT_EQ(PictureOf(GC::MUSIC_BUTTON + "Icon"), "icons/music_on");
  Tap(GC::SETTINGS_BUTTON);
  // Taken after the settings button, whose own click is thereby left out of the comparison.
  int clicks = Clicks();
  // The click is decided by the sound state before the tap takes effect: switching off is still
  // heard, and after the restart switching on is still silent.
  Tap(GC::SOUND_BUTTON);
  EXPECT_EQ(Clicks(), clicks + 1) << "switching the sound off still clicks";
  EXPECT_FALSE(Register::isSoundPlaying);
  EXPECT_EQ(Database::GetSoundStatus(), "SoundPlayingFalse");
  EXPECT_EQ(PictureOf(GC::SOUND_BUTTON + "Icon"), "icons/sound_off");
  Tap(GC::MUSIC_BUTTON);
  EXPECT_EQ(Clicks(), clicks + 1) << "no click once the sound is off";
  EXPECT_FALSE(Music::isMusicPlaying);
  EXPECT_EQ(Database::GetMusicStatus(), "MusicPlayingFalse");
  app().Frames(2);
  EXPECT_FALSE(app().audio().anyPlaying("music"));

  // Both switches were left off, so the icons, the flags and the silence checked next have to be
  // rebuilt from the stored statuses.
  Restart();
  Open(GC::STARTMENU_SCENE);
  app().Frames(2);
  EXPECT_EQ(PictureOf(GC::SOUND_BUTTON + "Icon"), "icons/sound_off");
  EXPECT_EQ(PictureOf(GC::MUSIC_BUTTON + "Icon"), "icons/music_off");
  EXPECT_FALSE(Register::isSoundPlaying);
  EXPECT_FALSE(app().audio().anyPlaying("music"));
  Tap(GC::SETTINGS_BUTTON);
  EXPECT_EQ(Clicks(), 0);
  Tap(GC::SOUND_BUTTON);
  EXPECT_EQ(Clicks(), 0) << "the tap that switches the sound on is still silent";
  EXPECT_TRUE(Register::isSoundPlaying);
  Tap(GC::MUSIC_BUTTON);
  EXPECT_EQ(Clicks(), 1) << "the next tap clicks";
  EXPECT_TRUE(Music::isMusicPlaying);
  app().Frames(1);
  EXPECT_TRUE(app().audio().anyPlaying("music"));
  EXPECT_EQ(Database::GetSoundStatus(), "SoundPlayingTrue");
  EXPECT_EQ(Database::GetMusicStatus(), "MusicPlayingTrue");
}

TEST_F(StartMenuTest, EachDialogCoversTheMainCanvasUntilItCloses) {
  StartMenu::playAsGuest = false;  // only a signed-in player opens the statistics
  Open(GC::STARTMENU_SCENE);
  // The members are references, which works because the GameConstants names outlive the loop; a
  // temporary string put in a case would not.
  struct Case { const std::string& open; const std::string& dialog; const std::string& close; };
  for (const Case& c : {Case{GC::SETTINGS_BUTTON, GC::SETTINGS_CANVAS, GC::SETTINGS_CANVAS_BACK_BUTTON},
                        Case{GC::EXIT_BUTTON, GC::EXIT_CANVAS, GC::EXIT_CANVAS_NO_BUTTON},
                        Case{GC::START_MENU_PROFILE_BOX_BUTTON, GC::STATR_MENU_STATS_CANVAS,
                             GC::START_MENU_STATS_CANVAS_BACK_BUTTON}}) {
    EXPECT_FALSE(Shown(c.dialog));
    Tap(c.open);
    EXPECT_TRUE(Shown(c.dialog)) << c.open;
    EXPECT_FALSE(MainTakesTaps()) << c.open;
    // MainTakesTaps reads only the canvas flag. This asks whether a tap at the button would get
    // through to it, so the dialog is checked from the player's side too.
    EXPECT_FALSE(app().Reaches(GC::START_MENU_PLAY_BUTTON)) << "the main canvas is covered by " << c.dialog;
    Tap(c.close);
    EXPECT_FALSE(Shown(c.dialog)) << c.close;
    EXPECT_TRUE(MainTakesTaps()) << c.close;
  }
  EXPECT_TRUE(app().Tap(GC::START_MENU_PLAY_BUTTON));
}

TEST_F(StartMenuTest, RulesAndEditProfileAreReachedFromTheSettingsAndLeadBackThere) {
  for (const auto& [scene, game] : {std::pair{GC::STARTMENU_SCENE, GC::VELMORA},
                                    std::pair{GC::START_MENU_SAL_SCENE, GC::SNAKES_AND_LADDER}}) {
    Register::Game = game;
    Open(scene);
    Tap(GC::SETTINGS_BUTTON);
    Tap(GC::GAME_RULES_BUTTON);
    EXPECT_FALSE(Shown(GC::SETTINGS_CANVAS));
    EXPECT_TRUE(Shown(GC::GAME_RULES_CANVAS));
    // The rules text follows the game that was current when the scene opened, which is why
    // Register::Game is set before Open in each round.
    EXPECT_EQ(TextOf(menus::kRulesText), GameRulesText::Rules(game)) << scene;
    EXPECT_FALSE(MainTakesTaps());
    Tap(GC::GAME_RULES_CANVAS_BACK_BUTTON);
    EXPECT_TRUE(Shown(GC::SETTINGS_CANVAS));
    EXPECT_FALSE(Shown(GC::GAME_RULES_CANVAS));
  }
  StartMenu::playAsGuest = false;
  Open(GC::STARTMENU_SCENE);
  Tap(GC::SETTINGS_BUTTON);
  Tap(GC::SETTINGS_CANVAS_EDIT_PROFILE_BUTTON);
  EXPECT_TRUE(Shown(GC::EDIT_PROFILE_CANVAS));
  EXPECT_FALSE(Shown(GC::SETTINGS_CANVAS));
  Tap(GC::EDIT_PROFILE_CANVAS_BACK_BUTTON);
  EXPECT_TRUE(Shown(GC::SETTINGS_CANVAS));
  EXPECT_FALSE(Shown(GC::EDIT_PROFILE_CANVAS));
  // Back leads to the settings, not to the menu, so the main canvas has to stay blocked although
  // the profile dialog has closed.
  EXPECT_FALSE(MainTakesTaps());
}

TEST_F(StartMenuTest, SavingTheProfileStoresNameCountryAndBalanceAndShowsThem) {
  StartMenu::playAsGuest = false;
  Database::setPlayerDataInLocalDatabase("Ada", std::string("Norway"), 1234, "");
  Open(GC::STARTMENU_SCENE);
  Tap(GC::SETTINGS_BUTTON);
  Tap(GC::SETTINGS_CANVAS_EDIT_PROFILE_BUTTON);
  EXPECT_EQ(TextOf(GC::EDIT_PROFILE_CANVAS_DISPLAY_NAME), "Ada");
  // Unchanged, the save writes back what was there.
  Tap(GC::EDIT_PROFILE_CANVAS_CONTINUE_BUTTON);
  EXPECT_EQ(Database::GetPlayerDisplayName(""), "Ada");
  EXPECT_EQ(Database::GetPlayerCountryName("").value_or(""), "Norway");
  // The save writes name, country and balance together, so a save that changes nothing must not
  // reset the coins to a default.
  EXPECT_EQ(Database::GetPlayerCoins(""), 1234);
  // Unlike the back button, a save closes the whole chain of dialogs: the main canvas takes taps
  // again and the settings do not return.
  EXPECT_FALSE(Shown(GC::EDIT_PROFILE_CANVAS));
  EXPECT_TRUE(MainTakesTaps());

  Tap(GC::SETTINGS_BUTTON);
  Tap(GC::SETTINGS_CANVAS_EDIT_PROFILE_BUTTON);
  Tap(GC::EDIT_PROFILE_CANVAS_DISPLAY_NAME);
  // One backspace for each letter of "Ada" empties the field; with only two, the saved name would
  // be "AGrace".
  for (int i = 0; i < 3; ++i) engine().PressKey(Key::Backspace);
  engine().TextInput("Grace");
  Tap(GC::EDIT_PROFILE_CANVAS_CONTINUE_BUTTON);
  EXPECT_EQ(Database::GetPlayerDisplayName(""), "Grace");
  EXPECT_EQ(Database::GetPlayerCoins(""), 1234);
  // The scene is not loaded again after the save, so the menu and the statistics dialog must both
  // be refreshed by the save itself.
  for (const std::string& text : {GC::START_MENU_DISPLAY_NAME, GC::START_MENU_STATS_CANVAS_DISPLAY_NAME})
    EXPECT_EQ(TextOf(text), "Grace") << text;
  EXPECT_EQ(TextOf(GC::START_MENU_COUNTRY_NAME), "Norway");
}

TEST_F(StartMenuTest, ASignedInPlayerSeesProfileAndStatisticsOfAFreshInstall) {
  StartMenu::playAsGuest = false;
  Open(GC::STARTMENU_SCENE);
  for (const std::string& e : {GC::START_MENU_DISPLAY_NAME, GC::START_MENU_NO_OF_COINS, GC::START_MENU_COIN_IMAGE})
    EXPECT_TRUE(Shown(e)) << e;
  EXPECT_FALSE(Shown(GC::START_MENU_GUEST_TEXT));
  Tap(GC::START_MENU_PROFILE_BOX_BUTTON);
  // Nothing was stored before the menu opened, so these are the defaults: a placeholder name, no
  // country, 5000 coins and, below, eight counters at zero.
  EXPECT_EQ(TextOf(GC::START_MENU_STATS_CANVAS_DISPLAY_NAME), "Guest Player");
  EXPECT_EQ(TextOf(GC::START_MENU_STATS_CANVAS_COUNTRY_NAME), "");
  EXPECT_EQ(TextOf(GC::START_MENU_STATS_CANVAS_NO_OFCOINS), "5000");
  for (const std::string& counter :
       {GC::START_MENUVS_COMPUTER_WIN, GC::START_MENUVS_COMPUTER_LOSE, GC::START_MENUVS_MULTIPLAYER_WIN,
        GC::START_MENUVSMULTIPLAYER_LOSE, GC::START_MENU_VS_COMPUTER_WIN_SAL, GC::START_MENU_VS_COMPUTER_LOSE_SAL,
        GC::START_MENU_VS_MULTIPLAYER_WIN_SAL, GC::START_MENU_VS_MULTIPLAYER_LOSE_SAL})
    EXPECT_EQ(TextOf(counter), "0") << counter;
}

TEST_F(StartMenuTest, EachCounterTextShowsItsOwnCounter) {
  StartMenu::playAsGuest = false;
  // Counter k is added to k + 1 times, so every text must show a different number.
  void (*add[])(const std::string&) = {Database::setVsComputerWins,    Database::setVsComputerLoses,
                                       Database::setVsMultiplayerWins, Database::setVsMultiplayerLoses,
                                       Database::setVsComputerWinsSAL, Database::setVsComputerLosesSAL,
                                       Database::setVsMultiplayerWinsSAL, Database::setVsMultiplayerLosesSAL};
  // The inner loop runs k + 1 times: add[0] is called once and add[7] eight times. Two texts
  // swapped or bound to the same counter would then show a wrong number.
  for (int k = 0; k < 8; ++k)
    for (int n = 0; n <= k; ++n) add[k]("");
  Open(GC::STARTMENU_SCENE);
  // The order has to match that of add, since entry k here is expected to show what add[k]
  // counted.
  const std::string texts[] = {GC::START_MENUVS_COMPUTER_WIN,        GC::START_MENUVS_COMPUTER_LOSE,
                               GC::START_MENUVS_MULTIPLAYER_WIN,     GC::START_MENUVSMULTIPLAYER_LOSE,
                               GC::START_MENU_VS_COMPUTER_WIN_SAL,   GC::START_MENU_VS_COMPUTER_LOSE_SAL,
                               GC::START_MENU_VS_MULTIPLAYER_WIN_SAL, GC::START_MENU_VS_MULTIPLAYER_LOSE_SAL};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(TextOf(texts[k]), std::to_string(k + 1)) << texts[k];
}

TEST_F(StartMenuTest, AGuestSeesTheGuestTextAndPictureAndCannotOpenTheStatistics) {
  StartMenu::playAsGuest = true;
  // The guest's chosen name and picture are used only while this flag is set; the last part of the
  // test clears it and leaves the name and picture as they are.
  Register::RegisterScreen = true;
  Register::GuestName = "Mira";
  Register::guestImage = Sprite::FromPath("avatars/avatar07");
  Open(GC::STARTMENU_SCENE);
  EXPECT_TRUE(Shown(GC::START_MENU_GUEST_TEXT));
  EXPECT_EQ(TextOf(GC::START_MENU_GUEST_TEXT), "Mira");
  for (const std::string& e : {GC::START_MENU_DISPLAY_NAME, GC::START_MENU_COUNTRY_NAME, GC::START_MENU_NO_OF_COINS,
                               GC::START_MENU_COIN_IMAGE, GC::START_MENU_COUNTRY_IMAGE})
    EXPECT_FALSE(Shown(e)) << e;
  EXPECT_EQ(PictureOf(GC::START_MENU_DISPLAY_IMAGE), "avatars/avatar07");
  EXPECT_EQ(PictureOf(GC::START_MENU_STATS_CANVAS_DISPLAY_IMAGE), "avatars/avatar07");
  // The result of the tap is left unchecked on purpose, as a guest's tap may be refused outright;
  // what counts is that the statistics stay closed.
  app().Tap(GC::START_MENU_PROFILE_BOX_BUTTON);
  EXPECT_FALSE(Shown(GC::STATR_MENU_STATS_CANVAS));
  EXPECT_TRUE(MainTakesTaps());
  // A guest has no profile to edit.
  Tap(GC::SETTINGS_BUTTON);
  app().Tap(GC::SETTINGS_CANVAS_EDIT_PROFILE_BUTTON);
  EXPECT_FALSE(Shown(GC::EDIT_PROFILE_CANVAS));

  // Without the onboarding screen in this run the guest keeps the screen's own text and picture.
  Register::RegisterScreen = false;
  // GuestName and guestImage still hold "Mira" and avatar07 here, so the plain "Guest" and
  // avatar01 show that the flag decides and not whether a name is present.
  Open(GC::STARTMENU_SCENE);
  EXPECT_EQ(TextOf(GC::START_MENU_GUEST_TEXT), "Guest");
  EXPECT_EQ(PictureOf(GC::START_MENU_DISPLAY_IMAGE), "avatars/avatar01");
}

TEST_F(StartMenuTest, AGuestIsRefusedEveryRewardWithItsNotice) {
  StartMenu::playAsGuest = true;
  Open(GC::STARTMENU_SCENE);
  struct Case { const std::string& control; const char* notice; };
  for (const Case& c : {Case{GC::START_MENU_SPIN_BUTTON, "Login first to get Spin!"},
                        Case{GC::GET_SPIN_BY_WATCHING_AD_BUTTON, "Login first to get Spin!"},
                        Case{GC::START_MENU_AD_BUTTON, "Login first to watch Ad!"}}) {
    Tap(c.control);
    ASSERT_FALSE(engine().toasts().empty()) << c.control;
    // The newest notice is compared, because the list still holds those of the earlier cases.
    EXPECT_EQ(engine().toasts().back(), c.notice) << c.control;
    EXPECT_FALSE(Shown(GC::CANVAS_SPIN));
    EXPECT_TRUE(MainTakesTaps());
  }
  EXPECT_EQ(Clicks(), 0) << "a refused reward does not click";
  EXPECT_FALSE(Shown(GC::SPIN_ANIM)) << "the wheel rests hidden";
}

TEST_F(StartMenuTest, ShareRateAndMoreGamesReachTheOutsideWithoutAClick) {
  Open(GC::STARTMENU_SCENE);
  Tap(GC::START_MENU_SHARE_BUTTON);
  EXPECT_EQ(app().device().clipboard, "") << "the share waits for the frame to be drawn";
  app().Frames(1);
  EXPECT_NE(app().device().clipboard.find("Get Velmora Now for free! and play with you friends"), std::string::npos);
  EXPECT_NE(app().device().clipboard.find("Actual text (Link)"), std::string::npos);
  Tap(GC::START_MENU_RATE_BUTTON);
  Tap(GC::MORE_GAMES_BUTTON);
  // The device records the pages in the order they were asked for, so the first belongs to the
  // rate button and the second to the button for more games.
  ASSERT_EQ(app().device().openedUrls.size(), 2u);
  EXPECT_EQ(app().device().openedUrls[0], StorePages::AppPage());
  EXPECT_EQ(app().device().openedUrls[1], StorePages::DeveloperPage());
  EXPECT_EQ(Clicks(), 0);
}

TEST_F(StartMenuTest, WithoutABrowserRateUsAndMoreGamesSaySoAndKeepTheAddress) {
  // The opener may not start at all, or start and find no browser a moment later.
  struct Case {
    const char* label;
    bool openerStarts, browserFound;
    bool notice;
  } cases[] = {
      {"a browser opens the page", true, true, false},
      {"no opener", false, true, true},
      {"no browser behind the opener", true, false, true},
  };
  for (const Case& c : cases) {
    // Pointers are used so that the button can be recognised by its address further down, where
    // the expected page is chosen.
    for (const std::string* button : {&GC::START_MENU_RATE_BUTTON, &GC::MORE_GAMES_BUTTON}) {
      const std::string label = std::string(c.label) + ", " + *button;
      Open(GC::STARTMENU_SCENE);
      app().Seconds(5);  // notices of earlier rounds are gone
      app().device().openerStarts = c.openerStarts;
      app().device().browserFound = c.browserFound;
      // Emptied for each round, or an address kept by an earlier failure would still be there when
      // a browser does open the page.
      app().device().clipboard.clear();
      ASSERT_TRUE(app().Tap(*button)) << label;
      // A missing browser is known only when the opener has ended, so the openers are finished
      // first and the frame after that lets the app react with its notice.
      app().device().FinishOpeners();
      app().Frames(1);
      const std::string& page =
          button == &GC::START_MENU_RATE_BUTTON ? StorePages::AppPage() : StorePages::DeveloperPage();
      // The attempt is recorded even when the opener does not start, so the page can be checked in
      // all three cases.
      EXPECT_EQ(app().device().openedUrls.back(), page) << label;
      EXPECT_EQ(engine().currentToast(), c.notice ? StorePages::kNoBrowserNotice : "") << label;
      EXPECT_EQ(app().device().clipboard, c.notice ? page : "") << label;
      // The toast is also looked for in the drawn frame: being current is not enough, the player
      // has to see it.
      EXPECT_EQ(app().Draw().Shows(StorePages::kNoBrowserNotice), c.notice) << label;
    }
  }
}

TEST_F(StartMenuTest, AMenuOpenedDirectlyBelongsToItsOwnGame) {
  // As with --scene: whatever game was current before, the menu's own game is played.
  struct Case {
    const std::string* scene;
    const std::string* gameBefore;
    const std::string* mainMenu;
  } cases[] = {
      {&GC::START_MENU_SAL_SCENE, &GC::VELMORA, &GC::MAIN_MENU_SAL_SCENE},
      {&GC::STARTMENU_SCENE, &GC::SNAKES_AND_LADDER, &GC::MAINMENU_SCENE},
  };
  for (const Case& c : cases) {
    // The wrong game is set first, so the expected main menu is reached only if opening the scene
    // directly corrects it.
    Register::Game = *c.gameBefore;
    OpenSceneDirectly(engine(), *c.scene);
    app().Frames(1);
    ASSERT_TRUE(app().Tap(GC::START_MENU_PLAY_BUTTON)) << *c.scene;
    app().Frames(1);
    EXPECT_EQ(engine().activeScene(), *c.mainMenu) << *c.scene;
  }
  // A main menu opened directly starts matches of its own game.
  Register::Game = GC::VELMORA;
  OpenSceneDirectly(engine(), GC::MAIN_MENU_SAL_SCENE);
  app().Frames(1);
  ASSERT_TRUE(app().Tap(GC::PLAY_WITH_COMPUTER_BUTTON));
  ASSERT_TRUE(app().Tap(GC::LOCAL_MULTIPLAYER_CANVAS_2_PLAYERS_BUTTON));
  ASSERT_TRUE(app().Tap(GC::PLAY_WITH_COMPUTER_CANVAS_PLAY_BUTTON));
  // GameInitializer::Game is what the match is started with. It must have followed the menu opened
  // directly, although Register::Game was set to the other game just before.
  EXPECT_EQ(GameInitializer::Game, GC::SNAKES_AND_LADDER);
}

TEST_F(StartMenuTest, TheOnboardingAndStartMenuExitDialogsReadAndLookTheSame) {
  // What each dialog adds to the screen when it opens, and where its buttons sit.
  auto dialog = [&](const std::string& scene, const std::string& exitButton, const std::string& canvas,
                    const std::string& yes, const std::string& no) {
    Open(scene);
    // The texts already on the screen are noted first, so that only those the dialog brings are
    // compared; the two scenes behind the dialogs differ. A text that was visible before is not
    // counted as added.
    std::vector<std::string> before = app().Draw().Texts();
    EXPECT_TRUE(app().Tap(exitButton)) << scene;
    std::vector<std::string> added;
    for (const std::string& t : app().Draw().Texts())
      if (std::find(before.begin(), before.end(), t) == before.end()) added.push_back(t);
    Element& panel = engine().Get(canvas + "Panel");
    // The tuple holds copies, which is needed because the next call loads another scene while
    // these results are still to be compared.
    return std::tuple{added, panel.size, engine().Get(yes).position(), engine().Get(no).position()};
  };
  auto onboarding = dialog(GC::REGISTER_SCENE, GC::REGISTER_EXIT_BUTTON, GC::REGISTER_EXIT_CANVAS,
                           GC::REGISTER_EXIT_CANVAS_YES_BUTTON, GC::REGISTER_EXIT_CANVAS_NO_BUTTON);
  auto startMenu = dialog(GC::STARTMENU_SCENE, GC::EXIT_BUTTON, GC::EXIT_CANVAS, GC::EXIT_CANVAS_YES_BUTTON,
                          GC::EXIT_CANVAS_NO_BUTTON);
  EXPECT_EQ(std::get<0>(onboarding), std::get<0>(startMenu));
  // Two dialogs that both added nothing would count as equal, so the question itself is looked for
  // once.
  EXPECT_NE(std::find(std::get<0>(startMenu).begin(), std::get<0>(startMenu).end(), "Leave Velmora?"),
            std::get<0>(startMenu).end());
  EXPECT_EQ(std::get<1>(onboarding), std::get<1>(startMenu));
  EXPECT_EQ(std::get<2>(onboarding), std::get<2>(startMenu));
  EXPECT_EQ(std::get<3>(onboarding), std::get<3>(startMenu));
}

TEST_F(StartMenuTest, TheExitDialogLeavesTheAppOnlyOnYes) {
  Open(GC::STARTMENU_SCENE);
  Tap(GC::EXIT_BUTTON);
  Tap(GC::EXIT_CANVAS_NO_BUTTON);
  EXPECT_FALSE(app().device().quitRequested);
  Tap(GC::EXIT_BUTTON);
  Tap(GC::EXIT_CANVAS_YES_BUTTON);
  // The headless device only notes the request and the app runs on, which is why the dialog and
  // the canvas can still be checked after the yes.
  EXPECT_TRUE(app().device().quitRequested);
  EXPECT_FALSE(Shown(GC::EXIT_CANVAS));
  EXPECT_TRUE(MainTakesTaps());
}

TEST_F(StartMenuTest, TheBackKeyDoesNothingHere) {
  Open(GC::STARTMENU_SCENE);
  Tap(GC::SETTINGS_BUTTON);
  // Pressed while a dialog is open, so two possible effects are ruled out at once: leaving the
  // scene and closing the settings.
  engine().PressKey(Key::Back);
  app().Frames(2);
  EXPECT_EQ(engine().activeScene(), GC::STARTMENU_SCENE);
  EXPECT_TRUE(Shown(GC::SETTINGS_CANVAS));
}

TEST_F(StartMenuTest, PlaySettingsAndExitShowTheGameAdvertWhenTheNetworkIsUp) {
  for (bool network : {true, false}) {
    // The network state is set and the controller reset before the menu opens, so that each pass
    // requests its adverts anew under its own condition and carries none over from the pass
    // before.
    app().device().network = network;
    AdsController::ResetInstance();
    Open(GC::STARTMENU_SCENE);
    app().Seconds(2);  // the adverts are requested and loaded
    for (const std::string& control : {GC::SETTINGS_BUTTON, GC::EXIT_BUTTON, GC::START_MENU_PLAY_BUTTON}) {
      // The dialog opened by the previous control covers the main canvas and has to be closed
      // before the next control can take a tap.
      if (control == GC::EXIT_BUTTON) Tap(GC::SETTINGS_CANVAS_BACK_BUTTON);
      if (control == GC::START_MENU_PLAY_BUTTON) Tap(GC::EXIT_CANVAS_NO_BUTTON);
      Tap(control);
      EXPECT_EQ(app().ads().interstitialShowing(), network) << control << (network ? " online" : " offline");
      // An advert that is showing lies over the menu, so it is closed here before the loop goes
      // on, and the wait gives the next control an advert of its own.
      if (app().ads().interstitialShowing()) {
        app().Frames(1);  // the advert is drawn over the scene
        ASSERT_TRUE(app().Tap(HouseAds::kInterstitialClose));
        app().Seconds(2);  // the next one loads
      }
    }
    // Play only asks for the new scene. Offline no advert has let time pass, so this frame is what
    // brings the main menu in.
    app().Frames(1);
    EXPECT_EQ(engine().activeScene(), GC::MAINMENU_SCENE) << "the advert never holds up the action";
  }
}

}  // namespace
}  // namespace velmora

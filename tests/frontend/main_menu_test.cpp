// The main menus: every way to start a match against the computer or of people passing the
// device, the seat names and colours it leaves for the match, the coin rooms with their stake
// check and search, the hidden control, and the ways back.
#include <gtest/gtest.h>

#include <optional>

#include "frontend/main_menu.h"
#include "frontend/main_menu_layout.h"
#include "frontend/register.h"
#include "frontend/scene_table.h"
#include "frontend/start_menu.h"
#include "frontend/store_pages.h"
#include "gameplay/game_initializer.h"
#include "platform/headless/headless.h"
#include "rules/game_controller.h"
#include "services/ads_controller.h"
#include "services/database.h"
#include "services/game_constants.h"

namespace velmora {
namespace {

using GC = GameConstants;

// Runs the real menu scenes in a headless app. A test opens a game's menu, taps elements by name
// and then reads the static fields of MainMenu and GameInitializer, where a start leaves its
// settings for the match. These statics outlive a test, so the fixture resets them before each
// one.
class MainMenuTest : public ::testing::Test {
 protected:
  MainMenuTest() {
    ResetProcessWideState();
    AdsController::ResetInstance();
    // The members are built before this body runs, so the app's preference and credential stores
    // already exist when the database is attached to them.
    Database::Attach(&app.prefs(), &app.credentials());
    RegisterScenes(app.engine());
  }
  ~MainMenuTest() override {
    // This body runs before the app member is destroyed, so the database lets go of the stores
    // while they still exist.
    Database::Attach(nullptr, nullptr);
    AdsController::ResetInstance();
  }

  Engine& engine() { return app.engine(); }
  // Opens the main menu of a game, as the start menu's play button does.
  void Open(const std::string& game) {
    // The game is set before the scene loads, so the menu already finds it when it starts. The
    // scene name is worked out from the same value.
    Register::Game = game;
    engine().LoadSceneNow(GC::MainMenuScene(game));
    app.Frames(1);
  }
  // A fatal failure inside a helper ends only the helper, and the test goes on after it. Where
  // going on makes no sense, tests assert on app.Tap directly.
  void Tap(const std::string& name) { ASSERT_TRUE(app.Tap(name)) << name << " did not take the tap"; }
  // The tap puts the focus on the field first, since TextInput names no target. A field that
  // refuses taps therefore cannot be filled this way.
  void Type(const std::string& field, const std::string& text) {
    Tap(field);
    engine().TextInput(text);
  }
  // An element that is absent counts as hidden, as does one whose parent is inactive. A misspelt
  // name would therefore satisfy an EXPECT_FALSE.
  bool Shown(const std::string& name) {
    Element* e = engine().Find(name);
    return e && e->activeInHierarchy();
  }
  std::string TextOf(const std::string& name) { return engine().Get(name).Get<Text>()->text; }
  // An open panel covers the main screen by making its canvas group non-interactable, so this
  // tells whether the menu is back in its resting state.
  bool MainTakesTaps() { return engine().Get(GC::MAIN_MENU_CANVAS_MAIN).Get<CanvasGroup>()->interactable; }
  MainMenu& Menu() { return *engine().FindComponent<MainMenu>(); }
  // Seat order, index 0 being the first player, so a test can compare the four names at once.
  std::array<std::string, 4> Names() {
    return {MainMenu::player1Name, MainMenu::player2Name, MainMenu::player3Name, MainMenu::player4Name};
  }
  // Leaves the match settings and names in a state no menu writes, to see what a start changes.
  void Scribble() {
    // Values that no start produces: nine seats, turn 3 and the name "old". A setting the start
    // forgets keeps them and fails the check, while a seat it leaves alone on purpose is expected
    // to read "old".
    GameInitializer::SetGame("none", "none", "none", 9);
    MainMenu::player1Name = MainMenu::player2Name = MainMenu::player3Name = MainMenu::player4Name = "old";
    GameController::playerTurn = 3;
  }
  // Call this right after the play tap. The scene change is only pending then, and the next frame
  // carries it out.
  void ExpectMatch(const std::string& game, const std::string& mode, const std::string& colour, int seats,
                   const std::string& label) {
    EXPECT_EQ(GameInitializer::Game, game) << label;
    EXPECT_EQ(GameInitializer::GameType, mode) << label;
    EXPECT_EQ(GameInitializer::PlayerColor, colour) << label;
    EXPECT_EQ(GameInitializer::NoOfPlayers, seats) << label;
    EXPECT_EQ(GameController::playerTurn, 0) << label;
    EXPECT_EQ(engine().pendingScene(), GC::GAMEPLAY_SCENE) << label;
  }
  // Only clears the guest flag, which is what the menu asks before it opens the coin rooms or the
  // statistics. No account or player data is created.
  void SignIn() { StartMenu::playAsGuest = false; }

  HeadlessApp app;
};

// ---- Against the computer

TEST_F(MainMenuTest, AComputerMatchTakesTheSeatCountTheColourAndNamesTheComputerSeats) {
  struct Case {
    const std::string& game;
    int seats;
    std::optional<int> colourButton;  // 0..3, none = the colour the panel starts with
    const std::string& colour;
    std::array<std::string, 4> names;
  };
  // With two seats the opponent's name goes to index 2 as plain "Computer"; with three or four
  // that seat is "Computer 2". The other computer names are written whatever the seat count, so no
  // "old" from Scribble may remain even in seats that do not play.
  const Case cases[] = {
      {GC::VELMORA, 2, std::nullopt, GC::RED, {"You", "Computer 1", "Computer", "Computer 3"}},
      {GC::VELMORA, 3, 1, GC::BLUE, {"You", "Computer 1", "Computer 2", "Computer 3"}},
      {GC::VELMORA, 4, 2, GC::GREEN, {"You", "Computer 1", "Computer 2", "Computer 3"}},
      {GC::SNAKES_AND_LADDER, 2, 3, GC::YELLOW, {"You", "Computer 1", "Computer", "Computer 3"}},
      {GC::SNAKES_AND_LADDER, 4, 0, GC::RED, {"You", "Computer 1", "Computer 2", "Computer 3"}},
  };
  // Indexed directly by seat count. Entries 0 and 1 are null fillers, so a row may only use 2, 3
  // or 4.
  const std::string* counts[] = {nullptr, nullptr, &GC::LOCAL_MULTIPLAYER_CANVAS_2_PLAYERS_BUTTON,
                                 &GC::LOCAL_MULTIPLAYER_CANVAS_3_PLAYERS_BUTTON,
                                 &GC::LOCAL_MULTIPLAYER_CANVAS_4_PLAYERS_BUTTON};
  for (const Case& c : cases) {
    const std::string label = c.game + " " + std::to_string(c.seats) + " " + c.colour;
    Open(c.game);
    Scribble();
    Tap(GC::PLAY_WITH_COMPUTER_BUTTON);
    EXPECT_FALSE(MainTakesTaps());
    Tap(*counts[c.seats]);
    EXPECT_TRUE(Shown(GC::PLAY_WITH_COMPUTER_CANVAS)) << label;
    EXPECT_FALSE(Shown(GC::LOCAL_MULTIPLAYER_CANVAS)) << label;
    // Without a colour in the row nothing is tapped, which tests that the panel starts on red.
    if (c.colourButton) Tap(GC::PLAY_WITH_COMPUTER_CANVAS_BUTTONS[*c.colourButton]);
    Tap(GC::PLAY_WITH_COMPUTER_CANVAS_PLAY_BUTTON);
    ExpectMatch(c.game, GC::PLAY_WITH_COMPUTER, c.colour, c.seats, label);
    EXPECT_EQ(Names(), c.names) << label;
    // ExpectMatch saw the scene as pending; one frame makes it the active one.
    app.Frames(1);
    EXPECT_EQ(engine().activeScene(), GC::GAMEPLAY_SCENE) << label;
  }
}

TEST_F(MainMenuTest, ColourButtonsMarkOneAtATimeAndANewSeatCountStartsFromRedAgain) {
  Open(GC::VELMORA);
  Tap(GC::PLAY_WITH_COMPUTER_BUTTON);
  Tap(GC::LOCAL_MULTIPLAYER_CANVAS_2_PLAYERS_BUTTON);
  EXPECT_TRUE(Menu().IsMarked(GC::PLAY_WITH_COMPUTER_CANVAS_BUTTONS[0]));
  Tap(GC::PLAY_WITH_COMPUTER_CANVAS_BUTTON_2);
  // The button names count from 1 and the array from 0, so BUTTON_2 is index 1, which is blue.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Menu().IsMarked(GC::PLAY_WITH_COMPUTER_CANVAS_BUTTONS[i]), i == 1) << i;
  EXPECT_EQ(Menu().playWithComputer_color, GC::BLUE);

  // Going back and choosing a seat count again is what resets the colour, so the blue chosen above
  // must not reach the match.
  Tap(GC::PLAY_WITH_COMPUTER_CANVAS_BACK_BUTTON);
  EXPECT_TRUE(Shown(GC::LOCAL_MULTIPLAYER_CANVAS));
  EXPECT_FALSE(MainTakesTaps()) << "moving between the panels keeps the main screen covered";
  Tap(GC::LOCAL_MULTIPLAYER_CANVAS_3_PLAYERS_BUTTON);
  // The colour went back to red; the marks say so too.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Menu().IsMarked(GC::PLAY_WITH_COMPUTER_CANVAS_BUTTONS[i]), i == 0) << i;
  Tap(GC::PLAY_WITH_COMPUTER_CANVAS_PLAY_BUTTON);
  EXPECT_EQ(GameInitializer::PlayerColor, GC::RED);
  EXPECT_EQ(GameInitializer::NoOfPlayers, 3);
}

// ---- People on one device

TEST_F(MainMenuTest, TwoPlayersSeatTheSecondPlayerOppositeInLudoAndNextInSnakesAndLadders) {
  // Ludo puts the second person at index 2, opposite the first, and Snakes and Ladders at index 1.
  // The seats in between are not written, so they keep "old".
  struct Case {
    const std::string& game;
    int option;  // 1 or 2
    std::array<std::string, 2> option1Typed, option2Typed;
    const std::string& colour;
    std::array<std::string, 4> names;
  };
  // In the third row Zed and Yan are typed for option 1, then Ana and Ben for option 2, which is
  // played. The match gets Ana at 0, Ben at 2 and blue. A field left blank falls back to "Player
  // 1" or "Player 2".
  const Case cases[] = {
      {GC::VELMORA, 1, {"", ""}, {"", ""}, GC::RED, {"Player 1", "old", "Player 2", "old"}},
      {GC::SNAKES_AND_LADDER, 1, {"", ""}, {"", ""}, GC::RED, {"Player 1", "Player 2", "old", "old"}},
      {GC::VELMORA, 2, {"Zed", "Yan"}, {"Ana", "Ben"}, GC::BLUE, {"Ana", "old", "Ben", "old"}},
      {GC::SNAKES_AND_LADDER, 2, {"", ""}, {"", "Ben"}, GC::BLUE, {"Player 1", "Ben", "old", "old"}},
      {GC::SNAKES_AND_LADDER, 1, {"Ana", ""}, {"Zed", "Yan"}, GC::RED, {"Ana", "Player 2", "old", "old"}},
  };
  for (const Case& c : cases) {
    const std::string label = c.game + " option " + std::to_string(c.option);
    Open(c.game);
    Scribble();
    Tap(GC::LOCAL_MULTIPLAYER_BUTTON);
    Tap(GC::LOCAL_MULTIPLAYER_CANVAS_2_PLAYERS_BUTTON);
    ASSERT_TRUE(Shown(GC::SELECT_YOU_COLOR_2_PLAYERS_CANVAS)) << label;
    // Type into both options' fields; only the chosen option's fields count.
    const std::string* fields[2][2] = {
        {&GC::SELECT_YOUR_COLOR_2_PLAYERS_OPTION_1_PLAYER_1_NAME, &GC::SELECT_YOUR_COLOR_2_PLAYERS_OPTION_1_PLAYER_2_NAME},
        {&GC::SELECT_YOUR_COLOR_2_PLAYERS_OPTION_2_PLAYER_1_NAME, &GC::SELECT_YOUR_COLOR_2_PLAYERS_OPTION_2_PLAYER_2_NAME}};
    const std::string* options[] = {&GC::SELECT_YOU_COLOR_OPTION_1_BUTTON, &GC::SELECT_YOU_COLOR_OPTION_2_BUTTON};
    const std::array<std::string, 2>* typed[] = {&c.option1Typed, &c.option2Typed};
    // Gives both indexes with the chosen one last: option 1 yields 1, 0 and option 2 yields 0, 1.
    // The order matters, because the option tapped last is the one that is played.
    for (int o : {1 - (c.option - 1), c.option - 1}) {  // the other option first, the chosen one last
      // The option has to be chosen before typing, since the fields of the other option do not
      // take taps.
      Tap(*options[o]);
      for (int f = 0; f < 2; ++f)
        if (!(*typed[o])[f].empty()) Type(*fields[o][f], (*typed[o])[f]);
    }
    Tap(GC::SELECT_YOU_COLOR_2_PLAYERS_PLAY_BUTTON);
    ExpectMatch(c.game, GC::LOCAL_MULTIPLAYER, c.colour, 2, label);
    EXPECT_EQ(Names(), c.names) << label;
  }
}

// Names are static and survive from one match to the next. A computer match leaves "Computer 1" at
// index 1, the very seat the second person takes in Snakes and Ladders, so the local start must
// overwrite it.
TEST_F(MainMenuTest, SnakesAndLaddersSecondSeatIsPlayer2AlsoAfterAComputerMatch) {
  Open(GC::SNAKES_AND_LADDER);
  Tap(GC::PLAY_WITH_COMPUTER_BUTTON);
  Tap(GC::LOCAL_MULTIPLAYER_CANVAS_2_PLAYERS_BUTTON);
  Tap(GC::PLAY_WITH_COMPUTER_CANVAS_PLAY_BUTTON);
  // Makes sure the leftover name is really there; without it the final check would prove little.
  ASSERT_EQ(MainMenu::player2Name, "Computer 1");
  Open(GC::SNAKES_AND_LADDER);
  Tap(GC::LOCAL_MULTIPLAYER_BUTTON);
  Tap(GC::LOCAL_MULTIPLAYER_CANVAS_2_PLAYERS_BUTTON);
  Tap(GC::SELECT_YOU_COLOR_OPTION_1_BUTTON);
  Tap(GC::SELECT_YOU_COLOR_2_PLAYERS_PLAY_BUTTON);
  EXPECT_EQ(MainMenu::player1Name, "Player 1");
  EXPECT_EQ(MainMenu::player2Name, "Player 2");
}

// Unlike the two-player start, these write all four names. With three players the unused fourth
// seat still becomes "Player 4", so no "old" is left behind.
TEST_F(MainMenuTest, ThreeAndFourPlayersTakeTheTypedNamesAndKeepTheDefaultsElsewhere) {
  Open(GC::VELMORA);
  Scribble();
  Tap(GC::LOCAL_MULTIPLAYER_BUTTON);
  Tap(GC::LOCAL_MULTIPLAYER_CANVAS_3_PLAYERS_BUTTON);
  // Option 2 also decides the first player's colour, blue here, where option 1 gives red.
  Tap(GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_2_BUTTON);
  Type(GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_PLAYER_1_NAME, "Ana");
  Type(GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_PLAYER_3_NAME, "Cy");
  Tap(GC::SELECT_YOUR_COLOR_3_PLAYERS_PLAY_BUTTON);
  ExpectMatch(GC::VELMORA, GC::LOCAL_MULTIPLAYER, GC::BLUE, 3, "three players, option 2");
  EXPECT_EQ(Names(), (std::array<std::string, 4>{"Ana", "Player 2", "Cy", "Player 4"}));

  Open(GC::SNAKES_AND_LADDER);
  Scribble();
  Tap(GC::LOCAL_MULTIPLAYER_BUTTON);
  Tap(GC::LOCAL_MULTIPLAYER_CANVAS_3_PLAYERS_BUTTON);
  Tap(GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_1_BUTTON);
  Type(GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_PLAYER_2_NAME, "Bo");
  Tap(GC::SELECT_YOUR_COLOR_3_PLAYERS_PLAY_BUTTON);
  ExpectMatch(GC::SNAKES_AND_LADDER, GC::LOCAL_MULTIPLAYER, GC::RED, 3, "three players, option 1");
  EXPECT_EQ(Names(), (std::array<std::string, 4>{"Player 1", "Bo", "Player 3", "Player 4"}));

  Open(GC::VELMORA);
  Scribble();
  Tap(GC::LOCAL_MULTIPLAYER_BUTTON);
  Tap(GC::LOCAL_MULTIPLAYER_CANVAS_4_PLAYERS_BUTTON);
  // The four-player panel has no option to choose, so the fields take text at once and the first
  // player is red.
  Type(GC::SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_2_NAME, "Bo");
  Type(GC::SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_4_NAME, "Di");
  Tap(GC::SELECT_YOUR_COLOR_4_PLAYERS_CANVAS_PLAY_BUTTON);
  ExpectMatch(GC::VELMORA, GC::LOCAL_MULTIPLAYER, GC::RED, 4, "four players");
  EXPECT_EQ(Names(), (std::array<std::string, 4>{"Player 1", "Bo", "Player 3", "Di"}));
}

TEST_F(MainMenuTest, AnOptionMakesItsOwnFieldsEditableAndTheOtherOptionsNot) {
  Open(GC::VELMORA);
  Tap(GC::LOCAL_MULTIPLAYER_BUTTON);
  Tap(GC::LOCAL_MULTIPLAYER_CANVAS_3_PLAYERS_BUTTON);
  // The first option starts chosen, so only its fields take a name.
  EXPECT_TRUE(Menu().IsMarked(GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_1_BUTTON));
  EXPECT_FALSE(Menu().IsMarked(GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_2_BUTTON));
  // These use app.Tap and not the helper, because a refused tap is a result to check here and not
  // a failure.
  EXPECT_TRUE(app.Tap(GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_PLAYER_1_NAME));
  EXPECT_FALSE(app.Tap(GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_PLAYER_1_NAME));
  Tap(GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_2_BUTTON);
  EXPECT_FALSE(Menu().IsMarked(GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_1_BUTTON));
  EXPECT_TRUE(Menu().IsMarked(GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_2_BUTTON));
  EXPECT_FALSE(app.Tap(GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_PLAYER_1_NAME));
  EXPECT_TRUE(app.Tap(GC::SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_PLAYER_1_NAME));
}

TEST_F(MainMenuTest, PlayRightAwayOnTheTwoAndThreePlayerPanelsPlaysTheFirstColourSet) {
  // A new player opens the panel and taps PLAY at once: the first set is chosen already.
  struct Case {
    // Pointers to the name constants, so a row can be copied without copying its strings.
    const std::string* count;
    const std::string* panel;
    const std::string* play;
    int seats;
  } cases[] = {
      {&GC::LOCAL_MULTIPLAYER_CANVAS_2_PLAYERS_BUTTON, &GC::SELECT_YOU_COLOR_2_PLAYERS_CANVAS,
       &GC::SELECT_YOU_COLOR_2_PLAYERS_PLAY_BUTTON, 2},
      {&GC::LOCAL_MULTIPLAYER_CANVAS_3_PLAYERS_BUTTON, &GC::SELECT_YOUR_COLOR_3_PLAYERS_CANVAS,
       &GC::SELECT_YOUR_COLOR_3_PLAYERS_PLAY_BUTTON, 3},
  };
  for (const std::string& game : {GC::VELMORA, GC::SNAKES_AND_LADDER}) {
    for (const Case& c : cases) {
      const std::string label = game + " " + *c.panel;
      Open(game);
      Scribble();
      // Asserted directly, so that a refused tap ends the test here; the checks further down would
      // otherwise read what Scribble left behind.
      ASSERT_TRUE(app.Tap(GC::LOCAL_MULTIPLAYER_BUTTON)) << label;
      ASSERT_TRUE(app.Tap(*c.count)) << label;
      ASSERT_TRUE(Shown(*c.panel)) << label;
      ASSERT_TRUE(app.Tap(*c.play)) << label;
      ExpectMatch(game, GC::LOCAL_MULTIPLAYER, GC::RED, c.seats, label);
      EXPECT_EQ(MainMenu::player1Name, "Player 1") << label;
    }
  }
}

// Four starts in all: a computer match and a local one, each with and without a network. The
// advert depends on the network, but the match has to start in all four.
TEST_F(MainMenuTest, EveryMatchStartShowsTheMainAdvertOnlyWithANetwork) {
  for (bool network : {true, false}) {
    app.device().network = network;
    // The network has just been switched, so the controller is dropped and no state carries over
    // from the previous setting.
    AdsController::ResetInstance();
    for (const auto& [mode, count, play] :
         {std::tuple{GC::PLAY_WITH_COMPUTER_BUTTON, GC::LOCAL_MULTIPLAYER_CANVAS_2_PLAYERS_BUTTON,
                     GC::PLAY_WITH_COMPUTER_CANVAS_PLAY_BUTTON},
          std::tuple{GC::LOCAL_MULTIPLAYER_BUTTON, GC::LOCAL_MULTIPLAYER_CANVAS_4_PLAYERS_BUTTON,
                     GC::SELECT_YOUR_COLOR_4_PLAYERS_CANVAS_PLAY_BUTTON}}) {
      Open(GC::VELMORA);
      app.Seconds(2);
      Tap(mode);
      Tap(count);
      Tap(play);
      // Checked before the next frame, so the advert has to come up with the play tap itself and
      // not after the scene change.
      EXPECT_EQ(app.ads().interstitialShowing(), network) << play;
      app.Frames(1);
      EXPECT_EQ(engine().activeScene(), GC::GAMEPLAY_SCENE) << play << " starts the match all the same";
      // An advert still up would stay in the way of the next round's taps and make its showing
      // check meaningless.
      if (app.ads().interstitialShowing()) {
        ASSERT_TRUE(app.Tap(HouseAds::kInterstitialClose));
      }
    }
  }
}

TEST_F(MainMenuTest, BackFromEachPanelReturnsToThePlayerCountOrTheMainScreen) {
  // The menu is opened once for all three panels, so each round has to end on the main screen with
  // its taps restored, or the next one cannot begin.
  Open(GC::VELMORA);
  struct Case { const std::string& count; const std::string& panel; const std::string& back; };
  for (const Case& c : {Case{GC::LOCAL_MULTIPLAYER_CANVAS_2_PLAYERS_BUTTON, GC::SELECT_YOU_COLOR_2_PLAYERS_CANVAS,
                             GC::SELECT_YOU_COLOR_2_PLAYERS_BACK_BUTTON},
                        Case{GC::LOCAL_MULTIPLAYER_CANVAS_3_PLAYERS_BUTTON, GC::SELECT_YOUR_COLOR_3_PLAYERS_CANVAS,
                             GC::SELECT_YOUR_COLOR_3_PLAYERS_BACK_BUTTON},
                        Case{GC::LOCAL_MULTIPLAYER_CANVAS_4_PLAYERS_BUTTON, GC::SELECT_YOUR_COLOR_4_PLAYERS_CANVAS,
                             GC::SELECT_YOUR_COLOR_4_PLAYERS_CANVAS_BACK_BUTTON}}) {
    Tap(GC::LOCAL_MULTIPLAYER_BUTTON);
    Tap(c.count);
    EXPECT_TRUE(Shown(c.panel));
    EXPECT_FALSE(app.Reaches(GC::PLAY_WITH_COMPUTER_BUTTON)) << "the main screen is covered";
    // Back moves one level at a time: from the colour panel to the player count, and only from
    // there to the main screen.
    Tap(c.back);
    EXPECT_FALSE(Shown(c.panel));
    EXPECT_TRUE(Shown(GC::LOCAL_MULTIPLAYER_CANVAS));
    EXPECT_FALSE(MainTakesTaps());
    Tap(GC::LOCAL_MULTIPLAYER_CANVAS_BACK_BUTTON);
    EXPECT_FALSE(Shown(GC::LOCAL_MULTIPLAYER_CANVAS));
    EXPECT_TRUE(MainTakesTaps());
  }
}

TEST_F(MainMenuTest, TheBackButtonAndTheBackKeyReturnToTheStartMenuOfTheGame) {
  // The game is held by value because "Chess" is a literal and a reference would be left pointing
  // at a temporary string. The expected scene is a lasting constant, so a reference is enough.
  struct Case { std::string game; const std::string& expected; };
  // A game the menu does not know goes back to the Snakes and Ladders start menu, by the button
  // and by the key alike.
  for (const Case& c : {Case{GC::VELMORA, GC::STARTMENU_SCENE}, Case{GC::SNAKES_AND_LADDER, GC::START_MENU_SAL_SCENE},
                        Case{"Chess", GC::START_MENU_SAL_SCENE}}) {
    Open(c.game);
    Tap(GC::MAIN_MENU_BACK_BUTTON);
    app.Frames(1);
    EXPECT_EQ(engine().activeScene(), c.expected) << c.game << " back button";
    Open(c.game);
    engine().PressKey(Key::Back);
    app.Frames(1);
    EXPECT_EQ(engine().activeScene(), c.expected) << c.game << " back key";
  }
}

TEST_F(MainMenuTest, TheBackKeyClosesTheTopmostPanelBeforeItLeavesTheMenu) {
  // Each case opens panels with taps at their places on the screen, then presses the back key
  // once per expected step: the panel named is the one left open (none: the main screen is
  // back and takes taps). One more press leaves the menu.
  struct Case {
    // The length of openAfterEachBack sets how many times the key is pressed. For the computer
    // colours it is two: first the player count is left open, then nothing.
    const char* label;
    bool signedIn;
    std::vector<const std::string*> taps;
    std::vector<const std::string*> openAfterEachBack;
  } cases[] = {
      {"player count", false, {&GC::PLAY_WITH_COMPUTER_BUTTON}, {nullptr}},
      {"computer colours", false, {&GC::PLAY_WITH_COMPUTER_BUTTON, &GC::LOCAL_MULTIPLAYER_CANVAS_3_PLAYERS_BUTTON},
       {&GC::LOCAL_MULTIPLAYER_CANVAS, nullptr}},
      {"two players", false, {&GC::LOCAL_MULTIPLAYER_BUTTON, &GC::LOCAL_MULTIPLAYER_CANVAS_2_PLAYERS_BUTTON},
       {&GC::LOCAL_MULTIPLAYER_CANVAS, nullptr}},
      {"three players", false, {&GC::LOCAL_MULTIPLAYER_BUTTON, &GC::LOCAL_MULTIPLAYER_CANVAS_3_PLAYERS_BUTTON},
       {&GC::LOCAL_MULTIPLAYER_CANVAS, nullptr}},
      {"four players", false, {&GC::LOCAL_MULTIPLAYER_BUTTON, &GC::LOCAL_MULTIPLAYER_CANVAS_4_PLAYERS_BUTTON},
       {&GC::LOCAL_MULTIPLAYER_CANVAS, nullptr}},
      {"online", true, {&GC::MAIN_MENU_ONLINE_MULTIPLAYER_BUTTON}, {nullptr}},
      {"four-seat rooms", true,
       {&GC::MAIN_MENU_ONLINE_MULTIPLAYER_BUTTON, &GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_4_PLAYERS_BUTTON},
       {nullptr}},
      {"statistics", true, {&GC::MAIN_MENU_PROFILE_BOX_BUTTON}, {nullptr}},
  };
  // All eight panels are checked after each press, so a second panel left open by mistake is
  // noticed as well.
  const std::string* panels[] = {&GC::LOCAL_MULTIPLAYER_CANVAS,          &GC::PLAY_WITH_COMPUTER_CANVAS,
                                 &GC::SELECT_YOU_COLOR_2_PLAYERS_CANVAS, &GC::SELECT_YOUR_COLOR_3_PLAYERS_CANVAS,
                                 &GC::SELECT_YOUR_COLOR_4_PLAYERS_CANVAS, &GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER,
                                 &GC::MAIN_MENU_CANVAS_4_PLAYERS_ROOM,   &GC::MAIN_MENU_CANVAS_STATS};
  for (const std::string& game : {GC::VELMORA, GC::SNAKES_AND_LADDER}) {
    for (const Case& c : cases) {
      const std::string label = game + ", " + c.label;
      // Set before the menu opens, because the online and statistics rows need a signed-in player
      // and the other rows run as a guest.
      StartMenu::playAsGuest = !c.signedIn;
      Open(game);
      for (const std::string* t : c.taps) ASSERT_TRUE(app.Tap(*t)) << label << ": " << *t;
      for (size_t step = 0; step < c.openAfterEachBack.size(); ++step) {
        engine().PressKey(Key::Back);
        app.Frames(1);
        // While a panel is open the key may only close it. Leaving the scene would make the panel
        // checks below pass for the wrong reason, since missing elements count as hidden.
        ASSERT_EQ(engine().activeScene(), GC::MainMenuScene(game)) << label << ", back " << step + 1;
        // Compares addresses, not text, so a row must name the same constants as this list. A null
        // entry equals none of them, which means that all the panels have to be hidden.
        for (const std::string* p : panels)
          EXPECT_EQ(Shown(*p), p == c.openAfterEachBack[step]) << label << ", back " << step + 1 << ": " << *p;
      }
      EXPECT_TRUE(MainTakesTaps()) << label;
      // This tap also leaves the menu, which is why the menu is opened afresh before the key is
      // tried with no panel open.
      EXPECT_TRUE(app.Tap(GC::MAIN_MENU_BACK_BUTTON)) << label << ": the main screen is not covered";
      app.Frames(1);
      Open(game);
      engine().PressKey(Key::Back);
      app.Frames(1);
      EXPECT_EQ(engine().activeScene(), GC::StartMenuScene(game)) << label;
    }
  }
}

// A balance of 99 is one coin short of the 100 stake. The first press closes the notice and shows
// the room list again, the second closes the list, and the menu itself stays open.
TEST_F(MainMenuTest, TheBackKeyOverTheNotEnoughCoinsNoticeReturnsToTheRooms) {
  SignIn();
  Open(GC::VELMORA);
  Database::SetPlayerCoins(Register::userId, 99);
  ASSERT_TRUE(app.Tap(GC::MAIN_MENU_ONLINE_MULTIPLAYER_BUTTON));
  ASSERT_TRUE(app.Tap(GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_2_PLAYERS_BUTTON));
  ASSERT_TRUE(app.Tap(GC::CANVAS_2_PLAYERS_ROOM_COST_100_BUTTON));
  ASSERT_TRUE(Shown(GC::START_MENU_NOT_ENOUGH_COINS_CANVAS));
  engine().PressKey(Key::Back);
  app.Frames(1);
  EXPECT_FALSE(Shown(GC::START_MENU_NOT_ENOUGH_COINS_CANVAS));
  EXPECT_TRUE(Shown(GC::MAIN_MENU_CANVAS_2_PLAYERS_ROOM));
  engine().PressKey(Key::Back);
  app.Frames(1);
  EXPECT_FALSE(Shown(GC::MAIN_MENU_CANVAS_2_PLAYERS_ROOM));
  EXPECT_TRUE(MainTakesTaps());
  EXPECT_EQ(engine().activeScene(), GC::MAINMENU_SCENE);
}

// The two paths treat an unknown game differently: a computer match falls back to Snakes and
// Ladders, while a coin room button does nothing at all.
TEST_F(MainMenuTest, AnUnknownGamePlaysAsSnakesAndLaddersAndHasNoRooms) {
  SignIn();
  Open("Chess");
  Tap(GC::PLAY_WITH_COMPUTER_BUTTON);
  Tap(GC::LOCAL_MULTIPLAYER_CANVAS_2_PLAYERS_BUTTON);
  Tap(GC::PLAY_WITH_COMPUTER_CANVAS_PLAY_BUTTON);
  EXPECT_EQ(GameInitializer::Game, GC::SNAKES_AND_LADDER);
  // The play tap has already set off the change to the match, so the menu is loaded again for the
  // rooms.
  Open("Chess");
  Tap(GC::MAIN_MENU_ONLINE_MULTIPLAYER_BUTTON);
  Tap(GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_2_PLAYERS_BUTTON);
  Tap(GC::CANVAS_2_PLAYERS_ROOM_COST_100_BUTTON);
  EXPECT_TRUE(Shown(GC::MAIN_MENU_CANVAS_2_PLAYERS_ROOM)) << "the room button does nothing";
  EXPECT_FALSE(Shown(GC::CANVAS_SEARCHING_FOR_PLAYER));
  // Still 0 because the room was never entered; a successful or refused entry would have stored
  // the seat count.
  EXPECT_EQ(MainMenu::roomForPlayers, 0);
}

// ---- Coin rooms

TEST_F(MainMenuTest, AGuestIsRefusedTheCoinRoomsWithANotice) {
  // Set before opening the menu. The refusal leaves the menu as it was: a toast appears, no panel
  // opens and the main screen keeps taking taps.
  StartMenu::playAsGuest = true;
  Open(GC::VELMORA);
  Tap(GC::MAIN_MENU_ONLINE_MULTIPLAYER_BUTTON);
  ASSERT_FALSE(engine().toasts().empty());
  EXPECT_EQ(engine().toasts().back(), "Login first to play Online!");
  EXPECT_FALSE(Shown(GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER));
  EXPECT_TRUE(MainTakesTaps());
}

TEST_F(MainMenuTest, TheOnlinePanelOpensTheRoomListOfEachSeatCount) {
  SignIn();
  Open(GC::VELMORA);
  // The online panel closes as its room list opens, so back from a list goes straight to the main
  // screen. The local panels differ, as they return to the player count first.
  for (const auto& [button, list, back] :
       {std::tuple{GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_2_PLAYERS_BUTTON, GC::MAIN_MENU_CANVAS_2_PLAYERS_ROOM,
                   GC::ROOM_2_PLAYERS_BACK_BUTTON},
        std::tuple{GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_4_PLAYERS_BUTTON, GC::MAIN_MENU_CANVAS_4_PLAYERS_ROOM,
                   GC::ROOM_4_PLAYERS_BACK_BUTTON}}) {
    Tap(GC::MAIN_MENU_ONLINE_MULTIPLAYER_BUTTON);
    EXPECT_FALSE(MainTakesTaps());
    Tap(button);
    EXPECT_FALSE(Shown(GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER));
    EXPECT_TRUE(Shown(list));
    EXPECT_FALSE(MainTakesTaps());
    Tap(back);
    EXPECT_FALSE(Shown(list));
    EXPECT_TRUE(MainTakesTaps());
  }
}

TEST_F(MainMenuTest, TheStakeBarsEntryOnlyWhenTheBalanceIsBelowIt) {
  SignIn();
  // Exactly the stake is enough: 5000 coins enter the 5000 room and 4999 do not. The limit is
  // tried with both seat counts, and the last two rows add a rich player in room 8 and one without
  // coins in room 0.
  struct Case { int balance; int seats; size_t room; bool searches; };
  // Room 2 has a stake of 5000.
  for (const Case& c : {Case{5000, 2, 2, true}, Case{4999, 2, 2, false}, Case{5001, 4, 2, true},
                        Case{4999, 4, 2, false}, Case{750000, 4, 8, true}, Case{0, 2, 0, false}}) {
    const std::string label = std::to_string(c.balance) + " coins, " + std::to_string(c.seats) + " seats, stake " +
                              std::to_string(GC::ROOM_STAKES[c.room]);
    Database::SetPlayerCoins("", c.balance);
    Open(GC::VELMORA);
    Tap(GC::MAIN_MENU_ONLINE_MULTIPLAYER_BUTTON);
    const bool two = c.seats == 2;
    Tap(two ? GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_2_PLAYERS_BUTTON
            : GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_4_PLAYERS_BUTTON);
    Tap(two ? GC::ROOM_2_PLAYERS_BUTTONS[c.room] : GC::ROOM_4_PLAYERS_BUTTONS[c.room]);
    // The room list closes whether or not the player can pay; the balance only decides if the
    // search or the notice follows.
    EXPECT_FALSE(Shown(GC::MAIN_MENU_CANVAS_2_PLAYERS_ROOM)) << label;
    EXPECT_FALSE(Shown(GC::MAIN_MENU_CANVAS_4_PLAYERS_ROOM)) << label;
    EXPECT_EQ(Shown(GC::CANVAS_SEARCHING_FOR_PLAYER), c.searches) << label;
    EXPECT_EQ(Shown(GC::START_MENU_NOT_ENOUGH_COINS_CANVAS), !c.searches) << label;
    EXPECT_EQ(MainMenu::isSearchingForPlayer, c.searches) << label;
    // Stake and seat count are stored even when entry is refused. The seat count has to match the
    // list that the notice's button returns to.
    EXPECT_EQ(MainMenu::matchCost, GC::ROOM_STAKES[c.room]) << label;
    EXPECT_EQ(MainMenu::roomForPlayers, c.seats) << label;
    EXPECT_EQ(Database::GetPlayerCoins(""), c.balance) << "entering a room takes no coins";
    EXPECT_FALSE(MainTakesTaps()) << label;
    if (!c.searches) {
      // Only a refused player sees this button. It must lead back to the list the player came
      // from, so a mix-up between two and four seats would show here.
      Tap(GC::START_MENU_NOT_ENOUGH_COINS_CANVAS_PLAY_ANOTHER_ROOM_BUTTON);
      EXPECT_FALSE(Shown(GC::START_MENU_NOT_ENOUGH_COINS_CANVAS));
      EXPECT_TRUE(Shown(two ? GC::MAIN_MENU_CANVAS_2_PLAYERS_ROOM : GC::MAIN_MENU_CANVAS_4_PLAYERS_ROOM))
          << label << ": back to the list of the same seat count";
    }
  }
}

TEST_F(MainMenuTest, TheSearchCountsDownInWholeSecondsAndTheBackKeyWaits) {
  SignIn();
  // The search lasts 60 seconds for two seats and 150 for four. The fraction is dropped from the
  // display, so after a single frame it already reads 59 or 149, and ten seconds later 49 or 139.
  for (const auto& [four, first, later] : {std::tuple{false, "59", "49"}, std::tuple{true, "149", "139"}}) {
    Open(GC::SNAKES_AND_LADDER);
    Tap(GC::MAIN_MENU_ONLINE_MULTIPLAYER_BUTTON);
    Tap(four ? GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_4_PLAYERS_BUTTON
             : GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_2_PLAYERS_BUTTON);
    Tap(four ? GC::CANVAS_4_PLAYERS_ROOM_COST_100_BUTTON : GC::CANVAS_2_PLAYERS_ROOM_COST_100_BUTTON);
    EXPECT_TRUE(Shown(GC::SEARCHING_FOR_PLAYER_ANIM));
    app.Frames(1);
    EXPECT_EQ(TextOf(GC::SEARCHING_FOR_PLAYER_TIME_REMAINING), first);
    app.Seconds(10);
    EXPECT_EQ(TextOf(GC::SEARCHING_FOR_PLAYER_TIME_REMAINING), later);
    // During a search the key must neither leave the menu nor close the search panel. Two frames
    // pass, so a delayed scene change would be seen too.
    engine().PressKey(Key::Back);
    app.Frames(2);
    EXPECT_EQ(engine().activeScene(), GC::MAIN_MENU_SAL_SCENE) << "the back key waits for the search";
    EXPECT_TRUE(Shown(GC::CANVAS_SEARCHING_FOR_PLAYER));
  }
}

TEST_F(MainMenuTest, ASearchNobodyAnswersEndsAtZeroAndOffersTheRoomsAgain) {
  SignIn();
  Open(GC::VELMORA);
  Tap(GC::MAIN_MENU_ONLINE_MULTIPLAYER_BUTTON);
  Tap(GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_2_PLAYERS_BUTTON);
  Tap(GC::CANVAS_2_PLAYERS_ROOM_COST_500_BUTTON);
  // Half a second remains of the 60. It is shown as "0" because the fraction is dropped, yet the
  // search is still running, so the displayed zero is not the end of it.
  app.Seconds(59.5f);
  ASSERT_TRUE(MainMenu::isSearchingForPlayer);
  EXPECT_EQ(TextOf(GC::SEARCHING_FOR_PLAYER_TIME_REMAINING), "0");
  // Brings the total to 60.1 seconds, just past the limit. The search panel and its counter go
  // away, the two-seat room list comes back, and a toast is shown.
  app.Seconds(0.6f);
  EXPECT_FALSE(MainMenu::isSearchingForPlayer);
  EXPECT_FALSE(Shown(GC::CANVAS_SEARCHING_FOR_PLAYER));
  EXPECT_FALSE(Shown(GC::SEARCHING_FOR_PLAYER_TIME_REMAINING));
  EXPECT_TRUE(Shown(GC::MAIN_MENU_CANVAS_2_PLAYERS_ROOM));
  EXPECT_FALSE(engine().toasts().empty());
  // With the countdown gone, the back key works again: first it closes the room list, then
  // it leaves the menu.
  engine().PressKey(Key::Back);
  app.Frames(1);
  EXPECT_FALSE(Shown(GC::MAIN_MENU_CANVAS_2_PLAYERS_ROOM));
  EXPECT_TRUE(MainTakesTaps());
  EXPECT_EQ(engine().activeScene(), GC::MAINMENU_SCENE);
  engine().PressKey(Key::Back);
  app.Frames(1);
  EXPECT_EQ(engine().activeScene(), GC::STARTMENU_SCENE);
}

TEST_F(MainMenuTest, OpponentsFoundByTheCoinRoomServiceStartTheMatchFiveSecondsLater) {
  SignIn();
  Open(GC::VELMORA);
  Tap(GC::MAIN_MENU_ONLINE_MULTIPLAYER_BUTTON);
  Tap(GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_4_PLAYERS_BUTTON);
  Tap(GC::CANVAS_4_PLAYERS_ROOM_COST_100_BUTTON);
  // Some of the search time passes first, so the opponents turn up in the middle of the countdown.
  app.Seconds(3);
  // The test plays the part of the service by raising the flag. The menu picks it up in the next
  // frame and clears it, so one answer cannot start the match twice.
  StartMenu::startGame = true;
  app.Frames(1);
  EXPECT_FALSE(StartMenu::startGame);
  EXPECT_FALSE(Shown(GC::CANVAS_SEARCHING_FOR_PLAYER));
  EXPECT_FALSE(MainMenu::isSearchingForPlayer);
  // Brackets the five-second delay: at 4.9 seconds the menu is still active, at 5.1 the match has
  // begun. The search panel is already gone while this time runs.
  app.Seconds(4.9f);
  EXPECT_EQ(engine().activeScene(), GC::MAINMENU_SCENE);
  app.Seconds(0.2f);
  EXPECT_EQ(engine().activeScene(), GC::GAMEPLAY_SCENE);
}

// ---- Profile, statistics and the hidden control

TEST_F(MainMenuTest, TheProfileShowsTheGuestOrThePlayerAndOnlyAPlayerOpensTheStatistics) {
  // The guest part comes first. Name and picture are put in place before the menu opens, so that
  // it can show them from its first frame.
  StartMenu::playAsGuest = true;
  Register::RegisterScreen = true;
  Register::GuestName = "Mira";
  Register::guestImage = Sprite::FromPath("avatars/avatar05");
  Open(GC::VELMORA);
  EXPECT_EQ(TextOf(GC::MAIN_MENU_GUEST_TEXT), "Mira");
  EXPECT_EQ(engine().Get(GC::MAIN_MENU_DISPLAY_IMAGE).Get<Image>()->sprite.texture, "avatars/avatar05");
  // The statistics panel gets the picture as well, although a guest cannot open it.
  EXPECT_EQ(engine().Get(GC::MAIN_MENU_STATS_CANVAS_DISPLAY_IMAGE).Get<Image>()->sprite.texture, "avatars/avatar05");
  for (const std::string& e : {GC::MAIN_MENU_DISPLAY_NAME, GC::MAIN_MENU_COINS, GC::MAIN_MENU_COIN_IMAGE})
    EXPECT_FALSE(Shown(e)) << e;
  // The result of the tap is ignored on purpose: all that matters is that the panel stays closed
  // for a guest, whether or not the button took the tap.
  app.Tap(GC::MAIN_MENU_PROFILE_BOX_BUTTON);
  EXPECT_FALSE(Shown(GC::MAIN_MENU_CANVAS_STATS));

  SignIn();
  Database::setPlayerDataInLocalDatabase("Ada", std::string("Norway"), 777, "");
  // Records one lost Snakes and Ladders match against the computer. Further down its counter must
  // read 1 and the Ludo one 0, which shows that the two games are counted apart.
  Database::setVsComputerLosesSAL("");
  // The menu is opened again after the sign-in and the data changes, so the checks below look at a
  // menu that started with them.
  Open(GC::VELMORA);
  EXPECT_FALSE(Shown(GC::MAIN_MENU_GUEST_TEXT));
  EXPECT_EQ(TextOf(GC::MAIN_MENU_DISPLAY_NAME), "Ada");
  EXPECT_EQ(TextOf(GC::MAIN_MENU_COINS), "777");
  Tap(GC::MAIN_MENU_PROFILE_BOX_BUTTON);
  EXPECT_TRUE(Shown(GC::MAIN_MENU_CANVAS_STATS));
  EXPECT_FALSE(MainTakesTaps());
  EXPECT_EQ(TextOf(GC::MAIN_MENU_STATS_CANVAS_DISPLAY_NAME), "Ada");
  EXPECT_EQ(TextOf(GC::MAIN_MENU_STATS_CANVAS_COUNTRY_NAME), "Norway");
  EXPECT_EQ(TextOf(GC::MAIN_MENU_STATS_CANVAS_COINS), "777");
  EXPECT_EQ(TextOf(GC::MAIN_MENU_VS_COMPUTER_LOSE_SAL), "1");
  EXPECT_EQ(TextOf(GC::MAIN_MENU_VS_COMPUTER_LOSE), "0");
  Tap(GC::MAIN_MENU_CANVAS_STATS_BACK_BUTTON);
  EXPECT_FALSE(Shown(GC::MAIN_MENU_CANVAS_STATS));
  EXPECT_TRUE(MainTakesTaps());
}

TEST_F(MainMenuTest, TheHiddenControlShowsItselfFromTheTwelfthTapOn) {
  Open(GC::VELMORA);
  // Looks the element up on each call and keeps no pointer, because the menu is opened again below
  // and a pointer into the earlier scene would be stale.
  auto alpha = [&] { return engine().Get(GC::LOOP_HOLE).Get<Image>()->color.a; };
  EXPECT_EQ(alpha(), 0);
  // Eleven taps stay one below the limit, and the twelfth turns the image from fully transparent
  // to opaque. The thirteenth checks that it does not switch back.
  for (int i = 0; i < 11; ++i) Tap(GC::LOOP_HOLE);
  EXPECT_EQ(alpha(), 0) << "eleven taps change nothing";
  Tap(GC::LOOP_HOLE);
  EXPECT_EQ(alpha(), 1);
  Tap(GC::LOOP_HOLE);
  EXPECT_EQ(alpha(), 1);
  EXPECT_EQ(app.audio().startsOf("click"), 0) << "the hidden control makes no sound";
  // A new visit starts counting again.
  Open(GC::VELMORA);
  // Eleven more taps make more than twelve altogether, so a count carried over from the first
  // visit would show the control here.
  for (int i = 0; i < 11; ++i) Tap(GC::LOOP_HOLE);
  EXPECT_EQ(alpha(), 0);
}

TEST_F(MainMenuTest, CrossPromotionButtonsOpenTheirGamesWithoutAClick) {
  Open(GC::VELMORA);
  for (const std::string& b : menus::kCrossPromotionButtons) Tap(b);
  // The size is asserted first because the loop reads three entries. They are compared by
  // position, so each button has to open its own page and not just one of the three.
  ASSERT_EQ(app.device().openedUrls.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(app.device().openedUrls[i], StorePages::CrossPromoted(i));
  EXPECT_EQ(app.audio().startsOf("click"), 0);
}

TEST_F(MainMenuTest, HandlersClickOnlyWhileTheSoundIsOn) {
  Open(GC::VELMORA);
  Tap(GC::PLAY_WITH_COMPUTER_BUTTON);
  // The count adds up over the whole test. One tap with sound gives 1, and the two handlers tapped
  // after the sound is switched off must leave it there.
  EXPECT_EQ(app.audio().startsOf("click"), 1);
  Register::isSoundPlaying = false;
  Tap(GC::LOCAL_MULTIPLAYER_CANVAS_BACK_BUTTON);
  Tap(GC::LOCAL_MULTIPLAYER_BUTTON);
  EXPECT_EQ(app.audio().startsOf("click"), 1);
}

}  // namespace
}  // namespace velmora

// The end of a match: the winner's line and the result panels, the statistics per game and
// mode, the coin-room prize and forfeit, the exit dialog, and the way back to the start menu.
#include <gtest/gtest.h>

#include <string>

#include "gameplay/gameplay_layout.h"
#include "platform/engine.h"
#include "rules/match_fixture.h"

namespace velmora::testing {
namespace {

// Matches are brought to their end by setting up tokens and rolling, or by calling the
// end-of-match methods directly, and the outcome is read from three places: the panels in the
// scene, the counters and coins in Database, and the active scene after leaving.
// OneRollFromWinning followed by a roll of 3 is the usual way to a result, and it needs the turn
// to be on that seat. Much of the state is class-level and outlives a scene, so rows in a table
// compare against values read beforehand or set it again.
class MatchEndTest : public MatchFixture {
 protected:
  // Seat `seat` has three tokens home and its last one three squares away.
  void OneRollFromWinning(int seat) {
    // A count of 57 means home. The counts are written directly, so these three tokens never
    // travel the board.
    for (int t = 0; t < 3; ++t) Token(seat, t).boxCount = 57;
    Place(seat, 3, 53);
  }
  // Asks for the whole chain of parents, so a panel that is active under a hidden parent does not
  // count as showing.
  bool Showing(const std::string& name) { return app.engine().Get(name).activeInHierarchy(); }
  std::string TextOf(const std::string& name) { return app.engine().Get(name).Get<Text>()->text; }
  const std::string& u = Register::userId;
};

// Each row's wins and loses are the expected growth, not totals. Only the computer mode moves
// them: a win by seat 0 adds a win, and a win by seat 2 adds a loss.
TEST_F(MatchEndTest, TheWinnerIsNamedAndEachModeRecordsItsOwnResult) {
  struct Case {
    const char* mode;
    int players, winner;
    const char* line;  // empty: no panel
    bool congratulations;
    int wins, loses;
    const std::string* picture;  // the panel's picture: a win at the device or a loss
  } cases[] = {
      {"PlayWithComputer", 4, 0, "You Won!", false, 1, 0, &gameplay_layout::kWinPicture},
      {"PlayWithComputer", 2, 2, "Computer Won!", false, 0, 1, &gameplay_layout::kLossPicture},
      {"LocalMultiplayer", 4, 1, "Player 2 Won!", true, 0, 0, &gameplay_layout::kWinPicture},
      {"OnlineMultiplayer", 4, 0, "", false, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + ", seat " + std::to_string(c.winner));
    ResetProcessWideState();
    // The hook is set after the reset and before the match starts, so that it is in place for this
    // row.
    GameInitializer::requestMainInterstitial = [this] { ++adverts; };
    StartMatch(c.mode, c.players);
    const int wins = Database::getVsComputerWins(u), loses = Database::getVsComputerLoses(u);
    GameController::isNetworkAvaiable = true;
    Die(0).canClick = true;
    // The tokens are placed first, then the other seats play ones until the turn arrives. For
    // winner 1, seat 0 plays a single 1 and seat 1 is next.
    OneRollFromWinning(c.winner);
    while (GameController::playerTurn != c.winner) Play(1);
    if (Is(c.mode, GC::ONLINE_MULTIPLAYER)) {
      // Only seat 0 plays in this room: its four tokens finish.
      ASSERT_EQ(c.winner, 0);
    }
    // The winning roll: the last token gets home and the match stops within this call.
    Play(3);
    EXPECT_FALSE(GameController::gameRunning);
    EXPECT_FALSE(GameInitializer::MainCanvas->interactable) << "the board takes no taps";
    // The online row has an empty line and expects this panel to stay hidden, although the match
    // has stopped and the board is closed as in the other modes.
    EXPECT_EQ(Showing(GC::END_GAME_CANVAS), std::string(c.line) != "");
    if (std::string(c.line) != "") {
      EXPECT_EQ(TextOf(GC::END_GAME_WINNER_TEXT), c.line);
      // The text component holding the line is not enough; it must also reach the drawn frame.
      EXPECT_TRUE(app.Draw().Shows(c.line));
      EXPECT_EQ(Showing(GC::END_GAME_CONGRATUALTIONS_IMAGE), c.congratulations);
      // The picture drawn on the panel, not merely the one it holds.
      bool drawn = false;
      for (const DrawCommand& d : app.Draw().commands)
        drawn = drawn || (d.kind == DrawCommand::Kind::Sprite && d.sprite.texture == *c.picture);
      EXPECT_TRUE(drawn) << *c.picture;
      EXPECT_EQ(app.engine().Get(gameplay_layout::kEndGamePicture).Get<Image>()->sprite.texture, *c.picture);
    }
    EXPECT_EQ(Database::getVsComputerWins(u), wins + c.wins);
    EXPECT_EQ(Database::getVsComputerLoses(u), loses + c.loses);
    // The snakes and multiplayer counters are checked as totals of zero, which also catches a ludo
    // result written to the wrong game or mode.
    EXPECT_EQ(Database::getVsComputerWinsSAL(u) + Database::getVsComputerLosesSAL(u), 0);
    EXPECT_EQ(Database::getVsMultiplayerWins(u) + Database::getVsMultiplayerLoses(u), 0);
  }
}

TEST_F(MatchEndTest, APassAndPlayWinHidesTheArrowsAndSwitchesOffTheDie) {
  StartMatch(GC::LOCAL_MULTIPLAYER, 3);
  OneRollFromWinning(0);
  Play(3);
  // Goes through the arrows of all seats, including the seat that has no player in a match of
  // three.
  for (Element* arrow : init->arrow) EXPECT_FALSE(arrow->activeSelf());
  EXPECT_FALSE(controller->dice->enabled);
}

TEST_F(MatchEndTest, TheComputerRecordIsKeptPerGame) {
  struct Case {
    const char* game;
    int winner;
    // Each row names the one counter that must grow, so the same check serves both games and both
    // outcomes.
    int (*counter)(const std::string&);
  } cases[] = {
      {"Velmora", 0, Database::getVsComputerWins},
      {"Velmora", 3, Database::getVsComputerLoses},
      {"SnakesAndLadder", 0, Database::getVsComputerWinsSAL},
      {"SnakesAndLadder", 1, Database::getVsComputerLosesSAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.game) + ", seat " + std::to_string(c.winner));
    StartMatch(GC::PLAY_WITH_COMPUTER, 4, GC::RED, c.game);
    const int before = c.counter(u);
    // No token is moved here, so the winning seat and name that a real win would leave behind are
    // set by hand before EndGameMethod reads the result.
    GameController::playerTurn = c.winner;
    CheckWin::playerWon = c.winner == 0 ? "You" : "Computer";
    GameInitializer::EndGameMethod();
    EXPECT_EQ(c.counter(u), before + 1);
  }
  // Another game id records nothing and loads nothing on the way out.
  StartMatch(GC::PLAY_WITH_COMPUTER, 4, GC::RED, "Chess");
  GameInitializer::EndGameMethod();
  // The rows above left one ludo win and one ludo loss; both must still be 1 after the unknown
  // game ends.
  EXPECT_EQ(Database::getVsComputerWins(u), 1);
  EXPECT_EQ(Database::getVsComputerLoses(u), 1);
  ASSERT_TRUE(app.Tap(GC::END_GAME_BUTTON));
  // Scene changes take effect on a frame, so one is run before checking that the scene stayed the
  // same.
  app.Frames(1);
  EXPECT_EQ(app.engine().activeScene(), GC::GAMEPLAY_SCENE);
  EXPECT_EQ(adverts, 1) << "the advert is asked for all the same";
}

// The prize is seats times stake: 4 seats at 5000 give 20000, and the balance goes from 3000 to
// 23000. A room of 0 seats pays nothing but still counts as a win and shows the panel.
TEST_F(MatchEndTest, ACoinRoomWinPaysTheStakeTimesTheSeats) {
  struct Case {
    int seats, stake;
    const char* prize;
  } cases[] = {{4, 5000, "20000"}, {2, 500, "1000"}, {0, 750, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prize);
    StartMatch(GC::ONLINE_MULTIPLAYER, 4);
    // Set for each row, so that an earlier prize does not add to the balance expected below.
    Database::SetPlayerCoins(u, 3000);
    MainMenu::roomForPlayers = c.seats;
    MainMenu::matchCost = c.stake;
    const int wins = Database::getVsMultiplayerWins(u);
    const int sounds = app.audio().startsOf("dialog");
    GameInitializer::SetValues_YouWin();
    EXPECT_TRUE(Showing(GC::YOUWON_CANVAS));
    EXPECT_EQ(TextOf(GC::YOUWON_CANVAS_COINS_TEXT), c.prize);
    EXPECT_EQ(Database::GetPlayerCoins(u), 3000 + std::stoi(c.prize));
    EXPECT_EQ(Database::getVsMultiplayerWins(u), wins + 1);
    EXPECT_EQ(TextOf(GC::YOUWON_CANVAS_WINS_TEXT), std::to_string(wins + 1));
    EXPECT_EQ(app.audio().startsOf("dialog"), sounds + 1);
  }
}

TEST_F(MatchEndTest, ABalanceNearTheTopStopsThereInsteadOfWrappingRound) {
  StartMatch(GC::ONLINE_MULTIPLAYER, 4);
  // The prize is 4 x 750000 = 3000000, which would bring the balance to 2150000000, past the
  // largest signed 32-bit value. The balance must stop at that value, 2147483647.
  Database::SetPlayerCoins(u, 2147000000);
  MainMenu::roomForPlayers = 4;
  MainMenu::matchCost = 750000;
  GameInitializer::SetValues_YouWin();
  EXPECT_EQ(Database::GetPlayerCoins(u), 2147483647);
}

TEST_F(MatchEndTest, QuittingAComputerMatchShowsTheRecordWhileTheComputersPlayOn) {
  StartMatch(GC::PLAY_WITH_COMPUTER);
  // One win and two losses, so the panel's two texts differ and a swap between them would show.
  Database::setVsComputerWins(u);
  Database::setVsComputerLoses(u);
  Database::setVsComputerLoses(u);
  Play(2);  // seat 0 passes; the computers are about to play
  ASSERT_TRUE(app.Tap(gameplay_layout::kBackButtonName));
  EXPECT_TRUE(Showing(GC::GAME_PLAY_CANVAS_EXIT_GAME));
  EXPECT_EQ(app.audio().startsOf("click"), 1);
  ASSERT_TRUE(app.Tap(GC::GAME_PLAY_CANVAS_EXIT_GAME_YES_BUTTON));
  EXPECT_FALSE(Showing(GC::GAME_PLAY_CANVAS_EXIT_GAME));
  EXPECT_TRUE(Showing(GC::YOULOSE_CANVAS));
  EXPECT_EQ(TextOf(GC::YOULOSE_CANVAS_WINS_TEXT), "1");
  EXPECT_EQ(TextOf(GC::YOULOSE_CANVAS_LOSES_TEXT), "2");
  // The counter is class-level and already includes seat 0's roll, so only growth after this point
  // shows the computers playing on.
  const long rolls = Dice::rollsStarted;
  app.Seconds(3);
  EXPECT_GT(Dice::rollsStarted, rolls) << "the match goes on behind the panel";
  EXPECT_EQ(Database::getVsComputerLoses(u), 2) << "a quit records nothing";
  ASSERT_TRUE(app.Tap(GC::YOULOSE_BUTTON));
  app.Frames(1);
  EXPECT_EQ(app.engine().activeScene(), GC::STARTMENU_SCENE);
  // The turn is class-level and survives the change of scene, so leaving has to put it back to
  // seat 0.
  EXPECT_EQ(GameController::playerTurn, 0);
  EXPECT_EQ(adverts, 1);
}

TEST_F(MatchEndTest, TheBackKeyOpensTheExitDialogOverAResultPanelAndNoOrTheKeyAgainLeavesThePanel) {
  StartMatch(GC::LOCAL_MULTIPLAYER, 2);
  OneRollFromWinning(0);
  Play(3);
  ASSERT_TRUE(Showing(GC::END_GAME_CANVAS));
  // The key press is acted on during a frame, so each press here is followed by one before the
  // dialog is checked.
  app.engine().PressKey(Key::Back);
  app.Frames(1);
  EXPECT_TRUE(Showing(GC::GAME_PLAY_CANVAS_EXIT_GAME));
  app.Frames(1);
  ASSERT_TRUE(app.Tap(GC::GAME_PLAY_CANVAS_EXIT_GAME_NO_BUTTON));
  EXPECT_FALSE(Showing(GC::GAME_PLAY_CANVAS_EXIT_GAME));
  EXPECT_TRUE(Showing(GC::END_GAME_CANVAS));
  // Closing the dialog must not hand taps back to the board when a result is already showing;
  // before a result, as below, it must.
  EXPECT_FALSE(GameInitializer::MainCanvas->interactable);
  // A second press takes the dialog away again, and the result panel stays.
  app.engine().PressKey(Key::Back);
  app.Frames(1);
  app.engine().PressKey(Key::Back);
  app.Frames(1);
  EXPECT_FALSE(Showing(GC::GAME_PLAY_CANVAS_EXIT_GAME));
  EXPECT_TRUE(Showing(GC::END_GAME_CANVAS));
  EXPECT_FALSE(GameInitializer::MainCanvas->interactable);
  // Before a result the dialog's No, or the back key once more, gives the board its taps back.
  for (bool byKey : {false, true}) {
    StartMatch(GC::LOCAL_MULTIPLAYER, 2);
    app.engine().PressKey(Key::Back);
    app.Frames(1);
    // Tap reports whether it reached its target, so the same tap on the die fails while the dialog
    // is open and succeeds once it has closed.
    EXPECT_FALSE(app.Tap(Die(0).element().name())) << "the dialog covers the board";
    if (byKey) {
      app.engine().PressKey(Key::Back);
      app.Frames(1);
    } else {
      ASSERT_TRUE(app.Tap(GC::GAME_PLAY_CANVAS_EXIT_GAME_NO_BUTTON));
    }
    EXPECT_FALSE(Showing(GC::GAME_PLAY_CANVAS_EXIT_GAME));
    EXPECT_TRUE(app.Tap(Die(0).element().name())) << (byKey ? "back key" : "No button");
  }
}

TEST_F(MatchEndTest, LeavingGoesToTheStartMenuOfTheGamePlayedWithAnAdvert) {
  struct Case {
    const char* game;
    const char* menu;
    const char* how;
  } cases[] = {
      {"Velmora", "Start Menu", "exit"},
      {"SnakesAndLadder", "Start Menu SAL", "exit"},
      {"Velmora", "Start Menu", "result"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.game) + " by " + c.how);
    // The fixture's counter would otherwise add up over the rows, and each way out must ask for
    // exactly one advert.
    adverts = 0;
    StartMatch(GC::LOCAL_MULTIPLAYER, 2, GC::RED, c.game);
    // There are two ways out: the back button confirmed with Yes during play, or the button on the
    // result panel after a win.
    if (std::string(c.how) == "exit") {
      ASSERT_TRUE(app.Tap(gameplay_layout::kBackButtonName));
      ASSERT_TRUE(app.Tap(GC::GAME_PLAY_CANVAS_EXIT_GAME_YES_BUTTON));
    } else {
      OneRollFromWinning(0);
      Play(3);
      ASSERT_TRUE(app.Tap(GC::END_GAME_BUTTON));
    }
    // The advert is asked for during the tap itself, while the scene changes only with the frame
    // that follows.
    EXPECT_EQ(adverts, 1);
    app.Frames(1);
    EXPECT_EQ(app.engine().activeScene(), c.menu);
    EXPECT_EQ(GameInitializer::current(), nullptr);
    EXPECT_EQ(GameInitializer::MainCanvas, nullptr) << "no reference outlives the scene";
  }
}

}  // namespace
}  // namespace velmora::testing

// Straight into a match from the command line, and whole matches played through the real
// scene by taps until a result panel and the statistics show who won.
#include <gtest/gtest.h>

#include <string>

#include "gameplay/match_launch.h"
#include "rules/match_fixture.h"

namespace velmora::testing {
namespace {

// Two tests share this fixture. The first feeds option sets to PrepareMatchFromCommandLine and
// reads back the class-level settings that a match starts from. The second plays ludo matches to
// the end: each time RunUntil asks whether to stop, TapForTheSeatToMove makes at most one tap, and
// the loop ends once gameRunning drops. The winner's tokens, the result panel and the win and loss
// counts are then checked against each other.
class LaunchTest : public MatchFixture {};

// Names are stored by seat, so two ludo players sit at seats 0 and 2 and "Player 2" lands in
// player3Name, while two snakes players take seats 0 and 1. "kept" in a row marks a name that the
// launch must leave untouched.
TEST_F(LaunchTest, ThePlayOptionsSetTheMatchAndNameTheSeatsAsTheMainMenuWould) {
  struct Case {
    const char *game, *mode;
    int players;
    const char *colour, *gameId, *modeId;
    const char* names[4];
  } cases[] = {
      {"ludo", "computer", 4, "Green", "Velmora", "PlayWithComputer", {"You", "Computer 1", "Computer 2", "Computer 3"}},
      {"ludo", "computer", 2, "Red", "Velmora", "PlayWithComputer", {"You", "Computer 1", "Computer", "Computer 3"}},
      {"ludo", "local", 2, "Blue", "Velmora", "LocalMultiplayer", {"Player 1", "kept", "Player 2", "kept"}},
      {"snakes", "local", 2, "Yellow", "SnakesAndLadder", "LocalMultiplayer", {"Player 1", "Player 2", "kept", "kept"}},
      {"snakes", "local", 3, "Red", "SnakesAndLadder", "LocalMultiplayer", {"Player 1", "Player 2", "Player 3", "Player 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.game) + " " + c.mode + " " + std::to_string(c.players));
    MainMenu::player1Name = MainMenu::player2Name = MainMenu::player3Name = MainMenu::player4Name = "kept";
    // Starts from a seat other than 0, so that the check for 0 below proves the launch resets the
    // turn.
    GameController::playerTurn = 3;
    CommandLine cl;
    cl.playGame = c.game;
    cl.playMode = c.mode;
    cl.playPlayers = c.players;
    cl.playColor = c.colour;
    PrepareMatchFromCommandLine(cl);
    EXPECT_EQ(GameInitializer::Game, c.gameId);
    EXPECT_EQ(Register::Game, c.gameId);
    EXPECT_EQ(GameInitializer::GameType, c.modeId);
    EXPECT_EQ(GameInitializer::PlayerColor, c.colour);
    EXPECT_EQ(GameInitializer::NoOfPlayers, c.players);
    EXPECT_EQ(GameController::playerTurn, 0);
    EXPECT_EQ(MainMenu::player1Name, c.names[0]);
    EXPECT_EQ(MainMenu::player2Name, c.names[1]);
    EXPECT_EQ(MainMenu::player3Name, c.names[2]);
    EXPECT_EQ(MainMenu::player4Name, c.names[3]);
  }
}

// Taps for every seat that plays by taps: the die when it may be tapped, then the token the
// computer's rules would take.
void TapForTheSeatToMove(HeadlessApp& app, GameInitializer& init, AI& ai) {
  const int seat = GameController::playerTurn;
  if (!GameController::IsTappingSeat(seat)) return;
  // The die comes first, and the return keeps this to one tap per call; the token is chosen on a
  // later call.
  if (init.dice[seat]->canClick) {
    app.Tap(init.dice[seat]->element().name());
    return;
  }
  // Once a token is clicked the choice is made, so nothing more is tapped until the turn moves on.
  if (!Is(GameController::GAME_STATE, GC::MARKER_SELECT) || init.dice[seat]->rolling()) return;
  for (Marker* m : init.marker[seat])
    if (m->isClicked) return;
  const int best = ai.ChooseBestMove(seat);
  Marker* pick = nullptr;
  // The first token that may be tapped is the fallback, and the best one replaces it. With tokens
  // 1 and 3 open to taps, a best of 3 picks 3, and a best of 0 leaves 1.
  for (Marker* m : init.marker[seat])
    if (m->canClick && (!pick || m->tokenIndex() == best)) pick = m;
  if (pick) app.Tap(pick->element().name());
}

TEST_F(LaunchTest, WholeMatchesEndWithAWinnerTheResultAndTheStatistics) {
  struct Case {
    const char* mode;
    int players;
  } cases[] = {{"PlayWithComputer", 4}, {"PlayWithComputer", 2}, {"LocalMultiplayer", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.players));
    // Counts carry over between matches, so only the growth is compared; wins and losses are
    // summed because either side may win.
    const int recorded = Database::getVsComputerWins(Register::userId) + Database::getVsComputerLoses(Register::userId);
    StartMatch(c.mode, c.players);
    app.frameSeconds = 0.25f;
    ASSERT_TRUE(app.RunUntil(
        [&] {
          TapForTheSeatToMove(app, *init, *ai);
          return !GameController::gameRunning;
        },
        200000));
    // The turn stays with the seat that won, which makes playerTurn the winner here.
    const int winner = GameController::playerTurn;
    for (int t = 0; t < 4; ++t) EXPECT_EQ(Token(winner, t).boxCount, 57);
    EXPECT_TRUE(app.engine().Get(GC::END_GAME_CANVAS).activeInHierarchy());
    EXPECT_EQ(app.engine().Get(GC::END_GAME_WINNER_TEXT).Get<Text>()->text, CheckWin::playerWon + " Won!");
    const int now = Database::getVsComputerWins(Register::userId) + Database::getVsComputerLoses(Register::userId);
    EXPECT_EQ(now, recorded + (Is(c.mode, GC::PLAY_WITH_COMPUTER) ? 1 : 0));
    // No token is ever left open in its yard.
    for (int s = 0; s < 4; ++s)
      for (int t = 0; t < 4; ++t) EXPECT_FALSE(Token(s, t).isOpen && Token(s, t).boxCount == -1) << s << "/" << t;
  }
}

}  // namespace
}  // namespace velmora::testing

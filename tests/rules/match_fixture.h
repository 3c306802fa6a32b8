#pragma once
// A game-play scene on the headless backend with the real components, and a few lines to set
// a board position: tokens put on a box of their path as a walk there would leave them, dice
// made to show a chosen value, frames run until the match reaches a state.
#include <gtest/gtest.h>

#include <string>

#include "frontend/main_menu.h"
#include "frontend/register.h"
#include "frontend/scene_table.h"
#include "gameplay/game_initializer.h"
#include "gameplay/gameplay_layout.h"
#include "platform/animation.h"
#include "platform/headless/headless.h"
#include "platform/ui.h"
#include "rules/ai.h"
#include "rules/check_win.h"
#include "rules/dice.h"
#include "rules/game_controller.h"
#include "rules/marker.h"
#include "rules/player_activation.h"
#include "services/database.h"
#include "services/game_constants.h"

namespace velmora::testing {

using GC = GameConstants;

class MatchFixture : public ::testing::Test {
 protected:
  MatchFixture() {
    ResetProcessWideState();
    Database::Attach(&app.prefs(), &app.credentials());
    RegisterScenes(app.engine());
    GameInitializer::requestMainInterstitial = [this] { ++adverts; };
  }
  ~MatchFixture() override { Database::Attach(nullptr, nullptr); }

  // Opens the game-play scene for a match, with the seat names the main menu gives.
  void StartMatch(const std::string& mode = GC::PLAY_WITH_COMPUTER, int players = 4,
                  const std::string& colour = GC::RED, const std::string& game = GC::VELMORA) {
    if (Is(mode, GC::PLAY_WITH_COMPUTER)) {
      MainMenu::player1Name = "You";
      MainMenu::player2Name = "Computer 1";
      MainMenu::player3Name = players == 2 ? "Computer" : "Computer 2";
      MainMenu::player4Name = "Computer 3";
    }
    GameController::playerTurn = 0;
    GameInitializer::SetGame(game, mode, colour, players);
    app.engine().LoadSceneNow(GC::GAMEPLAY_SCENE);
    init = GameInitializer::current();
    ASSERT_NE(init, nullptr);
    controller = init->gameManager->Get<GameController>();
    activation = init->gameManager->Get<PlayerActivation>();
    ai = init->gameManager->Get<AI>();
    checkWin = init->gameManager->Get<CheckWin>();
  }

  Marker& Token(int seat, int token) { return *init->marker[seat][token]; }
  Dice& Die(int seat) { return *init->dice[seat]; }
  Element& Target(int seat, int token) { return *init->markerPosition[seat][token]; }
  int& Quarter(int seat, int token) { return controller->playingArea[seat][token]; }
  const std::string& State() const { return GameController::GAME_STATE; }

  // Where box `box` of seat `seat`'s path lies, in the seat group's space: the start square plus
  // the steps up to that box.
  Vec2 SquareOf(int seat, int box) {
    Vec2 p = startSquare[seat];
    for (int b = 1; b <= box; ++b) {
      int x = 0, y = 0;
      if (Marker::LudoStep(seat, b, &x, &y)) p += Vec2{static_cast<float>(x), static_cast<float>(y)};
    }
    return p;
  }

  // Puts a token on box `box` of its path as a walk from a tapped start would leave it: on the
  // square, its target point there, the offset and quarter counted along the way.
  void Place(int seat, int token, int box) {
    Marker& m = Token(seat, token);
    m.boxCount = box;
    m.isOpen = true;
    m.SetXY(seat);
    m.temp_boxCount = box % 13;
    int quarter = seat;
    for (int wraps = box / 13; wraps > 0; --wraps) quarter = Marker::NextQuarter(seat, quarter);
    Quarter(seat, token) = quarter;
    m.markerPassed = GameController::IsTappingSeat(seat);
    Target(seat, token).localPosition = SquareOf(seat, box);
    m.element().localPosition = SquareOf(seat, box);
    m.BoxCountChanged();
  }

  // The seat to move rolls, and its die shows `value` when the roll ends.
  void Roll(int value) {
    Dice& die = Die(GameController::playerTurn);
    if (GameController::IsTappingSeat(GameController::playerTurn)) {
      ASSERT_TRUE(app.Tap(die.element().name()));
    }
    app.Frames(1);
    ASSERT_TRUE(die.rolling()) << "the die of seat " << GameController::playerTurn << " did not start rolling";
    die.diceValue = value;
    ASSERT_TRUE(app.RunUntil([&] { return !die.rolling(); }, 200));
  }

  // Runs until the match waits for the next roll (or has ended).
  void RunUntilNextRoll(int maxFrames = 3000) {
    ASSERT_TRUE(app.RunUntil(
        [&] { return (Is(State(), GC::DICE_ROLL) && !GameController::checkChangeTurn) || !GameController::gameRunning; },
        maxFrames));
  }

  // Rolls `value` for the seat to move, taps token `token` when the roll offers it and no
  // token has gone by itself, and runs the move to its end.
  void Play(int value, int token = -1) {
    Roll(value);
    const int seat = GameController::playerTurn;
    if (token >= 0 && Token(seat, token).canClick && !Token(seat, token).isClicked) {
      ASSERT_TRUE(app.Tap(Token(seat, token).element().name()));
    }
    RunUntilNextRoll();
  }

  // Runs until the move of token (seat, token) has begun.
  void RunUntilMoving(int seat, int token) {
    ASSERT_TRUE(app.RunUntil([&] { return Is(State(), GC::MARKER_MOVE) && !Token(seat, token).isClicked; }, 100));
  }

  HeadlessApp app{7};
  GameInitializer* init = nullptr;
  GameController* controller = nullptr;
  PlayerActivation* activation = nullptr;
  AI* ai = nullptr;
  CheckWin* checkWin = nullptr;
  int adverts = 0;

  // Start squares in board units as the board picture draws them; token spots stand a little
  // higher so that the pawn's base sits on the square.
  static constexpr float kLift = gameplay_layout::kTokenLift;
  const Vec2 startSquare[4] = {{-53, -318 + kLift}, {318, -53 + kLift}, {53, 318 + kLift}, {-318, 53 + kLift}};
};

// Positions in board units agree to a thousandth of a unit.
inline ::testing::AssertionResult Near(Vec2 a, Vec2 b) {
  if ((a - b).Length() < 1e-3f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") is not (" << b.x << ", " << b.y << ")";
}

}  // namespace velmora::testing

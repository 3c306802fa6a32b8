/*
 * Takes tokens that reach home out of play and tells whether a seat has won. Update finishes
 * tokens standing on box 56 by moving them to box 57, and Check_Win counts only tokens on 57, so
 * the last token must pass through FinishToken before the win shows. The component sleeps between
 * arrivals, and TokenAtHome wakes it. Check_Win_SAL tests the single-token race by itself.
 */
#include "rules/check_win.h"

#include "frontend/register.h"
#include "gameplay/game_initializer.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "rules/game_controller.h"
#include "rules/ludo_position.h"
#include "rules/marker.h"
#include "services/game_constants.h"

namespace velmora {

using GC = GameConstants;

std::string CheckWin::playerWon = "None";

void CheckWin::Awake() {
  gameManager = engine().Find(GC::GAME_MANAGER);
  if (gameManager) {
    init_ = gameManager->Get<GameInitializer>();
    controller_ = gameManager->Get<GameController>();
  }
}

// The name is static and outlives the scene, so a new match must clear the last winner.
void CheckWin::Start() { playerWon = "None"; }

void CheckWin::Update(float) {
  // A race is won on its last square, not here.
  if (GameInitializer::IsSnakesAndLadders()) {
    SetSleeping(true);
    return;
  }
  CheckMarkerHome();
  if (!init_) return;
  // CheckMarkerHome finishes one token per seat and call. With two tokens of a seat on 56, the
  // first goes to 57 now and the second keeps the detector awake for the next frame.
  for (const auto& seat : init_->marker)
    for (const Marker* m : seat)
      if (m && m->boxCount == LudoPosition::kHome) return;
  SetSleeping(true);  // until a token comes home (Marker::BoxCountChanged)
}

void CheckWin::CheckMarkerHome() {
  if (!init_ || !controller_) return;
  for (int s = 0; s < 4; ++s) {
    const auto& seat = init_->marker[s];
    for (int t = 0; t < 4; ++t) {
      if (seat[t] && seat[t]->boxCount == 56) {
        FinishToken(s, t);
        break;  // one token per seat and frame
      }
    }
  }
}

// Uses init_, controller_ and the marker unchecked, so they must exist; CheckMarkerHome tests them
// before it calls.
void CheckWin::FinishToken(int s, int t) {
  Marker* m = init_->marker[s][t];
  Random* random = engine().services().random;
  auto draw = [random] { return random ? random->Range(0, 10000) : 0; };
  if (Register::isSoundPlaying && init_->markerClear) init_->markerClear->Play();
  // Offset and quarter that no square has: the token leaves every comparison.
  m->temp_boxCount = s * s * (1 + t * t) + draw();
  m->noOfMarkersOnSameSpot = 0;
  m->isOpen = false;
  m->markerHomed = true;
  m->markerPassed = true;
  // Leaving 56 keeps CheckMarkerHome from finishing this token again.
  m->boxCount = 57;
  controller_->playingArea[s][t] = s * (1 + t) + draw();
  // The token leaves the board and shows up in its home slot.
  if (Element* slot = init_->markerHome[s][t]) {
    // The slot borrows the token's own sprite and is made opaque, while the token's image is
    // hidden below.
    if (auto* img = slot->Get<Image>()) {
      if (m->image()) img->sprite = m->image()->sprite;
      img->color.a = 1;
    }
  }
  if (Image* img = m->image()) {
    img->color.a = 0;
    img->enabled = false;
  }
  m->element().localScale = {0, 0};
  m->element().depthScale = 0;
}

std::string CheckWin::NameOfSeat(int seat) const {
  const std::array<Text*, 4> names = {GameInitializer::Player1Name, GameInitializer::Player2Name,
                                      GameInitializer::Player3Name, GameInitializer::Player4Name};
  if (seat < 0 || seat > 3 || !names[seat]) return std::string();
  return names[seat]->text;
}

bool CheckWin::Check_Win() {
  if (!init_) return false;
  const int turn = GameController::playerTurn;
  for (int s = 0; s < 4; ++s) {
    bool all = true;
    for (int t = 0; t < 4; ++t) {
      Marker* m = init_->marker[s][t];
      // A missing token counts as not finished, so a seat with fewer than four markers cannot win.
      if (!m || m->boxCount != 57) all = false;
    }
    if (!all) continue;
    if (GameInitializer::IsLocalMatch()) {
      playerWon = NameOfSeat(s);
    } else if (GameInitializer::IsCoinRoom()) {
      if (turn == GC::PLAYER_1) playerWon = NameOfSeat(s);
    } else if (GameInitializer::IsComputerMatch()) {
      playerWon = turn == GC::PLAYER_1 ? NameOfSeat(0) : "Computer";
    }
    return true;
  }
  return false;
}

bool CheckWin::Check_Win_SAL(int playerTurn) {
  if (!init_ || playerTurn < 0 || playerTurn > 3) return false;
  // Each player races with token 0 alone, and only box 99 exactly wins.
  Marker* m = init_->marker[playerTurn][0];
  if (!m || m->boxCount != 99) return false;
  if (GameInitializer::IsComputerMatch()) {
    playerWon = playerTurn == GC::PLAYER_1 ? NameOfSeat(0) : "Computer";
  } else if (GameInitializer::IsLocalMatch() || GameInitializer::IsCoinRoom()) {
    playerWon = NameOfSeat(playerTurn);
  }
  return true;
}

}  // namespace velmora

// The Snakes and Ladders move of a seat's single token: the first six unlocks it without moving
// it, the next roll brings it onto the board at square 1 and on to the square of the roll, each
// later roll moves it square by square, and a move that ends at a ladder's foot or a snake's
// head glides on to the ladder's top or the snake's tail.
#include "gameplay/game_initializer.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "rules/dice.h"
#include "rules/marker.h"
#include "rules/player_activation.h"
#include "rules/snakes_board.h"

namespace velmora {

void Marker::SetXYSAL() {
  int x = 0, y = 0;
  if (snakes_board::Step(boxCount, &x, &y)) {
    X = x;
    Y = y;
  }
}

void Marker::StepOntoBoard() {
  if (!targetPosition) return;
  Element& e = element();
  Element* board = targetPosition->parent();
  if (!board || e.parent() == board) return;
  // Off the board the token waits beside its seat; on the board it is drawn among the other
  // seats' tokens, so that a token arriving on a taken square can go behind the one there.
  const Vec2 at = e.position();
  e.SetParent(board);
  e.SetPosition(at);
}

void Marker::MoveMarkerSAL(int playerTurn) {
  if (playerTurn < 0 || playerTurn > 3 || !init_) return;
  _playerTurn = playerTurn;
  const float dt = engine().deltaTime();
  const int d = dice[playerTurn] ? dice[playerTurn]->diceValue : 0;

  // The seat's first six unlocks the token; it stays where it is and the six rolls again.
  if (d == 6 && !sal_markerStartCheck) {
    sal_markerStartCheck = true;
    isMoving = false;
    return;
  }

  // No tap in this game: a token that may move goes by itself.
  if (canClick) {
    MarkChosen();
    ResetMarkersOnSameSpot();
  }

  // Every seat's token follows the target point of its seat's first token.
  targetPosition = init_->markerPosition[playerTurn][0];
  if (!targetPosition) return;

  if (!isMarkerMoved) {
    if (!isMoving) return;
    Element& e = element();
    if (isClicked) {
      // The offset is counted as on the Ludo track; this board never reads it.
      for (int i = 0; i < d; ++i) {
        if (boxCount == -1) continue;
        temp_boxCount = temp_boxCount == -1 ? 1 : temp_boxCount + 1;
        if (temp_boxCount == 13) temp_boxCount = 0;
      }
      if (boxCount == -1) StepOntoBoard();
      // From off the board the first step is the glide onto square 1, where the target waits.
      ++boxCount;
      SetXY(playerTurn);
      if (boxCount != 0) targetPosition->Translate({static_cast<float>(X), static_cast<float>(Y)});
      isClicked = false;
      temp_diceValue = d - 1;
    }

    // Glide, hopping off the square.
    if (isTranslating) {
      e.localScale += {0.2f, 0.2f};
      e.depthScale = 4 * dt;
      isTranslating = false;
    }
    if (GlideTo(*targetPosition, snakes_board::kStepSpeed * dt)) {
      // Landing.
      if (SoundOn() && init_->markerSource) init_->markerSource->Play();
      e.localScale -= {0.2f, 0.2f};
      e.depthScale = 4 * dt;
      isTranslating = true;
      if (temp_diceValue == 0) {
        isTranslating = false;
        isMarkerMoved = true;
        SNAKES_AND_LADDERS(playerTurn, 0);
        return;
      }
      --temp_diceValue;
      ++boxCount;
      SetXY(playerTurn);
      targetPosition->Translate({static_cast<float>(X), static_cast<float>(Y)});
    }
    if (!isMarkerMoved) return;
  }

  SNAKES_AND_LADDERS(playerTurn, 0);
}

void Marker::SNAKES_AND_LADDERS(int playerTurn, int /*markerNo*/) {
  if (playerTurn < 0 || playerTurn > 3 || !init_) return;
  Element* target = init_->markerPosition[playerTurn][0];
  if (!target) return;

  // The box the move ended on decides the ride; a ride's end is never the start of another.
  const int end = snakes_board::RideEnd(boxCount);
  if (!check && end > boxCount) {
    // Up the ladder: the target point goes to its top along the squares in between.
    if (SoundOn() && init_->markerClear) init_->markerClear->Play();
    check = true;
    while (boxCount < end) {
      ++boxCount;
      SetXY(playerTurn);
      target->Translate({static_cast<float>(X), static_cast<float>(Y)});
    }
  } else if (!check && end < boxCount) {
    // Down the snake: the target point goes back to its tail.
    if (SoundOn() && init_->markerKill) init_->markerKill->Play();
    check = true;
    while (boxCount > end) {
      SetXY(playerTurn);
      target->Translate({static_cast<float>(-X), static_cast<float>(-Y)});
      --boxCount;
    }
    // A six that ends on a snake's head rolls no more; the next seat's die and arrow show now.
    if (dice[playerTurn] && dice[playerTurn]->diceValue == 6) {
      PlayerActivation::canMoveMarker = false;
      if (activation_) activation_->ChangePlayer(playerTurn);
    }
  }

  // The ride glides straight to its end.
  if (check && GlideTo(*target, snakes_board::kRideSpeed * engine().deltaTime())) check = false;

  if (!check) {
    isMoving = false;
    isMarkerMoved = false;
    SetMarkersOnSameSpot(playerTurn, 0);
  }
}

}  // namespace velmora

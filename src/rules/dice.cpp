/*
 * Takes a die from tap to offered moves. A tap only raises isClicked and bars further taps; a
 * separate RollDice call fixes the value before the animation starts. The clip's end then runs
 * StopRollingDice, which shows the face and activates the markers.
 */
#include "rules/dice.h"

#include "frontend/register.h"
#include "gameplay/game_initializer.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "rules/game_controller.h"
#include "rules/player_activation.h"
#include "services/game_constants.h"

namespace velmora {

using GC = GameConstants;

long Dice::rollsStarted = 0;

void Dice::Awake() {
  gameManager = engine().Find(GC::GAME_MANAGER);
  init_ = gameManager ? gameManager->Get<GameInitializer>() : nullptr;
  activation_ = gameManager ? gameManager->Get<PlayerActivation>() : nullptr;
  anim_ = element().Get<Animator>();
  image_ = element().Get<Image>();
  if (anim_) anim_->onFinished = [this] { StopRollingDice(); };
}

void Dice::OnTap() {
  if (!canClick) return;
  isClicked = true;
  canClick = false;
  if (init_ && init_->alarm) init_->alarm->Stop();
}

void Dice::RollDice() {
  rollNumber = ++rollsStarted;
  if (Register::isSoundPlaying && init_ && init_->diceSource) init_->diceSource->Play();
  if (GameInitializer::IsCoinRoom() && init_) init_->CloseChatPanel();
  if (activation_) activation_->DeactivateAllArrows();
  if (GameInitializer::IsCoinRoom()) {
    // The service draws every die of a coin room; the value came with its word to roll.
    if (serverValue >= 1 && serverValue <= 6) diceValue = serverValue;
    // Cleared once read, so the next roll cannot show the same drawn value again.
    serverValue = 0;
  } else {
    Random* random = engine().services().random;
    diceValue = random ? random->Range(1, 7) : 1;
  }
  if (anim_) anim_->Play(kRollClip);
  isClicked = false;
}

void Dice::StopRollingDice() {
  // Read from the shared turn, not this die, so playerTurn must still name the roller when the
  // clip ends.
  const int seat = GameController::playerTurn;
  if ((GameInitializer::IsComputerMatch() || GameInitializer::IsCoinRoom()) && seat != GC::PLAYER_1)
    GameController::GAME_STATE = GC::MARKER_SELECT;
  // Runs after the MARKER_SELECT case and overrides it when both apply.
  if (GameInitializer::IsSnakesAndLadders()) GameController::GAME_STATE = GC::MARKER_MOVE;
  if (anim_) anim_->Stop();
  // A 6 shows staticDice[5]; a value of 0 leaves the sprite alone.
  if (image_ && diceValue >= 1 && diceValue <= 6) image_->sprite = staticDice[diceValue - 1];
  if (activation_) activation_->ActivateMarkers(seat);
}

bool Dice::rolling() const { return anim_ && anim_->playing() && anim_->currentClip() == kRollClip; }

}  // namespace velmora

#pragma once
// A seat's die: tapped by a person or rolled by the state machine, it draws its value at once,
// plays the roll animation and, when that ends, shows the face and offers the moves.
#include <array>

#include "platform/element.h"
#include "platform/sprite.h"

namespace velmora {

class Animator;
class GameInitializer;
class Image;
class PlayerActivation;

class Dice final : public Component {
 public:
  VELMORA_COPIED_STATE(Dice)
  // Name of the roll animation clip on the die's Animator; its end calls StopRollingDice.
  static constexpr const char* kRollClip = "roll";

  int diceValue = 0;       // value of the last roll, 1-6
  bool isClicked = false;  // tapped, roll not started yet
  bool canClick = false;   // accepts a tap
  // Coin rooms: the value the game service drew for the next roll of this die, 1-6; 0 for
  // none. A coin-room die shows only such values: nothing here draws one.
  int serverValue = 0;
  std::array<Sprite, 6> staticDice;  // face shown after a roll, index = value - 1
  Element* gameManager = nullptr;

  // RollDice calls since the process started; the simulator counts a match's rolls with it.
  static long rollsStarted;
  // The value of rollsStarted at this die's latest roll; 0 before its first.
  long rollNumber = 0;

  void Awake() override;
  void OnTap() override;
  void RollDice();
  void StopRollingDice();

  bool rolling() const;

 private:
  Animator* anim_ = nullptr;
  Image* image_ = nullptr;
  GameInitializer* init_ = nullptr;
  PlayerActivation* activation_ = nullptr;
};

}  // namespace velmora

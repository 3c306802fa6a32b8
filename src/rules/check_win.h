#pragma once
// Win detection: takes tokens that reach home off the board into their home slots, tests after
// every move whether the seat has won and fixes the winner's display name.
#include <string>

#include "platform/element.h"

namespace velmora {

class GameController;
class GameInitializer;

class CheckWin : public Component {
 public:
  VELMORA_COPIED_STATE(CheckWin)
  // Display name of the winner; "None" until a win sets it.
  static std::string playerWon;
  Element* gameManager = nullptr;

  void Awake() override;
  void Start() override;
  void Update(float dt) override;

  // Finishes, per seat, the first token standing at home (box 56).
  void CheckMarkerHome();
  // A token came to stand at home: the detector wakes. It sleeps while no token stands there.
  void TokenAtHome() { SetSleeping(false); }
  bool Check_Win();
  bool Check_Win_SAL(int playerTurn);
  // Takes a token off the board into its home slot (a token at home, or one a rebuilt board
  // puts there).
  void FinishToken(int seat, int token);

 private:
  std::string NameOfSeat(int seat) const;
  GameInitializer* init_ = nullptr;
  GameController* controller_ = nullptr;
};

}  // namespace velmora

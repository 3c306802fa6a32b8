#pragma once
// The spine of a match: the per-frame state machine and the seat to move. It knows no game
// rules of its own: it asks the die to roll, the token to move, the win detector whether the
// match is over, the computer which token to take and the turn activation who is next.
#include <array>
#include <string>

#include "platform/element.h"

namespace velmora {

class AI;
class CheckWin;
class Dice;
class GameInitializer;
class Marker;
class PlayerActivation;

class GameController final : public Component {
 public:
  VELMORA_COPIED_STATE(GameController)
  // --- Match state shared by every rules component; it outlives the scene ---
  static std::string GAME_STATE;  // "DiceRoll", "MarkerSelect", "MarkerMove", "CheckWin", "ChangePlayer"
  static int playerTurn;          // seat to move, 0-3
  static bool gameRunning;        // the per-frame step runs only while set
  static bool checkChangeTurn;    // the hand-over of this "ChangePlayer" has run
  // Coin rooms: the match service asks for the remote seat's roll, and seat 0's die tap
  // counts only while the network is there.
  static bool onlineMultiplayer_diceRoll;
  static bool isNetworkAvaiable;
  // Coin rooms: the seat the service hands the turn to after the current move; -1 while it
  // has not said (the hand-over waits), -2 when the match is over (no hand-over follows).
  static int coinRoomNextSeat;
  // Idle seconds counted by the time-out turn change; every roll of a tapping seat resets it.
  static float timeToChangeTurn_ifNotTaken;

  // --- This scene's controller ---
  Dice* dice = nullptr;  // die of the seat to move
  Element* gameManager = nullptr;
  Marker* marker = nullptr;  // token handled this turn
  int markerNo = -1;         // token a person tapped this turn; -1 after every hand-over
  int markerNo_AI = 0;       // token chosen for a computer or remote seat; -1 = no choice
  bool checkLoop_AI_Dice = false;
  bool checkLoop_AI_Marker = false;
  // Board quarter of every Ludo token, [seat][token]; a square is (quarter, offset).
  std::array<std::array<int, 4>, 4> playingArea{};

  void Awake() override;
  void Start() override;
  void Update(float dt) override;

  // One step of the state machine.
  void StartGame();
  // The time-out turn change: adds the frame time and passes the turn after 20 idle seconds.
  void ChangeTurnIfTimeExceeds();
  void setTurnAfterTimeOut();

  // Seats that play by taps: every seat of a pass-and-play match, seat 0 otherwise.
  static bool IsTappingSeat(int seat);
  // Seats whose moves are automatic: the computer seats and the coin room's remote seats.
  static bool IsAutomaticSeat(int seat);

 private:
  void DiceRollStep();
  void MarkerSelectStep();
  void MarkerMoveStep();
  void CheckWinStep();
  void ChangePlayerStep();
  void HandOver();

  GameInitializer* init_ = nullptr;
  PlayerActivation* activation_ = nullptr;
  CheckWin* checkWin_ = nullptr;
  AI* ai_ = nullptr;
};

}  // namespace velmora

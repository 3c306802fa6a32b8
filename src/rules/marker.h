#pragma once
// A token. It does not store a square: it counts how far it has come along its own seat's
// path (boxCount) and, for comparisons with other tokens, which quarter of the shared loop it
// is in (the controller's playingArea) and how far into that quarter (temp_boxCount). It moves
// by pushing its invisible target point one square ahead and gliding after it.
#include <array>

#include "platform/element.h"

namespace velmora {

class Animator;
class CheckWin;
class Dice;
class GameController;
class GameInitializer;
class Image;
class PlayerActivation;
class TapArea;

class Marker final : public Component {
 public:
  VELMORA_COPIED_STATE(Marker)
  // One Ludo square in board units.
  static constexpr int kSquare = 53;
  // Glide speeds in scene units per second: a step, and a captured token walking home.
  static constexpr float kStepSpeed = 1.5f;
  static constexpr float kWalkBackSpeed = 9.0f;
  // How far a token sits from the one below it on a shared square, in board units.
  static constexpr float kStackOffset = 7.0f;

  int boxCount = -1;       // -1 yard, 0 start square, 1-50 loop, 51-55 home column, 56 home, 57 finished
  int temp_boxCount = -1;  // offset inside the current quarter, 0-12; -1 = not counted yet
  bool isOpen = false;
  bool canClick = false;
  bool isClicked = false;
  bool isMoving = false;
  bool isTranslating = false;
  bool isMarkerMoved = false;
  int X = 0, Y = 0;  // step to the current box, board units
  int temp_diceValue = 0;
  int noOfMarkersOnSameSpot = 0;
  bool movingBack = false, checkLoop = false;
  bool markerKilled = false;
  bool markerHomed = false;
  bool markerPassed = true;
  bool playingAreaChecked = false;
  int _playerTurn = 0;
  float starting_X = 0, starting_Y = 0;  // yard spot, local
  Element* targetPosition = nullptr;
  std::array<Dice*, 4> dice{};
  Element* gameManager = nullptr;
  // Snakes and Ladders: the first six has unlocked the token; a ride is gliding.
  bool sal_markerStartCheck = false;
  bool check = false;

  void Awake() override;
  void Start() override;
  void Update(float dt) override;
  void OnTap() override;
  // The turn activation's selection of a token without a tap.
  void SelectAutomatically();

  // One frame of the current move.
  void MoveMarker(int playerTurn, int markerNo);
  // The box count changed (a step, or a token put on a square): a token that entered its home
  // column wakes to leave every square comparison, and one at home wakes the win detector.
  // Between such changes the token has nothing to do in a frame and sleeps.
  void BoxCountChanged();
  // X and Y from the step table for the current boxCount.
  void SetXY(int playerTurn);
  // The quarter change of token markerNo of seat playerTurn when its offset wraps.
  void setPlayingArea(int playerTurn, int markerNo);

  // Snakes and Ladders: one frame of the seat's token's move, and the ladder climb or snake
  // slide that ends it.
  void MoveMarkerSAL(int playerTurn);
  void SNAKES_AND_LADDERS(int playerTurn, int markerNo);

  // Captures and stacking.
  void KillCoin(int playerTurn, int markerNo);
  void SetMarkersOnSameSpot(int playerTurn, int markerNo);
  void ResetMarkersOnSameSpot();

  // The step (x, y) that brings a token of `seat` to box `box`; false where there is none.
  static bool LudoStep(int seat, int box, int* x, int* y);
  // The quarter that follows `quarter` on the path of `seat`.
  static int NextQuarter(int seat, int quarter);

  // Index of the token within its seat, from the digit that ends its name ("Player2Marker3" = 2).
  int tokenIndex() const { return tokenIndex_; }
  int seatIndex() const { return seatIndex_; }
  TapArea* tapArea() const { return tapArea_; }
  Animator* animator() const { return animator_; }
  Image* image() const { return image_; }

 private:
  void MoveMarkerLudo(int playerTurn, int markerNo);
  void SetXYSAL();
  // The token leaves its waiting spot and joins the tokens on the board.
  void StepOntoBoard();
  void MarkChosen();
  // Moves this token toward `target` by at most `sceneDistance`; true once it stands on it.
  bool GlideTo(const Element& target, float sceneDistance);
  bool AtTarget(const Element& target) const;
  int& Quarter(int seat, int token) const;
  Marker* Token(int seat, int token) const;
  bool SoundOn() const;

  GameInitializer* init_ = nullptr;
  GameController* controller_ = nullptr;
  PlayerActivation* activation_ = nullptr;
  CheckWin* checkWin_ = nullptr;
  TapArea* tapArea_ = nullptr;
  Animator* animator_ = nullptr;
  Image* image_ = nullptr;
  int tokenIndex_ = 0;
  int seatIndex_ = 0;
};

}  // namespace velmora

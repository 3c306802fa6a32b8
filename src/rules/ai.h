#pragma once
// The computer opponent of Ludo: a fixed list of rules tried in order (capture, escape, safe
// square, exact home, new token, random), each looking at most one move ahead.
#include "platform/element.h"

namespace velmora {

class Dice;
class GameController;
class GameInitializer;
class Marker;

class AI : public Component {
 public:
  void Awake() override;

  // The index 0-3 of the seat's token to move with the seat's die, or -1 when no token of the
  // seat can move. Every rule looks only at tokens that can move with this roll; when none of
  // them picks one, the first movable token goes.
  int ChooseBestMove(int playerTurn);

  // Scratch values of the look-ahead.
  Dice* dice = nullptr;
  Marker* marker = nullptr;
  int _diceValue = 0;
  int _temp_boxCount = -1;
  int _boxCount = 0;
  int _playingArea = 0;

 private:
  // Simulates `steps` steps of token (seat, token) from its current square; the quarter
  // changes by the seat's own rule or by the plain rule.
  void Simulate(int seat, int token, int steps, bool seatRule);
  void SimulateStep(int seat, bool seatRule);
  static int PlainNextQuarter(int quarter);

  GameInitializer* init_ = nullptr;
  GameController* controller_ = nullptr;
};

}  // namespace velmora

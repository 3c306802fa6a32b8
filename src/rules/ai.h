#pragma once
// The computer opponent of Ludo. Its Classic level is a fixed list of rules tried in order
// (capture, escape, safe square, exact home, new token, random), each looking at most one move
// ahead; its Expert level searches the position model over the chance of the dice.
#include <array>
#include <string>
#include <vector>

#include "platform/element.h"
#include "rules/classic_choice.h"
#include "rules/expert.h"
#include "rules/ludo_position.h"

namespace velmora {

class Dice;
class GameController;
class GameInitializer;
class Marker;

class AI : public Component {
 public:
  VELMORA_COPIED_STATE(AI)
  // Levels, as the preferences store and the simulator name them.
  static constexpr const char* kClassic = "Classic";
  static constexpr const char* kExpert = "Expert";
  // The level of the computer playing each seat; set before the match scene loads, by the main
  // menu or the command line. Anything but "Expert" plays Classic.
  static std::array<std::string, 4> seatLevel;
  // The search settings of the Expert level.
  static ExpertSettings expertSettings;
  static bool IsExpert(int seat);
  // When set, the processor time of every Expert decision among two or more tokens goes here,
  // in seconds (the time the decision costs this thread, whatever else the machine runs).
  static std::vector<double>* expertDecisionSeconds;
  // The position the board shows, with `seat` to move.
  static LudoPosition ReadPosition(const GameInitializer& init, int seat);

  void Awake() override;

  // The index 0-3 of the seat's token to move with the seat's die, or -1 when no token of the
  // seat can move. Every rule looks only at tokens that can move with this roll; when none of
  // them picks one, the first movable token goes.
  int ChooseBestMove(int playerTurn);
  // The Classic rule list alone, whatever the seat's level: ClassicChoice on the board the
  // scene shows, with the engine's random numbers for its picks.
  int ChooseClassic(int playerTurn);
  // What the Classic rules see of the scene's tokens; false when the scene lacks a token.
  bool ReadClassicBoard(ClassicBoard* board) const;

 private:
  GameInitializer* init_ = nullptr;
  GameController* controller_ = nullptr;
};

}  // namespace velmora

#pragma once
// Follows a Ludo match played by the real scene, one roll at a time, and checks that the
// position model predicts exactly what the scene does: the position after each move, the
// extra turns, the seat that rolls next and the winner. The first difference stops the check
// with both positions.
#include <array>
#include <string>

#include "rules/classic_choice.h"
#include "rules/ludo_position.h"
#include "rules/snakes_race.h"

namespace velmora {

class GameInitializer;

// What both checks share: they watch the scene frame by frame, and when a roll starts they
// check the roll before it against the model (the position at the end of the frame before the
// roll is the one it was rolled in). `Self` says how the scene is read: `Take` (a snapshot at
// the end of a frame), `Read` (the model's position of a snapshot) and `CheckRoll` (the roll
// just played out; `last` for the move that ended the match).
template <class Self, class Snap, class Pos>
class RollFollower {
 public:
  bool AfterFrame(const GameInitializer& init);
  const std::string& error() const { return error_; }
  long moves() const { return moves_; }

 protected:
  explicit RollFollower(const char* what) : what_(what) {}
  // A new match: nothing is rolling, and the frame before is the scene as it was set up.
  void Begin(const GameInitializer& init);
  bool Fail(const std::string& what);

  Snap last_{};  // the end of the frame before
  Pos before_{};
  int roll_ = 0;
  bool rolling_ = false;
  long moves_ = 0;

 private:
  const char* what_;  // "match" or "race", for the messages
  long lastRolls_ = 0;
  long rollsInMatch_ = 0;
  std::string error_;
};

// What the tokens' records of a Ludo scene say at the end of a frame.
struct ModelSnapshot {
  std::array<std::array<int, 4>, 4> box{};
  std::array<std::array<bool, 4>, 4> open{};
  int flags = 0;  // tokens whose capture or arrival has not earned its extra turn yet
  int toMove = 0;
};

class ModelCheck : public RollFollower<ModelCheck, ModelSnapshot, LudoPosition> {
 public:
  ModelCheck() : RollFollower("match") {}
  // A new match has just been set up on the scene.
  bool StartMatch(const GameInitializer& init, int players);
  // After every frame of the match: AfterFrame, from RollFollower.
  // After the last frame of a finished match, whose winner the scene names.
  bool EndMatch(const GameInitializer& init, int winner);

  // While a seat chooses its token: the Classic rules' view of the scene's tokens is the one the
  // position model gives (the quarter of a token in its home column aside: the scene draws one
  // off the loop at random, the model names one).
  bool CheckClassicBoard(const GameInitializer& init, const ClassicBoard& scene, bool computerMatch);
  long boardsChecked() const { return boards_; }

 private:
  friend class RollFollower<ModelCheck, ModelSnapshot, LudoPosition>;
  static ModelSnapshot Take(const GameInitializer& init);
  // The position of a snapshot; false with a message when a token's record disagrees with
  // itself (open in the yard, at home but not finished).
  bool Read(const ModelSnapshot& snap, LudoPosition* pos);
  bool CheckRoll(LudoPosition now, bool last);

  long boards_ = 0;
  ClassicMemory memory_;
};


// The same for a Snakes and Ladders race and its model: every roll the scene plays out takes
// the race where the model's Roll says, token, lock and seat to move alike.
class SnakesCheck : public RollFollower<SnakesCheck, SnakesRace, SnakesRace> {
 public:
  SnakesCheck() : RollFollower("race") {}
  bool StartMatch(const GameInitializer& init, int players);
  bool EndMatch(const GameInitializer& init, int winner);

 private:
  friend class RollFollower<SnakesCheck, SnakesRace, SnakesRace>;
  SnakesRace Take(const GameInitializer& init) const;
  // A race's snapshot is its position.
  bool Read(const SnakesRace& snap, SnakesRace* race) const {
    *race = snap;
    return true;
  }
  bool CheckRoll(SnakesRace now, bool last);
  static std::string Describe(const SnakesRace& race);

  int players_ = 4;
};

}  // namespace velmora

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

class ModelCheck {
 public:
  // A new match has just been set up on the scene.
  bool StartMatch(const GameInitializer& init, int players);
  // After every frame of the match.
  bool AfterFrame(const GameInitializer& init);
  // After the last frame of a finished match, whose winner the scene names.
  bool EndMatch(const GameInitializer& init, int winner);

  // While a seat chooses its token: the Classic rules' view of the scene's tokens is the one the
  // position model gives (the quarter of a token in its home column aside: the scene draws one
  // off the loop at random, the model names one).
  bool CheckClassicBoard(const GameInitializer& init, const ClassicBoard& scene, bool computerMatch);
  long boardsChecked() const { return boards_; }

  const std::string& error() const { return error_; }
  long moves() const { return moves_; }

 private:
  // What the tokens' records say at the end of a frame.
  struct Snapshot {
    std::array<std::array<int, 4>, 4> box{};
    std::array<std::array<bool, 4>, 4> open{};
    int flags = 0;  // tokens whose capture or arrival has not earned its extra turn yet
    int toMove = 0;
  };
  static Snapshot Take(const GameInitializer& init);
  // The position of a snapshot; false with a message when a token's record disagrees with
  // itself (open in the yard, at home but not finished).
  bool Read(const Snapshot& snap, LudoPosition* pos);
  // Checks the roll that has just been played out against the model; `last` for the move
  // that ended the match.
  bool CheckRoll(LudoPosition now, bool last);
  bool Fail(const std::string& what);

  Snapshot last_{};  // the end of the frame before
  LudoPosition before_{};
  int roll_ = 0;
  bool rolling_ = false;
  long lastRolls_ = 0;
  long moves_ = 0;
  long boards_ = 0;
  ClassicMemory memory_;
  long rollsInMatch_ = 0;
  std::string error_;
};

// The same for a Snakes and Ladders race and its model: every roll the scene plays out takes
// the race where the model's Roll says, token, lock and seat to move alike.
class SnakesCheck {
 public:
  bool StartMatch(const GameInitializer& init, int players);
  bool AfterFrame(const GameInitializer& init);
  bool EndMatch(const GameInitializer& init, int winner);
  const std::string& error() const { return error_; }
  long moves() const { return moves_; }

 private:
  SnakesRace Take(const GameInitializer& init) const;
  bool CheckRoll(SnakesRace now);
  bool Fail(const std::string& what);
  static std::string Describe(const SnakesRace& race);

  int players_ = 4;
  SnakesRace last_{};  // the end of the frame before
  SnakesRace before_{};
  int roll_ = 0;
  bool rolling_ = false;
  long lastRolls_ = 0;
  long moves_ = 0;
  long rollsInMatch_ = 0;
  std::string error_;
};

}  // namespace velmora

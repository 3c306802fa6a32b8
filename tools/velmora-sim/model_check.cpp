/*
 * Compares a running board game with its rule model, roll by roll. A match starts with StartMatch,
 * which records the set-up scene, then AfterFrame runs after each frame and EndMatch once at the
 * end. When the dice counter rises, the snapshot from the previous frame closes the earlier roll
 * and becomes the starting position of the new one, so a roll is checked one roll late and
 * EndMatch must check the last. Failures leave a message in error_ and return false up the call
 * chain.
 */
#include "model_check.h"

#include <cstdio>

#include "gameplay/game_initializer.h"
#include "rules/dice.h"
#include "rules/game_controller.h"
#include "rules/marker.h"

namespace velmora {

template <class Self, class Snap, class Pos>
bool RollFollower<Self, Snap, Pos>::Fail(const std::string& what) {
  // rollsInMatch_ grows after the check has passed, so a mismatch found while the second roll
  // starts reads "after 1 rolls".
  error_ = "after " + std::to_string(rollsInMatch_) + " rolls of the " + what_ + ": " + what;
  return false;
}

template <class Self, class Snap, class Pos>
void RollFollower<Self, Snap, Pos>::Begin(const GameInitializer& init) {
  // Clearing rolling_ keeps the first roll of a new match from being checked against before_ and
  // roll_ of the match before. The dice counter is shared and keeps running, so its present value
  // becomes the baseline.
  rolling_ = false;
  rollsInMatch_ = 0;
  lastRolls_ = Dice::rollsStarted;
  last_ = static_cast<Self&>(*this).Take(init);
}

template <class Self, class Snap, class Pos>
bool RollFollower<Self, Snap, Pos>::AfterFrame(const GameInitializer& init) {
  Self& self = static_cast<Self&>(*this);
  const long rolls = Dice::rollsStarted;
  const Snap snap = self.Take(init);
  // Without a new roll the snapshot is simply refreshed, so last_ is one frame old when a roll
  // does start.
  if (rolls == lastRolls_) {
    last_ = snap;
    return true;
  }
  // With two rolls in one frame there is no snapshot between them, so the first could not be
  // checked on its own.
  if (rolls > lastRolls_ + 1) return Fail("two rolls started within one frame");
  lastRolls_ = rolls;
  // The roll may already have offered or picked a token within this frame: the position it was
  // rolled in is the one at the end of the frame before.
  Pos now;
  // last_ must be read before the next line overwrites it with the current frame.
  if (!self.Read(last_, &now)) return false;
  last_ = snap;
  if (now.toMove != snap.toMove) return Fail("the seat to move changed within the frame of a roll");
  // The first roll of a match has no predecessor to check. From the second on, now is where the
  // previous roll led, and CheckRoll needs before_ and roll_ still unchanged, hence their update
  // further down.
  if (rolling_ && !self.CheckRoll(now, false)) return false;
  ++rollsInMatch_;
  const Dice* die = init.dice[now.toMove];
  if (!die) return Fail("the die of seat " + std::to_string(now.toMove) + " is missing");
  before_ = now;
  roll_ = die->diceValue;
  rolling_ = true;
  return true;
}

// The member templates are defined in this source file, so each follower needs its instantiation
// here for other sources to link against AfterFrame.
template class RollFollower<ModelCheck, ModelSnapshot, LudoPosition>;
template class RollFollower<SnakesCheck, SnakesRace, SnakesRace>;

ModelSnapshot ModelCheck::Take(const GameInitializer& init) {
  ModelSnapshot snap;
  for (int s = 0; s < 4; ++s) {
    for (int t = 0; t < 4; ++t) {
      const Marker* m = init.marker[s][t];
      // A missing marker gets -100, which lies below the lowest box Read accepts (-1) and so turns
      // into an error message there.
      snap.box[s][t] = m ? m->boxCount : -100;
      snap.open[s][t] = m && m->isOpen;
      // A token with both flags set counts once; two flagged tokens give 2.
      if (m && (m->markerKilled || m->markerHomed)) ++snap.flags;
    }
  }
  snap.toMove = GameController::playerTurn;
  return snap;
}

bool ModelCheck::Read(const ModelSnapshot& snap, LudoPosition* pos) {
  *pos = StartPosition(GameInitializer::NoOfPlayers);
  for (int s = 0; s < 4; ++s) {
    for (int t = 0; t < 4; ++t) {
      const int b = snap.box[s][t];
      auto who = [&] { return "token " + std::to_string(t) + " of seat " + std::to_string(s); };
      if (b < -1 || b > LudoPosition::kFinished) return Fail(who() + " has box count " + std::to_string(b));
      if (b == LudoPosition::kHome) return Fail(who() + " stands at home without being finished");
      // Open must mean exactly "on the board": box -1 and a finished token both require open to be
      // false, box 0 requires true.
      const bool onBoard = b >= 0 && b < LudoPosition::kHome;
      if (snap.open[s][t] != onBoard)
        return Fail(who() + (snap.open[s][t] ? " is marked open" : " is marked not open") + " at box " +
                    std::to_string(b));
      pos->box[s][t] = static_cast<int8_t>(b);
    }
  }
  pos->toMove = static_cast<int8_t>(snap.toMove);
  pos->extraTurns = static_cast<int8_t>(snap.flags);
  return true;
}

// Builds the model's view from the current scene and memory_, which CheckRoll keeps up to date,
// then compares it with the given view token by token.
bool ModelCheck::CheckClassicBoard(const GameInitializer& init, const ClassicBoard& scene, bool computerMatch) {
  LudoPosition pos;
  if (!Read(Take(init), &pos)) return false;
  const ClassicBoard model = ClassicBoardOf(pos, computerMatch, memory_);
  ++boards_;
  if (scene.players != model.players) return Fail("the Classic rules see " + std::to_string(scene.players) + " players");
  for (int s = 0; s < 4; ++s) {
    for (int t = 0; t < 4; ++t) {
      const ClassicToken& a = scene.token[s][t];
      const ClassicToken& b = model.token[s][t];
      // The scene's view may give any box from kHome upward for a token that is done; folding
      // these into kFinished makes them comparable with the model.
      const int box = a.box >= LudoPosition::kHome ? LudoPosition::kFinished : a.box;
      // Tokens in their home column and finished ones have a quarter (and finished ones an
      // offset) drawn at random off the loop in the scene.
      const bool loop = b.box <= LudoPosition::kLastLoopBox;
      const bool finished = b.box == LudoPosition::kFinished;
      if (box != b.box || (!finished && a.offset != b.offset) || (loop && a.quarter != b.quarter) || a.open != b.open ||
          a.passed != b.passed) {
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      "token %d of seat %d: the scene shows the Classic rules box %d offset %d quarter %d open %d "
                      "passed %d, the model box %d offset %d quarter %d open %d passed %d in ",
                      t, s, a.box, a.offset, a.quarter, a.open, a.passed, b.box, b.offset, b.quarter, b.open, b.passed);
        return Fail(buf + Describe(pos));
      }
    }
  }
  return true;
}

bool ModelCheck::StartMatch(const GameInitializer& init, int players) {
  // The memory belongs to one match, while moves_ and boards_ keep adding up over several.
  memory_ = {};
  Begin(init);
  LudoPosition now;
  if (!Read(last_, &now)) return false;
  const LudoPosition start = StartPosition(players);
  if (now != start) return Fail("the scene starts from " + Describe(now) + " instead of " + Describe(start));
  return true;
}

// Replays the roll from before_ in the model and requires the same result as now. The moved token
// is deduced from the boxes of the seat that rolled; tokens of other seats, such as captured ones,
// are covered by comparing whole positions.
bool ModelCheck::CheckRoll(LudoPosition now, bool last) {
  const int s = before_.toMove;
  int token = -1, changed = 0;
  for (int t = 0; t < 4; ++t) {
    if (before_.box[s][t] == now.box[s][t]) continue;
    token = t;
    ++changed;
  }
  const std::string where = "from " + Describe(before_) + " with a roll of " + std::to_string(roll_);
  if (changed > 1) return Fail(where + " the scene moved " + std::to_string(changed) + " tokens: " + Describe(now));
  const LudoMoves legal = LegalMoves(before_, roll_);
  if (token < 0 && legal.count > 0) return Fail(where + " the scene moved nothing although a token could move");
  if (token >= 0 && !CanMove(before_, s, token, roll_))
    return Fail(where + " the scene moved token " + std::to_string(token) + ", which that roll does not move");
  // With no box changed, token is still -1, and Apply receives that as a roll without a move.
  const LudoOutcome expected = Apply(before_, {static_cast<int8_t>(token), static_cast<int8_t>(roll_)});
  // Nobody rolls after the winning move: the extra turn it earned is never played.
  if (last) now.extraTurns = expected.next.extraTurns;
  if (expected.next != now)
    return Fail(where + (token >= 0 ? " and token " + std::to_string(token) : std::string(" and no move")) +
                " the model expects " + Describe(expected.next) + " but the scene shows " + Describe(now));
  ++moves_;
  // Noted after the comparison, so memory_ takes in moves the model has confirmed.
  NoteMove(memory_, before_, {static_cast<int8_t>(token), static_cast<int8_t>(roll_)}, GameController::IsTappingSeat(s),
           expected.next);
  return true;
}

bool ModelCheck::EndMatch(const GameInitializer& init, int winner) {
  if (!rolling_) return Fail("the match ended before anybody rolled");
  LudoPosition now;
  // No further roll will trigger AfterFrame's check, so the final position is taken straight from
  // the scene. The snapshot has no winner, hence it is added by hand.
  if (!Read(Take(init), &now)) return false;
  now.winner = static_cast<int8_t>(winner);
  return CheckRoll(now, true);
}

std::string SnakesCheck::Describe(const SnakesRace& race) {
  std::string text;
  for (int s = 0; s < race.players; ++s)
    text += "seat " + std::to_string(s) + ": " + std::to_string(race.box[s]) + (race.unlocked[s] ? "" : " locked") + "; ";
  text += "to move " + std::to_string(race.toMove);
  if (race.winner >= 0) text += ", won by " + std::to_string(race.winner);
  return text;
}

SnakesRace SnakesCheck::Take(const GameInitializer& init) const {
  SnakesRace race = StartRace(players_);
  for (int s = 0; s < players_; ++s) {
    const Marker* m = init.marker[s][0];
    // The -100 of a missing marker fits in int8_t and shows up as a box mismatch, since Read
    // accepts any race.
    race.box[s] = static_cast<int8_t>(m ? m->boxCount : -100);
    race.unlocked[s] = m && m->sal_markerStartCheck;
  }
  race.toMove = static_cast<int8_t>(GameController::playerTurn);
  return race;
}

bool SnakesCheck::StartMatch(const GameInitializer& init, int players) {
  // Must precede Begin, whose call to Take reads players_ for the number of seats.
  players_ = players;
  Begin(init);
  const SnakesRace start = StartRace(players);
  if (last_.box != start.box || last_.unlocked != start.unlocked || last_.toMove != start.toMove)
    return Fail("the scene starts from " + Describe(last_) + " instead of " + Describe(start));
  return true;
}

bool SnakesCheck::CheckRoll(SnakesRace now, bool /*last*/) {
  // There is no token to deduce: each seat has one, so box and roll alone determine the expected
  // race.
  const SnakesRace expected = Roll(before_, roll_);
  if (now.winner >= 0) now.toMove = expected.toMove;  // nobody rolls after the winning move
  if (expected.box != now.box || expected.unlocked != now.unlocked || expected.toMove != now.toMove ||
      expected.winner != now.winner)
    return Fail("from " + Describe(before_) + " with a roll of " + std::to_string(roll_) + " the model expects " +
                Describe(expected) + " but the scene shows " + Describe(now));
  ++moves_;
  return true;
}

bool SnakesCheck::EndMatch(const GameInitializer& init, int winner) {
  if (!rolling_) return Fail("the race ended before anybody rolled");
  SnakesRace now = Take(init);
  now.winner = static_cast<int8_t>(winner);
  return CheckRoll(now, true);
}

}  // namespace velmora

/*
 * Picks the token a computer seat moves, by reading the scene's markers into a plain board and
 * asking a chooser that knows nothing of the scene. An Expert seat goes through ReadPosition and
 * ExpertChoice; other seats, and an Expert answer the scene does not accept, go through
 * ReadClassicBoard and ClassicChoice. Awake must have found the game manager first, or the answer
 * is -1.
 */
#include "rules/ai.h"

#include <ctime>

#include "gameplay/game_initializer.h"
#include "platform/engine.h"
#include "rules/dice.h"
#include "rules/game_controller.h"
#include "rules/marker.h"
#include "rules/player_activation.h"
#include "services/game_constants.h"

namespace velmora {

using GC = GameConstants;

std::array<std::string, 4> AI::seatLevel = {AI::kClassic, AI::kClassic, AI::kClassic, AI::kClassic};
ExpertSettings AI::expertSettings;
std::vector<double>* AI::expertDecisionSeconds = nullptr;

namespace {
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
}  // namespace

bool AI::IsExpert(int seat) { return seat >= 0 && seat < 4 && seatLevel[seat] == kExpert; }

LudoPosition AI::ReadPosition(const GameInitializer& init, int seat) {
  // A token missing from the scene keeps the box StartPosition gave it, whereas ReadClassicBoard
  // gives up on the whole board.
  LudoPosition pos = StartPosition(GameInitializer::NoOfPlayers);
  pos.toMove = static_cast<int8_t>(seat);
  int flags = 0;
  for (int s = 0; s < 4; ++s) {
    for (int t = 0; t < 4; ++t) {
      const Marker* m = init.marker[s][t];
      if (!m) continue;
      // A token at home is finished within the frame it gets there.
      const int box = m->boxCount >= LudoPosition::kHome ? LudoPosition::kFinished : m->boxCount;
      pos.box[s][t] = static_cast<int8_t>(box < -1 ? -1 : box);
      // A token with both flags set counts once, so the sum stays between 0 and 4.
      if (m->markerKilled || m->markerHomed) ++flags;
    }
  }
  pos.extraTurns = static_cast<int8_t>(flags);
  return pos;
}

void AI::Awake() {
  if (Element* manager = engine().Find(GC::GAME_MANAGER)) {
    init_ = manager->Get<GameInitializer>();
    controller_ = manager->Get<GameController>();
  }
}

int AI::ChooseBestMove(int playerTurn) {
  const int s = playerTurn;
  if (IsExpert(s) && init_ && s >= 0 && s < 4 && init_->dice[s]) {
    const int d = init_->dice[s]->diceValue;
    const double started = expertDecisionSeconds ? ThreadSeconds() : 0.0;
    const LudoPosition pos = ReadPosition(*init_, s);
    const int token = ExpertChoice(pos, d, expertSettings);
    // Forced moves and rolls without a move are left out of the timings, as there is nothing to
    // decide.
    if (expertDecisionSeconds && LegalMoves(pos, d).count >= 2)
      expertDecisionSeconds->push_back(ThreadSeconds() - started);
    // The search works on the model; the scene offers its own movable tokens, and those decide.
    if (token >= 0 && init_->marker[s][token] && PlayerActivation::CanMoveLudo(*init_->marker[s][token], d))
      return token;
  }
  return ChooseClassic(playerTurn);
}

bool AI::ReadClassicBoard(ClassicBoard* board) const {
  if (!init_ || !controller_) return false;
  board->players = GameInitializer::NoOfPlayers;
  for (int s = 0; s < 4; ++s) {
    for (int t = 0; t < 4; ++t) {
      const Marker* m = init_->marker[s][t];
      if (!m) return false;
      board->token[s][t] = {m->boxCount, m->temp_boxCount, controller_->playingArea[s][t], m->isOpen, m->markerPassed};
    }
  }
  return true;
}

int AI::ChooseClassic(int playerTurn) {
  const int s = playerTurn;
  ClassicBoard board;
  if (s < 0 || s > 3 || !init_ || !init_->dice[s] || !ReadClassicBoard(&board)) return -1;
  Random* random = engine().services().random;
  // The lambda captures nothing, so the plus can turn it into a plain function pointer; the
  // generator travels as the context. Without a generator, ClassicChoice takes the first
  // candidate.
  auto draw = [](void* context, int n) { return static_cast<Random*>(context)->Range(0, n); };
  return ClassicChoice(board, s, init_->dice[s]->diceValue, random ? +draw : nullptr, random);
}

}  // namespace velmora

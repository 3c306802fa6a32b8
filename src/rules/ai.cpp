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
  _temp_boxCount = -1;
}

int AI::PlainNextQuarter(int quarter) {
  switch (quarter) {
    case 3: return 2;
    case 2: return 1;
    case 1: return 0;
    case 0: return 3;
    default: return quarter;
  }
}

void AI::SimulateStep(int seat, bool seatRule) {
  if (_boxCount == -1) return;
  if (_temp_boxCount == -1) {
    _temp_boxCount = 1;
    return;
  }
  ++_temp_boxCount;
  if (_temp_boxCount == 13) {
    _temp_boxCount = 0;
    _playingArea = seatRule ? Marker::NextQuarter(seat, _playingArea) : PlainNextQuarter(_playingArea);
  }
}

void AI::Simulate(int seat, int token, int steps, bool seatRule) {
  marker = init_->marker[seat][token];
  _temp_boxCount = marker->temp_boxCount;
  _playingArea = controller_->playingArea[seat][token];
  _boxCount = marker->boxCount;
  for (int i = 0; i < steps; ++i) SimulateStep(seat, seatRule);
}

int AI::ChooseBestMove(int playerTurn) {
  const int s = playerTurn;
  if (IsExpert(s) && init_ && s >= 0 && s < 4 && init_->dice[s]) {
    const int d = init_->dice[s]->diceValue;
    const double started = expertDecisionSeconds ? ThreadSeconds() : 0.0;
    const LudoPosition pos = ReadPosition(*init_, s);
    const int token = ExpertChoice(pos, d, expertSettings);
    if (expertDecisionSeconds && LegalMoves(pos, d).count >= 2)
      expertDecisionSeconds->push_back(ThreadSeconds() - started);
    // The search works on the model; the scene offers its own movable tokens, and those decide.
    if (token >= 0 && init_->marker[s][token] && PlayerActivation::CanMoveLudo(*init_->marker[s][token], d))
      return token;
  }
  return ChooseClassic(playerTurn);
}

int AI::ChooseClassic(int playerTurn) {
  const int s = playerTurn;
  if (!init_ || !controller_ || s < 0 || s > 3 || !init_->dice[s]) return -1;
  for (int k = 0; k < 4; ++k)
    if (!init_->marker[s][k]) return -1;
  dice = init_->dice[s];
  const int d = dice->diceValue;
  _diceValue = d;
  const auto& own = init_->marker[s];
  const auto& area = controller_->playingArea;

  // Every rule looks only at the tokens that can move with this roll.
  std::array<bool, 4> movable{};
  int firstMovable = -1;
  for (int k = 0; k < 4; ++k) {
    movable[k] = PlayerActivation::CanMoveLudo(*own[k], d);
    if (movable[k] && firstMovable < 0) firstMovable = k;
  }
  if (firstMovable < 0) return -1;

  auto isOpponent = [&](int j) {
    if (j == s) return false;
    return GameInitializer::NoOfPlayers == GC::TWO_PLAYERS ? j == GC::PLAYER_1 : true;
  };
  Random* random = engine().services().random;
  auto pick = [&](const std::array<int, 4>& from, int n) { return from[random ? random->Range(0, n) : 0]; };

  // 0. All in the yard on a six: any of them.
  if (d == 6) {
    bool anyOpen = false;
    for (Marker* m : own) anyOpen = anyOpen || m->isOpen;
    if (!anyOpen) {
      std::array<int, 4> yard{};
      int n = 0;
      for (int k = 0; k < 4; ++k)
        if (movable[k]) yard[n++] = k;
      return pick(yard, n);
    }
  }

  // 1. Capture: a token whose move ends where an opponent stands.
  for (int j = 0; j < 4; ++j) {
    if (!isOpponent(j)) continue;
    for (int k = 0; k < 4; ++k) {
      if (!movable[k]) continue;
      Simulate(s, k, d, true);
      for (int m = 0; m < 4; ++m) {
        const Marker* prey = init_->marker[j][m];
        if (prey && _temp_boxCount == prey->temp_boxCount && _playingArea == area[j][m]) return k;
      }
    }
  }

  // 2. Escape: an own token that an opponent could reach with a roll of 1 to 5.
  for (int i = 0; i < 4; ++i) {
    if (!isOpponent(i)) continue;
    for (int k = 0; k < 4; ++k) {
      // A token in its yard stands still in the look-ahead and threatens nobody.
      if (!init_->marker[i][k] || init_->marker[i][k]->boxCount == -1) continue;
      Simulate(i, k, 0, false);
      for (int step = 0; step < 5; ++step) {
        SimulateStep(i, false);
        for (int m = 0; m < 4; ++m) {
          if (!movable[m]) continue;
          if (_temp_boxCount == own[m]->temp_boxCount && _playingArea == area[s][m] && _temp_boxCount != 0 &&
              _temp_boxCount != 8)
            return m;
        }
      }
    }
  }

  // 3. Safe square: a move that ends on a start square or an offset-8 square.
  for (int k = 0; k < 4; ++k) {
    if (!movable[k]) continue;
    const Marker& m = *own[k];
    if (!(m.isOpen || (m.boxCount == -1 && d == 6))) continue;
    Simulate(s, k, d, true);
    if (_temp_boxCount == 0 || _temp_boxCount == 8) return k;
  }

  // 4. Exact roll home.
  for (int k = 0; k < 4; ++k)
    if (movable[k] && own[k]->boxCount + d == 56) return k;

  // 5. A new token out of the yard.
  if (d == 6) {
    for (int k = 0; k < 4; ++k)
      if (movable[k] && !own[k]->isOpen && own[k]->boxCount == -1) return k;
  }

  // 6. Any token this seat has brought out itself.
  std::array<int, 4> out{};
  int n = 0;
  for (int k = 0; k < 4; ++k)
    if (movable[k] && d + own[k]->boxCount <= 56 && own[k]->isOpen && !own[k]->markerPassed) out[n++] = k;
  if (n > 0) return pick(out, n);

  return firstMovable;
}

}  // namespace velmora

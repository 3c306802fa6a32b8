// velmora-sim: plays whole matches on the headless backend through the real game-play scene
// and rules, with an autopilot for every seat that plays by taps, and reports the results.
#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/command_line.h"
#include "frontend/register.h"
#include "frontend/scene_table.h"
#include "gameplay/game_initializer.h"
#include "gameplay/match_launch.h"
#include "platform/headless/headless.h"
#include "platform/ui.h"
#include "rules/ai.h"
#include "rules/dice.h"
#include "rules/game_controller.h"
#include "rules/marker.h"
#include "services/database.h"
#include "services/game_constants.h"
#include "model_check.h"

using namespace velmora;

namespace {

constexpr long kRollsBeforeStalled = 20000;
// A match that makes no roll for this many frames is stuck as well.
constexpr long kFramesWithoutRoll = 2000;

struct Options {
  std::string game = "ludo";
  std::string mode = "computer";
  int players = 4;
  long matches = 100;
  uint64_t seed = 1;
  bool json = false;
  // A frame this long lets a roll, a step or a walk-back square finish within one frame.
  float frameSeconds = 1.0f;
  // The computer level of each seat; seat 0's is the autopilot's (and in pass-and-play every
  // seat's autopilot plays its seat's level).
  std::array<std::string, 4> levels{AI::kClassic, AI::kClassic, AI::kClassic, AI::kClassic};
  int depth = ExpertSettings{}.depth;
  bool checkModel = false;
  // Turns the levels one seat on from match to match, so that every level sits in every seat.
  bool rotate = false;
};

const char* kUsage =
    "Usage: velmora-sim --game ludo|snakes --mode computer|local --players 2|3|4 --matches N --seed S [--json]\n"
    "                   [--frame-seconds F] [--ai-seat N=expert|classic]... [--depth D] [--rotate]\n"
    "                   [--check-model]\n"
    "Plays N whole matches through the real game-play scene without a window and prints the results.\n"
    "Seats played by taps are played by an autopilot. The same seed gives the same matches.\n"
    "  --ai-seat N=LEVEL  the computer level of seat N (0-3; 0 is the autopilot), classic or expert\n"
    "  --depth D          moves the Expert level looks ahead (1-4)\n"
    "  --rotate           move the levels one seat on after every match (seats in play only)\n"
    "  --check-model      Ludo: check every move of the scene against the position model\n";

bool ParseLong(const char* text, long lo, long hi, long* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || !*text || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseArgs(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        *error = a + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    long n = 0;
    if (a == "--json") {
      o->json = true;
    } else if (a == "--help" || a == "-h") {
      std::printf("%s", kUsage);
      std::exit(0);
    } else if (a == "--game") {
      const char* v = value();
      if (!v) return false;
      o->game = v;
      if (o->game != "ludo" && o->game != "snakes") return *error = "--game takes ludo or snakes", false;
    } else if (a == "--mode") {
      const char* v = value();
      if (!v) return false;
      o->mode = v;
      if (o->mode != "computer" && o->mode != "local") return *error = "--mode takes computer or local", false;
    } else if (a == "--players") {
      const char* v = value();
      if (!v || !ParseLong(v, 2, 4, &n)) return *error = "--players takes 2, 3 or 4", false;
      o->players = static_cast<int>(n);
    } else if (a == "--matches") {
      const char* v = value();
      if (!v || !ParseLong(v, 1, 1000000000L, &n)) return *error = "--matches takes a whole number of 1 or more", false;
      o->matches = n;
    } else if (a == "--seed") {
      const char* v = value();
      char* end = nullptr;
      if (!v || !*v || *v == '-') return *error = "--seed takes a whole number of 0 or more", false;
      o->seed = std::strtoull(v, &end, 10);
      if (*end) return *error = "--seed takes a whole number of 0 or more", false;
    } else if (a == "--ai-seat") {
      const char* v = value();
      if (!v) return false;
      const std::string text = v;
      const std::string level = text.size() > 2 ? text.substr(2) : std::string();
      if (text.size() < 3 || text[0] < '0' || text[0] > '3' || text[1] != '=' ||
          (level != "expert" && level != "classic"))
        return *error = "--ai-seat takes N=expert or N=classic with a seat N of 0 to 3", false;
      o->levels[text[0] - '0'] = level == "expert" ? AI::kExpert : AI::kClassic;
    } else if (a == "--depth") {
      const char* v = value();
      if (!v || !ParseLong(v, 1, 4, &n)) return *error = "--depth takes 1, 2, 3 or 4", false;
      o->depth = static_cast<int>(n);
    } else if (a == "--rotate") {
      o->rotate = true;
    } else if (a == "--check-model") {
      o->checkModel = true;
    } else if (a == "--frame-seconds") {
      const char* v = value();
      char* end = nullptr;
      if (!v) return false;
      o->frameSeconds = std::strtof(v, &end);
      if (*end || !(o->frameSeconds > 0.0f) || o->frameSeconds > 10.0f)
        return *error = "--frame-seconds takes a number above 0 and up to 10", false;
    } else {
      *error = "unknown option \"" + a + "\"";
      return false;
    }
  }
  return true;
}

// A tap on an element, as the pointer going down on it would deliver it.
bool Tap(Engine& engine, Element& e) {
  if (!engine.Tappable(e)) return false;
  bool took = false;
  for (auto& c : e.components()) {
    if (!c->enabled) continue;
    c->OnTap();
    took = true;
  }
  return took;
}

// Plays the seats that are played by taps: rolls the die when it may be tapped and, when tokens
// are offered, takes the one the computer's rules would take, or else the first offered.
class Autopilot {
 public:
  explicit Autopilot(Engine& engine) : engine_(engine) {}

  void Bind() {
    init_ = GameInitializer::current();
    ai_ = init_ && init_->gameManager ? init_->gameManager->Get<AI>() : nullptr;
  }

  void Act() {
    const int seat = GameController::playerTurn;
    if (!init_ || seat < 0 || seat > 3 || !GameController::IsTappingSeat(seat)) return;
    Dice* die = init_->dice[seat];
    if (!die) return;
    if (die->canClick) {
      Tap(engine_, die->element());
      return;
    }
    if (GameInitializer::IsSnakesAndLadders() || !Is(GameController::GAME_STATE, GameConstants::MARKER_SELECT) ||
        die->rolling())
      return;
    std::array<Marker*, 4> offered{};
    int n = 0;
    for (Marker* m : init_->marker[seat]) {
      if (m->isClicked) return;  // already on its way
      if (m->canClick && m->tapArea() && m->tapArea()->enabled && engine_.Tappable(m->element())) offered[n++] = m;
    }
    if (n == 0) return;
    const int best = ai_ ? ai_->ChooseBestMove(seat) : -1;
    Marker* pick = offered[0];
    for (int i = 0; i < n; ++i)
      if (offered[i]->tokenIndex() == best) pick = offered[i];
    Tap(engine_, pick->element());
  }

 private:
  Engine& engine_;
  GameInitializer* init_ = nullptr;
  AI* ai_ = nullptr;
};

struct Totals {
  long finished = 0, stalled = 0;
  std::array<long, 4> wins{};
  long expertWins = 0, classicWins = 0;
  long rollsInFinished = 0;
};

// The levels of the seats for match `match`: as given, or turned `match` places on among the
// seats in play.
std::array<std::string, 4> LevelsOfMatch(const Options& o, long match) {
  if (!o.rotate) return o.levels;
  std::vector<int> seats;
  for (int seat = 0; seat < 4; ++seat)
    if (o.game == "snakes" ? seat < o.players : SeatInPlay(seat, o.players)) seats.push_back(seat);
  const long n = static_cast<long>(seats.size());
  std::array<std::string, 4> levels = o.levels;
  for (long i = 0; i < n; ++i) levels[seats[(i + match) % n]] = o.levels[seats[i]];
  return levels;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseArgs(argc, argv, &o, &error)) {
    std::fprintf(stderr, "velmora-sim: %s\n\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (o.checkModel && o.game != "ludo") {
    std::fprintf(stderr, "velmora-sim: --check-model is for Ludo only\n\n%s", kUsage);
    return 2;
  }

  ResetProcessWideState();
  HeadlessApp app(o.seed, nullptr, o.frameSeconds);
  Database::Attach(&app.prefs(), &app.credentials());
  RegisterScenes(app.engine());
  // Nobody listens: the simulated player has switched sound and music off.
  Register::isSoundPlaying = false;
  Database::SetMusicStatus("MusicPlayingFalse");
  GameInitializer::requestMainInterstitial = nullptr;

  CommandLine cl;
  cl.playGame = o.game;
  cl.playMode = o.mode;
  cl.playPlayers = o.players;
  cl.playColor = GameConstants::RED;

  Autopilot pilot(app.engine());
  Totals totals;
  ModelCheck check;
  std::vector<double> decisionSeconds;
  AI::expertDecisionSeconds = &decisionSeconds;
  const auto started = std::chrono::steady_clock::now();
  for (long match = 0; match < o.matches; ++match) {
    PrepareMatchFromCommandLine(cl);
    AI::seatLevel = LevelsOfMatch(o, match);
    AI::expertSettings.depth = o.depth;
    app.engine().LoadSceneNow(GameConstants::GAMEPLAY_SCENE);
    pilot.Bind();
    auto modelFault = [&] {
      std::fprintf(stderr, "velmora-sim: match %ld of seed %" PRIu64 ": %s\n", match + 1, o.seed,
                   check.error().c_str());
      return 1;
    };
    if (o.checkModel && (!GameInitializer::current() || !check.StartMatch(*GameInitializer::current(), o.players)))
      return modelFault();
    // The table is on screen for a frame before anybody taps.
    app.Frames(1);
    const long rollsAtStart = Dice::rollsStarted;
    long lastRolls = rollsAtStart, framesSinceRoll = 0;
    bool stalled = false;
    while (GameController::gameRunning) {
      pilot.Act();
      app.Frames(1);
      if (o.checkModel && !check.AfterFrame(*GameInitializer::current())) return modelFault();
      const long rolls = Dice::rollsStarted - rollsAtStart;
      if (Dice::rollsStarted != lastRolls) {
        lastRolls = Dice::rollsStarted;
        framesSinceRoll = 0;
      } else if (++framesSinceRoll > kFramesWithoutRoll) {
        stalled = true;
      }
      if (rolls >= kRollsBeforeStalled) stalled = true;
      if (stalled) break;
    }
    if (stalled) {
      ++totals.stalled;
      GameController::gameRunning = false;
      continue;
    }
    ++totals.finished;
    const int winner = GameController::playerTurn;
    if (o.checkModel && !check.EndMatch(*GameInitializer::current(), winner)) return modelFault();
    if (winner >= 0 && winner < 4) {
      ++totals.wins[winner];
      ++(AI::IsExpert(winner) ? totals.expertWins : totals.classicWins);
    }
    totals.rollsInFinished += Dice::rollsStarted - rollsAtStart;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double rollsMean =
      totals.finished > 0 ? static_cast<double>(totals.rollsInFinished) / static_cast<double>(totals.finished) : 0.0;
  const double perSecond = seconds > 0 ? static_cast<double>(o.matches) / seconds : 0.0;
  AI::expertDecisionSeconds = nullptr;
  // Expert decisions among two or more tokens, in milliseconds of processor time.
  std::sort(decisionSeconds.begin(), decisionSeconds.end());
  auto decisionMs = [&](double q) {
    if (decisionSeconds.empty()) return 0.0;
    const size_t i = std::min(decisionSeconds.size() - 1, static_cast<size_t>(q * static_cast<double>(decisionSeconds.size())));
    return decisionSeconds[i] * 1000.0;
  };
  const double p50 = decisionMs(0.5), p99 = decisionMs(0.99),
               worst = decisionSeconds.empty() ? 0.0 : decisionSeconds.back() * 1000.0;
  std::string levels;
  for (int seat = 0; seat < 4; ++seat)
    levels += std::string(seat ? ", " : "") + "\"" + (o.levels[seat] == AI::kExpert ? "expert" : "classic") + "\"";

  if (o.json) {
    std::printf(
        "{\"game\": \"%s\", \"mode\": \"%s\", \"players\": %d, \"matches\": %ld, \"finished\": %ld, "
        "\"stalled\": %ld, \"wins\": [%ld, %ld, %ld, %ld], \"rolls_mean\": %.3f, \"seconds\": %.3f, "
        "\"matches_per_second\": %.1f, \"levels\": [%s], \"expert_depth\": %d, \"expert_decisions\": %zu, "
        "\"expert_ms_p50\": %.4f, \"expert_ms_p99\": %.4f, \"expert_ms_worst\": %.4f, \"model_moves_checked\": %ld, "
        "\"rotate\": %s, \"expert_wins\": %ld, \"classic_wins\": %ld}\n",
        o.game.c_str(), o.mode.c_str(), o.players, o.matches, totals.finished, totals.stalled, totals.wins[0],
        totals.wins[1], totals.wins[2], totals.wins[3], rollsMean, seconds, perSecond, levels.c_str(), o.depth,
        decisionSeconds.size(), p50, p99, worst, check.moves(), o.rotate ? "true" : "false", totals.expertWins,
        totals.classicWins);
  } else {
    std::printf("game               %s\n", o.game.c_str());
    std::printf("mode               %s\n", o.mode.c_str());
    std::printf("players            %d\n", o.players);
    std::printf("matches            %ld\n", o.matches);
    std::printf("finished           %ld\n", totals.finished);
    std::printf("stalled            %ld\n", totals.stalled);
    std::printf("wins by seat       %ld %ld %ld %ld\n", totals.wins[0], totals.wins[1], totals.wins[2], totals.wins[3]);
    std::printf("rolls per match    %.3f\n", rollsMean);
    std::printf("seconds            %.3f\n", seconds);
    std::printf("matches per second %.1f\n", perSecond);
    std::printf("levels             %s%s\n", levels.c_str(), o.rotate ? ", turned one seat on per match" : "");
    std::printf("wins by level      expert %ld, classic %ld\n", totals.expertWins, totals.classicWins);
    if (!decisionSeconds.empty())
      std::printf("expert decisions   %zu at depth %d: %.3f ms median, %.3f ms p99, %.3f ms worst (CPU)\n",
                  decisionSeconds.size(), o.depth, p50, p99, worst);
    if (o.checkModel) std::printf("model checked      %ld moves, all as predicted\n", check.moves());
  }
  Database::Attach(nullptr, nullptr);
  // Figures that did not reach their reader (a full disk, a closed pipe) are a failed run.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "velmora-sim: could not write the figures\n");
    return 1;
  }
  return 0;
}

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
};

const char* kUsage =
    "Usage: velmora-sim --game ludo|snakes --mode computer|local --players 2|3|4 --matches N --seed S [--json]\n"
    "                   [--frame-seconds F]\n"
    "Plays N whole matches through the real game-play scene without a window and prints the results.\n"
    "Seats played by taps are played by an autopilot. The same seed gives the same matches.\n";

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
  long rollsInFinished = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseArgs(argc, argv, &o, &error)) {
    std::fprintf(stderr, "velmora-sim: %s\n\n%s", error.c_str(), kUsage);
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
  const auto started = std::chrono::steady_clock::now();
  for (long match = 0; match < o.matches; ++match) {
    PrepareMatchFromCommandLine(cl);
    app.engine().LoadSceneNow(GameConstants::GAMEPLAY_SCENE);
    pilot.Bind();
    // The table is on screen for a frame before anybody taps.
    app.Frames(1);
    const long rollsAtStart = Dice::rollsStarted;
    long lastRolls = rollsAtStart, framesSinceRoll = 0;
    bool stalled = false;
    while (GameController::gameRunning) {
      pilot.Act();
      app.Frames(1);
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
    if (winner >= 0 && winner < 4) ++totals.wins[winner];
    totals.rollsInFinished += Dice::rollsStarted - rollsAtStart;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double rollsMean =
      totals.finished > 0 ? static_cast<double>(totals.rollsInFinished) / static_cast<double>(totals.finished) : 0.0;
  const double perSecond = seconds > 0 ? static_cast<double>(o.matches) / seconds : 0.0;

  if (o.json) {
    std::printf(
        "{\"game\": \"%s\", \"mode\": \"%s\", \"players\": %d, \"matches\": %ld, \"finished\": %ld, "
        "\"stalled\": %ld, \"wins\": [%ld, %ld, %ld, %ld], \"rolls_mean\": %.3f, \"seconds\": %.3f, "
        "\"matches_per_second\": %.1f}\n",
        o.game.c_str(), o.mode.c_str(), o.players, o.matches, totals.finished, totals.stalled, totals.wins[0],
        totals.wins[1], totals.wins[2], totals.wins[3], rollsMean, seconds, perSecond);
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
  }
  Database::Attach(nullptr, nullptr);
  return 0;
}

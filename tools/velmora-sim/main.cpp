// velmora-sim: plays whole matches on the headless backend through the real game-play scene
// and rules, with an autopilot for every seat that plays by taps, and reports the results.
#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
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
#include "rules/classic_choice.h"
#include "rules/dice.h"
#include "rules/game_controller.h"
#include "rules/marker.h"
#include "rules/snakes_race.h"
#include "rules/twister.h"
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
  // "best": the token the computer's rules would take; "random": any offered token, the die
  // after a while, and now and then a tap on something that is not offered.
  std::string choice = "best";
  // Plays every match from this seed instead of one drawn from --seed: replays a reported match.
  bool matchSeedGiven = false;
  uint64_t matchSeed = 0;
  // "scene": through the real game-play scene; "model": on the rules alone, with no scene.
  std::string through = "scene";
  // Builds the game-play scene anew for every match instead of putting the one built for the
  // first back to its start: the same matches, slower; the reset is checked against it.
  bool freshScenes = false;
};

const char* kUsage =
    "Usage: velmora-sim --game ludo|snakes --mode computer|local --players 2|3|4 --matches N --seed S [--json]\n"
    "                   [--frame-seconds F] [--ai-seat N=expert|classic]... [--depth D] [--rotate]\n"
    "                   [--check-model] [--choice best|random] [--match-seed M] [--through scene|model]\n"
    "                   [--fresh-scenes]\n"
    "Plays N whole matches through the real game-play scene without a window and prints the results.\n"
    "Seats played by taps are played by an autopilot that taps where the die and tokens are drawn,\n"
    "through the same hit test as the window. The same seed gives the same matches. A stalled match,\n"
    "or one whose tap went astray, prints its seed and its rolls and taps.\n"
    "  --ai-seat N=LEVEL  the computer level of seat N (0-3; 0 is the autopilot), classic or expert\n"
    "  --depth D          moves the Expert level looks ahead (1-4)\n"
    "  --rotate           move the levels one seat on after every match (seats in play only)\n"
    "  --check-model      check every move of the scene against the game's position model\n"
    "  --choice C         best: the token the seat's computer level would take; random: any offered\n"
    "                     token, the die after a random number of frames, now and then a tap on\n"
    "                     something that is not offered\n"
    "  --match-seed M     play every match from seed M (replays a reported match)\n"
    "  --through T        scene (the default): through the real game-play scene; model: on the\n"
    "                     rules alone (the position models of both games), far faster\n"
    "  --fresh-scenes     build the game-play scene anew for every match instead of resetting the\n"
    "                     one built for the first (the same matches, slower)\n";

// Whole numbers in plain digits only: no sign, no spaces.
bool AllDigits(const char* text) {
  if (!text || !*text) return false;
  for (const char* c = text; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

bool ParseLong(const char* text, long lo, long hi, long* out) {
  if (!AllDigits(text)) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseSeed(const char* text, uint64_t* out) {
  if (!AllDigits(text)) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno || *end) return false;
  *out = v;
  return true;
}

bool ParseArgs(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* {
      // The next option is no value: "--seed --json" lacks the seed.
      if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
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
      if (!v || !ParseSeed(v, &o->seed)) return *error = "--seed takes a whole number of 0 or more", false;
    } else if (a == "--match-seed") {
      const char* v = value();
      if (!v || !ParseSeed(v, &o->matchSeed)) return *error = "--match-seed takes a whole number of 0 or more", false;
      o->matchSeedGiven = true;
    } else if (a == "--choice") {
      const char* v = value();
      if (!v) return false;
      o->choice = v;
      if (o->choice != "best" && o->choice != "random") return *error = "--choice takes best or random", false;
    } else if (a == "--through") {
      const char* v = value();
      if (!v) return false;
      o->through = v;
      if (o->through != "scene" && o->through != "model") return *error = "--through takes scene or model", false;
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
    } else if (a == "--fresh-scenes") {
      o->freshScenes = true;
    } else if (a == "--check-model") {
      o->checkModel = true;
    } else if (a == "--frame-seconds") {
      const char* v = value();
      char* end = nullptr;
      if (!v) return false;
      if (!*v || *v == ' ' || *v == '+' || *v == '-') return *error = "--frame-seconds takes a number above 0 and up to 10", false;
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

// What a match did, in order, so that a stalled one can be replayed and turned into a test.
struct Event {
  enum Kind : uint8_t { Roll, Tap, Stray, Astray } kind;
  int8_t seat;
  int8_t value;  // the roll's value
  const Element* element;  // what was tapped
  const Element* taker;    // what took a tap that went astray
};

std::string Describe(const Event& e) {
  char buf[160];
  auto name = [](const Element* el) { return el ? el->name().c_str() : "nothing"; };
  switch (e.kind) {
    case Event::Roll:
      std::snprintf(buf, sizeof buf, "seat %d rolls %d", e.seat + 1, e.value);
      break;
    case Event::Tap:
      std::snprintf(buf, sizeof buf, "tap %s", name(e.element));
      break;
    case Event::Stray:
      std::snprintf(buf, sizeof buf, "stray tap %s (to %s)", name(e.element), name(e.taker));
      break;
    case Event::Astray:
      std::snprintf(buf, sizeof buf, "tap %s went to %s", name(e.element), name(e.taker));
      break;
  }
  return buf;
}

// Plays the seats that are played by taps, with taps where the die and the tokens are drawn.
// Each goes through the hit test: a die or token a finger could not reach is a fault.
class Autopilot {
 public:
  Autopilot(Engine& engine, bool random) : engine_(engine), random_(random) {}

  void Bind(uint64_t seed, std::vector<Event>* log) {
    init_ = GameInitializer::current();
    ai_ = init_ && init_->gameManager ? init_->gameManager->Get<AI>() : nullptr;
    rng_.seed(seed ^ 0x5DEECE66DULL);
    log_ = log;
    wait_ = -1;
    astray_ = 0;
  }

  // Taps that went to something else than the die or token aimed at (and not to another
  // offered token of the same stack).
  long astray() const { return astray_; }

  void Act() {
    const int seat = GameController::playerTurn;
    if (!init_ || seat < 0 || seat > 3 || !GameController::IsTappingSeat(seat)) return;
    Dice* die = init_->dice[seat];
    if (!die) return;
    if (random_ && Draw(0, 40) == 0) StrayTap(seat);
    if (die->canClick) {
      if (random_) {
        // A person takes a moment before tapping the die; now and then a long one.
        if (wait_ < 0) wait_ = Draw(0, 60) == 0 ? Draw(0, 90) : Draw(0, 7);
        if (wait_-- > 0) return;
        wait_ = -1;
      }
      TapAimed(die->element(), nullptr, seat);
      return;
    }
    if (GameInitializer::IsSnakesAndLadders() || !Is(GameController::GAME_STATE, GameConstants::MARKER_SELECT) ||
        die->rolling())
      return;
    std::array<Marker*, 4> offered{};
    int n = 0;
    for (Marker* m : init_->marker[seat]) {
      if (m->isClicked) return;  // already on its way
      if (Offered(*m)) offered[n++] = m;
    }
    if (n == 0) return;
    Marker* pick = offered[0];
    if (random_) {
      pick = offered[Draw(0, n)];
    } else {
      const int best = ai_ ? ai_->ChooseBestMove(seat) : -1;
      for (int i = 0; i < n; ++i)
        if (offered[i]->tokenIndex() == best) pick = offered[i];
    }
    TapAimed(pick->element(), pick, seat);
  }

 private:
  int Draw(int lo, int hiExclusive) { return std::uniform_int_distribution<int>(lo, hiExclusive - 1)(rng_); }

  bool Offered(const Marker& m) const {
    return m.canClick && m.tapArea() && m.tapArea()->enabled && engine_.Tappable(m.element());
  }

  // A tap on `e`, the die or the token `aimed`.
  void TapAimed(Element& e, const Marker* aimed, int seat) {
    const int boxCount = aimed ? aimed->boxCount : 0;
    Element* taker = engine_.TapElement(e);
    if (taker == &e) {
      log_->push_back({Event::Tap, static_cast<int8_t>(seat), 0, &e, nullptr});
      return;
    }
    // A token behind another of the seat's on the same square is tapped through the one on
    // top: the same move.
    Marker* other = taker ? taker->Get<Marker>() : nullptr;
    const bool sameSquare = other && aimed && other->seatIndex() == seat && other->boxCount == boxCount;
    if (!sameSquare) ++astray_;
    log_->push_back({Event::Astray, static_cast<int8_t>(seat), 0, &e, taker});
  }

  // A tap on a die or token that is not offered now: it must change nothing.
  void StrayTap(int seat) {
    Element* e = nullptr;
    const int s = Draw(0, 4);
    if (Draw(0, 3) == 0) {
      if (init_->dice[s] && !(s == seat && init_->dice[s]->canClick)) e = &init_->dice[s]->element();
    } else {
      Marker* m = init_->marker[s][Draw(0, 4)];
      if (m && !(s == seat && Offered(*m))) e = &m->element();
    }
    if (!e) return;
    Element* taker = engine_.TapAt(engine_.ScreenPointOf(*e).value_or(Vec2{-1, -1}));
    log_->push_back({Event::Stray, static_cast<int8_t>(seat), 0, e, taker});
  }

  Engine& engine_;
  bool random_;
  GameInitializer* init_ = nullptr;
  AI* ai_ = nullptr;
  std::mt19937_64 rng_;
  std::vector<Event>* log_ = nullptr;
  int wait_ = -1;
  long astray_ = 0;
};

// A seed of its own for every match, so that one match can be replayed alone.
uint64_t MatchSeed(uint64_t runSeed, long match) {
  uint64_t z = runSeed + 0x9E3779B97F4A7C15ULL * static_cast<uint64_t>(match + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

struct Totals {
  long finished = 0, stalled = 0, astray = 0;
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

// One race on the rules alone, with a die of its own seeded from the match's seed. False when
// it stalled.
bool PlayModelRace(int players, uint64_t seed, int* winner, long* rolls) {
  std::mt19937_64 die(seed);
  std::uniform_int_distribution<int> face(1, 6);
  SnakesRace race = StartRace(players);
  *rolls = 0;
  while (race.winner < 0) {
    if (*rolls >= kRollsBeforeStalled) return false;
    race = Roll(race, face(die));
    ++*rolls;
  }
  *winner = race.winner;
  return true;
}

// One Ludo match on the position model alone, with a die of its own seeded from the match's
// seed: every seat takes the token its computer level would take (or, for the seats played by
// taps with --choice random, any legal one). False when it stalled.
bool PlayModelMatch(const Options& o, uint64_t seed, int* winner, long* rolls) {
  // The numbers of std::mt19937_64, the same for the same seed.
  Twister64 die{Twister64::Unseeded{}}, picks{Twister64::Unseeded{}};
  Twister64::SeedPair(die, seed, picks, seed ^ 0x5DEECE66DULL);
  std::uniform_int_distribution<int> face(1, 6);
  auto draw = [](void* context, int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(*static_cast<Twister64*>(context));
  };
  const bool computer = o.mode == "computer";
  const bool randomTaps = o.choice == "random";
  std::array<bool, 4> tapping{}, expert{};
  for (int seat = 0; seat < 4; ++seat) {
    tapping[seat] = !computer || seat == 0;
    expert[seat] = AI::IsExpert(seat);
  }
  // Each move's outcome is made straight into the one of two slots that does not hold the
  // position it starts from, and is read from there: no copy of the position per move.
  std::array<LudoOutcome, 2> slot{};
  slot[0].next = StartPosition(o.players);
  int now = 0;
  ClassicMemory memory;
  // Told of every move, the chooser keeps each seat's tokens up to date itself.
  ClassicChooser classic;
  classic.Follow(slot[0].next, memory);
  long rolled = 0;
  for (;;) {
    const LudoPosition& pos = slot[now].next;
    if (pos.winner >= 0) break;
    if (rolled >= kRollsBeforeStalled) {
      *rolls = rolled;
      return false;
    }
    const int roll = face(die);
    ++rolled;
    const int seat = pos.toMove;
    // A computer seat's choice is -1 when the roll moves nothing.
    auto choose = [&] {
      int chosen = -1;
      if (expert[seat]) {
        chosen = ExpertChoice(pos, roll, AI::expertSettings);
        if (chosen >= 0 && !CanMove(pos, seat, chosen, roll)) chosen = -1;
      }
      return chosen >= 0 ? chosen : classic.ChooseNext(pos, computer, memory, roll, +draw, &picks);
    };
    int token = -1;
    bool plainTap = false;
    if (!tapping[seat]) {
      token = choose();
    } else if (const unsigned legal = LegalTokens(pos, roll)) {
      // The scene takes a plain choice by itself, before anybody taps: one movable token, or
      // several on one box.
      const int first = __builtin_ctz(legal);
      plainTap = true;
      for (int t = first + 1; t < 4; ++t)
        plainTap = plainTap && (!((legal >> t) & 1) || pos.box[seat][t] == pos.box[seat][first]);
      if (plainTap) {
        token = first;
      } else if (randomTaps) {
        // The n-th of the legal tokens, lowest first.
        unsigned rest = legal;
        for (int n = draw(&picks, __builtin_popcount(legal)); n > 0; --n) rest &= rest - 1;
        token = __builtin_ctz(rest);
      } else {
        token = choose();
      }
    }
    const LudoMove move{static_cast<int8_t>(token), static_cast<int8_t>(roll)};
    if (token >= 0) NoteLegalMove(memory, pos, move, plainTap);
    const LudoOutcome& out = *::new (&slot[now ^ 1]) LudoOutcome(Apply(pos, move));
    if (token >= 0) classic.Moved(out.next, memory, seat, token, out.captured > 0);
    now ^= 1;
  }
  *rolls = rolled;
  *winner = slot[now].next.winner;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseArgs(argc, argv, &o, &error)) {
    std::fprintf(stderr, "velmora-sim: %s\n\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (o.through == "model" && o.checkModel) {
    std::fprintf(stderr, "velmora-sim: --check-model checks the scene: it goes with --through scene\n\n%s", kUsage);
    return 2;
  }

  ResetProcessWideState();
  HeadlessApp app(o.seed, nullptr, o.frameSeconds);
  Database::Attach(&app.prefs(), &app.credentials());
  RegisterScenes(app.engine());
  // Nobody watches either: the arrow over the die stands still.
  app.engine().cosmeticMotion = false;
  // Nobody listens: the simulated player has switched sound and music off.
  Register::isSoundPlaying = false;
  Database::SetMusicStatus("MusicPlayingFalse");
  GameInitializer::requestMainInterstitial = nullptr;

  CommandLine cl;
  cl.playGame = o.game;
  cl.playMode = o.mode;
  cl.playPlayers = o.players;
  cl.playColor = GameConstants::RED;

  // Every match after the first is played on the same scene, put back to its start.
  if (!o.freshScenes) app.engine().KeepSceneForReset(GameConstants::GAMEPLAY_SCENE);
  bool resetRefusalShown = false;

  Autopilot pilot(app.engine(), o.choice == "random");
  Totals totals;
  std::vector<Event> log;
  ModelCheck check;
  SnakesCheck raceCheck;
  const bool snakes = o.game == "snakes";
  std::vector<double> decisionSeconds;
  AI::expertDecisionSeconds = &decisionSeconds;
  const auto started = std::chrono::steady_clock::now();
  for (long match = 0; match < o.matches; ++match) {
    const uint64_t seed = o.matchSeedGiven ? o.matchSeed : MatchSeed(o.seed, match);
    if (o.through == "model") {
      AI::seatLevel = LevelsOfMatch(o, match);
      AI::expertSettings.depth = o.depth;
      int winner = -1;
      long rolls = 0;
      const bool played = o.game == "snakes" ? PlayModelRace(o.players, seed, &winner, &rolls)
                                             : PlayModelMatch(o, seed, &winner, &rolls);
      if (!played) {
        std::fprintf(stderr, "velmora-sim: match %ld stalled on the rules alone (match seed %" PRIu64 ")\n", match, seed);
        ++totals.stalled;
        continue;
      }
      ++totals.finished;
      ++totals.wins[winner];
      ++(AI::IsExpert(winner) ? totals.expertWins : totals.classicWins);
      totals.rollsInFinished += rolls;
      continue;
    }
    app.random().Seed(seed);
    log.clear();
    PrepareMatchFromCommandLine(cl);
    AI::seatLevel = LevelsOfMatch(o, match);
    AI::expertSettings.depth = o.depth;
    std::string whyNotReset;
    if (o.freshScenes || app.engine().activeScene() != GameConstants::GAMEPLAY_SCENE ||
        !app.engine().ResetScene(&whyNotReset)) {
      if (!whyNotReset.empty() && !resetRefusalShown) {
        std::fprintf(stderr, "velmora-sim: the scene is built anew for every match: %s\n", whyNotReset.c_str());
        resetRefusalShown = true;
      }
      app.engine().LoadSceneNow(GameConstants::GAMEPLAY_SCENE);
    }
    pilot.Bind(seed, &log);
    GameInitializer* init = GameInitializer::current();
    auto modelFault = [&] {
      std::fprintf(stderr, "velmora-sim: match %ld of seed %" PRIu64 " (match seed %" PRIu64 "): %s\n", match + 1,
                   o.seed, seed, (snakes ? raceCheck.error() : check.error()).c_str());
      return 1;
    };
    if (o.checkModel && (!GameInitializer::current() ||
                         !(snakes ? raceCheck.StartMatch(*GameInitializer::current(), o.players)
                                  : check.StartMatch(*GameInitializer::current(), o.players))))
      return modelFault();
    // The table is on screen for a frame before anybody taps.
    app.Frames(1);
    const long rollsAtStart = Dice::rollsStarted;
    long lastRolls = rollsAtStart, framesSinceRoll = 0;
    bool stalled = false;
    while (GameController::gameRunning) {
      pilot.Act();
      app.Frames(1);
      if (o.checkModel && !(snakes ? raceCheck.AfterFrame(*GameInitializer::current())
                                   : check.AfterFrame(*GameInitializer::current())))
        return modelFault();
      // While the seat to move has yet to choose its token.
      if (o.checkModel && !snakes && Is(GameController::GAME_STATE, GameConstants::MARKER_SELECT) && init &&
          init->gameManager) {
        const int seat = GameController::playerTurn;
        bool chosen = false;
        for (const Marker* m : init->marker[seat]) chosen = chosen || m->isClicked || m->isMoving;
        ClassicBoard board;
        AI* ai = init->gameManager->Get<AI>();
        if (!chosen && ai && ai->ReadClassicBoard(&board) && !check.CheckClassicBoard(*init, board, o.mode == "computer"))
          return modelFault();
      }
      const long rolls = Dice::rollsStarted - rollsAtStart;
      if (Dice::rollsStarted != lastRolls) {
        for (int s = 0; s < 4; ++s) {
          Dice* d = init ? init->dice[s] : nullptr;
          if (d && d->rollNumber > lastRolls)
            log.push_back({Event::Roll, static_cast<int8_t>(s), static_cast<int8_t>(d->diceValue), nullptr, nullptr});
        }
        lastRolls = Dice::rollsStarted;
        framesSinceRoll = 0;
      } else if (++framesSinceRoll > kFramesWithoutRoll) {
        stalled = true;
      }
      if (rolls >= kRollsBeforeStalled) stalled = true;
      if (stalled) break;
    }
    if (stalled || pilot.astray() > 0) {
      std::fprintf(stderr,
                   "velmora-sim: match %ld %s (state \"%s\", seat %d to move); replay it with\n"
                   "  velmora-sim --game %s --mode %s --players %d --choice %s --frame-seconds %g --matches 1 "
                   "--match-seed %" PRIu64 "\nits rolls and taps:\n",
                   match, stalled ? "stalled" : "had a tap that went astray", GameController::GAME_STATE.c_str(),
                   GameController::playerTurn + 1, o.game.c_str(), o.mode.c_str(), o.players, o.choice.c_str(),
                   static_cast<double>(o.frameSeconds), seed);
      for (const Event& e : log) std::fprintf(stderr, "  %s\n", Describe(e).c_str());
    }
    totals.astray += pilot.astray();
    if (stalled) {
      ++totals.stalled;
      GameController::gameRunning = false;
      continue;
    }
    ++totals.finished;
    const int winner = GameController::playerTurn;
    if (o.checkModel && !(snakes ? raceCheck.EndMatch(*GameInitializer::current(), winner)
                                 : check.EndMatch(*GameInitializer::current(), winner)))
      return modelFault();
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
        "{\"game\": \"%s\", \"mode\": \"%s\", \"players\": %d, \"choice\": \"%s\", \"matches\": %ld, "
        "\"finished\": %ld, \"stalled\": %ld, \"taps_astray\": %ld, \"wins\": [%ld, %ld, %ld, %ld], "
        "\"rolls_mean\": %.3f, \"seconds\": %.3f, "
        "\"matches_per_second\": %.1f, \"levels\": [%s], \"expert_depth\": %d, \"expert_decisions\": %zu, "
        "\"expert_ms_p50\": %.4f, \"expert_ms_p99\": %.4f, \"expert_ms_worst\": %.4f, \"model_moves_checked\": %ld, "
        "\"rotate\": %s, \"expert_wins\": %ld, \"classic_wins\": %ld, \"through\": \"%s\"}\n",
        o.game.c_str(), o.mode.c_str(), o.players, o.choice.c_str(), o.matches, totals.finished, totals.stalled,
        totals.astray, totals.wins[0],
        totals.wins[1], totals.wins[2], totals.wins[3], rollsMean, seconds, perSecond, levels.c_str(), o.depth,
        decisionSeconds.size(), p50, p99, worst, snakes ? raceCheck.moves() : check.moves(), o.rotate ? "true" : "false", totals.expertWins,
        totals.classicWins, o.through.c_str());
  } else {
    std::printf("game               %s\n", o.game.c_str());
    std::printf("mode               %s\n", o.mode.c_str());
    std::printf("players            %d\n", o.players);
    std::printf("choice             %s\n", o.choice.c_str());
    std::printf("through            %s\n", o.through.c_str());
    std::printf("matches            %ld\n", o.matches);
    std::printf("finished           %ld\n", totals.finished);
    std::printf("stalled            %ld\n", totals.stalled);
    std::printf("taps astray        %ld\n", totals.astray);
    std::printf("wins by seat       %ld %ld %ld %ld\n", totals.wins[0], totals.wins[1], totals.wins[2], totals.wins[3]);
    std::printf("rolls per match    %.3f\n", rollsMean);
    std::printf("seconds            %.3f\n", seconds);
    std::printf("matches per second %.1f\n", perSecond);
    std::printf("levels             %s%s\n", levels.c_str(), o.rotate ? ", turned one seat on per match" : "");
    std::printf("wins by level      expert %ld, classic %ld\n", totals.expertWins, totals.classicWins);
    if (!decisionSeconds.empty())
      std::printf("expert decisions   %zu at depth %d: %.3f ms median, %.3f ms p99, %.3f ms worst (CPU)\n",
                  decisionSeconds.size(), o.depth, p50, p99, worst);
    if (o.checkModel && snakes) std::printf("model checked      %ld moves, all as predicted\n", raceCheck.moves());
    if (o.checkModel && !snakes)
      std::printf("model checked      %ld moves, all as predicted; the Classic rules' view of %ld boards\n",
                  check.moves(), check.boardsChecked());
  }
  Database::Attach(nullptr, nullptr);
  // Figures that did not reach their reader (a full disk, a closed pipe) are a failed run.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "velmora-sim: could not write the figures\n");
    return 1;
  }
  return totals.stalled > 0 || totals.astray > 0 ? 1 : 0;
}

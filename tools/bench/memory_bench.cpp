// Resident memory of the desktop app over many scene changes and a long run of play, in the
// real window. Run it under a display:
//   xvfb-run -a -s "-screen 0 1080x1920x24" ./build/bench-memory --scene-changes 1000 --play-minutes 60
// It walks the scenes in turn (a few frames each, a match of the game-play scene among them),
// then plays computer matches with taps where the die and the tokens are drawn, and prints the
// resident size (VmRSS) as it goes: after every 100 scene changes and every minute of play.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "frontend/command_line.h"
#include "frontend/register.h"
#include "frontend/scene_table.h"
#include "gameplay/game_initializer.h"
#include "gameplay/match_launch.h"
#include "platform/engine.h"
#include "platform/house_ads.h"
#include "platform/sdl/sdl_app.h"
#include "platform/store/sodium_credentials.h"
#include "platform/store/sqlite_preferences.h"
#include "platform/ui.h"
#include "rules/dice.h"
#include "rules/game_controller.h"
#include "rules/marker.h"
#include "services/database.h"
#include "services/game_constants.h"

using namespace velmora;

namespace {

// Skips the six characters of the label; atol then passes over the blanks and stops at the unit. A
// line with 204800 kB is printed by the callers as 200.0 MiB. Without such a line the result is
// -1.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// With sceneChanges at 0 the run goes straight to play; with playMinutes at 0 it ends after the
// last scene change.
struct Settings {
  long sceneChanges = 1000;
  int framesPerScene = 8;
  double playMinutes = 0;
  bool randomTaps = false;  // while the scenes change, a tap somewhere now and then
};

// The window's device, except that a random tap on an exit button or a store link neither
// ends the run nor opens a browser.
class BenchDevice : public IDevice {
 public:
  // Only a reference is kept, so the wrapped device must outlive this one.
  explicit BenchDevice(IDevice& inner) : inner_(inner) {}
  int PhysicalMemoryMB() const override { return inner_.PhysicalMemoryMB(); }
  int ScreenWidth() const override { return inner_.ScreenWidth(); }
  int ScreenHeight() const override { return inner_.ScreenHeight(); }
  void SetTargetFrameRate(int fps) override { inner_.SetTargetFrameRate(fps); }
  int TargetFrameRate() const override { return inner_.TargetFrameRate(); }
  void SetResolution(int w, int h, bool full) override { inner_.SetResolution(w, h, full); }
  int RenderWidth() const override { return inner_.RenderWidth(); }
  int RenderHeight() const override { return inner_.RenderHeight(); }
  void SetNeverSleep(bool on) override { inner_.SetNeverSleep(on); }
  void Quit() override {}
  // The driver's own way out: it reaches the real Quit that the override above swallows.
  void EndRun() { inner_.Quit(); }
  bool OpenURL(const std::string&) override { return false; }
  void SetClipboardText(const std::string&) override {}
  bool NetworkReachable() const override { return inner_.NetworkReachable(); }

 private:
  IDevice& inner_;
};

CommandLine MatchLine() {
  CommandLine cl;
  cl.playGame = "ludo";
  cl.playMode = "computer";
  cl.playPlayers = 4;
  cl.playColor = "Red";
  return cl;
}

// Lives across scene loads and drives the run from inside the frame loop.
class Driver : public Component {
 public:
  // The fixed seed repeats the same sequence of draws from run to run.
  Driver(Settings s, BenchDevice* device) : s_(s), device_(device), rng_(7) {}

  void Update(float) override {
    Engine& e = engine();
    if (changes_ < s_.sceneChanges) {
      // About one frame in four gets an input, and about one in thirty of those is the Back key
      // instead of a tap.
      if (s_.randomTaps && Draw(0, 4) == 0) {
        if (Draw(0, 30) == 0) e.PressKey(Key::Back);
        else e.TapAt({static_cast<float>(Draw(0, kCanvasWidth)), static_cast<float>(Draw(0, kCanvasHeight))});
      }
      // With 8 frames per scene, the first seven updates return here and the eighth asks for the
      // next scene.
      if (++frames_ < s_.framesPerScene) return;
      frames_ = 0;
      const auto& names = SceneNames();
      // The count of changes so far picks the scene and wraps round: with five names, change 7
      // takes names[2].
      const std::string& next = names[static_cast<size_t>(changes_) % names.size()];
      // The match is prepared before the load is requested, so the game-play scene starts with one
      // set up.
      if (next == GameConstants::GAMEPLAY_SCENE) PrepareMatchFromCommandLine(MatchLine());
      e.LoadScene(next);
      ++changes_;
      if (changes_ % 100 == 0) std::printf("scene_changes %ld rss_mib %.1f\n", changes_, ResidentKiB() / 1024.0);
      std::fflush(stdout);
      // If play is wanted, nothing ends here and the next update goes on to Play.
      if (changes_ == s_.sceneChanges && s_.playMinutes <= 0) device_->EndRun();
      return;
    }
    Play();
  }

 private:
  void Play() {
    Engine& e = engine();
    // The clock starts at the first call, so the time spent walking the scenes does not count as
    // play.
    if (!playing_) {
      playing_ = true;
      playStart_ = std::chrono::steady_clock::now();
    }
    const double minutes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - playStart_).count() / 60.0;
    // Checked before the end of the run, so that a run of 60 minutes still prints its line for
    // minute 60.
    if (minutes >= nextReport_) {
      std::printf("play_minutes %d matches %ld rss_mib %.1f\n", nextReport_, matches_, ResidentKiB() / 1024.0);
      std::fflush(stdout);
      ++nextReport_;
    }
    if (minutes >= s_.playMinutes) {
      device_->EndRun();
      return;
    }
    GameInitializer* init = GameInitializer::current();
    // True before the first match and again after each one that has ended; either way a new match
    // is started.
    if (!init || !Is(e.activeScene(), GameConstants::GAMEPLAY_SCENE) || !GameController::gameRunning) {
      // A load already asked for is waited out, otherwise every frame until then would request
      // another and count another match.
      if (!e.pendingScene().empty()) return;
      PrepareMatchFromCommandLine(MatchLine());
      e.LoadScene(GameConstants::GAMEPLAY_SCENE);
      ++matches_;
      return;
    }
    // Only seat 0 is played from here; on the other turns the driver just waits.
    if (GameController::playerTurn != 0) return;
    Dice* die = init->dice[0];
    if (!die) return;
    // A turn takes several updates: one taps the die, and a later one, when a token is to be
    // chosen and the die has come to rest, taps a token.
    if (die->canClick) {
      e.TapElement(die->element());
      return;
    }
    if (!Is(GameController::GAME_STATE, GameConstants::MARKER_SELECT) || die->rolling()) return;
    std::vector<Marker*> offered;
    for (Marker* m : init->marker[0]) {
      // One token already clicked means the choice is made, so no second tap is sent.
      if (m->isClicked) return;
      if (m->canClick && m->tapArea() && m->tapArea()->enabled) offered.push_back(m);
    }
    // The empty case must be skipped: size() - 1 is unsigned and would wrap to a huge index.
    if (!offered.empty())
      e.TapElement(offered[std::uniform_int_distribution<size_t>(0, offered.size() - 1)(rng_)]->element());
  }

  // The upper bound is left out, so Draw(0, 4) gives 0 to 3; hiExclusive must be greater than lo.
  int Draw(int lo, int hiExclusive) { return std::uniform_int_distribution<int>(lo, hiExclusive - 1)(rng_); }

  Settings s_;
  BenchDevice* device_;
  std::mt19937 rng_;
  long changes_ = 0, matches_ = 0;
  int frames_ = 0;
  int nextReport_ = 1;
  bool playing_ = false;
  std::chrono::steady_clock::time_point playStart_;
};

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--scene-changes")) s.sceneChanges = std::atol(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--frames-per-scene")) s.framesPerScene = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--play-minutes")) s.playMinutes = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--random-taps")) s.randomTaps = std::atoi(argv[i + 1]) != 0;
    else {
      std::fprintf(stderr,
                   "usage: bench-memory [--scene-changes N] [--frames-per-scene F] [--random-taps 0|1] "
                   "[--play-minutes M]\n");
      return 2;
    }
  }
  std::string dirTemplate = (std::filesystem::temp_directory_path() / "velmora-memory-XXXXXX").string();
  // mkdtemp fills in the name inside dirTemplate and returns a pointer to it, so the string must
  // stay unchanged until the folder is removed at the end.
  const char* dir = mkdtemp(dirTemplate.data());
  if (!dir) {
    std::perror("mkdtemp");
    return 1;
  }
  // Stays 1 if the platform cannot be opened; otherwise the result of the run replaces it.
  int code = 1;
  {
    // The inner block destroys the stores and the platform before the folder holding their files
    // is deleted.
    StoreOpenReport report;
    auto prefs = SqlitePreferencesStore::Open(std::filesystem::path(dir) / "preferences.db", &report);
    SodiumCredentialStore credentials(*prefs, dir);
    Database::Attach(prefs.get(), &credentials);
    SdlOptions so;
    so.assetDir = VELMORA_SOURCE_ASSET_DIR;
    // Sound is silent unless the environment names an audio driver.
    so.silent = std::getenv("SDL_AUDIODRIVER") == nullptr;
    so.cacheDir = std::string(dir) + "/cache";
    SdlStartError err;
    auto sdl = OpenSdlPlatform(so, &err);
    if (!sdl) {
      std::fprintf(stderr, "%s\n", err.message.c_str());
    } else {
      SystemClock clock;
      Random random(7);
      Services services;
      services.prefs = prefs.get();
      services.credentials = &credentials;
      services.audio = &sdl->audio();
      services.clock = &clock;
      // The game and the driver share this wrapper, so a Quit from the game is ignored while
      // EndRun still works.
      BenchDevice device(sdl->device());
      services.device = &device;
      services.random = &random;
      HouseAds ads(&device);
      services.ads = &ads;
      Engine engine(services);
      // The ads and the engine need each other: the ads go into the services first, and get the
      // engine once it exists.
      ads.Attach(&engine);
      RegisterScenes(engine);
      engine.LoadSceneNow(kSplashScene);
      Element* root = engine.CreateRoot("MemoryBenchDriver");
      // The root must survive scene loads, since the driver on it is what requests them.
      root->KeepAlive();
      root->Add<Driver>(s, &device);
      std::printf("start rss_mib %.1f\n", ResidentKiB() / 1024.0);
      code = sdl->Run(engine);
      std::printf("end rss_mib %.1f\n", ResidentKiB() / 1024.0);
    }
    // Detached while both stores still exist, so Database is not left pointing at destroyed
    // objects.
    Database::Attach(nullptr, nullptr);
  }
  std::filesystem::remove_all(dir);
  return code;
}

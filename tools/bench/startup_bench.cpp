// Start-up and frame-cost figures for the desktop app, next to a bare SDL window on the same
// machine. Run it under a display:
//   xvfb-run -a -s "-screen 0 1080x1920x24" ./build/bench-startup [runs] [other-velmora]
// Prints medians (and the slowest run) of several runs, each round alternating the programs:
//   first frame: process start (spawn) -> first presented frame, for the app and the bare window
//                (and another build of the app, an earlier one say, warm and cold beside it)
//   splash: main-thread CPU per frame while the splash animates
//   idle: share of one core the whole process uses on a screen where nothing moves, with the
//         music playing and with it switched off
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "bench_run.h"

using bench::Median;
using bench::Run;
using bench::RunResult;

namespace {

// Switches the music off in a data folder the app has made, as the player's switch does: the
// saved value the app reads at start.
bool SwitchMusicOff(const std::string& db) {
  sqlite3* h = nullptr;
  bool ok = sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(h,
                         "INSERT OR REPLACE INTO preferences(key, kind, text_value, int_value) "
                         "VALUES ('velmoraMusicStatus', 1, 'MusicPlayingFalse', NULL)",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(h);
  if (!ok) std::fprintf(stderr, "bench-startup: could not switch the music off in %s\n", db.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
  std::vector<char> dirBuf(pattern.begin(), pattern.end());
  dirBuf.push_back('\0');
  char* dir = mkdtemp(dirBuf.data());
  if (!dir) return 1;
  std::string data = std::string(dir) + "/data";

  // Warm: the picture cache of an earlier run is there. Cold: a first start in a new folder.
  const std::string other = argc > 2 ? argv[2] : "";
  const std::string otherData = std::string(dir) + "/other";
  std::vector<double> app, cold, bare, otherWarm, otherCold;
  Run({VELMORA_BIN, "--data-dir", data, "--frames", "1"});
  Run({VELMORA_BIN, "--data-dir", data, "--frames", "1"});  // the second start has the first frame's list
  if (!other.empty()) Run({other, "--data-dir", otherData, "--frames", "1"});
  for (int i = 0; i < runs; ++i) {
    bare.push_back(Run({BARE_BIN}).firstFrame);
    app.push_back(Run({VELMORA_BIN, "--data-dir", data, "--frames", "1"}).firstFrame);
    std::string fresh = std::string(dir) + "/cold" + std::to_string(i);
    cold.push_back(Run({VELMORA_BIN, "--data-dir", fresh, "--frames", "1"}).firstFrame);
    if (other.empty()) continue;
    bare.push_back(Run({BARE_BIN}).firstFrame);
    otherWarm.push_back(Run({other, "--data-dir", otherData, "--frames", "1"}).firstFrame);
    otherCold.push_back(Run({other, "--data-dir", fresh + "-other", "--frames", "1"}).firstFrame);
  }
  // The idle menu with its music, and with the music switched off (then nothing sounds, and
  // the sound device is closed); a minute each after it settles, in a run not counting frames.
  // (BENCH_IDLE_SECONDS shortens a trial run; the figures want the full minute.)
  const char* idleAsked = std::getenv("BENCH_IDLE_SECONDS");
  const std::string idleSeconds = idleAsked && *idleAsked ? idleAsked : "65";
  const std::string quiet = std::string(dir) + "/quiet";
  Run({VELMORA_BIN, "--data-dir", quiet, "--frames", "1"});
  const bool switchedOff = SwitchMusicOff(quiet + "/preferences.db");
  struct Idle {
    std::vector<double> share, wakeups;
  } withMusic, withoutMusic;
  std::vector<double> splashCpu;
  for (int i = 0; i < std::max(3, runs / 2); ++i) {
    RunResult s = Run({VELMORA_BIN, "--data-dir", data, "--frames", "170"});  // the splash hands over at 3 s
    if (s.figures.count("cpu_ms_per_frame")) splashCpu.push_back(s.figures["cpu_ms_per_frame"]);
    for (auto [folder, into] : {std::pair{data, &withMusic}, std::pair{quiet, &withoutMusic}}) {
      if (into == &withoutMusic && !switchedOff) continue;
      RunResult idle = Run({VELMORA_BIN, "--data-dir", folder, "--scene", "Start Menu"}, {{"VELMORA_BENCH_SECONDS", idleSeconds}});
      if (idle.figures.count("settled_core_share")) into->share.push_back(idle.figures["settled_core_share"]);
      if (idle.figures.count("settled_wakeups_per_s")) into->wakeups.push_back(idle.figures["settled_wakeups_per_s"]);
    }
  }
  double a = Median(app), c = Median(cold), b = Median(bare);
  auto slowest = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
  std::printf("first frame, median of %d runs: app warm %.1f ms, app cold %.1f ms, bare SDL window %.1f ms; "
              "ratios %.2f warm (target <= 1.3), %.2f cold (target <= 1.6)\n",
              runs, a * 1000, c * 1000, b * 1000, b > 0 ? a / b : 0.0, b > 0 ? c / b : 0.0);
  std::printf("  slowest run: app warm %.1f ms, app cold %.1f ms, bare %.1f ms\n", slowest(app) * 1000,
              slowest(cold) * 1000, slowest(bare) * 1000);
  if (!other.empty()) {
    const double ow = Median(otherWarm), oc = Median(otherCold);
    std::printf("other build, median of %d runs: warm %.1f ms, cold %.1f ms; ratios %.2f warm, %.2f cold "
                "(slowest %.1f and %.1f ms)\n",
                runs, ow * 1000, oc * 1000, b > 0 ? ow / b : 0.0, b > 0 ? oc / b : 0.0, slowest(otherWarm) * 1000,
                slowest(otherCold) * 1000);
  }
  std::printf("splash, main-thread CPU per frame, median: %.3f ms (target < 1 ms)\n", Median(splashCpu));
  for (auto [what, idle] : {std::pair{"music playing", &withMusic}, std::pair{"music off", &withoutMusic}}) {
    if (idle->share.empty()) continue;
    std::printf("idle start menu, %s, over %.0f s, whole process, median share of one core: %.3f %% "
                "(target <= 0.1 %%; highest %.3f %%), %.2f loop wake-ups a second\n",
                what, std::atof(idleSeconds.c_str()) - 5, Median(idle->share) * 100, slowest(idle->share) * 100, Median(idle->wakeups));
  }
  std::string cleanup = std::string("rm -rf '") + dir + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}

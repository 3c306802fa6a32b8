// Start-up and frame-cost figures for the desktop app, next to a bare SDL window on the same
// machine. Run it under a display (xvfb-run -a -s "-screen 0 1080x1920x24" ./build/bench-startup).
// Prints medians of several runs:
//   first frame: process start (spawn) -> first presented frame, for the app and the bare window
//   splash: main-thread CPU per frame while the splash animates
//   idle: share of one core the whole process uses on a screen where nothing moves
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_run.h"

using bench::Median;
using bench::Run;
using bench::RunResult;

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
  std::vector<char> dirBuf(pattern.begin(), pattern.end());
  dirBuf.push_back('\0');
  char* dir = mkdtemp(dirBuf.data());
  if (!dir) return 1;
  std::string data = std::string(dir) + "/data";

  // Warm: the picture cache of an earlier run is there. Cold: a first start in a new folder.
  std::vector<double> app, cold, bare;
  Run({VELMORA_BIN, "--data-dir", data, "--frames", "1"});
  for (int i = 0; i < runs; ++i) {
    bare.push_back(Run({BARE_BIN}).firstFrame);
    app.push_back(Run({VELMORA_BIN, "--data-dir", data, "--frames", "1"}).firstFrame);
    std::string fresh = std::string(dir) + "/cold" + std::to_string(i);
    cold.push_back(Run({VELMORA_BIN, "--data-dir", fresh, "--frames", "1"}).firstFrame);
  }
  std::vector<double> splashCpu, idleShare, idleWakeups;
  for (int i = 0; i < std::max(3, runs / 2); ++i) {
    RunResult s = Run({VELMORA_BIN, "--data-dir", data, "--frames", "170"});  // the splash hands over at 3 s
    if (s.figures.count("cpu_ms_per_frame")) splashCpu.push_back(s.figures["cpu_ms_per_frame"]);
    // An idle screen for half a minute after it settles, in a run that is not counting frames.
    RunResult idle = Run({VELMORA_BIN, "--data-dir", data, "--scene", "Start Menu"}, {{"VELMORA_BENCH_SECONDS", "35"}});
    if (idle.figures.count("settled_core_share")) idleShare.push_back(idle.figures["settled_core_share"]);
    if (idle.figures.count("settled_wakeups_per_s")) idleWakeups.push_back(idle.figures["settled_wakeups_per_s"]);
  }
  double a = Median(app), c = Median(cold), b = Median(bare);
  std::printf("first frame, median of %d runs: app warm %.1f ms, app cold %.1f ms, bare SDL window %.1f ms; "
              "ratios %.2f warm (target <= 1.3), %.2f cold (target <= 1.6)\n",
              runs, a * 1000, c * 1000, b * 1000, b > 0 ? a / b : 0.0, b > 0 ? c / b : 0.0);
  std::printf("splash, main-thread CPU per frame, median: %.3f ms (target < 1 ms)\n", Median(splashCpu));
  std::printf("idle start menu over 30 s, whole process, median share of one core: %.3f %% (target <= 0.1 %%), "
              "%.2f wake-ups a second\n",
              Median(idleShare) * 100, Median(idleWakeups));
  std::string cleanup = std::string("rm -rf '") + dir + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}

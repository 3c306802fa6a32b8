// What a frame costs in the game's main states, next to bare SDL loops on the same machine,
// in alternating rounds so that a busy machine weighs on every line alike. Run it under a
// display: xvfb-run -a -s "-screen 0 1080x1920x24" ./build/bench-frames [rounds] [seconds] [other-velmora] [only]
// (`only`: run just the states whose names contain it, "start menu" say; "-" for no other build.)
// Prints, per state, the medians over the rounds of: the share of one core the whole process
// used, the main thread's frame work (p50 and p99 of wall time from a frame's start to its
// present), presents per loop wake-up, presents a second, and the core time per present.
// The whole process includes the threads of a software GPU (Mesa's llvmpipe rasterizes on
// every core); "main %" is the share of the main thread alone, "whole %" the share of presents
// drawn whole rather than only where they changed (a bare loop draws every frame whole).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_run.h"

using bench::Median;
using bench::Run;

namespace {

struct State {
  const char* name;
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<double> share{}, main{}, p50{}, p99{}, presents{}, fps{}, whole{}, wakeups{};
  std::vector<double> effects{}, effectP50{}, effectP99{};
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string seconds = argc > 2 ? argv[2] : "20";
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-frames-XXXXXX").string();
  std::vector<char> dirBuf(pattern.begin(), pattern.end());
  dirBuf.push_back('\0');
  char* dir = mkdtemp(dirBuf.data());
  if (!dir) return 1;
  const std::string data = std::string(dir) + "/data";
  const std::string app = VELMORA_BIN, bare = BARE_LOOP_BIN;
  const std::vector<std::string> ludo = {app, "--data-dir", data, "--play", "ludo", "--mode", "computer",
                                         "--players", "4", "--color", "Red"};
  const std::vector<std::string> snakes = {app, "--data-dir", data, "--play", "snakes", "--mode", "computer",
                                           "--players", "4", "--color", "Red"};
  std::vector<State> states = {
      {"bare loop: clear, copy, present", {bare, "present", seconds}, {}},
      {"bare loop: the same, 518 x 921 window", {bare, "present", seconds, "small"}, {}},
      {"bare loop: 67 textured quads", {bare, "quads", seconds}, {}},
      {"idle start menu", {app, "--data-dir", data, "--scene", "Start Menu"}, {}},
      {"Ludo board waiting for a tap", ludo, {}},
      {"Ludo board waiting, whole frames", ludo, {{"VELMORA_FULL_FRAMES", "1"}}},
      {"Ludo computer match on the move", ludo, {{"VELMORA_DEMO_PLAYER", "1"}}},
      {"Snakes and Ladders match on the move", snakes, {{"VELMORA_DEMO_PLAYER", "1"}}},
  };
  // Another build of the game (an earlier one, say) runs the idle menu, the board and the match
  // beside this one, with a data folder of its own.
  if (argc > 3 && std::string(argv[3]) != "-") {
    const std::string otherData = std::string(dir) + "/other";
    std::vector<std::string> other = ludo;
    other[0] = argv[3];
    other[2] = otherData;
    Run({argv[3], "--data-dir", otherData, "--frames", "1"});
    states.push_back({"other build: idle start menu", {argv[3], "--data-dir", otherData, "--scene", "Start Menu"}, {}});
    states.push_back({"other build: Ludo board waiting", other, {}});
    states.push_back({"other build: Ludo computer match", other, {{"VELMORA_DEMO_PLAYER", "1"}}});
  }
  if (argc > 4) {
    const std::string only = argv[4];
    std::erase_if(states, [&](const State& s) { return std::string(s.name).find(only) == std::string::npos; });
  }
  Run({app, "--data-dir", data, "--frames", "1"});  // warm the picture cache
  for (int r = 0; r < rounds; ++r) {
    for (State& s : states) {
      auto env = s.env;
      env.emplace_back("VELMORA_BENCH_SECONDS", seconds);
      bench::RunResult out = Run(s.argv, env);
      auto take = [&](const char* key, std::vector<double>& into) {
        if (out.figures.count(key)) into.push_back(out.figures[key]);
      };
      take("settled_core_share", s.share);
      take("settled_main_thread_share", s.main);
      take("settled_frame_work_ms_p50", s.p50);
      take("settled_frame_work_ms_p99", s.p99);
      take("settled_presents_per_frame", s.presents);
      take("settled_presents_per_s", s.fps);
      take("settled_whole_present_share", s.whole);
      take("settled_wakeups_per_s", s.wakeups);
      take("settled_effects", s.effects);
      take("settled_effect_delay_ms_p50", s.effectP50);
      take("settled_effect_delay_ms_p99", s.effectP99);
    }
  }
  // "x bare" is against the bare loop in a window of the game's size; "x small" against the
  // same loop in the smaller window earlier figures were measured against (0 when left out).
  auto shareOf = [&](const char* name) {
    for (const State& s : states)
      if (std::string(s.name) == name) return Median(s.share);
    return 0.0;
  };
  const double floor = shareOf("bare loop: clear, copy, present"), small = shareOf("bare loop: the same, 518 x 921 window");
  std::printf("%-40s %8s %7s %7s %7s %9s %9s %9s %9s %11s %8s %8s\n", "state (medians of rounds)", "core %", "x bare",
              "x small", "main %", "work p50", "work p99", "presents", "frames/s", "core ms/fr", "whole %", "wakes/s");
  for (State& s : states) {
    const double share = Median(s.share), fps = Median(s.fps);
    // A bare loop draws every frame whole; a build that does not say prints no share.
    char whole[16] = "n/a";
    if (!s.whole.empty()) std::snprintf(whole, sizeof whole, "%.1f", Median(s.whole) * 100);
    else if (s.argv[0] == bare) std::snprintf(whole, sizeof whole, "100.0");
    // Loop wake-ups a second: a bare loop wakes for every frame.
    char wakes[16] = "n/a";
    if (!s.wakeups.empty()) std::snprintf(wakes, sizeof wakes, "%.2f", Median(s.wakeups));
    else if (s.argv[0] == bare) std::snprintf(wakes, sizeof wakes, "%.1f", fps);
    std::printf("%-40s %8.3f %7.2f %7.2f %7.2f %7.2fms %7.2fms %9.3f %9.1f %11.2f %8s %8s\n", s.name, share * 100,
                floor > 0 ? share / floor : 0.0, small > 0 ? share / small : 0.0, Median(s.main) * 100,
                Median(s.p50), Median(s.p99), Median(s.presents), fps, fps > 0 ? share * 1000 / fps : 0.0, whole,
                wakes);
  }
  // Where effects sounded: from a sound's request to the mix of the first buffer that carries it.
  for (const State& s : states)
    if (!s.effects.empty())
      std::printf("effects, %s: %.0f a run; request to mix p50 %.2f ms, p99 %.2f ms (medians of rounds)\n", s.name,
                  Median(s.effects), Median(s.effectP50), Median(s.effectP99));
  std::printf("(%d rounds of %s s each; figures cover each run after its first 5 s)\n", rounds, seconds.c_str());
  std::string cleanup = std::string("rm -rf '") + dir + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}

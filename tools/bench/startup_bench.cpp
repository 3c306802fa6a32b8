// Start-up and frame-cost figures for the desktop app, next to a bare SDL window on the same
// machine. Run it under a display (xvfb-run -a -s "-screen 0 1080x1920x24" ./build/bench-startup).
// Prints medians of several runs:
//   first frame: process start (spawn) -> first presented frame, for the app and the bare window
//   splash: main-thread CPU per frame while the splash animates
//   idle: share of one core the whole process uses on a screen where nothing moves
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct RunResult {
  double firstFrame = -1;  // seconds from spawn to the "first_frame" line
  std::map<std::string, double> figures;
};

RunResult Run(const std::vector<std::string>& argv) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  setenv("VELMORA_BENCH", "1", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  pid_t pid;
  auto start = Clock::now();
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) {
    std::perror("spawn");
    return {};
  }
  close(pipefd[1]);
  RunResult r;
  std::string buffer;
  char chunk[512];
  ssize_t n;
  while ((n = read(pipefd[0], chunk, sizeof chunk)) > 0) {
    buffer.append(chunk, static_cast<size_t>(n));
    if (r.firstFrame < 0 && buffer.find("first_frame") != std::string::npos)
      r.firstFrame = std::chrono::duration<double>(Clock::now() - start).count();
  }
  close(pipefd[0]);
  int status;
  waitpid(pid, &status, 0);
  std::istringstream lines(buffer);
  std::string key;
  double value;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    if (in >> key >> value) r.figures[key] = value;
  }
  return r;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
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

  std::vector<double> app, bare;
  for (int i = 0; i < runs; ++i) {
    bare.push_back(Run({BARE_BIN}).firstFrame);
    app.push_back(Run({VELMORA_BIN, "--data-dir", data, "--frames", "1"}).firstFrame);
  }
  std::vector<double> splashCpu, idleShare;
  for (int i = 0; i < std::max(3, runs / 2); ++i) {
    RunResult s = Run({VELMORA_BIN, "--data-dir", data, "--frames", "170"});  // the splash hands over at 3 s
    if (s.figures.count("cpu_ms_per_frame")) splashCpu.push_back(s.figures["cpu_ms_per_frame"]);
    RunResult idle = Run({VELMORA_BIN, "--data-dir", data, "--scene", "Login", "--frames", "360"});
    if (idle.figures.count("process_core_share")) idleShare.push_back(idle.figures["process_core_share"]);
  }
  double a = Median(app), b = Median(bare);
  std::printf("first frame, median of %d runs: app %.1f ms, bare SDL window %.1f ms, ratio %.2f (target <= 1.5)\n",
              runs, a * 1000, b * 1000, b > 0 ? a / b : 0.0);
  std::printf("splash, main-thread CPU per frame, median: %.3f ms (target < 1 ms)\n", Median(splashCpu));
  std::printf("idle screen, whole process, median share of one core: %.2f %% (target < 2 %%)\n",
              Median(idleShare) * 100);
  std::string cleanup = std::string("rm -rf '") + dir + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}

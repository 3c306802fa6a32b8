/*
 * Starts a program with its standard output on a pipe, reads that output until it closes, and
 * turns it into figures by key. The time of the first frame is taken while reading; the figures
 * are parsed once the program has exited. The child inherits this process's environment, so Run
 * changes that for the moment of the spawn and puts the caller's extra variables back afterwards.
 * Median then condenses the figures of several runs.
 */
#pragma once
// Shared by the benchmarks: spawn a program, read the "key value" lines it prints, take medians.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

struct RunResult {
  double firstFrame = -1;  // seconds from spawn to the "first_frame" line
  // A key printed twice keeps its last value.
  std::map<std::string, double> figures;
};

// Runs argv with VELMORA_BENCH=1 and the extra environment `env` (NAME=value each).
inline RunResult Run(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env = {}) {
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
  // The last argument 0 leaves an audio driver already chosen in the environment alone.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::vector<std::pair<std::string, std::string>> saved;
  for (auto& [k, v] : env) {
    const char* old = std::getenv(k.c_str());
    // The marker value tells a variable that was not set from one set to an empty string, so the
    // first can be unset again.
    saved.emplace_back(k, old ? old : "\x01");
    setenv(k.c_str(), v.c_str(), 1);
  }
  pid_t pid;
  auto start = Clock::now();
  int spawned = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  for (auto& [k, v] : saved) {
    if (v == "\x01") unsetenv(k.c_str());
    else setenv(k.c_str(), v.c_str(), 1);
  }
  // The parent's write end must be closed, or the read loop would never see the end of the output.
  close(pipefd[1]);
  if (spawned != 0) {
    std::perror("spawn");
    close(pipefd[0]);
    return {};
  }
  RunResult r;
  std::string buffer;
  char chunk[512];
  ssize_t n;
  while ((n = read(pipefd[0], chunk, sizeof chunk)) > 0) {
    buffer.append(chunk, static_cast<size_t>(n));
    // The whole buffer is searched, since the word may arrive split over two reads.
    if (r.firstFrame < 0 && buffer.find("first_frame") != std::string::npos)
      r.firstFrame = std::chrono::duration<double>(Clock::now() - start).count();
  }
  close(pipefd[0]);
  int status;
  waitpid(pid, &status, 0);
  std::istringstream lines(buffer);
  std::string line, key;
  double value;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    // A line counts only if a number follows its first word: "settled_wall_s 15.0" is stored,
    // "first_frame" alone is not.
    if (in >> key >> value) r.figures[key] = value;
  }
  return r;
}

// Takes a copy, so sorting leaves the caller's order as it was. An even count averages the middle
// two: 1, 2, 3, 10 gives 2.5. No values give -1.
inline double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace bench

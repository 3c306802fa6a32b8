#pragma once
// velmora-load as the tests run it: a process of its own with its output in a temporary
// folder, waited for with a time limit, its figures read from the JSON it prints.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/harness.h"

namespace velmora::test {

struct LoadRun {
  int code = -1;  // exit code, or -signal
  double seconds = 0;
  std::string out, err;
  json figures;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LoadProcess {
 public:
  explicit LoadProcess(std::vector<std::string> args) {
    out_ = dir_.path() + "/out";
    err_ = dir_.path() + "/err";
    std::vector<std::string> argv_s = {VELMORA_LOAD_BIN};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    begun_ = std::chrono::steady_clock::now();
    pid_ = ::fork();
    if (pid_ == 0) {
      // The bots go with the test program, however it ends.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      FILE* o = std::freopen(out_.c_str(), "w", stdout);
      FILE* e = std::freopen(err_.c_str(), "w", stderr);
      (void)o;
      (void)e;
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~LoadProcess() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Whether it still runs.
  bool Running() {
    if (pid_ <= 0 || ended_) return false;
    ended_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
    return !ended_;
  }
  // Asks the run to end now (as Ctrl-C does).
  void Interrupt() {
    if (pid_ > 0 && !ended_) ::kill(pid_, SIGINT);
  }
  // Waits for the end (SIGKILL after `limit`, which fails the run).
  LoadRun Wait(std::chrono::seconds limit) {
    LoadRun r;
    int status = status_;
    while (!ended_) {
      pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (std::chrono::steady_clock::now() - begun_ > limit) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun_).count();
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    r.out = Slurp(out_);
    r.err = Slurp(err_);
    r.figures = json::parse(r.out, nullptr, false);
    return r;
  }

 private:
  TempDir dir_;
  std::string out_, err_;
  pid_t pid_ = -1;
  bool ended_ = false;  // reaped by Running()
  int status_ = 0;
  std::chrono::steady_clock::time_point begun_;
};

inline std::string Describe(const LoadRun& r) {
  return "exit " + std::to_string(r.code) + " after " + std::to_string(r.seconds) + " s\n" + r.out + "\n" + r.err;
}

}  // namespace velmora::test

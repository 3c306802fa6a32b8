// Sign-ins and ledger writes per second on one velmora-server over loopback, with N clients
// at once, on the embedded store or on a private PostgreSQL cluster:
//   bench-server [--engine sqlite|postgres|both] [--clients N] [--seconds S]
// Prints the rate and the median and 99th-percentile latency of each.
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "server/bench/timed_calls.h"
#include "tests/server/harness.h"

using namespace velmora::test;

namespace {

using velmora::bench::TimeCalls;
using Figures = velmora::bench::CallFigures;

void Print(const char* engine, const char* what, int clients, const Figures& f) {
  std::printf("%-8s %-14s clients %3d: %8.1f /s  median %7.2f ms  p99 %7.2f ms  (%zu calls, %zu failed)\n", engine,
              what, clients, f.per_second, f.median_ms, f.p99_ms, f.count, f.failures);
  // Shows each result as soon as it is measured, even when the output goes to a pipe or file.
  std::fflush(stdout);
}

// Starts a server of its own and registers one account per connection, untimed, then times
// sign-ins and ledger writes over those same connections.
void Bench(const std::string& engine, int clients, double seconds) {
  StoreSpec store(engine);
  std::vector<std::string> args = store.Args();
  // Every client signs in over and over from one address; the default limits, 5 a minute for an
  // account and 20 for an address, would turn nearly all calls into refusals.
  for (const char* a : {"--login-limit-account", "1000000", "--login-limit-address", "1000000"}) args.push_back(a);
  ServerProcess server(args);

  std::vector<std::unique_ptr<Client>> conns;
  std::vector<std::string> users;
  for (int i = 0; i < clients; ++i) {
    conns.push_back(std::make_unique<Client>(server.port()));
    conns.back()->Hello();
    users.push_back("bench" + std::to_string(i));
    json a = conns.back()->Call({{"type", "register"}, {"username", users.back()}, {"password", "bench-password"},
                                 {"displayName", "Bench"}, {"country", "Chile"}});
    // Both measurements need these accounts, so a failed registration ends the run instead of
    // giving false figures.
    if (Outcome(a) != "ok") throw std::runtime_error("register failed: " + a.dump());
  }

  // Thread i uses only connection i and user i, so no lock is needed; an answer other than ok
  // counts as failed but is timed all the same.
  Figures signin = TimeCalls(clients, seconds, [&](int i, int) {
    json a = conns[i]->Call({{"type", "login"}, {"username", users[i]}, {"password", "bench-password"}});
    return Outcome(a) == "ok";
  });
  Print(engine.c_str(), "sign-ins", clients, signin);

  // Client and call number make each key new within the run (client 3, call 7: bench-3-7), so no
  // debit repeats the key of another.
  Figures ledger = TimeCalls(clients, seconds, [&](int i, int n) {
    json a = conns[i]->Call({{"type", "wallet_debit"},
                             {"key", "bench-" + std::to_string(i) + "-" + std::to_string(n)},
                             {"amount", 1},
                             {"reason", "stake"}});
    return Outcome(a) == "ok";
  });
  Print(engine.c_str(), "ledger writes", clients, ledger);
  conns.clear();
  server.Stop();
}

}  // namespace

int main(int argc, char** argv) {
  std::string engine = "both";
  int clients = 16;
  double seconds = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--engine") engine = argv[i + 1];
    else if (a == "--clients") clients = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--seconds") seconds = std::max(1.0, std::atof(argv[i + 1]));
    else {
      std::fprintf(stderr, "usage: bench-server [--engine sqlite|postgres|both] [--clients N] [--seconds S]\n");
      return 2;
    }
  }
  std::printf("velmora-server on loopback, %u hardware threads\n", std::thread::hardware_concurrency());
  // The engines are measured one after the other, so neither takes processor time from the other.
  for (const char* e : {"sqlite", "postgres"}) {
    if (engine == "both" || engine == e) Bench(e, clients, seconds);
  }
  return 0;
}

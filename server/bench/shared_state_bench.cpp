// The calls of the shared state against a private redis-server on loopback, from N threads at
// once, with the rate and the median and 99th-percentile latency of each: the figures behind
// the capacity model in docs/deploy.md.
//   bench-shared-state [--threads N] [--seconds S]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "server/bench/timed_calls.h"
#include "server/instance_bus.h"
#include "server/shared_state_redis.h"
#include "tests/server/redis_harness.h"

using namespace velmora;

namespace {

// A call that does not throw succeeded.
template <class Step>
void Measure(const char* what, int threads_n, double seconds, Step step) {
  bench::CallFigures f = bench::TimeCalls(threads_n, seconds, [&](int i, int n) {
    step(i, n);
    return true;
  });
  if (f.count == 0) return;
  std::printf("%-36s %9.0f /s   median %6.3f ms   p99 %6.3f ms   (%zu calls, %zu failed)\n", what, f.per_second,
              f.median_ms, f.p99_ms, f.count, f.failures);
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 8;
  double seconds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--threads") threads = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--seconds") seconds = std::max(0.5, std::atof(argv[i + 1]));
  }
  test::RedisServer redis;
  server::SharedState s = server::RedisSharedState(redis.url(), "bench");
  std::printf("redis-server on loopback, %d threads, %.1f s each\n", threads, seconds);
  auto name = [](const char* p, int i, int n) { return std::string(p) + std::to_string(i) + "-" + std::to_string(n); };

  Measure("queue Join + Leave", threads, seconds, [&](int i, int n) {
    std::string a = name("a", i, n);
    s.queues->Join("2_PLAYER_MCH_100", {a, "bench", n});
    s.queues->Leave(a);
  });
  Measure("queue Join (4 of them) + TakeGroup", threads, seconds, [&](int i, int n) {
    std::string room = "4_PLAYER_MCH_" + std::to_string(i);
    for (int k = 0; k < 4; ++k) s.queues->Join(room, {name("t", i, n * 4 + k), "bench", n});
    if (s.queues->TakeGroup(room, 4).size() != 4) throw std::runtime_error("short group");
  });
  const std::string event(180, 'e');  // about the size of a roll or a move
  Measure("log Append", threads, seconds, [&](int i, int n) { s.logs->Append(name("m", i, n / 200), event); });
  s.leases->Acquire("match:fenced", "bench", 60000);
  Measure("log AppendHeld (fenced)", threads, seconds,
          [&](int i, int n) { s.logs->AppendHeld(name("f", i, n / 200), event, "match:fenced", "bench"); });
  for (int k = 0; k < 200; ++k) s.logs->Append("replay", event);
  Measure("log Read of 200 events", threads, seconds, [&](int, int) {
    if (s.logs->Read("replay").size() != 200) throw std::runtime_error("short log");
  });
  for (int i = 0; i < threads; ++i) s.leases->Acquire(name("l", i, 0), "bench", 60000);
  Measure("lease Renew", threads, seconds, [&](int i, int) { s.leases->Renew(name("l", i, 0), "bench", 60000); });
  // The take-over scan of every instance, once a second: it costs the leases that ran out,
  // not the matches held.
  for (int k = 0; k < 10000; ++k) s.leases->Acquire(name("match:held", k, 0), "bench", 600000);
  for (int k = 0; k < 3; ++k) {
    s.leases->Acquire(name("match:gone", k, 0), "bench", 1);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Measure("expired-lease scan (10,000 held, 3 ran out)", threads, seconds, [&](int, int) {
    if (s.leases->Expired(256).size() != 3) throw std::runtime_error("the scan missed a lease");
  });
  // What the keeper of each instance does: one renewal of every lease it holds, a third of a
  // lease apart, and one survey of the leases that ran out, with every holder's renewals, a
  // second apart.
  std::vector<std::vector<std::string>> held(threads);
  for (int i = 0; i < threads; ++i) {
    for (int k = 0; k < 1000; ++k) {
      held[i].push_back(name("match:mine", i, k));
      s.leases->Acquire(held[i].back(), name("holder", i, 0), 600000);
    }
  }
  Measure("renewal of all (1,000 leases held)", threads, seconds, [&](int i, int) {
    if (!s.leases->RenewAll(held[i], name("holder", i, 0), 600000, nullptr).empty()) {
      throw std::runtime_error("a held lease was lost");
    }
  });
  const std::string survey = "lapsed-lease survey (" + std::to_string(10 + threads) + ",000 held, 3 ran out)";
  Measure(survey.c_str(), threads, seconds, [&](int, int) {
    if (s.leases->Lapsed(256).lapsed.size() != 3) throw std::runtime_error("the survey missed a lease");
  });

  auto bus = server::RedisInstanceBus(redis.url(), "bench", {}, {});
  bus->Listen("listener");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Measure("bus ToPlayer (one listener)", threads, seconds, [&](int, int) { bus->ToPlayer("listener", event); });
  return 0;
}

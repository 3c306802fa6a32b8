#pragma once
// The timing loop of the service's benchmarks: a call made over and over from N threads at
// once for a while, with its rate and the median and 99th percentile of its latency.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace velmora::bench {

struct CallFigures {
  double per_second = 0, median_ms = 0, p99_ms = 0;
  size_t count = 0, failures = 0;
};

// Runs `step(thread index, n)` on every thread for `seconds`, timing each call. A call fails
// when it throws or returns false; failed calls are timed too.
template <class Step>
CallFigures TimeCalls(int threads_n, double seconds, Step step) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::vector<double>> latencies(threads_n);
  std::atomic<size_t> failures{0};
  std::atomic<int> ready{0};
  auto start = Clock::now();
  auto until = start + std::chrono::duration<double>(seconds);
  std::vector<std::thread> threads;
  for (int i = 0; i < threads_n; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready < threads_n) std::this_thread::yield();
      for (int n = 0; Clock::now() < until; ++n) {
        auto t0 = Clock::now();
        bool ok = false;
        try {
          ok = step(i, n);
        } catch (const std::exception&) {
        }
        if (!ok) ++failures;
        latencies[i].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    });
  }
  for (auto& t : threads) t.join();
  double took = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  CallFigures f;
  f.count = all.size();
  f.failures = failures;
  if (!all.empty()) {
    f.per_second = static_cast<double>(all.size()) / took;
    f.median_ms = all[all.size() / 2];
    f.p99_ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  }
  return f;
}

}  // namespace velmora::bench

/*
 * Admits or delays an attempt by the times kept under each of its names, all under one mutex;
 * `now` is in seconds.
 */
#include "server/rate_limiter.h"

#include <algorithm>
#include <iterator>

namespace velmora::server {

constexpr int64_t kWindow = 60;

int64_t RateLimiter::Attempt(const std::vector<Budget>& budgets, int64_t now) {
  std::lock_guard lock(mutex_);
  if (now - last_sweep_ >= kWindow) {
    // Names with nothing in the window are forgotten, so the table stays small.
    for (auto it = attempts_.begin(); it != attempts_.end();) {
      it = (it->second.empty() || it->second.back() <= now - kWindow) ? attempts_.erase(it) : std::next(it);
    }
    last_sweep_ = now;
  }
  int64_t wait = 0;
  for (const Budget& b : budgets) {
    std::deque<int64_t>& times = attempts_[b.name];
    while (!times.empty() && times.front() <= now - kWindow) times.pop_front();
    if (static_cast<int>(times.size()) >= b.limit) {
      // The limit-th newest time must expire first. With limit 2, times 10, 20, 30 and now 40,
      // that is 20, so the wait is 40 seconds.
      wait = std::max(wait, std::max<int64_t>(1, times[times.size() - static_cast<size_t>(b.limit)] + kWindow - now));
    }
  }
  if (wait > 0) return wait;
  // Recorded only after every name had room.
  for (const Budget& b : budgets) attempts_[b.name].push_back(now);
  return 0;
}

}  // namespace velmora::server

#pragma once
// Counts attempts per name in a sliding minute. Lives in the memory of one server process.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::server {

class RateLimiter {
 public:
  struct Budget {
    std::string name;
    int limit;  // attempts within 60 seconds
  };
  // Records an attempt under every name unless one of them has used up its limit within the
  // last 60 seconds; then returns the seconds until that name has room again and records
  // nothing. Returns 0 when the attempt may go ahead.
  int64_t Attempt(const std::vector<Budget>& budgets, int64_t now);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<int64_t>> attempts_;
  int64_t last_sweep_ = 0;
};

}  // namespace velmora::server

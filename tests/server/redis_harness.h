#pragma once
// A private redis-server for the tests: a temporary folder, a free loopback port, no
// persistence. It goes with the test program however the program ends (it is started from
// the thread that runs the tests, and dies with it), and its folder is removed by a watchdog.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

class RedisServer {
 public:
  // Starts redis-server with `extra` options (say {"--requirepass", "…"}) and waits until it
  // answers.
  explicit RedisServer(std::vector<std::string> extra = {});
  ~RedisServer();
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;

  int port() const { return port_; }
  std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

  // SIGKILL and wait: Redis is gone, with everything it held.
  void Kill();
  // Starts it again on the same port (after Kill).
  void Restart();
  // SIGSTOP / SIGCONT: Redis hangs with its connections open, then goes on.
  void Pause();
  void Resume();

 private:
  bool Launch(int port);
  std::string dir_;
  std::vector<std::string> extra_;
  int port_ = 0;
  pid_t pid_ = -1;
  int watchdog_fd_ = -1;
};

// A loopback relay in front of a Redis whose answers can be held back: a Redis that is slow
// to reply (a machine under load), not gone. What the clients send goes on at once; what
// Redis answers reaches them `Delay` later, in order.
class SlowRedisLink {
 public:
  explicit SlowRedisLink(int redis_port);
  ~SlowRedisLink();
  SlowRedisLink(const SlowRedisLink&) = delete;
  SlowRedisLink& operator=(const SlowRedisLink&) = delete;

  std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
  // From now on every answer that comes from Redis is held back this long.
  void Delay(std::chrono::milliseconds d) { delay_ms_ = d.count(); }

 private:
  void Accept();
  void Relay(int client);

  int redis_port_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<int64_t> delay_ms_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::thread> relays_;
  std::thread acceptor_;
};

}  // namespace velmora::test

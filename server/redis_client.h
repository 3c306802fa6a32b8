#pragma once
// A small synchronous Redis client: a pool of connections shared by every thread, each call
// bounded by a time limit from its start to its reply. A connection that fails is dropped
// and the next call opens a fresh one, so the client comes back by itself when Redis does.
// Every failure (no connection, a timeout, an error reply) throws SharedStateError with a
// message that names the server, never the password.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/shared_state.h"

struct redisContext;

namespace velmora::server {

// Where Redis is: redis://HOST[:PORT][/DB].
struct RedisAddress {
  std::string host;
  int port = 6379;
  int db = 0;
  std::string Describe() const;  // "HOST:PORT" (with "/DB" when not 0)
};

// A name for CLIENT SETNAME, which takes no spaces or odd characters.
std::string RedisClientName(const std::string& prefix, const std::string& instance);

// Parses a Redis URL; empty `error` on success. A password is not accepted in the URL (it
// would show in the process list): it comes from RedisClientOptions::password.
RedisAddress ParseRedisUrl(const std::string& url, std::string& error);

struct RedisClientOptions {
  std::chrono::milliseconds timeout{1000};  // for each call, connecting included
  int max_connections = 32;
  std::string password;     // AUTH after connecting when not empty
  std::string client_name;  // CLIENT SETNAME, so an operator sees who is who
};

// A reply as plain values. Error replies never become a RedisValue: they throw.
struct RedisValue {
  enum class Kind { kNil, kString, kInteger, kArray, kStatus };
  Kind kind = Kind::kNil;
  std::string str;  // kString, kStatus
  int64_t integer = 0;
  std::vector<RedisValue> items;
  bool nil() const { return kind == Kind::kNil; }
};

// An error reply of Redis itself (the command reached it and was refused).
class RedisReplyError : public SharedStateError {
 public:
  using SharedStateError::SharedStateError;
};

// A Lua script run by its digest, sent whole when Redis does not know it (after a restart).
class RedisScript {
 public:
  explicit RedisScript(std::string text);
  const std::string& text() const { return text_; }
  const std::string& sha1() const { return sha1_; }

 private:
  std::string text_;
  std::string sha1_;
};

class RedisClient {
 public:
  RedisClient(RedisAddress address, RedisClientOptions options);
  ~RedisClient();
  RedisClient(const RedisClient&) = delete;
  RedisClient& operator=(const RedisClient&) = delete;

  RedisValue Command(const std::vector<std::string>& args);
  RedisValue Eval(const RedisScript& script, const std::vector<std::string>& keys,
                  const std::vector<std::string>& args);
  const RedisAddress& address() const { return address_; }

 private:
  using Clock = std::chrono::steady_clock;
  redisContext* Borrow(Clock::time_point deadline);
  void Give(redisContext* c, bool healthy);
  redisContext* Connect(Clock::time_point deadline);
  RedisValue Send(redisContext* c, const std::vector<std::string>& args, Clock::time_point deadline);
  [[noreturn]] void Fail(const std::string& what) const;

  RedisAddress address_;
  RedisClientOptions options_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<redisContext*> idle_;
  int open_ = 0;
};

}  // namespace velmora::server

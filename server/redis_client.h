#pragma once
// A small synchronous Redis client: a pool of connections shared by every thread. A Redis
// that is slow is waited for: a reply later than `timeout` is still a reply, and only a
// connection that fails or a Redis silent for `silence` counts as Redis gone. A Redis that
// is starting (LOADING its data) or busy with a long script (BUSY) has not carried the
// command out: it is asked again until it answers or the call's `silence` has passed. A
// connection that fails is dropped and the next call opens a fresh one, so the client comes
// back by itself when Redis does. Every failure (no connection, a silent Redis, an error
// reply) throws SharedStateError with a message that names the server, never the password.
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
  std::chrono::milliseconds timeout{1000};  // to connect; a reply later than this is slow
  std::chrono::milliseconds silence{3000};  // a call with no answer for this long: Redis is gone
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
  RedisReplyError(const std::string& what, std::string reply) : SharedStateError(what), reply_(std::move(reply)) {}
  const std::string& reply() const { return reply_; }  // Redis's own words

 private:
  std::string reply_;
};

// Whether an error reply says Redis cannot carry out anything just now (it is loading its
// data, running a long script, has lost its primary) rather than refusing this command.
bool RedisIsAway(const std::string& error_reply);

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
  RedisValue Send(redisContext* c, const std::vector<std::string>& args);
  // One call on a pooled connection, asked again while Redis is away (LOADING, BUSY).
  RedisValue Call(std::vector<std::string>& argv, const RedisScript* script);
  [[noreturn]] void Fail(const std::string& what) const;

  RedisAddress address_;
  RedisClientOptions options_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<redisContext*> idle_;
  int open_ = 0;
};

}  // namespace velmora::server

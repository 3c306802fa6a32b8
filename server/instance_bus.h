#pragma once
// Messages between the instances of one game service that share a Redis. Each instance
// listens on a channel of its own and on one channel for each player connected to it, so a
// match held by one instance reaches a player connected to another without knowing where the
// player is, and a request for a match goes straight to the instance that holds it.
//
// Delivery is at most once: what is sent while the receiver is away from Redis is lost. The
// protocol makes that safe: a request carries its turn, so sending it again is harmless, and
// a client that missed a message asks for the match's state.
#include <functional>
#include <memory>
#include <string>

#include "server/shared_state_redis.h"

namespace velmora::server {

class InstanceBus {
 public:
  struct Handlers {
    // A message for this instance. Called on the bus's own thread: hand long work elsewhere.
    std::function<void(const std::string& message)> instance;
    // A message for a player connected here, on the same thread.
    std::function<void(const std::string& account_id, const std::string& message)> player;
    // The bus has begun (true) or stopped (false) listening, on the same thread.
    std::function<void(bool listening)> connection;
  };

  virtual ~InstanceBus() = default;
  virtual const std::string& instance() const = 0;
  // Sends to the instance named; false when no instance of that name listens. Throws
  // SharedStateError when Redis cannot be reached.
  virtual bool ToInstance(const std::string& instance, const std::string& message) = 0;
  // Sends to every instance the player is connected to; how many got it (0: none).
  virtual int ToPlayer(const std::string& account_id, const std::string& message) = 0;
  // How many instances listen for the player (0: it is connected nowhere).
  virtual int Listeners(const std::string& account_id) = 0;
  // Starts and stops listening for a player connected here; counted, so two connections of
  // one player listen until both have gone.
  virtual void Listen(const std::string& account_id) = 0;
  virtual void Unlisten(const std::string& account_id) = 0;
  // Whether the bus listens right now (false while Redis is away; it comes back by itself).
  virtual bool Connected() const = 0;
};

// The bus of the instance `instance_name` on the Redis at `url`. Its listening thread starts
// at once and keeps trying while Redis is away. Throws SharedStateError for a bad URL.
std::unique_ptr<InstanceBus> RedisInstanceBus(const std::string& url, const std::string& instance_name,
                                              const RedisSharedStateOptions& options, InstanceBus::Handlers handlers);

}  // namespace velmora::server

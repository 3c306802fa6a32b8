#pragma once
// The shared state of many instances of the game service, kept in one Redis (a single server,
// or the primary of a replicated pair; not a Redis Cluster: a queue's scripts touch keys
// they learn while they run).
//
// Keys (all under "velmora:"):
//   queue:<room>   list of the account ids waiting in the room, oldest first
//   queue-room     hash account id -> the room it waits in
//   queue-ticket   hash account id -> its ticket (JSON)
//   log:<match>    stream of the match's events, one field "e" each
//   lease:<name>   text holding the holder's name, with the lease's time to live
//   lease-deadlines  sorted set of lease names by deadline (Redis's milliseconds; 0 once
//                  released), kept by the same scripts that take, renew and give up leases
//   lease-holders  hash lease name -> its last holder ("" once released), kept alike
//   lease-renewals hash holder -> how many renewals of its leases it has made
#include <chrono>
#include <string>

#include "server/redis_client.h"
#include "server/shared_state.h"

namespace velmora::server {

struct RedisSharedStateOptions {
  std::chrono::milliseconds timeout{1000};  // to connect; a reply later than this is slow
  std::chrono::milliseconds silence{3000};  // no answer for this long: Redis is gone
  int max_connections = 32;
  std::string password;  // from the environment (VELMORA_REDIS_PASSWORD), never from the URL
};

// Throws SharedStateError for a URL that does not parse. Connections open on first use, so
// an instance may start while Redis is away and come up with it.
SharedState RedisSharedState(const std::string& url, const std::string& instance_name,
                             const RedisSharedStateOptions& options = {});

}  // namespace velmora::server

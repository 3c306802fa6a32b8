#pragma once
// The requests of one connection, handled one at a time: the table from request to
// handler, the hello and sign-in gates, and the turning of answers into frames. It knows
// nothing of sockets, so the same handling serves plain and TLS connections, tests and the
// fuzzer; the coin-room requests join the table later.
#include <memory>
#include <string>
#include <string_view>

#include "server/accounts.h"
#include "server/ledger.h"
#include "server/rewards.h"

namespace velmora::server {

// The way back to a connection for messages the server sends of its own accord (a match
// running on its own strand pushes its moves through it). Safe from any thread; does
// nothing once the connection has gone.
class Peer {
 public:
  virtual ~Peer() = default;
  virtual void Push(std::string frame) = 0;
};

// What the service knows about one connection. Only the connection's own request in
// progress reads or writes it.
struct ConnectionState {
  std::string address;
  bool greeted = false;
  SignedIn who;
  std::weak_ptr<Peer> peer;
};

struct Reply {
  std::string frame;
  bool close = false;
};

class Service {
 public:
  Service(Store& store, ServiceConfig config);

  // Blocks on the store and on password hashing: call it away from the network threads.
  Reply HandleFrame(ConnectionState& state, std::string_view frame);
  Reply Handle(ConnectionState& state, const Envelope& request);

  Accounts& accounts() { return accounts_; }
  const ServiceConfig& config() const { return config_; }

 private:
  Answer Dispatch(ConnectionState& state, const Envelope& request);

  ServiceConfig config_;
  Accounts accounts_;
  Ledger ledger_;
  Rewards rewards_;
};

}  // namespace velmora::server

#pragma once
// The requests of one connection, handled one at a time: the table from request to
// handler, the hello and sign-in gates, and the turning of answers into frames. It knows
// nothing of sockets, so the same handling serves plain and TLS connections, tests and the
// fuzzer; the coin-room requests join the table later.
#include <string>
#include <string_view>

#include "server/accounts.h"
#include "server/ledger.h"
#include "server/rewards.h"

namespace velmora::server {

// What the service knows about one connection. Only the connection's own request in
// progress reads or writes it.
struct ConnectionState {
  std::string address;
  bool greeted = false;
  SignedIn who;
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

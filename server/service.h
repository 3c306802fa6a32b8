#pragma once
// The requests of one connection, handled one at a time: the table from request to
// handler, the hello and sign-in gates, and the turning of answers into frames. It knows
// nothing of sockets, so the same handling serves plain and TLS connections, tests and the
// fuzzer.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/accounts.h"
#include "server/ledger.h"
#include "server/match_hub.h"
#include "server/peer.h"
#include "server/rewards.h"
#include "server/shared_state.h"

namespace velmora::server {

// What the service knows about one connection. Only the connection's own request in
// progress reads or writes it.
struct ConnectionState {
  std::string address;
  bool greeted = false;
  SignedIn who;
  std::weak_ptr<Peer> peer;
  // Work a handler leaves to run once its answer is on the way (set and taken by Handle).
  std::function<void()> after;
};

struct Reply {
  std::string frame;
  bool close = false;
  // Runs after the frame has been handed to the connection, away from the network threads;
  // what it pushes comes after the answer.
  std::function<void()> after;
};

class Service {
 public:
  Service(Store& store, ServiceConfig config, SharedState shared = LocalSharedState());

  // Blocks on the store and on password hashing: call it away from the network threads.
  Reply HandleFrame(ConnectionState& state, std::string_view frame);
  Reply Handle(ConnectionState& state, const Envelope& request);
  // The connection has closed; no request of it is in progress any more.
  void Closed(ConnectionState& state);

  Accounts& accounts() { return accounts_; }
  MatchHub& hub() { return hub_; }
  const ServiceConfig& config() const { return config_; }

 private:
  Answer Dispatch(ConnectionState& state, const Envelope& request);

  ServiceConfig config_;
  Accounts accounts_;
  Ledger ledger_;
  Rewards rewards_;
  MatchHub hub_;
};

}  // namespace velmora::server

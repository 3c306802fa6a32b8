/*
 * Turns each request frame into one answer frame and keeps the connection's state in step.
 * HandleFrame parses, Handle catches what a handler throws, and Dispatch leads the request through
 * the gates in order: hello, the requests that sign in, then a session that is still valid.
 * Handlers can leave later work in ConnectionState::after, which Handle moves into the Reply so
 * that it runs behind the answer.
 */
#include "server/service.h"

#include <cstdio>
#include <ctime>

namespace velmora::server {
namespace {

// Joins several lambdas into one callable for std::visit; the using line puts their call operators
// into one overload set.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// On an error the envelope's keys are written over a.fields, so extra fields, such as the version
// in a refused hello, go out beside them but cannot replace them.
std::string Frame(int64_t re, const Answer& a) {
  if (a.ok()) return OkFrame(re, a.fields);
  nlohmann::json o = a.fields;
  o["type"] = "error";
  o["re"] = re;
  o["code"] = a.code;
  o["message"] = a.message.empty() ? DefaultMessage(a.code) : a.message;
  return o.dump();
}

}  // namespace

int64_t ServiceConfig::Now() const { return static_cast<int64_t>(std::time(nullptr)) + clock_offset; }

// The parts are given the member config_, not the parameter, because Rewards keeps a reference to
// it. config_ is declared first and so is ready before them.
Service::Service(Store& store, ServiceConfig config, SharedState shared)
    : config_(config),
      accounts_(store, config_),
      ledger_(store, config_),
      rewards_(store, config_),
      hub_(store, config_, std::move(shared)) {}

void Service::Closed(ConnectionState& state) {
  if (!state.who.empty()) hub_.Closed(state.who.account_id, state.peer);
}

Reply Service::HandleFrame(ConnectionState& state, std::string_view frame) {
  auto parsed = ParseRequest(frame);
  if (auto* failure = std::get_if<Failure>(&parsed)) return {ErrorFrame(*failure), failure->close, {}};
  return Handle(state, std::get<Envelope>(parsed));
}

Reply Service::Handle(ConnectionState& state, const Envelope& request) {
  Answer a;
  try {
    a = Dispatch(state, request);
  } catch (const std::exception& e) {
    // The store rolled back; the request may be sent again.
    std::fprintf(stderr, "velmora-server: %s failed: %s\n", request.type.c_str(), e.what());
    a = Answer::Error(code::kInternal);
    // Work the handler left before it threw belongs to a success that is not being reported, so it
    // must not run.
    state.after = nullptr;
  }
  return {Frame(request.id, a), a.close, std::move(state.after)};
}

Answer Service::Dispatch(ConnectionState& state, const Envelope& request) {
  if (auto* hello = std::get_if<Hello>(&request.body)) {
    if (hello->version != kProtocolVersion) {
      Answer a = Answer::Error(code::kVersion);
      a.fields["version"] = kProtocolVersion;
      a.close = true;
      return a;
    }
    state.greeted = true;
    return Answer::Ok({{"version", kProtocolVersion}, {"server", std::string("velmora-server ") + VELMORA_VERSION}});
  }
  if (!state.greeted) return Answer::Error(code::kHelloFirst);

  // Requests that need no session.
  SignedIn& who = state.who;
  // The handler fills `fresh`, and only a success is copied into `who`, so a failed attempt leaves
  // an earlier sign-in on this connection as it was.
  auto sign_in = [&](auto&& run) {
    SignedIn fresh;
    Answer a = run(fresh);
    if (a.ok()) {
      who = fresh;
      hub_.OnSignedIn(who.account_id, state.peer, state.after);
    }
    return a;
  };
  if (auto* r = std::get_if<Register>(&request.body)) {
    return sign_in([&](SignedIn& w) { return accounts_.Register(*r, w); });
  }
  if (auto* r = std::get_if<Login>(&request.body)) {
    return sign_in([&](SignedIn& w) { return accounts_.Login(*r, state.address, w); });
  }
  if (auto* r = std::get_if<Resume>(&request.body)) {
    return sign_in([&](SignedIn& w) { return accounts_.Resume(*r, w); });
  }
  if (auto* r = std::get_if<ResetPassword>(&request.body)) {
    return sign_in([&](SignedIn& w) { return accounts_.ResetPassword(*r, state.address, w); });
  }

  // Everything else acts for the signed-in player, whose session may have ended elsewhere.
  if (who.empty()) return Answer::Error(code::kNotSignedIn);
  if (!accounts_.StillValid(who)) {
    // Cleared so that the next request stops at the check above with kNotSignedIn, until the
    // connection signs in again.
    who = {};
    return Answer::Error(code::kSessionInvalid);
  }
  // A lambda that names the exact type wins over the generic one. The generic one completes the
  // visit for the types answered above; it also means that a new request type without a lambda
  // here still compiles and is answered with kUnknownType.
  return std::visit(Overloaded{
                        [&](const Logout&) { return accounts_.Logout(who); },
                        [&](const GetAccount&) { return accounts_.Get(who); },
                        [&](const UpdateProfile& r) { return accounts_.UpdateProfile(r, who); },
                        [&](const WalletDebit& r) { return ledger_.Debit(r, who); },
                        [&](const WalletHistory& r) { return ledger_.History(r, who); },
                        [&](const RewardsStatus& r) { return rewards_.Status(r, who); },
                        [&](const RewardClaim& r) { return rewards_.Claim(r, who); },
                        [&](const QueueJoin& r) { return hub_.Join(r, who, state.peer, state.after); },
                        [&](const QueueLeave&) { return hub_.LeaveQueue(who); },
                        [&](const MatchRoll& r) { return hub_.Roll(r, who); },
                        [&](const MatchMove& r) { return hub_.Move(r, who); },
                        [&](const MatchChat& r) { return hub_.Chat(r, who); },
                        [&](const MatchLeave& r) { return hub_.Leave(r, who); },
                        [&](const MatchState& r) { return hub_.State(r, who); },
                        [&](const auto&) { return Answer::Error(code::kUnknownType); },
                    },
                    request.body);
}

}  // namespace velmora::server

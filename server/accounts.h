#pragma once
// Registration, log-in, sessions, profiles and password resets.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "server/answer.h"
#include "server/protocol.h"
#include "server/rate_limiter.h"
#include "server/storage.h"

namespace velmora::server {

// Who is signed in on a connection.
struct SignedIn {
  std::string account_id;
  std::string session_hash;
  // When the store last said the session was alive (the steady clock's milliseconds; 0 never),
  // and how many sessions this instance had ended by then.
  int64_t checked_ms = 0;
  uint64_t checked_ends = 0;
  bool empty() const { return account_id.empty(); }
};

// A connection's session is read from the store again when its last reading is this old, or
// as soon as this instance ends any session (a log-out, a reset). A session ended by another
// instance, or by its expiry, is thus noticed within this time, and a stream of requests
// reads the store once a second rather than once each.
constexpr int64_t kSessionRecheckMs = 1000;

nlohmann::json AccountJson(const AccountRecord& account);

// A session lives `session_ttl` seconds from its last use. Its stored expiry is not written at
// every request but moved once it lags by this step (a minute; half the lifetime when that is
// shorter), so a session ends between one step before and exactly `session_ttl` after its real
// last use, and a signed-in request only reads the store.
constexpr int64_t SessionWriteStep(int64_t session_ttl) { return session_ttl >= 120 ? 60 : session_ttl / 2; }

class Accounts {
 public:
  Accounts(Store& store, const ServiceConfig& config) : store_(store), config_(config) {}

  // Each of these answers with `session` and `account` and fills `who` on success.
  Answer Register(const velmora::server::Register& r, SignedIn& who);
  Answer Login(const velmora::server::Login& r, const std::string& address, SignedIn& who);
  Answer Resume(const velmora::server::Resume& r, SignedIn& who);
  Answer ResetPassword(const velmora::server::ResetPassword& r, const std::string& address, SignedIn& who);

  Answer Logout(SignedIn& who);
  // Whether the session of `who` is still alive (log-out elsewhere, a reset and expiry end it;
  // see kSessionRecheckMs).
  bool StillValid(SignedIn& who);
  Answer Get(const SignedIn& who);
  Answer UpdateProfile(const velmora::server::UpdateProfile& r, const SignedIn& who);

  // The operator's reset: a one-time token for the account, or empty when there is no such user.
  std::string IssueResetToken(const std::string& username);

 private:
  Answer OpenSession(const AccountRecord& account, SignedIn& who);
  // The account of a live session, whose expiry this use moves on (see SessionWriteStep).
  std::optional<std::string> UseSession(const std::string& hash);
  // Zero, or the seconds to wait before trying again.
  int64_t Throttle(const std::string& folded, const std::string& address);

  Store& store_;
  const ServiceConfig& config_;
  RateLimiter limiter_;
  // Sessions ended here so far: a connection whose reading is older reads the store again.
  std::atomic<uint64_t> sessions_ended_{0};
};

}  // namespace velmora::server

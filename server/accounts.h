#pragma once
// Registration, log-in, sessions, profiles and password resets.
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
  bool empty() const { return account_id.empty(); }
};

nlohmann::json AccountJson(const AccountRecord& account);

class Accounts {
 public:
  Accounts(Store& store, const ServiceConfig& config) : store_(store), config_(config) {}

  // Each of these answers with `session` and `account` and fills `who` on success.
  Answer Register(const velmora::server::Register& r, SignedIn& who);
  Answer Login(const velmora::server::Login& r, const std::string& address, SignedIn& who);
  Answer Resume(const velmora::server::Resume& r, SignedIn& who);
  Answer ResetPassword(const velmora::server::ResetPassword& r, const std::string& address, SignedIn& who);

  Answer Logout(SignedIn& who);
  // Whether the session of `who` is still alive (log-out elsewhere, a reset and expiry end it).
  bool StillValid(const SignedIn& who);
  Answer Get(const SignedIn& who);
  Answer UpdateProfile(const velmora::server::UpdateProfile& r, const SignedIn& who);

  // The operator's reset: a one-time token for the account, or empty when there is no such user.
  std::string IssueResetToken(const std::string& username);

 private:
  Answer OpenSession(const AccountRecord& account, SignedIn& who);
  // Zero, or the seconds to wait before trying again.
  int64_t Throttle(const std::string& folded, const std::string& address);

  Store& store_;
  const ServiceConfig& config_;
  RateLimiter limiter_;
};

}  // namespace velmora::server

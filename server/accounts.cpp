/*
 * Signs players in and keeps their sessions, with the store as the record of accounts, sessions
 * and reset tokens. A session token goes to the client in the answer, while the store and
 * `SignedIn` get only its hash. Later use of a session, by Resume or StillValid, goes through
 * UseSession, which also moves its expiry on. Log-out and reset raise a counter shared by the
 * connections, so that StillValid asks the store again.
 */
#include "server/accounts.h"

#include <chrono>

#include "server/picture.h"
#include "server/secrets.h"

namespace velmora::server {

constexpr int64_t kStartingCoins = 5000;

nlohmann::json AccountJson(const AccountRecord& a) {
  return {{"id", a.id},           {"username", a.username}, {"displayName", a.display_name},
          {"country", a.country}, {"coins", a.coins},       {"picture", a.picture}};
}

Answer Accounts::OpenSession(const AccountRecord& account, SignedIn& who) {
  std::string token = NewToken();
  std::string hash = HashToken(token);
  store_.AddSession(hash, account.id, config_.Now() + config_.session_ttl);
  // Assigning a whole new value also sets checked_ms back to 0, so the first StillValid reads the
  // store.
  who = {account.id, hash};
  return Answer::Ok({{"session", token}, {"account", AccountJson(account)}});
}

Answer Accounts::Register(const velmora::server::Register& r, SignedIn& who) {
  AccountRecord a;
  a.username = r.username;
  a.username_folded = FoldUsername(r.username);
  // An early look-up spares the password hashing when the name is taken; CreateAccount below has
  // the last word.
  if (store_.FindAccountByName(a.username_folded)) return Answer::Error(code::kUsernameTaken);
  a.id = NewAccountId();
  a.display_name = r.display_name;
  a.country = r.country;
  a.password_hash = HashPassword(r.password);
  if (a.password_hash.empty()) return Answer::Error(code::kInternal);
  a.coins = kStartingCoins;
  a.created_at = config_.Now();
  // Two registrations of one name may both pass the look-up; the store lets one win.
  if (!store_.CreateAccount(a)) return Answer::Error(code::kUsernameTaken);
  return OpenSession(a, who);
}

// Log-in and reset share these counts, so attempts at either add up. The prefixes keep a username
// apart from an address of the same text.
int64_t Accounts::Throttle(const std::string& folded, const std::string& address) {
  return limiter_.Attempt({{"address " + address, config_.login_limit_address},
                           {"account " + folded, config_.login_limit_account}},
                          config_.Now());
}

namespace {
Answer Limited(int64_t wait) {
  Answer a = Answer::Error(code::kRateLimited, "Too many attempts; please try again in " + std::to_string(wait) +
                                                   (wait == 1 ? " second." : " seconds."));
  a.fields["retryAfter"] = wait;
  return a;
}
}  // namespace

Answer Accounts::Login(const velmora::server::Login& r, const std::string& address, SignedIn& who) {
  std::string folded = FoldUsername(r.username);
  if (int64_t wait = Throttle(folded, address)) return Limited(wait);
  std::optional<AccountRecord> a = store_.FindAccountByName(folded);
  if (!a) {
    // An unknown name gets the same error as a wrong password, so the answer does not tell which
    // names exist.
    VerifyNothing(r.password);
    return Answer::Error(code::kWrongCredentials);
  }
  if (!VerifyPassword(a->password_hash, r.password)) return Answer::Error(code::kWrongCredentials);
  return OpenSession(*a, who);
}

std::optional<std::string> Accounts::UseSession(const std::string& hash) {
  int64_t now = config_.Now();
  std::optional<SessionRecord> s = store_.FindSession(hash, now);
  if (!s) return std::nullopt;
  // The stored expiry is moved only once it lags the one this use earns by a step, so a
  // player's stream of requests costs one write a minute, not one each.
  const int64_t due = now + config_.session_ttl;
  // With a lifetime of 2592000 s the step is 60: a session last written at 1000 expires at
  // 2593000. A use at 1059 writes nothing, as 2593000 is above 2592999; one at 1060 moves the
  // expiry to 2593060.
  if (s->expires_at <= due - SessionWriteStep(config_.session_ttl)) store_.ExtendSession(hash, now, due);
  return s->account_id;
}

Answer Accounts::Resume(const velmora::server::Resume& r, SignedIn& who) {
  std::string hash = HashToken(r.session);
  std::optional<std::string> id = UseSession(hash);
  if (!id) return Answer::Error(code::kSessionInvalid);
  std::optional<AccountRecord> a = store_.FindAccount(*id);
  if (!a) return Answer::Error(code::kSessionInvalid);
  who = {a->id, hash};
  return Answer::Ok({{"session", r.session}, {"account", AccountJson(*a)}});
}

Answer Accounts::ResetPassword(const velmora::server::ResetPassword& r, const std::string& address, SignedIn& who) {
  std::string folded = FoldUsername(r.username);
  if (int64_t wait = Throttle(folded, address)) return Limited(wait);
  std::optional<AccountRecord> a = store_.FindAccountByName(folded);
  if (!a) return Answer::Error(code::kTokenInvalid);
  std::string password_hash = HashPassword(r.new_password);
  if (password_hash.empty()) return Answer::Error(code::kInternal);
  std::string token = NewToken();
  std::string session_hash = HashToken(token);
  int64_t now = config_.Now();
  // The token is normalized and hashed exactly as in IssueResetToken, or the two hashes would not
  // match. On refusal `who` stays as it was and the new session token is dropped.
  if (!store_.ResetPassword(HashToken(NormalizeResetToken(r.token)), a->id, now, password_hash, session_hash, now + config_.session_ttl)) {
    return Answer::Error(code::kTokenInvalid);
  }
  sessions_ended_.fetch_add(1);  // the reset ended every other session of the account
  who = {a->id, session_hash};
  return Answer::Ok({{"session", token}, {"account", AccountJson(*a)}});
}

Answer Accounts::Logout(SignedIn& who) {
  store_.EndSession(who.session_hash);
  // Raised after the store has ended the session: the other way round, a StillValid in between
  // could read it as alive and keep that answer under the new count.
  sessions_ended_.fetch_add(1);
  who = {};
  return Answer::Ok();
}

bool Accounts::StillValid(SignedIn& who) {
  const int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
  // Counted before the store is read, so that an end during the reading is not missed.
  const uint64_t ends = sessions_ended_.load();
  // A reading at 5000 ms serves until 5999; at 6000, or after any session ended here, the store is
  // asked again.
  if (who.checked_ms != 0 && who.checked_ends == ends && now_ms - who.checked_ms < kSessionRecheckMs) return true;
  std::optional<std::string> id = UseSession(who.session_hash);
  if (!id || *id != who.account_id) return false;
  who.checked_ms = now_ms;
  who.checked_ends = ends;
  return true;
}

Answer Accounts::Get(const SignedIn& who) {
  std::optional<AccountRecord> a = store_.FindAccount(who.account_id);
  if (!a) return Answer::Error(code::kSessionInvalid);
  return Answer::Ok({{"account", AccountJson(*a)}});
}

Answer Accounts::UpdateProfile(const velmora::server::UpdateProfile& r, const SignedIn& who) {
  ProfileChange change;
  change.display_name = r.display_name;
  change.country = r.country;
  // Picture errors return before the store is touched, so a bad picture leaves name and country
  // unchanged too.
  if (r.picture_jpeg) {
    if (r.picture_too_large) return Answer::Error(code::kPictureInvalid);
    std::optional<std::string> png = ReencodePicture(*r.picture_jpeg);
    if (!png) return Answer::Error(code::kPictureInvalid);
    change.picture = ToBase64(*png);
  }
  store_.UpdateProfile(who.account_id, change);
  return Get(who);
}

std::string Accounts::IssueResetToken(const std::string& username) {
  std::optional<AccountRecord> a = store_.FindAccountByName(FoldUsername(username));
  if (!a) return {};
  std::string token = NewResetToken();
  // Only the hash is stored, so the returned text is the one copy of the token.
  store_.AddResetToken(HashToken(NormalizeResetToken(token)), a->id, config_.Now() + config_.reset_token_ttl);
  return token;
}

}  // namespace velmora::server

#pragma once
// The one interface between the service and its data. Two engines implement it: SQLite in
// one file (the embedded default) and PostgreSQL (several server instances on one
// database). Every call is one transaction; a failure throws StoreError and changes nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::server {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The once-a-day reward marks of an account. Dates are the player's local "YYYY-MM-DD";
// empty means never.
struct RewardState {
  std::string daily_date;  // last daily bonus collected
  int64_t daily_amount = 0;
  std::string spin_date;         // the free spin of this date is used
  std::string extra_claim_date;  // an extra spin was claimed on this date
  bool extra_pending = false;    // a claimed extra spin is waiting to be spun
  std::string ad_date;           // advert bonus collected
};

struct AccountRecord {
  std::string id;
  std::string username;         // as typed at registration
  std::string username_folded;  // the unique form
  std::string display_name;
  std::string country;
  std::string password_hash;  // argon2id string from libsodium
  std::string picture;        // Base64 PNG, or empty
  int64_t coins = 0;
  int64_t created_at = 0;
  RewardState rewards;
};

struct ProfileChange {
  std::optional<std::string> display_name;
  std::optional<std::string> country;
  std::optional<std::string> picture;
};

struct SessionRecord {
  std::string account_id;
  int64_t expires_at = 0;  // Unix seconds
};

struct LedgerEntry {
  std::string key;
  int64_t delta = 0;
  std::string reason;
  int64_t balance = 0;
  int64_t at = 0;  // Unix seconds
};

// What a keyed change may do inside its transaction. The account's row is locked for the
// whole body, so bodies of one account never interleave.
class KeyedTx {
 public:
  virtual ~KeyedTx() = default;
  virtual int64_t Coins() = 0;
  virtual RewardState Rewards() = 0;
  virtual void SetRewards(const RewardState& state) = 0;
  // Adds `delta` to the balance and writes the ledger entry under the change's key.
  // Returns the new balance, or nullopt (and changes nothing) when it would go below 0.
  virtual std::optional<int64_t> Move(int64_t delta, const std::string& reason) = 0;
};

struct KeyedResult {
  enum class Outcome {
    kApplied,   // the body ran and its answer was kept with the key
    kReplayed,  // the key was used before: `answer` is the first answer, nothing changed
    kRefused,   // the body refused: nothing was kept, a retry runs again
    kOtherKind  // the key was used before by another kind of request
  };
  Outcome outcome = Outcome::kRefused;
  std::string answer;
};

// A match that may hold stakes: written before its first stake is taken and removed once it
// is settled. One that is still here when the server process that made it is gone has
// stakes nobody will settle; the start-up sweep gives them back.
struct OpenMatchRecord {
  std::string match_id;
  std::string run;  // the server process that made it (a random id of each start)
  int64_t stake = 0;
  std::vector<std::string> accounts;  // in seat order
  int64_t at = 0;                     // Unix seconds
};

class Store {
 public:
  virtual ~Store() = default;

  // Creates the account with its opening ledger entry. False when the folded name is taken.
  virtual bool CreateAccount(const AccountRecord& account) = 0;
  virtual std::optional<AccountRecord> FindAccount(const std::string& id) = 0;
  virtual std::optional<AccountRecord> FindAccountByName(const std::string& folded) = 0;
  virtual void UpdateProfile(const std::string& id, const ProfileChange& change) = 0;

  virtual void AddSession(const std::string& token_hash, const std::string& account_id, int64_t expires_at) = 0;
  // A session that has not expired at `now`. Only reads: a request's check writes nothing.
  virtual std::optional<SessionRecord> FindSession(const std::string& token_hash, int64_t now) = 0;
  // Moves the expiry of a session still alive at `now` later, to `new_expiry` (never earlier;
  // an ended or expired session stays so).
  virtual void ExtendSession(const std::string& token_hash, int64_t now, int64_t new_expiry) = 0;
  virtual void EndSession(const std::string& token_hash) = 0;

  virtual void AddResetToken(const std::string& token_hash, const std::string& account_id, int64_t expires_at) = 0;
  // Uses an unused, unexpired reset token of the account: marks it used, sets the new password
  // hash, ends every session of the account and opens the new one. False (nothing changed)
  // when the token does not qualify.
  virtual bool ResetPassword(const std::string& token_hash, const std::string& account_id, int64_t now,
                             const std::string& new_password_hash, const std::string& session_hash,
                             int64_t session_expires_at) = 0;

  // Runs `body` once per account and key. The body returns the answer to keep with the key,
  // or nullopt to refuse (everything it did is rolled back).
  virtual KeyedResult RunKeyed(const std::string& account_id, const std::string& key, const std::string& kind,
                               int64_t now, const std::function<std::optional<std::string>(KeyedTx&)>& body) = 0;
  // Newest first.
  virtual std::vector<LedgerEntry> History(const std::string& account_id, int limit) = 0;

  virtual void AddOpenMatch(const OpenMatchRecord& record) = 0;
  virtual void RemoveOpenMatch(const std::string& match_id) = 0;
  // Every open match, oldest first.
  virtual std::vector<OpenMatchRecord> OpenMatches() = 0;
  // Marks `run` as alive for as long as this process lives: the mark goes with the process
  // however it ends, a SIGKILL included. Once per store.
  virtual void HoldRun(const std::string& run) = 0;
  // Whether no living process holds `run` (a run that ended, or was never held).
  virtual bool RunGone(const std::string& run) = 0;
};

std::unique_ptr<Store> OpenSqliteStore(const std::string& path);
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, int connections);

}  // namespace velmora::server

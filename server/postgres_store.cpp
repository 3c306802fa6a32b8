// The engine for several server instances: PostgreSQL through libpqxx. A small pool of
// connections serves the worker threads. Keyed changes of one account run one after the
// other, each holding the account's row lock for its whole transaction, so a retry finds
// the first attempt's answer and the balance check cannot race; the unique (account, key)
// row and the CHECK on the balance hold even if that order were ever broken.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <mutex>
#include <pqxx/pqxx>
#include <vector>

#include "server/storage.h"

namespace velmora::server {
namespace {

// Runs at each start. IF NOT EXISTS leaves a table that is already there as it is, so a column
// added here does not reach an existing database by itself. The defaults let CreateAccount leave
// out the reward columns. open_matches keeps its accounts as one comma-joined text, so no foreign
// key ties them to accounts.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  id TEXT PRIMARY KEY,
  username TEXT NOT NULL,
  username_folded TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL,
  country TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  picture TEXT NOT NULL DEFAULT '',
  coins BIGINT NOT NULL CHECK (coins >= 0),
  created_at BIGINT NOT NULL,
  daily_date TEXT NOT NULL DEFAULT '',
  daily_amount BIGINT NOT NULL DEFAULT 0,
  spin_date TEXT NOT NULL DEFAULT '',
  extra_claim_date TEXT NOT NULL DEFAULT '',
  extra_pending BOOLEAN NOT NULL DEFAULT FALSE,
  ad_date TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS sessions(
  token_hash TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  expires_at BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS sessions_account ON sessions(account_id);
CREATE TABLE IF NOT EXISTS reset_tokens(
  token_hash TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  expires_at BIGINT NOT NULL,
  used BOOLEAN NOT NULL DEFAULT FALSE
);
CREATE TABLE IF NOT EXISTS requests(
  account_id TEXT NOT NULL REFERENCES accounts(id),
  key TEXT NOT NULL,
  kind TEXT NOT NULL,
  answer TEXT NOT NULL,
  PRIMARY KEY (account_id, key)
);
CREATE TABLE IF NOT EXISTS ledger(
  seq BIGSERIAL PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  key TEXT NOT NULL,
  delta BIGINT NOT NULL,
  reason TEXT NOT NULL,
  balance BIGINT NOT NULL CHECK (balance >= 0),
  at BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS ledger_account ON ledger(account_id, seq);
CREATE TABLE IF NOT EXISTS open_matches(
  match_id TEXT PRIMARY KEY,
  run TEXT NOT NULL,
  stake BIGINT NOT NULL,
  accounts TEXT NOT NULL,
  at BIGINT NOT NULL
);
)sql";

// The session lock that marks a run alive: the run id's first 64 bits. Run ids are random,
// so two runs share a lock only by a chance too small to matter, and then a gone run merely
// looks alive.
std::optional<int64_t> RunLockKey(const std::string& run) {
  // Only the first 16 characters count, and they must be lower-case hex digits; a shorter id or a
  // capital letter gives nullopt. HoldRun treats that as an error and RunGone as a run that is
  // gone.
  if (run.size() < 16) return std::nullopt;
  uint64_t key = 0;
  for (size_t i = 0; i < 16; ++i) {
    char c = run[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    key = key << 4 | static_cast<uint64_t>(digit);
  }
  // PostgreSQL's advisory lock keys are signed 64-bit numbers, so half of the ids map to negative
  // keys: sixteen f's give -1.
  return static_cast<int64_t>(key);
}

// ReadAccount picks these columns by position, so a column added or moved here must be added or
// moved there too.
constexpr const char* kAccountColumns =
    "id, username, username_folded, display_name, country, password_hash, picture, coins, created_at, "
    "daily_date, daily_amount, spin_date, extra_claim_date, extra_pending, ad_date";

// Reading a null into these types throws, which is why the schema declares each of these columns
// NOT NULL.
AccountRecord ReadAccount(const pqxx::row& r) {
  AccountRecord a;
  a.id = r[0].as<std::string>();
  a.username = r[1].as<std::string>();
  a.username_folded = r[2].as<std::string>();
  a.display_name = r[3].as<std::string>();
  a.country = r[4].as<std::string>();
  a.password_hash = r[5].as<std::string>();
  a.picture = r[6].as<std::string>();
  a.coins = r[7].as<int64_t>();
  a.created_at = r[8].as<int64_t>();
  a.rewards.daily_date = r[9].as<std::string>();
  a.rewards.daily_amount = r[10].as<int64_t>();
  a.rewards.spin_date = r[11].as<std::string>();
  a.rewards.extra_claim_date = r[12].as<std::string>();
  a.rewards.extra_pending = r[13].as<bool>();
  a.rewards.ad_date = r[14].as<std::string>();
  return a;
}

// A fixed number of slots, each holding a connection or nothing. With takes a slot, runs the work
// and puts the slot back, waiting while all are in use. Work passed to With must not call With
// again: if every slot were held by such a caller, all would wait forever.
class Pool {
 public:
  Pool(std::string url, int size) : url_(std::move(url)) {
    // Connects at once, so a bad URL or an absent database shows at start. These errors arise
    // outside With and are still pqxx exceptions; PostgresStore's constructor translates them. The
    // size must be at least 1, or Take would never return.
    for (int i = 0; i < size; ++i) free_.push_back(std::make_unique<pqxx::connection>(url_));
  }

  // Runs `fn` with a connection of its own. A connection that broke is replaced on the next
  // use; every database fault surfaces as StoreError.
  template <class Fn>
  auto With(Fn&& fn) {
    std::unique_ptr<pqxx::connection> c = Take();
    // Gives the slot back on return and on a throw alike, so the pool never shrinks. It points at
    // c rather than owning the connection, because c may be replaced or emptied below and the slot
    // must carry that latest state.
    struct Back {
      Pool* pool;
      std::unique_ptr<pqxx::connection>* c;
      ~Back() { pool->Give(std::move(*c)); }
    } back{this, &c};
    try {
      // A slot that is empty or closed is connected here. If that fails, the handlers below report
      // it and the slot goes back to be tried by the next caller.
      if (!c || !c->is_open()) c = std::make_unique<pqxx::connection>(url_);
      return fn(*c);
    } catch (const pqxx::broken_connection& e) {
      // This handler stands before the one for pqxx::failure, its base class, or it would never be
      // reached. The work is not run again; the caller learns of the loss through StoreError.
      c.reset();
      throw StoreError(std::string("postgres: connection lost: ") + e.what());
    } catch (const pqxx::failure& e) {
      throw StoreError(std::string("postgres: ") + e.what());
    } catch (const pqxx::usage_error& e) {
      // usage_error and conversion_error do not derive from pqxx::failure, so they need handlers
      // of their own.
      throw StoreError(std::string("postgres: ") + e.what());
    } catch (const pqxx::conversion_error& e) {
      throw StoreError(std::string("postgres: ") + e.what());
    }
  }

 private:
  std::unique_ptr<pqxx::connection> Take() {
    std::unique_lock lock(mutex_);
    // The predicate is tested again after each wake-up, as another thread may have taken the
    // connection first or the wake-up may be spurious.
    cv_.wait(lock, [&] { return !free_.empty(); });
    auto c = std::move(free_.back());
    free_.pop_back();
    return c;
  }
  void Give(std::unique_ptr<pqxx::connection> c) {
    {
      std::lock_guard lock(mutex_);
      free_.push_back(std::move(c));  // may be empty: reconnected on its next use
    }
    // One slot came back, so one waiting thread is enough to wake.
    cv_.notify_one();
  }

  std::string url_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<pqxx::connection>> free_;
};

// What the body of RunKeyed may do to its account. The transaction, account and key are held by
// reference and belong to that call, so the object must not outlive it. Nothing is committed here;
// the changes stand or fall with RunKeyed's transaction.
class PgKeyedTx : public KeyedTx {
 public:
  PgKeyedTx(pqxx::work& w, const std::string& account, const std::string& key, int64_t now)
      : w_(w), account_(account), key_(key), now_(now) {}

  int64_t Coins() override {
    return w_.exec_params1("SELECT coins FROM accounts WHERE id = $1", account_)[0].as<int64_t>();
  }
  RewardState Rewards() override {
    // Reads the full column list though only the rewards are wanted, because ReadAccount goes by
    // position.
    pqxx::row r = w_.exec_params1(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = $1", account_);
    return ReadAccount(r).rewards;
  }
  // Writes all six reward columns. A body that changes one field should start from what Rewards
  // returned, or it overwrites the others.
  void SetRewards(const RewardState& s) override {
    w_.exec_params0(
        "UPDATE accounts SET daily_date = $2, daily_amount = $3, spin_date = $4, extra_claim_date = $5, "
        "extra_pending = $6, ad_date = $7 WHERE id = $1",
        account_, s.daily_date, s.daily_amount, s.spin_date, s.extra_claim_date, s.extra_pending, s.ad_date);
  }
  // Checks and changes the balance in one statement. With 50 coins, a delta of -80 matches no row
  // and gives nullopt, while -50 leaves 0 and passes. Testing in the WHERE clause matters:
  // breaking the table's CHECK instead would put the whole transaction into a failed state, and
  // the body could not go on.
  std::optional<int64_t> Move(int64_t delta, const std::string& reason) override {
    pqxx::result r = w_.exec_params(
        "UPDATE accounts SET coins = coins + $2 WHERE id = $1 AND coins + $2 >= 0 RETURNING coins", account_, delta);
    if (r.empty()) return std::nullopt;
    int64_t balance = r[0][0].as<int64_t>();
    // Uses the balance the UPDATE returned, so the ledger and the account agree. Several moves in
    // one body share the same key, which the ledger allows.
    w_.exec_params0("INSERT INTO ledger(account_id, key, delta, reason, balance, at) VALUES ($1, $2, $3, $4, $5, $6)",
                    account_, key_, delta, reason, balance, now_);
    return balance;
  }

 private:
  pqxx::work& w_;
  const std::string& account_;
  const std::string& key_;
  int64_t now_;
};

// Each method borrows a connection from pool_ and does its work in one transaction or single
// statement. A pqxx::work destroyed without commit rolls back, which the early returns rely on.
// The run lock stands apart, on a connection outside the pool.
class PostgresStore : public Store {
 public:
  // The function-level try also covers the member initialisers, so a failure to connect while
  // pool_ is built becomes a StoreError like the rest.
  PostgresStore(const std::string& url, int connections) try : url_(url), pool_(url, connections) {
    pool_.With([](pqxx::connection& c) {
      pqxx::work w(c);
      // Several servers may start at once on an empty database.
      w.exec("SELECT pg_advisory_xact_lock(7720115)");
      // IF NOT EXISTS alone is not enough when two sessions create the same table at the same
      // moment; one can still fail. The advisory lock makes them take turns, and the commit
      // releases it.
      w.exec(kSchema);
      w.commit();
      return 0;
    });
  } catch (const pqxx::failure& e) {
    throw StoreError(std::string("postgres: ") + e.what());
  }

  bool CreateAccount(const AccountRecord& a) override {
    return pool_.With([&](pqxx::connection& c) {
      pqxx::work w(c);
      // The unique folded name decides who gets a name, so two sign-ups at once can't both
      // succeed. Only that conflict is turned into false; a repeated id is still an error.
      pqxx::result r = w.exec_params(
          "INSERT INTO accounts(id, username, username_folded, display_name, country, password_hash, picture, coins, "
          "created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT (username_folded) DO NOTHING "
          "RETURNING 1",
          a.id, a.username, a.username_folded, a.display_name, a.country, a.password_hash, a.picture, a.coins,
          a.created_at);
      if (r.empty()) return false;
      // Records the starting coins as the first ledger entry, with delta and balance equal, so
      // that the deltas of an account add up to its coins from the beginning.
      w.exec_params0(
          "INSERT INTO ledger(account_id, key, delta, reason, balance, at) VALUES ($1, 'opening', $2, 'opening', $2, "
          "$3)",
          a.id, a.coins, a.created_at);
      w.commit();
      return true;
    });
  }

  std::optional<AccountRecord> FindAccount(const std::string& id) override { return Find("id", id); }
  std::optional<AccountRecord> FindAccountByName(const std::string& folded) override {
    return Find("username_folded", folded);
  }

  // Each field goes as a flag and a value, which keeps "not given" apart from "set to empty": a
  // picture given as "" clears the picture, one not given leaves it. An unknown id changes nothing
  // and raises no error.
  void UpdateProfile(const std::string& id, const ProfileChange& ch) override {
    pool_.With([&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_params0(
          "UPDATE accounts SET display_name = CASE WHEN $2 THEN $3 ELSE display_name END, "
          "country = CASE WHEN $4 THEN $5 ELSE country END, picture = CASE WHEN $6 THEN $7 ELSE picture END "
          "WHERE id = $1",
          id, ch.display_name.has_value(), ch.display_name.value_or(""), ch.country.has_value(),
          ch.country.value_or(""), ch.picture.has_value(), ch.picture.value_or(""));
      w.commit();
      return 0;
    });
  }

  void AddSession(const std::string& hash, const std::string& account, int64_t expires_at) override {
    pool_.With([&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_params0("INSERT INTO sessions(token_hash, account_id, expires_at) VALUES ($1, $2, $3)", hash, account,
                     expires_at);
      w.commit();
      return 0;
    });
  }

  std::optional<SessionRecord> FindSession(const std::string& hash, int64_t now) override {
    return pool_.With([&](pqxx::connection& c) -> std::optional<SessionRecord> {
      // One statement on its own: no transaction to begin and commit around it.
      pqxx::nontransaction w(c);
      // A session ends at its expiry second: with expires_at 100 it is found at 99 but not at 100.
      pqxx::result r =
          w.exec_params("SELECT account_id, expires_at FROM sessions WHERE token_hash = $1 AND expires_at > $2", hash, now);
      if (r.empty()) return std::nullopt;
      return SessionRecord{r[0][0].as<std::string>(), r[0][1].as<int64_t>()};
    });
  }

  void ExtendSession(const std::string& hash, int64_t now, int64_t new_expiry) override {
    pool_.With([&](pqxx::connection& c) {
      pqxx::work w(c);
      // Moves the expiry only forward and only for a live session. With expiry 100 and new expiry
      // 130, a call at 90 sets 130, while one at 100 changes nothing. A late call with an earlier
      // expiry can't shorten the session.
      w.exec_params0("UPDATE sessions SET expires_at = $3 WHERE token_hash = $1 AND expires_at > $2 AND expires_at < $3",
                     hash, now, new_expiry);
      w.commit();
      return 0;
    });
  }

  void EndSession(const std::string& hash) override {
    pool_.With([&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_params0("DELETE FROM sessions WHERE token_hash = $1", hash);
      w.commit();
      return 0;
    });
  }

  void AddResetToken(const std::string& hash, const std::string& account, int64_t expires_at) override {
    pool_.With([&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_params0("INSERT INTO reset_tokens(token_hash, account_id, expires_at) VALUES ($1, $2, $3)", hash, account,
                     expires_at);
      w.commit();
      return 0;
    });
  }

  bool ResetPassword(const std::string& token_hash, const std::string& account, int64_t now,
                     const std::string& password_hash, const std::string& session_hash,
                     int64_t session_expires_at) override {
    return pool_.With([&](pqxx::connection& c) {
      pqxx::work w(c);
      // Tests and spends the token in one statement. Of two resets at once, the second waits for
      // the row, then finds it used and gets no row back. Since this shares a transaction with the
      // steps below, a failure there leaves the token unspent.
      pqxx::result used = w.exec_params(
          "UPDATE reset_tokens SET used = TRUE WHERE token_hash = $1 AND account_id = $2 AND NOT used AND "
          "expires_at > $3 RETURNING 1",
          token_hash, account, now);
      if (used.empty()) return false;
      w.exec_params0("UPDATE accounts SET password_hash = $2 WHERE id = $1", account, password_hash);
      // Ends the sessions opened under the old password. It must come before the insert below, or
      // it would delete the new session too.
      w.exec_params0("DELETE FROM sessions WHERE account_id = $1", account);
      w.exec_params0("INSERT INTO sessions(token_hash, account_id, expires_at) VALUES ($1, $2, $3)", session_hash,
                     account, session_expires_at);
      w.commit();
      return true;
    });
  }

  // Applies a change at most once per account and key. It locks the account, claims the key, runs
  // the body, then commits the body's changes and the answer together. After a lost connection the
  // caller can repeat the call with the same key: either it all happened and the answer is
  // replayed, or nothing did and it runs now.
  KeyedResult RunKeyed(const std::string& account, const std::string& key, const std::string& kind, int64_t now,
                       const std::function<std::optional<std::string>(KeyedTx&)>& body) override {
    return pool_.With([&](pqxx::connection& c) -> KeyedResult {
      pqxx::work w(c);
      // The account row is locked first: every later statement of the body (the key's row
      // and ledger rows refer to it) then only needs locks this transaction already holds.
      w.exec_params1("SELECT coins FROM accounts WHERE id = $1 FOR UPDATE", account);
      // Claims the key with an empty answer, filled in before the commit. No row back means the
      // key was already used.
      pqxx::result claimed = w.exec_params(
          "INSERT INTO requests(account_id, key, kind, answer) VALUES ($1, $2, $3, '') ON CONFLICT DO NOTHING "
          "RETURNING 1",
          account, key, kind);
      if (claimed.empty()) {
        pqxx::row prior =
            w.exec_params1("SELECT kind, answer FROM requests WHERE account_id = $1 AND key = $2", account, key);
        KeyedResult r;
        // A key belongs to the kind that first used it. Repeating it with the same kind replays
        // the stored answer; with another kind the outcome is kOtherKind and the body does not
        // run.
        r.outcome = prior[0].as<std::string>() == kind ? KeyedResult::Outcome::kReplayed
                                                       : KeyedResult::Outcome::kOtherKind;
        r.answer = prior[1].as<std::string>();
        return r;
      }
      PgKeyedTx tx(w, account, key, now);
      // The account's row stays locked while the body runs. The body must go through tx: a
      // RunKeyed for the same account from inside it would wait for this very lock.
      std::optional<std::string> answer = body(tx);
      if (!answer) {
        // The body declined, so its changes and the claimed key are both rolled back. The same key
        // can be tried again later and runs afresh.
        w.abort();
        return {};
      }
      w.exec_params0("UPDATE requests SET answer = $3 WHERE account_id = $1 AND key = $2", account, key, *answer);
      w.commit();
      return {KeyedResult::Outcome::kApplied, *answer};
    });
  }

  std::vector<LedgerEntry> History(const std::string& account, int limit) override {
    return pool_.With([&](pqxx::connection& c) {
      pqxx::work w(c);
      // Newest first, ordered by seq rather than by time, since several entries of one change
      // carry the same time.
      pqxx::result r = w.exec_params(
          "SELECT key, delta, reason, balance, at FROM ledger WHERE account_id = $1 ORDER BY seq DESC LIMIT $2", account,
          limit);
      w.commit();
      std::vector<LedgerEntry> out;
      for (const auto& row : r) {
        out.push_back({row[0].as<std::string>(), row[1].as<int64_t>(), row[2].as<std::string>(),
                       row[3].as<int64_t>(), row[4].as<int64_t>()});
      }
      return out;
    });
  }

  void AddOpenMatch(const OpenMatchRecord& r) override {
    std::string accounts;  // in seat order; ids never hold a comma
    for (const std::string& id : r.accounts) accounts += (accounts.empty() ? "" : ",") + id;
    pool_.With([&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_params0("INSERT INTO open_matches(match_id, run, stake, accounts, at) VALUES ($1, $2, $3, $4, $5)",
                     r.match_id, r.run, r.stake, accounts, r.at);
      w.commit();
      return 0;
    });
  }

  void RemoveOpenMatch(const std::string& match_id) override {
    pool_.With([&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_params0("DELETE FROM open_matches WHERE match_id = $1", match_id);
      w.commit();
      return 0;
    });
  }

  std::vector<OpenMatchRecord> OpenMatches() override {
    return pool_.With([&](pqxx::connection& c) {
      pqxx::work w(c);
      // The match id settles the order of matches opened at the same time, so the list comes out
      // the same on each call.
      pqxx::result r = w.exec("SELECT match_id, run, stake, accounts, at FROM open_matches ORDER BY at, match_id");
      w.commit();
      std::vector<OpenMatchRecord> out;
      for (const auto& row : r) {
        OpenMatchRecord m{row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<int64_t>(), {},
                          row[4].as<int64_t>()};
        const std::string accounts = row[3].as<std::string>();
        // Undoes the joining in AddOpenMatch. For "a1,b2" the comma is at 2, giving "a1", and from
        // becomes 3; then none is found, min gives the length 5, "b2" is taken and from passes the
        // end. An empty text gives no accounts.
        for (size_t from = 0; from < accounts.size();) {
          size_t comma = std::min(accounts.find(',', from), accounts.size());
          m.accounts.push_back(accounts.substr(from, comma - from));
          from = comma + 1;
        }
        out.push_back(std::move(m));
      }
      return out;
    });
  }

  // A run is a session lock held on a connection of its own: PostgreSQL lets it go when that
  // connection ends, as it does when the process dies. Keepalives on that connection let the
  // database notice a machine that went away without closing it.
  void HoldRun(const std::string& run) override {
    std::optional<int64_t> key = RunLockKey(run);
    if (!key) throw StoreError("not a run id: " + run);
    std::lock_guard lock(run_mutex_);
    // A store holds one run for its whole life; nothing in this class lets it go before the store
    // is destroyed.
    if (run_connection_) throw StoreError("this store holds a run already");
    try {
      // Not taken from the pool, for two reasons: a pooled connection may be dropped and replaced,
      // which would lose the lock, and a session can take its own advisory lock again, so RunGone
      // on that connection would find a live run gone.
      auto c = std::make_unique<pqxx::connection>(url_);
      pqxx::nontransaction n(*c);
      // 30 seconds of silence and then 3 probes 10 seconds apart: a vanished machine is noticed
      // after about a minute.
      n.exec("SET tcp_keepalives_idle = 30");
      n.exec("SET tcp_keepalives_interval = 10");
      n.exec("SET tcp_keepalives_count = 3");
      if (!n.exec_params1("SELECT pg_try_advisory_lock($1)", *key)[0].as<bool>()) {
        throw StoreError("another process holds run " + run);
      }
      // Kept only once the lock is held. On an earlier throw c is destroyed, and its connection
      // closes with it.
      run_connection_ = std::move(c);
    } catch (const pqxx::failure& e) {
      throw StoreError(std::string("postgres: ") + e.what());
    }
  }

  bool RunGone(const std::string& run) override {
    std::optional<int64_t> key = RunLockKey(run);
    // HoldRun refuses such an id, so no process can be holding it.
    if (!key) return true;
    return pool_.With([&](pqxx::connection& c) {
      pqxx::nontransaction n(c);
      // Tests by trying to take the lock, without waiting: failing means some session still holds
      // the run.
      if (!n.exec_params1("SELECT pg_try_advisory_lock($1)", *key)[0].as<bool>()) return false;
      // Taking the lock was only the test. This pooled connection lives on, so without the unlock
      // the run would look alive to other sessions from now on.
      n.exec_params("SELECT pg_advisory_unlock($1)", *key);
      return true;
    });
  }

 private:
  // The column name is pasted into the SQL text, so it must be a fixed name from this class; the
  // value travels as a parameter.
  std::optional<AccountRecord> Find(const char* column, const std::string& value) {
    return pool_.With([&](pqxx::connection& c) -> std::optional<AccountRecord> {
      pqxx::work w(c);
      pqxx::result r =
          w.exec_params(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE " + column + " = $1", value);
      w.commit();
      if (r.empty()) return std::nullopt;
      return ReadAccount(r[0]);
    });
  }

  std::string url_;
  Pool pool_;
  std::mutex run_mutex_;
  // Null until HoldRun succeeds. Destroying it closes the session, and PostgreSQL then releases
  // the run's lock.
  std::unique_ptr<pqxx::connection> run_connection_;
};

}  // namespace

// Returns once the connections are open and the tables exist.
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, int connections) {
  return std::make_unique<PostgresStore>(url, connections);
}

}  // namespace velmora::server

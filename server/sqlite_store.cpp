// The embedded engine: one SQLite file in write-ahead-log mode, synced on every commit, so
// an answered change survives a crash of the process or the machine. One connection serves
// the whole process; SQLite writes one transaction at a time anyway. Other processes (the
// operator's reset-token command) share the file through SQLite's own locking.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "server/storage.h"

namespace velmora::server {
namespace {

// Runs at each start, so each statement has to tolerate what is already there. IF NOT EXISTS
// leaves an existing table as it is: a column added here does not reach a database made earlier.
// accounts.coins holds the current balance and ledger the steps that led to it.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  id TEXT PRIMARY KEY NOT NULL,
  username TEXT NOT NULL,
  username_folded TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL,
  country TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  picture TEXT NOT NULL DEFAULT '',
  coins INTEGER NOT NULL CHECK (coins >= 0),
  created_at INTEGER NOT NULL,
  daily_date TEXT NOT NULL DEFAULT '',
  daily_amount INTEGER NOT NULL DEFAULT 0,
  spin_date TEXT NOT NULL DEFAULT '',
  extra_claim_date TEXT NOT NULL DEFAULT '',
  extra_pending INTEGER NOT NULL DEFAULT 0,
  ad_date TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS sessions(
  token_hash TEXT PRIMARY KEY NOT NULL,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  expires_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS sessions_account ON sessions(account_id);
CREATE TABLE IF NOT EXISTS reset_tokens(
  token_hash TEXT PRIMARY KEY NOT NULL,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS requests(
  account_id TEXT NOT NULL REFERENCES accounts(id),
  key TEXT NOT NULL,
  kind TEXT NOT NULL,
  answer TEXT NOT NULL,
  PRIMARY KEY (account_id, key)
);
CREATE TABLE IF NOT EXISTS ledger(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  key TEXT NOT NULL,
  delta INTEGER NOT NULL,
  reason TEXT NOT NULL,
  balance INTEGER NOT NULL CHECK (balance >= 0),
  at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS ledger_account ON ledger(account_id, seq);
CREATE TABLE IF NOT EXISTS open_matches(
  match_id TEXT PRIMARY KEY NOT NULL,
  run TEXT NOT NULL,
  stake INTEGER NOT NULL,
  accounts TEXT NOT NULL,
  at INTEGER NOT NULL
);
)sql";

// The order is a contract with ReadAccount, which reads by position: id is column 0, coins 7,
// ad_date 14. Change both together.
constexpr const char* kAccountColumns =
    "id, username, username_folded, display_name, country, password_hash, picture, coins, created_at, "
    "daily_date, daily_amount, spin_date, extra_claim_date, extra_pending, ad_date";

// Owns one prepared statement from construction to finalizing. Parameters count from 1 and columns
// from 0. A write takes effect when Step runs, not when its values are bound.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // SQLite leaves the handle null when it cannot compile the text, so throwing here, where the
    // destructor will not run, leaks no statement.
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) Fail();
  }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary such as the result of
    // JoinIds may be bound. An empty string is stored as empty text, not NULL, which the NOT NULL
    // columns need.
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  // True while there is a row.
  bool Step() {
    // Errors surface here, broken constraints included: a duplicate primary key or an unknown
    // account in a foreign key becomes a StoreError.
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail();
    return false;
  }
  std::string Text(int c) const {
    const unsigned char* p = sqlite3_column_text(s_, c);
    // The length comes from SQLite rather than from a terminating zero, so text with a zero byte
    // inside survives. NULL reads as an empty string.
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s_, c)))
             : std::string();
  }
  int64_t Int(int c) const { return sqlite3_column_int64(s_, c); }

 private:
  [[noreturn]] void Fail() { throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_)); }
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
};

AccountRecord ReadAccount(const Statement& s) {
  AccountRecord a;
  a.id = s.Text(0);
  a.username = s.Text(1);
  a.username_folded = s.Text(2);
  a.display_name = s.Text(3);
  a.country = s.Text(4);
  a.password_hash = s.Text(5);
  a.picture = s.Text(6);
  a.coins = s.Int(7);
  a.created_at = s.Int(8);
  a.rewards.daily_date = s.Text(9);
  a.rewards.daily_amount = s.Int(10);
  a.rewards.spin_date = s.Text(11);
  a.rewards.extra_claim_date = s.Text(12);
  a.rewards.extra_pending = s.Int(13) != 0;
  a.rewards.ad_date = s.Text(14);
  return a;
}

class SqliteStore;

// Rolls back unless committed; the connection's mutex is held by the caller.
class Transaction {
 public:
  // IMMEDIATE takes the write lock before the first read, so what a method checks cannot be
  // changed by another process before it writes. If BEGIN fails the constructor throws, and there
  // is nothing to roll back.
  explicit Transaction(sqlite3* db) : db_(db) { Exec("BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    Exec("COMMIT");
    // Cleared only after COMMIT succeeded; when it throws, the destructor still rolls back.
    open_ = false;
  }
  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string message = err ? err : "unknown error";
      sqlite3_free(err);
      throw StoreError("sqlite: " + message);
    }
  }

 private:
  sqlite3* db_;
  bool open_ = true;
};

// What the body given to RunKeyed works with. It neither locks nor commits: it relies on the mutex
// and the Transaction of RunKeyed, so its changes stand or fall together with the stored answer,
// and it must not be kept after the body returns.
class SqliteKeyedTx : public KeyedTx {
 public:
  SqliteKeyedTx(sqlite3* db, std::string account, std::string key, int64_t now)
      : db_(db), account_(std::move(account)), key_(std::move(key)), now_(now) {}

  int64_t Coins() override {
    // Read afresh on each call, so a second Move in the same body starts from the balance the
    // first one left.
    Statement s(db_, "SELECT coins FROM accounts WHERE id = ?1");
    s.Bind(1, account_);
    if (!s.Step()) throw StoreError("account vanished");
    return s.Int(0);
  }
  RewardState Rewards() override {
    Statement s(db_, (std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = ?1").c_str());
    s.Bind(1, account_);
    if (!s.Step()) throw StoreError("account vanished");
    return ReadAccount(s).rewards;
  }
  // Overwrites all six reward fields, so a caller that changes one should start from what Rewards
  // returned.
  void SetRewards(const RewardState& r) override {
    Statement s(db_,
                "UPDATE accounts SET daily_date = ?2, daily_amount = ?3, spin_date = ?4, extra_claim_date = ?5, "
                "extra_pending = ?6, ad_date = ?7 WHERE id = ?1");
    s.Bind(1, account_).Bind(2, r.daily_date).Bind(3, r.daily_amount).Bind(4, r.spin_date);
    s.Bind(5, r.extra_claim_date).Bind(6, int64_t{r.extra_pending ? 1 : 0}).Bind(7, r.ad_date);
    s.Step();
  }
  std::optional<int64_t> Move(int64_t delta, const std::string& reason) override {
    // With 100 coins, a delta of -30 stores 70 and logs delta -30 with balance 70. A delta of -150
    // would give -50, so it returns nothing and writes neither row. Reaching exactly 0 is allowed.
    int64_t balance = Coins() + delta;
    if (balance < 0) return std::nullopt;
    Statement u(db_, "UPDATE accounts SET coins = ?2 WHERE id = ?1");
    u.Bind(1, account_).Bind(2, balance);
    u.Step();
    // Written in the same transaction as the new balance, so the account's latest ledger row
    // agrees with its coins. The key ties the row to the request that caused it.
    Statement l(db_, "INSERT INTO ledger(account_id, key, delta, reason, balance, at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    l.Bind(1, account_).Bind(2, key_).Bind(3, delta).Bind(4, reason).Bind(5, balance).Bind(6, now_);
    l.Step();
    return balance;
  }

 private:
  sqlite3* db_;
  std::string account_;
  std::string key_;
  int64_t now_;
};

// Account ids in one column, in seat order; ids never hold a comma.
std::string JoinIds(const std::vector<std::string>& ids) {
  std::string out;
  for (const std::string& id : ids) {
    if (!out.empty()) out += ',';
    out += id;
  }
  return out;
}

std::vector<std::string> SplitIds(const std::string& text) {
  std::vector<std::string> out;
  for (size_t from = 0; from < text.size();) {
    // For "a1,b2" the first comma is at 2, giving "a1" and a next start of 3. No further comma is
    // found, so the end is clamped to the size, 5, giving "b2"; the next start, 6, ends the loop.
    // Empty text yields no ids.
    size_t comma = std::min(text.find(',', from), text.size());
    out.push_back(text.substr(from, comma - from));
    from = comma + 1;
  }
  return out;
}

// Run ids are hex; anything else in the table is no run of a living process.
bool PlainRunId(const std::string& run) {
  // HoldRun and RunGone use the id as a file name, so this check also keeps slashes and dots out
  // of the path. 64 characters pass, 65 do not, and upper-case hex is refused.
  if (run.empty() || run.size() > 64) return false;
  for (char c : run) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// One mutex guards the connection and the held run. The public methods take it themselves,
// directly or through Find, and it is not recursive: calling one of them from another that already
// holds it would deadlock.
class SqliteStore : public Store {
 public:
  // The folder for run files takes its name from the database: "game.db" gets "game.db.runs".
  explicit SqliteStore(const std::string& path) : runs_dir_(path + ".runs") {
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      // SQLite usually hands back a connection even when opening fails; it carries the message and
      // must still be closed. It is null when there was no memory for one, and then the code alone
      // gives the text.
      std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw StoreError("cannot open " + path + ": " + message);
    }
    // Waits up to ten seconds for another process's lock instead of failing at once. Set first,
    // because the journal mode change and the schema below may need to wait too.
    sqlite3_busy_timeout(db_, 10000);
    Exec("PRAGMA journal_mode = WAL");
    Exec("PRAGMA synchronous = FULL");
    // SQLite keeps this setting per connection and ignores the change inside a transaction, so it
    // has to come before the one below.
    Exec("PRAGMA foreign_keys = ON");
    Transaction t(db_);
    t.Exec(kSchema);
    t.Commit();
  }
  ~SqliteStore() override {
    sqlite3_close(db_);
    // The file is unlinked while its lock is still held, so no other process finds it there
    // unlocked in between.
    if (run_fd_ >= 0) {
      // Ended cleanly: the mark goes now rather than at the next start.
      ::unlink((runs_dir_ / held_run_).c_str());
      ::close(run_fd_);
    }
  }

  bool CreateAccount(const AccountRecord& a) override {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    Statement taken(db_, "SELECT 1 FROM accounts WHERE username_folded = ?1");
    taken.Bind(1, a.username_folded);
    // A taken name is an ordinary answer, false, and the open transaction rolls back. A duplicate
    // id is not checked here and throws from the insert instead. The reward columns are left to
    // their defaults.
    if (taken.Step()) return false;
    Statement s(db_,
                "INSERT INTO accounts(id, username, username_folded, display_name, country, password_hash, picture, "
                "coins, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    s.Bind(1, a.id).Bind(2, a.username).Bind(3, a.username_folded).Bind(4, a.display_name).Bind(5, a.country);
    s.Bind(6, a.password_hash).Bind(7, a.picture).Bind(8, a.coins).Bind(9, a.created_at);
    s.Step();
    // The opening coins are logged as a movement from nothing: 500 coins give delta 500 and
    // balance 500. Since Move logs its changes as well, an account's deltas add up to its coins.
    Statement l(db_,
                "INSERT INTO ledger(account_id, key, delta, reason, balance, at) VALUES (?1, 'opening', ?2, 'opening', "
                "?2, ?3)");
    l.Bind(1, a.id).Bind(2, a.coins).Bind(3, a.created_at);
    l.Step();
    t.Commit();
    return true;
  }

  std::optional<AccountRecord> FindAccount(const std::string& id) override { return Find("id", id); }
  std::optional<AccountRecord> FindAccountByName(const std::string& folded) override {
    // The lookup compares exactly, so the caller must pass a name folded the same way as the
    // stored one.
    return Find("username_folded", folded);
  }

  void UpdateProfile(const std::string& id, const ProfileChange& c) override {
    std::lock_guard lock(mutex_);
    // A parameter left unbound is NULL, and coalesce then keeps the old value. An empty string is
    // not NULL, so it does replace: that is how a picture can be cleared.
    Statement s(db_,
                "UPDATE accounts SET display_name = coalesce(?2, display_name), country = coalesce(?3, country), "
                "picture = coalesce(?4, picture) WHERE id = ?1");
    s.Bind(1, id);
    if (c.display_name) s.Bind(2, *c.display_name);
    if (c.country) s.Bind(3, *c.country);
    if (c.picture) s.Bind(4, *c.picture);
    s.Step();
  }

  void AddSession(const std::string& hash, const std::string& account, int64_t expires_at) override {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO sessions(token_hash, account_id, expires_at) VALUES (?1, ?2, ?3)");
    s.Bind(1, hash).Bind(2, account).Bind(3, expires_at);
    s.Step();
  }

  std::optional<SessionRecord> FindSession(const std::string& hash, int64_t now) override {
    std::lock_guard lock(mutex_);
    // A session ends at its expiry, not after it: one with expires_at 1000 is found at 999 and no
    // longer at 1000.
    Statement s(db_, "SELECT account_id, expires_at FROM sessions WHERE token_hash = ?1 AND expires_at > ?2");
    s.Bind(1, hash).Bind(2, now);
    if (!s.Step()) return std::nullopt;
    return SessionRecord{s.Text(0), s.Int(1)};
  }

  void ExtendSession(const std::string& hash, int64_t now, int64_t new_expiry) override {
    std::lock_guard lock(mutex_);
    // Moves the expiry only forwards and never revives an expired session. When nothing matches,
    // the call quietly changes nothing.
    Statement s(db_,
                "UPDATE sessions SET expires_at = ?3 WHERE token_hash = ?1 AND expires_at > ?2 AND expires_at < ?3");
    s.Bind(1, hash).Bind(2, now).Bind(3, new_expiry);
    s.Step();
  }

  void EndSession(const std::string& hash) override {
    std::lock_guard lock(mutex_);
    Statement s(db_, "DELETE FROM sessions WHERE token_hash = ?1");
    s.Bind(1, hash);
    s.Step();
  }

  void AddResetToken(const std::string& hash, const std::string& account, int64_t expires_at) override {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO reset_tokens(token_hash, account_id, expires_at) VALUES (?1, ?2, ?3)");
    s.Bind(1, hash).Bind(2, account).Bind(3, expires_at);
    s.Step();
  }

  bool ResetPassword(const std::string& token_hash, const std::string& account, int64_t now,
                     const std::string& password_hash, const std::string& session_hash,
                     int64_t session_expires_at) override {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    // Checking the token and spending it are one statement, so it works once. The returned row
    // tells that it matched; no row means unknown, another account's, used or expired, and nothing
    // changes.
    Statement use(db_,
                  "UPDATE reset_tokens SET used = 1 WHERE token_hash = ?1 AND account_id = ?2 AND used = 0 AND "
                  "expires_at > ?3 RETURNING 1");
    use.Bind(1, token_hash).Bind(2, account).Bind(3, now);
    if (!use.Step()) return false;
    // Runs the statement to its end. SQLite refuses to commit while a writing statement is still
    // unfinished.
    while (use.Step()) {
    }
    Statement pw(db_, "UPDATE accounts SET password_hash = ?2 WHERE id = ?1");
    pw.Bind(1, account).Bind(2, password_hash);
    pw.Step();
    // Every older session of the account ends with the old password. The new session is added
    // after this, or it would be deleted too.
    Statement end(db_, "DELETE FROM sessions WHERE account_id = ?1");
    end.Bind(1, account);
    end.Step();
    Statement add(db_, "INSERT INTO sessions(token_hash, account_id, expires_at) VALUES (?1, ?2, ?3)");
    add.Bind(1, session_hash).Bind(2, account).Bind(3, session_expires_at);
    add.Step();
    t.Commit();
    return true;
  }

  // Applies a request at most once per account and key. The body runs under the store's mutex, so
  // it must use the KeyedTx it is given and not call the store. If it throws, the transaction
  // rolls back.
  KeyedResult RunKeyed(const std::string& account, const std::string& key, const std::string& kind, int64_t now,
                       const std::function<std::optional<std::string>(KeyedTx&)>& body) override {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    Statement prior(db_, "SELECT kind, answer FROM requests WHERE account_id = ?1 AND key = ?2");
    prior.Bind(1, account).Bind(2, key);
    if (prior.Step()) {
      KeyedResult r;
      // A repeated key does not run the body again: the same kind gets the stored answer replayed,
      // while a key first used for another kind is reported as such.
      r.outcome = prior.Text(0) == kind ? KeyedResult::Outcome::kReplayed : KeyedResult::Outcome::kOtherKind;
      r.answer = prior.Text(1);
      return r;
    }
    SqliteKeyedTx tx(db_, account, key, now);
    std::optional<std::string> answer = body(tx);
    // A body that gives no answer undoes whatever it did, coin movements included. The key is not
    // recorded, so it can be tried again later.
    if (!answer) return {};
    Statement keep(db_, "INSERT INTO requests(account_id, key, kind, answer) VALUES (?1, ?2, ?3, ?4)");
    keep.Bind(1, account).Bind(2, key).Bind(3, kind).Bind(4, *answer);
    keep.Step();
    t.Commit();
    return {KeyedResult::Outcome::kApplied, *answer};
  }

  std::vector<LedgerEntry> History(const std::string& account, int limit) override {
    std::lock_guard lock(mutex_);
    // Newest first, by the ledger's own sequence rather than by time, so movements with the same
    // timestamp keep their order. SQLite takes a negative limit as no limit.
    Statement s(db_,
                "SELECT key, delta, reason, balance, at FROM ledger WHERE account_id = ?1 ORDER BY seq DESC LIMIT ?2");
    s.Bind(1, account).Bind(2, int64_t{limit});
    std::vector<LedgerEntry> out;
    while (s.Step()) out.push_back({s.Text(0), s.Int(1), s.Text(2), s.Int(3), s.Int(4)});
    return out;
  }

  void AddOpenMatch(const OpenMatchRecord& r) override {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO open_matches(match_id, run, stake, accounts, at) VALUES (?1, ?2, ?3, ?4, ?5)");
    s.Bind(1, r.match_id).Bind(2, r.run).Bind(3, r.stake).Bind(4, JoinIds(r.accounts)).Bind(5, r.at);
    s.Step();
  }

  void RemoveOpenMatch(const std::string& match_id) override {
    std::lock_guard lock(mutex_);
    Statement s(db_, "DELETE FROM open_matches WHERE match_id = ?1");
    s.Bind(1, match_id);
    s.Step();
  }

  std::vector<OpenMatchRecord> OpenMatches() override {
    std::lock_guard lock(mutex_);
    // The match id breaks ties between equal times, so the order is the same on each call.
    Statement s(db_, "SELECT match_id, run, stake, accounts, at FROM open_matches ORDER BY at, match_id");
    std::vector<OpenMatchRecord> out;
    while (s.Step()) out.push_back({s.Text(0), s.Text(1), s.Int(2), SplitIds(s.Text(3)), s.Int(4)});
    return out;
  }

  // A run is a locked file in the folder beside the database: the lock goes with the process.
  void HoldRun(const std::string& run) override {
    if (!PlainRunId(run)) throw StoreError("not a run id: " + run);
    std::lock_guard lock(mutex_);
    // There is one descriptor and one name to remember, so a second run would lose track of the
    // first one's lock.
    if (run_fd_ >= 0) throw StoreError("this store holds a run already");
    std::error_code ec;
    std::filesystem::create_directories(runs_dir_, ec);
    if (ec) throw StoreError("cannot make the folder " + runs_dir_.string() + ": " + ec.message());
    // Only the server's user may see or take its runs, as with the database beside it.
    std::filesystem::permissions(runs_dir_, std::filesystem::perms::owner_all, ec);
    if (ec) throw StoreError("cannot restrict the folder " + runs_dir_.string() + ": " + ec.message());
    std::filesystem::path file = runs_dir_ / run;
    // O_CLOEXEC keeps the descriptor out of programs this process may start; an inherited copy
    // would hold the lock after the server itself had ended.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw StoreError("cannot open " + file.string() + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Saved first, because close may overwrite errno.
      int err = errno;
      ::close(fd);
      throw StoreError("cannot lock " + file.string() + ": " + std::strerror(err));
    }
    // Remembered only once the lock is held, so after a failed attempt the store still counts as
    // holding no run.
    run_fd_ = fd;
    held_run_ = run;
  }

  bool RunGone(const std::string& run) override {
    if (!PlainRunId(run)) return true;
    std::lock_guard lock(mutex_);
    // Our own run is answered without touching its file. Before HoldRun the held name is empty,
    // which cannot match here because PlainRunId refuses an empty id.
    if (run == held_run_) return false;
    std::filesystem::path file = runs_dir_ / run;
    // Opened without O_CREAT, so a missing file shows as ENOENT, meaning the run has gone. Other
    // errors throw, since they say nothing about whether the process lives.
    int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return true;
      throw StoreError("cannot open " + file.string() + ": " + std::strerror(errno));
    }
    // The lock is had only if no living process holds it. It does not wait, and a refusal counts
    // as the run still being alive.
    bool gone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Nobody holds a run again once its process has gone: its mark can go.
    if (gone) ::unlink(file.c_str());
    ::close(fd);
    return gone;
  }

 private:
  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string message = err ? err : "unknown error";
      sqlite3_free(err);
      throw StoreError("sqlite: " + message);
    }
  }

  std::optional<AccountRecord> Find(const char* column, const std::string& value) {
    std::lock_guard lock(mutex_);
    // The column name becomes part of the SQL text, so it must be a fixed name from this class, as
    // both callers pass; the value is bound.
    std::string sql = std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE " + column + " = ?1";
    Statement s(db_, sql.c_str());
    s.Bind(1, value);
    if (!s.Step()) return std::nullopt;
    return ReadAccount(s);
  }

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  std::filesystem::path runs_dir_;
  // Stays open as long as the store, since closing it would drop the lock and make the run look
  // gone. It is -1 while no run is held.
  int run_fd_ = -1;
  std::string held_run_;
};

}  // namespace

// Throws StoreError when the file cannot be opened or its settings and tables cannot be put in
// place, so a returned store is ready for use.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path) { return std::make_unique<SqliteStore>(path); }

}  // namespace velmora::server

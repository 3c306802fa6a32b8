#include "platform/store/sqlite_preferences.h"

#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/store/keep_aside.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Values of the `kind` column.
constexpr int kKindText = 1;
constexpr int kKindInt = 2;

constexpr const char* kCreateSchema =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS preferences("
    "  key TEXT PRIMARY KEY NOT NULL,"
    "  kind INTEGER NOT NULL CHECK (kind IN (1, 2)),"
    "  text_value TEXT,"
    "  int_value INTEGER"
    ") WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS credentials("
    "  key TEXT PRIMARY KEY NOT NULL,"
    "  sealed TEXT NOT NULL"
    ") WITHOUT ROWID;"
    "PRAGMA user_version = 1;"
    "COMMIT;";

// Files SQLite keeps next to the database; they travel with it when it is kept aside.
const std::vector<std::string> kCompanions = {"-wal", "-shm", "-journal"};

std::string Message(sqlite3* db, int rc) {
  std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return text + " (" + std::to_string(rc) + ")";
}

bool IsBusy(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Resets a statement however the scope is left, so it is ready for the next call.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* s) : s_(s) {}
  ~StatementUse() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

 private:
  sqlite3_stmt* s_;
};

void BindText(sqlite3_stmt* s, int index, const std::string& text) {
  sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* s, int column) {
  const unsigned char* p = sqlite3_column_text(s, column);
  if (!p) return {};
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s, column)));
}

enum class Outcome { kOk, kUnreadable, kBusy };

struct Attempt {
  sqlite3* db = nullptr;
  Outcome outcome = Outcome::kUnreadable;
  std::string error;
};

// Runs one pragma or query and hands back the first column of its first row.
int QueryFirst(sqlite3* db, const char* sql, std::string* value) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    if (value) *value = ColumnText(s, 0);
    rc = SQLITE_OK;
  } else if (rc == SQLITE_DONE) {
    if (value) value->clear();
    rc = SQLITE_OK;
  }
  sqlite3_finalize(s);
  return rc;
}

// Whether `table` exists as a table with the columns this store reads and writes.
// Sets *exists; returns false when something of that name is there but unusable.
bool TableUsable(sqlite3* db, const std::string& table, const char* probe, bool* exists, std::string* error) {
  std::string type;
  int rc = QueryFirst(db, ("SELECT type FROM sqlite_schema WHERE name = '" + table + "'").c_str(), &type);
  if (rc != SQLITE_OK) {
    *error = Message(db, rc);
    return false;
  }
  *exists = !type.empty();
  if (!*exists) return true;
  if (type != "table") {
    *error = table + " is a " + type + ", not a table";
    return false;
  }
  sqlite3_stmt* s = nullptr;
  rc = sqlite3_prepare_v2(db, probe, -1, &s, nullptr);
  sqlite3_finalize(s);
  if (rc != SQLITE_OK) {
    *error = "table " + table + " has another layout: " + Message(db, rc);
    return false;
  }
  return true;
}

Attempt Fail(Attempt a, Outcome outcome, std::string error) {
  sqlite3_close_v2(a.db);
  a.db = nullptr;
  a.outcome = outcome;
  a.error = std::move(error);
  return a;
}

// Opens `file` and checks it before anything is written to it, so that a damaged file is
// kept aside exactly as it was found.
Attempt OpenChecked(const fs::path& file) {
  Attempt a;
  int rc = sqlite3_open_v2(file.c_str(), &a.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) return Fail(a, Outcome::kUnreadable, Message(a.db, rc));
  sqlite3_extended_result_codes(a.db, 1);
  sqlite3_busy_timeout(a.db, 2000);
  // Until the file has passed its checks, closing must not fold the log into it.
  sqlite3_db_config(a.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // The file comes from the disk, not from us: no schema tricks, no functions run from it.
  sqlite3_db_config(a.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(a.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  if (sqlite3_db_readonly(a.db, "main") == 1) return Fail(a, Outcome::kUnreadable, "the file is read-only");

  std::string check;
  rc = QueryFirst(a.db, "PRAGMA quick_check(1)", &check);
  if (rc != SQLITE_OK) return Fail(a, IsBusy(rc) ? Outcome::kBusy : Outcome::kUnreadable, Message(a.db, rc));
  if (check != "ok") return Fail(a, Outcome::kUnreadable, "damaged: " + check);

  bool hasPrefs = false, hasCredentials = false;
  std::string error;
  if (!TableUsable(a.db, "preferences", "SELECT key, kind, text_value, int_value FROM preferences", &hasPrefs,
                   &error) ||
      !TableUsable(a.db, "credentials", "SELECT key, sealed FROM credentials", &hasCredentials, &error))
    return Fail(a, Outcome::kUnreadable, error);

  // The file is sound: from here on it is written to.
  std::string mode;
  rc = QueryFirst(a.db, "PRAGMA journal_mode = WAL", &mode);
  if (rc != SQLITE_OK) return Fail(a, IsBusy(rc) ? Outcome::kBusy : Outcome::kUnreadable, Message(a.db, rc));
  rc = QueryFirst(a.db, "PRAGMA synchronous = FULL", nullptr);
  if (rc != SQLITE_OK) return Fail(a, Outcome::kUnreadable, Message(a.db, rc));
  if (!hasPrefs || !hasCredentials) {
    rc = sqlite3_exec(a.db, kCreateSchema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      std::string message = Message(a.db, rc);
      return Fail(a, IsBusy(rc) ? Outcome::kBusy : Outcome::kUnreadable, message);
    }
  }
  sqlite3_db_config(a.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  a.outcome = Outcome::kOk;
  return a;
}

bool Exists(const fs::path& p) {
  struct stat st;
  // Unknown (say, a folder we may not search) counts as there: nothing gets replaced by mistake.
  return ::lstat(p.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

}  // namespace

struct SqlitePreferencesStore::Statements {
  sqlite3_stmt* setText = nullptr;
  sqlite3_stmt* setInt = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* keys = nullptr;
  sqlite3_stmt* setCredential = nullptr;
  sqlite3_stmt* getCredential = nullptr;
  ~Statements() {
    for (sqlite3_stmt* s : {setText, setInt, get, keys, setCredential, getCredential}) sqlite3_finalize(s);
  }
};

SqlitePreferencesStore::SqlitePreferencesStore(sqlite3* db, fs::path file, bool inMemory)
    : db_(db), file_(std::move(file)), inMemory_(inMemory), st_(std::make_unique<Statements>()) {}

SqlitePreferencesStore::~SqlitePreferencesStore() {
  st_.reset();
  sqlite3_close_v2(db_);
}

bool SqlitePreferencesStore::Prepare(std::string* error) {
  struct {
    sqlite3_stmt** target;
    const char* sql;
  } list[] = {
      {&st_->setText, "INSERT OR REPLACE INTO preferences(key, kind, text_value, int_value) VALUES (?1, 1, ?2, NULL)"},
      {&st_->setInt, "INSERT OR REPLACE INTO preferences(key, kind, text_value, int_value) VALUES (?1, 2, NULL, ?2)"},
      {&st_->get, "SELECT kind, text_value, int_value FROM preferences WHERE key = ?1"},
      {&st_->keys, "SELECT key FROM preferences ORDER BY key"},
      {&st_->setCredential, "INSERT OR REPLACE INTO credentials(key, sealed) VALUES (?1, ?2)"},
      {&st_->getCredential, "SELECT sealed FROM credentials WHERE key = ?1"},
  };
  for (auto& item : list) {
    int rc = sqlite3_prepare_v3(db_, item.sql, -1, SQLITE_PREPARE_PERSISTENT, item.target, nullptr);
    if (rc != SQLITE_OK) {
      *error = Message(db_, rc);
      return false;
    }
  }
  return true;
}

std::unique_ptr<SqlitePreferencesStore> SqlitePreferencesStore::OpenInMemory() {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    rc = sqlite3_exec(db, kCreateSchema, nullptr, nullptr, nullptr);
  }
  std::unique_ptr<SqlitePreferencesStore> store(new SqlitePreferencesStore(rc == SQLITE_OK ? db : nullptr, {}, true));
  if (rc != SQLITE_OK) {
    store->lastError_ = Message(db, rc);
    sqlite3_close_v2(db);
    return store;
  }
  std::string error;
  if (!store->Prepare(&error)) store->lastError_ = error;
  return store;
}

std::unique_ptr<SqlitePreferencesStore> SqlitePreferencesStore::Open(const fs::path& file, StoreOpenReport* report) {
  StoreOpenReport local;
  StoreOpenReport& r = report ? *report : local;
  r = StoreOpenReport{};

  auto onDisk = [&file](Attempt& a, std::string* error) -> std::unique_ptr<SqlitePreferencesStore> {
    std::unique_ptr<SqlitePreferencesStore> store(new SqlitePreferencesStore(a.db, file, false));
    a.db = nullptr;
    if (!store->Prepare(error)) return nullptr;
    return store;
  };
  auto inMemory = [&r](std::string notice) {
    r.recovered = true;
    r.inMemory = true;
    r.notice = std::move(notice);
    return OpenInMemory();
  };

  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  const bool existed = Exists(file);

  Attempt first = OpenChecked(file);
  std::string error = first.error;
  if (first.outcome == Outcome::kOk) {
    if (auto store = onDisk(first, &error)) return store;
  }
  if (first.outcome == Outcome::kBusy)
    return inMemory("Your saved data is in use by another copy of the game; this session will not be saved.");
  if (!existed) {
    std::string folder = file.has_parent_path() ? file.parent_path().string() : std::string(".");
    return inMemory("The game cannot save in " + folder + "; it starts fresh and this session will not be kept.");
  }

  KeptAside kept = KeepAside(file, "corrupt", kCompanions);
  if (!kept.moved)
    return inMemory("Your saved data could not be read and was left as it is; this session will not be saved.");
  r.movedAsidePath = kept.path.string();
  const std::string keptName = kept.path.filename().string();
  if (!kept.complete)
    return inMemory("Your saved data could not be read; it was kept as " + keptName +
                    " and this session will not be saved.");

  Attempt fresh = OpenChecked(file);
  if (fresh.outcome == Outcome::kOk) {
    if (auto store = onDisk(fresh, &error)) {
      r.recovered = true;
      r.notice = "Your saved data could not be read; it was kept as " + keptName + " and the game starts fresh.";
      return store;
    }
  }
  return inMemory("Your saved data could not be read; it was kept as " + keptName +
                  " and this session will not be saved.");
}

void SqlitePreferencesStore::Fail(const char* what) const {
  lastError_ = std::string(what) + ": " + (db_ ? Message(db_, sqlite3_errcode(db_)) : std::string("no store"));
}

bool SqlitePreferencesStore::Run(sqlite3_stmt* stmt) const {
  // Inside a transaction that already failed nothing more is written: SQLite may have
  // rolled it back already, and a later statement would then commit on its own.
  if (inTransaction_ && (transactionFailed_ || sqlite3_get_autocommit(db_))) {
    transactionFailed_ = true;
    return false;
  }
  int rc;
  {
    StatementUse use(stmt);
    rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) Fail("write failed");
  }
  if (rc != SQLITE_DONE && inTransaction_) {
    transactionFailed_ = true;  // Transact rolls back the whole transaction
    return false;
  }
  // A failed statement in autocommit mode rolls its transaction back; make sure of it.
  if (rc != SQLITE_DONE && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (rc == SQLITE_DONE) lastError_.clear();
  return rc == SQLITE_DONE;
}

bool SqlitePreferencesStore::Transact(const std::function<bool()>& body) {
  if (!db_) {
    Fail("write failed");
    return false;
  }
  if (inTransaction_) return body() && !transactionFailed_;
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    Fail("write failed");
    return false;
  }
  inTransaction_ = true;
  transactionFailed_ = false;
  bool keep = false;
  try {
    keep = body();
  } catch (...) {
    inTransaction_ = false;
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  inTransaction_ = false;
  if (!keep || transactionFailed_ || sqlite3_get_autocommit(db_)) {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    Fail("write failed");
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  lastError_.clear();
  return true;
}

void SqlitePreferencesStore::SetString(const std::string& key, const std::string& value) {
  if (!db_ || !st_->setText) return Fail("write failed");
  BindText(st_->setText, 1, key);
  BindText(st_->setText, 2, value);
  Run(st_->setText);
}

void SqlitePreferencesStore::SetInt(const std::string& key, int32_t value) {
  if (!db_ || !st_->setInt) return Fail("write failed");
  BindText(st_->setInt, 1, key);
  sqlite3_bind_int64(st_->setInt, 2, value);
  Run(st_->setInt);
}

std::string SqlitePreferencesStore::GetString(const std::string& key) const {
  if (!db_ || !st_->get) {
    Fail("read failed");
    return {};
  }
  StatementUse use(st_->get);
  BindText(st_->get, 1, key);
  int rc = sqlite3_step(st_->get);
  if (rc == SQLITE_DONE) {
    lastError_.clear();
    return {};
  }
  if (rc != SQLITE_ROW) {
    Fail("read failed");
    return {};
  }
  lastError_.clear();
  if (sqlite3_column_int(st_->get, 0) != kKindText) return {};
  return ColumnText(st_->get, 1);
}

int32_t SqlitePreferencesStore::GetInt(const std::string& key) const {
  if (!db_ || !st_->get) {
    Fail("read failed");
    return 0;
  }
  StatementUse use(st_->get);
  BindText(st_->get, 1, key);
  int rc = sqlite3_step(st_->get);
  if (rc == SQLITE_DONE) {
    lastError_.clear();
    return 0;
  }
  if (rc != SQLITE_ROW) {
    Fail("read failed");
    return 0;
  }
  lastError_.clear();
  if (sqlite3_column_int(st_->get, 0) != kKindInt || sqlite3_column_type(st_->get, 2) != SQLITE_INTEGER) return 0;
  sqlite3_int64 v = sqlite3_column_int64(st_->get, 2);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(v);
}

bool SqlitePreferencesStore::HasKey(const std::string& key) const {
  if (!db_ || !st_->get) {
    Fail("read failed");
    return false;
  }
  StatementUse use(st_->get);
  BindText(st_->get, 1, key);
  int rc = sqlite3_step(st_->get);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    Fail("read failed");
    return false;
  }
  lastError_.clear();
  return rc == SQLITE_ROW;
}

std::vector<std::string> SqlitePreferencesStore::Keys() const {
  std::vector<std::string> keys;
  if (!db_ || !st_->keys) {
    Fail("read failed");
    return keys;
  }
  StatementUse use(st_->keys);
  int rc;
  while ((rc = sqlite3_step(st_->keys)) == SQLITE_ROW) keys.push_back(ColumnText(st_->keys, 0));
  if (rc != SQLITE_DONE) {
    Fail("read failed");
    return {};
  }
  lastError_.clear();
  return keys;
}

bool SqlitePreferencesStore::SetCredential(const std::string& key, const std::string& sealed) {
  if (!db_ || !st_->setCredential) {
    Fail("write failed");
    return false;
  }
  BindText(st_->setCredential, 1, key);
  BindText(st_->setCredential, 2, sealed);
  return Run(st_->setCredential);
}

std::optional<std::string> SqlitePreferencesStore::GetCredential(const std::string& key) const {
  if (!db_ || !st_->getCredential) {
    Fail("read failed");
    return std::nullopt;
  }
  StatementUse use(st_->getCredential);
  BindText(st_->getCredential, 1, key);
  int rc = sqlite3_step(st_->getCredential);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    Fail("read failed");
    return std::nullopt;
  }
  lastError_.clear();
  if (rc == SQLITE_DONE) return std::nullopt;
  return ColumnText(st_->getCredential, 0);
}

}  // namespace velmora

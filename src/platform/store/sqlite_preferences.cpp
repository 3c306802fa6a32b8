#include "platform/store/sqlite_preferences.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <system_error>
#include <utility>

#include "platform/store/keep_aside.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Values of the `kind` column.
constexpr int kKindText = 1;
constexpr int kKindInt = 2;

// Which prepared write Write() runs.
constexpr int kWriteText = 0;
constexpr int kWriteInt = 1;
constexpr int kWriteCredential = 2;

// How often sets try to bring values waiting in memory back to the file.
constexpr auto kRetryEvery = std::chrono::seconds(2);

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

fs::path WithSuffix(const fs::path& p, const std::string& suffix) {
  fs::path out = p;
  out += suffix;
  return out;
}

bool Exists(const fs::path& p) {
  struct stat st;
  // Unknown (say, a folder we may not search) counts as there: nothing gets replaced by mistake.
  return ::lstat(p.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// Size of a regular file, -1 when it is not there or not a file.
long long FileSize(const fs::path& p) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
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

// A statement prepared for one use and finalized when the scope ends.
struct OneShot {
  sqlite3_stmt* s = nullptr;
  int rc;
  OneShot(sqlite3* db, const char* sql) { rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
  ~OneShot() { sqlite3_finalize(s); }
  OneShot(const OneShot&) = delete;
  OneShot& operator=(const OneShot&) = delete;
};

void BindText(sqlite3_stmt* s, int index, const std::string& text) {
  sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* s, int column) {
  const unsigned char* p = sqlite3_column_text(s, column);
  if (!p) return {};
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s, column)));
}

// Text the game could have written: UTF-8 without NUL characters. The zero bytes SQLite
// hands back for a page beyond a cut file's end fail this.
bool PlainUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0) return false;
    size_t extra;
    if (c < 0x80)
      extra = 0;
    else if ((c >> 5) == 0x6 && c >= 0xc2)
      extra = 1;
    else if ((c >> 4) == 0xe)
      extra = 2;
    else if ((c >> 3) == 0x1e && c <= 0xf4)
      extra = 3;
    else
      return false;
    if (i + extra >= s.size() && extra > 0) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

enum class Outcome { kOk, kDamaged, kBusy, kCannotWrite };

Outcome OutcomeOf(int rc) {
  switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
      return Outcome::kDamaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Outcome::kBusy;
    default:
      return Outcome::kCannotWrite;  // a full disk, no permission, an I/O error: the file is not at fault
  }
}

// A lock held by someone else passes: the write fails as it is, and the file is not left.
bool IsBusy(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

SaveProblem ProblemOf(int rc, int systemErrno) {
  const int primary = rc & 0xff;
  if (primary == SQLITE_FULL || systemErrno == ENOSPC || systemErrno == EDQUOT) return SaveProblem::kDiskFull;
  if (primary == SQLITE_READONLY || primary == SQLITE_PERM || systemErrno == EACCES || systemErrno == EPERM ||
      systemErrno == EROFS)
    return SaveProblem::kNoPermission;
  return SaveProblem::kFailed;
}

struct Attempt {
  sqlite3* db = nullptr;
  Outcome outcome = Outcome::kDamaged;
  std::string error;
  int rc = SQLITE_OK;
  int systemErrno = 0;
};

// Runs one pragma or query and hands back the first column of its first row.
int QueryFirst(sqlite3* db, const char* sql, std::string* value) {
  OneShot q(db, sql);
  if (q.rc != SQLITE_OK) return q.rc;
  int rc = sqlite3_step(q.s);
  if (rc == SQLITE_ROW) {
    if (value) *value = ColumnText(q.s, 0);
    rc = SQLITE_OK;
  } else if (rc == SQLITE_DONE) {
    if (value) value->clear();
    rc = SQLITE_OK;
  }
  return rc;
}

// Whether `table` exists as a table with the columns this store reads and writes.
// Sets *exists; returns false when something of that name is there but unusable.
bool TableUsable(sqlite3* db, const std::string& table, const char* probe, bool* exists, std::string* error,
                 int* rcOut) {
  std::string type;
  int rc = QueryFirst(db, ("SELECT type FROM sqlite_schema WHERE name = '" + table + "'").c_str(), &type);
  if (rc != SQLITE_OK) {
    *error = Message(db, rc);
    *rcOut = rc;
    return false;
  }
  *exists = !type.empty();
  if (!*exists) return true;
  if (type != "table") {
    *error = table + " is a " + type + ", not a table";
    *rcOut = SQLITE_CORRUPT;
    return false;
  }
  OneShot q(db, probe);
  if (q.rc != SQLITE_OK) {
    *error = "table " + table + " has another layout: " + Message(db, q.rc);
    *rcOut = SQLITE_CORRUPT;
    return false;
  }
  return true;
}

Attempt Fail(Attempt a, Outcome outcome, std::string error, int rc = SQLITE_OK) {
  if (a.db && rc != SQLITE_OK) a.systemErrno = sqlite3_system_errno(a.db);
  sqlite3_close_v2(a.db);
  a.db = nullptr;
  a.outcome = outcome;
  a.error = std::move(error);
  a.rc = rc;
  return a;
}

// The page size a store file's header declares, 0 when it declares none that SQLite uses.
uint32_t HeaderPageSize(const unsigned char* h) {
  uint32_t size = (static_cast<uint32_t>(h[16]) << 8) | h[17];
  if (size == 1) size = 65536;
  if (size < 512 || (size & (size - 1)) != 0) return 0;
  return size;
}

uint32_t Be32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// What SQLite does not check: a file cut short. Its size must be a whole number of pages,
// and, with no log beside it, at least as long as its header says.
bool FileLengthSound(const fs::path& file, std::string* error) {
  const long long size = FileSize(file);
  if (size <= 0) return true;  // a new, empty store
  unsigned char header[100];
  std::ifstream in(file, std::ios::binary);
  if (size < 100 || !in.read(reinterpret_cast<char*>(header), sizeof header)) {
    *error = "cut short: " + std::to_string(size) + " bytes";
    return false;
  }
  const uint32_t page = HeaderPageSize(header);
  if (page == 0) return true;  // not for us to judge: SQLite refuses it itself
  if (size % page != 0) {
    *error = "cut short: " + std::to_string(size) + " bytes is not a whole number of " + std::to_string(page) +
             "-byte pages";
    return false;
  }
  const long long log = FileSize(WithSuffix(file, "-wal"));
  const uint32_t pages = Be32(header + 28);
  const bool countValid = pages != 0 && Be32(header + 24) == Be32(header + 92);
  if (log <= 0 && countValid && static_cast<long long>(pages) * page > size) {
    *error = "cut short: " + std::to_string(size / page) + " of " + std::to_string(pages) + " pages";
    return false;
  }
  return true;
}

// Checks an open store before anything is written to it: SQLite's own check, the file's
// length, the two tables and every sealed value.
Attempt CheckContent(Attempt a, const fs::path& file, const SealedCheck& sealedCheck) {
  std::string check;
  int rc = QueryFirst(a.db, "PRAGMA quick_check(1)", &check);
  if (rc != SQLITE_OK) return Fail(a, OutcomeOf(rc), Message(a.db, rc), rc);
  if (check != "ok") return Fail(a, Outcome::kDamaged, "damaged: " + check, SQLITE_CORRUPT);
  std::string error;
  if (!FileLengthSound(file, &error)) return Fail(a, Outcome::kDamaged, error, SQLITE_CORRUPT);

  bool hasPrefs = false, hasCredentials = false;
  if (!TableUsable(a.db, "preferences", "SELECT key, kind, text_value, int_value FROM preferences", &hasPrefs,
                   &error, &rc) ||
      !TableUsable(a.db, "credentials", "SELECT key, sealed FROM credentials", &hasCredentials, &error, &rc))
    return Fail(a, OutcomeOf(rc), error, rc);

  if (hasCredentials && sealedCheck) {
    OneShot q(a.db, "SELECT key, sealed FROM credentials");
    while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
      const std::string key = ColumnText(q.s, 0);
      if (sqlite3_column_type(q.s, 1) != SQLITE_TEXT || !sealedCheck(key, ColumnText(q.s, 1)))
        return Fail(a, Outcome::kDamaged, "the sealed value of " + key + " does not open", SQLITE_CORRUPT);
    }
    if (rc != SQLITE_DONE) return Fail(a, OutcomeOf(rc), Message(a.db, rc), rc);
  }
  a.outcome = Outcome::kOk;
  return a;
}

void Configure(sqlite3* db) {
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 2000);
  // Until the file has passed its checks, closing must not fold the log into it.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // The file comes from the disk, not from us: no schema tricks, no functions run from it.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

// Opens `file` for writing and checks it before anything is written to it, so that a
// damaged file is kept aside exactly as it was found.
Attempt OpenChecked(const fs::path& file, const SealedCheck& sealedCheck) {
  Attempt a;
  int rc = sqlite3_open_v2(file.c_str(), &a.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) return Fail(a, OutcomeOf(rc) == Outcome::kDamaged ? Outcome::kDamaged : Outcome::kCannotWrite,
                                   Message(a.db, rc), rc);
  Configure(a.db);
  if (sqlite3_db_readonly(a.db, "main") == 1) {
    Attempt out = Fail(a, Outcome::kCannotWrite, "the file is read-only", SQLITE_READONLY);
    out.systemErrno = EACCES;
    return out;
  }
  a = CheckContent(a, file, sealedCheck);
  if (a.outcome != Outcome::kOk) return a;

  // The file is sound: from here on it is written to.
  std::string mode;
  rc = QueryFirst(a.db, "PRAGMA journal_mode = WAL", &mode);
  if (rc != SQLITE_OK) return Fail(a, OutcomeOf(rc), Message(a.db, rc), rc);
  rc = QueryFirst(a.db, "PRAGMA synchronous = FULL", nullptr);
  if (rc != SQLITE_OK) return Fail(a, OutcomeOf(rc), Message(a.db, rc), rc);
  rc = sqlite3_exec(a.db, kCreateSchema, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = Message(a.db, rc);
    if (!sqlite3_get_autocommit(a.db)) sqlite3_exec(a.db, "ROLLBACK", nullptr, nullptr, nullptr);
    return Fail(a, OutcomeOf(rc), message, rc);
  }
  sqlite3_db_config(a.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  a.outcome = Outcome::kOk;
  return a;
}

// A fresh store in memory with the store's tables.
sqlite3* NewMemoryStore() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, kCreateSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  return db;
}

// Everything `source` holds, copied into a new store in memory; null when it cannot be read.
sqlite3* CopyToMemory(sqlite3* source) {
  sqlite3* mem = nullptr;
  if (sqlite3_open_v2(":memory:", &mem, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(mem);
    return nullptr;
  }
  sqlite3_backup* b = sqlite3_backup_init(mem, "main", source, "main");
  int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
  if (b) sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE || sqlite3_exec(mem, kCreateSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(mem);
    return nullptr;
  }
  sqlite3_extended_result_codes(mem, 1);
  return mem;
}

std::string UriOf(const fs::path& file, const char* query) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : fs::absolute(file).string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri + "?" + query;
}

// A private folder for copies of store files, removed with everything in it at the end.
struct ScratchDir {
  fs::path path;
  explicit ScratchDir(const std::vector<fs::path>& bases) {
    for (const fs::path& base : bases) {
      std::string pattern = (base / "velmora-store-XXXXXX").string();
      if (::mkdtemp(pattern.data())) {
        path = pattern;
        return;
      }
    }
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

std::vector<fs::path> ScratchBases(const fs::path& file) {
  std::vector<fs::path> bases;
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (!ec) bases.push_back(temp);
  bases.push_back(file.has_parent_path() ? file.parent_path() : fs::path("."));
  return bases;
}

// Copies at most `limit` bytes (all when negative) of `from` to a new file `to`.
bool CopyFile(const fs::path& from, const fs::path& to, long long limit) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    ::close(in);
    return false;
  }
  char buf[65536];
  long long left = limit < 0 ? std::numeric_limits<long long>::max() : limit;
  bool ok = true;
  while (ok && left > 0) {
    ssize_t n = ::read(in, buf, static_cast<size_t>(std::min<long long>(left, sizeof buf)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += w;
    }
    left -= n;
  }
  ::close(in);
  ok = ::close(out) == 0 && ok;
  return ok;
}

// Reads a sound store that cannot be opened for writing into memory, without changing it:
// with no log to replay, as an unchanging file; with a log, read-only or, when even that
// cannot be done here (no room for its index), from a copy beside its log elsewhere.
// kDamaged when it turns out damaged after all.
Attempt ReadIntoMemory(const fs::path& file, const SealedCheck& sealedCheck) {
  Attempt last;
  last.outcome = Outcome::kCannotWrite;
  auto tryOpen = [&](const std::string& name, int flags) -> bool {
    Attempt a;
    int rc = sqlite3_open_v2(name.c_str(), &a.db, flags, nullptr);
    if (rc != SQLITE_OK) {
      last = Fail(a, Outcome::kCannotWrite, Message(a.db, rc), rc);
      return false;
    }
    Configure(a.db);
    a = CheckContent(a, file, sealedCheck);
    if (a.outcome != Outcome::kOk) {
      last = a;
      return last.outcome == Outcome::kDamaged;  // damage ends the search
    }
    sqlite3* mem = CopyToMemory(a.db);
    sqlite3_close_v2(a.db);
    if (!mem) return false;
    last = Attempt{};
    last.db = mem;
    last.outcome = Outcome::kOk;
    return true;
  };
  // With no log to replay the file alone holds everything: read it as unchanging, which
  // creates nothing beside it.
  if (FileSize(WithSuffix(file, "-wal")) <= 0) {
    if (tryOpen(UriOf(file, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI)) return last;
  } else {
    if (tryOpen(UriOf(file, "mode=ro"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI)) return last;
    ScratchDir scratch(ScratchBases(file));
    const fs::path copy = scratch.path / "preferences.db";
    if (!scratch.path.empty() && CopyFile(file, copy, -1) &&
        CopyFile(WithSuffix(file, "-wal"), WithSuffix(copy, "-wal"), -1)) {
      // The copy is checked for its length as the original would be.
      if (tryOpen(copy.string(), SQLITE_OPEN_READWRITE)) return last;
    }
  }
  return last;
}

// One value read back from a damaged file.
struct Salvaged {
  bool credential = false;
  std::string key;
  int kind = kKindText;
  std::string text;
  int64_t number = 0;
};

// Reads every value of a damaged store file that still reads and checks. `report` gets the
// keys that did not, and whether part of the file could not be read at all.
std::vector<Salvaged> Salvage(const fs::path& damaged, const SealedCheck& sealedCheck, StoreOpenReport& report) {
  std::vector<Salvaged> out;
  ScratchDir scratch(ScratchBases(damaged));
  const fs::path copy = scratch.path / "preferences.db";
  long long size = FileSize(damaged);
  unsigned char header[100] = {};
  {
    std::ifstream in(damaged, std::ios::binary);
    in.read(reinterpret_cast<char*>(header), sizeof header);
  }
  const uint32_t page = HeaderPageSize(header);
  // What was cut off reads as zero bytes, up to the length the header gives: a value that
  // reached into it fails its checks below instead of stopping the whole file from opening.
  const long long pages = std::max<long long>((size + page - 1) / std::max<uint32_t>(page, 1), Be32(header + 28));
  std::error_code ec;
  if (scratch.path.empty() || size < 100 || page == 0 || !CopyFile(damaged, copy, -1) ||
      (FileSize(WithSuffix(damaged, "-wal")) > 0 &&
       !CopyFile(WithSuffix(damaged, "-wal"), WithSuffix(copy, "-wal"), -1))) {
    report.lostUnknown = true;
    return out;
  }
  if (pages * page > size && pages < (1 << 20)) fs::resize_file(copy, static_cast<uintmax_t>(pages * page), ec);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    report.lostUnknown = true;
    return out;
  }
  Configure(db);

  // The keys, from both ends: a damaged page in the middle stops a scan, not both.
  auto keysOf = [&](const char* table) {
    std::map<std::string, bool> keys;
    for (const char* order : {"ASC", "DESC"}) {
      const std::string sql = std::string("SELECT key FROM ") + table + " ORDER BY key " + order;
      OneShot q(db, sql.c_str());
      if (q.rc != SQLITE_OK) {
        report.lostUnknown = true;
        break;
      }
      int rc;
      while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
        if (sqlite3_column_type(q.s, 0) == SQLITE_TEXT) keys[ColumnText(q.s, 0)] = true;
      }
      if (rc == SQLITE_DONE) break;  // the whole table read in one go
      report.lostUnknown = true;
    }
    return keys;
  };

  for (const auto& [key, unused] : keysOf("preferences")) {
    (void)unused;
    OneShot q(db, "SELECT kind, text_value, int_value FROM preferences WHERE key = ?1");
    if (q.rc == SQLITE_OK) BindText(q.s, 1, key);
    Salvaged v;
    v.key = key;
    bool ok = q.rc == SQLITE_OK && sqlite3_step(q.s) == SQLITE_ROW && PlainUtf8(key);
    if (ok) {
      v.kind = sqlite3_column_int(q.s, 0);
      if (v.kind == kKindText) {
        v.text = ColumnText(q.s, 1);
        ok = sqlite3_column_type(q.s, 1) == SQLITE_TEXT && PlainUtf8(v.text);
      } else if (v.kind == kKindInt) {
        v.number = sqlite3_column_int64(q.s, 2);
        ok = sqlite3_column_type(q.s, 2) == SQLITE_INTEGER && v.number >= std::numeric_limits<int32_t>::min() &&
             v.number <= std::numeric_limits<int32_t>::max();
      } else {
        ok = false;
      }
    }
    if (ok)
      out.push_back(v);
    else
      report.lostKeys.push_back(key);
  }
  for (const auto& [key, unused] : keysOf("credentials")) {
    (void)unused;
    OneShot q(db, "SELECT sealed FROM credentials WHERE key = ?1");
    if (q.rc == SQLITE_OK) BindText(q.s, 1, key);
    Salvaged v;
    v.credential = true;
    v.key = key;
    bool ok = q.rc == SQLITE_OK && sqlite3_step(q.s) == SQLITE_ROW && sqlite3_column_type(q.s, 0) == SQLITE_TEXT;
    if (ok) {
      v.text = ColumnText(q.s, 0);
      ok = PlainUtf8(v.text) && (!sealedCheck || sealedCheck(key, v.text));
    }
    if (ok)
      out.push_back(v);
    else
      report.lostSecrets.push_back(key);
  }
  sqlite3_close_v2(db);
  return out;
}

// Writes salvaged values into a store; false when one does not go in.
bool WriteSalvaged(sqlite3* db, const std::vector<Salvaged>& values) {
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  OneShot pref(db, "INSERT OR REPLACE INTO preferences(key, kind, text_value, int_value) VALUES (?1, ?2, ?3, ?4)");
  OneShot cred(db, "INSERT OR REPLACE INTO credentials(key, sealed) VALUES (?1, ?2)");
  bool ok = pref.rc == SQLITE_OK && cred.rc == SQLITE_OK;
  for (const Salvaged& v : values) {
    if (!ok) break;
    sqlite3_stmt* s = v.credential ? cred.s : pref.s;
    StatementUse use(s);
    BindText(s, 1, v.key);
    if (v.credential) {
      BindText(s, 2, v.text);
    } else {
      sqlite3_bind_int(s, 2, v.kind);
      if (v.kind == kKindText) {
        BindText(s, 3, v.text);
        sqlite3_bind_null(s, 4);
      } else {
        sqlite3_bind_null(s, 3);
        sqlite3_bind_int64(s, 4, v.number);
      }
    }
    ok = sqlite3_step(s) == SQLITE_DONE;
  }
  if (ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

// Copies the named rows (all rows when `all`) of one table from `from` to `to`, inside a
// transaction the caller holds. Rows missing in `from` are left alone in `to`.
bool CopyRows(sqlite3* from, sqlite3* to, bool credential, const std::set<std::string>& keys, bool all) {
  const char* select = credential ? "SELECT key, sealed FROM credentials WHERE key = ?1"
                                  : "SELECT key, kind, text_value, int_value FROM preferences WHERE key = ?1";
  const char* selectAll = credential ? "SELECT key, sealed FROM credentials"
                                     : "SELECT key, kind, text_value, int_value FROM preferences";
  const char* insert = credential
                           ? "INSERT OR REPLACE INTO credentials(key, sealed) VALUES (?1, ?2)"
                           : "INSERT OR REPLACE INTO preferences(key, kind, text_value, int_value) VALUES (?1, ?2, ?3, ?4)";
  OneShot in(from, all ? selectAll : select), out(to, insert);
  if (in.rc != SQLITE_OK || out.rc != SQLITE_OK) return false;
  const int columns = credential ? 2 : 4;
  auto copyRow = [&]() {
    StatementUse use(out.s);
    for (int c = 0; c < columns; ++c) sqlite3_bind_value(out.s, c + 1, sqlite3_column_value(in.s, c));
    return sqlite3_step(out.s) == SQLITE_DONE;
  };
  if (all) {
    int rc;
    while ((rc = sqlite3_step(in.s)) == SQLITE_ROW)
      if (!copyRow()) return false;
    return rc == SQLITE_DONE;
  }
  for (const std::string& key : keys) {
    StatementUse use(in.s);
    BindText(in.s, 1, key);
    int rc = sqlite3_step(in.s);
    if (rc == SQLITE_ROW && !copyRow()) return false;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
  }
  return true;
}

// Removes a file this run created empty and could not use.
void RemoveIfEmpty(const fs::path& file) {
  if (FileSize(file) == 0) {
    std::error_code ec;
    fs::remove(file, ec);
    for (const std::string& s : kCompanions)
      if (FileSize(WithSuffix(file, s)) == 0) fs::remove(WithSuffix(file, s), ec);
  }
}

}  // namespace

struct SqlitePreferencesStore::Statements {
  sqlite3_stmt* setText = nullptr;
  sqlite3_stmt* setInt = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* keys = nullptr;
  sqlite3_stmt* setCredential = nullptr;
  sqlite3_stmt* getCredential = nullptr;
  sqlite3_stmt* anyCredential = nullptr;
  ~Statements() {
    for (sqlite3_stmt* s : {setText, setInt, get, keys, setCredential, getCredential, anyCredential})
      sqlite3_finalize(s);
  }
};

SqlitePreferencesStore::SqlitePreferencesStore(sqlite3* db, fs::path file, bool inMemory)
    : db_(db), file_(std::move(file)), inMemory_(inMemory), st_(std::make_unique<Statements>()) {}

SqlitePreferencesStore::~SqlitePreferencesStore() {
  if (inMemory_ && canRetry_ && pendingWrites() > 0) RetryWrites();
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
      {&st_->anyCredential, "SELECT 1 FROM credentials LIMIT 1"},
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
  sqlite3* db = NewMemoryStore();
  std::unique_ptr<SqlitePreferencesStore> store(new SqlitePreferencesStore(db, {}, true));
  std::string error;
  if (!db)
    store->lastError_ = "the store could not be made in memory";
  else if (!store->Prepare(&error))
    store->lastError_ = error;
  return store;
}

std::unique_ptr<SqlitePreferencesStore> SqlitePreferencesStore::Open(const fs::path& file, StoreOpenReport* report,
                                                                     SealedCheck sealedCheck) {
  StoreOpenReport local;
  StoreOpenReport& r = report ? *report : local;
  r = StoreOpenReport{};

  auto make = [&](sqlite3* db, bool inMemory) {
    std::unique_ptr<SqlitePreferencesStore> store(new SqlitePreferencesStore(db, file, inMemory));
    store->sealedCheck_ = sealedCheck;
    std::string error;
    if (!db || !store->Prepare(&error)) store->lastError_ = db ? error : "the store could not be made in memory";
    return store;
  };
  // From memory: `retry` lets the store write to `file` again once it can.
  auto fromMemory = [&](sqlite3* db, bool retry, std::string notice) {
    r.recovered = true;
    r.inMemory = true;
    auto store = make(db ? db : NewMemoryStore(), true);
    store->canRetry_ = retry;
    store->lastRetry_ = std::chrono::steady_clock::now();
    r.notice = std::move(notice);
    return store;
  };
  auto problemNotice = [&](const Attempt& a, std::unique_ptr<SqlitePreferencesStore>& store) {
    store->problem_ = ProblemOf(a.rc, a.systemErrno);
    bool fileThere = FileSize(file) >= 0;
    store->problemPath_ = fileThere && ::access(file.c_str(), W_OK) != 0
                              ? file.string()
                              : (file.has_parent_path() ? file.parent_path().string() : std::string("."));
    r.notice = store->saveNotice();
  };

  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  const bool existed = Exists(file);
  const std::string folder = file.has_parent_path() ? file.parent_path().string() : std::string(".");

  Attempt first = OpenChecked(file, sealedCheck);
  if (first.outcome == Outcome::kOk) {
    auto store = make(first.db, false);
    if (store->lastError_.empty()) return store;
    first.outcome = Outcome::kCannotWrite;
    first.rc = SQLITE_ERROR;
  }
  if (first.outcome == Outcome::kBusy)
    return fromMemory(nullptr, false,
                      "Your saved data is in use by another copy of the game; this session will not be saved.");

  if (first.outcome == Outcome::kCannotWrite) {
    if (!existed) {
      RemoveIfEmpty(file);
      const SaveProblem problem = ProblemOf(first.rc, first.systemErrno);
      if (problem == SaveProblem::kFailed)
        return fromMemory(nullptr, false,
                          "The game cannot save in " + folder + "; it starts fresh and this session will not be kept.");
      auto store = fromMemory(nullptr, true, "");
      problemNotice(first, store);
      return store;
    }
    // A sound store that cannot be written is read as it is and never moved.
    Attempt read = ReadIntoMemory(file, sealedCheck);
    if (read.outcome == Outcome::kOk) {
      auto store = fromMemory(read.db, true, "");
      problemNotice(first, store);
      return store;
    }
    if (read.outcome != Outcome::kDamaged)
      return fromMemory(nullptr, false,
                        "Your saved data cannot be read right now and was left as it is; this session will not be "
                        "saved.");
  }

  // Damaged: keep it aside untouched, then carry over what still reads and checks.
  KeptAside kept = KeepAside(file, "corrupt", kCompanions);
  if (!kept.moved)
    return fromMemory(nullptr, false,
                      "Your saved data could not be read and was left as it is; this session will not be saved.");
  r.movedAsidePath = kept.path.string();
  const std::string keptName = kept.path.filename().string();
  std::vector<Salvaged> values = Salvage(kept.path, sealedCheck, r);
  r.carried = static_cast<int>(values.size());
  const std::string what = values.empty()
                               ? "Your saved data could not be read; it was kept as " + keptName
                               : "Your saved data was damaged; it was kept as " + keptName +
                                     ", and what could still be read was carried over";

  auto inMemoryWith = [&](bool retry, const std::string& notice) {
    sqlite3* mem = NewMemoryStore();
    if (mem) WriteSalvaged(mem, values);
    auto store = fromMemory(mem, retry, notice);
    store->rewriteAll_ = true;
    return store;
  };
  if (!kept.complete) return inMemoryWith(false, what + "; this session will not be saved.");

  Attempt fresh = OpenChecked(file, sealedCheck);
  if (fresh.outcome == Outcome::kOk && WriteSalvaged(fresh.db, values)) {
    auto store = make(fresh.db, false);
    if (store->lastError_.empty()) {
      r.recovered = true;
      r.notice = what + (values.empty() ? " and the game starts fresh." : ".");
      return store;
    }
  } else if (fresh.db) {
    sqlite3_close_v2(fresh.db);
    fresh.db = nullptr;
  }
  if (fresh.outcome == Outcome::kCannotWrite && ProblemOf(fresh.rc, fresh.systemErrno) != SaveProblem::kFailed) {
    RemoveIfEmpty(file);
    auto store = inMemoryWith(true, "");
    problemNotice(fresh, store);
    r.notice = what + ". " + r.notice;
    return store;
  }
  return inMemoryWith(false, what + "; this session will not be saved.");
}

std::string SqlitePreferencesStore::saveNotice() const {
  if (!inMemory_ || !canRetry_) return {};
  switch (problem_) {
    case SaveProblem::kDiskFull:
      return "Your progress can't be saved: the disk is full";
    case SaveProblem::kNoPermission:
      return "Your progress can't be saved: no permission to write " + problemPath_;
    case SaveProblem::kFailed:
    case SaveProblem::kNone:
      break;
  }
  return "Your progress can't be saved: the disk could not be written";
}

void SqlitePreferencesStore::Fail(const char* what) const {
  lastError_ = std::string(what) + ": " + (db_ ? Message(db_, sqlite3_errcode(db_)) : std::string("no store"));
}

void SqlitePreferencesStore::MarkDirty(bool credential, const std::string& key) {
  (credential ? dirtyCredentials_ : dirtyPrefs_).insert(key);
}

void SqlitePreferencesStore::Detach(int rc, int systemErrno) {
  problem_ = ProblemOf(rc, systemErrno);
  problemPath_ = FileSize(file_) >= 0 && ::access(file_.c_str(), W_OK) != 0
                     ? file_.string()
                     : (file_.has_parent_path() ? file_.parent_path().string() : std::string("."));
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3* mem = CopyToMemory(db_);
  // What the file holds and could not be read now stays there: only what is set from now on
  // is written back.
  if (!mem) mem = NewMemoryStore();
  st_ = std::make_unique<Statements>();
  sqlite3_close_v2(db_);
  db_ = mem;
  inMemory_ = true;
  canRetry_ = true;
  lastRetry_ = std::chrono::steady_clock::now();
  std::string error;
  if (!db_ || !Prepare(&error)) lastError_ = db_ ? error : "the store could not be made in memory";
  if (listener_) listener_(saveNotice());
}

void SqlitePreferencesStore::MaybeRetry() {
  if (!inMemory_ || !canRetry_ || inTransaction_) return;
  if (std::chrono::steady_clock::now() - lastRetry_ < kRetryEvery) return;
  RetryWrites();
}

bool SqlitePreferencesStore::RetryWrites() {
  if (!inMemory_) return true;
  if (!canRetry_ || inTransaction_) return false;
  lastRetry_ = std::chrono::steady_clock::now();
  const bool existed = Exists(file_);
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  Attempt a = OpenChecked(file_, sealedCheck_);
  if (a.outcome != Outcome::kOk) {
    if (!existed) RemoveIfEmpty(file_);
    if (a.outcome == Outcome::kCannotWrite) problem_ = ProblemOf(a.rc, a.systemErrno);
    return false;
  }
  // A file that appeared meanwhile lacks what the memory copy read at the start.
  const bool all = rewriteAll_ || !existed;
  bool ok = sqlite3_exec(a.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
            CopyRows(db_, a.db, false, dirtyPrefs_, all) && CopyRows(db_, a.db, true, dirtyCredentials_, all);
  int rc = ok ? sqlite3_exec(a.db, "COMMIT", nullptr, nullptr, nullptr) : sqlite3_errcode(a.db);
  if (!ok || rc != SQLITE_OK) {
    if (rc == SQLITE_OK) rc = SQLITE_IOERR;
    problem_ = ProblemOf(rc, sqlite3_system_errno(a.db));
    if (!sqlite3_get_autocommit(a.db)) sqlite3_exec(a.db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(a.db);
    return false;
  }
  st_ = std::make_unique<Statements>();
  sqlite3_close_v2(db_);
  db_ = a.db;
  inMemory_ = false;
  problem_ = SaveProblem::kNone;
  dirtyPrefs_.clear();
  dirtyCredentials_.clear();
  rewriteAll_ = false;
  std::string error;
  if (!Prepare(&error)) lastError_ = error;
  if (listener_) listener_("");
  return true;
}

bool SqlitePreferencesStore::Step(sqlite3_stmt* stmt) const {
  StatementUse use(stmt);
  return sqlite3_step(stmt) == SQLITE_DONE;
}

bool SqlitePreferencesStore::Write(int which, const std::string& key, const std::string* text, int32_t number) {
  MaybeRetry();
  for (int attempt = 0; attempt < 2; ++attempt) {
    sqlite3_stmt* stmt = !db_ ? nullptr
                         : which == kWriteText ? st_->setText
                         : which == kWriteInt  ? st_->setInt
                                               : st_->setCredential;
    if (!stmt) {
      Fail("write failed");
      return false;
    }
    // Inside a transaction that already failed nothing more is written: SQLite may have
    // rolled it back already, and a later statement would then commit on its own.
    if (inTransaction_ && (transactionFailed_ || sqlite3_get_autocommit(db_))) {
      transactionFailed_ = true;
      return false;
    }
    BindText(stmt, 1, key);
    if (text)
      BindText(stmt, 2, *text);
    else
      sqlite3_bind_int64(stmt, 2, number);
    if (Step(stmt)) {
      if (inMemory_ && canRetry_) {
        if (inTransaction_)
          transactionKeys_.emplace_back(which == kWriteCredential, key);
        else
          MarkDirty(which == kWriteCredential, key);
      }
      lastError_.clear();
      return true;
    }
    const int rc = sqlite3_extended_errcode(db_);
    const int systemErrno = sqlite3_system_errno(db_);
    Fail("write failed");
    const bool fromFile = !inMemory_ && !file_.empty() && !IsBusy(rc);
    if (inTransaction_) {
      transactionFailed_ = true;  // Transact rolls back the whole transaction
      if (fromFile) {
        transactionFileFailed_ = true;
        fileFailCode_ = rc;
        fileFailErrno_ = systemErrno;
      }
      return false;
    }
    // A failed statement in autocommit mode rolls its transaction back; make sure of it.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (!fromFile) return false;
    Detach(rc, systemErrno);  // and the set goes into the copy in memory
  }
  return false;
}

bool SqlitePreferencesStore::Transact(const std::function<bool()>& body) {
  if (!db_) {
    Fail("write failed");
    return false;
  }
  if (inTransaction_) return body() && !transactionFailed_;
  MaybeRetry();
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool fromFile = !inMemory_ && !file_.empty();
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      Fail("write failed");
      if (!fromFile || IsBusy(rc)) return false;
      Detach(sqlite3_extended_errcode(db_), sqlite3_system_errno(db_));
      continue;
    }
    inTransaction_ = true;
    transactionFailed_ = false;
    transactionFileFailed_ = false;
    transactionKeys_.clear();
    bool keep = false;
    try {
      keep = body();
    } catch (...) {
      inTransaction_ = false;
      transactionKeys_.clear();
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    inTransaction_ = false;
    if (transactionFileFailed_) {
      // The file failed under the body: the same body runs again on the copy in memory.
      transactionKeys_.clear();
      Detach(fileFailCode_, fileFailErrno_);
      continue;
    }
    if (!keep || transactionFailed_ || sqlite3_get_autocommit(db_)) {
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      transactionKeys_.clear();
      return false;
    }
    rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      Fail("write failed");
      const int code = sqlite3_extended_errcode(db_), systemErrno = sqlite3_system_errno(db_);
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      transactionKeys_.clear();
      if (!fromFile || IsBusy(code)) return false;
      Detach(code, systemErrno);
      continue;
    }
    for (const auto& [credential, key] : transactionKeys_) MarkDirty(credential, key);
    transactionKeys_.clear();
    lastError_.clear();
    return true;
  }
  return false;
}

void SqlitePreferencesStore::SetString(const std::string& key, const std::string& value) {
  Write(kWriteText, key, &value, 0);
}

void SqlitePreferencesStore::SetInt(const std::string& key, int32_t value) {
  Write(kWriteInt, key, nullptr, value);
}

std::string SqlitePreferencesStore::GetString(const std::string& key) const {
  return FindString(key).value_or(std::string());
}

int32_t SqlitePreferencesStore::GetInt(const std::string& key) const {
  return FindInt(key).value_or(0);
}

std::optional<std::string> SqlitePreferencesStore::FindString(const std::string& key) const {
  if (!db_ || !st_->get) {
    Fail("read failed");
    return std::nullopt;
  }
  StatementUse use(st_->get);
  BindText(st_->get, 1, key);
  int rc = sqlite3_step(st_->get);
  if (rc == SQLITE_DONE) {
    lastError_.clear();
    return std::nullopt;
  }
  if (rc != SQLITE_ROW) {
    Fail("read failed");
    return std::nullopt;
  }
  lastError_.clear();
  if (sqlite3_column_int(st_->get, 0) != kKindText || sqlite3_column_type(st_->get, 1) != SQLITE_TEXT)
    return std::nullopt;
  return ColumnText(st_->get, 1);
}

std::optional<int32_t> SqlitePreferencesStore::FindInt(const std::string& key) const {
  if (!db_ || !st_->get) {
    Fail("read failed");
    return std::nullopt;
  }
  StatementUse use(st_->get);
  BindText(st_->get, 1, key);
  int rc = sqlite3_step(st_->get);
  if (rc == SQLITE_DONE) {
    lastError_.clear();
    return std::nullopt;
  }
  if (rc != SQLITE_ROW) {
    Fail("read failed");
    return std::nullopt;
  }
  lastError_.clear();
  if (sqlite3_column_int(st_->get, 0) != kKindInt || sqlite3_column_type(st_->get, 2) != SQLITE_INTEGER)
    return std::nullopt;
  sqlite3_int64 v = sqlite3_column_int64(st_->get, 2);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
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
  return Write(kWriteCredential, key, &sealed, 0);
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

bool SqlitePreferencesStore::HasCredentials() const {
  if (!db_ || !st_->anyCredential) return false;
  StatementUse use(st_->anyCredential);
  return sqlite3_step(st_->anyCredential) == SQLITE_ROW;
}

}  // namespace velmora

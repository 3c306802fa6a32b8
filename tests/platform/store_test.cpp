// The SQLite preferences store and the sealed credential store: values and their kinds,
// durability, damaged files kept aside, the fall-back to memory and the key file.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/store/keep_aside.h"
#include "platform/store/sodium_credentials.h"
#include "platform/store/sqlite_preferences.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, not as an error. Comparing the result
// with non-empty bytes therefore also proves that the file is there.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whatever the file held before is dropped. The stream closes when the function returns, so the
// bytes are with the system before the caller opens the path again.
void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The standard fixes the output of mt19937, so a given length and seed give the same bytes on
// every run. The tests use different seeds to tell one file's content from another's.
std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

// += appends to the last name without a separator, where / would start a new component:
// "preferences.db" with "-wal" becomes "preferences.db-wal", the name SQLite gives its log.
fs::path WithSuffix(fs::path p, const std::string& suffix) {
  p += suffix;
  return p;
}

// Gives each test a new folder of its own, so files kept aside or keys left by one test never
// change what another one counts or opens.
class StoreDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the six X's in place, so it needs a writable string, and
    // only afterwards does the pattern name a real folder.
    std::string pattern = (fs::path(::testing::TempDir()) / "velmora-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    db_ = dir_ / "preferences.db";
  }
  void TearDown() override {
    std::error_code ec;
    // Removing entries needs write and search permission on the folder, so the owner's rights are
    // put back first. The error_code overloads keep a failed cleanup from throwing.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  // Serves for creating the store and for reopening it. Since it expects no recovery, each
  // reopening also checks that the file left by the previous store was accepted as it stood. The
  // checks are EXPECT because a fatal assertion cannot be used in a function that returns a value.
  std::unique_ptr<SqlitePreferencesStore> OpenClean() {
    StoreOpenReport report;
    auto store = SqlitePreferencesStore::Open(db_, &report);
    EXPECT_FALSE(report.recovered) << report.notice;
    EXPECT_FALSE(store->inMemory());
    return store;
  }
  // A real store file of several pages, closed so that everything is in the main file.
  std::string RealDatabaseBytes() {
    {
      // The inner block closes the store before the file is read. SQLite copies the log into the
      // main file and deletes it when the last connection closes.
      auto store = OpenClean();
      // 300 values of 200 characters make at least 60,000 bytes, far more than the 12,288 the
      // truncated case keeps and enough for a second page to overwrite.
      for (int i = 0; i < 300; ++i) store->SetString("key" + std::to_string(i), std::string(200, 'a' + i % 26));
    }
    // A log still present would mean that the newest pages may be missing from the bytes returned
    // below.
    EXPECT_FALSE(fs::exists(WithSuffix(db_, "-wal")));
    return ReadFile(db_);
  }
  // Counts a store kept aside together with its log as one file. The result is sorted because a
  // directory iterator promises no order.
  std::vector<fs::path> KeptFiles(const std::string& tag) const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      // rfind with position 0 can match only at the start of the name, which makes it a prefix
      // test.
      if (name.rfind(tag, 0) == 0 && name.find("-wal") == std::string::npos && name.find("-shm") == std::string::npos)
        out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
  fs::path db_;
};

// --- Values ---

TEST_F(StoreDir, ValuesRoundTripAndSurviveReopening) {
  // The values aim at what storage tends to lose: quotes, an embedded NUL, text outside ASCII and
  // great length. The NUL case passes its length, 6 + 1 + 5 = 12, because a plain literal would
  // end at the NUL.
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"", "value under the empty key"},
      {"empty", ""},
      {"plain", "Guest Player"},
      {"sql", "x'); DROP TABLE preferences; --"},
      {"nul", std::string("before\0after", 12)},
      {"unicode ключ ✓", "ünïcødé ✓ 名前"},
      {"long", std::string(100000, 'z')},
  };
  const std::vector<std::pair<std::string, int32_t>> ints = {
      {"zero", 0}, {"one", 1}, {"minus", -1}, {"coins", 5000}, {"max", INT32_MAX}, {"min", INT32_MIN},
  };
  // The same checks run on the store that wrote the values and on a reopened one, so a failure in
  // the second run alone points at the file.
  auto check = [&](const SqlitePreferencesStore& store) {
    for (const auto& [key, value] : texts) {
      EXPECT_TRUE(store.HasKey(key)) << key;
      EXPECT_EQ(store.GetString(key), value) << key;
    }
    for (const auto& [key, value] : ints) {
      EXPECT_TRUE(store.HasKey(key)) << key;
      EXPECT_EQ(store.GetInt(key), value) << key;
    }
    // A missing key reads just like a stored "" or 0, so only HasKey can tell "empty" and "zero"
    // from a key that was never set.
    EXPECT_FALSE(store.HasKey("missing"));
    EXPECT_EQ(store.GetString("missing"), "");
    EXPECT_EQ(store.GetInt("missing"), 0);
    // The keys are all different, so 7 texts and 6 integers must give exactly 13. An extra or
    // merged key shows up here.
    EXPECT_EQ(store.Keys().size(), texts.size() + ints.size());
  };
  {
    auto store = OpenClean();
    for (const auto& [key, value] : texts) store->SetString(key, value);
    for (const auto& [key, value] : ints) store->SetInt(key, value);
    EXPECT_EQ(store->lastError(), "");
    check(*store);
  }
  // The temporary store lives until the end of the full expression, so it stays open for the whole
  // check.
  check(*OpenClean());
}

// A key holds one value of one kind. Setting the other kind must clear the old value, or GetInt
// would still give 7 after the text was stored.
TEST(SqliteStore, EitherKindReplacesTheOther) {
  auto store = SqlitePreferencesStore::OpenInMemory();
  store->SetInt("k", 7);
  store->SetString("k", "seven");
  EXPECT_TRUE(store->HasKey("k"));
  EXPECT_EQ(store->GetString("k"), "seven");
  EXPECT_EQ(store->GetInt("k"), 0);  // a text key reads as 0

  store->SetString("j", "42");
  store->SetInt("j", 42);
  EXPECT_EQ(store->GetInt("j"), 42);
  EXPECT_EQ(store->GetString("j"), "");  // an integer key reads as the empty text

  // Zero is a value like any other: it must not make the key count as absent.
  store->SetInt("j", 0);
  EXPECT_TRUE(store->HasKey("j"));
  // Each key is listed once in spite of its two sets, and in sorted order although "k" was set
  // first.
  EXPECT_EQ(store->Keys(), (std::vector<std::string>{"j", "k"}));
}

TEST_F(StoreDir, EachSetIsOnDiskWhenItReturns) {
  auto store = OpenClean();
  sqlite3* db = store->handle();
  auto pragma = [db](const char* sql) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
    // The text belongs to the statement and is gone after finalize, so it is copied into a string
    // first.
    std::string v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return v;
  };
  // The two settings matter together: with a write-ahead log, FULL syncs the log at every commit,
  // while NORMAL could lose the latest commits in a power cut.
  EXPECT_EQ(pragma("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(pragma("PRAGMA synchronous"), "2");  // FULL

  // A second, independent connection sees each write at once: nothing waits in an open transaction.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db_.c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  for (int i = 1; i <= 3; ++i) {
    store->SetInt("coins", i * 100);
    // Autocommit is on only while no transaction is open on the store's own connection, so the set
    // has already been committed.
    EXPECT_TRUE(sqlite3_get_autocommit(db));
    // The statement is prepared and finalized in every round. One left unfinished would hold its
    // read snapshot and keep showing the older value.
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT int_value FROM preferences WHERE key = 'coins'", -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), i * 100);
    sqlite3_finalize(s);
  }
  sqlite3_close(other);
}

// --- Transactions ---

TEST_F(StoreDir, ATransactionKeepsAllItsSetsOrNone) {
  auto store = OpenClean();
  store->SetInt("coins", 100);
  store->SetInt("wins", 1);

  // Kept: every set, and the body's own reads see its sets.
  EXPECT_TRUE(store->Transact([&] {
    store->SetInt("coins", store->GetInt("coins") + 50);
    store->SetInt("wins", store->GetInt("wins") + 1);
    // The body's result decides whether the sets are kept. It is true only if the read sees 100 +
    // 50 = 150 before the commit.
    return store->GetInt("coins") == 150;
  }));
  // Refused by the body: nothing of it remains.
  EXPECT_FALSE(store->Transact([&] {
    store->SetInt("coins", 0);
    // "note" is new while "coins" exists, so the rollback has to remove an added key as well as
    // restore a changed one.
    store->SetString("note", "half");
    return false;
  }));
  EXPECT_EQ(store->GetInt("coins"), 150);
  EXPECT_FALSE(store->HasKey("note"));

  // The store is closed here so that the next checks read what reached the file, not what this
  // connection knows.
  store.reset();

  auto again = OpenClean();
  EXPECT_EQ(again->GetInt("coins"), 150);
  EXPECT_EQ(again->GetInt("wins"), 2);
  EXPECT_FALSE(again->HasKey("note"));
}

TEST(MemoryStore, ATransactionRefusedByItsBodyLeavesNothing) {
  MemoryPreferencesStore store;
  store.SetInt("coins", 10);
  EXPECT_FALSE(store.Transact([&] {
    // The refused body changes the kind of an existing key, so undoing it must bring back the
    // integer 10 and not merely drop the text.
    store.SetString("coins", "text");
    store.SetInt("other", 3);
    return false;
  }));
  EXPECT_EQ(store.GetInt("coins"), 10);
  EXPECT_FALSE(store.HasKey("other"));
  EXPECT_TRUE(store.Transact([&] {
    store.SetInt("coins", store.GetInt("coins") * 2);
    return true;
  }));
  EXPECT_EQ(store.GetInt("coins"), 20);
}

// --- Damaged files ---

struct Damage {
  const char* what;
  // Called from the test body with the fixture itself, because some cases first build a real store
  // in the test's folder.
  std::function<std::string(StoreDir*)> bytes;  // what to put in place of the store file
  bool withLog;                                 // leave a -wal and -shm beside it too
};

class DamagedStore : public StoreDir, public ::testing::WithParamInterface<Damage> {
 public:
  // The lambdas in the case list are not members and cannot reach the protected RealDatabaseBytes,
  // so this passes it on publicly.
  std::string Real() { return RealDatabaseBytes(); }
};

TEST_P(DamagedStore, IsKeptAsideUnchangedAndReplacedByAFreshStore) {
  // Some cases create and close a real store at db_ to get their bytes. The write on the next line
  // then replaces that file.
  const std::string original = GetParam().bytes(this);
  WriteFile(db_, original);
  // The log is noise as well, so comparing it later shows that it was moved with its file and not
  // replayed or rewritten.
  const std::string wal = RandomBytes(5000, 7), shm = RandomBytes(300, 8);
  if (GetParam().withLog) {
    WriteFile(WithSuffix(db_, "-wal"), wal);
    WriteFile(WithSuffix(db_, "-shm"), shm);
  }

  StoreOpenReport report;
  auto store = SqlitePreferencesStore::Open(db_, &report);
  ASSERT_TRUE(store);
  EXPECT_TRUE(report.recovered);
  EXPECT_FALSE(report.inMemory);
  EXPECT_FALSE(store->inMemory());

  const fs::path kept = report.movedAsidePath;
  EXPECT_EQ(kept.parent_path(), dir_);
  // Only the beginning of the name is fixed. The rest differs between runs, so the test takes the
  // full path from the report.
  EXPECT_EQ(kept.filename().string().rfind("preferences.db.corrupt-", 0), 0u) << kept;
  EXPECT_EQ(ReadFile(kept), original);
  EXPECT_EQ(report.notice, "Your saved data could not be read; it was kept as " + kept.filename().string() +
                               " and the game starts fresh.");
  if (GetParam().withLog) {
    EXPECT_EQ(ReadFile(WithSuffix(kept, "-wal")), wal);
    // The -shm file is only SQLite's index of the log, rebuilt from it at will: it moves along,
    // but its bytes need not stay.
    EXPECT_TRUE(fs::exists(WithSuffix(kept, "-shm")));
  }

  // The fresh store starts with nothing and keeps what is written to it.
  EXPECT_TRUE(store->Keys().empty());
  // "key1" is in the real database behind the truncated and damaged-page cases, so finding it
  // would mean that old rows were carried over.
  EXPECT_FALSE(store->HasKey("key1"));
  store->SetInt("coins", 321);
  store.reset();
  // OpenClean fails if recovery runs again, so this also shows that the replacement is a sound
  // store file.
  auto reopened = OpenClean();
  EXPECT_EQ(reopened->GetInt("coins"), 321);
  // Compared once more after the new store was written and reopened, since neither may touch the
  // kept copy.
  EXPECT_EQ(ReadFile(kept), original);
}

std::string OtherLayout(StoreDir*) {
  // A sound SQLite file whose preferences table has a layout the store cannot use.
  std::string pattern = (fs::path(::testing::TempDir()) / "velmora-other-XXXXXX").string();
  // mkstemp creates an empty file, which SQLite accepts as a new database. Only the name is
  // needed, so the descriptor is closed at once.
  int fd = ::mkstemp(pattern.data());
  ::close(fd);
  sqlite3* db = nullptr;
  sqlite3_open(pattern.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE preferences(a, b); INSERT INTO preferences VALUES (1, 2);", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // Read after the connection is closed, when everything is in the main file.
  std::string bytes = ReadFile(pattern);
  fs::remove(pattern);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedStore,
    ::testing::Values(Damage{"RandomBytes", [](StoreDir*) { return RandomBytes(8192, 1); }, false},
                      Damage{"RandomBytesWithLog", [](StoreDir*) { return RandomBytes(4096, 2); }, true},
                      Damage{"NotADatabase",
                             [](StoreDir*) {
                               // 100 lines of 32 characters give 3,200 bytes, so the file is
                               // refused for its content and not for being shorter than SQLite's
                               // 100-byte header.
                               std::string s;
                               for (int i = 0; i < 100; ++i) s += "This is a note, not a database.\n";
                               return s;
                             },
                             false},
                      Damage{"Truncated",
                             [](StoreDir* t) { return static_cast<DamagedStore*>(t)->Real().substr(0, 3 * 4096); },
                             false},
                      Damage{"DamagedPage",
                             [](StoreDir* t) {
                               std::string s = static_cast<DamagedStore*>(t)->Real();
                               // The noise is as long as the page it replaces, so the file size
                               // and the header page stay right and only the content of bytes 4096
                               // to 8191 is broken.
                               std::string noise = RandomBytes(4096, 3);
                               s.replace(4096, 4096, noise);  // the second page
                               return s;
                             },
                             false},
                      Damage{"OtherLayout", OtherLayout, false}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.what); });

TEST_F(StoreDir, ASecondDamagedFileDoesNotReplaceTheFirst) {
  const std::string first = RandomBytes(4096, 11), second = RandomBytes(4096, 12);
  WriteFile(db_, first);
  StoreOpenReport r1;
  // The new store is closed at once, so no connection is open on the path when the second damaged
  // file is written over it.
  SqlitePreferencesStore::Open(db_, &r1).reset();
  WriteFile(db_, second);
  StoreOpenReport r2;
  SqlitePreferencesStore::Open(db_, &r2).reset();

  ASSERT_TRUE(r1.recovered && r2.recovered);
  EXPECT_NE(r1.movedAsidePath, r2.movedAsidePath);
  EXPECT_EQ(ReadFile(r1.movedAsidePath), first);
  EXPECT_EQ(ReadFile(r2.movedAsidePath), second);
  // Exactly two: the second recovery neither replaced the first copy nor left another one behind.
  EXPECT_EQ(KeptFiles("preferences.db.corrupt-").size(), 2u);
}

TEST_F(StoreDir, KeepingAsideNeverReusesATakenName) {
  // Within one second all of these want the same name; each must get its own.
  std::vector<fs::path> kept;
  // Each round writes its own number into the file and its log, so a copy that was overwritten or
  // paired with the wrong log is noticed.
  for (int i = 0; i < 4; ++i) {
    fs::path f = dir_ / "data.db";
    WriteFile(f, "copy " + std::to_string(i));
    WriteFile(WithSuffix(f, "-wal"), "log " + std::to_string(i));
    // No -shm file exists here, so this also shows that an absent companion does not make the
    // result incomplete.
    KeptAside k = KeepAside(f, "corrupt", {"-wal", "-shm"});
    ASSERT_TRUE(k.complete) << k.error;
    EXPECT_FALSE(fs::exists(f));
    EXPECT_FALSE(fs::exists(WithSuffix(f, "-wal")));
    kept.push_back(k.path);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ReadFile(kept[i]), "copy " + std::to_string(i)) << kept[i];
    EXPECT_EQ(ReadFile(WithSuffix(kept[i], "-wal")), "log " + std::to_string(i));
    for (int j = 0; j < i; ++j) EXPECT_NE(kept[i], kept[j]);
  }
  // A name taken by a stray log file alone is skipped too.
  fs::path f = dir_ / "x.db";
  WriteFile(f, "main");
  // The probe reveals the name in use at this moment. A second file within the same second would
  // want that name with "-2", which is then blocked by a log alone. If the clock moves on in
  // between, the name differs anyway and the checks still hold.
  KeptAside probe = KeepAside(f, "t", {"-wal"});
  ASSERT_TRUE(probe.complete);
  WriteFile(f, "main 2");
  fs::path nextName = probe.path;
  nextName += "-2";
  WriteFile(WithSuffix(nextName, "-wal"), "stray");
  KeptAside k = KeepAside(f, "t", {"-wal"});
  ASSERT_TRUE(k.complete);
  EXPECT_NE(k.path, nextName);
  EXPECT_EQ(ReadFile(WithSuffix(nextName, "-wal")), "stray");
  EXPECT_EQ(ReadFile(k.path), "main 2");
}

TEST_F(StoreDir, AFolderThatCannotHoldTheStoreFallsBackToMemory) {
  std::vector<fs::path> files;
  // A plain file where the data folder should be: nothing can be created below it.
  WriteFile(dir_ / "blocker", "not a folder");
  files.push_back(dir_ / "blocker" / "velmora" / "preferences.db");
  if (::geteuid() != 0) {  // permissions do not stop the superuser
    fs::create_directory(dir_ / "locked");
    // Without write permission the folder can be searched, but no file can be created in it.
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    files.push_back(dir_ / "locked" / "preferences.db");
  }
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    StoreOpenReport report;
    auto store = SqlitePreferencesStore::Open(file, &report);
    ASSERT_TRUE(store);
    EXPECT_TRUE(report.recovered);
    EXPECT_TRUE(report.inMemory);
    EXPECT_TRUE(store->inMemory());
    // There was no earlier file to keep, so the report names none, although it counts as a
    // recovery.
    EXPECT_EQ(report.movedAsidePath, "");
    EXPECT_NE(report.notice.find("this session will not be kept"), std::string::npos) << report.notice;
    store->SetInt("coins", 77);
    store->SetString("name", "Asha");
    EXPECT_EQ(store->GetInt("coins"), 77);
    EXPECT_EQ(store->GetString("name"), "Asha");
    // The values set above must live in memory only. For a path below a plain file, exists() gives
    // false and does not throw.
    EXPECT_FALSE(fs::exists(file));
  }
  EXPECT_EQ(ReadFile(dir_ / "blocker"), "not a folder");
}

// --- Sealed credentials and their key file ---

fs::perms Mode(const fs::path& p) {
  // symlink_status looks at the entry itself, so a link in place of the key file cannot pass with
  // the permissions of its target.
  return fs::symlink_status(p).permissions() & fs::perms::mask;
}

TEST_F(StoreDir, TheKeyFileIsPrivateAndKeptAcrossRuns) {
  {
    auto store = OpenClean();
    SodiumCredentialStore credentials(*store, dir_);
    EXPECT_TRUE(credentials.keyPersistent()) << credentials.lastError();
    credentials.Store("velmoraPassword", "hunter2-velmora");
    EXPECT_EQ(credentials.Load("velmoraPassword"), "hunter2-velmora");
  }
  const fs::path key = dir_ / "credential.key";
  EXPECT_EQ(Mode(key), fs::perms::owner_read | fs::perms::owner_write);
  // The file holds the bare key and nothing else, which lets the length alone expose a damaged
  // one.
  EXPECT_EQ(fs::file_size(key), crypto_secretbox_KEYBYTES);
  const std::string keyBytes = ReadFile(key);

  // Opened by someone else's standards: the permissions are tightened, the key is kept.
  fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read |
                           fs::perms::owner_exec);
  {
    auto store = OpenClean();
    SodiumCredentialStore credentials(*store, dir_);
    // The permissions must match exactly: the owner's execute bit added above has to go too, not
    // only the access of others.
    EXPECT_EQ(Mode(key), fs::perms::owner_read | fs::perms::owner_write);
    // Opens only if this run uses the key of the first run, because the value was sealed before
    // the store was closed.
    EXPECT_EQ(credentials.Load("velmoraPassword"), "hunter2-velmora");
  }
  EXPECT_EQ(ReadFile(key), keyBytes);
}

TEST_F(StoreDir, AnUnusableKeyFileIsKeptAsideAndReplaced) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  // The planted key has the right length, so being reached through a link is the only ground for
  // refusing it.
  const std::string plantedKey = RandomBytes(crypto_secretbox_KEYBYTES, 21);
  const Case cases[] = {
      {"short", [](const fs::path& k) { WriteFile(k, "12345"); }},
      {"long", [](const fs::path& k) { WriteFile(k, RandomBytes(crypto_secretbox_KEYBYTES + 1, 22)); }},
      {"symlink to a key-sized file",
       [this, &plantedKey](const fs::path& k) {
         WriteFile(dir_ / "planted", plantedKey);
         fs::create_symlink(dir_ / "planted", k);
       }},
  };
  const fs::path key = dir_ / "credential.key";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The prefix matches the key in use as well as the copies kept aside, so every case starts
    // without either and the count of one below holds each time.
    for (const fs::path& p : KeptFiles("credential.key")) fs::remove(p);
    c.make(key);
    auto store = SqlitePreferencesStore::OpenInMemory();
    SodiumCredentialStore credentials(*store, dir_);
    EXPECT_TRUE(credentials.keyPersistent()) << credentials.lastError();
    EXPECT_FALSE(fs::is_symlink(key));
    EXPECT_EQ(fs::file_size(key), crypto_secretbox_KEYBYTES);
    EXPECT_NE(ReadFile(key), plantedKey);
    EXPECT_EQ(Mode(key), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(KeptFiles("credential.key.invalid-").size(), 1u);
    credentials.Store("k", "secret");
    EXPECT_EQ(credentials.Load("k"), "secret");
  }
  // The link itself was moved away. Had the new key been written through it, the target would have
  // changed.
  EXPECT_EQ(ReadFile(dir_ / "planted"), plantedKey);
}

TEST_F(StoreDir, ValuesSealedUnderAnotherKeyOrNameDoNotOpen) {
  auto store = SqlitePreferencesStore::OpenInMemory();
  fs::create_directory(dir_ / "a");
  fs::create_directory(dir_ / "b");
  SodiumCredentialStore installA(*store, dir_ / "a");
  installA.Store("velmoraPassword", "open sesame");
  const std::string sealed = *store->GetCredential("velmoraPassword");
  EXPECT_EQ(sealed.find("open sesame"), std::string::npos);

  // Both installations share one table, but each folder has its own key. B reads A's value as
  // empty, and the failed attempt must leave it readable for A.
  SodiumCredentialStore installB(*store, dir_ / "b");  // same table, its own key
  EXPECT_EQ(installB.Load("velmoraPassword"), "");
  EXPECT_EQ(installA.Load("velmoraPassword"), "open sesame");

  // The key is right and the bytes are unchanged, so only the name can make this fail: a sealed
  // value is tied to the name it was stored under.
  store->SetCredential("otherName", sealed);  // copied under another name
  EXPECT_EQ(installA.Load("otherName"), "");
  EXPECT_EQ(installA.Load("nothing stored"), "");

  installA.Store("velmoraPassword", "open sesame");  // a fresh nonce every time
  EXPECT_NE(*store->GetCredential("velmoraPassword"), sealed);
}

TEST_F(StoreDir, WithoutAKeyFileSecretsLastForTheRunOnly) {
  WriteFile(dir_ / "blocker", "x");
  auto store = SqlitePreferencesStore::OpenInMemory();
  // The folder would lie below a plain file, so no key file can be created and the key exists in
  // memory only.
  SodiumCredentialStore credentials(*store, dir_ / "blocker" / "velmora");
  EXPECT_FALSE(credentials.keyPersistent());
  EXPECT_NE(credentials.lastError(), "");
  credentials.Store("velmoraPassword", "short-lived");
  EXPECT_EQ(credentials.Load("velmoraPassword"), "short-lived");
}

}  // namespace
}  // namespace velmora

// The store under real faults: a full disk (a small tmpfs), a read-only file or folder (as an
// ordinary user), a file cut short or with a flipped bit, a broken key file, and a second
// process on the same data folder.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/instance_lock.h"
#include "platform/store/sodium_credentials.h"
#include "platform/store/sqlite_preferences.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Serves as user id and group id alike, both for giving up root and for handing the key file to a
// foreign owner.
constexpr uid_t kNobody = 65534;
// Both notices are compared as exact text, so rewording them in the store means changing them here
// too.
const char* const kDiskFull = "Your progress can't be saved: the disk is full";
const char* const kPasswordLost = "The saved password could not be read; please type it again.";

// A file that cannot be opened reads as the empty string, without an error of its own.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content; with empty bytes it leaves a 0-byte file, which is how the key test
// makes its empty key.
void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Path += appends without a separator, where / would add one: "preferences.db" and "-wal" give
// "preferences.db-wal".
fs::path WithSuffix(fs::path p, const std::string& suffix) {
  p += suffix;
  return p;
}

fs::path MakeTempDir(const char* name) {
  // mkdtemp() overwrites the six X in place, so the pattern must be a string that can be changed,
  // and it then holds the folder's real name.
  std::string pattern = (fs::path(::testing::TempDir()) / (std::string(name) + "-XXXXXX")).string();
  EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
  return pattern;
}

// Names in `dir` other than the store's own files and its lock.
std::vector<std::string> Strangers(const fs::path& dir) {
  // An empty result means that nothing was set aside and no temporary file was left. "filler" is
  // passed over because SmallDisk::Fill() puts it there. The sort is needed for comparisons, as
  // directory order is not defined.
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n != "preferences.db" && n != "preferences.db-wal" && n != "preferences.db-shm" && n != "credential.key" &&
        n != "filler")
      out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A data folder on a tmpfs of its own, so that the disk really fills up.
class SmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here still runs TearDown(), with dir_ empty and mounted_ false, hence the two guards
    // there.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs to fill it up needs root";
    dir_ = MakeTempDir("velmora-full");
    ASSERT_EQ(::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=2m,mode=0700"), 0) << std::strerror(errno);
    // Set only once the mount has worked, so that TearDown() never unmounts what was not mounted
    // here.
    mounted_ = true;
    db_ = dir_ / "preferences.db";
  }
  void TearDown() override {
    // The unmount comes before the removal, since a folder in use as a mount point cannot be
    // removed. MNT_DETACH lets it succeed even while a file on the disk is still open.
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  // Writes a filler file until the disk has no byte left.
  void Fill() {
    int fd = ::open((dir_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    // Whole blocks fill the disk fast; the single bytes after them use up what a block no longer
    // fits into. Each loop ends when write() fails for lack of space.
    std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
  }
  // Fill() has closed its descriptor, so removing the name gives the space back at once.
  void Free() { fs::remove(dir_ / "filler"); }

  fs::path dir_, db_;
  bool mounted_ = false;
};

// A store as a previous session left it: values, a sealed password, closed.
void MakeStore(const fs::path& dir, bool leaveLog) {
  const fs::path db = dir / "preferences.db";
  if (!leaveLog) {
    // Both objects end at the return below, the credentials first and then the store, which closes
    // the database the normal way.
    auto store = SqlitePreferencesStore::Open(db, nullptr);
    SodiumCredentialStore credentials(*store, dir);
    store->SetInt("coins", 1234);
    store->SetString("playerName", "Asha");
    store->SetInt("vsComputerWins0", 7);
    credentials.Store("velmoraPassword", "open sesame");
    return;
  }
  // A session killed after its writes: they are in the log, not yet in the file.
  pid_t pid = ::fork();
  if (pid == 0) {
    // The store is opened in the child alone: an SQLite connection must not be carried across
    // fork(), and _exit() then skips the destructors that would close it.
    auto store = SqlitePreferencesStore::Open(db, nullptr);
    SodiumCredentialStore credentials(*store, dir);
    store->SetInt("coins", 1234);
    store->SetString("playerName", "Asha");
    store->SetInt("vsComputerWins0", 7);
    credentials.Store("velmoraPassword", "open sesame");
    ::_exit(0);  // no close, no checkpoint
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Proves that the log really holds something; otherwise this case would quietly be the same as
  // the clean one.
  ASSERT_GT(fs::file_size(WithSuffix(db, "-wal")), 0u);
}

// The values are those MakeStore() writes, so the two must change together. The folder is needed
// as well, because the password opens only with the key file in it.
void ExpectSessionValues(SqlitePreferencesStore& store, const fs::path& dir) {
  EXPECT_EQ(store.GetInt("coins"), 1234);
  EXPECT_EQ(store.GetString("playerName"), "Asha");
  EXPECT_EQ(store.GetInt("vsComputerWins0"), 7);
  SodiumCredentialStore credentials(store, dir);
  EXPECT_EQ(credentials.Load("velmoraPassword"), "open sesame");
}

TEST_F(SmallDisk, AFullDiskAtStartNeverSetsASoundStoreAside) {
  for (bool leaveLog : {false, true}) {
    SCOPED_TRACE(leaveLog ? "with a log left by a killed session" : "closed cleanly");
    // Both rounds share one tmpfs, so the first round's store must go before the second is made.
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    MakeStore(dir_, leaveLog);
    // In the round with a log, these bytes lack the newest values, which sit in the -wal file. The
    // comparison further down therefore also shows that the log was not folded into the file on a
    // full disk.
    const std::string before = ReadFile(db_);
    Fill();

    // Declared outside the block because the listener refers to it until the store is destroyed.
    std::vector<std::string> heard;
    {
      StoreOpenReport report;
      auto store = SqlitePreferencesStore::Open(db_, &report, SodiumCredentialStore::CheckerFor(dir_));
      // A store can report recovered without having moved a file: here the notice is set while
      // movedAsidePath stays empty.
      EXPECT_TRUE(report.recovered);
      EXPECT_EQ(report.notice, kDiskFull);
      EXPECT_EQ(report.movedAsidePath, "");
      EXPECT_FALSE(store->saving());
      ExpectSessionValues(*store, dir_);
      // The listener is attached after opening, so the notice of the full disk is not heard here,
      // only the later change back to saving.
      store->SetSaveListener([&](const std::string& n) { heard.push_back(n); });

      // Play goes on: what is won now waits in memory.
      store->SetInt("coins", 1500);
      EXPECT_TRUE(store->Transact([&] {
        // The read inside the transaction must see the value from the last session: 7 + 1 = 8,
        // although nothing can reach the file.
        store->SetInt("vsComputerWins0", store->GetInt("vsComputerWins0") + 1);
        store->SetString("savedDate", "2026-12-23");
        return true;
      }));
      EXPECT_EQ(store->GetInt("coins"), 1500);
      EXPECT_EQ(store->GetInt("vsComputerWins0"), 8);
      EXPECT_FALSE(store->RetryWrites());  // still full
      // The three are coins, vsComputerWins0 and savedDate; whether a value was set inside
      // Transact() or outside makes no difference.
      EXPECT_EQ(store->pendingWrites(), 3u);
      EXPECT_EQ(ReadFile(db_), before) << "a full disk must leave the file as it was";
      EXPECT_EQ(Strangers(dir_), std::vector<std::string>{});

      Free();
      // An explicit retry works at once, even right after the failed one above; the retry made by
      // an ordinary set is tested separately, after a pause.
      EXPECT_TRUE(store->RetryWrites());
      EXPECT_TRUE(store->saving());
      store->SetString("playerName", "Asha K");  // and writes go to the file again
    }
    // The empty text is the signal that saving works again. It comes once, and the later write of
    // the name adds nothing.
    EXPECT_EQ(heard, std::vector<std::string>{""});

    StoreOpenReport report;
    // Only a fresh store shows what reached the file, as the first one could have answered from
    // memory.
    auto store = SqlitePreferencesStore::Open(db_, &report);
    EXPECT_FALSE(report.recovered) << report.notice;
    EXPECT_EQ(store->GetInt("coins"), 1500);
    EXPECT_EQ(store->GetInt("vsComputerWins0"), 8);
    EXPECT_EQ(store->GetString("savedDate"), "2026-12-23");
    EXPECT_EQ(store->GetString("playerName"), "Asha K");
    EXPECT_EQ(Strangers(dir_), std::vector<std::string>{});
  }
}

TEST_F(SmallDisk, AFullDiskAtTheFirstStartLeavesNoEmptyStoreBehind) {
  Fill();
  StoreOpenReport report;
  {
    auto store = SqlitePreferencesStore::Open(db_, &report);
    EXPECT_EQ(report.notice, kDiskFull);
    store->SetInt("coins", 4900);
    EXPECT_EQ(store->GetInt("coins"), 4900);
    // The value just read back lives in memory alone; no file may be created for it while there is
    // no room.
    EXPECT_FALSE(fs::exists(db_));
  }
  // Looked at again after the store is destroyed, because closing makes a last try to write what
  // waits and must not leave an empty file either.
  EXPECT_FALSE(fs::exists(db_)) << "no 0-byte store where none was";
}

TEST_F(SmallDisk, AWriteFailingMidSessionIsToldOnceKeptInMemoryAndRetried) {
  auto store = SqlitePreferencesStore::Open(db_, nullptr);
  // Written while there is room, so the store starts out saving and the failure falls in the
  // middle of the session.
  store->SetInt("coins", 5000);
  store->SetString("velmoraSoundStatus", "SoundPlayingTrue");
  std::vector<std::string> heard;
  store->SetSaveListener([&](const std::string& n) { heard.push_back(n); });
  ASSERT_TRUE(store->saving());

  Fill();
  // A big value cannot go in; the switch the player flips must stay flipped all the same.
  store->SetString("displayImage", std::string(300000, 'p'));
  store->SetString("velmoraSoundStatus", "SoundPlayingFalse");
  // Transact() returns true although the disk is full: the result tells that the changes took
  // effect, not that they are in the file. The coins go from 5000 to 5400.
  EXPECT_TRUE(store->Transact([&] {
    store->SetInt("coins", store->GetInt("coins") + 400);
    store->SetInt("vsMultiplayerWins0", 1);
    return true;
  }));
  EXPECT_FALSE(store->saving());
  EXPECT_EQ(store->GetString("velmoraSoundStatus"), "SoundPlayingFalse");
  EXPECT_EQ(store->GetInt("coins"), 5400);
  EXPECT_EQ(store->GetString("displayImage").size(), 300000u);
  EXPECT_EQ(heard, std::vector<std::string>{kDiskFull}) << "told once, however many writes fail";

  // Room again: the next set, a little later, brings everything back to the file at once.
  Free();
  // RetryWrites() is not called in this test. After this pause the next SetInt() has to bring the
  // waiting values back to the file by itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  store->SetInt("savedDailyBonusCoins", 50);
  EXPECT_TRUE(store->saving());
  EXPECT_EQ(store->pendingWrites(), 0u);
  // The order matters: first the failure, then the empty text once everything is saved.
  EXPECT_EQ(heard, (std::vector<std::string>{kDiskFull, ""}));
  // Closed before the file is opened again, so that the checks below read what is stored and not
  // what this object remembers.
  store.reset();

  auto again = SqlitePreferencesStore::Open(db_, nullptr);
  EXPECT_EQ(again->GetString("velmoraSoundStatus"), "SoundPlayingFalse");
  EXPECT_EQ(again->GetInt("coins"), 5400);
  EXPECT_EQ(again->GetInt("vsMultiplayerWins0"), 1);
  EXPECT_EQ(again->GetInt("savedDailyBonusCoins"), 50);
  EXPECT_EQ(again->GetString("displayImage").size(), 300000u);
}

TEST_F(SmallDisk, WhatWaitsInMemoryIsWrittenWhenTheGameCloses) {
  {
    auto store = SqlitePreferencesStore::Open(db_, nullptr);
    store->SetInt("coins", 10);
    Fill();
    store->SetInt("coins", 20);
    EXPECT_FALSE(store->saving());
    // Room returns just before the block ends, with no set and no retry after it, so only the
    // store's destructor can write the 20.
    Free();
  }
  EXPECT_EQ(SqlitePreferencesStore::Open(db_, nullptr)->GetInt("coins"), 20);
}

// Runs `body` as an ordinary user (file permissions do not stop root) and returns what it
// found wrong, one line per fault; the empty text when all held.
std::string AsOrdinaryUser(const fs::path& dir, const std::function<std::string()>& body) {
  // Without root the permissions already apply, so the body runs in this process.
  if (::geteuid() != 0) return body();
  std::error_code ec;
  // The iterator visits what is inside the folder but not the folder itself, which is why that
  // gets its own chown() below. Ownership matters because only the owner may change the modes, as
  // the body does. lchown() changes a link itself and not its target.
  for (const auto& e : fs::recursive_directory_iterator(dir)) (void)::lchown(e.path().c_str(), kNobody, kNobody);
  (void)::chown(dir.c_str(), kNobody, kNobody);
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  // Empties the stdio buffers first, so that the child does not inherit unprinted text and print
  // it a second time.
  fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The result travels as text through the pipe, because test failures recorded in the child
    // would vanish with it.
    std::string result;
    // Groups are dropped before the user id: once the user is no longer root, the process may not
    // change its groups. Setting real, effective and saved ids together leaves no way back to
    // root.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0)
      result = "cannot become an ordinary user";
    else
      result = body();
    (void)!::write(fds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  // Reading ends when the last write end is closed, which is why the parent closes its own copy
  // first. It also comes before waitpid(), since a child with more text than the pipe holds would
  // otherwise block and both would wait for ever.
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that crashed may have sent nothing, and the empty text would pass for success without
  // this line.
  if (!WIFEXITED(status)) out += "the ordinary user's run died (status " + std::to_string(status) + ")\n";
  return out;
}

// Needs a std::string named faults in the scope where it is used. It adds a line and carries on,
// so one run can report several faults.
#define FAULT_CHECK(cond, what) \
  if (!(cond)) faults += std::string(what) + "\n"

TEST(ReadOnlyStore, IsReadNeverSetAsideAndWrittenOnceItMayBe) {
  struct Case {
    const char* what;
    bool folderReadOnly;
  };
  for (const Case& c : {Case{"read-only file", false}, Case{"read-only folder", true}}) {
    SCOPED_TRACE(c.what);
    const fs::path dir = MakeTempDir("velmora-ro");
    const fs::path db = dir / "preferences.db";
    // Run through the helper because root could write despite the modes. The body's own faults
    // string hides this one and is returned as its value.
    std::string faults = AsOrdinaryUser(dir, [&]() -> std::string {
      std::string faults;
      MakeStore(dir, false);
      const std::string before = ReadFile(db);
      ::chmod(db.c_str(), 0444);
      // In this case the file is made writable again, so the refusal comes from the folder alone,
      // in which no new file can be created.
      if (c.folderReadOnly) {
        ::chmod(db.c_str(), 0644);
        ::chmod(dir.c_str(), 0555);
      }
      // The notice names the path that refuses: the folder in one case, the database file in the
      // other.
      const std::string expected =
          "Your progress can't be saved: no permission to write " + (c.folderReadOnly ? dir : db).string();
      {
        StoreOpenReport report;
        auto store = SqlitePreferencesStore::Open(db, &report, SodiumCredentialStore::CheckerFor(dir));
        FAULT_CHECK(report.recovered && report.notice == expected, "notice: " + report.notice);
        FAULT_CHECK(report.movedAsidePath.empty(), "a sound read-only store was set aside");
        FAULT_CHECK(store->GetInt("coins") == 1234 && store->GetString("playerName") == "Asha",
                    "the values were not read");
        SodiumCredentialStore credentials(*store, dir);
        FAULT_CHECK(credentials.Load("velmoraPassword") == "open sesame", "the password was not read");
        // From here the memory holds 1300 while the file still holds 1234; the byte comparison
        // below shows that the file was left alone.
        store->SetInt("coins", 1300);
        FAULT_CHECK(store->GetInt("coins") == 1300, "a set is not seen by the next read");
        FAULT_CHECK(!store->RetryWrites(), "a read-only store claims to save");
        FAULT_CHECK(ReadFile(db) == before, "the read-only store changed");
        FAULT_CHECK(Strangers(dir).empty(), "files appeared beside the store");

        // Given permission again, the waiting value goes to the file.
        ::chmod(dir.c_str(), 0755);
        ::chmod(db.c_str(), 0644);
        // The same store object must recover without being opened again.
        FAULT_CHECK(store->RetryWrites(), "no write after permission came back: " + store->lastError());
      }
      // The block above has closed the first store, so 1300 can only come from the file, and the
      // name shows that the older values are still there.
      auto again = SqlitePreferencesStore::Open(db, nullptr);
      FAULT_CHECK(again->GetInt("coins") == 1300 && again->GetString("playerName") == "Asha",
                  "the next start does not see the session's coins");
      return faults;
    });
    EXPECT_EQ(faults, "");
    std::error_code ec;
    // The folder may still be read-only if the body ended early, and its entries could then not be
    // removed by an ordinary user.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
}

// --- The key file of the sealed password ---

TEST(CredentialKey, AnUnreadableKeyIsToldOnceAndThePasswordMustBeTypedAgain) {
  struct Case {
    const char* what;
    // Gets the path of an intact key file and spoils it in place.
    std::function<void(const fs::path& key)> breakIt;
  };
  const Case cases[] = {
      {"missing", [](const fs::path& k) { fs::remove(k); }},
      {"empty", [](const fs::path& k) { WriteFile(k, ""); }},
      {"the wrong size", [](const fs::path& k) { WriteFile(k, ReadFile(k) + "x"); }},
      {"a folder",
       [](const fs::path& k) {
         fs::remove(k);
         fs::create_directory(k);
       }},
      {"a link",
       [](const fs::path& k) {
         // The link leads to the true key with its right bytes, so being a link is the only thing
         // wrong with it.
         fs::rename(k, WithSuffix(k, ".real"));
         fs::create_symlink(WithSuffix(k, ".real"), k);
       }},
      {"another user's",
       [](const fs::path& k) {
         if (::geteuid() == 0) {
           // The content stays intact and root can still read it; only the owner is wrong.
           ASSERT_EQ(::chown(k.c_str(), kNobody, kNobody), 0);
         } else {
           GTEST_SKIP() << "only root can give a file to another user";
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = MakeTempDir("velmora-key");
    MakeStore(dir, false);
    c.breakIt(dir / "credential.key");
    {
      auto store = SqlitePreferencesStore::Open(dir / "preferences.db", nullptr, SodiumCredentialStore::CheckerFor(dir));
      EXPECT_EQ(store->GetInt("coins"), 1234) << "the store itself is sound";
      SodiumCredentialStore credentials(*store, dir);
      EXPECT_EQ(credentials.notice(), kPasswordLost);
      EXPECT_EQ(credentials.Load("velmoraPassword"), "");
      // Storing must put a usable key where the broken one was, even if a folder or a link stands
      // at that path. The block below proves it by opening the password with a fresh store and an
      // empty notice.
      credentials.Store("velmoraPassword", "typed again");
    }
    {
      auto store = SqlitePreferencesStore::Open(dir / "preferences.db", nullptr, SodiumCredentialStore::CheckerFor(dir));
      SodiumCredentialStore credentials(*store, dir);
      EXPECT_EQ(credentials.notice(), "") << "told once: the next start has a good key";
      EXPECT_EQ(credentials.Load("velmoraPassword"), "typed again");
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Without a stored password nothing is lost, and a missing key is just a first start.
  const fs::path dir = MakeTempDir("velmora-key");
  // Here the folder is new and holds neither a database nor a key.
  auto store = SqlitePreferencesStore::Open(dir / "preferences.db", nullptr);
  SodiumCredentialStore credentials(*store, dir);
  EXPECT_EQ(credentials.notice(), "");
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// --- Files cut short or with a flipped bit ---

class DamagedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("velmora-cut");
    db_ = dir_ / "preferences.db";
    auto store = SqlitePreferencesStore::Open(db_, nullptr);
    SodiumCredentialStore credentials(*store, dir_);
    // Each note repeats one letter chosen by its number, starting over after 26: note0 and note26
    // are both "a". A value carried over can thus be worked out again from its key.
    for (int i = 0; i < 60; ++i) store->SetString("note" + std::to_string(i), std::string(150, 'a' + i % 26));
    store->SetInt("coins", 4321);
    // Written last, the long password and the long name sit at the end of the file.
    credentials.Store("velmoraPassword", password_);
    store->SetString("playerName", name_);
    const std::string sealed = *store->GetCredential("velmoraPassword");
    // Takes 36 of the last 40 characters and leaves the final four alone, because Base64 padding
    // can only stand in that last group.
    sealedTail_ = sealed.substr(sealed.size() - 40, 36);
    // Closing the last connection makes SQLite fold its log into the database file; good_ must be
    // read after that to hold every value.
    store.reset();
    good_ = ReadFile(db_);
    key_ = ReadFile(dir_ / "credential.key");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void Restore(const std::string& bytes) {
    // Also clears away the log and any file set aside in the round before; an old log beside the
    // damaged bytes could be replayed over them.
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    WriteFile(db_, bytes);
    WriteFile(dir_ / "credential.key", key_);
    // WriteFile() leaves the mode to the umask, so the key is narrowed to its owner again.
    fs::permissions(dir_ / "credential.key", fs::perms::owner_read | fs::perms::owner_write);
  }
  // Opens the damaged bytes as the game does. The sealed password must read back exactly or
  // be named as lost; with `plainToo` (a cut file, which is always found out) every other
  // value too. Plain values carry no seal: a flipped bit inside one cannot be seen.
  StoreOpenReport OpenAndJudge(const std::string& bytes, bool plainToo) {
    Restore(bytes);
    StoreOpenReport report;
    auto store = SqlitePreferencesStore::Open(db_, &report, SodiumCredentialStore::CheckerFor(dir_));
    SodiumCredentialStore credentials(*store, dir_);
    // With lostUnknown set the report says that it cannot name everything lost, so any key counts
    // as told.
    auto lost = [&](const std::vector<std::string>& list, const std::string& key) {
      return report.lostUnknown || std::find(list.begin(), list.end(), key) != list.end();
    };
    if (!report.movedAsidePath.empty()) {
      EXPECT_EQ(ReadFile(report.movedAsidePath), bytes) << "the damaged file is kept as it was";
      EXPECT_NE(report.notice, "");
    }
    const std::string password = credentials.Load("velmoraPassword");
    // A flip in the stored name still names a lost secret: the player hears the password is lost.
    EXPECT_TRUE(password == password_ || (password.empty() && (report.lostUnknown || !report.lostSecrets.empty())))
        << "password read back " << password.size() << " of " << password_.size() << " characters; told: \""
        << report.notice << "\", lost secrets: " << ::testing::PrintToString(report.lostSecrets);
    // After a flipped bit only the password is judged, as it is the one sealed value.
    if (!plainToo) return report;
    const std::string name = store->GetString("playerName");
    // Two outcomes pass: the exact value, or no value at all together with a report that names it.
    // A shortened name, or a silent gap, fails.
    EXPECT_TRUE(name == name_ || (!store->HasKey("playerName") && lost(report.lostKeys, "playerName")))
        << "name read back " << name.size() << " of " << name_.size() << " characters";
    EXPECT_TRUE(store->GetInt("coins") == 4321 || (!store->HasKey("coins") && lost(report.lostKeys, "coins")));
    for (int i = 0; i < 60; ++i) {
      const std::string key = "note" + std::to_string(i);
      EXPECT_TRUE(store->GetString(key) == std::string(150, 'a' + i % 26) ||
                  (!store->HasKey(key) && lost(report.lostKeys, key)))
          << key;
    }
    return report;
  }

  fs::path dir_, db_;
  std::string good_, key_, sealedTail_;
  // 2516 characters, which in Base64 take at least 3356, so the sealed value fills most of a
  // 4096-byte page and many of the cuts run through it.
  const std::string password_ = std::string(2500, 'k') + "-end-of-password";
  const std::string name_ = std::string(3000, 'n') + "-end-of-name";
};

TEST_F(DamagedFile, ACutFileIsKeptAsideAndWhatStillReadsIsCarriedOver) {
  const size_t page = 4096;
  // An SQLite file is a whole number of pages; the cuts around page borders only mean something if
  // this size is right.
  ASSERT_EQ(good_.size() % page, 0u);
  // From a few bytes to two pages off the end, the password's and the name's pages among them.
  std::vector<size_t> cuts = {1, 2, 3, 7, 16, 100, 511, 512, 1000, 2048, page - 1, page, page + 1, page + 7,
                              2 * page - 1, 2 * page};
  // Adds 150, 400, 650 and so on up to 3900, which makes 32 cuts with the 16 above. Cuts of
  // exactly one or two pages leave whole pages behind, so an odd length alone cannot give them
  // away.
  for (size_t c = 150; c < page; c += 250) cuts.push_back(c);
  int carriedSomething = 0, passwordKept = 0;
  for (size_t cut : cuts) {
    SCOPED_TRACE("cut by " + std::to_string(cut) + " bytes");
    StoreOpenReport report = OpenAndJudge(good_.substr(0, good_.size() - cut), true);
    EXPECT_NE(report.movedAsidePath, "") << "a cut file opened as if it were whole";
    if (report.carried > 0) ++carriedSomething;
    if (std::find(report.lostSecrets.begin(), report.lostSecrets.end(), "velmoraPassword") == report.lostSecrets.end())
      ++passwordKept;
    EXPECT_TRUE(report.carried > 0 || report.lostUnknown);
  }
  std::printf("[ cuts     ] %zu cuts, all found and kept aside; values carried over in %d, the password in %d\n",
              cuts.size(), carriedSomething, passwordKept);
  // Each cut on its own may pass with nothing carried, as long as lostUnknown is set. This check
  // keeps a store that gives up every time from passing.
  EXPECT_GT(carriedSomething, 0) << "nothing was ever carried over from a file cut at its end";
}

TEST_F(DamagedFile, AFlippedBitNeverGivesBackAWrongPasswordOrName) {
  // A fixed seed gives the same flips on every run, so a failure can be repeated.
  std::mt19937 rng(20261223);
  int keptAside = 0;
  // VELMORA_FLIPS sets a longer run outside CI.
  const char* flips = std::getenv("VELMORA_FLIPS");
  const int kFlips = flips ? std::atoi(flips) : 150;
  // Stops at the first failure, whose trace names the byte.
  for (int i = 0; i < kFlips && !HasFailure(); ++i) {
    std::string bytes = good_;
    const size_t at = rng() % bytes.size();
    // Flips exactly one of the eight bits: with bit 0 chosen, 'n' (0x6E) becomes 'o' (0x6F).
    bytes[at] = static_cast<char>(bytes[at] ^ (1 << (rng() % 8)));
    SCOPED_TRACE("bit flipped at byte " + std::to_string(at));
    if (!OpenAndJudge(bytes, false).movedAsidePath.empty()) ++keptAside;
  }
  // The count is printed and not checked, since a flip may land where no structure shows it.
  std::printf("[ flips    ] %d single-bit flips, %d found damaged and kept aside\n", kFlips, keptAside);
}

TEST_F(DamagedFile, ASealedValueThatDoesNotOpenIsNamedAsLostAndTheRestCarried) {
  // The end of the sealed password changed on the disk: it still looks like Base64, and
  // SQLite's own check passes.
  std::string bytes = good_;
  // The text can be searched for in the raw file because SQLite stores it as plain bytes, and the
  // sealed value is short enough to lie in one page.
  const size_t at = bytes.find(sealedTail_);
  ASSERT_NE(at, std::string::npos);
  // Same length, so no offset in the page moves and only the seal can reveal the change.
  bytes.replace(at, sealedTail_.size(), std::string(sealedTail_.size(), 'A'));
  StoreOpenReport report = OpenAndJudge(bytes, true);
  ASSERT_NE(report.movedAsidePath, "");
  EXPECT_TRUE(report.lostKeys.empty());
  EXPECT_EQ(report.lostSecrets, std::vector<std::string>{"velmoraPassword"});
  // Together with the list above this means that the report is complete: the password is the only
  // loss.
  EXPECT_FALSE(report.lostUnknown);
  EXPECT_EQ(report.carried, 62);  // 60 notes, the coins and the name
  // The notice shows the file name alone, not the whole path.
  const std::string kept = fs::path(report.movedAsidePath).filename().string();
  EXPECT_EQ(report.notice,
            "Your saved data was damaged; it was kept as " + kept + ", and what could still be read was carried over.");
  // The new store is whole: the next start finds nothing wrong.
  StoreOpenReport next;
  // The store that OpenAndJudge() used is already closed, and this one is closed again at the end
  // of the statement.
  SqlitePreferencesStore::Open(db_, &next, SodiumCredentialStore::CheckerFor(dir_));
  EXPECT_FALSE(next.recovered) << next.notice;
}

// --- A second process on the same data folder ---

TEST(DataFolder, OneRunningCopyHoldsItsFolder) {
  const fs::path dir = MakeTempDir("velmora-lock");
  // The child answers through "ready". Nothing is ever written to "release", so the child's read
  // on it blocks and keeps the lock held until the child is killed.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Taken in the child so that two processes really compete for the folder.
    DataFolderLock lock;
    char r = lock.Acquire(dir) == DataFolderLock::Result::kHeld ? 'y' : 'n';
    (void)!::write(ready[1], &r, 1);
    (void)!::read(release[0], &r, 1);
    ::_exit(0);
  }
  char r = 0;
  // Waits for the child's answer; without it the parent could try the folder first and win the
  // lock itself.
  ASSERT_EQ(::read(ready[0], &r, 1), 1);
  ASSERT_EQ(r, 'y');
  {
    DataFolderLock second;
    EXPECT_EQ(second.Acquire(dir), DataFolderLock::Result::kTaken);
    EXPECT_EQ(second.error(), "Velmora is already running with this data folder");
  }
  // Once the first copy ends, however it ends, the folder is free.
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // Tried only after waitpid() has returned: by then the child is gone and the system has closed
  // its files. SIGKILL ran no destructor, so the lock must end with the process.
  DataFolderLock next;
  EXPECT_EQ(next.Acquire(dir), DataFolderLock::Result::kHeld);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace velmora

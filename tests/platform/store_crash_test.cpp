// Kills a process that keeps writing to the store, at random moments, many times over, and
// checks after each kill that the file opens without repair, passes SQLite's integrity
// check and holds every write the process had reported complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "platform/store/sqlite_preferences.h"
#include "services/database.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSlots = 40;
constexpr uint32_t kChildFailed = 0xffffffffu;
constexpr uint32_t kChildReady = 0xfffffffeu;  // the store is open; writes follow

// Step i of the writer: "counter" := i, then "text<i % kSlots>" := Payload(i).
// Each completed write is reported as 2i (counter) or 2i + 1 (text).
std::string Payload(int i) {
  std::string s = "value-" + std::to_string(i) + "-";
  s.append(static_cast<size_t>((i * 37) % 3000), static_cast<char>('a' + i % 26));  // some need overflow pages
  return s;
}
std::string SlotKey(int i) {
  return "text" + std::to_string(i % kSlots);
}

struct State {
  int counter = 0;           // 0 = not written yet
  std::map<int, int> texts;  // slot -> step whose payload it holds
  bool operator==(const State&) const = default;
  void Apply(uint32_t record) {
    int step = static_cast<int>(record / 2);
    if (record % 2 == 0)
      counter = step;
    else
      texts[step % kSlots] = step;
  }
};

// The write that follows `last` (or the first write of a writer that starts from `start`).
uint32_t NextRecord(std::optional<uint32_t> last, const State& start) {
  if (!last) return static_cast<uint32_t>(2 * (start.counter + 1));
  return *last + 1;
}

[[noreturn]] void RunWriter(const fs::path& file, int reportFd) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  auto report = [reportFd](uint32_t r) {
    while (::write(reportFd, &r, sizeof r) < 0 && errno == EINTR) {
    }
  };
  StoreOpenReport opened;
  auto store = SqlitePreferencesStore::Open(file, &opened);
  if (opened.recovered) {
    report(kChildFailed);
    ::_exit(3);
  }
  report(kChildReady);
  for (int i = store->GetInt("counter") + 1;; ++i) {
    store->SetInt("counter", i);
    if (!store->lastError().empty()) break;
    report(static_cast<uint32_t>(2 * i));
    store->SetString(SlotKey(i), Payload(i));
    if (!store->lastError().empty()) break;
    report(static_cast<uint32_t>(2 * i + 1));
  }
  report(kChildFailed);
  ::_exit(4);
}

// Reads what the store holds; fails the test on anything that is not a writer's value.
State ReadState(SqlitePreferencesStore& store) {
  State s;
  size_t expectedKeys = 0;
  if (store.HasKey("counter")) {
    s.counter = store.GetInt("counter");
    ++expectedKeys;
  }
  for (int slot = 0; slot < kSlots; ++slot) {
    const std::string key = "text" + std::to_string(slot);
    if (!store.HasKey(key)) continue;
    ++expectedKeys;
    const std::string v = store.GetString(key);
    int step = std::atoi(v.c_str() + (v.rfind("value-", 0) == 0 ? 6 : 0));
    EXPECT_EQ(v, Payload(step)) << key;
    EXPECT_EQ(step % kSlots, slot) << key;
    s.texts[slot] = step;
  }
  EXPECT_EQ(store.Keys().size(), expectedKeys);
  return s;
}

// What a writer reported before it was killed.
struct Reports {
  bool ready = false;
  std::vector<uint32_t> writes;
};

// Lets a writer run until `killAt` decides, kills it, and collects its reports.
Reports RunAndKill(const fs::path& file, const std::function<Clock::time_point(const Reports&)>& killAt, int* status) {
  Reports out;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return out;
  fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    RunWriter(file, fds[1]);
  }
  ::close(fds[1]);
  std::string pending;
  auto drain = [&](int timeoutMs) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) return false;
    pending.append(buf, static_cast<size_t>(n));
    const size_t whole = pending.size() / sizeof(uint32_t) * sizeof(uint32_t);
    for (size_t at = 0; at < whole; at += sizeof(uint32_t)) {
      uint32_t r;
      std::memcpy(&r, pending.data() + at, sizeof r);
      if (r == kChildReady)
        out.ready = true;
      else
        out.writes.push_back(r);
    }
    pending.erase(0, whole);
    return true;
  };
  for (;;) {
    const auto now = Clock::now(), deadline = killAt(out);
    if (now >= deadline) break;
    drain(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, status, 0);
  while (drain(1000)) {
  }
  ::close(fds[0]);
  return out;
}

std::string IntegrityCheck(sqlite3* db) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
  std::string out;
  while (sqlite3_step(s) == SQLITE_ROW) out += reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  return out;
}

TEST(StoreCrash, KilledWritersNeverLoseACompletedWriteNorDamageTheFile) {
  constexpr int kRounds = 200;
  // A quarter of the writers die at a random moment after they start, often while opening
  // (and so while SQLite replays the log the previous writer left); the others while writing.
  constexpr int kMaxStartMicros = 15000;
  constexpr int kMaxWritesBeforeKill = 20;
  constexpr int kMaxMicrosIntoTheWrite = 2000;  // about what one write with its flush takes here

  std::string pattern = (fs::path(::testing::TempDir()) / "velmora-crash-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const fs::path file = dir / "preferences.db";
  struct RemoveDir {
    fs::path dir;
    ~RemoveDir() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{dir};

  const char* seedText = std::getenv("VELMORA_CRASH_SEED");
  const uint64_t seed = seedText ? std::strtoull(seedText, nullptr, 10) : std::random_device{}();
  SCOPED_TRACE("VELMORA_CRASH_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> sinceStart(0, kMaxStartMicros), writesBeforeKill(0, kMaxWritesBeforeKill),
      intoTheWrite(0, kMaxMicrosIntoTheWrite);

  State model;
  long writesVerified = 0, aheadOfReports = 0, killedWhileOpening = 0;
  const auto started = Clock::now();

  for (int round = 0; round < kRounds && !::testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto forked = Clock::now();
    std::function<Clock::time_point(const Reports&)> killAt;
    if (rng() % 4 == 0) {
      const auto at = forked + std::chrono::microseconds(sinceStart(rng));
      killAt = [at](const Reports&) { return at; };
    } else {
      // After a random number of completed writes, somewhere inside one of the next ones.
      const size_t after = static_cast<size_t>(writesBeforeKill(rng));
      const auto wait = std::chrono::microseconds(intoTheWrite(rng));
      std::optional<Clock::time_point> at;
      killAt = [after, wait, at, forked](const Reports& r) mutable {
        if (!r.ready || r.writes.size() < after) return forked + std::chrono::seconds(10);  // a stuck writer
        if (!at) at = Clock::now() + wait;
        return *at;
      };
    }
    int status = 0;
    const Reports reports = RunAndKill(file, killAt, &status);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer stopped by itself (status " << status << ")";
    for (uint32_t r : reports.writes) ASSERT_NE(r, kChildFailed) << "the writer met a damaged store or a failed write";
    if (!reports.ready) ++killedWhileOpening;

    // What must be there: everything reported; at most the one write after it may be there too.
    State reported = model;
    std::optional<uint32_t> last;
    for (uint32_t r : reports.writes) {
      ASSERT_EQ(r, NextRecord(last, model)) << "reports out of order";
      reported.Apply(r);
      last = r;
    }
    State oneMore = reported;
    oneMore.Apply(NextRecord(last, model));

    StoreOpenReport opened;
    auto store = SqlitePreferencesStore::Open(file, &opened);
    ASSERT_FALSE(opened.recovered) << opened.notice;
    ASSERT_EQ(IntegrityCheck(store->handle()), "ok");
    State actual = ReadState(*store);
    store.reset();
    if (actual == oneMore) {
      ++aheadOfReports;
    } else {
      ASSERT_EQ(actual.counter, reported.counter);
      ASSERT_EQ(actual.texts, reported.texts);
    }
    writesVerified += static_cast<long>(reports.writes.size());
    model = actual;
  }

  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::printf(
      "[ crash    ] %d rounds (%ld killed while opening), %ld reported writes verified, "
      "%ld rounds with one more write on disk than reported, %.1f s\n",
      kRounds, killedWhileOpening, writesVerified, aheadOfReports, seconds);
  ::testing::Test::RecordProperty("rounds", kRounds);
  ::testing::Test::RecordProperty("writesVerified", static_cast<int>(writesVerified));
  EXPECT_GT(writesVerified, kRounds) << "the writers hardly wrote; the kills tested little";
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// A coin-room win pays the prize and counts the win: killed at any moment, the store holds
// both or neither, never a prize without its win or the reverse.
TEST(StoreCrash, KilledWhilePayingAPrizeNeverSplitsThePrizeFromItsWin) {
  constexpr int kRounds = 60;
  constexpr int kPrize = 200;
  std::string pattern = (fs::path(::testing::TempDir()) / "velmora-prize-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const fs::path file = dir / "preferences.db";
  const char* seedText = std::getenv("VELMORA_CRASH_SEED");
  const uint64_t seed = seedText ? std::strtoull(seedText, nullptr, 10) : std::random_device{}();
  SCOPED_TRACE("VELMORA_CRASH_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> micros(0, 20000);

  long wins = 0;
  int roundsWithProgress = 0;
  for (int round = 0; round < kRounds && !::testing::Test::HasFailure(); ++round) {
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      auto store = SqlitePreferencesStore::Open(file, nullptr);
      Database::Attach(store.get(), nullptr);
      char r = 'r';
      (void)!::write(ready[1], &r, 1);
      for (;;) {
        Database::Transact([] {
          Database::AddPlayerCoins("", kPrize);
          Database::setVsMultiplayerWins("");
        });
      }
    }
    ::close(ready[1]);
    char r;
    ASSERT_EQ(::read(ready[0], &r, 1), 1) << "the writer did not start";
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(micros(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);

    auto store = SqlitePreferencesStore::Open(file, nullptr);
    Database::Attach(store.get(), nullptr);
    const long nowWins = Database::getVsMultiplayerWins("");
    ASSERT_EQ(Database::GetPlayerCoins(""), 5000 + kPrize * nowWins) << "round " << round << ": a prize without its win";
    if (nowWins > wins) ++roundsWithProgress;
    wins = nowWins;
    Database::Attach(nullptr, nullptr);
  }
  std::printf("[ crash    ] %d kills while paying prizes, %ld prizes paid, %d rounds with progress\n", kRounds, wins,
              roundsWithProgress);
  EXPECT_GT(roundsWithProgress, kRounds / 4) << "the writers hardly paid anything; the kills tested little";
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace velmora

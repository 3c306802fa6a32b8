// Kills the app at random moments of its rewards, many times over, on the real on-disk store:
// a process opens the start menu on a given day, collects the daily bonus, spins the wheel
// and closes the result, and is killed (SIGKILL) somewhere along the way; the next process
// opens on the same day until one gets through. Every day must end with exactly one prize and
// one bonus, and the balance must hold exactly those.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "frontend/scene_table.h"
#include "frontend/start_menu.h"
#include "platform/headless/headless.h"
#include "platform/store/sqlite_preferences.h"
#include "services/database.h"
#include "services/game_constants.h"
#include "services/rewards.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using GC = GameConstants;

constexpr int kDays = 30;
constexpr int kKilledTriesPerDay = 5;

LocalDateTime Day(int n) {  // 2026-01-30 plus n days: the run crosses the turn of a month
  using namespace std::chrono;
  const year_month_day d{sys_days{year{2026} / January / 30} + days{n}};
  return {static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
          static_cast<int>(static_cast<unsigned>(d.day())), 9, 0, 0};
}

void Say(int fd, const std::string& line) {
  const std::string l = line + "\n";
  if (::write(fd, l.data(), l.size()) < 0) _exit(3);
}

// One run of the app on `day`; never returns.
[[noreturn]] void RunApp(const fs::path& file, int dayNumber, uint64_t seed, int fd) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ResetProcessWideState();
  StartMenu::playAsGuest = false;  // the rewards of a player who is not a guest, on this device
  StoreOpenReport report;
  std::unique_ptr<SqlitePreferencesStore> prefs = SqlitePreferencesStore::Open(file, &report);
  if (!prefs || report.recovered) {
    Say(fd, "store-damaged");
    _exit(2);
  }
  {
    HeadlessApp app(seed, prefs.get());
    Database::Attach(prefs.get(), &app.credentials());
    RegisterScenes(app.engine());
    const LocalDateTime today = Day(dayNumber);
    app.clock().Set(today);
    app.engine().LoadSceneNow(GC::STARTMENU_SCENE);
    // Frames at a pace that spreads a run over a few tens of milliseconds.
    auto frames = [&](int n) {
      for (int i = 0; i < n; ++i) {
        app.Frames(1);
        ::usleep(40);
      }
    };
    auto shown = [&](const std::string& name) {
      Element* e = app.engine().Find(name);
      return e && e->activeInHierarchy();
    };
    auto closeResult = [&] {
      Say(fd, "prize " + today.DayText() + " " + app.engine().Get(GC::SPIN_WIN_DIALOG_COINS_TEXT).Get<Text>()->text);
      app.Tap(GC::SPIN_WIN_DIALOG_OK_BUTTON);
    };
    frames(2);
    if (shown(GC::CANVAS_SPIN_WIN_DIALOG)) closeResult();  // a spin of an earlier run
    if (shown(GC::CANVAS_DAILY_BONUS)) app.Tap(GC::CANVAS_DAILY_BONUS_OK_BUTTON);
    frames(2);
    app.Tap(GC::START_MENU_SPIN_BUTTON);
    app.Tap(GC::SPIN_CANVAS_SPIN_BUTTON);  // refused with a notice when today's spin is used
    for (int i = 0; i < 60 * 10 && !shown(GC::CANVAS_SPIN_WIN_DIALOG); ++i) frames(1);
    if (shown(GC::CANVAS_SPIN_WIN_DIALOG)) closeResult();
    frames(2);
    Say(fd, "done");
    Database::Attach(nullptr, nullptr);
  }
  _exit(0);
}

struct AppRun {
  std::vector<std::string> lines;
  bool killed = false;
  double seconds = 0;
};

AppRun Start(const fs::path& file, int day, uint64_t seed, double killAfter) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    RunApp(file, day, seed, fds[1]);
  }
  ::close(fds[1]);
  AppRun run;
  if (killAfter >= 0) {
    ::usleep(static_cast<useconds_t>(killAfter * 1e6));
    run.killed = ::kill(pid, SIGKILL) == 0;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.killed = run.killed && WIFSIGNALED(status);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::string all;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  std::istringstream in(all);
  for (std::string line; std::getline(in, line);) run.lines.push_back(line);
  return run;
}

TEST(SpinAgainstKills, EveryDayEndsWithOnePrizeAndOneBonusWhateverMomentTheAppDies) {
  const fs::path dir = fs::temp_directory_path() / ("velmora-spin-kill-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "preferences.db";
  std::mt19937_64 rng(20261223);

  // One run without a kill tells how long a run takes; the kills fall anywhere inside that.
  const AppRun probe = Start(dir / "probe.db", 0, 1, -1);
  ASSERT_FALSE(probe.lines.empty());
  ASSERT_EQ(probe.lines.back(), "done");
  const double span = probe.seconds * 1.1;

  std::map<std::string, int32_t> prizeOfDay;
  int kills = 0, dupShown = 0;
  for (int day = 0; day < kDays; ++day) {
    bool done = false;
    for (int attempt = 0; attempt <= kKilledTriesPerDay && !done; ++attempt) {
      const double killAt =
          attempt < kKilledTriesPerDay ? std::uniform_real_distribution<double>(0, span)(rng) : -1.0;
      const AppRun run = Start(file, day, rng(), killAt);
      kills += run.killed;
      for (const std::string& line : run.lines) {
        ASSERT_NE(line, "store-damaged") << "day " << day;
        if (line == "done") done = true;
        if (line.rfind("prize ", 0) != 0) continue;
        std::istringstream l(line.substr(6));
        std::string date;
        int32_t prize = 0;
        l >> date >> prize;
        EXPECT_EQ(date, Day(day).DayText());
        auto [it, fresh] = prizeOfDay.emplace(date, prize);
        if (!fresh) {
          // Killed after its result was shown and before it was closed: shown again, the same.
          EXPECT_EQ(it->second, prize) << date << ": a second prize on one day";
          ++dupShown;
        }
      }
    }
    ASSERT_TRUE(done) << "day " << day << " never got through";
    ASSERT_EQ(prizeOfDay.count(Day(day).DayText()), 1u) << "day " << day << " has no prize";
  }

  StoreOpenReport report;
  std::unique_ptr<SqlitePreferencesStore> prefs = SqlitePreferencesStore::Open(file, &report);
  ASSERT_TRUE(prefs);
  int32_t prizes = 0;
  for (auto& [date, prize] : prizeOfDay) prizes += prize;
  // The bonus grew by 50 each consecutive day: 50 + 100 + ... + 50 * kDays.
  const int32_t bonuses = 50 * kDays * (kDays + 1) / 2;
  EXPECT_EQ(prefs->GetInt("coins"), 5000 + prizes + bonuses)
      << kills << " kills; every prize and every bonus exactly once";
  EXPECT_EQ(prefs->GetInt("savedDailyBonusCoins"), 50 * kDays);
  EXPECT_EQ(prefs->GetString("savedDate"), Day(kDays - 1).DayText());
  EXPECT_EQ(prefs->GetInt(LocalRewards::kUnseenSpinPrize), -1);
  EXPECT_GE(kills, kDays / 2) << "the runs were killed on the way, not only finished";
  std::printf("[ kills ] %d processes killed over %d days, %d results shown twice, run %.0f ms\n", kills, kDays,
              dupShown, probe.seconds * 1000);
  prefs.reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace velmora

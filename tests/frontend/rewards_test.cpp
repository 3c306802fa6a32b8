// The start menu's rewards through the real scene: the daily bonus and its streak, the prize
// wheel with its timing and its prize, the extra spin and the advert bonus behind a rewarded
// advert, the waiting time for the next spin, and what survives leaving the menu.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "frontend/register.h"
#include "gameplay/match_launch.h"
#include "frontend/scene_table.h"
#include "frontend/start_menu.h"
#include "platform/headless/headless.h"
#include "services/ads_controller.h"
#include "services/database.h"
#include "services/game_constants.h"
#include "services/rewards.h"

namespace velmora {
namespace {

using GC = GameConstants;

// The time defaults to noon, so a date given alone is well away from midnight, where the daily
// rewards change.
LocalDateTime At(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) { return {y, mo, d, h, mi, s}; }

// Fixture that keeps the preferences outside the app, so a test can end the app and start another
// on the same saved data. Tests play through the start menu by tapping controls, and compare what
// the screen shows with what the store holds.
class RewardsTest : public ::testing::Test {
 protected:
  RewardsTest() { Boot(1); }
  // Detaching and resetting run before the members are destroyed, so neither Database nor the
  // advert controller is left holding on to an app that is gone.
  ~RewardsTest() override {
    Database::Attach(nullptr, nullptr);
    AdsController::ResetInstance();
  }
  // Starts the app on the same store, as a player who closes and opens it again.
  void Boot(uint64_t seed) {
    // The order matters: Database lets go of the old app's stores, the old app is destroyed, and
    // then the process-wide state is reset, so that only store_ carries over into the new app.
    Database::Attach(nullptr, nullptr);
    app_.reset();
    ResetProcessWideState();
    // The rewards belong to a player who is not a guest; these run on this device's store.
    StartMenu::playAsGuest = false;
    // The seed fixes the random draws of this run, which makes prizes and turning times
    // repeatable.
    app_ = std::make_unique<HeadlessApp>(seed, &store_);
    Database::Attach(&app().prefs(), &app().credentials());
    RegisterScenes(app().engine());
    // Each start puts the clock back to noon on 5 March 2026. A test that needs another day sets
    // it after Boot and before opening the menu.
    app().clock().Set(At(2026, 3, 5));
  }
  HeadlessApp& app() { return *app_; }
  Engine& engine() { return app().engine(); }
  // Loading the menu again builds it anew from the store, which is how tests check what a
  // returning player sees.
  void Open(const std::string& scene = GC::STARTMENU_SCENE) {
    engine().LoadSceneNow(scene);
    app().Frames(1);
  }
  // A failed tap ends this helper and marks the test as failed, but the test itself runs on; the
  // message names the control.
  void Tap(const std::string& name) { ASSERT_TRUE(app().Tap(name)) << name << " did not take the tap"; }
  bool Shown(const std::string& name) {
    Element* e = engine().Find(name);
    return e && e->activeInHierarchy();
  }
  // Reads the text without asking whether the element is showing, so the balance can be followed
  // while the wheel is open.
  std::string TextOf(const std::string& name) { return engine().Get(name).Get<Text>()->text; }
  // The balance in the store, not the one on the screen. With nothing saved it reads 5000, the
  // base of the sums below.
  int32_t Coins() { return Database::GetPlayerCoins(""); }
  // Opens the start menu with today's daily bonus already collected and out of the way.
  void OpenWithoutBonus() {
    // The date is taken from the app's clock, so the clock has to be right before this call. Other
    // waiting dialogs, such as a spin result or an advert bonus, still show.
    store_.SetString(LocalRewards::kDailyBonusLocalDate, app().clock().Now().DayText());
    Open();
  }
  // The seed whose first prize draw is `prize`, so a test can pick the wheel's prize.
  static uint64_t SeedForPrize(int prize) {
    // Tries seeds from 1 upwards. The loop has no other end, so prize must be a value the draw can
    // give. The result holds only if the prize is the first draw after seeding, so tests seed
    // right before the spin.
    for (uint64_t s = 1;; ++s) {
      Random r(s);
      if (r.Range(0, SpinPrizes::kCount) == prize) return s;
    }
  }
  // Taps SPIN and runs until the result dialog shows; the engine times of the stop (when
  // the balance texts change) and of the dialog, from the tap.
  struct SpinTimes { float stop = -1, dialog = -1; };
  // The stop is noticed by the balance text changing, the dialog by its canvas showing. A time
  // that was not reached stays at -1, which is why callers check for more than 0.
  SpinTimes SpinToResult() {
    const std::string before = TextOf(GC::START_MENU_NO_OF_COINS);
    const float t0 = engine().time();
    Tap(GC::SPIN_CANVAS_SPIN_BUTTON);
    SpinTimes t;
    // Up to 720 frames, 12 seconds at 60 frames a second. The longest spin takes 7 seconds plus
    // 1.5 until the dialog.
    for (int i = 0; i < 60 * 12 && t.dialog < 0; ++i) {
      app().Frames(1);
      if (t.stop < 0 && TextOf(GC::START_MENU_NO_OF_COINS) != before) t.stop = engine().time() - t0;
      if (Shown(GC::CANVAS_SPIN_WIN_DIALOG)) t.dialog = engine().time() - t0;
    }
    return t;
  }
  // Watches the rewarded advert to its end and closes it.
  void WatchAdvert() {
    // The advert may still be loading when its button is tapped, so this waits for it to show, up
    // to a limit.
    ASSERT_TRUE(app().RunUntil([&] { return app().ads().rewardedShowing(); }, 120)) << "no rewarded advert";
    EXPECT_FALSE(app().Tap(HouseAds::kInterstitialClose)) << "no way out before it has played";
    // The extra 0.1 seconds puts the clock past the full length, from where on the close button
    // takes a tap.
    app().Seconds(HouseAds::kRewardedSeconds + 0.1f);
    Tap(HouseAds::kInterstitialClose);
    // A few frames for the closing to take effect and for the menu to act on the reward.
    app().Frames(3);
  }

  // Declared before app_ and so destroyed after it: the app holds a pointer to this store for its
  // whole life.
  MemoryPreferencesStore store_;
  std::unique_ptr<HeadlessApp> app_;
};

// Each row saves a last collection, opens the menu on a given day, and checks the amount offered
// and everything the collection writes.
TEST_F(RewardsTest, TheDailyBonusGrowsOnlyOverRealConsecutiveDays) {
  struct Case {
    const char* what;
    const char* localDate;  // the full date of the last collection; nullptr: a store from before it was kept
    const char* dayNumber;  // "savedDailyBonusDate"; nullptr: missing
    int32_t lastAmount;
    LocalDateTime today;
    int32_t offer;  // 0: no dialog
  };
  // A streak adds 50 to the last amount and a break starts again at 50: 150 yesterday offers 200
  // today. With only a day number saved, numbers one apart count as consecutive in either
  // direction, so 16 followed by the 15th still gives 200. A full date must be the actual day
  // before, so 4 February followed by 5 March gives 50.
  const Case cases[] = {
      {"first start", nullptr, nullptr, 0, At(2026, 3, 5), 50},
      {"older store, the next day", nullptr, "9", 150, At(2026, 3, 10), 200},
      {"older store, two days on", nullptr, "9", 150, At(2026, 3, 12), 50},
      {"older store, the same day", nullptr, "9", 150, At(2026, 3, 9), 0},
      {"older store, a day back", nullptr, "16", 150, At(2026, 3, 15), 200},
      {"yesterday", "2026-03-04", "4", 150, At(2026, 3, 5), 200},
      {"today", "2026-03-05", "5", 150, At(2026, 3, 5), 0},
      {"a month's gap on the next day number", "2026-02-04", "4", 150, At(2026, 3, 5), 50},
      {"a year's gap on the same date", "2025-03-05", "5", 150, At(2026, 3, 5), 50},
      {"the 1st after the 31st", "2026-01-31", "31", 150, At(2026, 2, 1), 200},
      {"new year", "2025-12-31", "31", 300, At(2026, 1, 1), 350},
      {"after the 28th of a short February", "2026-02-28", "28", 100, At(2026, 3, 1), 150},
      {"clock set back a day", "2026-03-06", "6", 150, At(2026, 3, 5), 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the store in place; its address stays the same, so the pointer the app holds remains
    // good.
    store_ = MemoryPreferencesStore();
    Boot(1);
    // Comes after Boot, which sets a date of its own, and before Open, which decides about the
    // bonus.
    app().clock().Set(c.today);
    if (c.localDate) store_.SetString(LocalRewards::kDailyBonusLocalDate, c.localDate);
    if (c.dayNumber) store_.SetString("savedDailyBonusDate", c.dayNumber);
    store_.SetInt("savedDailyBonusCoins", c.lastAmount);
    Open();
    ASSERT_EQ(Shown(GC::CANVAS_DAILY_BONUS), c.offer > 0);
    // Without a dialog there is nothing to collect, so the remaining checks do not apply to this
    // row.
    if (c.offer == 0) continue;
    EXPECT_EQ(TextOf(GC::CANVAS_DAILY_BONUS_COINS_TEXT), std::to_string(c.offer));
    Tap(GC::CANVAS_DAILY_BONUS_OK_BUTTON);
    EXPECT_FALSE(Shown(GC::CANVAS_DAILY_BONUS));
    // The row "yesterday" ends at 5000 + 200 = 5200, in the store and in both balance texts.
    EXPECT_EQ(Coins(), 5000 + c.offer);
    EXPECT_EQ(TextOf(GC::START_MENU_NO_OF_COINS), std::to_string(5000 + c.offer));
    EXPECT_EQ(TextOf(GC::START_MENU_STATS_CANVAS_NO_OFCOINS), std::to_string(5000 + c.offer));
    // The collection writes the day number next to the full date: on 5 March 2026 that is "5" and
    // "2026-03-05".
    EXPECT_EQ(store_.GetString("savedDailyBonusDate"), std::to_string(c.today.day)) << "the day number, as before";
    EXPECT_EQ(store_.GetInt("savedDailyBonusCoins"), c.offer);
    EXPECT_EQ(store_.GetString(LocalRewards::kDailyBonusLocalDate), c.today.DayText());
    Open();
    EXPECT_FALSE(Shown(GC::CANVAS_DAILY_BONUS)) << "collected today";
  }
}

// The guest flag is set after the fixture's Boot, which clears it, and before the menu opens and
// reads it.
TEST_F(RewardsTest, AGuestGetsNoDailyBonusAndANoticeFromEveryRewardControl) {
  StartMenu::playAsGuest = true;
  Open();
  EXPECT_FALSE(Shown(GC::CANVAS_DAILY_BONUS));
  EXPECT_EQ(TextOf(GC::GET_SPIN_BY_WATCHING_TIME_REAMAINING_TEXT), "---");
  // Each control answers with its own notice and goes no further, so neither the wheel nor an
  // advert opens.
  for (const auto& [control, notice] : {std::pair{GC::START_MENU_SPIN_BUTTON, "Login first to get Spin!"},
                                        std::pair{GC::GET_SPIN_BY_WATCHING_AD_BUTTON, "Login first to get Spin!"},
                                        std::pair{GC::START_MENU_AD_BUTTON, "Login first to watch Ad!"}}) {
    Tap(control);
    EXPECT_EQ(engine().toasts().back(), notice) << control;
  }
  EXPECT_FALSE(Shown(GC::CANVAS_SPIN));
  EXPECT_EQ(Coins(), 5000);
  for (const char* key : {"savedDate", "savedSpinAdDate", "savedAdDate", "savedDailyBonusDate"})
    EXPECT_FALSE(store_.HasKey(key)) << key << ": a guest's taps record nothing";
}

// Ties three things to one prize index: the amount shown, the angle at which the wheel rests and
// the coins added.
TEST_F(RewardsTest, APrizeIndexOfFiveShows800RestsAt245DegreesAndAddsIt) {
  OpenWithoutBonus();
  Tap(GC::START_MENU_SPIN_BUTTON);
  ASSERT_TRUE(Shown(GC::CANVAS_SPIN));
  ASSERT_TRUE(Shown(GC::SPIN_ANIM));
  // Seeded after the menu and the wheel are open, so that their own draws cannot use up the one
  // meant for the prize.
  app().random().Seed(SeedForPrize(5));
  const SpinTimes t = SpinToResult();
  ASSERT_GT(t.dialog, 0);
  EXPECT_EQ(TextOf(GC::SPIN_WIN_DIALOG_COINS_TEXT), "800");
  EXPECT_NEAR(engine().Get(GC::SPIN_ANIM).localRotation, 245.2164f, 1e-3f);
  // 5000 at the start plus the prize of 800.
  EXPECT_EQ(Coins(), 5800);
  EXPECT_EQ(TextOf(GC::START_MENU_NO_OF_COINS), "5800");
  EXPECT_FALSE(Shown(GC::CANVAS_SPIN)) << "the result replaces the wheel";
  Tap(GC::SPIN_WIN_DIALOG_OK_BUTTON);
  EXPECT_FALSE(Shown(GC::CANVAS_SPIN_WIN_DIALOG));
  // Closing the result gives the taps back to the main menu behind it.
  EXPECT_TRUE(engine().Get(GC::START_MENU_CANVAS_MAIN).Get<CanvasGroup>()->interactable);
}

// Runs twelve seeds, because a single run shows only one turning time.
TEST_F(RewardsTest, TheWheelStopsAfterFourToSevenWholeSecondsAndTheResultFollowsInOneAndAHalf) {
  std::set<int> stops;
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    // A fresh store for each seed, so that the day's free spin is available every time.
    store_ = MemoryPreferencesStore();
    Boot(seed);
    OpenWithoutBonus();
    Tap(GC::START_MENU_SPIN_BUTTON);
    auto* turn = engine().Get(GC::SPIN_ANIM).Get<Animator>();
    const SpinTimes t = SpinToResult();
    ASSERT_GT(t.stop, 0) << seed;
    const int whole = static_cast<int>(std::lround(t.stop));
    // The stop is seen at the end of a frame, so it can be a little late; 0.05 seconds covers
    // about three frames.
    EXPECT_NEAR(t.stop, whole, 0.05f) << seed;
    EXPECT_GE(whole, 4);
    EXPECT_LE(whole, 7);
    EXPECT_NEAR(t.dialog - t.stop, 1.5f, 0.05f) << seed;
    EXPECT_FALSE(turn->playing());
    stops.insert(whole);
  }
  // Four stops are possible, 4, 5, 6 and 7 seconds, and twelve seeds have to reach at least three
  // of them.
  EXPECT_GE(stops.size(), 3u) << "the turning time is drawn";
}

// Counts the spins of two days: each day allows one free spin and one for a watched advert,
// whichever is taken first.
TEST_F(RewardsTest, OneSpinADayAndTheExtraSpinInBothOrders) {
  // The extra spin claimed first: the spin uses the free spin and keeps the claim for later.
  app().device().network = true;
  OpenWithoutBonus();
  // Time for an advert to load before its button is tapped.
  app().Seconds(2);
  Tap(GC::GET_SPIN_BY_WATCHING_AD_BUTTON);
  WatchAdvert();
  ASSERT_TRUE(Shown(GC::CANVAS_SPIN)) << "a claimed extra spin opens the wheel";
  EXPECT_EQ(store_.GetString("savedSpinAdDate"), "2026-03-05");
  ASSERT_GT(SpinToResult().dialog, 0);
  // The spin was booked as the day's free one although a claimed spin was waiting, so the claim is
  // still there for the next tap.
  EXPECT_EQ(store_.GetString("savedDate"), "2026-03-05");
  Tap(GC::SPIN_WIN_DIALOG_OK_BUTTON);
  Tap(GC::START_MENU_SPIN_BUTTON);
  ASSERT_GT(SpinToResult().dialog, 0) << "the kept extra spin";
  Tap(GC::SPIN_WIN_DIALOG_OK_BUTTON);
  Tap(GC::START_MENU_SPIN_BUTTON);
  // The wheel still opens, but with both spins used the SPIN button answers with a notice.
  Tap(GC::SPIN_CANVAS_SPIN_BUTTON);
  EXPECT_EQ(engine().toasts().back(), "You can only spin once in 24 hours!");
  Tap(GC::SPIN_CANVAS_BACK_BUTTON);
  Tap(GC::GET_SPIN_BY_WATCHING_AD_BUTTON);
  EXPECT_EQ(engine().toasts().back(), "You can only get 1 spin free in 24 hours!");
  // The day's limit is checked before an advert is shown, so nobody watches one for nothing.
  EXPECT_FALSE(app().ads().rewardedShowing());

  // The next day the other way round: the free spin first, then the extra one.
  app().clock().Set(At(2026, 3, 6));
  // The day has changed, so the bonus has to be marked as collected again, now for 6 March.
  OpenWithoutBonus();
  const int32_t before = Coins();
  Tap(GC::START_MENU_SPIN_BUTTON);
  ASSERT_GT(SpinToResult().dialog, 0);
  Tap(GC::SPIN_WIN_DIALOG_OK_BUTTON);
  Tap(GC::GET_SPIN_BY_WATCHING_AD_BUTTON);
  WatchAdvert();
  // The advert has already opened the wheel, so this spin starts without going through the menu
  // button.
  ASSERT_GT(SpinToResult().dialog, 0);
  Tap(GC::SPIN_WIN_DIALOG_OK_BUTTON);
  EXPECT_GT(Coins(), before + 2 * 49) << "two prizes";
  Tap(GC::START_MENU_SPIN_BUTTON);
  Tap(GC::SPIN_CANVAS_SPIN_BUTTON);
  EXPECT_EQ(engine().toasts().back(), "You can only spin once in 24 hours!");
}

// The free spin is used up before the restart, and the new app starts on the same day, so the spin
// after it can come only from the stored claim.
TEST_F(RewardsTest, AClaimedExtraSpinSurvivesARestart) {
  app().device().network = true;
  OpenWithoutBonus();
  app().Seconds(2);
  Tap(GC::START_MENU_SPIN_BUTTON);
  ASSERT_GT(SpinToResult().dialog, 0);
  Tap(GC::SPIN_WIN_DIALOG_OK_BUTTON);
  Tap(GC::GET_SPIN_BY_WATCHING_AD_BUTTON);
  WatchAdvert();
  ASSERT_TRUE(Shown(GC::CANVAS_SPIN));
  Boot(2);
  OpenWithoutBonus();
  const int32_t before = Coins();
  Tap(GC::START_MENU_SPIN_BUTTON);
  ASSERT_GT(SpinToResult().dialog, 0) << "the claim waited across the restart";
  EXPECT_GT(Coins(), before);
}

// The prize must not depend on the player staying: it is credited and kept with the day's spin,
// while showing the result can wait for a later visit.
TEST_F(RewardsTest, LeavingTheMenuMidSpinLosesNothingAndTheResultShowsOnReturn) {
  OpenWithoutBonus();
  Tap(GC::START_MENU_SPIN_BUTTON);
  // Prize index 7 is worth 1500, which makes the balance 6500.
  app().random().Seed(SeedForPrize(7));
  Tap(GC::SPIN_CANVAS_SPIN_BUTTON);
  app().Seconds(2);
  Tap(GC::SPIN_CANVAS_BACK_BUTTON);  // the wheel goes on turning behind the menu
  Tap(GC::START_MENU_PLAY_BUTTON);   // and the menu is left before it stops
  app().Frames(2);
  ASSERT_EQ(engine().activeScene(), GC::MAINMENU_SCENE);
  // About two seconds have passed and the wheel turns for at least four, so the prize was credited
  // before the wheel would have stopped.
  EXPECT_EQ(Coins(), 6500) << "the prize is in the balance with the spin's day";
  EXPECT_EQ(store_.GetString("savedDate"), "2026-03-05");
  Boot(3);  // even a restart in between
  OpenWithoutBonus();
  ASSERT_TRUE(Shown(GC::CANVAS_SPIN_WIN_DIALOG)) << "the result waits for the player";
  EXPECT_EQ(TextOf(GC::SPIN_WIN_DIALOG_COINS_TEXT), "1500");
  EXPECT_EQ(TextOf(GC::START_MENU_NO_OF_COINS), "6500");
  Tap(GC::SPIN_WIN_DIALOG_OK_BUTTON);
  // Loading the menu once more shows that OK has cleared the waiting result and that the amount is
  // not added again.
  Open();
  EXPECT_FALSE(Shown(GC::CANVAS_SPIN_WIN_DIALOG)) << "shown once";
  EXPECT_EQ(Coins(), 6500) << "credited once";
}

// The same spin with sound on and off, so that the count of 0 is known to come from the switch.
TEST_F(RewardsTest, TheResultDialogIsSilentWithSoundOff) {
  for (bool sound : {true, false}) {
    store_ = MemoryPreferencesStore();
    Boot(1);
    // Stored after Boot, which attaches Database to the new app, and before the menu opens.
    Database::SetSoundStatus(sound ? GC::SOUND_PLAYING_TRUE : GC::SOUND_PLAYING_FALSE);
    OpenWithoutBonus();
    Tap(GC::START_MENU_SPIN_BUTTON);
    ASSERT_GT(SpinToResult().dialog, 0) << sound;
    EXPECT_EQ(app().audio().startsOf("dialog"), sound ? 1 : 0);
    EXPECT_EQ(app().audio().startsOf("click") > 0, sound);
  }
}

// Goes through the ways a claim can end: no advert, one closed early, one watched to the end and
// one refused on the same day. The day is recorded only for a watched advert, so the first two
// leave the claim open.
TEST_F(RewardsTest, TheAdvertBonusIsGrantedOnlyForAWatchedAdvertAndCreditedOnce) {
  OpenWithoutBonus();
  // No network: a notice, and the claim stays available.
  Tap(GC::START_MENU_AD_BUTTON);
  app().Frames(2);
  EXPECT_EQ(engine().toasts().back(), "No advert available right now, try again later");
  // "0" is what an unused claim reads as, so the failed attempt did not count.
  EXPECT_EQ(Database::GetAdDate(""), "0");
  Tap(GC::GET_SPIN_BY_WATCHING_AD_BUTTON);
  app().Frames(2);
  EXPECT_EQ(engine().toasts().back(), "No advert available right now, try again later");
  EXPECT_EQ(Database::GetSpinAdDate(""), "0");

  // An advert closed early with the back key earns nothing. (The advert service starts with
  // an app that opens on the network.)
  Boot(5);
  // A new app has a new device with its network off, so it has to be switched on before the menu
  // opens.
  app().device().network = true;
  OpenWithoutBonus();
  app().Seconds(2);
  Tap(GC::START_MENU_AD_BUTTON);
  ASSERT_TRUE(app().RunUntil([&] { return app().ads().rewardedShowing(); }, 120));
  app().Seconds(2);
  // The back key closes an advert that is still playing, at the cost of the reward.
  engine().PressKey(Key::Back);
  app().Frames(3);
  EXPECT_FALSE(app().ads().rewardedShowing());
  EXPECT_EQ(engine().toasts().back(), "Watch the advert to the end to get your reward");
  EXPECT_EQ(Database::GetAdDate(""), "0");
  EXPECT_FALSE(Shown(GC::CANVAS_WATCH_AD_BONUS));

  // Watched to the end: the dialog offers the setting's 100 coins; a restart before the
  // collection brings it back, and the collection credits once.
  app().Seconds(2);  // the next advert loads
  Tap(GC::START_MENU_AD_BUTTON);
  WatchAdvert();
  ASSERT_TRUE(Shown(GC::CANVAS_WATCH_AD_BONUS));
  EXPECT_EQ(TextOf(GC::CANVAS_WATCH_AD_BONUS_COINS_TEXT), "100");
  // Watching and collecting are two steps: the day is recorded as soon as the advert has been
  // watched, the coins only with OK. That is why a restart in between has to bring the dialog
  // back.
  EXPECT_EQ(Database::GetAdDate(""), "2026-03-05");
  EXPECT_EQ(Coins(), 5000) << "credited at the collection";
  Boot(4);
  OpenWithoutBonus();
  ASSERT_TRUE(Shown(GC::CANVAS_WATCH_AD_BONUS));
  Tap(GC::CANVAS_WATCH_AD_BONUS_OK_BUTTON);
  EXPECT_FALSE(Shown(GC::CANVAS_WATCH_AD_BONUS));
  // 5000 plus the 100 of the dialog.
  EXPECT_EQ(Coins(), 5100);
  EXPECT_EQ(TextOf(GC::START_MENU_NO_OF_COINS), "5100");
  Open();
  EXPECT_FALSE(Shown(GC::CANVAS_WATCH_AD_BONUS));
  // The restart made a new device, so the network goes on again. The refusal that follows then
  // comes from the day's limit and not from a missing advert.
  app().device().network = true;
  app().Seconds(2);
  Tap(GC::START_MENU_AD_BUTTON);
  app().Frames(2);
  EXPECT_EQ(engine().toasts().back(), "You can only watch ad once in 24 hours!");
  EXPECT_FALSE(app().ads().rewardedShowing());
  EXPECT_EQ(Coins(), 5100);
}

// Moves the clock by hand around midnight. The text is the time left until the day ends, or dashes
// while the free spin is unused.
TEST_F(RewardsTest, TheWaitingTimeCountsDownToMidnightAndShowsDashesWhileASpinIsFree) {
  app().clock().Set(At(2026, 3, 5, 23, 59, 50));
  OpenWithoutBonus();
  app().Frames(1);
  EXPECT_EQ(TextOf(GC::GET_SPIN_BY_WATCHING_TIME_REAMAINING_TEXT), "---");
  Tap(GC::START_MENU_SPIN_BUTTON);
  Tap(GC::SPIN_CANVAS_SPIN_BUTTON);
  app().Frames(1);
  // The free spin counts as used from the tap, so the countdown is running while the wheel still
  // turns: from 23:59:50 there are 10 seconds left.
  EXPECT_EQ(TextOf(GC::GET_SPIN_BY_WATCHING_TIME_REAMAINING_TEXT), "00:00:10");
  app().clock().Set(At(2026, 3, 5, 23, 59, 59));
  app().Frames(1);
  EXPECT_EQ(TextOf(GC::GET_SPIN_BY_WATCHING_TIME_REAMAINING_TEXT), "00:00:01");
  app().clock().Set(At(2026, 3, 6, 0, 0, 0));
  app().Frames(2);
  EXPECT_EQ(TextOf(GC::GET_SPIN_BY_WATCHING_TIME_REAMAINING_TEXT), "---") << "a new day, a free spin";
  app().Seconds(8);  // the spin of yesterday ends
  Tap(GC::SPIN_WIN_DIALOG_OK_BUTTON);
  Tap(GC::START_MENU_SPIN_BUTTON);
  Tap(GC::SPIN_CANVAS_SPIN_BUTTON);
  app().clock().Set(At(2026, 3, 6, 0, 0, 1));
  app().Frames(1);
  // One second into the new day: 24:00:00 less 00:00:01.
  EXPECT_EQ(TextOf(GC::GET_SPIN_BY_WATCHING_TIME_REAMAINING_TEXT), "23:59:59");
  app().clock().Set(At(2026, 3, 6, 13, 5, 30));
  app().Frames(1);
  // 24:00:00 less 13:05:30 is 10:54:30.
  EXPECT_EQ(TextOf(GC::GET_SPIN_BY_WATCHING_TIME_REAMAINING_TEXT), "10:54:30");
}

// An idle menu wakes only for what changes on it: the waiting time while it counts down, the
// turn of the day while a free spin waits (the next day brings another), nothing for a guest.
TEST_F(RewardsTest, AnIdleMenuWakesOnlyForTheWaitingTimeOrTheTurnOfTheDay) {
  // 40 seconds before midnight, the figure the first idle time is checked against.
  app().clock().Set(At(2026, 3, 5, 23, 59, 20));
  OpenWithoutBonus();
  app().Seconds(1);
  ASSERT_EQ(TextOf(GC::GET_SPIN_BY_WATCHING_TIME_REAMAINING_TEXT), "---");
  EXPECT_NEAR(engine().IdleSeconds(), 40, 1.5) << "a free spin waits: the next wake-up is at midnight";
  Tap(GC::START_MENU_SPIN_BUTTON);
  Tap(GC::SPIN_CANVAS_SPIN_BUTTON);
  app().Seconds(8);
  Tap(GC::SPIN_WIN_DIALOG_OK_BUTTON);
  app().Seconds(1);
  ASSERT_NE(TextOf(GC::GET_SPIN_BY_WATCHING_TIME_REAMAINING_TEXT), "---");
  EXPECT_GT(engine().IdleSeconds(), 0.0);
  // A wake-up at least every half second keeps the shown seconds close to the clock.
  EXPECT_LE(engine().IdleSeconds(), 0.5) << "the waiting time counts down on the screen";
  // The shown time follows the clock.
  const std::string before = TextOf(GC::GET_SPIN_BY_WATCHING_TIME_REAMAINING_TEXT);
  app().clock().Set(At(2026, 3, 5, 23, 59, 40));
  // A little longer than the half second allowed between wake-ups, so the text has been refreshed.
  app().Seconds(0.6f);
  EXPECT_EQ(TextOf(GC::GET_SPIN_BY_WATCHING_TIME_REAMAINING_TEXT), "00:00:20") << "was " << before;

  Boot(2);
  // Set after Boot, which clears the flag, and before the menu opens.
  StartMenu::playAsGuest = true;
  Open();
  app().Seconds(1);
  EXPECT_GE(engine().IdleSeconds(), Engine::kIdleForever) << "a guest's menu shows nothing that changes by itself";
}

// Sends the app to the background in two other scenes and checks that the record of today's
// collection is untouched. If it were lost, the menu would offer the bonus again.
TEST_F(RewardsTest, GoingToTheBackgroundInTheMainMenuOrAMatchNeverOffersTheBonusAgain) {
  Open();
  ASSERT_TRUE(Shown(GC::CANVAS_DAILY_BONUS));
  Tap(GC::CANVAS_DAILY_BONUS_OK_BUTTON);
  ASSERT_EQ(store_.GetString("savedDailyBonusDate"), "5");
  CommandLine match;
  match.playGame = "ludo";
  match.playMode = "computer";
  match.playPlayers = 2;
  match.playColor = "Red";
  // The scene's name is held by reference, so it must refer to a constant that outlives the table.
  struct Where { const std::string& scene; std::function<void()> open; };
  const Where places[] = {
      {GC::MAINMENU_SCENE, [&] { Open(GC::MAINMENU_SCENE); }},
      {GC::GAMEPLAY_SCENE, [&] {
         // The match has to be prepared before the gameplay scene loads.
         PrepareMatchFromCommandLine(match);
         Open(GC::GAMEPLAY_SCENE);
       }},
  };
  for (const Where& w : places) {
    w.open();
    app().Frames(5);
    ASSERT_EQ(engine().activeScene(), w.scene);
    // Frames run after each change, so that both leaving and returning are handled before the
    // store is read.
    engine().SetInBackground(true);
    app().Frames(5);
    engine().SetInBackground(false);
    app().Frames(5);
    EXPECT_EQ(store_.GetString("savedDailyBonusDate"), "5") << w.scene;
    EXPECT_EQ(store_.GetString(LocalRewards::kDailyBonusLocalDate), "2026-03-05") << w.scene;
  }
  Open();
  EXPECT_FALSE(Shown(GC::CANVAS_DAILY_BONUS)) << "collected today";
  // 5000 plus the first day's 50, added a single time.
  EXPECT_EQ(Coins(), 5050);
}

// Checks the engine's pause reports on two listeners, one on an active element and one on a hidden
// element.
TEST_F(RewardsTest, TheBackgroundReportReachesEveryActiveComponentOnceForEachChange) {
  // Keeps the reports in the order they arrive, so repeats and wrong values both show up.
  struct Listener : Component {
    std::vector<bool> seen;
    void OnApplicationPause(bool paused) override { seen.push_back(paused); }
  };
  Open();
  Element* on = engine().CreateRoot("ListenerOn");
  Element* off = engine().CreateRoot("ListenerOff");
  auto* heard = on->Add<Listener>();
  auto* deaf = off->Add<Listener>();
  off->SetActive(false);
  app().Frames(1);
  // Five reports contain three changes. The app starts in the foreground, so the first true
  // counts; the second true and the second false repeat the state and are dropped.
  for (bool b : {true, true, false, false, true}) engine().SetInBackground(b);
  EXPECT_EQ(heard->seen, (std::vector<bool>{true, false, true})) << "repeated reports are passed over";
  EXPECT_TRUE(deaf->seen.empty()) << "a hidden element hears nothing";
}

}  // namespace
}  // namespace velmora

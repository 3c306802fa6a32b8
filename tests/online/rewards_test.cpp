// The rewards of a signed-in player through the start menu against a real velmora-server: the
// service credits the daily bonus once a day, draws the wheel's prize, limits the extra spin
// and the advert bonus, refuses a date far from its own, and a claim tried again after a lost
// connection carries the same key, so it is applied once.
#include "frontend/service_rewards.h"
#include "online/online_fixture.h"
#include "services/rewards.h"

namespace velmora::online {
namespace {

using GC = GameConstants;

class OnlineRewardsTest : public ::testing::Test {
 protected:
  OnlineRewardsTest() {
    run_ = std::make_unique<AppRun>(device_.path(), server_.url());
    run().RegisterOnScreen("Rosa", "rosa", kPassword);
    EXPECT_EQ(run().engine().activeScene(), GC::STARTMENU_SCENE) << run().LastNotice();
    run().Settle();
    run().app().Frames(2);
  }
  AppRun& run() { return *run_; }
  void Restart() {
    run_.reset();
    run_ = std::make_unique<AppRun>(device_.path(), server_.url(), 2);
  }
  // What the service holds, asked by another device.
  int64_t ServiceCoins() {
    OtherDevice other(server_.url());
    ServiceReply r = other.Call("login", {{"username", "rosa"}, {"password", kPassword}});
    EXPECT_TRUE(r.ok) << r.code;
    return r.body["account"].value("coins", int64_t{-1});
  }
  Json History() {
    OtherDevice other(server_.url());
    EXPECT_TRUE(other.Call("login", {{"username", "rosa"}, {"password", kPassword}}).ok);
    return other.Call("wallet_history", {{"limit", 100}}).body.value("entries", Json::array());
  }
  int32_t ShownCoins() { return std::stoi(run().TextOf(GC::START_MENU_NO_OF_COINS)); }
  void CollectTheDailyBonus() {
    ASSERT_TRUE(run().WaitFor([&] { return run().Shown(GC::CANVAS_DAILY_BONUS); })) << run().LastNotice();
    run().Tap(GC::CANVAS_DAILY_BONUS_OK_BUTTON);
    ASSERT_TRUE(run().Settle());
    run().app().Frames(2);
  }
  // Spins from the start menu and waits for the result dialog; returns the prize shown.
  int32_t SpinToResult() {
    run().Tap(GC::START_MENU_SPIN_BUTTON);
    run().Tap(GC::SPIN_CANVAS_SPIN_BUTTON);
    EXPECT_TRUE(run().WaitFor([&] { return run().Shown(GC::CANVAS_SPIN_WIN_DIALOG); }, 20000ms)) << run().LastNotice();
    return std::stoi(run().TextOf(GC::SPIN_WIN_DIALOG_COINS_TEXT));
  }
  void WatchAdvert() {
    ASSERT_TRUE(run().WaitFor([&] { return run().app().ads().rewardedShowing(); })) << "no rewarded advert";
    run().app().Seconds(HouseAds::kRewardedSeconds + 0.1f);
    run().Tap(HouseAds::kInterstitialClose);
    ASSERT_TRUE(run().Settle());
    run().app().Frames(3);
  }

  static inline const std::string kPassword = "correct horse 9";
  ServerProcess server_;
  TempFolder device_;
  std::unique_ptr<AppRun> run_;
};

TEST_F(OnlineRewardsTest, TheDailyBonusIsTheServicesAndComesOnceADay) {
  ASSERT_TRUE(run().WaitFor([&] { return run().Shown(GC::CANVAS_DAILY_BONUS); }));
  EXPECT_EQ(run().TextOf(GC::CANVAS_DAILY_BONUS_COINS_TEXT), "50");
  CollectTheDailyBonus();
  EXPECT_FALSE(run().Shown(GC::CANVAS_DAILY_BONUS));
  EXPECT_EQ(ShownCoins(), 5050);
  EXPECT_EQ(Database::GetPlayerCoins(Register::userId), 5050) << "the device's copy";
  EXPECT_EQ(ServiceCoins(), 5050);
  // Not again today, neither on the same run nor after a restart.
  run().Open(GC::STARTMENU_SCENE);
  run().Settle();
  run().app().Frames(3);
  EXPECT_FALSE(run().Shown(GC::CANVAS_DAILY_BONUS));
  Restart();
  run().Open(GC::STARTMENU_SCENE);
  run().Settle();
  run().app().Frames(3);
  EXPECT_FALSE(run().Shown(GC::CANVAS_DAILY_BONUS));
  EXPECT_EQ(ShownCoins(), 5050);
}

TEST_F(OnlineRewardsTest, TheWheelsPrizeIsDrawnByTheServiceAndTheLocalFileCannotChangeIt) {
  CollectTheDailyBonus();
  // A balance edited in the device's file is put right by the service's answer.
  run().prefs().SetInt(Register::userId + "coins", 999999);
  run().prefs().SetString(Register::userId + "savedDate", "0");
  run().Open(GC::STARTMENU_SCENE);
  run().Settle();
  run().app().Frames(2);
  EXPECT_EQ(ShownCoins(), 5050);

  const int32_t prize = SpinToResult();
  EXPECT_NE(std::find(std::begin(SpinPrizes::kCoins), std::end(SpinPrizes::kCoins), prize), std::end(SpinPrizes::kCoins));
  EXPECT_EQ(ShownCoins(), 5050 + prize);
  EXPECT_EQ(ServiceCoins(), 5050 + prize);
  run().Tap(GC::SPIN_WIN_DIALOG_OK_BUTTON);
  // One spin a day, whatever the device's file says.
  run().prefs().SetString(Register::userId + "savedDate", "0");
  run().Tap(GC::START_MENU_SPIN_BUTTON);
  run().Tap(GC::SPIN_CANVAS_SPIN_BUTTON);
  ASSERT_TRUE(run().Settle());
  run().app().Frames(2);
  EXPECT_EQ(run().LastNotice(), "You can only spin once in 24 hours!");
  EXPECT_EQ(ServiceCoins(), 5050 + prize);
}

TEST_F(OnlineRewardsTest, TheExtraSpinAndTheAdvertBonusAreLimitedByTheService) {
  CollectTheDailyBonus();
  // The rewarded house adverts need a network from the start of the run.
  run_.reset();
  run_ = std::make_unique<AppRun>(device_.path(), server_.url(), 3, /*network=*/true);
  run().Open(GC::STARTMENU_SCENE);
  run().Settle();
  run().app().Seconds(2);
  const int32_t free = SpinToResult();
  run().Tap(GC::SPIN_WIN_DIALOG_OK_BUTTON);

  // The extra spin: watched, claimed, spun; a second claim today is refused.
  run().Tap(GC::GET_SPIN_BY_WATCHING_AD_BUTTON);
  ASSERT_TRUE(run().Settle());
  WatchAdvert();
  ASSERT_TRUE(run().WaitFor([&] { return run().Shown(GC::CANVAS_SPIN); })) << run().LastNotice();
  run().Tap(GC::SPIN_CANVAS_SPIN_BUTTON);
  ASSERT_TRUE(run().WaitFor([&] { return run().Shown(GC::CANVAS_SPIN_WIN_DIALOG); }, 20000ms)) << run().LastNotice();
  const int32_t extra = std::stoi(run().TextOf(GC::SPIN_WIN_DIALOG_COINS_TEXT));
  run().Tap(GC::SPIN_WIN_DIALOG_OK_BUTTON);
  run().Tap(GC::GET_SPIN_BY_WATCHING_AD_BUTTON);
  ASSERT_TRUE(run().Settle());
  run().app().Frames(2);
  EXPECT_EQ(run().LastNotice(), "You can only get 1 spin free in 24 hours!");

  // The advert bonus: credited by the service once today.
  run().Tap(GC::START_MENU_AD_BUTTON);
  ASSERT_TRUE(run().Settle());
  WatchAdvert();
  ASSERT_TRUE(run().WaitFor([&] { return run().Shown(GC::CANVAS_WATCH_AD_BONUS); })) << run().LastNotice();
  const int32_t bonus = std::stoi(run().TextOf(GC::CANVAS_WATCH_AD_BONUS_COINS_TEXT));
  EXPECT_GT(bonus, 0);
  run().Tap(GC::CANVAS_WATCH_AD_BONUS_OK_BUTTON);
  run().app().Frames(2);
  const int64_t expected = 5050 + free + extra + bonus;
  EXPECT_EQ(ShownCoins(), expected);
  EXPECT_EQ(ServiceCoins(), expected);
  run().Tap(GC::START_MENU_AD_BUTTON);
  ASSERT_TRUE(run().Settle());
  run().app().Frames(2);
  EXPECT_EQ(run().LastNotice(), "You can only watch ad once in 24 hours!");
  EXPECT_EQ(ServiceCoins(), expected);
}

TEST_F(OnlineRewardsTest, ADateFarFromTheServicesIsRefusedWithItsReason) {
  // Two days on from the real date.
  using namespace std::chrono;
  const LocalDateTime now = SystemClock().Now();
  const year_month_day on{sys_days{year_month_day{year{now.year}, month{unsigned(now.month)}, day{unsigned(now.day)}}} +
                          days{2}};
  run().app().clock().Set({int(on.year()), int(unsigned(on.month())), int(unsigned(on.day())), 12, 0, 0});
  run().Open(GC::STARTMENU_SCENE);
  ASSERT_TRUE(run().Settle());
  run().app().Frames(2);
  EXPECT_FALSE(run().Shown(GC::CANVAS_DAILY_BONUS));
  EXPECT_FALSE(run().LastNotice().empty());
  EXPECT_NE(run().LastNotice(), kNoConnectionNotice);
  EXPECT_EQ(ServiceCoins(), 5000) << "nothing credited";
}

TEST_F(OnlineRewardsTest, AClaimTriedAgainAfterALostConnectionKeepsItsKeyAndCountsOnce) {
  ASSERT_TRUE(run().WaitFor([&] { return run().Shown(GC::CANVAS_DAILY_BONUS); }));
  server_.Stop();
  run().Tap(GC::CANVAS_DAILY_BONUS_OK_BUTTON);
  ASSERT_TRUE(run().Settle());
  run().app().Frames(2);
  EXPECT_EQ(run().LastNotice(), kNoConnectionNotice);
  EXPECT_TRUE(run().Shown(GC::CANVAS_DAILY_BONUS)) << "the dialog stays for another try";
  EXPECT_EQ(ShownCoins(), 5000);
  ASSERT_EQ(OnlineAccount::rewards().pendingKeys().size(), 1u);
  const std::string key = OnlineAccount::rewards().pendingKeys().begin()->second;

  // The service back: the same key again, and the bonus is credited once.
  server_.Start();
  run().app().game().SetAddress(server_.url());
  run().Tap(GC::CANVAS_DAILY_BONUS_OK_BUTTON);
  ASSERT_TRUE(run().Settle());
  run().app().Frames(2);
  EXPECT_FALSE(run().Shown(GC::CANVAS_DAILY_BONUS));
  EXPECT_EQ(ShownCoins(), 5050);
  EXPECT_TRUE(OnlineAccount::rewards().pendingKeys().empty());
  int bonusEntries = 0;
  for (const Json& e : History()) {
    if (e.value("key", "") == key) ++bonusEntries;
  }
  EXPECT_EQ(bonusEntries, 1) << "the retry carried the first try's key";
  EXPECT_EQ(ServiceCoins(), 5050);

  // The spin while the service is down: a notice, and the wheel does not turn.
  server_.Stop();
  run().Tap(GC::START_MENU_SPIN_BUTTON);
  run().Tap(GC::SPIN_CANVAS_SPIN_BUTTON);
  ASSERT_TRUE(run().Settle());
  run().app().Frames(2);
  EXPECT_EQ(run().LastNotice(), kNoConnectionNotice);
  EXPECT_FALSE(run().Shown(GC::CANVAS_SPIN_WIN_DIALOG));
  server_.Start();
}

}  // namespace
}  // namespace velmora::online

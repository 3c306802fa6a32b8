// The once-a-day rewards, limited by the player's local date, with the server drawing the
// spin; every claim keyed like a wallet change.
#include <set>

#include "tests/server/fixture.h"

namespace velmora::test {
namespace {

using RewardsTest = ServiceTest;

// The key identifies the claim: sent again it gets the first answer back, while a new key is a new
// claim that the date limit can refuse.
json Claim(Client& c, const std::string& type, const std::string& key, const std::string& date) {
  return c.Call({{"type", type}, {"key", key}, {"localDate", date}});
}
json Status(Client& c, const std::string& date) { return c.Call({{"type", "rewards_status"}, {"localDate", date}}); }

// Plays several days by restarting the server with its clock moved on. The session is kept outside
// the connections, because it has to sign the same account in after each restart.
TEST_P(RewardsTest, DailyBonusGrowsOnConsecutiveDatesAndRestartsAfterAGap) {
  std::string session;
  {
    // The block closes this connection before the first Restart below.
    auto c = Connect();
    session = SignUp(*c, "rosa");
    std::string today = UtcDate();
    json s = Status(*c, today);
    ASSERT_EQ(Outcome(s), "ok") << s.dump();
    EXPECT_EQ(s["dailyBonus"], 50);
    json first = Claim(*c, "claim_daily_bonus", "daily-0001", today);
    ASSERT_EQ(Outcome(first), "ok") << first.dump();
    EXPECT_EQ(first["amount"], 50);
    EXPECT_EQ(first["coins"], 5050);
    EXPECT_EQ(Status(*c, today)["dailyBonus"], 0);
    json again = Claim(*c, "claim_daily_bonus", "daily-0002", today);
    EXPECT_EQ(Outcome(again), "already_claimed");
    // The retried key is the first answer, not a refusal.
    EXPECT_EQ(Claim(*c, "claim_daily_bonus", "daily-0001", today)["amount"], 50);
  }
  // The next days, by the server's clock moved on: 100, 150, then a day missed: 50.
  struct Day {
    // Days 0, 1 and 2 pay 50, 100 and 150. Day 3 has no claim, so day 4 starts again at 50 and day
    // 5 pays 100.
    int offset_days;
    int amount;
  } days[] = {{1, 100}, {2, 150}, {4, 50}, {5, 100}};
  for (const Day& d : days) {
    Restart({"--clock-offset", std::to_string(d.offset_days * 86400)});
    auto c = Connect();
    ASSERT_EQ(Outcome(Resume(*c, session)), "ok");
    // Shifted by the same offset as the server's clock; the real date would soon be too far from
    // the server's and be refused.
    std::string date = UtcDate(d.offset_days * 86400);
    EXPECT_EQ(Status(*c, date)["dailyBonus"], d.amount) << date;
    // A key of its own for each day, or the server would replay an earlier day's answer.
    json a = Claim(*c, "claim_daily_bonus", "daily-day-" + std::to_string(d.offset_days), date);
    ASSERT_EQ(Outcome(a), "ok") << a.dump();
    EXPECT_EQ(a["amount"], d.amount) << date;
  }
  auto c = Connect();
  Resume(*c, session);
  // 5400 in all: the refused claim and the retried key of the first day added nothing.
  EXPECT_EQ(c->Call({{"type", "get_account"}})["account"]["coins"], 5000 + 50 + 100 + 150 + 50 + 100);
}

TEST_P(RewardsTest, SpinsFreeThenExtraThenRefused) {
  auto c = Connect();
  SignUp(*c, "rosa");
  std::string today = UtcDate();
  const int64_t prizes[] = {50, 100, 200, 300, 500, 800, 1000, 1500};
  int64_t coins = 5000;
  // Keeps the expected balance in `coins` across calls. It uses EXPECT throughout because ASSERT
  // returns without a value, which a lambda that returns the answer does not allow.
  auto spin = [&](const std::string& key, const char* used) {
    json a = Claim(*c, "spin", key, today);
    EXPECT_EQ(Outcome(a), "ok") << a.dump();
    int index = a["prizeIndex"];
    EXPECT_GE(index, 0);
    EXPECT_LE(index, 7);
    EXPECT_EQ(a["prize"], prizes[index]);
    EXPECT_EQ(a["used"], used);
    coins += prizes[index];
    EXPECT_EQ(a["coins"], coins);
    return a;
  };

  json s = Status(*c, today);
  EXPECT_EQ(s["freeSpin"], true);
  EXPECT_EQ(s["extraSpin"], false);
  EXPECT_EQ(s["extraSpinClaimable"], true);
  // An extra spin claimed while the free one is there waits behind it.
  EXPECT_EQ(Outcome(Claim(*c, "claim_extra_spin", "extra-0001", today)), "ok");
  // Refused although the first extra spin is still unspent: the limit counts claims, not spins
  // made.
  json refused_extra = Claim(*c, "claim_extra_spin", "extra-0002", today);
  EXPECT_EQ(Outcome(refused_extra), "already_claimed");
  EXPECT_EQ(refused_extra["message"], "You can only get 1 spin free in 24 hours!");
  json first = spin("spin-00001", "free");
  // The retried spin is the same draw, credited once.
  json retried = Claim(*c, "spin", "spin-00001", today);
  EXPECT_EQ(retried["prizeIndex"], first["prizeIndex"]);
  // `coins` has not moved since the first spin, so a second credit would show here.
  EXPECT_EQ(retried["coins"], coins);
  s = Status(*c, today);
  EXPECT_EQ(s["freeSpin"], false);
  EXPECT_EQ(s["extraSpin"], true);
  spin("spin-00002", "extra");
  json refused = Claim(*c, "spin", "spin-00003", today);
  EXPECT_EQ(Outcome(refused), "already_claimed");
  EXPECT_EQ(refused["message"], "You can only spin once in 24 hours!");
  EXPECT_EQ(Status(*c, today)["coins"], coins);
}

TEST_P(RewardsTest, TheServerDrawsEveryPrize) {
  // Many accounts spin once each: every index of the wheel turns up.
  auto c = Connect();
  std::string today = UtcDate();
  std::set<int> seen;
  // Each account gets one free spin a date, hence a new account per round. The same key draws
  // afresh for each, so keys belong to an account. With eight equally likely prizes, 60 spins
  // would miss one about 0.3 percent of the time.
  for (int i = 0; i < 60 && seen.size() < 8; ++i) {
    SignUp(*c, "spinner" + std::to_string(i));
    seen.insert(Claim(*c, "spin", "spin-00001", today)["prizeIndex"].get<int>());
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST_P(RewardsTest, AdvertBonusOncePerDate) {
  auto c = Connect();
  SignUp(*c, "rosa");
  std::string today = UtcDate();
  EXPECT_EQ(Status(*c, today)["adBonus"], true);
  json a = Claim(*c, "claim_ad_bonus", "advert-001", today);
  ASSERT_EQ(Outcome(a), "ok") << a.dump();
  EXPECT_EQ(a["amount"], 100);
  EXPECT_EQ(a["coins"], 5100);
  json again = Claim(*c, "claim_ad_bonus", "advert-002", today);
  EXPECT_EQ(Outcome(again), "already_claimed");
  EXPECT_EQ(again["message"], "You can only watch ad once in 24 hours!");
  EXPECT_EQ(Status(*c, today)["adBonus"], false);
  // The newest entry is still the paid bonus, so the refused claim left nothing in the ledger.
  json h = c->Call({{"type", "wallet_history"}, {"limit", 1}});
  EXPECT_EQ(h["entries"][0]["reason"], "ad_bonus");
  EXPECT_EQ(h["entries"][0]["delta"], 100);
}

TEST_P(RewardsTest, DatesFarFromTheServersAreRefused) {
  auto c = Connect();
  SignUp(*c, "rosa");
  // Two days off is too far at any hour of the day, while the 14 hours tried below reach at most a
  // neighbouring date.
  EXPECT_EQ(Outcome(Status(*c, UtcDate(2 * 86400))), "bad_date");
  EXPECT_EQ(Outcome(Status(*c, UtcDate(-2 * 86400))), "bad_date");
  EXPECT_EQ(Outcome(Claim(*c, "claim_daily_bonus", "daily-0001", UtcDate(3 * 86400))), "bad_date");
  // Month 13 is no date at all, so it is a malformed request rather than a date too far away.
  EXPECT_EQ(Outcome(Claim(*c, "claim_daily_bonus", "daily-0001", "2026-13-01")), "bad_request");
  // A date 14 hours ahead or behind is somebody's today.
  EXPECT_EQ(Outcome(Status(*c, UtcDate(14 * 3600))), "ok");
  EXPECT_EQ(Outcome(Status(*c, UtcDate(-14 * 3600))), "ok");
  // Nothing was credited by the refusals.
  EXPECT_EQ(c->Call({{"type", "get_account"}})["account"]["coins"], 5000);
}

TEST_P(RewardsTest, RewardsNeedASession) {
  auto c = Connect();
  // Key and date are well formed, so the missing session is the only ground for refusal.
  EXPECT_EQ(Outcome(Claim(*c, "spin", "spin-00001", UtcDate())), "not_signed_in");
  EXPECT_EQ(Outcome(Status(*c, UtcDate())), "not_signed_in");
}

VELMORA_ON_BOTH_ENGINES(RewardsTest);

}  // namespace
}  // namespace velmora::test

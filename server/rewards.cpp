/*
 * Works out what a signed-in player may collect on a local date and pays it out. Both entry points
 * first test that date against the server clock. Status then only reads the stored RewardState,
 * while Claim decides on the state its transaction gives, moves the coins and writes the state
 * back inside one RunKeyed callback. DailyOffer serves both, so the amount shown and the amount
 * paid follow one rule.
 */
#include "server/rewards.h"

#include <sodium.h>

namespace velmora::server {
namespace {

std::string Yesterday(const std::string& date) { return FormatDate(*ParseDate(date) - 1); }

// Zero means already collected. Otherwise the offer grows by one step for each day in a row: 50,
// then 100, then 150; after a missed day it is 50 again.
int64_t DailyOffer(const RewardState& s, const std::string& today) {
  if (s.daily_date == today) return 0;
  if (s.daily_date == Yesterday(today)) return s.daily_amount + kDailyBonusStep;
  return kDailyBonusStep;
}

const char* KindName(RewardKind k) {
  switch (k) {
    case RewardKind::kDailyBonus:
      return "claim_daily_bonus";
    case RewardKind::kExtraSpin:
      return "claim_extra_spin";
    case RewardKind::kSpin:
      return "spin";
    case RewardKind::kAdBonus:
      return "claim_ad_bonus";
  }
  return "";
}

}  // namespace

bool Rewards::PlausibleDate(const std::string& local_date) const {
  // At 12:00 UTC on the 10th the bounds fall at 22:00 on the 9th and 02:00 on the 11th, so three
  // dates pass; at 20:00 only the 10th and 11th do.
  constexpr int64_t kSlack = 14 * 3600;
  int64_t now = config_.Now();
  // Rounds down for times before the epoch too: -1 gives day -1, where plain division would give
  // 0.
  auto day = [](int64_t t) { return (t >= 0 ? t : t - 86399) / 86400; };
  int64_t d = *ParseDate(local_date);
  return d >= day(now - kSlack) && d <= day(now + kSlack);
}

Answer Rewards::Status(const RewardsStatus& r, const SignedIn& who) {
  if (!PlausibleDate(r.local_date)) return Answer::Error(code::kBadDate);
  std::optional<AccountRecord> a = store_.FindAccount(who.account_id);
  if (!a) return Answer::Error(code::kSessionInvalid);
  const RewardState& s = a->rewards;
  return Answer::Ok({{"dailyBonus", DailyOffer(s, r.local_date)},
                     {"freeSpin", s.spin_date != r.local_date},
                     {"extraSpin", s.extra_pending},
                     {"extraSpinClaimable", s.extra_claim_date != r.local_date},
                     {"adBonus", s.ad_date != r.local_date},
                     {"coins", a->coins}});
}

Answer Rewards::Claim(const RewardClaim& r, const SignedIn& who) {
  if (!PlausibleDate(r.local_date)) return Answer::Error(code::kBadDate);
  const std::string& today = r.local_date;
  Answer refusal;
  // A refusal leaves the callback with nullopt before SetRewards is reached, and its reason waits
  // in `refusal` for KeyedAnswer.
  auto refuse = [&](const char* message) {
    refusal = Answer::Error(code::kAlreadyClaimed, message);
    return std::optional<std::string>();
  };
  KeyedResult result = store_.RunKeyed(who.account_id, r.key, KindName(r.kind), config_.Now(), [&](KeyedTx& tx) {
    RewardState s = tx.Rewards();
    nlohmann::json fields = nlohmann::json::object();
    switch (r.kind) {
      case RewardKind::kDailyBonus: {
        int64_t amount = DailyOffer(s, today);
        if (amount == 0) return refuse("You have already collected today's bonus.");
        s.daily_date = today;
        s.daily_amount = amount;
        fields = {{"amount", amount}, {"coins", *tx.Move(amount, "daily_bonus")}};
        break;
      }
      case RewardKind::kExtraSpin:
        if (s.extra_claim_date == today) return refuse("You can only get 1 spin free in 24 hours!");
        s.extra_claim_date = today;
        s.extra_pending = true;
        break;
      case RewardKind::kSpin: {
        const char* used = "free";
        if (s.spin_date != today) {
          s.spin_date = today;
        } else if (s.extra_pending) {
          // The pending spin carries no date, so one claimed yesterday and not used still counts
          // after today's free spin. It is a flag, so a second claim meanwhile does not add
          // another.
          s.extra_pending = false;
          used = "extra";
        } else {
          return refuse("You can only spin once in 24 hours!");
        }
        // Draws 0 to 7 evenly, one for each entry of kSpinPrizes; the bound and the table size
        // must stay equal.
        int64_t index = randombytes_uniform(8);
        fields = {{"prizeIndex", index},
                  {"prize", kSpinPrizes[index]},
                  {"coins", *tx.Move(kSpinPrizes[index], "spin")},
                  {"used", used}};
        break;
      }
      case RewardKind::kAdBonus:
        if (s.ad_date == today) return refuse("You can only watch ad once in 24 hours!");
        s.ad_date = today;
        fields = {{"amount", kAdBonus}, {"coins", *tx.Move(kAdBonus, "ad_bonus")}};
        break;
    }
    tx.SetRewards(s);
    return std::optional<std::string>(fields.dump());
  });
  return KeyedAnswer(result, refusal);
}

}  // namespace velmora::server

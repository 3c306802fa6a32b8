#pragma once
// The once-a-day rewards of a signed-in player, limited by the player's local date: the
// growing daily bonus, the spin of the prize wheel (drawn here, never by the app), the extra
// spin and the advert bonus. Each claim is a keyed change like a wallet debit.
#include "server/accounts.h"
#include "server/ledger.h"

namespace velmora::server {

constexpr int64_t kSpinPrizes[8] = {50, 100, 200, 300, 500, 800, 1000, 1500};
constexpr int64_t kDailyBonusStep = 50;
constexpr int64_t kAdBonus = 100;

class Rewards {
 public:
  Rewards(Store& store, const ServiceConfig& config) : store_(store), config_(config) {}

  Answer Status(const RewardsStatus& r, const SignedIn& who);
  Answer Claim(const RewardClaim& r, const SignedIn& who);

  // Whether a local date can be today somewhere: at most 14 hours from the UTC date.
  bool PlausibleDate(const std::string& local_date) const;

 private:
  Store& store_;
  const ServiceConfig& config_;
};

}  // namespace velmora::server

#pragma once
// The rewards of a signed-in player, decided by the game service: it enforces the once-a-day
// limits by the player's local date (which the app sends), draws the wheel's prize and credits
// the coins; the device keeps a copy of the balance. Each claim carries a key of its own that
// is used again while its answer is missing, so trying again after a lost connection can never
// credit twice.
#include <map>
#include <string>

#include "services/rewards.h"

namespace velmora {

class IClock;

class ServiceRewards : public IRewards {
 public:
  // `clock` gives the local date; null means the machine's.
  explicit ServiceRewards(const IClock* clock) : clock_(clock) {}

  void Status(std::function<void(const RewardsStatus&)> done) override;
  void ClaimDailyBonus(std::function<void(const RewardClaim&)> done) override;
  void ClaimExtraSpin(std::function<void(const RewardClaim&)> done) override;
  void Spin(std::function<void(const SpinOutcome&)> done) override;
  // The service credits a prize with the spin itself; there is nothing to keep.
  void SpinSeen() override {}
  // The service credits the advert bonus with its claim; collecting it shows that balance.
  void ClaimAdBonus(std::function<void(const RewardClaim&)> done) override;
  void CollectAdBonus(std::function<void(const RewardClaim&)> done) override;

  void SetClock(const IClock* clock) { clock_ = clock; }
  // Forgets the keys of missing answers (a new account, a new process in tests).
  void Forget() {
    pending_.clear();
    adCoinsShown_ = 0;
  }
  // Keys of claims whose answers are missing, by claim and date (for tests to look at).
  const std::map<std::string, std::string>& pendingKeys() const { return pending_; }

 private:
  // The key for a claim on a date: the one still waiting for an answer, or a new one.
  std::string KeyFor(const std::string& claim, const std::string& date);
  // After an answer: a missing answer keeps the key for the next try; any other forgets it.
  void Answered(const std::string& claim, const std::string& date, bool noConnection);
  std::string Today() const;

  const IClock* clock_;
  std::map<std::string, std::string> pending_;
  int32_t adCoinsShown_ = 0;  // the advert bonus credited and not yet collected on screen
};

}  // namespace velmora

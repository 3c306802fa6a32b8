#pragma once
// The once-a-day rewards of a signed-in player: the daily bonus, the prize wheel with its
// extra spin, and the advert bonus. The start menu asks one IRewards for every decision and
// shows what the answer says; whether the answer comes from this device's store or from the
// game service is the implementation's business.
//
// Every operation answers through its callback, on the main thread, either before it returns
// or on a later frame. A caller whose screen may be gone by then guards its callback itself.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/services.h"

namespace velmora {

// Why a claim was refused.
enum class RewardRefusal {
  None,            // granted
  AlreadyClaimed,  // today's claim is used (or, for a spin, neither a free nor an extra spin is left)
  Unavailable,     // the answer could not be had (store write failed, no service); nothing was recorded
};

struct RewardsStatus {
  bool ok = true;               // false: nothing is known, show nothing
  int32_t dailyBonus = 0;       // coins the daily bonus offers now; 0 when collected today
  bool freeSpin = false;        // today's free spin is still there
  bool extraSpin = false;       // an extra spin was claimed and is not used yet
  bool extraSpinClaimable = false;
  bool adBonus = false;         // the advert bonus may be claimed today
  int32_t adCoinsWaiting = 0;   // an advert bonus granted and not yet collected
  int unseenSpinPrize = -1;     // a spin credited whose result the player has not seen; -1: none
  int32_t coins = 0;            // the balance
  std::string localDate;        // the local date ("YYYY-MM-DD") the answer is for
  std::string notice;           // when not ok: what to tell the player, or empty for nothing
};

struct RewardClaim {
  RewardRefusal refusal = RewardRefusal::None;
  int32_t amount = 0;  // coins granted by this claim (0 for the extra spin)
  int32_t coins = 0;   // the balance after it
  std::string notice;  // for Unavailable: what to tell the player, or empty for the caller's own
  bool granted() const { return refusal == RewardRefusal::None; }
};

struct SpinOutcome {
  RewardRefusal refusal = RewardRefusal::None;
  int prizeIndex = -1;  // 0-7
  int32_t prize = 0;
  int32_t coins = 0;    // the balance with the prize in it
  bool usedExtra = false;
  std::string notice;  // for Unavailable: what to tell the player, or empty for the caller's own
  bool granted() const { return refusal == RewardRefusal::None; }
};

class IRewards {
 public:
  virtual ~IRewards() = default;
  virtual void Status(std::function<void(const RewardsStatus&)> done) = 0;
  // Credits the daily bonus now offered, with its amount and date, in one write.
  virtual void ClaimDailyBonus(std::function<void(const RewardClaim&)> done) = 0;
  // Records today's extra spin (after its advert was watched); it waits until it is spun.
  virtual void ClaimExtraSpin(std::function<void(const RewardClaim&)> done) = 0;
  // Uses the free spin while there is one, otherwise a claimed extra spin; draws the prize and
  // credits it together with the spin's day, and keeps it as unseen until SpinSeen.
  virtual void Spin(std::function<void(const SpinOutcome&)> done) = 0;
  // The result dialog of the unseen spin was shown and closed.
  virtual void SpinSeen() = 0;
  // Records today's advert bonus (after its advert was watched) and keeps `amount` waiting.
  virtual void ClaimAdBonus(std::function<void(const RewardClaim&)> done) = 0;
  // Credits the waiting advert bonus and clears it in one write; amount 0 when none waits.
  virtual void CollectAdBonus(std::function<void(const RewardClaim&)> done) = 0;
};

// Where the start menu takes its answers from. Null (the default) means this device's store;
// the account flow points it at the game service for a signed-in player and back to null.
struct Rewards {
  static IRewards* service;
};

// The prizes of the wheel, by prize index.
struct SpinPrizes {
  static constexpr int kCount = 8;
  static const int32_t kCoins[kCount];
  // The wheel's resting angle for a prize, in degrees counter-clockwise: its offset plus
  // sin 12.5 degrees, in single precision.
  static float FinalAngle(int prizeIndex);
};

// The rewards kept in this device's preferences store. Every decision reads the store at the
// moment of the call and every claim is one store transaction, so a claim is either whole or
// not there, whatever stops the app in between. Answers come before the call returns.
class LocalRewards : public IRewards {
 public:
  // The daily bonus starts at this amount and grows by it for each consecutive day.
  static constexpr int32_t kDailyStep = 50;

  // `services` gives the store, the clock and the random numbers; `userId` the key prefix.
  // `adCoins` is the advert bonus's amount (the advert settings' adBonusCoins).
  LocalRewards(Services services, std::string userId, int32_t adCoins);
  void Status(std::function<void(const RewardsStatus&)> done) override;
  void ClaimDailyBonus(std::function<void(const RewardClaim&)> done) override;
  void ClaimExtraSpin(std::function<void(const RewardClaim&)> done) override;
  void Spin(std::function<void(const SpinOutcome&)> done) override;
  void SpinSeen() override;
  void ClaimAdBonus(std::function<void(const RewardClaim&)> done) override;
  void CollectAdBonus(std::function<void(const RewardClaim&)> done) override;

  // The amount the daily bonus offers on `today` given what the store holds; 0 when it was
  // collected that day.
  int32_t DailyBonusOffer(const LocalDateTime& today) const;

  // The keys this implementation adds to the store's vocabulary (per user).
  static inline const std::string kDailyBonusLocalDate = "savedDailyBonusLocalDate";
  static inline const std::string kExtraSpinWaiting = "extraSpinWaiting";
  static inline const std::string kUnseenSpinPrize = "unseenSpinPrize";
  static inline const std::string kAdCoinsWaiting = "adCoinsWaiting";

 private:
  LocalDateTime Now() const;
  std::string Key(const std::string& suffix) const { return userId_ + suffix; }
  Services services_;
  std::string userId_;
  int32_t adCoins_;
};

// The local date the day before `d`.
LocalDateTime PreviousDay(const LocalDateTime& d);

}  // namespace velmora

/*
 * Decides the once-a-day rewards from dates and amounts in the preferences store, and reads and
 * writes balances through Database. Status only reads; the claims, Spin and CollectAdBonus test
 * and write inside one Transact call, then turn its result into a refusal or an amount for the
 * callback. A watched advert leaves something waiting in the store: an extra spin, which Spin uses
 * up, or coins, which CollectAdBonus moves to the balance. The lambdas return false when there is
 * nothing to write, so locals outside them tell that case from a failed write.
 */
#include "services/rewards.h"

#include "services/database.h"

#include <chrono>
#include <charconv>
#include <cmath>
#include <limits>

namespace velmora {

IRewards* Rewards::service = nullptr;

// The store keeps an unseen result as an index into this table, so the order here must match
// kOffsets in FinalAngle.
const int32_t SpinPrizes::kCoins[SpinPrizes::kCount] = {50, 100, 200, 300, 500, 800, 1000, 1500};

// An index outside 0 to 7 gives 0. The sine is about 0.216, so prize 0 rests near 55.216 degrees
// and prize 1 near 65.216.
float SpinPrizes::FinalAngle(int prizeIndex) {
  static constexpr float kOffsets[kCount] = {45 + 10, 90 - 25, 135 - 25, 180 - 25, 225 - 25, 270 - 25, 315 - 25, 360 - 25};
  if (prizeIndex < 0 || prizeIndex >= kCount) return 0;
  const float sin12_5 = std::sin(12.5f * 3.14159265358979f / 180.0f);
  return kOffsets[prizeIndex] + sin12_5;
}

// Going through sys_days lets the calendar carry over months and years: 1 March 2024 gives 29
// February 2024. Only year, month and day are set in the result.
LocalDateTime PreviousDay(const LocalDateTime& d) {
  using namespace std::chrono;
  const year_month_day ymd{year{d.year}, month{static_cast<unsigned>(d.month)}, day{static_cast<unsigned>(d.day)}};
  const year_month_day prev{sys_days{ymd} - days{1}};
  LocalDateTime out;
  out.year = static_cast<int>(prev.year());
  out.month = static_cast<int>(static_cast<unsigned>(prev.month()));
  out.day = static_cast<int>(static_cast<unsigned>(prev.day()));
  return out;
}

namespace {

// The stored reward keys, per user; "0" (or 0) is what a missing key reads as.
const std::string kSavedDate = "savedDate";
const std::string kSavedAdDate = "savedAdDate";
const std::string kSavedSpinAdDate = "savedSpinAdDate";
// Holds only the day of the month, such as "15", unlike the full dates under the other date keys.
const std::string kSavedDailyBonusDate = "savedDailyBonusDate";
const std::string kSavedDailyBonusCoins = "savedDailyBonusCoins";

// A day number as the daily bonus parses it: a text that is not an integer counts as 0.
int ParseDay(const std::string& text) {
  int value = 0;
  // Checking the end pointer rejects a number with trailing text: "12x" gives 0, not 12.
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (err != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// Coins never wrap: a balance stops at the top.
int32_t AddCoins(int32_t balance, int32_t amount) {
  // The sum is taken in 64 bits because a 32-bit overflow would be undefined before any check
  // could see it. 2147483600 plus 100 gives 2147483647.
  const int64_t sum = static_cast<int64_t>(balance) + amount;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

}  // namespace

LocalRewards::LocalRewards(Services services, std::string userId, int32_t adCoins)
    : services_(services), userId_(std::move(userId)), adCoins_(adCoins) {}

LocalDateTime LocalRewards::Now() const {
  return services_.clock ? services_.clock->Now() : SystemClock().Now();
}

// Needs a non-null store, which the callers test first. Writes nothing, so Status and
// ClaimDailyBonus reach the same amount from the same store and date. With 100 collected yesterday
// it offers 150; after a gap it offers 50.
int32_t LocalRewards::DailyBonusOffer(const LocalDateTime& today) const {
  IPreferencesStore* p = services_.prefs;
  auto text = [&](const std::string& suffix) {
    return p->HasKey(Key(suffix)) ? p->GetString(Key(suffix)) : std::string("0");
  };
  const int32_t last = p->HasKey(Key(kSavedDailyBonusCoins)) ? p->GetInt(Key(kSavedDailyBonusCoins)) : 0;
  // The full date of the last collection decides once it is known: the streak grows only
  // from yesterday's calendar date, so a month's gap, a turn of the month and a clock set
  // back all count right.
  if (p->HasKey(Key(kDailyBonusLocalDate))) {
    const std::string lastDate = p->GetString(Key(kDailyBonusLocalDate));
    if (lastDate == today.DayText()) return 0;
    if (lastDate == PreviousDay(today).DayText()) return AddCoins(last, kDailyStep);
    return kDailyStep;
  }
  // A store from before the full date was kept: only the day of the month is known.
  const std::string stored = text(kSavedDailyBonusDate);
  // Nothing was collected yet. This must come before the day arithmetic, where a 0 on the 1st
  // would look like the day before.
  if (stored == "0") return kDailyStep;
  if (stored == std::to_string(today.day)) return 0;
  // Day numbers one apart continue the streak: 14 stored, on the 15th, adds a step. 31 stored, on
  // the 1st, differs by 30 and starts again at 50.
  const int diff = today.day - ParseDay(stored);
  if (diff == 1 || diff == -1) return AddCoins(last, kDailyStep);
  return kDailyStep;
}

void LocalRewards::Status(std::function<void(const RewardsStatus&)> done) {
  RewardsStatus s;
  IPreferencesStore* p = services_.prefs;
  if (!p) {
    s.ok = false;
    done(s);
    return;
  }
  // The clock is read once, so all the answers are for the same day even if midnight passes during
  // the call.
  const LocalDateTime now = Now();
  const std::string today = now.DayText();
  auto text = [&](const std::string& suffix) {
    return p->HasKey(Key(suffix)) ? p->GetString(Key(suffix)) : std::string("0");
  };
  s.localDate = today;
  s.dailyBonus = DailyBonusOffer(now);
  // Dates are compared as text and only for equality, so a missing key, read as "0", counts as not
  // used today.
  s.freeSpin = text(kSavedDate) != today;
  s.extraSpin = p->HasKey(Key(kExtraSpinWaiting)) && !p->GetString(Key(kExtraSpinWaiting)).empty();
  s.extraSpinClaimable = text(kSavedSpinAdDate) != today;
  s.adBonus = text(kSavedAdDate) != today;
  s.adCoinsWaiting = p->HasKey(Key(kAdCoinsWaiting)) ? std::max(0, p->GetInt(Key(kAdCoinsWaiting))) : 0;
  if (p->HasKey(Key(kUnseenSpinPrize))) {
    const int prize = p->GetInt(Key(kUnseenSpinPrize));
    // Only an index inside the prize table is passed on; the -1 that SpinSeen writes, or any other
    // stray number, reads as none.
    s.unseenSpinPrize = prize >= 0 && prize < SpinPrizes::kCount ? prize : -1;
  }
  s.coins = Database::GetPlayerCoins(userId_);
  done(s);
}

void LocalRewards::ClaimDailyBonus(std::function<void(const RewardClaim&)> done) {
  RewardClaim c;
  IPreferencesStore* p = services_.prefs;
  if (!p) {
    c.refusal = RewardRefusal::Unavailable;
    done(c);
    return;
  }
  const LocalDateTime now = Now();
  int32_t amount = 0, balance = 0;
  bool refused = false;
  // The credit, its amount and its date go together: a bonus is collected whole or not at all.
  const bool kept = p->Transact([&] {
    // The offer is worked out again here, not taken from an earlier Status, and before the writes
    // below, since they change the very keys it reads.
    amount = DailyBonusOffer(now);
    if (amount <= 0) {
      refused = true;
      return false;
    }
    balance = AddCoins(Database::GetPlayerCoins(userId_), amount);
    // This amount is what the next day's offer builds on: 50, then 100, then 150.
    p->SetInt(Key(kSavedDailyBonusCoins), amount);
    Database::SetPlayerCoins(userId_, balance);
    p->SetString(Key(kSavedDailyBonusDate), std::to_string(now.day));
    p->SetString(Key(kDailyBonusLocalDate), now.DayText());
    return true;
  });
  // Tested before kept, because a refusal also makes the lambda return false. Amount and balance
  // are reported only once the write has been kept.
  if (refused) {
    c.refusal = RewardRefusal::AlreadyClaimed;
  } else if (!kept) {
    c.refusal = RewardRefusal::Unavailable;
  } else {
    c.amount = amount;
    c.coins = balance;
  }
  done(c);
}

void LocalRewards::ClaimExtraSpin(std::function<void(const RewardClaim&)> done) {
  RewardClaim c;
  IPreferencesStore* p = services_.prefs;
  if (!p) {
    c.refusal = RewardRefusal::Unavailable;
    done(c);
    return;
  }
  const std::string today = Now().DayText();
  bool refused = false;
  const bool kept = p->Transact([&] {
    // The claim date decides, not whether a spin is still waiting. A claim on a later day
    // overwrites one still unused, so at most one extra spin waits.
    if (p->HasKey(Key(kSavedSpinAdDate)) && p->GetString(Key(kSavedSpinAdDate)) == today) {
      refused = true;
      return false;
    }
    p->SetString(Key(kSavedSpinAdDate), today);
    // The claim waits, with the day it was claimed on, until a spin uses it.
    p->SetString(Key(kExtraSpinWaiting), today);
    return true;
  });
  c.refusal = refused ? RewardRefusal::AlreadyClaimed : kept ? RewardRefusal::None : RewardRefusal::Unavailable;
  c.coins = Database::GetPlayerCoins(userId_);
  done(c);
}

void LocalRewards::Spin(std::function<void(const SpinOutcome&)> done) {
  SpinOutcome o;
  IPreferencesStore* p = services_.prefs;
  if (!p) {
    o.refusal = RewardRefusal::Unavailable;
    done(o);
    return;
  }
  const std::string today = Now().DayText();
  bool refused = false;
  int prizeIndex = -1;
  int32_t balance = 0;
  bool usedExtra = false;
  // The spin's day (or its extra spin), the prize and the unseen result are one write: once a
  // spin is recorded its prize is in the balance, whatever happens to the wheel on screen.
  const bool kept = p->Transact([&] {
    const bool free = !p->HasKey(Key(kSavedDate)) || p->GetString(Key(kSavedDate)) != today;
    const bool extra = p->HasKey(Key(kExtraSpinWaiting)) && !p->GetString(Key(kExtraSpinWaiting)).empty();
    // An extra spin is not compared with today, so one claimed on an earlier day still counts.
    if (!free && !extra) {
      refused = true;
      return false;
    }
    // The free spin goes first, which leaves a waiting extra spin for the next call.
    if (free) {
      p->SetString(Key(kSavedDate), today);
    } else {
      p->SetString(Key(kExtraSpinWaiting), "");
      usedExtra = true;
    }
    // The index goes into kCoins unchecked, so the draw must stay within 0 to 7. Without a random
    // source it is prize 0, worth 50 coins.
    prizeIndex = services_.random ? services_.random->Range(0, SpinPrizes::kCount) : 0;
    balance = AddCoins(Database::GetPlayerCoins(userId_), SpinPrizes::kCoins[prizeIndex]);
    Database::SetPlayerCoins(userId_, balance);
    p->SetInt(Key(kUnseenSpinPrize), prizeIndex);
    return true;
  });
  if (refused) {
    o.refusal = RewardRefusal::AlreadyClaimed;
  } else if (!kept) {
    o.refusal = RewardRefusal::Unavailable;
  } else {
    // Copied only after a kept write; otherwise the outcome keeps its index of -1, although the
    // lambda may already have drawn a prize.
    o.prizeIndex = prizeIndex;
    o.prize = SpinPrizes::kCoins[prizeIndex];
    o.coins = balance;
    o.usedExtra = usedExtra;
  }
  done(o);
}

void LocalRewards::SpinSeen() {
  // Without the key no spin was recorded, and nothing is written.
  if (IPreferencesStore* p = services_.prefs; p && p->HasKey(Key(kUnseenSpinPrize)))
    p->SetInt(Key(kUnseenSpinPrize), -1);
}

void LocalRewards::ClaimAdBonus(std::function<void(const RewardClaim&)> done) {
  RewardClaim c;
  IPreferencesStore* p = services_.prefs;
  if (!p) {
    c.refusal = RewardRefusal::Unavailable;
    done(c);
    return;
  }
  const std::string today = Now().DayText();
  bool refused = false;
  int32_t waiting = 0;
  const bool kept = p->Transact([&] {
    if (p->HasKey(Key(kSavedAdDate)) && p->GetString(Key(kSavedAdDate)) == today) {
      refused = true;
      return false;
    }
    // The balance is not touched here. The new bonus joins any coins not yet collected: 20 waiting
    // and a bonus of 30 leave 50. A negative stored amount counts as 0.
    waiting = AddCoins(p->HasKey(Key(kAdCoinsWaiting)) ? std::max(0, p->GetInt(Key(kAdCoinsWaiting))) : 0, adCoins_);
    p->SetString(Key(kSavedAdDate), today);
    p->SetInt(Key(kAdCoinsWaiting), waiting);
    return true;
  });
  c.refusal = refused ? RewardRefusal::AlreadyClaimed : kept ? RewardRefusal::None : RewardRefusal::Unavailable;
  // Reports the whole waiting sum, including what earlier days left, while coins is the balance
  // before collection.
  if (c.granted()) c.amount = waiting;
  c.coins = Database::GetPlayerCoins(userId_);
  done(c);
}

void LocalRewards::CollectAdBonus(std::function<void(const RewardClaim&)> done) {
  RewardClaim c;
  IPreferencesStore* p = services_.prefs;
  if (!p) {
    c.refusal = RewardRefusal::Unavailable;
    done(c);
    return;
  }
  int32_t amount = 0, balance = 0;
  // The waiting amount is cleared in the write that credits it: a second collection finds 0.
  const bool kept = p->Transact([&] {
    amount = p->HasKey(Key(kAdCoinsWaiting)) ? std::max(0, p->GetInt(Key(kAdCoinsWaiting))) : 0;
    balance = Database::GetPlayerCoins(userId_);
    // With nothing waiting there is nothing to write, and the claim still ends as granted with
    // amount 0 and the current balance.
    if (amount == 0) return false;
    balance = AddCoins(balance, amount);
    Database::SetPlayerCoins(userId_, balance);
    p->SetInt(Key(kAdCoinsWaiting), 0);
    return true;
  });
  // An amount above 0 without a kept write means the store failed. The balance is read again
  // because the local one already includes coins that were not credited.
  if (!kept && amount > 0) {
    c.refusal = RewardRefusal::Unavailable;
    amount = 0;
    balance = Database::GetPlayerCoins(userId_);
  }
  c.amount = amount;
  c.coins = balance;
  done(c);
}

}  // namespace velmora

/*
 * Turns reward requests into calls to the game service and the JSON answers into the plain structs
 * the screens read. The claims and the spin share one path: take the local date, attach the key
 * held for that claim and date, then in the callback settle the key, work out the refusal and
 * report the balance. A key stays in pending_ while its answer is missing, so a repeated request
 * is recognisable as the same one. Those callbacks hold this object's address, so it has to
 * outlive the calls it starts.
 */
#include "frontend/service_rewards.h"

#include "frontend/online_account.h"
#include "frontend/register.h"
#include "platform/clock.h"
#include "services/database.h"

namespace velmora {

namespace {

// A missing key, a string, null or a number written with a fraction such as 50.0 gives 0. A body
// that is not an object takes the same path, because find then returns end().
int32_t IntIn(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) return 0;
  return OnlineAccount::DeviceCoins(it->get<int64_t>());
}

// Only a JSON true counts; 1 or "true" reads as false.
bool BoolIn(const Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

// Every failure other than "already_claimed", a lost connection included, becomes Unavailable. The
// callers attach the service's message to that refusal only.
RewardRefusal RefusalOf(const ServiceReply& r) {
  if (r.ok) return RewardRefusal::None;
  return r.code == "already_claimed" ? RewardRefusal::AlreadyClaimed : RewardRefusal::Unavailable;
}

// The balance of an answer goes to the device's copy at once.
int32_t KeepBalance(const ServiceReply& r, int32_t otherwise) {
  // Callers pass the stored balance as the fallback, so a failed answer or one without coins
  // reports what the device already had. With no user id, as after a log-out, the new balance is
  // returned but not stored.
  std::optional<int64_t> coins = OnlineAccount::CoinsIn(r.body);
  if (!r.ok || !coins) return otherwise;
  const int32_t balance = OnlineAccount::DeviceCoins(*coins);
  if (!Register::userId.empty()) Database::SetPlayerCoins(Register::userId, balance);
  return balance;
}

}  // namespace

std::string ServiceRewards::Today() const { return OnlineAccount::LocalDate(clock_); }

// The lookup creates an empty entry when there is none, and the reference writes the new key
// straight into the map. The date is part of the entry's name, so a claim on the next day gets a
// new key even while yesterday's still waits.
std::string ServiceRewards::KeyFor(const std::string& claim, const std::string& date) {
  std::string& key = pending_[claim + "@" + date];
  if (key.empty()) key = OnlineAccount::NewKey();
  return key;
}

// A refusal is an answer too and drops the key, so the next try on the same date goes out with a
// new one.
void ServiceRewards::Answered(const std::string& claim, const std::string& date, bool noConnection) {
  if (!noConnection) pending_.erase(claim + "@" + date);
}

void ServiceRewards::Status(std::function<void(const RewardsStatus&)> done) {
  const std::string date = Today();
  OnlineAccount::Call("rewards_status", Json{{"localDate", date}}, [date, done](const ServiceReply& r) {
    RewardsStatus s;
    s.localDate = date;
    if (!r.ok) {
      s.ok = false;
      s.notice = r.message;
      if (done) done(s);
      return;
    }
    s.dailyBonus = IntIn(r.body, "dailyBonus");
    s.freeSpin = BoolIn(r.body, "freeSpin");
    s.extraSpin = BoolIn(r.body, "extraSpin");
    s.extraSpinClaimable = BoolIn(r.body, "extraSpinClaimable");
    s.adBonus = BoolIn(r.body, "adBonus");
    // The coins were credited with the claim itself, so after a restart there is no advert bonus
    // left to collect.
    s.adCoinsWaiting = 0;
    s.coins = KeepBalance(r, Database::GetPlayerCoins(Register::userId));
    if (done) done(s);
  });
}

void ServiceRewards::ClaimDailyBonus(std::function<void(const RewardClaim&)> done) {
  // The date is taken once and captured, so an answer that arrives after midnight still settles
  // the key that was sent with the request.
  const std::string date = Today();
  OnlineAccount::Call("claim_daily_bonus", Json{{"key", KeyFor("daily", date)}, {"localDate", date}},
                      [this, date, done](const ServiceReply& r) {
                        Answered("daily", date, r.noConnection());
                        RewardClaim c;
                        c.refusal = RefusalOf(r);
                        c.amount = r.ok ? IntIn(r.body, "amount") : 0;
                        c.coins = KeepBalance(r, Database::GetPlayerCoins(Register::userId));
                        if (c.refusal == RewardRefusal::Unavailable) c.notice = r.message;
                        if (done) done(c);
                      });
}

void ServiceRewards::ClaimExtraSpin(std::function<void(const RewardClaim&)> done) {
  const std::string date = Today();
  OnlineAccount::Call("claim_extra_spin", Json{{"key", KeyFor("extraSpin", date)}, {"localDate", date}},
                      [this, date, done](const ServiceReply& r) {
                        Answered("extraSpin", date, r.noConnection());
                        RewardClaim c;
                        c.refusal = RefusalOf(r);
                        // An extra spin brings no coins, so the balance is the device's own and
                        // the answer is not searched for one.
                        c.coins = Database::GetPlayerCoins(Register::userId);
                        if (c.refusal == RewardRefusal::Unavailable) c.notice = r.message;
                        if (done) done(c);
                      });
}

void ServiceRewards::Spin(std::function<void(const SpinOutcome&)> done) {
  const std::string date = Today();
  // A spin whose answer went missing is asked for again with its key: the service answers with
  // the prize it drew the first time instead of using another spin.
  OnlineAccount::Call("spin", Json{{"key", KeyFor("spin", date)}, {"localDate", date}},
                      [this, date, done](const ServiceReply& r) {
                        Answered("spin", date, r.noConnection());
                        SpinOutcome o;
                        o.refusal = RefusalOf(r);
                        if (r.ok) {
                          auto index = r.body.find("prizeIndex");
                          // A missing or non-integer index becomes -1, which the range check below
                          // turns into a refusal.
                          o.prizeIndex = index != r.body.end() && index->is_number_integer() ? index->get<int>() : -1;
                          o.prize = IntIn(r.body, "prize");
                          auto used = r.body.find("used");
                          o.usedExtra = used != r.body.end() && used->is_string() && *used == "extra";
                          // Valid slots run from 0 to kCount - 1. An index outside them must not
                          // reach the wheel, so the outcome becomes a refusal; the balance in the
                          // same answer is still kept below.
                          if (o.prizeIndex < 0 || o.prizeIndex >= SpinPrizes::kCount) {
                            o.refusal = RewardRefusal::Unavailable;
                            o.notice = "The game service sent a prize this game does not know.";
                          }
                        } else if (o.refusal == RewardRefusal::Unavailable) {
                          o.notice = r.message;
                        }
                        o.coins = KeepBalance(r, Database::GetPlayerCoins(Register::userId));
                        if (done) done(o);
                      });
}

void ServiceRewards::ClaimAdBonus(std::function<void(const RewardClaim&)> done) {
  const std::string date = Today();
  OnlineAccount::Call("claim_ad_bonus", Json{{"key", KeyFor("adBonus", date)}, {"localDate", date}},
                      [this, date, done](const ServiceReply& r) {
                        Answered("adBonus", date, r.noConnection());
                        RewardClaim c;
                        c.refusal = RefusalOf(r);
                        c.amount = r.ok ? IntIn(r.body, "amount") : 0;
                        c.coins = KeepBalance(r, Database::GetPlayerCoins(Register::userId));
                        // Remembered only for a granted claim, so a refusal does not overwrite an
                        // amount still waiting to be collected.
                        if (c.granted()) adCoinsShown_ = c.amount;
                        if (c.refusal == RewardRefusal::Unavailable) c.notice = r.message;
                        if (done) done(c);
                      });
}

// Makes no service call: it hands out the remembered amount with the stored balance, and done runs
// before this returns. The amount is cleared first, so a second collection reports 0.
void ServiceRewards::CollectAdBonus(std::function<void(const RewardClaim&)> done) {
  RewardClaim c;
  c.amount = adCoinsShown_;
  c.coins = Database::GetPlayerCoins(Register::userId);
  adCoinsShown_ = 0;
  if (done) done(c);
}

}  // namespace velmora

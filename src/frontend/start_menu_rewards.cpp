// The start menu's rewards: the daily bonus, the prize wheel with its extra spin, the advert
// bonus and the waiting time for the next free spin. Every decision is the rewards source's
// (rewards()); these handlers only show its answers.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frontend/register.h"
#include "frontend/show_toast.h"
#include "frontend/start_menu.h"
#include "platform/engine.h"
#include "services/ad_ids.h"
#include "services/ads_controller.h"
#include "services/game_constants.h"

namespace velmora {

namespace {

using GC = GameConstants;

// Shared by both advert flows, GetSpinByWatchingAdBtn and AdBtn. The first also covers the case
// where there is no AdsController at all.
const char* const kNoAdvert = "No advert available right now, try again later";
const char* const kAdvertNotFinished = "Watch the advert to the end to get your reward";
const char* const kNotSaved = "That could not be saved; try again later";

// What the rewards source says went wrong, or the general notice.
std::string NoticeOr(const std::string& notice) { return notice.empty() ? std::string(kNotSaved) : notice; }

// The wheel eases out of its turn: fast at first, gliding onto the prize.
float EaseOut(float u) {
  // v is the part of the turn still to go, so 1 - v³ runs from 0 to 1 and slows towards the end.
  // Half-way through the time, u = 0.5 gives 1 - 0.125 = 0.875: seven eighths of the turn is
  // already done.
  const float v = 1 - u;
  return 1 - v * v * v;
}

}  // namespace

// A rewards service, when one is set, wins on each call; otherwise a LocalRewards is built on
// first need and kept in local_. Handlers ask through this method each time rather than holding
// the reference, so a service set later takes over from the next call.
IRewards& StartMenu::rewards() {
  if (Rewards::service) return *Rewards::service;
  if (!local_) local_ = std::make_unique<LocalRewards>(engine().services(), Register::userId, Ad_Ids::Load().adBonusCoins);
  return *local_;
}

void StartMenu::ShowBalance(int32_t coins) {
  const std::string text = std::to_string(coins);
  SetText(Find(GC::START_MENU_NO_OF_COINS), text);
  SetText(Find(GC::START_MENU_STATS_CANVAS_NO_OFCOINS), text);
}

void StartMenu::SetWheelAngle(float degrees) {
  if (Element* wheel = Find(GC::SPIN_ANIM)) wheel->localRotation = degrees;
}

// Brings the spin flags and the date behind the waiting time up to date. With offerWaiting it also
// opens the dialogs for a spin prize not yet seen and for advert coins not yet collected; callers
// that only need the flags pass false. Guests are left out, so their statusDate_ is not set here.
void StartMenu::RefreshRewards(bool offerWaiting) {
  if (playAsGuest) return;
  // The answer may come after this menu is gone. The weak pointer expires together with alive_, so
  // each callback tests it before it touches a member; this pattern repeats in all the handlers
  // below.
  std::weak_ptr<bool> guard = alive_;
  rewards().Status([this, guard, offerWaiting](const RewardsStatus& s) {
    if (guard.expired() || !s.ok) return;
    freeSpin_ = s.freeSpin;
    statusDate_ = s.localDate;
    getOneMoreSpin = s.extraSpin;
    shownSecond_ = -1;  // the waiting time is written afresh on the next frame
    if (!offerWaiting) return;
    if (s.unseenSpinPrize >= 0) ShowSpinResult(s.unseenSpinPrize);
    if (s.adCoinsWaiting > 0) {
      ADCoins = s.adCoinsWaiting;
      SetText(Find(GC::CANVAS_WATCH_AD_BONUS_COINS_TEXT), std::to_string(ADCoins));
      Cover(Find(GC::CANVAS_WATCH_AD_BONUS));
    }
  });
}

// Time left until the device clock's next midnight, or "---" for a guest, when a free spin is
// there to use, or before the first status has arrived. Update also compares with "---" to learn
// whether anything is counting down, so the two must stay the same text.
std::string StartMenu::WaitingTimeText() const {
  if (playAsGuest || freeSpin_ || statusDate_.empty()) return "---";
  IClock* clock = const_cast<StartMenu*>(this)->engine().services().clock;
  const LocalDateTime now = clock ? clock->Now() : SystemClock().Now();
  // At 21:30:15 the day is 77415 seconds old, which leaves 8985, shown as 02:29:45. At midnight
  // exactly it shows 24:00:00, not zero.
  const int left = 24 * 3600 - (now.hour * 3600 + now.minute * 60 + now.second);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", left / 3600, left / 60 % 60, left % 60);
  return buf;
}

void StartMenu::Update(float) {
  Element* text = Find(GC::GET_SPIN_BY_WATCHING_TIME_REAMAINING_TEXT);
  if (!text) return;
  IClock* clock = engine().services().clock;
  const LocalDateTime now = clock ? clock->Now() : SystemClock().Now();
  // A new day brings a new free spin: ask again once the date has turned.
  const bool dayMatters = !playAsGuest && !statusDate_.empty();
  if (dayMatters && now.DayText() != statusDate_) RefreshRewards(false);
  const long second = now.hour * 3600L + now.minute * 60L + now.second;
  // The label is written at most once per clock second, however often Update runs. RefreshRewards
  // sets shownSecond_ to -1, which no real second equals, to force a new text.
  if (second != shownSecond_) {
    shownSecond_ = second;
    SetText(text, WaitingTimeText());
  }
  // The menu wakes only for what it shows: twice a second while the waiting time counts down
  // on the screen, else once the day turns (a new free spin), else never.
  float wait = -1;
  if (WaitingTimeText() != "---" && text->activeInHierarchy()) wait = 0.5f;
  else if (dayMatters) wait = std::max(0.5f, static_cast<float>(24 * 3600 - second));
  // One wake-up at most is pending, its id in tickTask_ and its time in tickDue_. A pending one
  // that comes early enough is kept; it is replaced only when the new time is sooner by more than
  // 0.01 seconds, which absorbs rounding in the float times.
  const float at = engine().time() + wait;
  if (tickTask_ && (wait < 0 || at < tickDue_ - 0.01f)) {
    engine().Cancel(tickTask_);  // due later than now needed, or no longer needed at all
    tickTask_ = 0;
  }
  if (!tickTask_ && wait >= 0) {
    tickDue_ = at;
    // The task only clears its own id. That lets the next Update book another wake-up; with a
    // stale id the test above would hold it back.
    tickTask_ = engine().After(&element(), wait, [this] { tickTask_ = 0; });
  }
}

// ---- Daily bonus

void StartMenu::DailyBonus() {
  dailyBonusCoins = 0;
  if (playAsGuest) return;
  std::weak_ptr<bool> guard = alive_;
  rewards().Status([this, guard](const RewardsStatus& s) {
    if (guard.expired()) return;
    if (!s.ok && !s.notice.empty()) ShowToast::MyShowToastMethod(engine(), s.notice);
    if (!s.ok) return;
    // The balance as the rewards source knows it when the menu opens (the game service's, for
    // a signed-in player).
    ShowBalance(s.coins);
    if (s.dailyBonus <= 0) return;
    dailyBonusCoins = s.dailyBonus;
    SetText(Find(GC::CANVAS_DAILY_BONUS_COINS_TEXT), std::to_string(dailyBonusCoins));
    Cover(Find(GC::CANVAS_DAILY_BONUS));
  });
}

void StartMenu::DailyBonusOkBtn() {
  Click();
  std::weak_ptr<bool> guard = alive_;
  rewards().ClaimDailyBonus([this, guard](const RewardClaim& c) {
    if (guard.expired()) return;
    if (c.refusal == RewardRefusal::Unavailable) {
      // Nothing was recorded: the dialog stays for another try.
      ShowToast::MyShowToastMethod(engine(), NoticeOr(c.notice));
      return;
    }
    // A refusal other than Unavailable also closes the dialog, since another try would bring
    // nothing, but only a granted claim changes the balance shown.
    Uncover(Find(GC::CANVAS_DAILY_BONUS));
    if (c.granted()) ShowBalance(c.coins);
  });
}

// ---- The prize wheel

void StartMenu::SpinBtn() {
  if (playAsGuest) {
    ShowToast::MyShowToastMethod(engine(), "Login first to get Spin!");
    return;
  }
  Click();
  Cover(Find(GC::CANVAS_SPIN));
  Show(Find(GC::SPIN_ANIM), true);
}

// The prize is settled by rewards().Spin before the wheel moves, and the animation is then
// computed to land on it. After the chosen number of seconds StopSpinWheel takes over, and after a
// further delay spinWinDialogEnumerator shows the result.
void StartMenu::SpinCanvasSpinBtn() {
  Click();
  if (playAsGuest) {
    ShowToast::MyShowToastMethod(engine(), "Login first to Get Spin!");
    return;
  }
  std::weak_ptr<bool> guard = alive_;
  rewards().Spin([this, guard](const SpinOutcome& o) {
    if (guard.expired()) return;
    if (o.refusal == RewardRefusal::AlreadyClaimed) {
      ShowToast::MyShowToastMethod(engine(), "You can only spin once in 24 hours!");
      return;
    }
    // The index picks the resting angle below, so an outcome outside 0..kCount-1 is treated like a
    // refusal and no wheel turns.
    if (!o.granted() || o.prizeIndex < 0 || o.prizeIndex >= SpinPrizes::kCount) {
      ShowToast::MyShowToastMethod(engine(), NoticeOr(o.notice));
      return;
    }
    // False matters here: this spin's prize has not been seen yet, and offering waiting prizes
    // could open its dialog while the wheel still turns.
    RefreshRewards(false);  // which spins are left now
    Random* random = engine().services().random;
    const int seconds = random ? random->Range(kSpinMinSeconds, kSpinMaxSeconds + 1) : kSpinMinSeconds;
    if (Element* wheel = Find(GC::SPIN_ANIM)) {
      if (auto* anim = wheel->Get<Animator>()) {
        // Several fast turns clockwise, easing out onto the prize's resting angle.
        const float from = wheel->localRotation;
        const float to = SpinPrizes::FinalAngle(o.prizeIndex);
        // The double fmod brings the clockwise distance into 0..360 even when from - to is
        // negative, and whole turns are added. From 25 to 300 is -275, which becomes 85; with 3
        // seconds, five turns are added, giving 1885. The wheel ends at 25 - 1885 = -1860, the
        // same position as 300.
        const float turn = std::fmod(std::fmod(from - to, 360.0f) + 360.0f, 360.0f) + 360.0f * (2 + seconds);
        anim->AddClip("spin", {static_cast<float>(seconds), false,
                               [from, turn, seconds](Element& e, float t) {
                                 // The time share is capped at 1, so a frame that comes late
                                 // cannot carry the wheel past the prize.
                                 e.localRotation = from - turn * EaseOut(std::min(1.0f, t / seconds));
                               },
                               nullptr});
        anim->Play("spin");
      }
    }
    if (Register::isSoundPlaying && spinSource) spinSource->Play();
    // Stays set until spinWinDialogEnumerator runs, so that closing an older result dialog
    // meanwhile does not mark this spin as seen.
    resultPending_ = true;
    engine().After(&element(), static_cast<float>(seconds), [this, o] { StopSpinWheel(o); });
  });
}

// Stops the clip before setting the angle, because a running clip would write its own rotation
// over it. The new balance appears only here, although the spin was granted before the wheel began
// to turn.
void StartMenu::StopSpinWheel(const SpinOutcome& o) {
  if (Element* wheel = Find(GC::SPIN_ANIM)) {
    if (auto* anim = wheel->Get<Animator>()) anim->Stop();
  }
  if (spinSource) spinSource->Stop();
  SetWheelAngle(25);
  engine().After(&element(), kResultDelaySeconds, [this] { spinWinDialogEnumerator(); });
  SetText(Find(GC::SPIN_WIN_DIALOG_COINS_TEXT), std::to_string(o.prize));
  SetWheelAngle(SpinPrizes::FinalAngle(o.prizeIndex));
  ShowBalance(o.coins);
}

// Clears resultPending_ before the dialog opens, so that closing it reports the spin as seen.
void StartMenu::spinWinDialogEnumerator() {
  resultPending_ = false;
  if (Register::isSoundPlaying && dialogSource) dialogSource->Play();
  Show(Find(GC::CANVAS_SPIN), false);
  Show(Find(GC::SPIN_ANIM), false);
  Cover(Find(GC::CANVAS_SPIN_WIN_DIALOG));
}

// Shows the prize of an earlier spin, found by RefreshRewards, without turning the wheel. The
// amount comes from the prize table, and the balance is left as it is.
void StartMenu::ShowSpinResult(int prizeIndex) {
  SetText(Find(GC::SPIN_WIN_DIALOG_COINS_TEXT), std::to_string(SpinPrizes::kCoins[prizeIndex]));
  SetWheelAngle(SpinPrizes::FinalAngle(prizeIndex));
  if (Register::isSoundPlaying && dialogSource) dialogSource->Play();
  Cover(Find(GC::CANVAS_SPIN_WIN_DIALOG));
}

void StartMenu::SpinWinDialogOkButton() { SpinWinDialogBtn(); }

// Closes the result together with the wheel behind it and makes the main canvas usable again.
// SpinSeen is what tells the rewards source that the prize was shown; until then a status may
// offer it again.
void StartMenu::SpinWinDialogBtn() {
  Click();
  if (main_canvas) main_canvas->interactable = true;
  Show(Find(GC::CANVAS_SPIN_WIN_DIALOG), false);
  Show(Find(GC::SPIN_ANIM), false);
  if (Element* wheel = Find(GC::SPIN_ANIM)) {
    if (auto* anim = wheel->Get<Animator>()) anim->Stop();
  }
  Show(Find(GC::CANVAS_SPIN), false);
  // A second spin still turning keeps its result for its own dialog.
  if (!resultPending_) rewards().SpinSeen();
}

// Only hides the wheel. A spin under way is not cancelled: its StopSpinWheel stays booked and
// resultPending_ stays set.
void StartMenu::SpinCanvasBackBtn() {
  Click();
  Show(Find(GC::CANVAS_SPIN), false);
  Show(Find(GC::SPIN_ANIM), false);
  if (main_canvas) main_canvas->interactable = true;
}

// Three answers in a row: the status, the advert, then the claim. The status is asked first so
// that nobody watches an advert for a spin that cannot be claimed.
void StartMenu::GetSpinByWatchingAdBtn() {
  if (playAsGuest) {
    ShowToast::MyShowToastMethod(engine(), "Login first to get Spin!");
    getOneMoreSpin = false;
    return;
  }
  Click();
  std::weak_ptr<bool> guard = alive_;
  rewards().Status([this, guard](const RewardsStatus& s) {
    if (guard.expired()) return;
    if (!s.ok) {
      if (!s.notice.empty()) ShowToast::MyShowToastMethod(engine(), s.notice);
      return;
    }
    if (!s.extraSpinClaimable) {
      ShowToast::MyShowToastMethod(engine(), "You can only get 1 spin free in 24 hours!");
      getOneMoreSpin = s.extraSpin;
      return;
    }
    AdsController* ads = AdsController::Instance();
    if (!ads) {
      ShowToast::MyShowToastMethod(engine(), kNoAdvert);
      return;
    }
    ads->ShowRewardedAd([this, guard](AdsController::RewardedResult r) {
      if (guard.expired()) return;
      if (r != AdsController::RewardedResult::Watched) {
        ShowToast::MyShowToastMethod(engine(), r == AdsController::RewardedResult::Unavailable ? kNoAdvert
                                                                                             : kAdvertNotFinished);
        return;
      }
      rewards().ClaimExtraSpin([this, guard](const RewardClaim& c) {
        if (guard.expired()) return;
        // Possible even though the status allowed it, since the advert's whole length lies between
        // the two answers.
        if (c.refusal == RewardRefusal::AlreadyClaimed) {
          ShowToast::MyShowToastMethod(engine(), "You can only get 1 spin free in 24 hours!");
          return;
        }
        if (!c.granted()) {
          ShowToast::MyShowToastMethod(engine(), NoticeOr(c.notice));
          return;
        }
        getOneMoreSpin = true;
        Cover(Find(GC::CANVAS_SPIN));
        Show(Find(GC::SPIN_ANIM), true);
      });
    });
  });
}

// ---- The advert bonus

void StartMenu::AdBtn() {
  if (playAsGuest) {
    ShowToast::MyShowToastMethod(engine(), "Login first to watch Ad!");
    return;
  }
  Click();
  std::weak_ptr<bool> guard = alive_;
  rewards().Status([this, guard](const RewardsStatus& s) {
    if (guard.expired()) return;
    if (!s.ok) {
      if (!s.notice.empty()) ShowToast::MyShowToastMethod(engine(), s.notice);
      return;
    }
    // Tested before adBonus: coins granted earlier must stay within reach even when no further
    // advert is allowed, otherwise the player would only get the "once in 24 hours" notice.
    if (s.adCoinsWaiting > 0) {
      // Granted before and not collected yet: collect it now.
      ADCoins = s.adCoinsWaiting;
      SetText(Find(GC::CANVAS_WATCH_AD_BONUS_COINS_TEXT), std::to_string(ADCoins));
      Cover(Find(GC::CANVAS_WATCH_AD_BONUS));
      return;
    }
    if (!s.adBonus) {
      ShowToast::MyShowToastMethod(engine(), "You can only watch ad once in 24 hours!");
      return;
    }
    AdsController* ads = AdsController::Instance();
    if (!ads) {
      ShowToast::MyShowToastMethod(engine(), kNoAdvert);
      return;
    }
    ads->ShowRewardedAd([this, guard](AdsController::RewardedResult r) {
      if (guard.expired()) return;
      if (r != AdsController::RewardedResult::Watched) {
        ShowToast::MyShowToastMethod(engine(), r == AdsController::RewardedResult::Unavailable ? kNoAdvert
                                                                                             : kAdvertNotFinished);
        return;
      }
      rewards().ClaimAdBonus([this, guard](const RewardClaim& c) {
        if (guard.expired()) return;
        if (c.refusal == RewardRefusal::AlreadyClaimed) {
          ShowToast::MyShowToastMethod(engine(), "You can only watch ad once in 24 hours!");
          return;
        }
        if (!c.granted()) {
          ShowToast::MyShowToastMethod(engine(), NoticeOr(c.notice));
          return;
        }
        // The balance is not touched yet; it changes when the coins are collected.
        ADCoins = c.amount;
        SetText(Find(GC::CANVAS_WATCH_AD_BONUS_COINS_TEXT), std::to_string(ADCoins));
        Cover(Find(GC::CANVAS_WATCH_AD_BONUS));
      });
    });
  });
}

// ADCoins is only the number on the dialog and is not sent: the rewards source knows what is
// waiting. When it is unavailable, the dialog stays open for another try.
void StartMenu::WatchAdBonusOkBtn() {
  std::weak_ptr<bool> guard = alive_;
  rewards().CollectAdBonus([this, guard](const RewardClaim& c) {
    if (guard.expired()) return;
    if (c.refusal == RewardRefusal::Unavailable) {
      ShowToast::MyShowToastMethod(engine(), NoticeOr(c.notice));
      return;
    }
    ADCoins = 0;
    Uncover(Find(GC::CANVAS_WATCH_AD_BONUS));
    ShowBalance(c.coins);
  });
}

}  // namespace velmora

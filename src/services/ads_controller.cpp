/*
 * Keeps one controller in charge of the banner, the two interstitials and the rewarded advert.
 * Awake claims the shared instance, Start waits half a second and then initialises the service and
 * requests the adverts, and closing an interstitial or rewarded advert requests its successor.
 * Each advert sits in its own slot, which a new request empties before filling. Exceptions from
 * requesting adverts are swallowed, so a failing service leaves an advert missing and the game
 * running.
 */
#include "services/ads_controller.h"

#include <algorithm>

#include "platform/engine.h"

namespace velmora {

AdsController* AdsController::_instance = nullptr;

std::vector<AdsController*>& AdsController::Live() {
  static std::vector<AdsController*> live;
  return live;
}

AdsController::AdsController() {
  Live().push_back(this);
}

// Leaving the list here keeps Instance from walking over a deleted controller.
AdsController::~AdsController() {
  std::erase(Live(), this);
  if (_instance == this) _instance = nullptr;
}

AdsController* AdsController::Instance() {
  if (_instance) return _instance;
  // None registered yet (or it is gone): take one from the loaded scenes and keep it.
  for (AdsController* c : Live()) {
    // A controller stays listed until its destructor runs, so one whose element is already
    // destroyed has to be passed over.
    if (c->element().destroyed()) continue;
    _instance = c;
    c->element().KeepAlive();
    break;
  }
  return _instance;
}

void AdsController::Awake() {
  if (_instance && _instance != this) {
    // A later scene brought its own controller: the one already running keeps its adverts.
    element().Destroy();
    return;
  }
  _instance = this;
  element().KeepAlive();
}

void AdsController::Start() {
  // A surplus controller also stops here, so that it does not request a second set of adverts.
  if (_instance != this) return;
  if (NetworkReachable()) engine().After(&element(), 0.5f, [this] { Intializating(); });
}

void AdsController::OnDestroy() {
  if (_instance == this) _instance = nullptr;
  // Adverts leave the screen with their controller.
  try {
    if (_smallbannerView) _smallbannerView->Destroy();
    if (interstitialMain) interstitialMain->Destroy();
    if (interstitialGame) interstitialGame->Destroy();
    if (rewarded) rewarded->Destroy();
  } catch (...) {
  }
  // Lets go of a waiting caller's callback together with whatever it captured.
  rewardDone_ = nullptr;
}

IAdService* AdsController::Service() const {
  return engine().services().ads;
}

bool AdsController::NetworkReachable() const {
  IDevice* device = engine().services().device;
  return device && device->NetworkReachable();
}

void AdsController::Intializating() {
  try {
    IAdService* service = Service();
    if (!service) return;
    service->Initialize([] {});
    RequestSmallBanner();
    RequestInterstitialMain();
    RequestInterstitialGame();
    RequestRewarded();
    // The banner is loaded ahead but kept out of sight until Show_SmallBanner asks for it.
    Hide_SmallBanner();
  } catch (...) {
  }
}

void AdsController::RequestSmallBanner() {
  if (!NetworkReachable()) return;
  try {
    IAdService* service = Service();
    if (!service) return;
    if (_smallbannerView) {
      _smallbannerView->Destroy();
      _smallbannerView.reset();
    }
    _smallbannerView = service->CreateBanner(adIds.admobBannerId, adIds.admobSmallBannerPosition);
    if (_smallbannerView) _smallbannerView->LoadAd();
  } catch (...) {
  }
}

void AdsController::RequestInterstitialMain() {
  RequestInterstitial(interstitialMain, adIds.interstitialMainId, true);
}

void AdsController::RequestInterstitialGame() {
  RequestInterstitial(interstitialGame, adIds.interstitialGameId, false);
}

// Serves both kinds through the slot reference; `main` only tells the close handler which kind to
// request next. The advert is moved into its slot before LoadAd, so a callback that comes during
// loading already finds it there.
void AdsController::RequestInterstitial(std::unique_ptr<IInterstitial>& slot, const std::string& unitId, bool main) {
  if (!NetworkReachable()) return;
  try {
    IAdService* service = Service();
    if (!service) return;
    if (slot) {
      slot->Destroy();
      slot.reset();
    }
    std::unique_ptr<IInterstitial> ad = service->CreateInterstitial(unitId);
    if (!ad) return;
    ad->OnAdLoaded = [] {};
    ad->OnAdFailedToLoad = [] {};
    ad->OnAdOpening = [] {};
    // As soon as one advert has been seen, the next one of its kind starts loading.
    ad->OnAdClosed = [this, main] { main ? RequestInterstitialMain() : RequestInterstitialGame(); };
    slot = std::move(ad);
    slot->LoadAd();
  } catch (...) {
  }
}

void AdsController::ShowInterstitial(std::unique_ptr<IInterstitial>& slot, bool main) {
  if (!NetworkReachable()) return;
  if (slot && slot->IsLoaded()) {
    slot->Show();
    return;
  }
  main ? RequestInterstitialMain() : RequestInterstitialGame();
}

void AdsController::RequestRewarded() {
  if (!NetworkReachable()) return;
  try {
    IAdService* service = Service();
    if (!service) return;
    if (rewarded) {
      rewarded->Destroy();
      rewarded.reset();
    }
    std::unique_ptr<IRewardedAd> ad = service->CreateRewarded(adIds.rewardedId);
    if (!ad) return;
    ad->OnAdLoaded = [] {};
    ad->OnAdFailedToLoad = [] {};
    ad->OnAdOpening = [] {};
    ad->OnUserEarnedReward = [this] { rewardEarned_ = true; };
    ad->OnAdClosed = [this] {
      // The reward is the player's once the advert played to its end and was closed.
      std::function<void(RewardedResult)> done = std::move(rewardDone_);
      rewardDone_ = nullptr;
      // The callback and the flag go into locals first, because RequestRewarded replaces the
      // advert that owns this lambda and the next advert needs both members cleared. The caller is
      // told last, when the successor has been requested.
      const bool earned = rewardEarned_;
      rewardEarned_ = false;
      RequestRewarded();
      if (done) done(earned ? RewardedResult::Watched : RewardedResult::NotWatched);
    };
    rewarded = std::move(ad);
    rewarded->LoadAd();
  } catch (...) {
  }
}

void AdsController::ShowRewardedAd(std::function<void(RewardedResult)> done) {
  // Answers through After even with no delay, so that `done` does not run inside ShowRewardedAd.
  // The inner lambda holds its own copy, since the parameter is gone by then.
  auto refuse = [this, &done] {
    if (done) engine().After(&element(), 0, [done] { done(RewardedResult::Unavailable); });
  };
  // A filled rewardDone_ means an earlier advert has not closed yet; a second request is refused
  // rather than replacing the first caller's callback.
  if (!NetworkReachable() || rewardDone_) {
    refuse();
    return;
  }
  if (rewarded && rewarded->IsLoaded()) {
    // Cleared before showing, so a reward left over from an earlier advert cannot count for this
    // one.
    rewardEarned_ = false;
    rewardDone_ = std::move(done);
    rewarded->Show();
    return;
  }
  RequestRewarded();
  refuse();
}

void AdsController::ShowInterstitialMainAd() {
  ShowInterstitial(interstitialMain, true);
}

void AdsController::ShowInterstitialGameAd() {
  ShowInterstitial(interstitialGame, false);
}

void AdsController::Show_SmallBanner() {
  if (NetworkReachable() && _smallbannerView) _smallbannerView->Show();
}

void AdsController::Hide_SmallBanner() {
  try {
    if (_smallbannerView) _smallbannerView->Hide();
  } catch (...) {
  }
}

}  // namespace velmora

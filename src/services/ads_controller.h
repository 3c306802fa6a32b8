#pragma once
// The one advertising controller of the run: a small banner and two full-screen adverts, the
// "main" one shown between matches and menus and the "game" one shown from the menus. It lives
// on an element that survives scene loads; callers reach it through Instance().
#include <functional>
#include <memory>
#include <vector>

#include "platform/ads.h"
#include "platform/element.h"
#include "services/ad_ids.h"

namespace velmora {

class AdsController : public Component {
 public:
  // The live controller, found in the loaded scenes and registered on demand; nullptr when
  // there is none, in which case the callers' show requests do nothing.
  static AdsController* Instance();

  AdsController();
  ~AdsController() override;

  // Each does nothing without a network; an interstitial that is not loaded yet is requested
  // anew instead of shown, and the call never waits for it.
  void ShowInterstitialMainAd();
  void ShowInterstitialGameAd();
  // Shows a rewarded advert. `done` gets Watched once it played to its end and was closed,
  // NotWatched when it was closed early, Unavailable when there is no network or none is
  // ready (one is then requested for next time). It runs on a later frame, never inside
  // this call.
  enum class RewardedResult { Watched, NotWatched, Unavailable };
  void ShowRewardedAd(std::function<void(RewardedResult)> done);
  void Show_SmallBanner();
  void Hide_SmallBanner();

  // The advert settings, assigned with the element that carries the controller.
  Ad_Ids adIds = Ad_Ids::Load();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // For tests: the current banner and interstitials, or nullptr.
  IBannerView* smallBanner() const { return _smallbannerView.get(); }
  IInterstitial* mainInterstitial() const { return interstitialMain.get(); }
  IInterstitial* gameInterstitial() const { return interstitialGame.get(); }
  IRewardedAd* rewardedAd() const { return rewarded.get(); }

  // Forgets the registered controller; for a clean process-wide state between tests.
  static void ResetInstance() { _instance = nullptr; }

 private:
  void Intializating();
  void RequestSmallBanner();
  void RequestInterstitialMain();
  void RequestInterstitialGame();
  void RequestRewarded();
  void RequestInterstitial(std::unique_ptr<IInterstitial>& slot, const std::string& unitId, bool main);
  void ShowInterstitial(std::unique_ptr<IInterstitial>& slot, bool main);
  bool NetworkReachable() const;
  IAdService* Service() const;

  static AdsController* _instance;
  static std::vector<AdsController*>& Live();  // every controller that exists, in creation order
  std::unique_ptr<IBannerView> _smallbannerView;
  std::unique_ptr<IInterstitial> interstitialMain;
  std::unique_ptr<IInterstitial> interstitialGame;
  std::unique_ptr<IRewardedAd> rewarded;
  bool rewardEarned_ = false;
  std::function<void(RewardedResult)> rewardDone_;
};

}  // namespace velmora

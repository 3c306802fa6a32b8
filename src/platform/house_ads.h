#pragma once
// The app's own advertising service: house adverts for the maker's other games, drawn with
// engine elements on an overlay that stays above every scene. A load completes after a short
// delay when the network is up and fails on the next frame when it is down; nothing waits.
#include <memory>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/services.h"

namespace velmora {

class Engine;
class Element;

class HouseAds : public IAdService {
 public:
  // One advert's art and words. `url` opens when its action button is tapped (none: nothing).
  struct Creative {
    std::string picture;
    std::string title;
    std::string tagline;
    std::string action;
    std::string url;
  };

  explicit HouseAds(IDevice* device);
  ~HouseAds() override;
  HouseAds(const HouseAds&) = delete;
  HouseAds& operator=(const HouseAds&) = delete;

  // Binds the service to the engine whose scenes it covers; call before the first scene.
  void Attach(Engine* engine);

  // The full-screen adverts, served in turn, and the banner's.
  std::vector<Creative> interstitials;
  Creative banner;

  void Initialize(std::function<void()> done) override;
  std::unique_ptr<IBannerView> CreateBanner(const std::string& unitId, AdPosition position) override;
  std::unique_ptr<IInterstitial> CreateInterstitial(const std::string& unitId) override;
  std::unique_ptr<IRewardedAd> CreateRewarded(const std::string& unitId) override;

  // What the player sees now; for tests and tools.
  bool initialized() const { return initialized_; }
  bool bannerShowing() const;
  bool interstitialShowing() const;
  std::string shownInterstitialPicture() const;
  // Whether a rewarded advert is on the screen, and the seconds left before it may be closed.
  bool rewardedShowing() const;
  float rewardedSecondsLeft() const;
  int loadsStarted() const { return loadsStarted_; }

  static constexpr float kBannerLoadSeconds = 0.4f;
  static constexpr float kInterstitialLoadSeconds = 0.8f;
  // How long a rewarded advert plays before its close button appears.
  static constexpr float kRewardedSeconds = 5.0f;
  // The standard banner, 320 x 50 device points at 2.7 canvas pixels each.
  static constexpr float kBannerWidth = 864, kBannerHeight = 135;
  static inline const std::string kOverlay = "HouseAdsOverlay";
  static inline const std::string kBanner = "HouseAdBanner";
  static inline const std::string kInterstitial = "HouseAdInterstitial";
  static inline const std::string kInterstitialAction = "HouseAdInterstitialAction";
  static inline const std::string kInterstitialClose = "HouseAdInterstitialClose";
  static inline const std::string kRewardedCountdown = "HouseAdRewardedCountdown";

  struct AdState;  // shared between a handle and the service

  // Used by the service's own elements and handles.
  void Changed() { dirty_ = true; }
  void Tick();
  // Whether Tick has work without new input: a change to show, or an overlay to put back on top.
  bool NeedsTick() const;
  void Load(const std::shared_ptr<AdState>& ad);
  void Present(const std::shared_ptr<AdState>& ad);
  void Close(const std::shared_ptr<AdState>& ad);
  void DriverGone();
  void OverlayGone();

 private:
  bool NetworkUp() const { return device_ && device_->NetworkReachable(); }
  void EnsureDriver();
  void Later(const std::shared_ptr<AdState>& ad, float seconds, std::function<void(AdState&)> fn);
  void Rebuild();
  void BuildBanner(Element* overlay, const AdState& ad);
  void BuildInterstitial(Element* overlay, const std::shared_ptr<AdState>& ad);
  void OpenUrl(const std::string& url);

  IDevice* device_;
  Engine* engine_ = nullptr;
  Element* driver_ = nullptr;   // kept-alive root that runs the service's timed steps
  Element* overlay_ = nullptr;  // kept-alive root that shows the adverts, last of all roots
  std::vector<std::weak_ptr<AdState>> ads_;
  bool initialized_ = false;
  bool dirty_ = false;
  int loadsStarted_ = 0;
  size_t nextCreative_ = 0;
};

}  // namespace velmora

#pragma once
// The advertising service as the app's logic sees it: one banner view and full-screen
// interstitials. Every call comes from the main thread; events are delivered on it too.
#include <functional>
#include <memory>
#include <string>

namespace velmora {

// Where the banner sits on the screen; the numbers are the stored setting values.
enum class AdPosition { Top = 0, Bottom = 1, TopLeft = 2, TopRight = 3, BottomLeft = 4, BottomRight = 5, Center = 6 };

// One banner view. Created by IAdService::CreateBanner; gone when the object is destroyed.
class IBannerView {
 public:
  virtual ~IBannerView() = default;
  // Starts loading with a default request (no keywords, no extras); shows when loaded unless hidden.
  virtual void LoadAd() = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Removes the banner from the screen for good; the object stays safe to call.
  virtual void Destroy() = 0;
};

// One full-screen advert. The handlers run on the main thread, never inside the call that
// caused them (a load completes or fails on a later frame; closing follows a tap).
class IInterstitial {
 public:
  virtual ~IInterstitial() = default;
  std::function<void()> OnAdLoaded;
  std::function<void()> OnAdFailedToLoad;
  std::function<void()> OnAdOpening;
  std::function<void()> OnAdClosed;
  // Starts loading with a default request.
  virtual void LoadAd() = 0;
  virtual bool IsLoaded() const = 0;
  // Shows the advert over everything until the player closes it; does nothing unless loaded.
  virtual void Show() = 0;
  // Releases the advert: it leaves the screen and raises no more events.
  virtual void Destroy() = 0;
};

// A full-screen advert watched for a reward. Its close button appears only once it has played
// to its end; OnUserEarnedReward runs then, before the player closes it. An advert closed
// earlier (the back key) earns nothing.
class IRewardedAd : public IInterstitial {
 public:
  std::function<void()> OnUserEarnedReward;
};

class IAdService {
 public:
  virtual ~IAdService() = default;
  // Called once before anything else; `done` runs when the service is ready.
  virtual void Initialize(std::function<void()> done) = 0;
  // A banner of the standard size for `unitId` at `position`; hidden until loaded.
  virtual std::unique_ptr<IBannerView> CreateBanner(const std::string& unitId, AdPosition position) = 0;
  virtual std::unique_ptr<IInterstitial> CreateInterstitial(const std::string& unitId) = 0;
  // A rewarded advert; a service without them gives none.
  virtual std::unique_ptr<IRewardedAd> CreateRewarded(const std::string& /*unitId*/) { return nullptr; }
};

}  // namespace velmora

/*
 * Serves the app's own banners, interstitials and rewarded adverts behind the interfaces of an
 * advert service, with timed loads and events. Each Create method returns a handle that owns an
 * AdState; HouseAds keeps only weak pointers, so an advert ends with its handle. Handles change
 * the state through Load, Present and Close, and Tick, run by a driver element in the engine,
 * counts down rewarded adverts and rebuilds the overlay from the states when it is out of date.
 * Events go through Later, which needs an attached engine and a driver. Attach therefore comes
 * before the first load.
 */
#include "platform/house_ads.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "platform/engine.h"
#include "platform/renderer.h"
#include "platform/ui.h"

namespace velmora {

// The state shared by a handle, the service and the queued callbacks. The handle holds the strong
// reference; the others hold weak ones and must lock them before use.
struct HouseAds::AdState {
  bool isBanner = false;
  std::string unitId;
  AdPosition position = AdPosition::Bottom;
  Creative creative;
  // Stays null for banners, so their loads finish without raising an event.
  IInterstitial* handle = nullptr;  // whose event handlers run; null once the handle is gone
  // Raised by each load, so that the delayed result of an earlier load can be recognised and
  // dropped.
  int loadGeneration = 0;
  bool loading = false;
  bool loaded = false;
  bool hidden = false;   // banner: kept off the screen even when loaded
  bool showing = false;  // interstitial: on the screen until closed
  bool dead = false;     // destroyed: never shown again, raises nothing
  bool rewarded = false;
  float secondsLeft = 0;  // rewarded: playing time left before the close button appears
  bool earned = false;    // rewarded: played to its end
  std::function<void()>* onEarned = nullptr;  // the handle's reward handler, while it lives
};

namespace {

constexpr Color kInk{0.10f, 0.08f, 0.20f, 1};
constexpr Color kSoftInk{0.36f, 0.32f, 0.48f, 1};

// Runs the service's per-frame step; tells the service when its element goes.
class Driver : public Component {
 public:
  explicit Driver(HouseAds* ads) : ads_(ads) {}
  void Update(float) override { ads_->Tick(); }
  // Lets the engine rest between frames unless the adverts have work to do.
  bool NeedsFrames() const override { return ads_->NeedsTick(); }
  void OnDestroy() override { ads_->DriverGone(); }

 private:
  HouseAds* ads_;
};

// Marks the overlay root; a root that is replaced on purpose is retired first.
class OverlayMarker : public Component {
 public:
  explicit OverlayMarker(HouseAds* ads) : ads_(ads) {}
  // Set by Rebuild before it destroys the old root. Otherwise an OnDestroy that runs after the new
  // root is stored would make OverlayGone clear the pointer to the new one.
  bool retired = false;
  void OnDestroy() override {
    if (!retired) ads_->OverlayGone();
  }

 private:
  HouseAds* ads_;
};

void FireEvent(const std::function<void()>& handler) {
  // The handler may destroy the advert that holds it: run a copy.
  if (!handler) return;
  std::function<void()> copy = handler;
  copy();
}

class HouseBanner : public IBannerView {
 public:
  HouseBanner(HouseAds* ads, std::shared_ptr<HouseAds::AdState> s) : ads_(ads), s_(std::move(s)) {}
  ~HouseBanner() override { Destroy(); }
  void LoadAd() override {
    if (!s_->dead) ads_->Load(s_);
  }
  void Show() override {
    // Showing does not load: a banner appears only once it is also loaded, and Show may come
    // before the load ends.
    s_->hidden = false;
    ads_->Changed();
  }
  void Hide() override {
    s_->hidden = true;
    ads_->Changed();
  }
  // Safe to repeat, and the destructor calls it too. The dead flag keeps the advert out of the
  // next rebuild and silences callbacks still queued.
  void Destroy() override {
    if (s_->dead) return;
    s_->dead = true;
    ads_->Changed();
  }

 private:
  HouseAds* ads_;
  std::shared_ptr<HouseAds::AdState> s_;
};

// One class serves both kinds of full-screen advert; Base decides which interface the caller gets.
template <class Base>
class HouseFullScreen : public Base {
 public:
  HouseFullScreen(HouseAds* ads, std::shared_ptr<HouseAds::AdState> s) : ads_(ads), s_(std::move(s)) {
    s_->handle = this;
    // Only a rewarded advert has this handler. The state keeps its address, not a copy, so a
    // handler assigned after creation is still the one that runs.
    if constexpr (std::is_same_v<Base, IRewardedAd>) s_->onEarned = &this->OnUserEarnedReward;
  }
  ~HouseFullScreen() override {
    // Both pointers lead into this object, so they are cleared before it goes; a callback that is
    // still running may hold the state a little longer.
    s_->handle = nullptr;
    s_->onEarned = nullptr;
    Destroy();
  }
  void LoadAd() override {
    if (!s_->dead) ads_->Load(s_);
  }
  bool IsLoaded() const override { return s_->loaded && !s_->dead; }
  void Show() override {
    // Does nothing unless a load has finished. Present uses the load up, so each showing needs a
    // LoadAd of its own.
    if (IsLoaded()) ads_->Present(s_);
  }
  void Destroy() override {
    if (s_->dead) return;
    s_->dead = true;
    s_->showing = false;
    ads_->Changed();
  }

 private:
  HouseAds* ads_;
  std::shared_ptr<HouseAds::AdState> s_;
};

Element* AddLabel(Element* parent, const std::string& name, const std::string& text, Vec2 pos, Vec2 size, float font,
                  Color color) {
  Element* e = parent->AddChild(name);
  e->localPosition = pos;
  e->size = size;
  auto* t = e->Add<Text>(text, font);
  t->color = color;
  return e;
}

std::string CountdownText(const HouseAds::AdState& s) {
  // Rounds up, so 4.2 seconds reads as 5 and the text never shows 0 while time is left.
  return "Reward in " + std::to_string(static_cast<int>(std::ceil(s.secondsLeft)));
}

Vec2 BannerCentre(AdPosition p) {
  const float w = HouseAds::kBannerWidth, h = HouseAds::kBannerHeight;
  // Half the canvas less half the banner puts the banner's edge on the canvas edge. On a canvas
  // 1080 wide, a banner 320 wide would have its left centre at -540 + 160 = -380.
  const float left = -kCanvasWidth / 2.0f + w / 2, right = kCanvasWidth / 2.0f - w / 2;
  const float top = kCanvasHeight / 2.0f - h / 2, bottom = -kCanvasHeight / 2.0f + h / 2;
  switch (p) {
    case AdPosition::Top:
      return {0, top};
    case AdPosition::Bottom:
      return {0, bottom};
    case AdPosition::TopLeft:
      return {left, top};
    case AdPosition::TopRight:
      return {right, top};
    case AdPosition::BottomLeft:
      return {left, bottom};
    case AdPosition::BottomRight:
      return {right, bottom};
    case AdPosition::Center:
      return {0, 0};
  }
  // Reached only by a value outside the enumeration, which is placed like Bottom.
  return {0, bottom};
}

}  // namespace

HouseAds::HouseAds(IDevice* device) : device_(device) {
  interstitials = {
      {"ads/house_interstitial_1", "Cubelet Crush", "Match the cubes, clear the board!", "PLAY FREE", ""},
      {"ads/house_interstitial_2", "Velvet Solitaire", "Deal, stack and win the classic way", "PLAY FREE", ""},
  };
  banner = {"ads/house_banner", "Cubelet Crush", "A free puzzle game", "PLAY", ""};
}

HouseAds::~HouseAds() {
  for (auto& w : ads_)
    if (auto s = w.lock()) s->handle = nullptr;
}

void HouseAds::Attach(Engine* engine) {
  engine_ = engine;
  // These elements belong to the engine attached before; the new one gets its own driver from the
  // next EnsureDriver.
  driver_ = overlay_ = nullptr;
  // The back key closes a full-screen advert, as its close button does, and never reaches
  // the scene hidden behind it.
  if (engine_) {
    engine_->backKeyCatcher = [this] {
      for (auto& w : ads_) {
        if (auto s = w.lock(); s && !s->isBanner && !s->dead && s->showing) {
          // Returning after the first match closes one advert for each press, and leaves the loop
          // before ads_ can change.
          Close(s);
          return true;
        }
      }
      return false;
    };
  }
}

// Does nothing before Attach or while a driver exists, so Initialize and each Create method can
// call it freely.
void HouseAds::EnsureDriver() {
  if (!engine_ || driver_) return;
  driver_ = engine_->CreateRoot("HouseAds");
  driver_->KeepAlive();
  driver_->Add<Driver>(this);
}

void HouseAds::DriverGone() {
  // With the pointer cleared, the next Initialize or Create call makes a new driver; until then
  // Later queues nothing.
  driver_ = nullptr;
}
void HouseAds::OverlayGone() {
  // Keeps Tick and Rebuild from touching an overlay that something other than Rebuild destroyed.
  overlay_ = nullptr;
}

void HouseAds::Initialize(std::function<void()> done) {
  initialized_ = true;
  EnsureDriver();
  if (!done) return;
  // Without an engine there is nothing to queue on, so done runs at once, inside this call.
  if (!driver_) {
    done();
    return;
  }
  engine_->After(driver_, 0, std::move(done));
}

std::unique_ptr<IBannerView> HouseAds::CreateBanner(const std::string& unitId, AdPosition position) {
  EnsureDriver();
  auto s = std::make_shared<AdState>();
  s->isBanner = true;
  s->unitId = unitId;
  s->position = position;
  // The creative is copied, so a later change to the public banner field affects only banners
  // created after it.
  s->creative = banner;
  ads_.push_back(s);
  return std::make_unique<HouseBanner>(this, s);
}

std::unique_ptr<IInterstitial> HouseAds::CreateInterstitial(const std::string& unitId) {
  EnsureDriver();
  auto s = std::make_shared<AdState>();
  s->unitId = unitId;
  // Interstitials and rewarded adverts share one counter. With two creatives, an interstitial and
  // a rewarded advert created in turn get different ones, and the third advert repeats the first.
  // The choice is made at creation, so loading again shows the same picture. The test for an empty
  // list avoids a division by zero.
  if (!interstitials.empty()) s->creative = interstitials[nextCreative_++ % interstitials.size()];
  ads_.push_back(s);
  return std::make_unique<HouseFullScreen<IInterstitial>>(this, s);
}

std::unique_ptr<IRewardedAd> HouseAds::CreateRewarded(const std::string& unitId) {
  EnsureDriver();
  auto s = std::make_shared<AdState>();
  s->unitId = unitId;
  s->rewarded = true;
  if (!interstitials.empty()) s->creative = interstitials[nextCreative_++ % interstitials.size()];
  ads_.push_back(s);
  return std::make_unique<HouseFullScreen<IRewardedAd>>(this, s);
}

void HouseAds::Later(const std::shared_ptr<AdState>& ad, float seconds, std::function<void(AdState&)> fn) {
  // Without an engine and a driver the callback is dropped, not run later.
  if (!engine_ || !driver_) return;
  std::weak_ptr<AdState> weak = ad;
  engine_->After(driver_, seconds, [weak, fn = std::move(fn)] {
    // The lock keeps the state alive while fn runs, even when the handler it calls destroys the
    // advert's handle.
    if (auto s = weak.lock(); s && !s->dead) fn(*s);
  });
}

void HouseAds::Load(const std::shared_ptr<AdState>& ad) {
  ++loadsStarted_;
  // Two loads in a row take generations 1 and 2. When the first delay ends, its 1 no longer
  // matches 2 and it does nothing, so only the second load reports a result.
  const int generation = ++ad->loadGeneration;
  // A banner that is loaded again leaves the screen until the new load succeeds.
  ad->loaded = false;
  ad->loading = true;
  Changed();
  auto fail = [](AdState& s) {
    s.loading = false;
    if (s.handle) FireEvent(s.handle->OnAdFailedToLoad);
  };
  // With no network the failure still goes through Later, the same path as a success, so callers
  // handle both alike.
  if (!NetworkUp()) {
    Later(ad, 0, [generation, fail](AdState& s) {
      if (s.loadGeneration == generation) fail(s);
    });
    return;
  }
  float delay = ad->isBanner ? kBannerLoadSeconds : kInterstitialLoadSeconds;
  Later(ad, delay, [this, generation, fail](AdState& s) {
    if (s.loadGeneration != generation) return;
    // The network may have gone during the delay, so it is checked again before the advert counts
    // as loaded.
    if (!NetworkUp()) {
      fail(s);
      return;
    }
    s.loading = false;
    s.loaded = true;
    Changed();
    if (s.handle) FireEvent(s.handle->OnAdLoaded);
  });
}

void HouseAds::Present(const std::shared_ptr<AdState>& ad) {
  ad->loaded = false;  // an advert is seen once
  ad->showing = true;
  ad->earned = false;
  ad->secondsLeft = ad->rewarded ? kRewardedSeconds : 0;
  Changed();
  Later(ad, 0, [](AdState& s) {
    if (s.handle) FireEvent(s.handle->OnAdOpening);
  });
}

void HouseAds::Close(const std::shared_ptr<AdState>& ad) {
  // A second close, such as the back key after the close button, must not raise OnAdClosed twice.
  if (!ad->showing) return;
  ad->showing = false;
  Changed();
  Later(ad, 0, [](AdState& s) {
    if (s.handle) FireEvent(s.handle->OnAdClosed);
  });
}

bool HouseAds::bannerShowing() const {
  for (auto& w : ads_)
    if (auto s = w.lock(); s && s->isBanner && !s->dead && s->loaded && !s->hidden) return true;
  return false;
}

// Counts rewarded adverts too. It goes by the picture path, so a creative needs one that is not
// empty.
bool HouseAds::interstitialShowing() const {
  return !shownInterstitialPicture().empty();
}

bool HouseAds::rewardedShowing() const {
  for (auto& w : ads_)
    if (auto s = w.lock(); s && s->rewarded && !s->dead && s->showing) return true;
  return false;
}

// Zero means either that no rewarded advert is showing or that the one showing has played to its
// end.
float HouseAds::rewardedSecondsLeft() const {
  for (auto& w : ads_)
    if (auto s = w.lock(); s && s->rewarded && !s->dead && s->showing) return std::max(0.0f, s->secondsLeft);
  return 0;
}

std::string HouseAds::shownInterstitialPicture() const {
  for (auto& w : ads_)
    if (auto s = w.lock(); s && !s->isBanner && !s->dead && s->showing) return s->creative.picture;
  return {};
}

bool HouseAds::NeedsTick() const {
  if (dirty_) return true;
  // A rewarded advert's countdown runs in frames.
  for (auto& w : ads_)
    if (auto s = w.lock(); s && s->rewarded && !s->dead && s->showing && !s->earned) return true;
  // The root created last lies on top, so an overlay that is no longer last has been covered by a
  // newer root.
  return overlay_ && engine_ && !engine_->roots().empty() && engine_->roots().back().get() != overlay_;
}

void HouseAds::Tick() {
  // Entries whose handles are gone are removed here, outside the loops that walk the list.
  std::erase_if(ads_, [](const std::weak_ptr<AdState>& w) { return w.expired(); });
  // A rewarded advert plays its countdown; at its end the reward is earned and the close
  // button comes.
  const float dt = engine_ ? engine_->deltaTime() : 0;
  for (auto& w : ads_) {
    auto s = w.lock();
    if (!s || !s->rewarded || s->dead || !s->showing || s->earned) continue;
    const int shownBefore = static_cast<int>(std::ceil(s->secondsLeft));
    s->secondsLeft -= dt;
    if (s->secondsLeft <= 0) {
      s->secondsLeft = 0;
      s->earned = true;
      Changed();
      // A reward handler may create another advert, which would grow ads_ while this loop walks
      // it; the call is queued through Later instead.
      Later(s, 0, [](AdState& st) {
        if (st.onEarned) FireEvent(*st.onEarned);
      });
    } else if (static_cast<int>(std::ceil(s->secondsLeft)) != shownBefore && overlay_) {
      if (Element* label = overlay_->Find(kRewardedCountdown))
        if (auto* t = label->Get<Text>()) t->text = CountdownText(*s);
    }
  }
  // A scene loaded since the last frame lies above the overlay: put the overlay back on top.
  bool buried = overlay_ && engine_ && !engine_->roots().empty() && engine_->roots().back().get() != overlay_;
  if (dirty_ || buried) Rebuild();
}

void HouseAds::Rebuild() {
  // Cleared before building, so a change made from here on asks for another rebuild.
  dirty_ = false;
  if (!engine_) return;
  if (overlay_) {
    // Retiring must come before Destroy, which leads to the marker's OnDestroy.
    if (auto* m = overlay_->Get<OverlayMarker>()) m->retired = true;
    overlay_->Destroy();
    overlay_ = nullptr;
  }
  std::vector<std::shared_ptr<AdState>> banners, shown;
  for (auto& w : ads_) {
    auto s = w.lock();
    if (!s || s->dead) continue;
    if (s->isBanner && s->loaded && !s->hidden) banners.push_back(s);
    if (!s->isBanner && s->showing) shown.push_back(s);
  }
  // With nothing to show there is no overlay root at all, so nothing lies over the scene.
  if (banners.empty() && shown.empty()) return;
  overlay_ = engine_->CreateRoot(kOverlay);
  overlay_->KeepAlive();
  // Undoes the pixels-per-unit factor, so everything below the overlay is placed and sized in
  // canvas pixels.
  overlay_->localScale = {1.0f / kPixelsPerUnit, 1.0f / kPixelsPerUnit};
  overlay_->size = {static_cast<float>(kCanvasWidth), static_cast<float>(kCanvasHeight)};
  overlay_->Add<OverlayMarker>(this);
  for (auto& b : banners) BuildBanner(overlay_, *b);
  // Full-screen adverts are added after the banners, so they come later in the overlay's order.
  for (auto& s : shown) BuildInterstitial(overlay_, s);
}

void HouseAds::OpenUrl(const std::string& url) {
  if (url.empty() || !device_) return;
  // The promoted game's page, like every page the app opens, says so when no browser shows it.
  IDevice* device = device_;
  Engine* engine = engine_;
  // Captures the device, engine and address themselves and not this object, because the opener may
  // report its failure much later.
  auto noBrowser = [device, engine, url] {
    device->SetClipboardText(url);
    if (engine) engine->ShowToast(kNoBrowserNotice);
  };
  // False means that the opener did not start, so the notice is given here; otherwise the device
  // calls it if no browser turns up.
  if (!device->OpenURLWatched(url, noBrowser)) noBrowser();
}

void HouseAds::BuildBanner(Element* overlay, const AdState& ad) {
  // Positions below are the banner art's own (640 x 100), scaled to the standard size.
  const float k = kBannerWidth / 640.0f;
  Element* b = overlay->AddChild(kBanner);
  b->localPosition = BannerCentre(ad.position);
  b->size = {kBannerWidth, kBannerHeight};
  b->Add<Image>(Sprite::FromPath(ad.creative.picture));
  // The listener runs long after this call, when the advert's state may be gone, so it keeps its
  // own copy.
  const std::string url = ad.creative.url;
  b->Add<Button>()->AddListener([this, url] { OpenUrl(url); });
  AddLabel(b, kBanner + "Title", ad.creative.title, {-20 * k, 11 * k}, {330 * k, 34 * k}, 27 * k, kInk);
  AddLabel(b, kBanner + "Text", ad.creative.tagline, {-20 * k, -14 * k}, {330 * k, 22 * k}, 16 * k, kSoftInk);
  Element* cta =
      AddLabel(b, kBanner + "Action", ad.creative.action, {220 * k, -14 * k}, {100 * k, 40 * k}, 19 * k, {1, 1, 1, 1});
  cta->Get<Text>()->outline = {0.1f, 0.35f, 0.0f, 0.6f};
  cta->Get<Text>()->outlineWidth = 2;
  // The tag keeps its size in canvas pixels, not scaled by k. Its centre is 34 from the right edge
  // and half its width is 24, which leaves a margin of 10.
  Element* tag = AddLabel(b, kBanner + "Tag", "Ad", {kBannerWidth / 2 - 34, kBannerHeight / 2 - 22}, {48, 28}, 20,
                          {1, 1, 1, 0.85f});
  tag->Get<Text>()->bold = false;
}

void HouseAds::BuildInterstitial(Element* overlay, const std::shared_ptr<AdState>& ad) {
  // Positions are the art's own: 1080 x 1920 with the origin at its centre, y up.
  Element* a = overlay->AddChild(kInterstitial);
  a->size = {static_cast<float>(kCanvasWidth), static_cast<float>(kCanvasHeight)};
  a->Add<Image>(Sprite::FromPath(ad->creative.picture));  // covers the scene and takes its taps
  AddLabel(a, kInterstitial + "Title", ad->creative.title, {0, -395}, {820, 100}, 70, kInk);
  AddLabel(a, kInterstitial + "Text", ad->creative.tagline, {0, -485}, {820, 70}, 40, kSoftInk)->Get<Text>()->bold =
      false;
  Element* action = a->AddChild(kInterstitialAction);
  action->localPosition = {0, -735};
  action->size = {500, 150};
  const std::string url = ad->creative.url;
  action->Add<Button>()->AddListener([this, url] { OpenUrl(url); });
  Element* caption =
      AddLabel(action, kInterstitialAction + "Text", ad->creative.action, {0, 4}, {460, 110}, 58, {1, 1, 1, 1});
  caption->Get<Text>()->outline = {0.1f, 0.1f, 0.1f, 0.35f};
  caption->Get<Text>()->outlineWidth = 3;
  Element* tag = AddLabel(a, kInterstitial + "Tag", "Ad", {-470, 880}, {90, 50}, 34, {1, 1, 1, 0.8f});
  tag->Get<Text>()->bold = false;

  if (ad->rewarded && !ad->earned) {
    // Until it has played to its end a rewarded advert shows how long is left instead of a close button.
    Element* left = AddLabel(a, kRewardedCountdown, CountdownText(*ad), {370, 870}, {300, 80}, 40, {1, 1, 1, 1});
    left->Get<Text>()->outline = {0.1f, 0.06f, 0.24f, 0.7f};
    left->Get<Text>()->outlineWidth = 3;
    // No close button is built yet. When the countdown ends, Tick asks for a rebuild, and that
    // pass takes the branch below and adds the button.
    return;
  }
  if (ad->rewarded) {
    Element* got = AddLabel(a, kRewardedCountdown, "Reward earned!", {0, 760}, {700, 90}, 50, {1, 1, 1, 1});
    got->Get<Text>()->outline = {0.1f, 0.35f, 0.0f, 0.7f};
    got->Get<Text>()->outlineWidth = 4;
  }
  Element* close = a->AddChild(kInterstitialClose);
  close->localPosition = {450, 870};
  close->size = {116, 116};
  auto* ring = close->Add<Image>();
  ring->color = {0.10f, 0.06f, 0.24f, 0.55f};
  // Half of the 116 side, which makes the square a circle.
  ring->cornerRadius = 58;
  ring->outline = {1, 1, 1, 0.8f};
  ring->outlineWidth = 4;
  Element* cross = close->AddChild(kInterstitialClose + "Icon");
  cross->size = {56, 56};
  auto* icon = cross->Add<Image>(Sprite::FromPath("icons/close"));
  icon->preserveAspect = true;
  // The cross lies over the button and would otherwise take the taps meant for it.
  icon->raycastTarget = false;
  // A strong reference here would keep the advert alive through its own button after its handle
  // had gone.
  std::weak_ptr<AdState> weak = ad;
  close->Add<Button>()->AddListener([this, weak] {
    if (auto s = weak.lock()) Close(s);
  });
}

}  // namespace velmora

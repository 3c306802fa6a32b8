// Adverts: the controller's requests and shows on the app's own house-advert service, with and
// without a network, across scene loads; the settings asset; the service's own events.
#include <gtest/gtest.h>

#include "frontend/scene_table.h"
#include "frontend/start_menu.h"
#include "platform/headless/headless.h"
#include "platform/house_ads.h"
#include "platform/ui.h"
#include "services/ad_ids.h"
#include "services/ads_controller.h"
#include "services/database.h"
#include "services/game_constants.h"

namespace velmora {
namespace {

// Scenes of their own: each carries a controller, as every scene of the app does, and a button.
class AdsTest : public ::testing::Test {
 protected:
  // The app member is already built when this body runs, so the reset clears what an earlier test
  // left in static state before the scenes are registered. Both scenes are built by the same code
  // and differ only in name, which lets a test tell a scene change from a change of content.
  AdsTest() {
    ResetProcessWideState();
    for (const char* name : {"First", "Second"}) {
      app.engine().RegisterScene(name, [this](Engine& e) {
        // Loading the second scene therefore creates a second controller beside a surviving first
        // one, the situation the later-scene test depends on.
        e.CreateRoot("AdsController")->Add<AdsController>();
        Element* b = e.CreateRoot("SceneButton");
        // The size is in scene units. The tests tap the middle of the canvas and expect to hit
        // this button whenever no advert lies over it.
        b->size = {2, 2};
        b->Add<Button>()->AddListener([this] { ++sceneTaps; });
      });
    }
  }
  // A destructor body runs before the members are destroyed, so the static state is dropped while
  // the app it may refer to still exists.
  ~AdsTest() override { ResetProcessWideState(); }

  // Starts the first scene and lets the controller initialise and its adverts load.
  void StartAndLoad() {
    app.engine().LoadSceneNow("First");
    // Half a second passes before the controller initialises the service, then a full interstitial
    // load follows. The last tenth is slack for frame rounding.
    app.Seconds(0.5f + HouseAds::kInterstitialLoadSeconds + 0.1f);
  }
  // Instance() returns null until a scene with a controller has been loaded, so a test must load
  // one before calling this. The lookup is repeated on each call, so nothing is cached across
  // scene loads.
  AdsController& ads() { return *AdsController::Instance(); }
  HouseAds& service() { return app.ads(); }
  void CloseInterstitial() {
    // A failed ASSERT leaves only this helper, and the calling test carries on with its own
    // expectations.
    ASSERT_TRUE(app.Tap(HouseAds::kInterstitialClose));
    // Advert events arrive on later frames, so the closing and the controller's reaction to it
    // need frames to run before a test looks at the result.
    app.Frames(2);
  }

  HeadlessApp app;
  // Counts taps that reach the button of either scene. It stays at zero while an advert takes the
  // taps.
  int sceneTaps = 0;
};

TEST_F(AdsTest, InitialisationRequestsEverythingAndHidesTheBanner) {
  app.device().network = true;
  app.engine().LoadSceneNow("First");
  // The two waits bracket the controller's half-second delay: at 0.45 s nothing has been
  // initialised, at 0.55 s everything has been requested.
  app.Seconds(0.45f);
  EXPECT_FALSE(service().initialized()) << "half a second after the start";
  EXPECT_EQ(ads().smallBanner(), nullptr);
  app.Seconds(0.1f);
  EXPECT_TRUE(service().initialized());
  ASSERT_NE(ads().smallBanner(), nullptr);
  ASSERT_NE(ads().mainInterstitial(), nullptr);
  ASSERT_NE(ads().gameInterstitial(), nullptr);
  ASSERT_NE(ads().rewardedAd(), nullptr);
  EXPECT_EQ(service().loadsStarted(), 4);  // the banner, two full-screen adverts and the rewarded one
  EXPECT_FALSE(ads().mainInterstitial()->IsLoaded());
  // The loads began around 0.5 s and the clock stands at 0.55 s, so this wait ends about a tenth
  // of a second after they are due.
  app.Seconds(HouseAds::kInterstitialLoadSeconds + 0.05f);
  EXPECT_TRUE(ads().mainInterstitial()->IsLoaded());
  EXPECT_TRUE(ads().gameInterstitial()->IsLoaded());
  EXPECT_FALSE(service().bannerShowing()) << "requested and hidden at once";
  EXPECT_FALSE(service().interstitialShowing());
}

TEST_F(AdsTest, ALoadedInterstitialShowsOverEverythingUntilClosedAndANewOneLoads) {
  app.device().network = true;
  StartAndLoad();
  ads().ShowInterstitialMainAd();
  app.Frames(1);
  ASSERT_TRUE(service().interstitialShowing());
  EXPECT_EQ(service().shownInterstitialPicture(), "ads/house_interstitial_1");
  // The last root is the topmost one, so the overlay has to be at the back of the list to cover
  // the scene.
  EXPECT_EQ(app.engine().roots().back()->name(), HouseAds::kOverlay);
  // The advert covers the scene: a tap in the middle lands on the advert, not the scene.
  app.engine().TapAt({kCanvasWidth / 2.0f, kCanvasHeight / 2.0f});
  EXPECT_EQ(sceneTaps, 0);
  EXPECT_TRUE(app.Draw().Shows("PLAY FREE"));
  // Taken while the advert is still up, so the difference checked below can only come from closing
  // it.
  const int loads = service().loadsStarted();
  CloseInterstitial();
  EXPECT_FALSE(service().interstitialShowing());
  EXPECT_EQ(app.engine().Find(HouseAds::kInterstitial), nullptr);
  EXPECT_EQ(service().loadsStarted(), loads + 1) << "closing requests the next main advert";
  // The advert is asked for again through the controller, because closing has started a new
  // request and the next advert must first load in full.
  ASSERT_NE(ads().mainInterstitial(), nullptr);
  EXPECT_FALSE(ads().mainInterstitial()->IsLoaded());
  // The same point as the tap before. That it counts now shows the advert had blocked the earlier
  // tap, and not that the tap had missed the button.
  app.engine().TapAt({kCanvasWidth / 2.0f, kCanvasHeight / 2.0f});
  EXPECT_EQ(sceneTaps, 1);
  app.Seconds(HouseAds::kInterstitialLoadSeconds + 0.05f);
  ads().ShowInterstitialMainAd();
  app.Frames(1);
  EXPECT_TRUE(service().interstitialShowing());
}

TEST_F(AdsTest, AShowRequestWhileLoadingShowsNothingAndRequestsAnew) {
  app.device().network = true;
  app.engine().LoadSceneNow("First");
  app.Seconds(0.55f);  // initialised, the adverts still loading
  ASSERT_NE(ads().gameInterstitial(), nullptr);
  ASSERT_FALSE(ads().gameInterstitial()->IsLoaded());
  ads().ShowInterstitialGameAd();
  app.Frames(1);
  EXPECT_FALSE(service().interstitialShowing());
  // Four requests come from the start, and the fifth from the show call that found the game advert
  // still loading.
  EXPECT_EQ(service().loadsStarted(), 5);
  // The first load of the game advert was dropped: it is ready only a full load after the new request.
  app.Seconds(HouseAds::kInterstitialLoadSeconds - 0.1f);
  EXPECT_FALSE(ads().gameInterstitial()->IsLoaded());
  // The two waits bracket the new load, with the advert still loading a tenth of a second before
  // its full time and ready a tenth after.
  app.Seconds(0.2f);
  EXPECT_TRUE(ads().gameInterstitial()->IsLoaded());
}

TEST_F(AdsTest, WithTheNetworkLostShowRequestsDoNothingAndTheBannerStays) {
  app.device().network = true;
  StartAndLoad();
  ads().Show_SmallBanner();
  // Waiting a full banner load makes the check independent of how far the banner's own load got
  // during StartAndLoad.
  app.Seconds(HouseAds::kBannerLoadSeconds);
  ASSERT_TRUE(service().bannerShowing());
  // The network goes only after the adverts are loaded and the banner is up, so the refused shows
  // below are due to the network and not to an advert that was not ready.
  app.device().network = false;
  const int loads = service().loadsStarted();
  ads().ShowInterstitialMainAd();
  ads().ShowInterstitialGameAd();
  ads().Show_SmallBanner();
  app.Frames(2);
  EXPECT_FALSE(service().interstitialShowing());
  EXPECT_EQ(service().loadsStarted(), loads);
  EXPECT_TRUE(service().bannerShowing());
  EXPECT_TRUE(ads().mainInterstitial()->IsLoaded()) << "kept for when the network is back";
}

TEST_F(AdsTest, WithoutANetworkAtTheStartNothingIsRequestedUntilAShowAfterItIsBack) {
  app.engine().LoadSceneNow("First");
  // No line before this switches the network on, and two seconds is well past the half-second
  // delay, so the controller has had its one chance to start.
  app.Seconds(2);
  EXPECT_FALSE(service().initialized());
  EXPECT_EQ(service().loadsStarted(), 0);
  EXPECT_EQ(app.engine().Find("HouseAds"), nullptr) << "the service made nothing at all";
  // The controller has no adverts at this point, so both calls must cope with that as well as with
  // the lack of a network.
  ads().ShowInterstitialMainAd();
  ads().Show_SmallBanner();
  EXPECT_EQ(service().loadsStarted(), 0);
  app.device().network = true;
  app.Seconds(1);
  EXPECT_EQ(service().loadsStarted(), 0) << "the start is not retried";
  // The first show with a network finds no loaded advert, so it only requests one and the count
  // goes from 0 to 1. The second show, after a full load, is the one that puts it on screen.
  ads().ShowInterstitialMainAd();
  app.Frames(1);
  EXPECT_FALSE(service().interstitialShowing());
  EXPECT_EQ(service().loadsStarted(), 1);
  app.Seconds(HouseAds::kInterstitialLoadSeconds + 0.05f);
  ads().ShowInterstitialMainAd();
  app.Frames(1);
  EXPECT_TRUE(service().interstitialShowing());
  EXPECT_EQ(ads().smallBanner(), nullptr) << "only the start requests the banner";
}

TEST_F(AdsTest, AFailedLoadIsRetriedByTheNextShowRequestOnly) {
  app.device().network = true;
  app.engine().LoadSceneNow("First");
  app.Seconds(0.55f);
  app.device().network = false;  // the loads in flight fail
  // Long enough for the loads to have finished had the network stayed. The count remains at 4
  // because a failure does not start another request.
  app.Seconds(HouseAds::kInterstitialLoadSeconds + 0.05f);
  EXPECT_FALSE(ads().mainInterstitial()->IsLoaded());
  EXPECT_EQ(service().loadsStarted(), 4);
  app.device().network = true;
  app.Seconds(2);
  EXPECT_EQ(service().loadsStarted(), 4) << "no retry loop";
  // With the network back, this call finds the advert not loaded, so it makes the fifth request
  // and shows nothing.
  ads().ShowInterstitialMainAd();
  app.Frames(1);
  EXPECT_FALSE(service().interstitialShowing());
  EXPECT_EQ(service().loadsStarted(), 5);
}

TEST_F(AdsTest, ASecondControllerInALaterSceneGoesAndTheFirstKeepsItsAdverts) {
  app.device().network = true;
  StartAndLoad();
  // Both pointers are taken before the scene change, so the comparisons below prove that the same
  // controller and the same advert survived it, not equal replacements.
  AdsController* first = AdsController::Instance();
  IInterstitial* loaded = first->mainInterstitial();
  app.engine().LoadSceneNow("Second");
  app.Frames(2);
  EXPECT_EQ(app.engine().CountLive<AdsController>(), 1);
  EXPECT_EQ(AdsController::Instance(), first);
  EXPECT_EQ(first->mainInterstitial(), loaded);
  EXPECT_TRUE(loaded->IsLoaded());
  EXPECT_EQ(service().loadsStarted(), 4) << "the newcomer started nothing";
}

TEST_F(AdsTest, InstanceFindsAnUnregisteredControllerAndKeepsIt) {
  EXPECT_EQ(AdsController::Instance(), nullptr) << "no scene, no controller";
  // The element has an unrelated name, so Instance() has to find the controller by its component
  // type.
  app.engine().RegisterScene("Plain", [](Engine& e) { e.CreateRoot("Somewhere")->Add<AdsController>(); });
  app.engine().LoadSceneNow("Plain");
  AdsController* c = AdsController::Instance();
  ASSERT_NE(c, nullptr);
  // Only the remembered pointer is dropped. The controller stays in the scene, and the next
  // Instance() call has to search for it again.
  AdsController::ResetInstance();
  EXPECT_EQ(AdsController::Instance(), c);
  EXPECT_TRUE(c->element().keptAlive());
  // This scene brings a controller of its own. The one found by the search has been marked to be
  // kept alive, so it outlasts the load and the newcomer is the one to go.
  app.engine().LoadSceneNow("First");
  app.Frames(1);
  EXPECT_EQ(AdsController::Instance(), c);
  EXPECT_EQ(app.engine().CountLive<AdsController>(), 1);
}

TEST_F(AdsTest, AnAdvertShownBeforeASceneLoadStaysOnTopOfTheNewScene) {
  app.device().network = true;
  StartAndLoad();
  // No frame runs between the show and the scene load, so the advert's opening and the change of
  // scene are both settled within the two frames that follow.
  ads().ShowInterstitialGameAd();  // as the menus do: load a scene, then show the advert
  app.engine().LoadScene("Second");
  app.Frames(2);
  ASSERT_EQ(app.engine().activeScene(), "Second");
  ASSERT_TRUE(service().interstitialShowing());
  // The new scene has created its own roots by now, yet the overlay must still be last to keep
  // covering them.
  EXPECT_EQ(app.engine().roots().back()->name(), HouseAds::kOverlay);
  app.engine().TapAt({kCanvasWidth / 2.0f, kCanvasHeight / 2.0f});
  EXPECT_EQ(sceneTaps, 0);
  CloseInterstitial();
  EXPECT_FALSE(service().interstitialShowing());
}

TEST_F(AdsTest, TheBackKeyClosesAFullScreenAdvertAndNeverReachesTheSceneBehindIt) {
  // The real menus: Play opens the main menu under the game advert, and the main menu goes
  // back to the start menu on the back key.
  using GC = GameConstants;
  // The menus read the player's data through Database, so it is attached before any of their
  // scenes is loaded.
  Database::Attach(&app.prefs(), &app.credentials());
  RegisterScenes(app.engine());
  StartMenu::playAsGuest = true;  // as the onboarding leaves a player: no daily bonus in the way
  app.device().network = true;
  app.engine().LoadSceneNow(GC::STARTMENU_SCENE);
  // Covers the half-second delay and the advert's load, so the game advert is ready when Play is
  // tapped.
  app.Seconds(2);
  ASSERT_TRUE(app.Tap(GC::START_MENU_PLAY_BUTTON));
  app.Frames(2);
  ASSERT_EQ(app.engine().activeScene(), GC::MAINMENU_SCENE);
  ASSERT_TRUE(service().interstitialShowing());
  // One key press must have one effect. If the advert closed but let the key through, the main
  // menu would already have gone back to the start menu.
  app.engine().PressKey(Key::Back);
  app.Frames(2);
  EXPECT_FALSE(service().interstitialShowing()) << "the back key closes the advert";
  EXPECT_EQ(app.engine().activeScene(), GC::MAINMENU_SCENE) << "the hidden scene did not see the key";
  app.engine().PressKey(Key::Back);  // with the advert gone the key reaches the scene again
  app.Frames(2);
  EXPECT_EQ(app.engine().activeScene(), GC::STARTMENU_SCENE);
  // Database was given pointers into the app member, so they are cleared while that member is
  // still alive.
  Database::Attach(nullptr, nullptr);
}

TEST_F(AdsTest, TheBannerSitsWhereTheSettingsSay) {
  app.device().network = true;
  app.engine().LoadSceneNow("First");
  app.Frames(1);
  const float w = HouseAds::kBannerWidth, h = HouseAds::kBannerHeight;
  struct Case {
    AdPosition position;
    float left, top;  // canvas pixels of the banner's top-left corner
  };
  // The left and top values are worked out from the banner's size. On a canvas 1000 wide, for
  // instance, a banner 300 wide would start at 350 when centred and at 700 when on the right.
  for (const Case& c :
       {Case{AdPosition::Top, (kCanvasWidth - w) / 2, 0},
        Case{AdPosition::Bottom, (kCanvasWidth - w) / 2, kCanvasHeight - h}, Case{AdPosition::TopLeft, 0, 0},
        Case{AdPosition::TopRight, kCanvasWidth - w, 0}, Case{AdPosition::BottomLeft, 0, kCanvasHeight - h},
        Case{AdPosition::BottomRight, kCanvasWidth - w, kCanvasHeight - h},
        Case{AdPosition::Center, (kCanvasWidth - w) / 2, (kCanvasHeight - h) / 2}}) {
    SCOPED_TRACE(static_cast<int>(c.position));
    std::unique_ptr<IBannerView> banner = service().CreateBanner("unit", c.position);
    banner->LoadAd();
    app.Seconds(HouseAds::kBannerLoadSeconds + 0.05f);
    Element* shown = app.engine().Find(HouseAds::kBanner);
    ASSERT_NE(shown, nullptr);
    // An element's position is its centre in scene units. It is converted to canvas pixels and
    // half the banner's size is taken off to get the corner, with half a pixel allowed for
    // rounding.
    Vec2 centre = Engine::SceneToCanvas(shown->position());
    EXPECT_NEAR(centre.x - w / 2, c.left, 0.5f);
    EXPECT_NEAR(centre.y - h / 2, c.top, 0.5f);
    // The banner must leave the engine before the next round, or Find could return this one in
    // place of the next.
    banner->Hide();
    app.Frames(1);
    EXPECT_EQ(app.engine().Find(HouseAds::kBanner), nullptr);
  }
}

TEST_F(AdsTest, TheBannersPageSaysSoWhenNoBrowserShowsIt) {
  app.device().network = true;
  service().banner.url = "https://apps.example.com/cubelet-crush";
  StartAndLoad();
  std::unique_ptr<IBannerView> banner = service().CreateBanner("unit", AdPosition::Bottom);
  banner->LoadAd();
  app.Seconds(HouseAds::kBannerLoadSeconds + 0.05f);
  // There are two ways to fail: the opener starts but finds no browser, or it does not start at
  // all. Both must end alike, with the notice shown and the address put on the clipboard.
  for (bool openerStarts : {true, false}) {
    SCOPED_TRACE(openerStarts ? "no browser behind the opener" : "no opener");
    // Without this wait the second round could pass on the notice raised by the first.
    app.Seconds(3);  // the earlier notice is gone
    app.device().openerStarts = openerStarts;
    app.device().browserFound = false;
    ASSERT_TRUE(app.Tap(HouseAds::kBanner));
    // Whether a browser was found is known only when the opener ends, so this must come before the
    // notice is checked.
    app.device().FinishOpeners();
    EXPECT_EQ(app.engine().currentToast(), kNoBrowserNotice);
    ASSERT_FALSE(app.device().openedUrls.empty());
    EXPECT_EQ(app.device().openedUrls.back(), "https://apps.example.com/cubelet-crush");
    EXPECT_EQ(app.device().clipboard, "https://apps.example.com/cubelet-crush");
  }
}

TEST_F(AdsTest, TheOnboardingSceneShowsTheBannerAndNothingHidesItAfterwards) {
  Database::Attach(&app.prefs(), &app.credentials());
  RegisterScenes(app.engine());
  app.device().network = true;
  app.engine().LoadSceneNow(kSplashScene);
  // The splash scene moves on by itself within this time. The wait also covers the advert start
  // and the banner's load, which is why a single frame in the next scene is enough to see the
  // banner.
  app.Seconds(3.1f);
  ASSERT_EQ(app.engine().activeScene(), GameConstants::REGISTER_SCENE);
  app.Frames(1);
  EXPECT_TRUE(service().bannerShowing());
  EXPECT_TRUE(app.Draw().Shows("Cubelet Crush"));
  ASSERT_TRUE(app.Tap(GameConstants::REGISTER_PLAY_AS_GUEST_BUTTON));
  ASSERT_TRUE(app.Tap(GameConstants::REGISTER_CANVAS_PLAY_AS_GUEST_CONTINUE_BUTTON));
  app.Frames(2);
  ASSERT_EQ(app.engine().activeScene(), GameConstants::STARTMENU_SCENE);
  EXPECT_TRUE(service().bannerShowing());
  EXPECT_EQ(app.engine().roots().back()->name(), HouseAds::kOverlay);
  Database::Attach(nullptr, nullptr);
}

TEST_F(AdsTest, TheOnboardingExitShowsTheGameAdvertOverTheExitDialog) {
  Database::Attach(&app.prefs(), &app.credentials());
  RegisterScenes(app.engine());
  app.device().network = true;
  app.engine().LoadSceneNow(GameConstants::REGISTER_SCENE);
  // The same wait as in StartAndLoad, on a real scene, so that the game advert is loaded before
  // Exit is tapped.
  app.Seconds(0.5f + HouseAds::kInterstitialLoadSeconds + 0.1f);
  ASSERT_TRUE(app.Tap(GameConstants::REGISTER_EXIT_BUTTON));
  app.Frames(1);
  EXPECT_TRUE(service().interstitialShowing());
  EXPECT_TRUE(app.engine().Find(GameConstants::REGISTER_EXIT_CANVAS)->activeSelf());
  // The advert lies over the dialog and would take the tap meant for Yes, so it has to be closed
  // first.
  CloseInterstitial();
  ASSERT_TRUE(app.Tap(GameConstants::REGISTER_EXIT_CANVAS_YES_BUTTON));
  EXPECT_TRUE(app.device().quitRequested);
  Database::Attach(nullptr, nullptr);
}

TEST_F(AdsTest, WithoutANetworkTheOnboardingWorksAndNoAdvertAppears) {
  Database::Attach(&app.prefs(), &app.credentials());
  RegisterScenes(app.engine());
  app.engine().LoadSceneNow(GameConstants::REGISTER_SCENE);
  app.Seconds(2);
  ASSERT_TRUE(app.Tap(GameConstants::REGISTER_EXIT_BUTTON));
  app.Frames(1);
  EXPECT_TRUE(app.engine().Find(GameConstants::REGISTER_EXIT_CANVAS)->activeSelf());
  EXPECT_FALSE(service().interstitialShowing());
  EXPECT_FALSE(service().bannerShowing());
  // The overlay is made only when there is something to show, so without a network not even an
  // empty one exists.
  EXPECT_EQ(app.engine().Find(HouseAds::kOverlay), nullptr);
  Database::Attach(nullptr, nullptr);
}

// ---- The service's own events

class HouseAdsEventsTest : public ::testing::Test {
 protected:
  // The handlers write through the given pointer, so the string must outlive the advert. The tests
  // declare it first for that reason. Each event appends a word, so the one string shows order and
  // repeats as well as presence.
  std::unique_ptr<IInterstitial> Make(std::string* log) {
    auto ad = app.ads().CreateInterstitial("unit");
    ad->OnAdLoaded = [log] { *log += "loaded "; };
    ad->OnAdFailedToLoad = [log] { *log += "failed "; };
    ad->OnAdOpening = [log] { *log += "opening "; };
    ad->OnAdClosed = [log] { *log += "closed "; };
    return ad;
  }
  HeadlessApp app;
};

TEST_F(HouseAdsEventsTest, LoadedOpeningAndClosedArriveOnLaterFrames) {
  app.device().network = true;
  std::string log;
  auto ad = Make(&log);
  // A show before the load is dropped, not remembered: once the load completes the log holds only
  // "loaded", with no "opening" after it.
  ad->Show();
  app.Frames(1);
  EXPECT_EQ(log, "") << "an advert that is not loaded does not show";
  ad->LoadAd();
  EXPECT_EQ(log, "");
  app.Seconds(HouseAds::kInterstitialLoadSeconds + 0.05f);
  EXPECT_EQ(log, "loaded ");
  ad->Show();
  EXPECT_EQ(log, "loaded ") << "events never run inside the call";
  app.Frames(1);
  EXPECT_EQ(log, "loaded opening ");
  EXPECT_FALSE(ad->IsLoaded()) << "an advert is seen once";
  ASSERT_TRUE(app.Tap(HouseAds::kInterstitialClose));
  app.Frames(1);
  EXPECT_EQ(log, "loaded opening closed ");
  EXPECT_FALSE(app.ads().interstitialShowing());
}

TEST_F(HouseAdsEventsTest, WithoutANetworkALoadFailsOnTheNextFrame) {
  std::string log;
  auto ad = Make(&log);
  // With no network the failure takes one frame, not the full load time, but it still arrives
  // after the call has returned.
  ad->LoadAd();
  app.Frames(1);
  EXPECT_EQ(log, "failed ");
  EXPECT_FALSE(ad->IsLoaded());
}

TEST_F(HouseAdsEventsTest, ADestroyedAdvertLeavesTheScreenAndRaisesNothing) {
  app.device().network = true;
  std::string log;
  auto ad = Make(&log);
  ad->LoadAd();
  app.Seconds(HouseAds::kInterstitialLoadSeconds + 0.05f);
  ad->Show();
  app.Frames(1);
  ASSERT_TRUE(app.ads().interstitialShowing());
  // Emptied so that the final check covers only what happens from Destroy() on. In particular,
  // destroying an advert that is on screen must not report it as closed.
  log.clear();
  ad->Destroy();
  app.Frames(2);
  EXPECT_FALSE(app.ads().interstitialShowing());
  EXPECT_EQ(app.engine().Find(HouseAds::kInterstitial), nullptr);
  // A load is requested and the object released straight away. The two seconds then run past the
  // time the load would have finished, so a completion that still reached the handlers would show
  // in the log.
  ad->LoadAd();
  ad.reset();
  app.Seconds(2);
  EXPECT_EQ(log, "");
}

TEST_F(HouseAdsEventsTest, TheActionButtonOpensThePromotedGame) {
  app.device().network = true;
  // A fresh service shows its first advert first, so this entry is the one that will open. The
  // address is set before the load.
  app.ads().interstitials[0].url = "https://apps.example.com/one";
  std::string log;
  auto ad = Make(&log);
  ad->LoadAd();
  app.Seconds(HouseAds::kInterstitialLoadSeconds + 0.05f);
  ad->Show();
  app.Frames(1);
  ASSERT_TRUE(app.Tap(HouseAds::kInterstitialAction));
  // The whole list is compared, so opening the page twice would fail as well.
  EXPECT_EQ(app.device().openedUrls, std::vector<std::string>{"https://apps.example.com/one"});
  EXPECT_TRUE(app.ads().interstitialShowing()) << "the advert stays until closed";
}

// ---- The settings asset

TEST(AdIdsTest, TheShippedSettingsAreTheBuiltInOnes) {
  std::string text;
  ASSERT_TRUE(SettingsFile::Read("ad_ids.ini", &text));
  Ad_Ids shipped = Ad_Ids::Parse(text), builtIn = Ad_Ids::Defaults();
  EXPECT_EQ(shipped.admobAppId, builtIn.admobAppId);
  EXPECT_EQ(shipped.admobBannerId, builtIn.admobBannerId);
  EXPECT_EQ(shipped.interstitialMainId, builtIn.interstitialMainId);
  EXPECT_EQ(shipped.interstitialGameId, builtIn.interstitialGameId);
  EXPECT_EQ(shipped.admobSmallBannerPosition, builtIn.admobSmallBannerPosition);
  // Load() must arrive at the same values as parsing the asset by hand.
  EXPECT_EQ(Ad_Ids::Load().admobBannerId, shipped.admobBannerId);
  EXPECT_NE(shipped.interstitialMainId, shipped.interstitialGameId);
}

TEST(AdIdsTest, ReadsUnitsAndEveryBannerPosition) {
  // Spaces around the equals sign are optional, an unknown key is ignored, and a key that is not
  // given keeps its built-in value.
  Ad_Ids ids = Ad_Ids::Parse("admobBannerId = b-1\ninterstitialMainId=m-1\nsomethingElse = x\n");
  EXPECT_EQ(ids.admobBannerId, "b-1");
  EXPECT_EQ(ids.interstitialMainId, "m-1");
  EXPECT_EQ(ids.interstitialGameId, Ad_Ids::Defaults().interstitialGameId);
  struct Case {
    const char* text;
    AdPosition expected;
  };
  // A position may be given by name or by number, so "0" gives Top and "6" gives Center. "7" is
  // past the last number and "Middle" is no known name, so both fall back to Bottom.
  for (const Case& c :
       {Case{"Top", AdPosition::Top}, Case{"Bottom", AdPosition::Bottom}, Case{"TopLeft", AdPosition::TopLeft},
        Case{"TopRight", AdPosition::TopRight}, Case{"BottomLeft", AdPosition::BottomLeft},
        Case{"BottomRight", AdPosition::BottomRight}, Case{"Center", AdPosition::Center}, Case{"0", AdPosition::Top},
        Case{"6", AdPosition::Center}, Case{"Middle", AdPosition::Bottom}, Case{"7", AdPosition::Bottom},
        Case{"", AdPosition::Bottom}}) {
    EXPECT_EQ(Ad_Ids::Parse(std::string("admobSmallBannerPosition = ") + c.text).admobSmallBannerPosition, c.expected)
        << c.text;
  }
}

}  // namespace
}  // namespace velmora

// The way into the app: the splash scene's loading text and hand-over, the background music
// player that lives across scenes, and the screen set-up.
#include <gtest/gtest.h>

#include "frontend/music.h"
#include "frontend/scene_table.h"
#include "frontend/screen_resolution.h"
#include "frontend/splash_screen.h"
#include "platform/headless/headless.h"
#include "services/database.h"
#include "services/game_constants.h"

namespace velmora {
namespace {

// Drives a headless app through the splash scene and the scenes after it, advancing time by hand
// in frames or seconds, and checks the text, audio, device and stored status that result. Each
// test starts with process-wide state reset and Database attached to its own app, then stores the
// statuses it needs before loading a scene, because loading reads them. Music::isMusicPlaying is a
// static that tests and the music player share; the player follows it on the next frame, while the
// stored status is kept apart in Database.
class AppFixture : public ::testing::Test {
 protected:
  AppFixture() {
    ResetProcessWideState();
    Database::Attach(&app.prefs(), &app.credentials());
    RegisterScenes(app.engine());
  }
  // The destructor body runs before the members are destroyed, so Database lets go of the
  // preferences and credentials while app still owns them.
  ~AppFixture() override { Database::Attach(nullptr, nullptr); }
  std::string LoadingText() { return app.engine().Get("LoadingText").Get<Text>()->text; }
  HeadlessApp app;
};

TEST_F(AppFixture, TheSplashAnimatesItsLoadingTextAndHandsOverAfterThreeSeconds) {
  app.engine().LoadSceneNow(kSplashScene);
  struct Sample { float at; const char* text; };
  float now = 0;
  // The samples fit a step every 0.2 s through four texts: at 0.9 s four steps have passed and the
  // dots start over, at 2.9 s fourteen have, and 14 mod 4 gives two dots.
  for (Sample s : {Sample{0.05f, "LOADING"}, Sample{0.25f, "LOADING."}, Sample{0.5f, "LOADING.."},
                   Sample{0.7f, "LOADING..."}, Sample{0.9f, "LOADING"}, Sample{2.9f, "LOADING.."}}) {
    app.Seconds(s.at - now);
    now = s.at;
    EXPECT_EQ(LoadingText(), s.text) << "at " << s.at << " s";
    EXPECT_EQ(app.engine().activeScene(), kSplashScene);
  }
  EXPECT_TRUE(app.Draw().Shows("LOADING.."));
  // From the last sample at 2.9 s this advances 0.12 s, to 3.02 s: just past the hand-over, which
  // had not yet happened at 2.9 s.
  app.Seconds(3.0f - now + 0.02f);
  EXPECT_EQ(app.engine().activeScene(), GameConstants::REGISTER_SCENE);
}

TEST_F(AppFixture, TheSplashHandsOverWhateverWasStoredBefore) {
  Database::SetSoundStatus("SoundPlayingFalse");
  Database::SetMusicStatus("MusicPlayingFalse");
  Database::SetLoginStatus("LoggedInWithGameSpark");
  app.engine().LoadSceneNow(kSplashScene);
  app.Seconds(3.05f);
  EXPECT_EQ(app.engine().activeScene(), GameConstants::REGISTER_SCENE);
}

TEST_F(AppFixture, AFirstStartPlaysMusicAndStoresThatItIsOn) {
  app.engine().LoadSceneNow(kSplashScene);
  app.Frames(2);
  EXPECT_TRUE(Music::isMusicPlaying);
  EXPECT_EQ(Database::GetMusicStatus(), "MusicPlayingTrue");
  EXPECT_TRUE(app.audio().anyPlaying("music"));
}

TEST_F(AppFixture, StoredMusicOffKeepsItSilentAndTheStatusUnchanged) {
  Database::SetMusicStatus("MusicPlayingFalse");
  app.engine().LoadSceneNow(kSplashScene);
  app.Frames(5);
  EXPECT_FALSE(Music::isMusicPlaying);
  EXPECT_EQ(Database::GetMusicStatus(), "MusicPlayingFalse");
  // Counting starts proves the track never began, which a check for silence at this moment would
  // not.
  EXPECT_EQ(app.audio().startsOf("music"), 0);
}

TEST_F(AppFixture, AnUnknownStoredStatusCountsAsOffAndIsRepaired) {
  Database::SetMusicStatus("garbage");
  app.engine().LoadSceneNow(kSplashScene);
  // No frame has run since the load, so the flag and the repaired status must both be set while
  // the scene loads.
  EXPECT_FALSE(Music::isMusicPlaying);
  EXPECT_EQ(Database::GetMusicStatus(), "MusicPlayingFalse");
}

TEST_F(AppFixture, ASecondMusicPlayerRemovesItselfAndTheFirstPlaysOnWithoutRestart) {
  app.engine().LoadSceneNow(kSplashScene);
  app.Frames(2);
  // The address is kept to tell the surviving player from an equal one: after two scene changes
  // the same element must still be found.
  Element* first = app.engine().Find(GameConstants::MUSIC_MANAGER);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(app.audio().startsOf("music"), 1);
  // Every scene carries its own music player; walk through two of them.
  app.Seconds(3.1f);
  ASSERT_EQ(app.engine().activeScene(), GameConstants::REGISTER_SCENE);
  app.engine().LoadScene(GameConstants::STARTMENU_SCENE);
  app.Frames(3);
  EXPECT_EQ(app.engine().CountLive<Music>(), 1);
  EXPECT_EQ(app.engine().Find(GameConstants::MUSIC_MANAGER), first);
  EXPECT_EQ(app.audio().startsOf("music"), 1) << "the music never restarted";
  EXPECT_TRUE(app.audio().anyPlaying("music"));
}

TEST_F(AppFixture, TheFlagSwitchesTheMusicOnAndOffWithinAFrame) {
  app.engine().LoadSceneNow(kSplashScene);
  app.Frames(1);
  Music::isMusicPlaying = false;
  app.Frames(1);
  EXPECT_FALSE(app.audio().anyPlaying("music"));
  Music::isMusicPlaying = true;
  app.Frames(1);
  EXPECT_TRUE(app.audio().anyPlaying("music"));
  // Off and silent for a while the player rests; the switch still reaches it within a frame,
  // and switching it off and on again between two frames changes nothing.
  Music::isMusicPlaying = false;
  app.Frames(30);
  EXPECT_FALSE(app.audio().anyPlaying("music"));
  const int starts = app.audio().startsOf("music");
  Music::isMusicPlaying = true;
  app.Frames(1);
  EXPECT_TRUE(app.audio().anyPlaying("music"));
  EXPECT_EQ(app.audio().startsOf("music"), starts + 1);
  // Both writes fall between two frames, so the player only sees the final true and has nothing to
  // switch.
  Music::isMusicPlaying = false;
  Music::isMusicPlaying = true;
  app.Frames(1);
  EXPECT_EQ(app.audio().startsOf("music"), starts + 1) << "the track sounding on was not started again";
  EXPECT_EQ(Database::GetMusicStatus(), "MusicPlayingTrue") << "the flag alone never touches the stored status";
}

TEST_F(AppFixture, TheScreenSetUpScalesTheRenderResolutionByMemory) {
  struct Case { int memory, width, height, expectW, expectH; };
  // The factors are 0.65 at 1024 MB, 0.8 at 1025 and 2048, 0.9 at 3072 and 1 at 4096. For 2048 MB,
  // 1080 x 0.8 = 864 and 2340 x 0.8 = 1872. The pair 1024 and 1025 pins the edge of the lowest
  // step.
  for (Case c : {Case{2048, 1080, 2340, 864, 1872}, Case{4096, 1080, 2340, 1080, 2340}, Case{1024, 1080, 1920, 702, 1248},
                 Case{3072, 1080, 1920, 972, 1728}, Case{1025, 720, 1280, 576, 1024}}) {
    ResetProcessWideState();
    HeadlessApp fresh;
    Database::Attach(&fresh.prefs(), &fresh.credentials());
    RegisterScenes(fresh.engine());
    fresh.device().memoryMB = c.memory;
    fresh.device().screenWidth = fresh.device().renderWidth = c.width;
    fresh.device().screenHeight = fresh.device().renderHeight = c.height;
    fresh.engine().LoadSceneNow(kSplashScene);
    EXPECT_EQ(fresh.device().renderWidth, c.expectW) << c.memory << " MB";
    EXPECT_EQ(fresh.device().renderHeight, c.expectH) << c.memory << " MB";
    EXPECT_EQ(fresh.device().targetFps, 60);
    // A later scene's copy leaves the resolution as the first one set it.
    fresh.device().renderWidth = 1;
    // The width of 1 is a marker: a set-up that ran again from the screen size would overwrite it.
    fresh.engine().LoadSceneNow(GameConstants::REGISTER_SCENE);
    EXPECT_EQ(fresh.device().renderWidth, 1);
    EXPECT_EQ(fresh.engine().CountLive<ScreenResolution>(), 1);
  }
  // Each fresh app ends with its pass of the loop, so Database is attached to the fixture's app
  // again and keeps no pointers to the last one.
  Database::Attach(&app.prefs(), &app.credentials());
}

TEST_F(AppFixture, EverySceneOfTheTableLoadsByName) {
  for (const std::string& name : SceneNames()) {
    app.engine().LoadSceneNow(name);
    EXPECT_EQ(app.engine().activeScene(), name);
    // The two frames run the scene's own updates, so a scene that loads but fails once it is
    // running is caught as well.
    app.Frames(2);
  }
}

}  // namespace
}  // namespace velmora

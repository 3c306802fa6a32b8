// A frame is drawn again only where it changed; it must come out pixel for pixel as if it
// were drawn whole. Every scene, and a match on the move (a die
// rolling, a token gliding, arrows bobbing, a dialog opening), is drawn both ways and
// compared byte for byte, on the real SDL renderer; and the window shows what was drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "frontend/add_countries.h"
#include "frontend/command_line.h"
#include "frontend/scene_table.h"
#include "gameplay/match_launch.h"
#include "platform/engine.h"
#include "platform/headless/headless.h"
#include "platform/sdl/sdl_app.h"
#include "rules/game_controller.h"
#include "rules/marker.h"
#include "services/database.h"
#include "services/game_constants.h"

namespace velmora {
namespace {

class ChangedRegions : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlOptions options;
    options.silent = true;
    const char* assets = std::getenv("VELMORA_ASSET_DIR");
    options.assetDir = assets && *assets ? assets : VELMORA_SOURCE_ASSET_DIR;
    options.pictureFile = CountryCatalog::FlagFile;
    SdlStartError error;
    sdl_ = OpenSdlPlatform(options, &error);
    if (!sdl_) GTEST_SKIP() << error.message;
    ResetProcessWideState();
    Database::Attach(&prefs_, &credentials_);
    services_.prefs = &prefs_;
    services_.credentials = &credentials_;
    services_.audio = &sdl_->audio();
    services_.clock = &clock_;
    services_.device = &sdl_->device();
    services_.random = &random_;
    engine_ = std::make_unique<Engine>(services_);
    RegisterScenes(*engine_);
  }
  void TearDown() override {
    engine_.reset();
    Database::Attach(nullptr, nullptr);
    ResetProcessWideState();
  }

  // Steps `frames` frames of 1/60 s and compares frames drawn both ways. Every frame is drawn
  // by its changes first, as in a real run. Returns how many compared frames were drawn in part.
  int ExpectSameFrames(const std::string& what, int frames) {
    int partial = 0;
    for (int i = 0; i < frames; ++i) {
      engine_->Step(1.0f / 60);
      int w = 0, h = 0;
      bool inPart = false, none = false;
      std::vector<uint32_t> shown;
      std::vector<uint32_t> still = sdl_->DrawForTest(*engine_, true, &w, &h, &inPart, &shown);
      if (i + 1 < frames && i % 9 != 4) continue;
      partial += inPart;
      // The window, given only the changed places when it keeps its pixels, shows the frame.
      EXPECT_EQ(shown.size(), still.size()) << what;
      if (shown.size() != still.size()) return partial;
      size_t unlike = 0, at = 0;
      for (size_t p = 0; p < still.size(); ++p)
        if (shown[p] != (still[p] & 0x00ffffffu) && unlike++ == 0) at = p;
      EXPECT_EQ(unlike, 0u) << what << ", frame " << i << ": the window differs from the frame in " << unlike
                            << " pixels, first at (" << at % w << ", " << at / w << ")";
      if (unlike) return partial;
      std::vector<uint32_t> full = sdl_->DrawForTest(*engine_, false, &w, &h, &none);
      EXPECT_FALSE(full.empty());
      EXPECT_EQ(still.size(), full.size());
      if (full.empty() || still.size() != full.size()) return partial;
      size_t differ = 0, first = 0;
      for (size_t p = 0; p < full.size(); ++p)
        if (still[p] != full[p] && differ++ == 0) first = p;
      EXPECT_EQ(differ, 0u) << what << ", frame " << i << ": " << differ << " pixels differ, first at ("
                            << first % w << ", " << first / w << ")";
      if (differ) return partial;
    }
    return partial;
  }
  // The window shows the frame as the target holds it. Copied there (every frame but the
  // first) it is the same pixel for pixel. The first frame is drawn straight onto the window,
  // whose rows run the other way up for the GPU: the edges of turned and fanned pictures may
  // round a few levels apart, so there every channel must be within kFirstFrameLevels; the
  // loop replaces that frame with the exact one at once.
  static constexpr int kFirstFrameLevels = 8;
  void ExpectWindowShowsTheFrame(const std::string& what) {
    int w = 0, h = 0, ww = 0, wh = 0;
    bool inPart = false;
    std::vector<uint32_t> frame = sdl_->DrawForTest(*engine_, false, &w, &h, &inPart);
    ASSERT_FALSE(frame.empty()) << what;
    for (uint32_t& p : frame) p &= 0x00ffffffu;
    for (bool firstFrameWay : {false, true}) {
      std::vector<uint32_t> shown = sdl_->WindowPixelsForTest(*engine_, firstFrameWay, &ww, &wh);
      ASSERT_EQ(ww, w) << what;
      ASSERT_EQ(wh, h) << what;
      ASSERT_EQ(shown.size(), frame.size()) << what;
      size_t differ = 0, first = 0;
      int most = 0;
      for (size_t p = 0; p < frame.size(); ++p) {
        if (shown[p] == frame[p]) continue;
        if (differ++ == 0) first = p;
        for (int shift = 0; shift < 24; shift += 8)
          most = std::max(most, std::abs(static_cast<int>((shown[p] >> shift) & 255) -
                                         static_cast<int>((frame[p] >> shift) & 255)));
      }
      const std::string how = firstFrameWay ? ", drawn straight onto the window: " : ", copied to the window: ";
      if (firstFrameWay)
        EXPECT_LE(most, kFirstFrameLevels) << what << how << differ << " pixels differ, by up to " << most
                                           << " levels, first at (" << first % w << ", " << first / w << ")";
      else
        EXPECT_EQ(differ, 0u) << what << how << differ << " pixels differ, first at (" << first % w << ", "
                              << first / w << ")";
    }
  }
  // A tap at an element's place on the canvas.
  void TapAt(const std::string& name) {
    Element* e = engine_->Find(name);
    ASSERT_NE(e, nullptr) << name;
    engine_->TapAt(Engine::SceneToCanvas(e->position()));
  }

  std::unique_ptr<SdlPlatform> sdl_;
  MemoryPreferencesStore prefs_;
  MemoryCredentialStore credentials_;
  FixedClock clock_;
  Random random_{7};
  Services services_;
  std::unique_ptr<Engine> engine_;
};

TEST_F(ChangedRegions, EveryScenePixelForPixel) {
  for (const std::string& scene : SceneNames()) {
    if (scene == GameConstants::GAMEPLAY_SCENE) continue;  // needs a match set up: below
    engine_->LoadSceneNow(scene);
    ExpectSameFrames(scene, 30);
  }
}

TEST_F(ChangedRegions, TheWindowShowsEveryFrameAsDrawn) {
  for (const std::string& scene : SceneNames()) {
    if (scene == GameConstants::GAMEPLAY_SCENE) continue;
    engine_->LoadSceneNow(scene);
    for (int i = 0; i < 12; ++i) engine_->Step(1.0f / 60);
    ExpectWindowShowsTheFrame(scene);
  }
  CommandLine cl;
  cl.playGame = "ludo";
  cl.playMode = "local";
  cl.playPlayers = 4;
  cl.playColor = "Green";
  PrepareMatchFromCommandLine(cl);
  engine_->LoadSceneNow(GameConstants::GAMEPLAY_SCENE);
  for (int i = 0; i < 12; ++i) engine_->Step(1.0f / 60);
  ExpectWindowShowsTheFrame("ludo waiting for the first roll");
  TapAt(GameConstants::PLAYER_DICE[GameController::playerTurn]);
  for (int i = 0; i < 10; ++i) engine_->Step(1.0f / 60);
  ExpectWindowShowsTheFrame("ludo die rolling");
}

TEST_F(ChangedRegions, AMatchOnTheMovePixelForPixel) {
  for (const char* game : {"ludo", "snakes"}) {
    CommandLine cl;
    cl.playGame = game;
    cl.playMode = "local";
    cl.playPlayers = 4;
    cl.playColor = "Green";
    PrepareMatchFromCommandLine(cl);
    engine_->LoadSceneNow(GameConstants::GAMEPLAY_SCENE);
    // Waiting, only the bobbing arrow and the breathing glow are drawn again.
    EXPECT_GT(ExpectSameFrames(std::string(game) + " waiting for the first roll", 20), 0)
        << "a waiting board was drawn whole";
    // Roll and move until tokens have glided a few times: dice roll, tokens hop, turns change.
    auto moved = [&] {
      int n = 0;
      for (int seat = 0; seat < 4; ++seat)
        for (int t = 0; t < 4; ++t)
          if (Element* e = engine_->Find(GameConstants::MARKER[seat][t]))
            if (auto* m = e->Get<Marker>(); m && m->boxCount > 0) n += m->boxCount;
      return n;
    };
    for (int turn = 0; turn < 60 && moved() < 12; ++turn) {
      const int seat = GameController::playerTurn;
      TapAt(GameConstants::PLAYER_DICE[seat]);
      ExpectSameFrames(std::string(game) + " rolling", 40);
      if (GameController::playerTurn == seat)
        for (int t = 0; t < 4; ++t) TapAt(GameConstants::MARKER[seat][t]);
      ExpectSameFrames(std::string(game) + " moving", 40);
    }
    EXPECT_GE(moved(), 12) << game << ": the tokens hardly moved";
    engine_->PressKey(Key::Back);  // the exit dialog opens over the board
    ExpectSameFrames(std::string(game) + " exit dialog", 20);
  }
}

}  // namespace
}  // namespace velmora

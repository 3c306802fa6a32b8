// The real SDL frame loop, on SDL's off-screen video driver: with nothing to draw it sleeps,
// yet timed tasks run on time and a wake-up from another thread ends the sleep at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine.h"
#include "platform/sdl/sdl_app.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<SdlPlatform> OpenOffscreen() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlOptions options;
  options.silent = true;
  if (const char* assets = std::getenv("VELMORA_ASSET_DIR")) options.assetDir = assets;
  SdlStartError error;
  return OpenSdlPlatform(options, &error);
}

// Counts the frames the loop runs.
class FrameCounter : public Component {
 public:
  long frames = 0;
  void Update(float) override { ++frames; }
  bool NeedsFrames() const override { return false; }
};

TEST(IdleLoop, SleepsBetweenTimedTasksAndRunsEachOnTime) {
  auto sdl = OpenOffscreen();
  if (!sdl) GTEST_SKIP() << "no SDL video driver";
  Services services;
  services.device = &sdl->device();
  Engine engine(services);
  std::vector<double> dueAt = {0.4, 1.0, 1.8};
  std::vector<double> ranAt;
  FrameCounter* counter = nullptr;
  Clock::time_point start;
  engine.RegisterScene("Idle", [&](Engine& e) {
    Element* root = e.CreateRoot("Root");
    counter = root->Add<FrameCounter>();
    start = Clock::now();
    for (double due : dueAt)
      e.After(root, static_cast<float>(due), [&, due] {
        ranAt.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (due == dueAt.back()) sdl->device().Quit();
      });
  });
  engine.LoadSceneNow("Idle");
  ASSERT_EQ(sdl->Run(engine), 0);

  ASSERT_EQ(ranAt.size(), dueAt.size());
  for (size_t i = 0; i < dueAt.size(); ++i) {
    EXPECT_GE(ranAt[i], dueAt[i] - 0.02) << "task " << i << " ran early";
    EXPECT_LE(ranAt[i], dueAt[i] + 0.6) << "task " << i << " ran late";
  }
  // At 60 frames a second the loop would have run about 108 frames; asleep it runs a few per task.
  EXPECT_LT(counter->frames, 30);
}

TEST(IdleLoop, AWakeUpFromAnotherThreadEndsTheSleep) {
  auto sdl = OpenOffscreen();
  if (!sdl) GTEST_SKIP() << "no SDL video driver";
  Services services;
  services.device = &sdl->device();
  Engine engine(services);
  FrameCounter* counter = nullptr;
  engine.RegisterScene("Idle", [&](Engine& e) { counter = e.CreateRoot("Root")->Add<FrameCounter>(); });
  engine.LoadSceneNow("Idle");
  // A safety net, so that a loop that never wakes still ends the test.
  engine.After(nullptr, 8.0f, [&] { sdl->device().Quit(); });

  Clock::time_point wokenAt{}, seenAt{};
  long framesBefore = 0;
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    framesBefore = counter->frames;
    wokenAt = Clock::now();
    engine.Wake();
  });
  // The wake-up is seen by the next frame: it quits the loop from there.
  class QuitOnWake : public Component {
   public:
    QuitOnWake(long* before, Clock::time_point* seen, SdlPlatform* sdl) : before_(before), seen_(seen), sdl_(sdl) {}
    void Update(float) override {
      if (*before_ > 0 && seen_->time_since_epoch().count() == 0) {
        *seen_ = Clock::now();
        sdl_->device().Quit();
      }
    }
    bool NeedsFrames() const override { return false; }

   private:
    long* before_;
    Clock::time_point* seen_;
    SdlPlatform* sdl_;
  };
  engine.Find("Root")->Add<QuitOnWake>(&framesBefore, &seenAt, sdl.get());
  ASSERT_EQ(sdl->Run(engine), 0);
  other.join();

  EXPECT_LT(framesBefore, 20) << "the loop did not sleep while idle";
  ASSERT_NE(seenAt.time_since_epoch().count(), 0) << "the wake-up never reached a frame";
  EXPECT_LT(std::chrono::duration<double>(seenAt - wokenAt).count(), 0.6);
}

// A sound device that has gone quiet is closed while the loop sleeps, and a sound asked for
// by a timed task then opens it again at once: the sound starts with the reopened stream, not
// a moment later. The disk driver writes what the device plays to a file, from each opening.
TEST(IdleLoop, AQuietSoundDeviceClosesAndTheNextSoundStartsAtOnce) {
  const std::string played = ::testing::TempDir() + "velmora-idle-sound.raw";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
  SdlOptions options;
  if (const char* assets = std::getenv("VELMORA_ASSET_DIR")) options.assetDir = assets;
  SdlStartError error;
  auto sdl = OpenSdlPlatform(options, &error);
  if (!sdl) GTEST_SKIP() << "no SDL video driver";
  Services services;
  services.device = &sdl->device();
  Engine engine(services);
  FrameCounter* counter = nullptr;
  Clock::time_point start;
  struct Sound {
    double askedAt = -1, tookSeconds = -1;
    bool openBefore = true, playingAfter = false;
    int handle = 0;
  } first, second;
  auto play = [&](Sound& s) {
    s.openBefore = sdl->soundDeviceOpen();
    const auto asked = Clock::now();
    s.askedAt = std::chrono::duration<double>(asked - start).count();
    s.handle = sdl->audio().Play("click", false, 1.0f);
    s.tookSeconds = std::chrono::duration<double>(Clock::now() - asked).count();
    s.playingAfter = sdl->audio().IsPlaying(s.handle);
  };
  bool openBetween = true;
  long framesBetween = 0;
  engine.RegisterScene("Idle", [&](Engine& e) {
    Element* root = e.CreateRoot("Root");
    counter = root->Add<FrameCounter>();
    start = Clock::now();
    e.After(root, 0.2f, [&] { play(first); });
    // The click is over well within a second; three quiet seconds later the device is shut.
    e.After(root, 4.6f, [&] {
      openBetween = sdl->soundDeviceOpen();
      framesBetween = counter->frames;
    });
    e.After(root, 5.0f, [&] { play(second); });
    e.After(root, 5.4f, [&] { sdl->device().Quit(); });
  });
  engine.LoadSceneNow("Idle");
  ASSERT_EQ(sdl->Run(engine), 0);
  sdl.reset();  // closes the device, so that the file holds all it played
  unsetenv("SDL_DISKAUDIOFILE");

  for (const Sound* s : {&first, &second}) {
    EXPECT_GT(s->handle, 0);
    EXPECT_TRUE(s->playingAfter) << "a sound that was asked for plays at once";
    EXPECT_LT(s->tookSeconds, 0.25) << "opening the device held the frame up";
  }
  EXPECT_FALSE(first.openBefore) << "nothing had sounded yet: no device was open";
  EXPECT_FALSE(openBetween) << "the quiet device stayed open";
  EXPECT_LT(framesBetween, 30) << "the loop did not sleep while the sound faded and the device closed";
  EXPECT_FALSE(second.openBefore);
  EXPECT_NEAR(second.askedAt, 5.0, 0.6) << "the timed task that asked for the sound ran late";

  // The file holds the second opening: the click must be heard within its first buffers.
  std::FILE* f = std::fopen(played.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<int16_t> samples(44100 * 2);
  samples.resize(std::fread(samples.data(), sizeof(int16_t), samples.size(), f));
  std::fclose(f);
  std::remove(played.c_str());
  size_t firstSound = samples.size();
  for (size_t i = 0; i < samples.size(); ++i)
    if (std::abs(samples[i]) > 64) {
      firstSound = i;
      break;
    }
  ASSERT_LT(firstSound, samples.size()) << "the second click never reached the device";
  EXPECT_LT(firstSound / 2.0 / 44100.0, 0.1) << "the click started late in the reopened stream";
}

}  // namespace
}  // namespace velmora

// The picture cache between runs: a start lists the cache files its first frame was drawn
// from, and the next start reads them while its window opens. The first frame of a warm start
// must show the same pictures as the frame drawn the ordinary way, whatever the list says: a
// list that names missing, damaged or foreign files changes nothing on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "frontend/scene_table.h"
#include "platform/engine.h"
#include "platform/headless/headless.h"
#include "platform/sdl/sdl_app.h"
#include "services/database.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class FirstFrameCache : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    dir_ = fs::path(::testing::TempDir()) / ("velmora-first-frame-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // One start of the app on the cache folder: the start menu's first frame as the window
  // shows it, and the same frame drawn the ordinary way (every picture waited for).
  struct Frames {
    std::vector<uint32_t> first, exact;
    int w = 0, h = 0;
  };
  Frames Start() {
    SdlOptions options;
    options.silent = true;
    const char* assets = std::getenv("VELMORA_ASSET_DIR");
    options.assetDir = assets && *assets ? assets : VELMORA_SOURCE_ASSET_DIR;
    options.cacheDir = dir_.string();
    SdlStartError error;
    std::unique_ptr<SdlPlatform> sdl = OpenSdlPlatform(options, &error);
    Frames out;
    if (!sdl) return out;
    ResetProcessWideState();
    MemoryPreferencesStore prefs;
    MemoryCredentialStore credentials;
    Database::Attach(&prefs, &credentials);
    FixedClock clock;
    Random random{7};
    Services services;
    services.prefs = &prefs;
    services.credentials = &credentials;
    services.audio = &sdl->audio();
    services.clock = &clock;
    services.device = &sdl->device();
    services.random = &random;
    {
      Engine engine(services);
      RegisterScenes(engine);
      OpenSceneDirectly(engine, "Start Menu");
      engine.Step(1.0f / 60);
      out.first = sdl->WindowPixelsForTest(engine, true, &out.w, &out.h);
      bool inPart = false;
      int w = 0, h = 0;
      out.exact = sdl->DrawForTest(engine, false, &w, &h, &inPart);
      for (uint32_t& p : out.exact) p &= 0x00ffffffu;
    }
    sdl.reset();  // the cache files on their way to the disk are there once it is gone
    Database::Attach(nullptr, nullptr);
    ResetProcessWideState();
    return out;
  }
  // Pixels of `a` more than a few levels off `b` (the first frame, drawn straight onto the
  // window, may round the edges of turned pictures a few levels apart).
  static size_t FarApart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t far = 0;
    for (size_t p = 0; p < a.size(); ++p)
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a[p] >> shift) & 255) - static_cast<int>((b[p] >> shift) & 255)) > 8) {
          ++far;
          break;
        }
    return far;
  }
  std::vector<std::string> Listed() {
    std::ifstream in(dir_ / "first-frame.list");
    std::vector<std::string> names;
    for (std::string n; std::getline(in, n);) names.push_back(n);
    return names;
  }

  fs::path dir_;
};

TEST_F(FirstFrameCache, AWarmStartShowsTheCachedPicturesInItsFirstFrame) {
  Frames cold = Start();
  if (cold.first.empty()) GTEST_SKIP() << "no SDL video driver";
  // A first start draws its first frame before the pictures are rasterized: most of it differs.
  EXPECT_GT(FarApart(cold.first, cold.exact), cold.exact.size() / 4) << "the cold first frame waited for its pictures";
  const std::vector<std::string> listed = Listed();
  ASSERT_FALSE(listed.empty()) << "the first frame's cache files were not listed";
  for (const std::string& name : listed) EXPECT_TRUE(fs::exists(dir_ / name)) << name;

  Frames warm = Start();
  EXPECT_EQ(FarApart(warm.first, warm.exact), 0u) << "the warm first frame is not the frame";
  EXPECT_EQ(FarApart(warm.exact, cold.exact), 0u) << "pictures read from the cache differ from those drawn";
  EXPECT_EQ(Listed(), listed) << "an unchanged first frame rewrote its list";
}

TEST_F(FirstFrameCache, AStaleOrDamagedListChangesNothingOnTheScreen) {
  Frames reference = Start();
  if (reference.first.empty()) GTEST_SKIP() << "no SDL video driver";
  const std::vector<std::string> listed = Listed();
  ASSERT_FALSE(listed.empty());
  const std::string picture = listed.front();
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"a listed file is gone", [&] { fs::remove(dir_ / picture); }},
      {"a listed file is cut short",
       [&] { fs::resize_file(dir_ / picture, fs::file_size(dir_ / picture) / 2); }},
      {"a listed file says another size",
       [&] {
         std::fstream f(dir_ / picture, std::ios::in | std::ios::out | std::ios::binary);
         const uint32_t head[3] = {0x56524741u, 7, 9};
         f.write(reinterpret_cast<const char*>(head), sizeof head);
       }},
      {"the list names what is not in the folder",
       [&] {
         std::ofstream(dir_ / "first-frame.list") << "../../etc/passwd\n/etc/passwd\n.\n\n" << picture << "\n";
       }},
      {"the list is noise", [&] { std::ofstream(dir_ / "first-frame.list") << std::string(5000, '\x07'); }},
  };
  for (const Case& c : cases) {
    c.spoil();
    Frames f = Start();
    EXPECT_EQ(FarApart(f.exact, reference.exact), 0u) << c.what << ": the frame changed";
    // A picture the cache no longer holds is drawn anew, beside the first frame or in it.
    EXPECT_FALSE(f.first.empty()) << c.what;
    Frames again = Start();  // the damage is mended by the run before
    EXPECT_EQ(FarApart(again.first, reference.exact), 0u) << c.what << ": the next warm first frame";
  }
}

}  // namespace
}  // namespace velmora

// The desktop's web-address opener, run for real: an opener that reports no browser (xdg-open
// exits non-zero) makes the window say so between frames; one that hands the page on does not;
// no opener at all is known at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine.h"
#include "platform/sdl/sdl_app.h"

namespace velmora {
namespace {

class UrlOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Open()) GTEST_SKIP() << "no SDL video driver";
    dir_ = std::filesystem::temp_directory_path() / ("velmora-opener-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    if (const char* path = std::getenv("PATH")) oldPath_ = path;
    setenv("PATH", dir_.c_str(), 1);  // only the stand-in opener below can be found
  }
  // A window of its own for each run: a run ends by quitting its window.
  bool Open() {
    sdl_.reset();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlOptions options;
    options.silent = true;
    if (const char* assets = std::getenv("VELMORA_ASSET_DIR")) options.assetDir = assets;
    SdlStartError error;
    sdl_ = OpenSdlPlatform(options, &error);
    return sdl_ != nullptr;
  }
  void TearDown() override {
    if (!oldPath_.empty()) setenv("PATH", oldPath_.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // An opener that records the address it was given and exits with `code`.
  void Opener(int code) {
    auto file = dir_ / "xdg-open";
    std::ofstream(file) << "#!/bin/sh\necho \"$1\" > \"" << (dir_ / "asked").string() << "\"\nexit " << code << "\n";
    chmod(file.c_str(), 0755);
  }
  // Opens the address and runs the window for about half a second; whether the opener said
  // it found no browser.
  bool NoBrowserReported(bool* started) {
    if (!Open()) {
      ADD_FAILURE() << "the window did not open again";
      return false;
    }
    Services services;
    services.device = &sdl_->device();
    Engine engine(services);
    bool reported = false;
    engine.RegisterScene("Idle", [&](Engine& e) {
      Element* root = e.CreateRoot("Root");
      e.After(root, 0.6f, [&] { sdl_->device().Quit(); });
    });
    engine.LoadSceneNow("Idle");
    *started = sdl_->device().OpenURLWatched("https://apps.example.com/velmora", [&] { reported = true; });
    EXPECT_EQ(sdl_->Run(engine), 0);
    return reported;
  }
  std::string Asked() {
    std::ifstream in(dir_ / "asked");
    std::string line;
    std::getline(in, line);
    return line;
  }

  std::unique_ptr<SdlPlatform> sdl_;
  std::filesystem::path dir_;
  std::string oldPath_;
};

TEST_F(UrlOpenerTest, AnOpenerThatFindsNoBrowserIsReportedAndOneThatDoesIsNot) {
  struct Case {
    int exitCode;
    bool reported;
  } cases[] = {{3, true}, {4, true}, {0, false}};
  for (const Case& c : cases) {
    Opener(c.exitCode);
    bool started = false;
    EXPECT_EQ(NoBrowserReported(&started), c.reported) << "exit " << c.exitCode;
    EXPECT_TRUE(started);
    EXPECT_EQ(Asked(), "https://apps.example.com/velmora") << "the address reaches the opener whole";
  }
}

TEST_F(UrlOpenerTest, WithoutAnOpenerTheAnswerComesAtOnce) {
  bool started = true;
  EXPECT_FALSE(NoBrowserReported(&started)) << "nothing runs later";
  EXPECT_FALSE(started);
}

}  // namespace
}  // namespace velmora

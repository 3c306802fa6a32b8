// The player's own profile picture: a PNG or JPEG file dropped on the window while the profile
// is being edited, cut to a square, shown at once, stored on confirmation and shown again
// after a restart; one of the default pictures instead; files that are no picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "frontend/scene_table.h"
#include "magenta_photo.h"
#include "frontend/start_menu.h"
#include "frontend/start_menu_layout.h"
#include "platform/headless/headless.h"
#include "platform/picture.h"
#include "services/database.h"
#include "services/game_constants.h"
#include "services/rewards.h"

namespace velmora {
namespace {

using GC = GameConstants;
namespace fs = std::filesystem;

// Each test starts with a booted app and an empty store. Calling Boot again acts as a restart: the
// app is rebuilt while store_ keeps what was saved.
class ProfilePictureTest : public ::testing::Test {
 protected:
  ProfilePictureTest() {
    // The process id keeps test processes that run side by side out of each other's folder.
    dir_ = fs::temp_directory_path() / ("velmora-picture-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    Boot();
  }
  ~ProfilePictureTest() override {
    // The database was given pointers into app_, so they are cleared before app_ is destroyed.
    Database::Attach(nullptr, nullptr);
    std::error_code ec;
    // The overload with an error code doesn't throw on a file error; an exception leaving a
    // destructor would end the process.
    fs::remove_all(dir_, ec);
  }
  // The order matters: detach the database from the old app, destroy that app, reset the shared
  // state, and only then build and attach the new one. The scenes must be registered before the
  // start menu is loaded.
  void Boot() {
    Database::Attach(nullptr, nullptr);
    app_.reset();
    ResetProcessWideState();
    StartMenu::playAsGuest = false;  // a player with a profile to edit, kept on this device
    app_ = std::make_unique<HeadlessApp>(1, &store_);
    Database::Attach(&app_->prefs(), &app_->credentials());
    RegisterScenes(app_->engine());
    // Written before the scene loads, so the menu already finds today's date for the daily bonus
    // when it starts.
    store_.SetString(LocalRewards::kDailyBonusLocalDate, app_->clock().Now().DayText());
    app_->engine().LoadSceneNow(GC::STARTMENU_SCENE);
    app_->Frames(1);
  }
  Engine& engine() { return app_->engine(); }
  // A failed ASSERT here returns from Tap alone; the test that called it carries on.
  void Tap(const std::string& name) { ASSERT_TRUE(app_->Tap(name)) << name; }
  void OpenEditProfile() {
    Tap(GC::SETTINGS_BUTTON);
    Tap(GC::SETTINGS_CANVAS_EDIT_PROFILE_BUTTON);
  }
  // The result is either a path in PictureBank or the name of a built-in picture such as
  // avatars/avatar05. The element must exist and have an Image, as neither is checked.
  std::string PictureOf(const std::string& name) { return engine().Get(name).Get<Image>()->sprite.texture; }
  // The colour at the middle of what an element shows, when it shows a picture made at run time.
  std::array<uint8_t, 4> MiddleOf(const std::string& name) {
    const Picture* p = PictureBank::Find(PictureOf(name));
    // A built-in picture isn't in the bank and gives four zeros. Its alpha of 0 can't equal that
    // of kMagenta, so the comparison fails instead of the test crashing.
    if (!p) return {0, 0, 0, 0};
    return p->RGBA(p->width / 2, p->height / 2);
  }
  std::string Write(const std::string& file, const std::vector<uint8_t>& bytes) {
    const fs::path path = dir_ / file;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is returned. No bytes still make an empty file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path.string();
  }
  static Picture Photo() { return MagentaPhoto(); }

  fs::path dir_;
  // Declared before app_, and so destroyed after it, because the app holds a pointer to this
  // store.
  MemoryPreferencesStore store_;
  std::unique_ptr<HeadlessApp> app_;
};

const std::array<uint8_t, 4> kMagenta{230, 20, 200, 255};

TEST_F(ProfilePictureTest, ADroppedPictureIsShownAtOnceStoredOnSaveAndBackAfterARestart) {
  const std::string file = Write("photo.png", EncodePng(Photo()));
  engine().DropFile(file);  // with no dialog open a drop does nothing
  EXPECT_FALSE(store_.HasKey("displayImage"));
  OpenEditProfile();
  engine().DropFile(file);
  const Picture* shown = PictureBank::Find(PictureOf(GC::EDIT_PROFILE_CANVAS_USER_IMAGE_BUTTON));
  ASSERT_NE(shown, nullptr) << "the preview shows the dropped picture";
  EXPECT_EQ(shown->width, 256);
  EXPECT_EQ(shown->height, 256);
  // This point and the next lie just inside the middle of the top and left edges, where a circle
  // of radius 128 still covers them. The corner is about 181 pixels from the centre, so it must be
  // clear.
  EXPECT_EQ(shown->RGBA(128, 1), kMagenta) << "the middle square, without the black sides";
  EXPECT_EQ(shown->RGBA(1, 128), kMagenta);
  EXPECT_EQ(shown->RGBA(0, 0)[3], 0) << "cut round for the profile's frame";
  EXPECT_FALSE(store_.HasKey("displayImage")) << "nothing is stored before Save";
  Tap(GC::EDIT_PROFILE_CANVAS_CONTINUE_BUTTON);
  ASSERT_TRUE(store_.HasKey("displayImage"));
  // The stored text has to decode as it stands and hold a PNG of the square, not the file that was
  // dropped.
  const std::optional<std::vector<uint8_t>> png = Base64Decode(store_.GetString("displayImage"));
  ASSERT_TRUE(png) << "Base64";
  int w = 0, h = 0;
  ASSERT_TRUE(StartMenu::GetImageSize(*png, w, h));
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 256);
  EXPECT_EQ(MiddleOf(GC::START_MENU_DISPLAY_IMAGE), kMagenta);
  EXPECT_EQ(MiddleOf(GC::START_MENU_STATS_CANVAS_DISPLAY_IMAGE), kMagenta);

  // Only store_ carries over to the new app, so the picture below must come from the saved text.
  Boot();
  EXPECT_EQ(MiddleOf(GC::START_MENU_DISPLAY_IMAGE), kMagenta) << "the stored picture after a restart";
  EXPECT_EQ(MiddleOf(GC::START_MENU_STATS_CANVAS_DISPLAY_IMAGE), kMagenta);
}

TEST_F(ProfilePictureTest, AJpegFileWorksAndADropThatIsNotSavedIsForgotten) {
  OpenEditProfile();
  engine().DropFile(Write("photo.jpg", EncodeJpeg(Photo(), 92)));
  const Picture* shown = PictureBank::Find(PictureOf(GC::EDIT_PROFILE_CANVAS_USER_IMAGE_BUTTON));
  ASSERT_NE(shown, nullptr);
  const auto c = shown->RGBA(128, 128);
  // JPEG is lossy, so each channel may be up to 12 off, where the PNG test asks for the exact
  // colour.
  EXPECT_NEAR(c[0], 230, 12);
  EXPECT_NEAR(c[1], 20, 12);
  EXPECT_NEAR(c[2], 200, 12);
  Tap(GC::EDIT_PROFILE_CANVAS_BACK_BUTTON);
  EXPECT_FALSE(store_.HasKey("displayImage"));
  // With nothing saved earlier, going back returns the preview to the default picture.
  EXPECT_EQ(PictureOf(GC::EDIT_PROFILE_CANVAS_USER_IMAGE_BUTTON), menus::DefaultPicture().texture);
}

TEST_F(ProfilePictureTest, AFileThatIsNoPictureGetsANoticeAndChangesNothing) {
  // Unlike a bare header with a false size, this is a complete PNG, so its width, one pixel over
  // 4096, is what gets it refused.
  Picture huge;  // a real PNG header that claims more than the limit
  huge.width = 4097;
  huge.height = 2;
  huge.pixels.assign(4097 * 2 * 4, 90);
  std::vector<uint8_t> cut = EncodePng(Photo());
  // The first half keeps the signature and header, so the file is still known as a PNG and gets
  // the notice for damage.
  cut.resize(cut.size() / 2);
  struct Case { const char* what; std::string path; const char* notice; };
  // The notice follows the content, not the file name: empty.png is told to be a picture just as
  // notes.txt is. gone.png is never written.
  const Case cases[] = {
      {"a text file", Write("notes.txt", {'h', 'e', 'l', 'l', 'o'}), "Drop a PNG or JPEG picture"},
      {"an empty file", Write("empty.png", {}), "Drop a PNG or JPEG picture"},
      {"a missing file", (dir_ / "gone.png").string(), "Drop a PNG or JPEG picture"},
      {"a truncated PNG", Write("cut.png", cut), "That picture file is damaged"},
      {"a picture wider than 4096", Write("wide.png", EncodePng(huge)), "That picture is too large: at most 4096 x 4096 pixels"},
  };
  OpenEditProfile();
  for (const Case& c : cases) {
    engine().DropFile(c.path);
    EXPECT_EQ(engine().toasts().back(), c.notice) << c.what;
    EXPECT_EQ(PictureOf(GC::EDIT_PROFILE_CANVAS_USER_IMAGE_BUTTON), menus::DefaultPicture().texture) << c.what;
  }
  // Confirming after the refused drops must not store a picture either.
  Tap(GC::EDIT_PROFILE_CANVAS_CONTINUE_BUTTON);
  EXPECT_FALSE(store_.HasKey("displayImage"));
}

TEST_F(ProfilePictureTest, ADefaultPictureReplacesAnOwnOneAndStaysAcrossARestart) {
  OpenEditProfile();
  // The own picture is saved first, so the default chosen later has a stored one to replace.
  engine().DropFile(Write("photo.png", EncodePng(Photo())));
  Tap(GC::EDIT_PROFILE_CANVAS_CONTINUE_BUTTON);
  ASSERT_EQ(MiddleOf(GC::START_MENU_DISPLAY_IMAGE), kMagenta);
  OpenEditProfile();
  // The index counts from zero, so 4 is avatar05.
  Tap(menus::DefaultPictureButton(4));
  EXPECT_EQ(PictureOf(GC::EDIT_PROFILE_CANVAS_USER_IMAGE_BUTTON), "avatars/avatar05");
  Tap(GC::EDIT_PROFILE_CANVAS_CONTINUE_BUTTON);
  EXPECT_EQ(PictureOf(GC::START_MENU_DISPLAY_IMAGE), "avatars/avatar05");
  // After the restart the default must win over the picture saved before it, in both places.
  Boot();
  EXPECT_EQ(PictureOf(GC::START_MENU_DISPLAY_IMAGE), "avatars/avatar05");
  EXPECT_EQ(PictureOf(GC::START_MENU_STATS_CANVAS_DISPLAY_IMAGE), "avatars/avatar05");
}

TEST_F(ProfilePictureTest, ADamagedStoredPictureLeavesTheDefaultOne) {
  // The text runs on after its padding, so it isn't valid Base64. The fixture has already booted
  // once with an empty store; the Boot below is the one that meets this value.
  store_.SetString("displayImage", "iVBORw0KGgo=broken");
  Boot();
  EXPECT_EQ(PictureOf(GC::START_MENU_DISPLAY_IMAGE), menus::DefaultPicture().texture);
}

}  // namespace
}  // namespace velmora

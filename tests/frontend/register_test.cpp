// The onboarding scene "Register" driven through its controls by name, the log-in scene, and
// the short notices, sharing and store pages the scenes use.
#include "frontend/register.h"

#include <gtest/gtest.h>

#include "frontend/add_countries.h"
#include "frontend/login_layout.h"
#include "frontend/register_layout.h"
#include "frontend/scene_table.h"
#include "frontend/show_toast.h"
#include "frontend/start_menu.h"
#include "frontend/store_pages.h"
#include "platform/headless/headless.h"
#include "platform/house_ads.h"
#include "platform/ui.h"
#include "services/ad_ids.h"
#include "services/ads_controller.h"
#include "services/database.h"
#include "services/game_constants.h"

namespace velmora {
namespace {

using GC = GameConstants;

// Fixture that gives each test its own headless app, with the app's preference and credential
// stores attached to the process-wide Database. The guest's name, the sound switch and the guest
// flag are statics of the scene classes and outlive an app, so process-wide state is reset both
// before and after a test. A test opens the scene, taps controls by name and then reads the
// elements, the statics, the device record, the audio counts or the stores.
class RegisterTest : public ::testing::Test {
 protected:
  // The app member is built before this body runs, so its stores already exist when Database
  // receives pointers to them.
  RegisterTest() {
    ResetProcessWideState();
    Database::Attach(&app.prefs(), &app.credentials());
    RegisterScenes(app.engine());
  }
  // This body runs before the app member is destroyed, so Database drops its pointers while the
  // stores still exist.
  ~RegisterTest() override {
    Database::Attach(nullptr, nullptr);
    ResetProcessWideState();
  }
  // The load happens at once, not at the next scene change. The extra frame runs before the test
  // sends taps or draws.
  void Open() {
    app.engine().LoadSceneNow(GC::REGISTER_SCENE);
    app.Frames(1);
  }
  Element& Get(const std::string& name) { return app.engine().Get(name); }
  // A name that is not in the scene counts as not shown, so a false answer does not tell a hidden
  // element from an absent one.
  bool Shown(const std::string& name) {
    Element* e = app.engine().Find(name);
    return e && e->activeInHierarchy();
  }
  InputField& Field(const std::string& name) { return *Get(name).Get<InputField>(); }
  // The tap moves the focus to the field, and the text then goes to whatever has the focus.
  // Clearing the focus afterwards ends the editing, so later keys do not land in this field. A
  // failed ASSERT here leaves this helper, not the test that called it.
  void Type(const std::string& field, const std::string& text) {
    ASSERT_TRUE(app.Tap(field)) << field;
    app.engine().TextInput(text);
    app.engine().Focus(nullptr);
  }
  // This is the picture on the guest panel. Register::guestImage is a separate value, which the
  // tests read after Continue.
  std::string GuestPicture() { return Get(GC::REGISTER_GUEST_IMAGE).Get<Image>()->sprite.texture; }
  // The frame after the press gives the scene its turn to act on the key before the test looks.
  void BackKey() {
    app.engine().PressKey(Key::Back);
    app.Frames(1);
  }
  HeadlessApp app;
};

// Each row gets its own app, so a stored value from one row cannot reach the next.
TEST_F(RegisterTest, TheSceneStartsFromTheStoredSoundSwitch) {
  struct Case {
    const char* stored;  // nullptr: nothing stored
    bool soundOn;
    // Loading the scene also writes the switch back, so that the store ends up with one of the two
    // full spellings.
    const char* storedAfter;
  };
  // Nothing stored and "0" both mean sound on, and both become SoundPlayingTrue. The match is
  // case-sensitive: "soundplayingtrue" reads as off and is replaced by SoundPlayingFalse.
  for (const Case& c :
       {Case{nullptr, true, "SoundPlayingTrue"}, Case{"0", true, "SoundPlayingTrue"},
        Case{"SoundPlayingTrue", true, "SoundPlayingTrue"}, Case{"SoundPlayingFalse", false, "SoundPlayingFalse"},
        Case{"soundplayingtrue", false, "SoundPlayingFalse"}, Case{"", false, "SoundPlayingFalse"}}) {
    SCOPED_TRACE(c.stored ? c.stored : "(nothing)");
    // This app lives for one pass of the loop, and Database points into its stores for just that
    // long.
    HeadlessApp fresh;
    Database::Attach(&fresh.prefs(), &fresh.credentials());
    RegisterScenes(fresh.engine());
    // With nullptr the key is left absent. The value has to be in the store before the load,
    // because the load is what reads it.
    if (c.stored) Database::SetSoundStatus(c.stored);
    // The static starts at the opposite of the expected value, so a load that left it alone would
    // fail the next check.
    Register::isSoundPlaying = !c.soundOn;
    fresh.engine().LoadSceneNow(GC::REGISTER_SCENE);
    // No frame has run yet: the switch, the write-back and the sleep setting are all done by the
    // load itself.
    EXPECT_EQ(Register::isSoundPlaying, c.soundOn);
    EXPECT_EQ(Database::GetSoundStatus(), c.storedAfter);
    EXPECT_TRUE(fresh.device().neverSleep);
    // The buttons click only while the sound is on.
    fresh.Frames(1);
    ASSERT_TRUE(fresh.Tap(GC::REGISTER_PLAY_AS_GUEST_BUTTON));
    EXPECT_EQ(fresh.audio().startsOf("click"), c.soundOn ? 1 : 0);
  }
  // The last of the loop's apps is gone, so Database goes back to the fixture's stores, which last
  // until the destructor detaches them.
  Database::Attach(&app.prefs(), &app.credentials());
}

// The statics are first filled with values from an imagined earlier visit. Loading the scene must
// put back the game, the name and the RegisterScreen flag, while playAsGuest is deliberately
// expected to survive.
TEST_F(RegisterTest, EveryVisitStartsAsANewGuest) {
  Register::Game = GC::SNAKES_AND_LADDER;
  Register::GuestName = "Mira";
  Register::RegisterScreen = true;
  StartMenu::playAsGuest = true;
  Open();
  EXPECT_EQ(Register::Game, GC::VELMORA);
  EXPECT_EQ(Register::GuestName, "Guest");
  EXPECT_FALSE(Register::RegisterScreen);
  EXPECT_TRUE(StartMenu::playAsGuest) << "once a guest, always a guest in this run";
  EXPECT_FALSE(Shown(GC::REGISTER_CANVAS_PLAY_AS_GUEST));
  EXPECT_FALSE(Shown(GC::REGISTER_CANVAS_DEFAULT_IMAGES));
  EXPECT_FALSE(Shown(GC::REGISTER_EXIT_CANVAS));
  EXPECT_EQ(GuestPicture(), "avatars/avatar01");
}

// Follows the shortest guest path: open the panel, enter nothing, continue. The defaults, the name
// "Guest" and the first picture, must reach the start menu.
TEST_F(RegisterTest, AGuestWithoutANameEntersTheStartMenuAsGuest) {
  Open();
  ASSERT_TRUE(app.Tap(GC::REGISTER_PLAY_AS_GUEST_BUTTON));
  EXPECT_TRUE(StartMenu::playAsGuest);
  EXPECT_TRUE(Shown(GC::REGISTER_CANVAS_PLAY_AS_GUEST));
  // The main screen is covered: none of its controls take a tap.
  for (const std::string& covered : {GC::REGISTER_PLAY_AS_GUEST_BUTTON, GC::REGISTER_EXIT_BUTTON,
                                     GC::REGISTER_LOGIN_BUTTON, GC::REGISTER_NAME, GC::REGISTER_COUNTRY_NAME})
    EXPECT_FALSE(app.Reaches(covered)) << covered;
  // Continue is what fills guestImage and sets RegisterScreen; the name stays at its default
  // because the field is empty.
  ASSERT_TRUE(app.Tap(GC::REGISTER_CANVAS_PLAY_AS_GUEST_CONTINUE_BUTTON));
  EXPECT_EQ(Register::GuestName, "Guest");
  EXPECT_TRUE(Register::RegisterScreen);
  EXPECT_EQ(Register::guestImage.texture, "avatars/avatar01");
  // The tap only requests the next scene. The request can be seen as pending here, and the change
  // itself happens in the frames that follow.
  EXPECT_EQ(app.engine().pendingScene(), GC::STARTMENU_SCENE);
  app.Frames(2);
  EXPECT_EQ(app.engine().activeScene(), GC::STARTMENU_SCENE);
  EXPECT_TRUE(app.Draw().Shows("Guest"));
  EXPECT_EQ(app.prefs().HasKey("playerName"), false) << "nothing of the guest is stored";
}

// The guest panel and the picture panel replace each other, so each step checks that one is shown
// and the other is not.
TEST_F(RegisterTest, ATypedNameAndAChosenPictureGoWithTheGuest) {
  Open();
  ASSERT_TRUE(app.Tap(GC::REGISTER_PLAY_AS_GUEST_BUTTON));
  Type(GC::REGISTER_GUEST_NAME_TEXT, "Mira");
  ASSERT_TRUE(app.Tap(GC::REGISTER_GUEST_IMAGE_FRAME));
  EXPECT_FALSE(Shown(GC::REGISTER_CANVAS_PLAY_AS_GUEST));
  EXPECT_TRUE(Shown(GC::REGISTER_CANVAS_DEFAULT_IMAGES));
  // Picking a picture also closes the picture panel, without a tap on its back button.
  ASSERT_TRUE(app.Tap("defaultPic07"));
  EXPECT_EQ(GuestPicture(), "avatars/avatar07");
  EXPECT_TRUE(Shown(GC::REGISTER_CANVAS_PLAY_AS_GUEST));
  EXPECT_FALSE(Shown(GC::REGISTER_CANVAS_DEFAULT_IMAGES));
  // Looking again and leaving with the back button keeps picture 7.
  ASSERT_TRUE(app.Tap(GC::REGISTER_GUEST_IMAGE_FRAME));
  ASSERT_TRUE(app.Tap(GC::REGISTER_DEFAULT_PICTURES_CANVAS_BACK_BUTTON));
  EXPECT_EQ(GuestPicture(), "avatars/avatar07");
  EXPECT_TRUE(Shown(GC::REGISTER_CANVAS_PLAY_AS_GUEST));
  // The typed name and the chosen picture are carried across the scene change in Register's
  // statics, which is why they are checked before the frames that load the start menu.
  ASSERT_TRUE(app.Tap(GC::REGISTER_CANVAS_PLAY_AS_GUEST_CONTINUE_BUTTON));
  EXPECT_EQ(Register::GuestName, "Mira");
  EXPECT_EQ(Register::guestImage.texture, "avatars/avatar07");
  app.Frames(2);
  ASSERT_EQ(app.engine().activeScene(), GC::STARTMENU_SCENE);
  EXPECT_TRUE(app.Draw().Shows("Mira"));
}

// Button index i belongs to picture i + 1 with two digits: index 0 gives avatar01 and index 11
// gives avatar12.
TEST_F(RegisterTest, EachDefaultPictureButtonGivesItsOwnPicture) {
  Open();
  ASSERT_TRUE(app.Tap(GC::REGISTER_PLAY_AS_GUEST_BUTTON));
  for (int i = 0; i < 12; ++i) {
    // Each pick returns to the guest panel, so the picture panel has to be opened again in every
    // round.
    ASSERT_TRUE(app.Tap(GC::REGISTER_GUEST_IMAGE_FRAME));
    ASSERT_TRUE(app.Tap(GC::DEFAULT_PICS[static_cast<size_t>(i)]));
    // The longest result needs 17 bytes: 14 for "avatars/avatar", two digits and the closing zero.
    char expected[32];
    std::snprintf(expected, sizeof expected, "avatars/avatar%02d", i + 1);
    EXPECT_EQ(GuestPicture(), expected) << GC::DEFAULT_PICS[static_cast<size_t>(i)];
  }
}

// Going back hides the guest panel without clearing it, so the name and picture are still there
// when it is opened again.
TEST_F(RegisterTest, BackFromTheGuestPanelKeepsWhatWasEntered) {
  Open();
  ASSERT_TRUE(app.Tap(GC::REGISTER_PLAY_AS_GUEST_BUTTON));
  Type(GC::REGISTER_GUEST_NAME_TEXT, "Ode");
  ASSERT_TRUE(app.Tap(GC::REGISTER_GUEST_IMAGE_FRAME));
  ASSERT_TRUE(app.Tap("defaultPic03"));
  ASSERT_TRUE(app.Tap(GC::REGISTER_CANVAS_PLAY_AS_GUEST_BACK_BUTTON));
  EXPECT_FALSE(Shown(GC::REGISTER_CANVAS_PLAY_AS_GUEST));
  // Stepping back does not undo the choice to be a guest; the flag stays as the first tap set it.
  EXPECT_TRUE(StartMenu::playAsGuest);
  EXPECT_TRUE(app.engine().Tappable(Get(GC::REGISTER_EXIT_BUTTON))) << "the main screen takes taps again";
  ASSERT_TRUE(app.Tap(GC::REGISTER_PLAY_AS_GUEST_BUTTON));
  EXPECT_EQ(Field(GC::REGISTER_GUEST_NAME_TEXT).text, "Ode");
  EXPECT_EQ(GuestPicture(), "avatars/avatar03");
}

// Walks through the scene's controls and checks after each tap whether the click sound started.
TEST_F(RegisterTest, ClickSoundsFollowTheControls) {
  Open();
  struct Step {
    std::string control;
    bool clicks;
  };
  // The order matters: each step leaves the scene in a state where the next control can take a
  // tap. The No button, for example, can be tapped only after the exit button has opened its
  // dialog.
  const std::vector<Step> steps = {
      {GC::PASSWORD_EYE, false},
      {GC::REGISTER_PLAY_AS_GUEST_BUTTON, true},
      {GC::REGISTER_GUEST_IMAGE_FRAME, true},
      {"defaultPic05", false},
      {GC::REGISTER_GUEST_IMAGE_FRAME, true},
      {GC::REGISTER_DEFAULT_PICTURES_CANVAS_BACK_BUTTON, true},
      {GC::REGISTER_CANVAS_PLAY_AS_GUEST_BACK_BUTTON, true},
      {register_layout::kMoreGameButtons[0], false},
      {GC::REGISTER_EXIT_BUTTON, true},
      {GC::REGISTER_EXIT_CANVAS_NO_BUTTON, true},
      {GC::REGISTER_EXIT_BUTTON, true},
      {GC::REGISTER_EXIT_CANVAS_YES_BUTTON, false},
  };
  // A running total, compared after each step, so a wrong click is reported at the control that
  // caused it. The table adds up to eight clicks, the last one from the second tap on the exit
  // button.
  int clicks = 0;
  for (const Step& s : steps) {
    ASSERT_TRUE(app.Tap(s.control)) << s.control;
    clicks += s.clicks ? 1 : 0;
    EXPECT_EQ(app.audio().startsOf("click"), clicks) << s.control;
  }
}

// Goes through the dialog twice, once answered with No and once with Yes, because No must leave
// the app running and the dialog usable again.
TEST_F(RegisterTest, TheExitDialogOpensFromItsButtonAndQuitsOnYes) {
  Open();
  ASSERT_TRUE(app.Tap(GC::REGISTER_EXIT_BUTTON));
  EXPECT_TRUE(Shown(GC::REGISTER_EXIT_CANVAS));
  EXPECT_FALSE(app.Reaches(GC::REGISTER_PLAY_AS_GUEST_BUTTON));
  EXPECT_TRUE(app.Draw().Shows("Leave Velmora?"));
  ASSERT_TRUE(app.Tap(GC::REGISTER_EXIT_CANVAS_NO_BUTTON));
  EXPECT_FALSE(Shown(GC::REGISTER_EXIT_CANVAS));
  EXPECT_FALSE(app.device().quitRequested);
  ASSERT_TRUE(app.Tap(GC::REGISTER_EXIT_BUTTON));
  ASSERT_TRUE(app.Tap(GC::REGISTER_EXIT_CANVAS_YES_BUTTON));
  // The headless device records the request to quit, so the test goes on running and can read it.
  EXPECT_TRUE(app.device().quitRequested);
}

// The back key works as a switch for the exit dialog, and it must agree with the dialog's own
// buttons about whether the dialog is open.
TEST_F(RegisterTest, TheBackKeyOpensTheExitDialogAndASecondPressClosesIt) {
  Open();
  // The controller sits on the manager element. Its isExitCanvasEnabled flag has to match the
  // canvas on the screen after each way of opening or closing.
  auto* controller = app.engine().Get(register_layout::kManager).Get<Register>();
  BackKey();
  EXPECT_TRUE(Shown(GC::REGISTER_EXIT_CANVAS));
  EXPECT_TRUE(controller->isExitCanvasEnabled);
  EXPECT_FALSE(app.Reaches(GC::REGISTER_PLAY_AS_GUEST_BUTTON));
  BackKey();  // the dialog is up already: the back key takes it away again, as No does
  EXPECT_FALSE(Shown(GC::REGISTER_EXIT_CANVAS));
  EXPECT_FALSE(controller->isExitCanvasEnabled);
  EXPECT_TRUE(app.Tap(GC::REGISTER_PLAY_AS_GUEST_BUTTON)) << "the main screen takes taps again";
  ASSERT_TRUE(app.Tap(GC::REGISTER_CANVAS_PLAY_AS_GUEST_BACK_BUTTON));
  // Opened by its button, the dialog goes the same way.
  ASSERT_TRUE(app.Tap(GC::REGISTER_EXIT_BUTTON));
  ASSERT_TRUE(Shown(GC::REGISTER_EXIT_CANVAS));
  BackKey();
  EXPECT_FALSE(Shown(GC::REGISTER_EXIT_CANVAS));
  // The press before this one closed a dialog opened by its button. That this press opens it again
  // shows the switch was left in its closed state.
  BackKey();
  EXPECT_TRUE(Shown(GC::REGISTER_EXIT_CANVAS));
  ASSERT_TRUE(app.Tap(GC::REGISTER_EXIT_CANVAS_NO_BUTTON));
  EXPECT_FALSE(controller->isExitCanvasEnabled);
  EXPECT_FALSE(Shown(GC::REGISTER_EXIT_CANVAS));
  EXPECT_FALSE(app.device().quitRequested);
}

// One press goes back one level: from the pictures to the guest panel, then from there to the main
// screen.
TEST_F(RegisterTest, TheBackKeyLeavesTheGuestPanelsTheWayTheirBackButtonsDo) {
  Open();
  ASSERT_TRUE(app.Tap(GC::REGISTER_PLAY_AS_GUEST_BUTTON));
  ASSERT_TRUE(app.Tap(GC::REGISTER_GUEST_IMAGE_FRAME));
  BackKey();
  EXPECT_FALSE(Shown(GC::REGISTER_CANVAS_DEFAULT_IMAGES));
  EXPECT_TRUE(Shown(GC::REGISTER_CANVAS_PLAY_AS_GUEST));
  BackKey();
  EXPECT_FALSE(Shown(GC::REGISTER_CANVAS_PLAY_AS_GUEST));
  // The press that closes the guest panel must not open the exit dialog as well.
  EXPECT_FALSE(Shown(GC::REGISTER_EXIT_CANVAS));
  EXPECT_TRUE(app.Tap(GC::REGISTER_LOGIN_BUTTON)) << "the main screen takes taps again";
}

// The field, the eye icon and the controller's passwordEye_spriteCheck change together: 0 goes
// with stars and eye_off, 1 with plain text and eye.
TEST_F(RegisterTest, ThePasswordEyeShowsAndMasksThePassword) {
  Open();
  Type(GC::REGISTER_PASSWORD_OBJECT, "s3cret");
  // The scene is not loaded again in this test, so these references stay valid to its end.
  InputField& password = Field(GC::REGISTER_PASSWORD_OBJECT);
  Image& eye = *Get(GC::PASSWORD_EYE).Get<Image>();
  auto* controller = app.engine().Get(register_layout::kManager).Get<Register>();
  EXPECT_EQ(password.DisplayText(), "******");
  EXPECT_EQ(eye.sprite.texture, "icons/eye_off");
  ASSERT_TRUE(app.Tap(GC::PASSWORD_EYE));
  EXPECT_EQ(password.DisplayText(), "s3cret");
  EXPECT_EQ(eye.sprite.texture, "icons/eye");
  EXPECT_EQ(controller->passwordEye_spriteCheck, 1);
  EXPECT_TRUE(Get(GC::REGISTER_PASSWORD_OBJECT).activeInHierarchy());
  ASSERT_TRUE(app.Tap(GC::PASSWORD_EYE));
  EXPECT_EQ(password.DisplayText(), "******");
  EXPECT_EQ(eye.sprite.texture, "icons/eye_off");
  EXPECT_EQ(controller->passwordEye_spriteCheck, 0);
  // Any other state leaves the field as it is.
  controller->passwordEye_spriteCheck = 7;
  ASSERT_TRUE(app.Tap(GC::PASSWORD_EYE));
  EXPECT_EQ(password.DisplayText(), "******");
  EXPECT_EQ(controller->passwordEye_spriteCheck, 7);
  // Typing and showing the password must leave no trace in either store, neither the preferences
  // nor the credentials.
  EXPECT_FALSE(app.prefs().HasKey("velmoraPassword"));
  EXPECT_EQ(app.credentials().Load("velmoraPassword"), "");
}

// Works with and without a country list, so it also covers a machine on which the catalog is
// empty.
TEST_F(RegisterTest, TheCountryChoiceOffersEveryCountryWithItsFlag) {
  Open();
  auto& dropdown = *Get(GC::REGISTER_COUNTRY_NAME).Get<Dropdown>();
  const std::vector<Country>& countries = CountryCatalog::Shared();
  // The sizes must agree before the loop uses one index for both lists.
  ASSERT_EQ(dropdown.options.size(), countries.size());
  for (size_t i = 0; i < countries.size(); ++i) {
    EXPECT_EQ(dropdown.options[i].text, countries[i].name);
    EXPECT_EQ(dropdown.options[i].image.texture, Database::LoadCountryImage(countries[i].name).texture);
  }
  // The hint stands in for the choice: it is shown exactly when there is no country to offer.
  EXPECT_EQ(Shown(register_layout::kCountryHint), countries.empty());
  if (countries.empty()) return;
  // Opening, paging and picking work; the choice is not stored anywhere.
  ASSERT_TRUE(app.Tap(GC::REGISTER_COUNTRY_NAME));
  EXPECT_TRUE(dropdown.open());
  // The row is picked relative to the first visible one, so the selection is made from the
  // scrolled position and not from the top of the list.
  dropdown.ScrollBy(20);
  dropdown.Select(dropdown.firstVisibleRow() + 1);
  EXPECT_FALSE(dropdown.open());
  EXPECT_TRUE(app.Draw().Shows(dropdown.options[static_cast<size_t>(dropdown.value)].text));
  EXPECT_FALSE(app.prefs().HasKey("countryName"));
}

// Opens the list while the banner is showing and checks that its texts and its rows end above the
// banner.
TEST_F(RegisterTest, TheOpenCountryListFindsByTypingAndStaysClearOfTheBanner) {
  const std::vector<Country>& countries = CountryCatalog::Shared();
  if (countries.empty()) GTEST_SKIP() << "no country list on this machine";
  // The network is on before the scene opens, so that the adverts can start with it.
  app.device().network = true;  // the banner advert shows
  Open();
  app.Seconds(1);
  AdsController::Instance()->Show_SmallBanner();
  app.Seconds(1);
  ASSERT_TRUE(app.ads().bannerShowing());
  auto& dropdown = *Get(GC::REGISTER_COUNTRY_NAME).Get<Dropdown>();
  ASSERT_TRUE(app.Tap(GC::REGISTER_COUNTRY_NAME));
  ASSERT_TRUE(dropdown.open());
  // Typing while the list is open moves the selection to the match but leaves the list open; Enter
  // closes it further down.
  app.engine().TextInput("ger");
  EXPECT_EQ(dropdown.options[static_cast<size_t>(dropdown.value)].text, "Germany");
  // Everything the open list draws (its box, rows and the hint at its foot) ends above the
  // banner's strip.
  const float bannerTop = kCanvasHeight - HouseAds::kBannerHeight;
  // Canvas y grows downwards, so a text's lower edge is its centre plus half its height, and
  // staying clear means being at most bannerTop.
  const DrawList& frame = app.Draw();
  // Without this flag the loop would also pass if the hint were not drawn at all.
  bool sawHint = false;
  for (const DrawCommand& c : frame.commands) {
    if (c.kind != DrawCommand::Kind::Text) continue;
    if (c.utf8.find("more below") != std::string::npos) {
      sawHint = true;
      EXPECT_LE(c.where.center.y + c.where.size.y / 2, bannerTop) << "the hint overlaps the banner";
    }
    // The name may be drawn more than once, in the box and in its row, and each one drawn has to
    // stay clear.
    if (c.utf8 == "Germany") {
      EXPECT_LE(c.where.center.y + c.where.size.y / 2, bannerTop);
    }
  }
  EXPECT_TRUE(sawHint);
  Element& box = Get(GC::REGISTER_COUNTRY_NAME);
  // The list is measured from local y of minus half the box's height, turned into canvas
  // coordinates, the same ones bannerTop uses.
  const float listTop = Engine::SceneToCanvas(box.LocalToWorld().Apply({0, -box.size.y / 2})).y;
  // The rows alone are not enough: 0.6 of a row is added for what is drawn below them. Four rows,
  // for example, need 4.6 row heights above the banner.
  EXPECT_LE(listTop + (dropdown.RowsShown() + 0.6f) * dropdown.rowHeight, bannerTop);
  EXPECT_GE(dropdown.RowsShown(), 4) << "the list still shows a useful number of rows";
  app.engine().PressKey(Key::Enter);
  EXPECT_FALSE(dropdown.open());
  EXPECT_TRUE(app.Draw().Shows("Germany"));
}

// Goes to the log-in scene twice and returns once by its button and once by the back key.
TEST_F(RegisterTest, TheLogInLinkLeadsToTheLogInSceneAndBack) {
  Open();
  ASSERT_TRUE(app.Tap(GC::REGISTER_LOGIN_BUTTON));
  // The canvas goes away with the tap itself, while the Register scene is still the active one.
  EXPECT_FALSE(Shown(GC::REGISTER_CHECK_LOGIN_STATUS_CANVAS));
  EXPECT_EQ(app.audio().startsOf("click"), 1);
  app.Frames(1);
  ASSERT_EQ(app.engine().activeScene(), GC::LOGIN_SCENE);
  EXPECT_TRUE(app.Draw().Shows("Welcome back!"));
  ASSERT_TRUE(app.Tap(login_layout::kBackButton));
  app.Frames(1);
  EXPECT_EQ(app.engine().activeScene(), GC::REGISTER_SCENE);
  // Coming back loads the scene anew, so the canvas hidden by the tap is shown again.
  EXPECT_TRUE(Shown(GC::REGISTER_CHECK_LOGIN_STATUS_CANVAS));
  // The back key leads back as well.
  ASSERT_TRUE(app.Tap(GC::REGISTER_LOGIN_BUTTON));
  app.Frames(1);
  ASSERT_EQ(app.engine().activeScene(), GC::LOGIN_SCENE);
  BackKey();
  // BackKey runs one frame of its own; this second one leaves room for the requested scene change.
  app.Frames(1);
  EXPECT_EQ(app.engine().activeScene(), GC::REGISTER_SCENE);
}

// The pages open outside the app, so the scene stays and the three buttons can be tapped in a row.
// The device lists the addresses in the order of the taps.
TEST_F(RegisterTest, TheCrossPromotionButtonsOpenTheThreeStorePages) {
  Open();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Tap(register_layout::kMoreGameButtons[i]));
  EXPECT_EQ(app.device().openedUrls,
            (std::vector<std::string>{StorePages::CrossPromoted(0), StorePages::CrossPromoted(1),
                                      StorePages::CrossPromoted(2)}));
  // Guards the comparison above, which would also hold if the addresses were empty on both sides.
  for (const std::string& url : app.device().openedUrls) EXPECT_FALSE(url.empty());
  EXPECT_EQ(app.engine().activeScene(), GC::REGISTER_SCENE);
}

// ---- Short notices, sharing and store pages

class NoticesTest : public ::testing::Test {
 protected:
  // Neither a scene nor Database is set up here: notices, sharing and store pages are given the
  // engine directly.
  NoticesTest() { ResetProcessWideState(); }
  ~NoticesTest() override { ResetProcessWideState(); }
  HeadlessApp app;
};

// Samples the screen shortly before and after each expected change: the first notice fills about
// seconds 0 to 2, the second about 2 to 4.
TEST_F(NoticesTest, NoticesShowNearTheBottomForAboutTwoSecondsOneAfterAnother) {
  // The first notice shows at once with its sound, the second waits in line, and the empty text
  // adds no notice.
  ShowToast::MyShowToastMethod(app.engine(), "Login first to play Online!");
  ShowToast::MyShowToastMethod(app.engine(), "Second");
  ShowToast::MyShowToastMethod(app.engine(), "");
  EXPECT_EQ(app.audio().startsOf("toast"), 1) << "a notice that waits comes in silently";
  struct Sample {
    float at;
    const char* shown;  // nullptr: no notice
  };
  // Holds the time already reached, so that each pass advances by the difference. Going from 1.9
  // to 2.1 runs 0.2 seconds.
  float now = 0;
  for (Sample s : {Sample{0.1f, "Login first to play Online!"}, Sample{1.9f, "Login first to play Online!"},
                   Sample{2.1f, "Second"}, Sample{3.9f, "Second"}, Sample{4.2f, nullptr}}) {
    app.Seconds(s.at - now);
    now = s.at;
    // No scene is loaded, so a notice is the only text that can be drawn, and counting the texts
    // tells whether one is up.
    std::vector<std::string> texts = app.Draw().Texts();
    EXPECT_EQ(texts.size(), s.shown ? 1u : 0u) << "at " << s.at;
    if (s.shown && !texts.empty()) {
      EXPECT_EQ(texts[0], s.shown) << "at " << s.at;
    }
  }
  Register::isSoundPlaying = false;
  ShowToast::MyShowToastMethod(app.engine(), "Quiet");
  EXPECT_EQ(app.audio().startsOf("toast"), 1);
}

// On the headless platform sharing ends on the clipboard, with the subject and the body joined by
// a line break and a notice to tell the player.
TEST_F(NoticesTest, SharingPutsSubjectAndBodyOnTheClipboardAndSaysSo) {
  ShareSheet::Share(app.engine(), "Get Velmora Now for free! and play with you friends", "Actual text (Link)");
  EXPECT_EQ(app.device().clipboard, "Get Velmora Now for free! and play with you friends\nActual text (Link)");
  app.Frames(1);
  EXPECT_FALSE(app.engine().currentToast().empty());
}

// Compares with the settings file as it is read now, so changing an address there needs no change
// here.
TEST_F(NoticesTest, StorePagesAreTheShippedSettingsOpenedInTheBrowser) {
  std::string text;
  ASSERT_TRUE(SettingsFile::Read("store_pages.ini", &text));
  auto shipped = SettingsFile::Parse(text);
  EXPECT_EQ(StorePages::AppPage(), shipped["appPage"]);
  EXPECT_EQ(StorePages::DeveloperPage(), shipped["developerPage"]);
  // The index counts from 0 and the keys from 1: CrossPromoted(0) is the value of crossPromoted1.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(StorePages::CrossPromoted(i), shipped["crossPromoted" + std::to_string(i + 1)]);
  // An index outside 0 to 2, on either side, gives an empty address instead of failing.
  EXPECT_EQ(StorePages::CrossPromoted(3), "");
  EXPECT_EQ(StorePages::CrossPromoted(-1), "");
  StorePages::Open(app.engine(), StorePages::AppPage());
  // Opening an empty address does nothing, so the device's list still holds one entry.
  StorePages::Open(app.engine(), "");
  EXPECT_EQ(app.device().openedUrls, std::vector<std::string>{StorePages::AppPage()});
}

// Covers spaces around keys and values, both kinds of line ending and the lines that have to be
// passed over.
TEST(SettingsFileTest, KeyValueLinesWithCommentsAndSpaces) {
  auto v =
      SettingsFile::Parse("# comment\n  a = 1 \n\nb=two words\r\nno equals sign\n=nokey\nurl = https://x.test/#frag\n");
  // Three of the lines count: a, b and url. The comment, the blank line, the line without an
  // equals sign and the one without a key are dropped. The # inside the address does not start a
  // comment.
  EXPECT_EQ(v.size(), 3u);
  EXPECT_EQ(v["a"], "1");
  EXPECT_EQ(v["b"], "two words");
  EXPECT_EQ(v["url"], "https://x.test/#frag");
}

}  // namespace
}  // namespace velmora

// The account screens without a game service to talk to: who counts as signed in, the way from
// the splash for a kept session, the forms' own checks before anything is sent, and the log-in
// screen's ways to a new account, in as a guest and to a forgotten password. The answers of the
// real service are covered by the tests in tests/online/.
#include <gtest/gtest.h>

#include "frontend/login_layout.h"
#include "frontend/online_account.h"
#include "frontend/register.h"
#include "frontend/scene_table.h"
#include "frontend/service_rewards.h"
#include "frontend/splash_screen.h"
#include "frontend/start_menu.h"
#include "platform/headless/headless.h"
#include "platform/ui.h"
#include "services/ads_controller.h"
#include "services/database.h"
#include "services/game_constants.h"
#include "services/rewards.h"

namespace velmora {
namespace {

using GC = GameConstants;

class AccountScreensTest : public ::testing::Test {
 protected:
  AccountScreensTest() {
    ResetProcessWideState();
    Database::Attach(&app.prefs(), &app.credentials());
    RegisterScenes(app.engine());
  }
  ~AccountScreensTest() override {
    Database::Attach(nullptr, nullptr);
    ResetProcessWideState();
    AdsController::ResetInstance();
  }
  // What an earlier run that signed in leaves on the device.
  void KeepSession(const std::string& id, const std::string& name, int32_t coins) {
    Database::SetSessionToken("session-of-" + id);
    Database::SetAccountId(id);
    Database::setPlayerDataInLocalDatabase(name, "Chile", coins, id);
  }
  void Open(const std::string& scene) {
    app.engine().LoadSceneNow(scene);
    app.Frames(1);
  }
  bool Shown(const std::string& name) {
    Element* e = app.engine().Find(name);
    return e && e->activeInHierarchy();
  }
  std::string TextOf(const std::string& name) {
    Element& e = app.engine().Get(name);
    if (auto* t = e.Get<Text>()) return t->text;
    return e.Get<InputField>()->text;
  }
  void Type(const std::string& field, const std::string& text) {
    ASSERT_TRUE(app.Tap(field)) << field;
    app.engine().Get(field).Get<InputField>()->text.clear();
    app.engine().TextInput(text);
    app.engine().Focus(nullptr);
  }
  void Tap(const std::string& name) { ASSERT_TRUE(app.Tap(name)) << name << " did not take the tap"; }
  bool Accepts(const std::string& button) { return app.engine().Get(button).Get<Button>()->interactable; }
  std::string LastNotice() { return app.engine().toasts().empty() ? "" : app.engine().toasts().back(); }
  HeadlessApp app;
};

TEST_F(AccountScreensTest, AStartMenuOpenedDirectlyIsAGuestsUnlessASessionIsKept) {
  // Nothing kept: the guest view, as the app opens the menu straight from its command line.
  OnlineAccount::Restore();
  OpenSceneDirectly(app.engine(), GC::STARTMENU_SCENE);
  app.Frames(1);
  EXPECT_TRUE(StartMenu::playAsGuest);
  EXPECT_TRUE(Shown(GC::START_MENU_GUEST_TEXT));
  EXPECT_FALSE(Shown(GC::START_MENU_NO_OF_COINS));
  EXPECT_FALSE(Accepts(GC::LOG_OUT_BUTTON));
  EXPECT_TRUE(Accepts(GC::SETTINGS_CANVAS_REGISTER_ACCOUNT_BUTTON));
  EXPECT_EQ(Rewards::service, nullptr);

  // A kept session: signed in with what the device knows of the account, under its prefix.
  KeepSession("acc42", "Rosa", 6150);
  OnlineAccount::Restore();
  EXPECT_EQ(Register::userId, "acc42");
  Open(GC::STARTMENU_SCENE);
  EXPECT_FALSE(StartMenu::playAsGuest);
  EXPECT_FALSE(Shown(GC::START_MENU_GUEST_TEXT));
  EXPECT_EQ(TextOf(GC::START_MENU_DISPLAY_NAME), "Rosa");
  EXPECT_EQ(TextOf(GC::START_MENU_NO_OF_COINS), "6150");
  EXPECT_EQ(TextOf(GC::START_MENU_COUNTRY_NAME), "Chile");
  EXPECT_TRUE(Accepts(GC::LOG_OUT_BUTTON));
  EXPECT_FALSE(Accepts(GC::SETTINGS_CANVAS_REGISTER_ACCOUNT_BUTTON)) << "one account at a time";
  EXPECT_EQ(Rewards::service, static_cast<IRewards*>(&OnlineAccount::rewards())) << "the rewards are the service's";
  EXPECT_EQ(Database::GetPlayerCoins(""), 5000) << "the guest's own balance is another";

  // Half a session (a token without its account, or the reverse) is none: a guest again.
  for (bool tokenLeft : {true, false}) {
    SCOPED_TRACE(tokenLeft ? "token without account" : "account without token");
    ResetProcessWideState();
    Database::Attach(&app.prefs(), &app.credentials());
    StartMenu::playAsGuest = false;  // whatever an earlier screen left
    Database::SetSessionToken(tokenLeft ? "session-of-acc42" : "");
    Database::SetAccountId(tokenLeft ? "" : "acc42");
    EXPECT_FALSE(OnlineAccount::Restore());
    EXPECT_TRUE(StartMenu::playAsGuest);
    Open(GC::STARTMENU_SCENE);
    EXPECT_TRUE(Shown(GC::START_MENU_GUEST_TEXT));
    EXPECT_FALSE(Accepts(GC::LOG_OUT_BUTTON));
  }
}

TEST_F(AccountScreensTest, TheSplashLeadsAKeptSessionToTheStartMenuAndEveryoneElseToTheOnboarding) {
  struct Case {
    bool kept;
    const std::string& scene;
  };
  for (const Case& c : {Case{false, GC::REGISTER_SCENE}, Case{true, GC::STARTMENU_SCENE}}) {
    SCOPED_TRACE(c.kept ? "kept session" : "nothing kept");
    ResetProcessWideState();
    HeadlessApp run;
    Database::Attach(&run.prefs(), &run.credentials());
    RegisterScenes(run.engine());
    if (c.kept) KeepSession("acc7", "Ana", 5000);
    OnlineAccount::Restore();
    run.engine().LoadSceneNow(kSplashScene);
    // The service cannot be reached (no address): the kept session goes on, signed in.
    run.Seconds(SplashScreen::kHandOverSeconds - 0.1f);
    EXPECT_EQ(run.engine().activeScene(), kSplashScene) << "the logo shows its full time";
    run.Seconds(0.3f);
    EXPECT_EQ(run.engine().activeScene(), c.scene);
    EXPECT_EQ(StartMenu::playAsGuest, !c.kept);
    Database::Attach(&app.prefs(), &app.credentials());
  }
}

TEST_F(AccountScreensTest, TheFormsCheckTheirFieldsBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    const char* notice;
  };
  for (const Case& c : {Case{"", "rosa", "longenough", "Please enter your name."},
                        Case{"Rosa", "", "longenough", "Please choose a user name."},
                        Case{"Rosa", "ro", "longenough", "A user name has 3 to 24 letters, digits, dots, dashes or underscores."},
                        Case{"Rosa", "ro sa", "longenough", "A user name has 3 to 24 letters, digits, dots, dashes or underscores."},
                        Case{"Rosa", "rosa", "", "Please enter a password."},
                        Case{"Rosa", "rosa", "seven77", "The password needs at least 8 characters."},
                        // Eight characters of two bytes each are eight characters.
                        Case{"Rosa", "rosa", "ééééééé", "The password needs at least 8 characters."}}) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.user + "/" + c.password);
    Open(GC::REGISTER_SCENE);
    Type(GC::REGISTER_NAME, c.name);
    Type(GC::REGISTER_USER_NAME, c.user);
    Type(GC::REGISTER_PASSWORD_OBJECT, c.password);
    Tap(GC::REGISTER_BUTTON);
    EXPECT_EQ(LastNotice(), c.notice);
    EXPECT_EQ(app.game().outstanding(), 0u) << "nothing went to the service";
    app.Frames(2);
    EXPECT_EQ(app.engine().activeScene(), GC::REGISTER_SCENE);
  }
  // A form that passes goes to the service; without one, the notice says so and the form stays.
  Open(GC::REGISTER_SCENE);
  Type(GC::REGISTER_NAME, "Rosa");
  Type(GC::REGISTER_USER_NAME, "rosa");
  Type(GC::REGISTER_PASSWORD_OBJECT, "éééééééé");
  Tap(GC::REGISTER_BUTTON);
  app.Frames(2);
  EXPECT_EQ(LastNotice(), kNoConnectionNotice);
  EXPECT_EQ(app.engine().activeScene(), GC::REGISTER_SCENE);
  EXPECT_TRUE(StartMenu::playAsGuest);
  EXPECT_EQ(Database::GetSessionToken(), "");
  EXPECT_EQ(TextOf(GC::REGISTER_PASSWORD_OBJECT), "éééééééé") << "nothing typed is lost";
  EXPECT_TRUE(Accepts(GC::REGISTER_BUTTON)) << "the button takes the next try";
}

TEST_F(AccountScreensTest, TheLogInScreenLeadsToANewAccountInAsAGuestAndToAForgottenPassword) {
  Database::SetUserName("rosa");
  Open(GC::LOGIN_SCENE);
  EXPECT_EQ(TextOf(GC::LOGIN_USERNAME), "rosa") << "the last user name is offered";
  // An empty password is refused here.
  Tap(GC::LOGIN_BUTTON);
  EXPECT_EQ(LastNotice(), "Please enter your user name and password.");
  EXPECT_EQ(app.game().outstanding(), 0u);

  // The eye shows the password and hides it again.
  Type(GC::LOGIN_PASSWORD_OBJECT, "secret123");
  auto& field = *app.engine().Get(GC::LOGIN_PASSWORD_OBJECT).Get<InputField>();
  EXPECT_NE(field.DisplayText(), "secret123") << "masked at first";
  Tap(GC::LOGIN_PASSWORD_EYE);
  EXPECT_EQ(field.DisplayText(), "secret123");
  Tap(GC::LOGIN_PASSWORD_EYE);
  EXPECT_NE(field.DisplayText(), "secret123");

  // Forgotten password: the dialog takes the typed user name; a bad one is refused; then the
  // token dialog, whose back button returns to the first; the back key closes them in turn.
  Tap(GC::FORGET_PASSWORD);
  EXPECT_TRUE(Shown(GC::CANVAS_FORGET_PASSWORD));
  EXPECT_EQ(TextOf(GC::FORGET_PASSWORD_USER_NAME), "rosa");
  EXPECT_FALSE(app.Tap(GC::LOGIN_BUTTON)) << "the form behind takes no taps";
  Type(GC::FORGET_PASSWORD_USER_NAME, "r");
  Tap(GC::CANVAS_FORGET_PASSWORD_CONTINUE_BUTTON);
  EXPECT_EQ(LastNotice(), "A user name has 3 to 24 letters, digits, dots, dashes or underscores.");
  EXPECT_FALSE(Shown(GC::CANVAS_RESET_PASSWORD));
  Type(GC::FORGET_PASSWORD_USER_NAME, "rosa");
  Tap(GC::CANVAS_FORGET_PASSWORD_CONTINUE_BUTTON);
  EXPECT_TRUE(Shown(GC::CANVAS_RESET_PASSWORD));
  EXPECT_FALSE(Shown(GC::CANVAS_FORGET_PASSWORD));
  Tap(GC::CANVAS_RESET_PASSWORD_CONTINUE_BUTTON);
  EXPECT_EQ(LastNotice(), "Please enter the reset token.");
  Type(GC::CANVAS_RESET_PASSWORD_TOKEN, "tok");
  Type(GC::CANVAS_RESET_PASSWORD_NEW_PASSWORD, "short");
  Tap(GC::CANVAS_RESET_PASSWORD_CONTINUE_BUTTON);
  EXPECT_EQ(LastNotice(), "The password needs at least 8 characters.");
  EXPECT_EQ(app.game().outstanding(), 0u);
  Tap(GC::CANVAS_RESET_PASSWORD_BACK_BUTTON);
  EXPECT_TRUE(Shown(GC::CANVAS_FORGET_PASSWORD));
  app.engine().PressKey(Key::Back);
  app.Frames(1);
  EXPECT_FALSE(Shown(GC::CANVAS_FORGET_PASSWORD));
  EXPECT_EQ(app.engine().activeScene(), GC::LOGIN_SCENE);

  // In as a guest from here: name and picture as on the onboarding screen.
  Tap(GC::LOGIN_PLAY_AS_GUEST_BUTTON);
  EXPECT_TRUE(Shown(GC::LOGIN_CANVAS_PLAY_AS_GUEST));
  Tap(GC::LOGIN_GUEST_IMAGE_FRAME);
  EXPECT_TRUE(Shown(GC::LOGIN_CANVAS_DEFAULT_IMAGES));
  Tap(GC::LOGIN_DEFAULT_PICS[6]);
  EXPECT_TRUE(Shown(GC::LOGIN_CANVAS_PLAY_AS_GUEST));
  Type(GC::LOGIN_GUEST_NAME_TEXT, "Mira");
  Tap(GC::LOGIN_CANVAS_PLAY_AS_GUEST_CONTINUE_BUTTON);
  app.Frames(2);
  EXPECT_EQ(app.engine().activeScene(), GC::STARTMENU_SCENE);
  EXPECT_TRUE(StartMenu::playAsGuest);
  EXPECT_EQ(TextOf(GC::START_MENU_GUEST_TEXT), "Mira");
  EXPECT_EQ(Register::guestImage.texture, "avatars/avatar07");
  EXPECT_EQ(Database::GetLoginStatus(), GC::PLAY_AS_GUEST);

  // "Create one" leads to the registration form.
  Open(GC::LOGIN_SCENE);
  Tap(GC::LOGIN_CREATE_ONE_BUTTON);
  app.Frames(2);
  EXPECT_EQ(app.engine().activeScene(), GC::REGISTER_SCENE);
}

}  // namespace
}  // namespace velmora

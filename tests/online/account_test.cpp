// The account screens against a real velmora-server on loopback: registration, log-in and its
// refusals, the restart straight into the start menu, log-out, the password reset with the
// operator's token, a session ended elsewhere, the profile, and the notices while the service
// is down.
#include <fstream>
#include <sstream>

#include "magenta_photo.h"
#include "online/online_fixture.h"
#include "platform/picture.h"

namespace velmora::online {
namespace {

using GC = GameConstants;

// Each test gets a fixture of its own: a service process, an empty device folder and one running
// app. Tests act through the app's screens, then check three places: the app's static state, the
// device's stores, and the service itself as another device sees it.
class AccountTest : public ::testing::Test {
 protected:
  AccountTest() { run_ = std::make_unique<AppRun>(device_.path(), server_.url()); }
  // The app goes first, while the service it talks to and the folder it writes to still exist.
  ~AccountTest() override { run_.reset(); }

  AppRun& run() { return *run_; }
  // Starts the app again on the same device, as a player who closes and opens it.
  void Restart(const std::string& url = "") {
    // The old app is closed before the new one is built. Assigning the new one directly would
    // construct it while the old one still ran, leaving two apps on one device folder for a
    // moment.
    run_.reset();
    run_ = std::make_unique<AppRun>(device_.path(), url.empty() ? server_.url() : url, 2);
  }
  void RegisterOnScreen(const std::string& name, const std::string& user, const std::string& password) {
    run().RegisterOnScreen(name, user, password);
  }
  // Opens the log-in scene anew on each call, so it can be used from whatever scene the app is in.
  // It returns once the service has answered or refused; whether the log-in worked is for the
  // caller to check.
  void LogInOnScreen(const std::string& user, const std::string& password) {
    run().Open(GC::LOGIN_SCENE);
    run().Type(GC::LOGIN_USERNAME, user);
    run().Type(GC::LOGIN_PASSWORD_OBJECT, password);
    run().Tap(GC::LOGIN_BUTTON);
    // A failed ASSERT leaves only this helper, not the test that called it. The failure is
    // recorded and the test goes on to its next line.
    ASSERT_TRUE(run().Settle()) << "no answer to the log-in";
    run().app().Frames(2);
  }
  std::string LastNotice() { return run().LastNotice(); }
  // An account made by another device.
  Json RegisterElsewhere(const std::string& user, const std::string& password, const std::string& name = "Other") {
    OtherDevice other(server_.url());
    ServiceReply r = other.Call("register", {{"username", user}, {"password", password}, {"displayName", name},
                                             {"country", "Peru"}});
    // An EXPECT, because gtest's ASSERT macros need a function that returns void and this one
    // returns the body. Callers get the body even when the registration failed.
    EXPECT_TRUE(r.ok) << r.code << ": " << r.message;
    return r.body;
  }
  // Reads in binary mode so the bytes are compared as they lie on disk. A file that cannot be
  // opened gives an empty string.
  std::string FileBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream all;
    all << f.rdbuf();
    return all.str();
  }

  // The order of these members matters: the service and the folder are built before the
  // constructor's body starts the app with their url and path.
  ServerProcess server_;
  TempFolder device_;
  std::unique_ptr<AppRun> run_;
};

// Checks the account in the app's statics, on the profile box and in the preferences, then looks
// for the two secrets in the preferences and in the raw files, and last proves the session real by
// using it from another device.
TEST_F(AccountTest, RegistrationSignsInKeepsTheSessionAndNeverThePassword) {
  RegisterOnScreen("Rosa", "Rosa_01", "correct horse 9");
  ASSERT_EQ(run().engine().activeScene(), GC::STARTMENU_SCENE) << LastNotice();
  EXPECT_FALSE(StartMenu::playAsGuest);
  const std::string id = Database::GetAccountId();
  // Fatal, since the id is the prefix of the preference keys read below; without it they would
  // name the wrong entries.
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Register::userId, id) << "the account id is the store prefix";
  // The profile box shows the service's account; the device keeps it under the account's keys.
  EXPECT_TRUE(run().Shown(GC::START_MENU_NO_OF_COINS));
  EXPECT_EQ(run().TextOf(GC::START_MENU_DISPLAY_NAME), "Rosa");
  EXPECT_EQ(run().TextOf(GC::START_MENU_NO_OF_COINS), "5000");
  EXPECT_EQ(run().prefs().GetInt(id + "coins"), 5000);
  EXPECT_EQ(run().prefs().GetString(id + "playerName"), "Rosa");
  EXPECT_FALSE(run().prefs().GetString(id + "countryName").empty()) << "the form's country";
  EXPECT_EQ(Database::GetLoginStatus(), GC::LOGGED_IN_WITH_GAMESPARK);
  EXPECT_EQ(Database::GetUserName(), "Rosa_01");

  // The session is sealed in the credential store; the password is nowhere, not even sealed.
  const std::string session = run().credentials().Load("velmoraSession");
  // At this length a match in the searches below means the session itself was written out, not
  // that a short string turned up by chance.
  EXPECT_GE(session.size(), 32u);
  EXPECT_EQ(run().credentials().Load("velmoraPassword"), "");
  for (const std::string& key : run().prefs().Keys()) {
    EXPECT_EQ(run().prefs().GetString(key).find(session), std::string::npos) << key;
    EXPECT_EQ(run().prefs().GetString(key).find("correct horse"), std::string::npos) << key;
  }
  // From here run() has nothing to return, so the rest of the test uses only the folder, the
  // service and the strings copied before.
  run_.reset();  // everything on disk
  for (const auto& entry : fs::recursive_directory_iterator(device_.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = FileBytes(entry.path());
    EXPECT_EQ(bytes.find("correct horse"), std::string::npos) << entry.path();
    EXPECT_EQ(bytes.find(session), std::string::npos) << entry.path();
  }
  // And the service knows the account by that session from another device too.
  OtherDevice other(server_.url());
  ServiceReply r = other.Call("resume", {{"session", session}});
  ASSERT_TRUE(r.ok) << r.code;
  EXPECT_EQ(r.body["account"].value("id", ""), id);
}

TEST_F(AccountTest, TheServiceRefusesATakenUserNameAndTheFormStays) {
  RegisterElsewhere("rosa", "another password");
  RegisterOnScreen("Rosa", "ROSA", "correct horse 9");  // compared case-folded
  EXPECT_EQ(run().engine().activeScene(), GC::REGISTER_SCENE);
  EXPECT_TRUE(StartMenu::playAsGuest);
  EXPECT_FALSE(LastNotice().empty());
  // A lost connection also leaves the form open with a notice, so the notice must be shown to be
  // the service's refusal and not that one.
  EXPECT_NE(LastNotice(), kNoConnectionNotice);
  EXPECT_EQ(Database::GetSessionToken(), "");
  EXPECT_EQ(run().TextOf(GC::REGISTER_USER_NAME), "ROSA") << "the player can change it and try again";
  // Another name goes through.
  run().Type(GC::REGISTER_USER_NAME, "rosa2");
  // Only the user name was typed again; the name and password sent now are the ones the form kept
  // from the refused attempt.
  run().Tap(GC::REGISTER_BUTTON);
  ASSERT_TRUE(run().WaitFor([&] { return run().engine().activeScene() == GC::STARTMENU_SCENE; }));
}

// A refused log-in must leave no trace of a session and must not disturb the form; the second
// attempt, in other letter case, must reach the same account that the other device made.
TEST_F(AccountTest, LogInRefusesAWrongPasswordThenSignsInWithTheRightOne) {
  Json made = RegisterElsewhere("mateo", "right password", "Mateo");
  LogInOnScreen("mateo", "wrong password");
  EXPECT_EQ(run().engine().activeScene(), GC::LOGIN_SCENE);
  const std::string refusal = LastNotice();
  EXPECT_FALSE(refusal.empty());
  EXPECT_NE(refusal, kNoConnectionNotice);
  EXPECT_TRUE(StartMenu::playAsGuest);
  EXPECT_EQ(Database::GetSessionToken(), "");
  EXPECT_EQ(run().TextOf(GC::LOGIN_PASSWORD_OBJECT), "wrong password") << "nothing typed is lost";

  LogInOnScreen("MATEO", "right password");
  ASSERT_EQ(run().engine().activeScene(), GC::STARTMENU_SCENE) << LastNotice();
  EXPECT_FALSE(StartMenu::playAsGuest);
  EXPECT_EQ(Register::userId, made["account"].value("id", ""));
  EXPECT_EQ(run().TextOf(GC::START_MENU_DISPLAY_NAME), "Mateo");
  EXPECT_EQ(run().credentials().Load("velmoraPassword"), "");
}

TEST_F(AccountTest, TooManyWrongPasswordsAreAnsweredWithTheWaitAndNotAsWrong) {
  RegisterElsewhere("lena", "right password");
  std::vector<std::string> notices;
  // Seven attempts, numbered 0 to 6, each with a different wrong password. The first two must get
  // the same answer and the seventh another one, so the service's limit may lie anywhere from the
  // second to the sixth attempt without breaking the test.
  for (int i = 0; i < 7; ++i) {
    LogInOnScreen("lena", "wrong " + std::to_string(i));
    notices.push_back(LastNotice());
  }
  EXPECT_EQ(notices.front(), notices[1]) << "the same refusal while under the limit";
  EXPECT_NE(notices.back(), notices.front()) << "past the limit the service says to wait";
  EXPECT_EQ(run().engine().activeScene(), GC::LOGIN_SCENE);
}

TEST_F(AccountTest, ARestartGoesFromTheSplashStraightToTheStartMenuEvenWithTheServiceDown) {
  RegisterOnScreen("Ines", "ines", "correct horse 9");
  ASSERT_EQ(run().engine().activeScene(), GC::STARTMENU_SCENE) << LastNotice();
  const std::string id = Register::userId;

  struct Case {
    const char* what;
    bool serviceUp;
  };
  // The order of the cases counts: the service is stopped in the second and started again only
  // after the loop, so a case that needs it must come before.
  for (const Case& c : {Case{"service up", true}, Case{"service down", false}}) {
    SCOPED_TRACE(c.what);
    if (!c.serviceUp) server_.Stop();
    Restart();
    run().Open(kSplashScene);
    // Filled by the wait's own condition, which notes a scene only when it differs from the last
    // one noted. Splash, splash, start menu is kept as two entries; a visit to the onboarding in
    // between would make three and fail the comparison below.
    std::vector<std::string> scenes;
    ASSERT_TRUE(run().WaitFor([&] {
      if (scenes.empty() || scenes.back() != run().engine().activeScene()) scenes.push_back(run().engine().activeScene());
      return run().engine().activeScene() == GC::STARTMENU_SCENE;
    }));
    EXPECT_EQ(scenes, (std::vector<std::string>{kSplashScene, GC::STARTMENU_SCENE})) << "never the onboarding screen";
    EXPECT_FALSE(StartMenu::playAsGuest);
    EXPECT_EQ(Register::userId, id);
    EXPECT_EQ(run().TextOf(GC::START_MENU_DISPLAY_NAME), "Ines");
    // In the second case the service cannot supply the name or the coins, so both have to come
    // from what the device kept.
    EXPECT_EQ(run().TextOf(GC::START_MENU_NO_OF_COINS), "5000");
    run().Settle();
    run().app().Frames(2);
    if (!c.serviceUp) {
      EXPECT_EQ(LastNotice(), kNoConnectionNotice) << "the rewards cannot be asked for";
    }
  }
  server_.Start();
}

TEST_F(AccountTest, LogOutEndsTheSessionOnTheServiceAndOnTheDevice) {
  RegisterOnScreen("Noa", "noa", "correct horse 9");
  ASSERT_EQ(run().engine().activeScene(), GC::STARTMENU_SCENE) << LastNotice();
  // Read before the log-out, which empties the store; the copy is needed afterwards to try the old
  // session on the service.
  const std::string session = run().credentials().Load("velmoraSession");
  run().DismissDailyBonus();
  run().Tap(GC::SETTINGS_BUTTON);
  run().app().Frames(1);
  run().Tap(GC::LOG_OUT_BUTTON);
  ASSERT_TRUE(run().WaitFor([&] { return run().engine().activeScene() == GC::REGISTER_SCENE; }));
  EXPECT_TRUE(StartMenu::playAsGuest);
  EXPECT_EQ(Register::userId, "");
  EXPECT_EQ(run().credentials().Load("velmoraSession"), "");
  EXPECT_EQ(Database::GetLoginStatus(), GC::LOGGED_OUT);
  // Lets the app's calls finish before the old session is tried. Otherwise the other device's
  // resume could reach the service ahead of the log-out and still succeed.
  ASSERT_TRUE(run().Settle());
  OtherDevice other(server_.url());
  ServiceReply r = other.Call("resume", {{"session", session}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.code, "session_invalid") << "the old session opens nothing";

  // The next start is a guest's: the splash leads to the onboarding screen.
  Restart();
  run().Open(kSplashScene);
  ASSERT_TRUE(run().WaitFor([&] { return run().engine().activeScene() == GC::REGISTER_SCENE; }));
  EXPECT_FALSE(OnlineAccount::SignedIn());
  EXPECT_TRUE(StartMenu::playAsGuest);
}

TEST_F(AccountTest, AForgottenPasswordIsResetWithTheOperatorsTokenOnce) {
  RegisterElsewhere("yara", "old password", "Yara");
  const std::string token = server_.ResetToken("yara");
  ASSERT_FALSE(token.empty()) << "velmora-server reset-token printed nothing; its log:\n" << server_.Log();
  // Walks the whole reset dialog from a freshly opened log-in scene. The user name is typed on the
  // log-in form before the dialog opens, as the dialog's own steps here take only the token and
  // the new password.
  auto reset = [&](const std::string& with, const std::string& password) {
    run().Open(GC::LOGIN_SCENE);
    run().Type(GC::LOGIN_USERNAME, "yara");
    run().Tap(GC::FORGET_PASSWORD);
    run().Tap(GC::CANVAS_FORGET_PASSWORD_CONTINUE_BUTTON);
    run().Type(GC::CANVAS_RESET_PASSWORD_TOKEN, with);
    run().Type(GC::CANVAS_RESET_PASSWORD_NEW_PASSWORD, password);
    run().Tap(GC::CANVAS_RESET_PASSWORD_CONTINUE_BUTTON);
    ASSERT_TRUE(run().Settle());
    run().app().Frames(2);
  };
  // The wrong try comes first on purpose: the real token must still work after it.
  reset("not-the-token", "new password 1");
  EXPECT_EQ(run().engine().activeScene(), GC::LOGIN_SCENE);
  EXPECT_TRUE(run().Shown(GC::CANVAS_RESET_PASSWORD)) << "the player can correct the token";
  EXPECT_FALSE(LastNotice().empty());

  reset(token, "new password 1");
  ASSERT_EQ(run().engine().activeScene(), GC::STARTMENU_SCENE) << LastNotice();
  EXPECT_FALSE(StartMenu::playAsGuest);
  EXPECT_EQ(run().TextOf(GC::START_MENU_DISPLAY_NAME), "Yara");

  // The token is spent; the old password is gone and the new one works elsewhere.
  run().DismissDailyBonus();
  run().Tap(GC::SETTINGS_BUTTON);
  run().Tap(GC::LOG_OUT_BUTTON);
  run().Settle();
  // Uses a different password from the first reset, so the log-in with "new password 1" below also
  // proves that this second try changed nothing.
  reset(token, "new password 2");
  EXPECT_EQ(run().engine().activeScene(), GC::LOGIN_SCENE);
  OtherDevice other(server_.url());
  EXPECT_FALSE(other.Call("login", {{"username", "yara"}, {"password", "old password"}}).ok);
  EXPECT_TRUE(other.Call("login", {{"username", "yara"}, {"password", "new password 1"}}).ok);
}

TEST_F(AccountTest, ASessionEndedElsewhereSignsThePlayerOutHere) {
  RegisterOnScreen("Teo", "teo", "correct horse 9");
  ASSERT_EQ(run().engine().activeScene(), GC::STARTMENU_SCENE) << LastNotice();
  // A password reset on another device ends every other session of the account.
  OtherDevice other(server_.url());
  ASSERT_TRUE(other.Call("reset_password", {{"username", "teo"}, {"token", server_.ResetToken("teo")},
                                            {"newPassword", "brand new pw"}})
                  .ok);
  // The next call of this device finds its session gone: back to the onboarding, told why.
  run().Open(GC::STARTMENU_SCENE);
  ASSERT_TRUE(run().WaitFor([&] { return run().engine().activeScene() == GC::REGISTER_SCENE; }));
  EXPECT_TRUE(StartMenu::playAsGuest);
  EXPECT_EQ(Database::GetSessionToken(), "");
  // Searches all the notices and not just the last, so another notice shown after it does not fail
  // the test.
  auto notices = run().Notices();
  EXPECT_NE(std::find(notices.begin(), notices.end(), "You have been signed out. Please log in again."), notices.end());
}

TEST_F(AccountTest, TheEditedProfileIsSavedToTheAccount) {
  RegisterOnScreen("Bo", "bo_bo", "correct horse 9");
  ASSERT_EQ(run().engine().activeScene(), GC::STARTMENU_SCENE) << LastNotice();
  run().DismissDailyBonus();
  run().Tap(GC::SETTINGS_BUTTON);
  run().Tap(GC::SETTINGS_CANVAS_EDIT_PROFILE_BUTTON);
  run().Type(GC::EDIT_PROFILE_CANVAS_DISPLAY_NAME, "");
  run().Tap(GC::EDIT_PROFILE_CANVAS_CONTINUE_BUTTON);
  EXPECT_EQ(LastNotice(), "Please enter your name.");
  EXPECT_TRUE(run().Shown(GC::EDIT_PROFILE_CANVAS));

  run().Type(GC::EDIT_PROFILE_CANVAS_DISPLAY_NAME, "Bo the Bold");
  run().Tap(GC::EDIT_PROFILE_CANVAS_CONTINUE_BUTTON);
  // The dialog closing is the sign that the save was taken; the refused saves in this test leave
  // it open.
  ASSERT_TRUE(run().WaitFor([&] { return !run().Shown(GC::EDIT_PROFILE_CANVAS); })) << LastNotice();
  EXPECT_EQ(run().TextOf(GC::START_MENU_DISPLAY_NAME), "Bo the Bold");
  EXPECT_EQ(run().prefs().GetString(Register::userId + "playerName"), "Bo the Bold");
  OtherDevice other(server_.url());
  ServiceReply r = other.Call("login", {{"username", "bo_bo"}, {"password", "correct horse 9"}});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.body["account"].value("displayName", ""), "Bo the Bold");

  // With the service down the change is not taken: the dialog stays and says why.
  server_.Stop();
  run().Tap(GC::SETTINGS_BUTTON);
  run().Tap(GC::SETTINGS_CANVAS_EDIT_PROFILE_BUTTON);
  run().Type(GC::EDIT_PROFILE_CANVAS_DISPLAY_NAME, "Nobody Sees This");
  run().Tap(GC::EDIT_PROFILE_CANVAS_CONTINUE_BUTTON);
  ASSERT_TRUE(run().Settle());
  run().app().Frames(2);
  EXPECT_EQ(LastNotice(), kNoConnectionNotice);
  EXPECT_TRUE(run().Shown(GC::EDIT_PROFILE_CANVAS));
  // The device keeps the last name the account took, not the one typed while the service was away.
  EXPECT_EQ(run().prefs().GetString(Register::userId + "playerName"), "Bo the Bold");
  server_.Start();
}

TEST_F(AccountTest, ADroppedPictureReachesTheAccountOnceTheServiceTakesIt) {
  const std::vector<uint8_t> png = EncodePng(MagentaPhoto());
  const fs::path file = device_.path() / "photo.png";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // well before the app is asked to read it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  // The middle pixel of the account's picture as another device is given it.
  auto accountPicture = [&]() -> std::optional<std::array<uint8_t, 4>> {
    // A new device logs in for each look, so the picture comes from the service and not from
    // anything this app holds.
    OtherDevice other(server_.url());
    ServiceReply r = other.Call("login", {{"username", "pia"}, {"password", "correct horse 9"}});
    if (!r.ok) return std::nullopt;
    r = other.Call("get_account");
    auto bytes = Base64Decode(r.body["account"].value("picture", ""));
    if (!bytes) return std::nullopt;
    auto picture = DecodeImage(bytes->data(), bytes->size());
    if (!picture) return std::nullopt;
    EXPECT_LE(picture->width, 256);
    return picture->RGBA(picture->width / 2, picture->height / 2);
  };
  // The picture is uploaded as a JPEG, which shifts colours a little, so each channel has a margin
  // of 40 around 230, 20, 200. The photo's black sides fail the test at once.
  auto nearMagenta = [](std::array<uint8_t, 4> c) { return c[0] > 190 && c[1] < 60 && c[2] > 160; };

  RegisterOnScreen("Pia", "pia", "correct horse 9");
  ASSERT_EQ(run().engine().activeScene(), GC::STARTMENU_SCENE) << LastNotice();
  run().DismissDailyBonus();
  ASSERT_FALSE(accountPicture()) << "a new account has no picture of its own";

  // With the service down the dialog keeps the dropped picture and says why nothing was saved.
  server_.Stop();
  run().Tap(GC::SETTINGS_BUTTON);
  run().Tap(GC::SETTINGS_CANVAS_EDIT_PROFILE_BUTTON);
  run().engine().DropFile(file.string());
  run().Tap(GC::EDIT_PROFILE_CANVAS_CONTINUE_BUTTON);
  ASSERT_TRUE(run().Settle());
  run().app().Frames(2);
  EXPECT_EQ(LastNotice(), kNoConnectionNotice);
  EXPECT_TRUE(run().Shown(GC::EDIT_PROFILE_CANVAS));
  EXPECT_FALSE(Database::GetPlayerDisplayImagePath(Register::userId)) << "nothing kept that the account lacks";

  // Once it is back, the same Save takes the picture to the account.
  server_.Start();
  // The url is read again after the start, so the app does not depend on the service coming back
  // at the same address.
  run().app().game().SetAddress(server_.url());
  // Nothing is dropped again: the picture saved now is the one the open dialog held through the
  // failed save.
  run().Tap(GC::EDIT_PROFILE_CANVAS_CONTINUE_BUTTON);
  ASSERT_TRUE(run().WaitFor([&] { return !run().Shown(GC::EDIT_PROFILE_CANVAS); })) << LastNotice();
  ASSERT_TRUE(run().Settle());
  auto middle = accountPicture();
  ASSERT_TRUE(middle) << "the account has no picture after the save";
  EXPECT_TRUE(nearMagenta(*middle)) << int((*middle)[0]) << "," << int((*middle)[1]) << "," << int((*middle)[2]);
  EXPECT_TRUE(Database::GetPlayerDisplayImagePath(Register::userId));

  // A picture the service refuses is told in plain words, and the account keeps the one it had.
  OtherDevice other(server_.url());
  // The profile call acts on the account this device is signed in to, so the log-in has to succeed
  // first.
  ASSERT_TRUE(other.Call("login", {{"username", "pia"}, {"password", "correct horse 9"}}).ok);
  const std::vector<uint8_t> notAPicture = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  ServiceReply refused = other.Call("update_profile", {{"pictureJpeg", Base64Encode(notAPicture)}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.code, "picture_invalid");
  EXPECT_FALSE(refused.message.empty());
  // The app's own upload of such bytes: the service's reason reaches the screen.
  Database::UploadDisplayImageInGameSpark(notAPicture);
  ASSERT_TRUE(run().Settle());
  run().app().Frames(2);
  // Compared with the message the other device was given for the same bytes, so the wording can
  // change on the service without touching this test.
  EXPECT_EQ(LastNotice(), refused.message);
  middle = accountPicture();
  ASSERT_TRUE(middle);
  EXPECT_TRUE(nearMagenta(*middle)) << "a refused picture replaced the account's";
}

TEST_F(AccountTest, EverySignInCallSaysSoWhenTheServiceIsDown) {
  server_.Stop();
  RegisterOnScreen("Ada", "ada", "correct horse 9");
  EXPECT_EQ(LastNotice(), kNoConnectionNotice);
  EXPECT_EQ(run().engine().activeScene(), GC::REGISTER_SCENE);
  LogInOnScreen("ada", "correct horse 9");
  EXPECT_EQ(LastNotice(), kNoConnectionNotice);
  EXPECT_EQ(run().engine().activeScene(), GC::LOGIN_SCENE);
  EXPECT_TRUE(StartMenu::playAsGuest);
  EXPECT_EQ(Database::GetSessionToken(), "");
  // Once the service is back, the same form goes through.
  server_.Start();
  run().app().game().SetAddress(server_.url());
  // A tap alone, without opening the scene or typing, so the form must still hold what was entered
  // while the service was down. The earlier registration never reached the service, hence the
  // answer expected is a refusal and not a sign-in.
  run().Tap(GC::LOGIN_BUTTON);
  ASSERT_TRUE(run().Settle());
  run().app().Frames(2);
  EXPECT_NE(LastNotice(), kNoConnectionNotice) << "an answer of the service (no such account)";
}

}  // namespace
}  // namespace velmora::online

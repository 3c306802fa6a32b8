#include "frontend/splash_screen.h"

#include "frontend/online_account.h"
#include "frontend/register.h"
#include "frontend/scene_kit.h"
#include "platform/engine.h"
#include "services/game_constants.h"

namespace velmora {

namespace {
const char* const kFrames[] = {"LOADING", "LOADING.", "LOADING..", "LOADING..."};
}

void SplashScreen::Start() {
  startTime_ = engine().time();
  ShowFrame(0);
  // A session kept from an earlier run is confirmed while the logo shows; its answer refreshes
  // the account on the device. Without a connection the player goes on signed in with what
  // the device knows; a session the service has ended signs the player out.
  if (OnlineAccount::SignedIn()) {
    waitingForSession_ = true;
    OnlineAccount::Resume(guard_([this](const ServiceReply&) {
      waitingForSession_ = false;
      if (handOverDue_) HandOver();
    }));
  }
  engine().After(&element(), kHandOverSeconds, [this] {
    handOverDue_ = true;
    if (!waitingForSession_) HandOver();
  });
}

void SplashScreen::HandOver() {
  if (!OnlineAccount::SignedIn()) {
    engine().LoadScene(GameConstants::REGISTER_SCENE);
    return;
  }
  Register::Game = GameConstants::VELMORA;
  engine().LoadScene(GameConstants::STARTMENU_SCENE);
}

void SplashScreen::ShowFrame(int frame) {
  loadingtext->text = kFrames[frame % 4];
  // Each text is due at a fixed time from the start, so frame rounding never adds up.
  float due = startTime_ + (frame + 1) * kStepSeconds - engine().time();
  engine().After(&element(), due, [this, frame] { ShowFrame(frame + 1); });
}

void BuildSplashScene(Engine& engine) {
  kit::AddPersistentManagers(engine);
  Element* canvas = kit::Canvas(engine, "SplashCanvas");
  kit::Backdrop(canvas);
  kit::Picture(canvas, "SplashLogo", "ui/splash_logo", {0, 180}, {860, 645});
  Element* text = kit::Label(canvas, "LoadingText", "LOADING", {0, -420}, {600, 110}, 64, kit::colors::kWhite,
                             HAlign::Left);
  text->localPosition.x = 150;  // dots grow to the right of a word that stays put
  text->Get<Text>()->outline = {0.2f, 0.1f, 0.4f, 0.8f};
  text->Get<Text>()->outlineWidth = 4;
  Element* manager = engine.CreateRoot("SplashManager");
  manager->Add<SplashScreen>(text->Get<Text>());
}

}  // namespace velmora

#pragma once
// The first scene: the logo, an animated "LOADING" text, then the onboarding scene, or the
// start menu for a player who is still signed in from an earlier run.
#include "frontend/online_account.h"
#include "platform/element.h"
#include "platform/ui.h"

namespace velmora {

class SplashScreen : public Component {
 public:
  explicit SplashScreen(Text* text) : loadingtext(text) {}
  Text* loadingtext;
  void Start() override;
  static constexpr float kStepSeconds = 0.2f;
  static constexpr float kHandOverSeconds = 3.0f;

 private:
  void ShowFrame(int frame);
  void HandOver();
  float startTime_ = 0;
  bool handOverDue_ = false;
  // Past the hand-over time the splash waits for the answer about a kept session (at most
  // the service's time limit).
  bool waitingForSession_ = false;
  AnswerGuard guard_;
};

// Lays out the splash scene and attaches its controller.
void BuildSplashScene(Engine& engine);

}  // namespace velmora

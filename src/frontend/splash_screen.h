#pragma once
// The first scene: the logo, an animated "LOADING" text, then the onboarding scene.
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
  float startTime_ = 0;
};

// Lays out the splash scene and attaches its controller.
void BuildSplashScene(Engine& engine);

}  // namespace velmora

#pragma once
// The log-in scene. Signing in needs an account service that this app does not contain, so
// the scene only names itself and leads back to the onboarding scene.
#include <string>

#include "platform/element.h"

namespace velmora {

class AudioSource;

class LoginScene : public Component {
 public:
  static inline const std::string kBackButton = "LoginBackButton";
  AudioSource* audioSource = nullptr;  // the click
  void Start() override;
  void Update(float dt) override;  // the back key leads back too
  bool NeedsFrames() const override { return false; }
  void BackBtn();
};

void BuildLoginScene(Engine& engine);

}  // namespace velmora

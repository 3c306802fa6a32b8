#pragma once
// The background music: one player for the whole run, kept alive across scene loads.
#include "platform/animation.h"
#include "platform/element.h"

namespace velmora {

class Music : public Component {
 public:
  explicit Music(AudioSource* source) : musicSource(source) {}
  // Whether background music should sound now. The start menu's music button and the
  // game-play scene switch it; the stored status says what a new run starts with.
  static bool isMusicPlaying;
  AudioSource* musicSource;

  void Awake() override;
  void Update(float dt) override;
};

}  // namespace velmora

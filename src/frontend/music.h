#pragma once
// The background music: one player for the whole run, kept alive across scene loads.
#include "platform/animation.h"
#include "platform/element.h"

namespace velmora {

class Music : public Component {
 public:
  explicit Music(AudioSource* source) : musicSource(source) {}
  // Whether background music should sound now. The start menu's music button and the
  // game-play scene switch it; the stored status says what a new run starts with. Off and
  // silent, the player rests; a switch wakes it.
  class Switch {
   public:
    Switch& operator=(bool on);
    operator bool() const { return on_; }

   private:
    bool on_ = false;
  };
  static Switch isMusicPlaying;
  AudioSource* musicSource;

  void Awake() override;
  void Update(float dt) override;
  // Only a switch of the music, or a track that has not started yet, needs a frame.
  bool NeedsFrames() const override;
  void OnDestroy() override;

 private:
  // The player that plays for the whole run, woken by a switch.
  static Music* live_;
  bool playFailed_ = false;  // the last start left it silent (no sound device): wait for a switch
};

}  // namespace velmora

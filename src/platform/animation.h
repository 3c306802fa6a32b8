#pragma once
// Animation: named clips that drive an element over time, and named boolean parameters.
#include <functional>
#include <map>
#include <string>

#include "platform/element.h"

namespace velmora {

class Animator final : public Component {
 public:
  VELMORA_COPIED_STATE(Animator)
  // apply(element, t) with t in seconds since the clip started (wrapped when looping).
  using ClipFn = std::function<void(Element&, float)>;
  struct Clip {
    float duration = 1;
    bool loop = false;
    ClipFn apply;
    std::function<void(Element&)> reset;  // restores the element when the clip stops
    // Motion only for the eye (a token that pulses while it may be chosen): with nobody
    // watching (Engine::cosmeticMotion off) the clip stands still at its start and its
    // animator sleeps until it is drawn for a screen again. Only a looping clip may be
    // cosmetic: the end of a clip is something others wait for.
    bool cosmetic = false;
  };
  void AddClip(const std::string& name, Clip clip) { clips_[name] = std::move(clip); }
  // While parameter `param` is true, clip `clip` plays (looping as the clip says).
  void BindBool(const std::string& param, const std::string& clip) { bindings_[param] = clip; }

  void Play(const std::string& clip);
  void Stop();
  bool playing() const { return !current_.empty(); }
  const std::string& currentClip() const { return current_; }
  // Parameter names are case-sensitive.
  void SetBool(const std::string& param, bool value);
  bool GetBool(const std::string& param) const;
  // Runs once each time a non-looping clip reaches its end.
  std::function<void()> onFinished;

  void Update(float dt) override;
  // A cosmetic clip that stood still unseen moves again once it is drawn for a screen.
  void Draw(DrawContext&) override;

 private:
  // The clip playing now is cosmetic and nobody watches it.
  bool Unseen(const Clip& clip) const;
  std::map<std::string, Clip> clips_;
  std::map<std::string, std::string> bindings_;
  std::map<std::string, bool> bools_;
  std::string current_;
  // The clip named current_, found once when it starts instead of on every frame. A copy of
  // the animator finds it again in its own clips.
  struct Found {
    Clip* clip = nullptr;
    Found() = default;
    Found(const Found&) {}
    Found& operator=(const Found&) {
      clip = nullptr;
      return *this;
    }
  };
  Found playing_;
  // The clip playing now, or nothing.
  Clip* PlayingClip();
  float t_ = 0;
  bool restingUnseen_ = false;
};

// A sound player for one clip.
class AudioSource : public Component {
 public:
  VELMORA_COPIED_STATE(AudioSource)
  AudioSource() { HasNoPerFrameStep(); }
  explicit AudioSource(std::string c, bool lp = false) : clip(std::move(c)), loop(lp) { HasNoPerFrameStep(); }
  std::string clip;
  bool loop = false;
  float volume = 1;
  void Play();  // restarts when already playing
  void Stop();
  bool isPlaying() const;
  void OnDestroy() override { Stop(); }
 private:
  int handle_ = 0;
};

}  // namespace velmora

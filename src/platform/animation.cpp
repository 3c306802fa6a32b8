/*
 * Moves an element by calling the current clip's apply function with a running time, and plays
 * sounds through the engine's audio service. Play, directly or through a SetBool binding, chooses
 * the clip; Update then advances t_ until the clip ends or Stop clears it. An empty current_ means
 * nothing is playing.
 */
#include "platform/animation.h"

#include <cmath>

#include "platform/engine.h"

namespace velmora {

void Animator::Play(const std::string& clip) {
  auto it = clips_.find(clip);
  if (it == clips_.end()) return;
  // Only a different clip is stopped and reset; playing the same one again just restarts its time.
  if (!current_.empty() && current_ != clip) Stop();
  current_ = clip;
  playing_.clip = &it->second;
  t_ = 0;
  // A cosmetic clip shows its start and stands there while nobody watches.
  restingUnseen_ = Unseen(it->second);
  SetSleeping(restingUnseen_);
  if (it->second.apply) it->second.apply(element(), 0);
}

bool Animator::Unseen(const Clip& clip) const { return clip.cosmetic && clip.loop && !engine().cosmeticMotion; }

// A sleeping animator gets no Update, so being drawn is what wakes it.
void Animator::Draw(DrawContext&) {
  if (!restingUnseen_ || !engine().cosmeticMotion) return;
  restingUnseen_ = false;
  SetSleeping(false);
}

Animator::Clip* Animator::PlayingClip() {
  if (current_.empty()) return nullptr;
  // A copied animator arrives here with no pointer and looks the name up in its own clips.
  if (!playing_.clip) {
    auto it = clips_.find(current_);
    if (it != clips_.end()) playing_.clip = &it->second;
  }
  return playing_.clip;
}

void Animator::Stop() {
  if (current_.empty()) return;
  Clip* clip = PlayingClip();
  // Cleared before reset runs, so a clip started from reset is not wiped out.
  current_.clear();
  playing_.clip = nullptr;
  t_ = 0;
  restingUnseen_ = false;
  if (clip && clip->reset) clip->reset(element());
}

void Animator::SetBool(const std::string& param, bool value) {
  bools_[param] = value;
  auto b = bindings_.find(param);
  if (b == bindings_.end()) return;
  if (value && current_ != b->second) Play(b->second);
  if (!value && current_ == b->second) Stop();
}

bool Animator::GetBool(const std::string& param) const {
  auto it = bools_.find(param);
  return it != bools_.end() && it->second;
}

void Animator::Update(float dt) {
  if (current_.empty()) {
    SetSleeping(true);  // until the next Play
    return;
  }
  Clip* const playing = PlayingClip();
  if (!playing) {
    current_.clear();
    return;
  }
  Clip& clip = *playing;
  if (Unseen(clip)) {
    restingUnseen_ = true;
    SetSleeping(true);
    return;
  }
  t_ += dt;
  if (clip.loop) {
    // With a duration of 2, t_ = 5 applies 1; a zero duration stays at 0 instead of dividing by
    // it.
    if (clip.apply) clip.apply(element(), clip.duration > 0 ? std::fmod(t_, clip.duration) : 0);
    return;
  }
  if (t_ >= clip.duration) {
    // A late frame still lands exactly on the end pose, which stays because reset is not called.
    if (clip.apply) clip.apply(element(), clip.duration);
    current_.clear();
    playing_.clip = nullptr;
    t_ = 0;
    if (onFinished) {
      auto done = onFinished;  // the callback may set a new one
      done();
    }
    return;
  }
  if (clip.apply) clip.apply(element(), t_);
}

void AudioSource::Play() {
  IAudio* audio = engine().services().audio;
  if (!audio) return;
  // Handle 0 means no sound was started.
  if (handle_) audio->Stop(handle_);
  handle_ = audio->Play(clip, loop, volume);
}

void AudioSource::Stop() {
  IAudio* audio = engine().services().audio;
  if (audio && handle_) audio->Stop(handle_);
  handle_ = 0;
}

bool AudioSource::isPlaying() const {
  IAudio* audio = engine().services().audio;
  return audio && handle_ && audio->IsPlaying(handle_);
}

}  // namespace velmora

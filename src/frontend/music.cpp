#include "frontend/music.h"

#include "platform/engine.h"
#include "services/database.h"

namespace velmora {

Music::Switch Music::isMusicPlaying;
Music* Music::live_ = nullptr;

Music::Switch& Music::Switch::operator=(bool on) {
  if (on != on_ && live_) live_->SetSleeping(false);
  on_ = on;
  return *this;
}

void Music::Awake() {
  isMusicPlaying = true;
  element().KeepAlive();
  // A scene that brings its own player while one is alive: the newcomer goes; the one
  // already playing goes on without a restart.
  bool duplicate = engine().CountLive<Music>() > 1;
  if (duplicate) element().Destroy();
  if (!duplicate) live_ = this;

  const std::string status = Database::GetMusicStatus();
  if (status != "0" && status != "MusicPlayingTrue") {
    isMusicPlaying = false;
    Database::SetMusicStatus("MusicPlayingFalse");
    return;
  }
  // The copy that is going away does not start its own track: that would sound twice.
  if (!duplicate) musicSource->Play();
  isMusicPlaying = true;
  Database::SetMusicStatus("MusicPlayingTrue");
}

bool Music::NeedsFrames() const {
  if (!musicSource) return false;
  bool sounding = musicSource->isPlaying();
  if (isMusicPlaying) return !sounding && !playFailed_;
  return sounding;
}

void Music::Update(float) {
  bool sounding = musicSource->isPlaying();
  if (isMusicPlaying && !sounding) {
    musicSource->Play();
    playFailed_ = !musicSource->isPlaying();
  }
  if (!isMusicPlaying) playFailed_ = false;
  if (!isMusicPlaying && sounding) musicSource->Stop();
  // Off and silent: nothing changes until the music is switched on again.
  if (!isMusicPlaying && !musicSource->isPlaying()) SetSleeping(true);
}

void Music::OnDestroy() {
  if (live_ == this) live_ = nullptr;
}

}  // namespace velmora

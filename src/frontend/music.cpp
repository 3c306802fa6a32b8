#include "frontend/music.h"

#include "platform/engine.h"
#include "services/database.h"

namespace velmora {

bool Music::isMusicPlaying = false;

void Music::Awake() {
  isMusicPlaying = true;
  element().KeepAlive();
  // A scene that brings its own player while one is alive: the newcomer goes; the one
  // already playing goes on without a restart.
  bool duplicate = engine().CountLive<Music>() > 1;
  if (duplicate) element().Destroy();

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
}

}  // namespace velmora

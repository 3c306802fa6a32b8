/*
 * Mixes voices into interleaved 16-bit stereo. Add appends a voice, and each Fill advances every
 * voice and drops those that ended, so Playing and FramesLeft reflect how far Fill has got.
 * Positions count samples, two to a frame.
 */
#include "platform/sound_mix.h"

#include <algorithm>
#include <cstring>

namespace velmora {

void SoundMix::Add(int handle, Samples samples, bool loop, int volume) {
  // The other methods dereference samples unchecked, so a null one must never become a voice.
  if (!samples) return;
  voices_.push_back({handle, std::move(samples), 0, loop, std::clamp(volume, 0, kFullVolume)});
}

void SoundMix::Remove(int handle) {
  std::erase_if(voices_, [&](const Voice& v) { return v.handle == handle; });
}

bool SoundMix::Playing(int handle) const {
  return std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.handle == handle; });
}

bool SoundMix::Looping() const {
  return std::any_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.loop; });
}

size_t SoundMix::FramesLeft() const {
  size_t left = 0;
  for (const Voice& v : voices_)
    if (!v.loop) left = std::max(left, (v.samples->size() - v.pos) / 2);
  return left;
}

namespace {

// Adds `n` samples scaled by `volume` onto `out`, clipped to 16 bits.
void AddScaled(int16_t* out, const int16_t* in, size_t n, int volume) {
  for (size_t i = 0; i < n; ++i) {
    // The product is taken in int before dividing: 1001 at volume 64 gives 64064 / 128 = 500.
    const int sum = out[i] + in[i] * volume / SoundMix::kFullVolume;
    out[i] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
  }
}

}  // namespace

void SoundMix::Fill(int16_t* out, size_t frames) {
  const size_t n = frames * 2;
  std::fill(out, out + n, int16_t{0});
  // The first voice lands on silence: at full volume that is a plain copy (nothing to clip).
  bool silent = true;
  for (Voice& v : voices_) {
    const std::vector<int16_t>& s = *v.samples;
    size_t at = 0;
    // A loop shorter than the buffer wraps within one call: 600 samples into 2048 are written as
    // 600, 600, 600 and 248. Empty samples fail the test at once, so they cannot spin here.
    while (at < n && v.pos < s.size()) {
      const size_t k = std::min(n - at, s.size() - v.pos);
      if (silent && v.volume == kFullVolume) std::memcpy(out + at, s.data() + v.pos, k * sizeof(int16_t));
      else if (v.volume > 0) AddScaled(out + at, s.data() + v.pos, k, v.volume);
      at += k;
      v.pos += k;
      if (v.pos == s.size() && v.loop) v.pos = 0;
    }
    // Later voices must add, since a copy would erase what is already mixed.
    silent = false;
  }
  std::erase_if(voices_, [](const Voice& v) { return !v.loop && v.pos >= v.samples->size(); });
}

}  // namespace velmora

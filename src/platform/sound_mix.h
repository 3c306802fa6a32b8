#pragma once
// Sounds added together into one 16-bit stereo stream, the way a sound device pulls them:
// a buffer at a time, from the device's own thread. Each voice is scaled by its volume
// (0 to kFullVolume, rounded toward zero) and added onto silence in the order the voices
// started, clipped to 16 bits: the same sums the sound library's mixer makes of its channels,
// so a sound sounds the same whichever of the two plays it. No locking: the owner holds the
// device's lock around every call.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

class SoundMix {
 public:
  static constexpr int kFullVolume = 128;
  // Interleaved stereo samples, shared with the voices that play them.
  using Samples = std::shared_ptr<const std::vector<int16_t>>;

  // Starts a voice at the beginning of its samples; a looping one goes on until removed.
  void Add(int handle, Samples samples, bool loop, int volume);
  void Remove(int handle);
  bool Playing(int handle) const;
  bool Empty() const { return voices_.empty(); }
  bool Looping() const;
  // Frames until the last voice that does not loop has played out (0 when there is none).
  size_t FramesLeft() const;
  // Writes `frames` stereo frames: silence with every voice added; voices that played out are dropped.
  void Fill(int16_t* out, size_t frames);

 private:
  struct Voice {
    int handle;
    Samples samples;
    size_t pos;  // next sample (not frame) to play
    bool loop;
    int volume;
  };
  std::vector<Voice> voices_;
};

}  // namespace velmora

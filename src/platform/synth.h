#pragma once
// Every sound of the app, synthesized in code: the background music and the effects.
// Rendering is pure and thread-safe (the music is rendered on a worker thread while effects
// are rendered on first use); the same clip always gives the same samples.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::synth {

// 16-bit PCM; samples are interleaved when channels > 1.
struct Pcm {
  int sampleRate = 44100;
  int channels = 1;
  std::vector<int16_t> samples;
  double Seconds() const;
};

// Names of every clip the app uses.
const std::vector<std::string>& ClipNames();

// Renders a clip; deterministic (same bytes every call). Unknown name -> empty Pcm.
Pcm Render(std::string_view clip);

// A complete RIFF/WAVE (PCM 16-bit) file image of the clip, ready for SDL_RWFromConstMem.
std::vector<uint8_t> ToWav(const Pcm& pcm);

}  // namespace velmora::synth

// The music's own stream sounds the same as the sound library's mixer: the same sums, buffer
// by buffer, and through the real devices the same samples from the start of the track.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sdl/sound_library.h"
#include "platform/sound_mix.h"
#include "platform/synth.h"

namespace velmora {
namespace {

using Samples = std::vector<int16_t>;

SoundMix::Samples Share(Samples s) { return std::make_shared<const Samples>(std::move(s)); }

// Stereo samples that reach both ends of the 16-bit range, so that sums clip both ways.
Samples Noise(size_t frames, uint32_t seed, int amplitude) {
  Samples s(frames * 2);
  for (auto& v : s) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<int16_t>(std::clamp(static_cast<int>(seed >> 16) - 32768, -amplitude, amplitude));
  }
  s[0] = -32768;
  s[1] = 32767;
  return s;
}

struct Voice {
  Samples samples;
  bool loop;
  int volume;
};

// The sound library's way: each buffer starts silent and every playing channel is added with
// SDL's own mixing function, a looping one starting over within the buffer.
std::vector<Samples> MixedBySdl(const std::vector<Voice>& voices, size_t frames, int buffers) {
  std::vector<size_t> pos(voices.size(), 0);
  std::vector<Samples> out;
  for (int b = 0; b < buffers; ++b) {
    Samples buf(frames * 2, 0);
    for (size_t i = 0; i < voices.size(); ++i) {
      const Samples& s = voices[i].samples;
      size_t at = 0;
      while (at < buf.size() && pos[i] < s.size()) {
        const size_t k = std::min(buf.size() - at, s.size() - pos[i]);
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(buf.data() + at), reinterpret_cast<const Uint8*>(s.data() + pos[i]),
                           AUDIO_S16SYS, static_cast<Uint32>(k * 2), voices[i].volume);
        at += k;
        pos[i] += k;
        if (pos[i] == s.size() && voices[i].loop) pos[i] = 0;
      }
    }
    out.push_back(std::move(buf));
  }
  return out;
}

TEST(SoundMix, AddsVoicesAsTheMixerDoes) {
  const Samples loud = Noise(700, 7, 32767), quiet = Noise(2500, 11, 9000), tick = Noise(300, 13, 32767);
  struct Case {
    const char* what;
    std::vector<Voice> voices;
  } cases[] = {
      {"a loop at full volume, shorter than a buffer", {{loud, true, 128}}},
      {"a loop turned down: negative samples round toward zero", {{loud, true, 77}}},
      {"a loop longer than a buffer, turned down", {{quiet, true, 101}}},
      {"a loop and a loud effect that clips both ways", {{loud, true, 128}, {tick, false, 128}}},
      {"an effect over silence that ends within a buffer", {{tick, false, 128}}},
      {"an effect turned down under a loop", {{quiet, true, 128}, {tick, false, 50}}},
      {"a voice at volume 0 adds nothing and keeps its place", {{tick, true, 0}, {loud, false, 128}}},
      {"three voices", {{quiet, true, 90}, {loud, true, 128}, {tick, false, 128}}},
  };
  for (const Case& c : cases) {
    for (size_t frames : {size_t{256}, size_t{1024}}) {
      SoundMix mix;
      for (size_t i = 0; i < c.voices.size(); ++i)
        mix.Add(static_cast<int>(i) + 1, Share(c.voices[i].samples), c.voices[i].loop, c.voices[i].volume);
      const std::vector<Samples> want = MixedBySdl(c.voices, frames, 6);
      for (size_t b = 0; b < want.size(); ++b) {
        Samples got(frames * 2, 1);  // a buffer is written whole, whatever it held
        mix.Fill(got.data(), frames);
        ASSERT_EQ(got, want[b]) << c.what << ", buffers of " << frames << " frames, buffer " << b;
      }
    }
  }
}

TEST(SoundMix, DropsEffectsThatPlayedOutAndKeepsLoops) {
  SoundMix mix;
  mix.Add(1, Share(Noise(100, 3, 1000)), true, 128);
  mix.Add(2, Share(Noise(300, 5, 1000)), false, 128);
  EXPECT_TRUE(mix.Looping());
  EXPECT_EQ(mix.FramesLeft(), 300u);
  Samples buf(256 * 2);
  mix.Fill(buf.data(), 256);
  EXPECT_TRUE(mix.Playing(2));
  EXPECT_EQ(mix.FramesLeft(), 44u);
  mix.Fill(buf.data(), 256);
  EXPECT_FALSE(mix.Playing(2)) << "an effect that played out stays in the mix";
  EXPECT_TRUE(mix.Playing(1));
  EXPECT_EQ(mix.FramesLeft(), 0u);
  mix.Remove(1);
  EXPECT_TRUE(mix.Empty());
  mix.Fill(buf.data(), 256);
  EXPECT_EQ(buf, Samples(256 * 2, 0)) << "an empty mix is silence";
}

// What SDL's disk driver wrote: the samples a device played, from its opening.
Samples ReadPlayed(const std::string& file) {
  Samples s;
  if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
    int16_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, sizeof(int16_t), 4096, f)) > 0) s.insert(s.end(), chunk, chunk + n);
    std::fclose(f);
  }
  std::remove(file.c_str());
  return s;
}

// From the first sample that sounds: a device plays silence until its first voice is added.
Samples FromFirstSound(const Samples& s) {
  auto first = std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; });
  return Samples(first, s.end());
}

constexpr float kVolume = 0.6f;

// The track as it sounded before it had a stream of its own: a looping channel of the mixer.
Samples MusicThroughTheMixer(const std::string& file, double seconds) {
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return {};
  const std::vector<uint8_t> wav = synth::ToWav(synth::Render("music"));
  const SoundLibrary* mix = OpenSoundLibrary();
  if (mix && mix->OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0) {
    Mix_Chunk* chunk = mix->LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
    const int ch = mix->PlayChannel(-1, chunk, -1);
    mix->Volume(ch, static_cast<int>(kVolume * MIX_MAX_VOLUME));
    SDL_Delay(static_cast<Uint32>(seconds * 1000));
    mix->HaltChannel(-1);
    mix->CloseAudio();
    mix->FreeChunk(chunk);
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return ReadPlayed(file);
}

// The app's music on its stream, and a click asked for while it plays: the click opens the
// effects' device and the music plays on without a gap, sample for sample as the mixer
// played it; stopping the music closes its stream.
TEST(SoundMix, TheAppsMusicSoundsAsTheMixerPlayedIt) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  const std::string dir = ::testing::TempDir();
  const std::string musicFile = dir + "velmora-music-stream.raw", clickFile = dir + "velmora-music-click.raw";
  const Samples before = FromFirstSound(MusicThroughTheMixer(dir + "velmora-music-mixer.raw", 2.2));
  ASSERT_GT(before.size(), 44100u * 2) << "the mixer played no music on the disk driver";

  setenv("SDL_DISKAUDIOFILE", musicFile.c_str(), 1);
  SdlOptions options;
  if (const char* assets = std::getenv("VELMORA_ASSET_DIR")) options.assetDir = assets;
  SdlStartError error;
  auto sdl = OpenSdlPlatform(options, &error);
  if (!sdl) GTEST_SKIP() << "no SDL video driver";
  Services services;
  services.device = &sdl->device();
  Engine engine(services);
  int music = 0, click = 0;
  bool streamWhilePlaying = false, clickPlaying = false, musicAfterStop = true, streamAfterStop = true;
  engine.RegisterScene("Music", [&](Engine& e) {
    Element* root = e.CreateRoot("Root");
    e.After(root, 0.05f, [&] { music = sdl->audio().Play("music", true, kVolume); });
    e.After(root, 1.2f, [&] {
      streamWhilePlaying = sdl->musicStreamOpen();
      setenv("SDL_DISKAUDIOFILE", clickFile.c_str(), 1);  // the effects' device writes here
      click = sdl->audio().Play("click", false, 1.0f);
      clickPlaying = sdl->audio().IsPlaying(click);
    });
    e.After(root, 2.6f, [&] {
      sdl->audio().Stop(music);
      musicAfterStop = sdl->audio().IsPlaying(music);
      streamAfterStop = sdl->musicStreamOpen();
      sdl->device().Quit();
    });
  });
  engine.LoadSceneNow("Music");
  ASSERT_EQ(sdl->Run(engine), 0);
  sdl.reset();  // closes the devices, so that the files hold all they played
  unsetenv("SDL_DISKAUDIOFILE");

  EXPECT_GT(music, 0);
  EXPECT_TRUE(streamWhilePlaying) << "the music did not get a stream of its own";
  EXPECT_GT(click, 0);
  EXPECT_TRUE(clickPlaying);
  EXPECT_FALSE(musicAfterStop);
  EXPECT_FALSE(streamAfterStop) << "the stream stayed open after the music stopped";

  const Samples played = FromFirstSound(ReadPlayed(musicFile));
  const Samples clicked = ReadPlayed(clickFile);
  ASSERT_GT(played.size(), 44100u * 2) << "the stream played less than a second of music";
  const size_t n = std::min(played.size(), before.size());
  size_t firstDifference = n;
  for (size_t i = 0; i < n; ++i)
    if (played[i] != before[i]) {
      firstDifference = i;
      break;
    }
  EXPECT_EQ(firstDifference, n) << "the music differs from the mixer's after " << firstDifference / 2.0 / 44100
                                << " s (compared " << n / 2.0 / 44100 << " s)";
  // The click went to a device of its own, and sounds within its first buffers.
  auto sounding = std::find_if(clicked.begin(), clicked.end(), [](int16_t v) { return std::abs(v) > 64; });
  ASSERT_NE(sounding, clicked.end()) << "the click never reached its device";
  EXPECT_LT((sounding - clicked.begin()) / 2.0 / 44100, 0.1);
}

}  // namespace
}  // namespace velmora

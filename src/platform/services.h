#pragma once
// The platform services that game logic may use, reached through one explicit context.
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/random.h>
#endif

#include "platform/clock.h"
#include "platform/preferences.h"

namespace velmora {

class IAdService;    // platform/ads.h
class IGameService;  // platform/game_service.h

// Sound output. Clip names are the synthesized clips of platform/synth.h.
class IAudio {
 public:
  virtual ~IAudio() = default;
  // Starts a clip; returns a handle > 0, or 0 when nothing could be played (no device).
  virtual int Play(const std::string& clip, bool loop, float volume) = 0;
  virtual void Stop(int handle) = 0;
  virtual bool IsPlaying(int handle) const = 0;
};

// Uniform random integers; seedable so that a run can be replayed.
class Random {
 public:
  // Seeded from the system's random source.
  Random() { SeedFromSystem(); }
  explicit Random(uint64_t seed) : gen_(seed) {}
  void Seed(uint64_t seed) { gen_.seed(seed); }
  // Fills the generator's whole state from the system's random source, so that the rolls a
  // player sees cannot be matched against a small set of possible seeds.
  // The words come in one request to the kernel where there is one: a word at a time from
  // the processor's own source costs the start of the app several milliseconds.
  void SeedFromSystem() {
    std::array<std::random_device::result_type, std::mt19937_64::state_size * 2> words;
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    auto* at = reinterpret_cast<unsigned char*>(words.data());
    size_t left = sizeof words;
    while (left > 0) {
      const ssize_t got = getrandom(at, left, 0);
      if (got <= 0) break;
      at += got;
      left -= static_cast<size_t>(got);
    }
    if (left > 0) {  // no kernel source after all: what is left is filled a word at a time
      std::random_device source;
      for (size_t i = (sizeof words - left) / sizeof words[0]; i < words.size(); ++i) words[i] = source();
    }
#else
    std::random_device source;
    for (auto& w : words) w = source();
#endif
    std::seed_seq seq(words.begin(), words.end());
    gen_.seed(seq);
  }
  // A uniform integer from the half-open range [minInclusive, maxExclusive).
  // An empty range yields minInclusive.
  int Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    // Rejection sampling keeps the draw unbiased and identical on every platform.
    uint64_t limit = (UINT64_MAX / span) * span;
    uint64_t v;
    do {
      v = gen_();
    } while (v >= limit);
    return static_cast<int>(minInclusive + static_cast<int64_t>(v % span));
  }
  float Value01() { return static_cast<float>((gen_() >> 11) * (1.0 / 9007199254740992.0)); }

 private:
  std::mt19937_64 gen_;
};

// What the player is told when no program showed a web page the app asked to open.
inline const std::string kNoBrowserNotice = "No web browser could open the page. Its address is copied.";

// The device: memory, screen, frame pacing, leaving, the outside world.
class IDevice {
 public:
  virtual ~IDevice() = default;
  virtual int PhysicalMemoryMB() const = 0;
  virtual int ScreenWidth() const = 0;   // pixels
  virtual int ScreenHeight() const = 0;
  virtual void SetTargetFrameRate(int fps) = 0;
  virtual int TargetFrameRate() const = 0;
  // Renders at w x h pixels (the output is scaled to the window); full screen as asked.
  virtual void SetResolution(int width, int height, bool fullScreen) = 0;
  virtual int RenderWidth() const = 0;
  virtual int RenderHeight() const = 0;
  virtual void SetNeverSleep(bool) = 0;
  virtual void Quit() = 0;
  virtual bool OpenURL(const std::string& url) = 0;
  // Opens a web address like OpenURL; when the opener started but reports later that no program
  // took the address, `noBrowser` runs on the main thread between frames. A device that cannot
  // tell only gives the immediate answer.
  virtual bool OpenURLWatched(const std::string& url, std::function<void()> noBrowser) {
    (void)noBrowser;
    return OpenURL(url);
  }
  virtual void SetClipboardText(const std::string& text) = 0;
  // Whether any kind of internet connection is up right now.
  virtual bool NetworkReachable() const = 0;
};

// Everything a component may reach outside the element tree.
struct Services {
  IPreferencesStore* prefs = nullptr;
  ICredentialStore* credentials = nullptr;
  IAudio* audio = nullptr;
  IClock* clock = nullptr;
  IDevice* device = nullptr;
  Random* random = nullptr;
  IAdService* ads = nullptr;  // null: no adverts
  IGameService* game = nullptr;  // null: no game service (every call answers "no connection")
};

}  // namespace velmora

#pragma once
// Sound on the desktop and in a page. A device is open only while something sounds on it: an
// open device wakes its thread for every buffer it plays, silence included. The effects go
// through SDL_mixer on a device with a short buffer, kept open for a few quiet seconds after
// the last one and opened again on the spot, in the same format, by the next. The looping
// music plays on a stream of its own with a long buffer: while it plays, the sound thread
// wakes a few times a second, and an effect still reaches its device within a short buffer.
// (A page plays everything on the one device it keeps.)
#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/services.h"
#include "platform/sound_mix.h"

struct Mix_Chunk;

namespace velmora {

struct SoundLibrary;

class SdlAudio : public IAudio {
 public:
  using Clock = std::chrono::steady_clock;
  // Frames of one buffer: the effects' device wakes for each, 23 ms at 44.1 kHz, which is
  // also the longest an effect waits to reach it; the music's stream wakes a quarter as often.
  static constexpr int kEffectFrames = 1024;
  static constexpr int kStreamFrames = 4096;
  static constexpr int kStreamRate = 44100;

  // The audio system itself starts with the first sound, not before the first frame.
  // `measure` keeps the delay of every effect from its request to the buffer that carries it.
  explicit SdlAudio(bool silent, bool measure = false);
  ~SdlAudio() override;
  // Called once the first frame is on the screen: the sounds are synthesized beside the
  // frames from here on (the background track first), not while the first one is drawn.
  void StartMaking();
  // Stops every sound and closes the devices; must run before SDL itself shuts down.
  void Close();

  int Play(const std::string& clip, bool loop, float volume) override;
  void Stop(int handle) override;
  bool IsPlaying(int handle) const override;

  // Whether a sound waits for its clip (the music renders on a worker): Pump must keep running.
  bool Waiting() const { return open_ && !pending_.empty(); }
  // Whether a sound device (the effects' or the music's) is open now.
  bool deviceOpen() const { return device_ || stream_ != 0; }
  // Whether the music's stream of its own is open now.
  bool streamOpen() const { return stream_ != 0; }
  // Seconds until Pump should look again to close a device gone quiet (kNever when it need
  // not: closed already, or a looping sound plays).
  static constexpr double kNever = 1e9;
  double SecondsUntilQuietCheck() const;
  // Called once per frame: starts what waited for its sound to be ready, and closes a device
  // once nothing has sounded on it for a while.
  void Pump();
  // With `measure`: seconds from each effect's request to the mix of the buffer that first
  // carries it, since the last call.
  std::vector<double> TakeEffectDelays();

 private:
  // Long enough that the sounds of a turn (a roll, the steps, a capture) share one opening.
  static constexpr std::chrono::milliseconds kLinger{3000};
  struct Pending {
    std::string clip;
    bool loop;
    float volume;
    Clock::time_point askedAt;
  };

  bool Begin(int handle, const Pending& p);
  // SDL's audio system, started once for the effects' device and the music's stream alike; a
  // machine that has none plays silent from then on.
  bool StartSystem();
  bool OpenDevice();
  void CloseDevice();
  void FreeChunks();
  void TakeMade();
  void StartPending();
  Mix_Chunk* Chunk(const std::string& clip);
  const std::vector<uint8_t>* Wav(const std::string& clip);
  bool Start(int handle, Mix_Chunk* chunk, const Pending& p);
  // The music's stream: opened with its first voice, closed once it has none.
  bool OpenStream();
  void CloseStream();
  bool StartOnStream(int handle, const Pending& p);
  SoundMix::Samples StreamSamples(const std::string& clip);
  static void PullStream(void* self, uint8_t* out, int len);
  static void AfterMix(void* self, uint8_t* stream, int len);

  static constexpr int kChannels = 16;
  bool open_ = false;    // sound is wanted, and no device refused it
  bool system_ = false;  // SDL's audio system is started
  bool device_ = false;  // the effects' device is open now
  bool measure_ = false;
  // The effects' device cannot open beside the music's stream (a device that takes one
  // program only): effects then join the stream.
  bool shareStream_ = false;
  std::array<int, 3> spec_{0, 0, 0};  // frequency, format and channels the chunks were made for
  int next_ = 1;
  std::vector<int> owner_;
  std::vector<Clock::time_point> endsAt_;  // when each channel's sound ends (max: it loops)
  Clock::time_point quietFrom_{};
  // The effects' mixer, opened with their first device (and beside the frames from the first).
  const SoundLibrary* mixer_ = nullptr;
  std::future<const SoundLibrary*> library_;
  std::map<std::string, Mix_Chunk*> chunks_;
  std::map<std::string, std::vector<uint8_t>> wavs_;
  std::map<int, Pending> pending_;
  bool making_ = false;
  std::future<std::vector<uint8_t>> music_;
  std::future<std::map<std::string, std::vector<uint8_t>>> effects_;
  int deferredPumps_ = 0;

  uint32_t stream_ = 0;  // SDL's id of the music's stream; 0 = closed
  SoundMix mix_;         // what the stream plays; touched under the stream's lock
  std::set<int> onStream_;
  std::map<std::string, SoundMix::Samples> streamSamples_;
  // Streams being closed on a helper: closing waits for the stream's thread to finish its
  // long buffer, which must not hold a frame up.
  std::vector<std::future<void>> closing_;

  std::mutex delaysLock_;
  std::vector<Clock::time_point> asked_;  // effects asked for since the last mix
  std::vector<double> delays_;
};

}  // namespace velmora

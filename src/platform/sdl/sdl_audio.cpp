#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/sdl/sound_library.h"
#include "platform/synth.h"

namespace velmora {

namespace {

// Work done beside the frame loop: on a worker thread on the desktop; a web page has one
// thread, so there the work runs when its result is first needed.
#ifdef __EMSCRIPTEN__
constexpr std::launch kBeside = std::launch::deferred;
#else
constexpr std::launch kBeside = std::launch::async;
#endif

int MixVolume(float volume) {
  return static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME);
}

#ifdef __EMSCRIPTEN__
const SoundLibrary* Open() {
  static const SoundLibrary linked{&Mix_OpenAudio, &Mix_QuerySpec, &Mix_AllocateChannels, &Mix_SetPostMix,
                                   &Mix_CloseAudio, &Mix_LoadWAV_RW, &Mix_FreeChunk, &Mix_PlayChannel,
                                   &Mix_HaltChannel, &Mix_Volume, &Mix_Playing};
  return &linked;
}
#else
const SoundLibrary* Open() {
  static SoundLibrary calls;
  void* lib = dlopen(VELMORA_SOUND_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  const char* missing = lib ? nullptr : dlerror();
  auto find = [&](auto& call, const char* name) {
    if (missing) return;
    call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(lib, name));
    if (!call) missing = name;
  };
  find(calls.OpenAudio, "Mix_OpenAudio");
  find(calls.QuerySpec, "Mix_QuerySpec");
  find(calls.AllocateChannels, "Mix_AllocateChannels");
  find(calls.SetPostMix, "Mix_SetPostMix");
  find(calls.CloseAudio, "Mix_CloseAudio");
  find(calls.LoadWAV_RW, "Mix_LoadWAV_RW");
  find(calls.FreeChunk, "Mix_FreeChunk");
  find(calls.PlayChannel, "Mix_PlayChannel");
  find(calls.HaltChannel, "Mix_HaltChannel");
  find(calls.Volume, "Mix_Volume");
  find(calls.Playing, "Mix_Playing");
  if (!missing) return &calls;
  std::fprintf(stderr, "velmora: the sound library %s cannot be used (%s); the effects play on the music's stream\n",
               VELMORA_SOUND_LIBRARY, missing);
  if (lib) dlclose(lib);
  return nullptr;
}
#endif

}  // namespace

const SoundLibrary* OpenSoundLibrary() {
  static const SoundLibrary* const library = Open();
  return library;
}

SdlAudio::SdlAudio(bool silent, bool measure) : open_(!silent), measure_(measure) {}

SdlAudio::~SdlAudio() { Close(); }

void SdlAudio::StartMaking() {
  if (!open_ || making_) return;
  making_ = true;
  music_ = std::async(kBeside, [] { return synth::ToWav(synth::Render("music")); });
  // The effects' library is opened beside the frames, well before a tap asks for an effect.
  library_ = std::async(kBeside, OpenSoundLibrary);
}

void SdlAudio::Close() {
  open_ = false;
  if (music_.valid()) music_.wait();
  if (effects_.valid()) effects_.wait();
  if (library_.valid()) library_.wait();
  CloseStream();
  for (auto& c : closing_) c.wait();
  closing_.clear();
  CloseDevice();
  FreeChunks();
  if (system_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  system_ = false;
}

int SdlAudio::Play(const std::string& clip, bool loop, float volume) {
  if (!open_) return 0;
  int handle = next_++;
  const Pending p{clip, loop, volume, Clock::now()};
  if (clip == "music" && !wavs_.count(clip)) {
    pending_[handle] = p;  // the worker's track starts once it is there
    return handle;
  }
  return Begin(handle, p) ? handle : 0;
}

void SdlAudio::Stop(int handle) {
  pending_.erase(handle);
  if (onStream_.erase(handle) && stream_) {
    SDL_LockAudioDevice(stream_);
    mix_.Remove(handle);
    const bool empty = mix_.Empty();
    SDL_UnlockAudioDevice(stream_);
    if (empty) CloseStream();
  }
  for (size_t ch = 0; ch < owner_.size(); ++ch)
    if (owner_[ch] == handle) {
      mixer_->HaltChannel(static_cast<int>(ch));
      owner_[ch] = 0;
    }
}

bool SdlAudio::IsPlaying(int handle) const {
  if (pending_.count(handle)) return true;
  if (onStream_.count(handle)) {
    if (!stream_) return false;
    SDL_LockAudioDevice(stream_);
    const bool playing = mix_.Playing(handle);
    SDL_UnlockAudioDevice(stream_);
    return playing;
  }
  for (size_t ch = 0; ch < owner_.size(); ++ch)
    if (owner_[ch] == handle) return mixer_->Playing(static_cast<int>(ch)) != 0;
  return false;
}

double SdlAudio::SecondsUntilQuietCheck() const {
  double wait = kNever;
  if (stream_) {
    // A stream whose voices all end is closed by Pump once they have played out.
    SDL_LockAudioDevice(stream_);
    if (!mix_.Looping()) wait = static_cast<double>(mix_.FramesLeft()) / kStreamRate;
    SDL_UnlockAudioDevice(stream_);
  }
#ifdef __EMSCRIPTEN__
  return wait;
#endif
  if (!device_) return wait;
  Clock::time_point quiet = quietFrom_;
  for (size_t ch = 0; ch < owner_.size(); ++ch)
    if (owner_[ch] != 0 && mixer_->Playing(static_cast<int>(ch))) {
      if (endsAt_[ch] == Clock::time_point::max()) return wait;
      quiet = std::max(quiet, endsAt_[ch]);
    }
  return std::min(wait, std::max(0.0, std::chrono::duration<double>(quiet + kLinger - Clock::now()).count()));
}

void SdlAudio::Pump() {
  if (!open_) return;
  TakeMade();
  if (!pending_.empty()) StartPending();
  std::erase_if(closing_, [](std::future<void>& c) { return c.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  if (stream_) {
    SDL_LockAudioDevice(stream_);
    const bool empty = mix_.Empty();
    SDL_UnlockAudioDevice(stream_);
    if (empty) CloseStream();
  }
  if (!device_ || !pending_.empty()) return;
  const Clock::time_point now = Clock::now();
  for (size_t ch = 0; ch < owner_.size(); ++ch)
    if (owner_[ch] != 0 && mixer_->Playing(static_cast<int>(ch))) {
      quietFrom_ = now;
      return;
    }
#ifndef __EMSCRIPTEN__
  // (A page keeps its device: a browser may refuse to start sound again without a tap.)
  if (now - quietFrom_ >= kLinger) CloseDevice();
#endif
}

std::vector<double> SdlAudio::TakeEffectDelays() {
  std::lock_guard<std::mutex> lock(delaysLock_);
  return std::exchange(delays_, {});
}

bool SdlAudio::Begin(int handle, const Pending& p) {
#ifndef __EMSCRIPTEN__
  // A looping sound plays on the stream; a page keeps one device for all, as a browser may
  // not let a second one start without a tap.
  if ((p.loop || (shareStream_ && stream_)) && StartOnStream(handle, p)) return true;
#endif
  if (!OpenDevice()) return shareStream_ && StartOnStream(handle, p);
  Mix_Chunk* chunk = Chunk(p.clip);
  return chunk && Start(handle, chunk, p);
}

bool SdlAudio::StartSystem() {
  if (system_) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "velmora: no sound device (%s); playing silent\n", SDL_GetError());
    open_ = false;
    return false;
  }
  system_ = true;
  return true;
}

bool SdlAudio::OpenDevice() {
  if (device_) return true;
  if (!open_) return false;
  if (!StartSystem()) return false;
  if (!mixer_ && !(mixer_ = OpenSoundLibrary())) {
    shareStream_ = true;  // no mixer: the effects join the music's stream
    return false;
  }
  // The format the mixer was first opened with is kept as long as the device allows it.
  if (mixer_->OpenAudio(44100, AUDIO_S16SYS, 2, kEffectFrames) != 0) {
    if (stream_) {
      // The device plays one stream at a time, and the music holds it: effects join the music.
      shareStream_ = true;
      return false;
    }
    std::fprintf(stderr, "velmora: no sound device (%s); playing silent\n", SDL_GetError());
    open_ = false;
    FreeChunks();
    return false;
  }
  device_ = true;
  int freq = 0, channels = 0;
  Uint16 format = 0;
  mixer_->QuerySpec(&freq, &format, &channels);
  const std::array<int, 3> spec{freq, static_cast<int>(format), channels};
  if (spec != spec_) {
    FreeChunks();  // made for another format: made again from their sounds as needed
    spec_ = spec;
  }
  mixer_->AllocateChannels(kChannels);
  if (measure_) mixer_->SetPostMix(AfterMix, this);
  owner_.assign(kChannels, 0);
  endsAt_.assign(kChannels, Clock::time_point::min());
  quietFrom_ = Clock::now();
  return true;
}

void SdlAudio::CloseDevice() {
  if (!device_) return;
  device_ = false;
  mixer_->HaltChannel(-1);
  mixer_->SetPostMix(nullptr, nullptr);
  mixer_->CloseAudio();
  owner_.assign(owner_.size(), 0);
  std::lock_guard<std::mutex> lock(delaysLock_);
  asked_.clear();
}

void SdlAudio::FreeChunks() {
  for (auto& [name, chunk] : chunks_)
    if (chunk) mixer_->FreeChunk(chunk);
  chunks_.clear();
}

void SdlAudio::TakeMade() {
  auto state = music_.valid() ? music_.wait_for(std::chrono::seconds(0)) : std::future_status::timeout;
  // Music made in place (a web page has no worker thread) is made only when it is to play,
  // and not before the second frame, so that the first one is not held up by it.
  if (state == std::future_status::deferred && (pending_.empty() || ++deferredPumps_ < 2)) return;
  if (state == std::future_status::ready || state == std::future_status::deferred) {
    wavs_["music"] = music_.get();
#ifndef __EMSCRIPTEN__
    std::set<std::string> made;
    for (const auto& [clip, wav] : wavs_) made.insert(clip);
    effects_ = std::async(kBeside, [made] {
      std::map<std::string, std::vector<uint8_t>> out;
      for (const std::string& clip : synth::ClipNames())
        if (!made.count(clip)) out[clip] = synth::ToWav(synth::Render(clip));
      return out;
    });
#endif
  }
  if (effects_.valid() && effects_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
    for (auto& [clip, wav] : effects_.get())
      if (!wav.empty()) wavs_.emplace(clip, std::move(wav));  // one made in place meanwhile stays
}

void SdlAudio::StartPending() {
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (!wavs_.count(it->second.clip)) {
      ++it;
      continue;
    }
    const int handle = it->first;
    const Pending p = it->second;
    it = pending_.erase(it);
    Begin(handle, p);
  }
}

const std::vector<uint8_t>* SdlAudio::Wav(const std::string& clip) {
  auto wav = wavs_.find(clip);
  if (wav == wavs_.end()) {
    if (clip == "music") return nullptr;  // comes from the worker
    std::vector<uint8_t> made = synth::ToWav(synth::Render(clip));
    if (made.empty()) return nullptr;
    wav = wavs_.emplace(clip, std::move(made)).first;
  }
  return &wav->second;
}

Mix_Chunk* SdlAudio::Chunk(const std::string& clip) {
  auto it = chunks_.find(clip);
  if (it != chunks_.end()) return it->second;
  const std::vector<uint8_t>* w = Wav(clip);
  if (!w) return nullptr;
  Mix_Chunk* c = mixer_->LoadWAV_RW(SDL_RWFromConstMem(w->data(), static_cast<int>(w->size())), 1);
  chunks_[clip] = c;
  return c;
}

bool SdlAudio::Start(int handle, Mix_Chunk* chunk, const Pending& p) {
  int ch = mixer_->PlayChannel(-1, chunk, p.loop ? -1 : 0);
  if (ch < 0 || ch >= static_cast<int>(owner_.size())) return false;
  mixer_->Volume(ch, MixVolume(p.volume));
  if (measure_ && !p.loop) {
    std::lock_guard<std::mutex> lock(delaysLock_);
    asked_.push_back(p.askedAt);
  }
  owner_[ch] = handle;
  const int bytesPerSecond = spec_[0] * spec_[2] * static_cast<int>(SDL_AUDIO_BITSIZE(spec_[1]) / 8);
  endsAt_[ch] = p.loop || bytesPerSecond <= 0
                    ? Clock::time_point::max()
                    : Clock::now() + std::chrono::microseconds(static_cast<long long>(chunk->alen) * 1000000 /
                                                               bytesPerSecond);
  quietFrom_ = Clock::now();
  return true;
}

void SdlAudio::AfterMix(void* self, uint8_t*, int) {
  auto* a = static_cast<SdlAudio*>(self);
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(a->delaysLock_);
  for (Clock::time_point asked : a->asked_) a->delays_.push_back(std::chrono::duration<double>(now - asked).count());
  a->asked_.clear();
}

// ---------------------------------------------------------------- the music's stream

bool SdlAudio::OpenStream() {
  if (stream_) return true;
  if (!open_) return false;
  if (!StartSystem()) return false;
  // The stream takes the mix in the format it is made in; SDL converts it for the device.
  SDL_AudioSpec want{};
  want.freq = kStreamRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kStreamFrames;
  want.callback = PullStream;
  want.userdata = this;
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (id == 0) return false;  // the mixer plays it instead
  mix_ = SoundMix{};
  stream_ = id;
  SDL_PauseAudioDevice(id, 0);
  return true;
}

void SdlAudio::CloseStream() {
  if (!stream_) return;
  const SDL_AudioDeviceID id = stream_;
  stream_ = 0;
  shareStream_ = false;
  onStream_.clear();
  // Once paused, the stream's thread never pulls again: the mix is ours, and the device may
  // finish its last buffer and close beside the frames.
  SDL_PauseAudioDevice(id, 1);
  mix_ = SoundMix{};
  closing_.push_back(std::async(std::launch::async, [id] { SDL_CloseAudioDevice(id); }));
}

bool SdlAudio::StartOnStream(int handle, const Pending& p) {
  SoundMix::Samples samples = StreamSamples(p.clip);
  if (!samples || !OpenStream()) return false;
  SDL_LockAudioDevice(stream_);
  mix_.Add(handle, std::move(samples), p.loop, MixVolume(p.volume));
  SDL_UnlockAudioDevice(stream_);
  onStream_.insert(handle);
  return true;
}

SoundMix::Samples SdlAudio::StreamSamples(const std::string& clip) {
  auto it = streamSamples_.find(clip);
  if (it != streamSamples_.end()) return it->second;
  const std::vector<uint8_t>* w = Wav(clip);
  if (!w) return nullptr;
  SDL_AudioSpec spec{};
  Uint8* buf = nullptr;
  Uint32 len = 0;
  if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(w->data(), static_cast<int>(w->size())), 1, &spec, &buf, &len))
    return nullptr;
  // Made for the stream the way the mixer makes its chunks for its device.
  std::vector<int16_t> out;
  SDL_AudioCVT cvt;
  const int built = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, 2, kStreamRate);
  const Uint32 frame = std::max<Uint32>(1, SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels);
  if (built == 0) {
    out.resize(len / sizeof(int16_t));
    std::memcpy(out.data(), buf, out.size() * sizeof(int16_t));
  } else if (built > 0) {
    std::vector<Uint8> work(static_cast<size_t>(len) * cvt.len_mult);
    cvt.len = static_cast<int>(len - len % frame);
    std::memcpy(work.data(), buf, static_cast<size_t>(cvt.len));
    cvt.buf = work.data();
    if (SDL_ConvertAudio(&cvt) == 0) {
      out.resize(static_cast<size_t>(cvt.len_cvt) / sizeof(int16_t));
      std::memcpy(out.data(), work.data(), out.size() * sizeof(int16_t));
    }
  }
  SDL_FreeWAV(buf);
  if (out.empty()) return nullptr;
  auto made = std::make_shared<const std::vector<int16_t>>(std::move(out));
  streamSamples_[clip] = made;
  return made;
}

void SdlAudio::PullStream(void* self, uint8_t* out, int len) {
  static_cast<SdlAudio*>(self)->mix_.Fill(reinterpret_cast<int16_t*>(out), static_cast<size_t>(len) / 4);
}

}  // namespace velmora

#pragma once
// The backend without a window: a fixed frame time, taps at an element's place on the screen,
// seeded random numbers and a settable clock. Tests and the simulator run the real scenes on it.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/draw_list.h"
#include "platform/engine.h"
#include "platform/house_ads.h"
#include "platform/net/service_client.h"
#include "platform/services.h"

namespace velmora {

// Preferences kept in memory only, for tests and simulations.
class MemoryPreferencesStore : public IPreferencesStore {
 public:
  void SetString(const std::string& key, const std::string& value) override;
  void SetInt(const std::string& key, int32_t value) override;
  std::string GetString(const std::string& key) const override;
  int32_t GetInt(const std::string& key) const override;
  bool HasKey(const std::string& key) const override;
  std::optional<std::string> FindString(const std::string& key) const override;
  std::optional<int32_t> FindInt(const std::string& key) const override;
  bool Transact(const std::function<bool()>& body) override;
  size_t size() const { return texts_.size() + ints_.size(); }
 private:
  std::map<std::string, std::string> texts_;
  std::map<std::string, int32_t> ints_;
};

class MemoryCredentialStore : public ICredentialStore {
 public:
  void Store(const std::string& key, const std::string& secret) override { secrets_[key] = secret; }
  std::string Load(const std::string& key) const override {
    auto it = secrets_.find(key);
    return it == secrets_.end() ? std::string() : it->second;
  }
 private:
  std::map<std::string, std::string> secrets_;
};

// Sounds "play" for their real length in engine time; nothing is heard.
class HeadlessAudio : public IAudio {
 public:
  explicit HeadlessAudio(const float* clockSeconds) : now_(clockSeconds) {}
  int Play(const std::string& clip, bool loop, float volume) override;
  void Stop(int handle) override { playing_.erase(handle); }
  bool IsPlaying(int handle) const override;
  // How long each clip lasts; defaults to the synthesized clips' lengths.
  std::function<double(const std::string&)> clipSeconds;
  int startsOf(const std::string& clip) const;
  bool anyPlaying(const std::string& clip) const;
 private:
  struct Voice { std::string clip; bool loop; float start; double length; };
  const float* now_;
  std::map<int, Voice> playing_;
  std::map<std::string, int> starts_;
  int next_ = 1;
};

class HeadlessDevice : public IDevice {
 public:
  int memoryMB = 4096;
  int screenWidth = 1080, screenHeight = 1920;
  int targetFps = -1;
  int renderWidth = 1080, renderHeight = 1920;
  bool fullScreen = false, neverSleep = false, quitRequested = false, network = false;
  std::vector<std::string> openedUrls;
  std::string clipboard;

  int PhysicalMemoryMB() const override { return memoryMB; }
  int ScreenWidth() const override { return screenWidth; }
  int ScreenHeight() const override { return screenHeight; }
  void SetTargetFrameRate(int fps) override { targetFps = fps; }
  int TargetFrameRate() const override { return targetFps; }
  void SetResolution(int w, int h, bool full) override {
    renderWidth = w;
    renderHeight = h;
    fullScreen = full;
  }
  int RenderWidth() const override { return renderWidth; }
  int RenderHeight() const override { return renderHeight; }
  void SetNeverSleep(bool on) override { neverSleep = on; }
  void Quit() override { quitRequested = true; }
  // Whether an opener starts at all, and whether it then finds a program that shows the page.
  bool openerStarts = true, browserFound = true;
  bool OpenURL(const std::string& url) override { return OpenURLWatched(url, nullptr); }
  bool OpenURLWatched(const std::string& url, std::function<void()> noBrowser) override {
    openedUrls.push_back(url);
    if (!openerStarts) return false;
    if (!browserFound && noBrowser) lateFailures_.push_back(std::move(noBrowser));
    return true;
  }
  // The openers started so far finish: those that found no browser say so now.
  void FinishOpeners() {
    auto pending = std::move(lateFailures_);
    lateFailures_.clear();
    for (auto& f : pending) f();
  }
  void SetClipboardText(const std::string& text) override { clipboard = text; }
  bool NetworkReachable() const override { return network; }

 private:
  std::vector<std::function<void()>> lateFailures_;
};

// Owns one engine and its services. Preferences default to memory; pass a store to share one.
class HeadlessApp {
 public:
  explicit HeadlessApp(uint64_t seed = 1, IPreferencesStore* prefs = nullptr, float frameSeconds = 1.0f / 60);
  ~HeadlessApp();

  Engine& engine() { return *engine_; }
  Services& services() { return engine_->services(); }
  HeadlessAudio& audio() { return *audio_; }
  HeadlessDevice& device() { return device_; }
  FixedClock& clock() { return clock_; }
  Random& random() { return random_; }
  IPreferencesStore& prefs() { return *prefs_; }
  MemoryCredentialStore& credentials() { return credentials_; }
  // The house adverts; they load only while device().network is on.
  HouseAds& ads() { return *ads_; }
  // The game service client, on a real WebSocket; it has no address until a test gives it one,
  // so every request answers "no connection" until then.
  ServiceClient& game() { return *game_; }

  float frameSeconds;
  // Runs n frames.
  void Frames(int n);
  // Runs frames until `seconds` of engine time have passed.
  void Seconds(float seconds);
  // Runs frames until pred() holds; false if it did not within maxFrames.
  bool RunUntil(const std::function<bool()>& pred, int maxFrames = 100000);
  // Taps between frames where the named element is drawn, as a finger would: the hit test
  // decides who takes it. False, with the reason on standard error, when that is not the
  // named element (it is hidden, covered or misplaced).
  bool Tap(const std::string& name);
  // Whether a tap at the named element's place would reach it now; taps nothing.
  bool Reaches(const std::string& name);
  // The reason the last refused tap gave.
  const std::string& lastTapRefusal() const { return lastTapRefusal_; }
  // Draws the current frame into a draw list and returns it.
  const DrawList& Draw();

 private:
  std::unique_ptr<MemoryPreferencesStore> ownPrefs_;
  IPreferencesStore* prefs_;
  MemoryCredentialStore credentials_;
  HeadlessDevice device_;
  FixedClock clock_;
  Random random_;
  float audioClock_ = 0;
  std::unique_ptr<HeadlessAudio> audio_;
  std::unique_ptr<HouseAds> ads_;
  std::unique_ptr<ServiceClient> game_;
  std::unique_ptr<Engine> engine_;
  DrawList drawList_;
  std::string lastTapRefusal_;
};

}  // namespace velmora

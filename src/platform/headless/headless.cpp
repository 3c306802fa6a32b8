/*
 * Runs the engine with no window and no audible sound, for tests and simulations. HeadlessApp
 * wires the services into one Engine and drives it a fixed frame at a time. After each step it
 * copies engine time into audioClock_, which HeadlessAudio reads to decide which sounds still
 * play, so a sound ends only as frames run.
 */
#include "platform/headless/headless.h"

#include <cstdio>

#include "platform/net/beast_socket.h"
#include "platform/synth.h"

namespace velmora {

// A key holds one type at a time: storing text drops an integer under the same key, so size()
// never counts a key twice and GetInt then returns 0.
void MemoryPreferencesStore::SetString(const std::string& key, const std::string& value) {
  ints_.erase(key);
  texts_[key] = value;
}
void MemoryPreferencesStore::SetInt(const std::string& key, int32_t value) {
  texts_.erase(key);
  ints_[key] = value;
}
std::string MemoryPreferencesStore::GetString(const std::string& key) const {
  auto it = texts_.find(key);
  return it == texts_.end() ? std::string() : it->second;
}
int32_t MemoryPreferencesStore::GetInt(const std::string& key) const {
  auto it = ints_.find(key);
  return it == ints_.end() ? 0 : it->second;
}
bool MemoryPreferencesStore::HasKey(const std::string& key) const { return texts_.count(key) || ints_.count(key); }
std::optional<std::string> MemoryPreferencesStore::FindString(const std::string& key) const {
  auto it = texts_.find(key);
  if (it == texts_.end()) return std::nullopt;
  return it->second;
}
std::optional<int32_t> MemoryPreferencesStore::FindInt(const std::string& key) const {
  auto it = ints_.find(key);
  if (it == ints_.end()) return std::nullopt;
  return it->second;
}
bool MemoryPreferencesStore::Transact(const std::function<bool()>& body) {
  // Both maps are copied before body runs, so a false result also undoes a change of type.
  auto texts = texts_;
  auto ints = ints_;
  if (body()) return true;
  texts_ = std::move(texts);  // roll back
  ints_ = std::move(ints);
  return false;
}

namespace {
double SynthSeconds(const std::string& clip) {
  static std::map<std::string, double> cache;
  auto it = cache.find(clip);
  if (it != cache.end()) return it->second;
  double s = synth::Render(clip).Seconds();
  cache[clip] = s;
  return s;
}
}  // namespace

int HeadlessAudio::Play(const std::string& clip, bool loop, float) {
  double len = clipSeconds ? clipSeconds(clip) : SynthSeconds(clip);
  // Handles start at 1, so 0 means that nothing was started; such a call is not counted in
  // starts_.
  if (len <= 0) return 0;
  int h = next_++;
  playing_[h] = {clip, loop, *now_, len};
  ++starts_[clip];
  return h;
}

bool HeadlessAudio::IsPlaying(int handle) const {
  auto it = playing_.find(handle);
  if (it == playing_.end()) return false;
  // A sound of 0.5 seconds started at 2.0 plays until just before 2.5; a loop plays until Stop
  // erases it.
  return it->second.loop || *now_ - it->second.start < it->second.length;
}

int HeadlessAudio::startsOf(const std::string& clip) const {
  auto it = starts_.find(clip);
  return it == starts_.end() ? 0 : it->second;
}

bool HeadlessAudio::anyPlaying(const std::string& clip) const {
  for (auto& [h, v] : playing_)
    if (v.clip == clip && IsPlaying(h)) return true;
  return false;
}

HeadlessApp::HeadlessApp(uint64_t seed, IPreferencesStore* prefs, float frameSeconds_)
    : frameSeconds(frameSeconds_), random_(seed) {
  // A store passed in stays the caller's and must outlive the app.
  if (!prefs) {
    ownPrefs_ = std::make_unique<MemoryPreferencesStore>();
    prefs = ownPrefs_.get();
  }
  prefs_ = prefs;
  clock_.Set({2026, 12, 22, 12, 0, 0});
  audio_ = std::make_unique<HeadlessAudio>(&audioClock_);
  Services s;
  s.prefs = prefs_;
  s.credentials = &credentials_;
  s.audio = audio_.get();
  s.clock = &clock_;
  s.device = &device_;
  s.random = &random_;
  ads_ = std::make_unique<HouseAds>(&device_);
  s.ads = ads_.get();
  game_ = std::make_unique<ServiceClient>(std::make_unique<BeastSocket>(), "");
  s.game = game_.get();
  engine_ = std::make_unique<Engine>(s);
  ads_->Attach(engine_.get());
}

HeadlessApp::~HeadlessApp() {
  // The engine goes first: its elements call back into ads_ as they are destroyed, and it holds
  // pointers to the other services.
  engine_.reset();
  game_.reset();
}

void HeadlessApp::Frames(int n) {
  for (int i = 0; i < n; ++i) {
    engine_->Step(frameSeconds);
    audioClock_ = engine_->time();
  }
}

void HeadlessApp::Seconds(float seconds) {
  // The small allowance keeps rounding in the summed frame times from costing an extra frame.
  float end = engine_->time() + seconds - 1e-5f;
  while (engine_->time() < end) Frames(1);
}

bool HeadlessApp::RunUntil(const std::function<bool()>& pred, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    if (pred()) return true;
    Frames(1);
  }
  // The last frame may have met the condition, so it is tested once more; with maxFrames 0 this is
  // the only test.
  return pred();
}

bool HeadlessApp::Tap(const std::string& name) {
  lastTapRefusal_.clear();
  if (engine_->TapElement(name, &lastTapRefusal_)) return true;
  std::fprintf(stderr, "velmora: tap refused: %s\n", lastTapRefusal_.c_str());
  return false;
}

bool HeadlessApp::Reaches(const std::string& name) {
  Element* e = engine_->Find(name);
  // Being tappable is not enough: another element lying on top would take the tap.
  return e && engine_->Tappable(*e) && engine_->WhatTakesATapOn(*e) == e;
}

// The next call overwrites the list returned here.
const DrawList& HeadlessApp::Draw() {
  drawList_.Clear();
  engine_->Draw(drawList_);
  return drawList_;
}

}  // namespace velmora

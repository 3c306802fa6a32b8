/*
 * Renders sound clips by name and measures the samples themselves: length, level, stereo balance,
 * loop joints, pitch movement and the WAV bytes made from them. Tests that only measure take their
 * clips from a locked cache, while those about rendering itself call the synthesizer again and
 * compare the results. Interleaved samples are split into channels of doubles first, and levels
 * are in decibels relative to 32767. One table of expected names, lengths and channel counts
 * drives both the name check and the format check.
 */
#include "platform/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace velmora::synth {
namespace {

constexpr double kFullScale = 32767.0;
constexpr double kPi = 3.14159265358979323846;

// Rendering the music takes a while under the sanitizers; each clip is rendered once and shared.
const Pcm& Rendered(const std::string& name) {
  // The lock is held while rendering, so two threads cannot render the same clip twice. References
  // into a std::map stay valid when other clips are added, which is why one can be returned after
  // the lock is released.
  static std::mutex mutex;
  static std::map<std::string, Pcm> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(name);
  if (it == cache.end()) it = cache.emplace(name, Render(name)).first;
  return it->second;
}

// One channel of an interleaved clip, as doubles.
std::vector<double> Channel(const Pcm& pcm, int ch) {
  std::vector<double> out;
  // Starts at the channel's own index and skips whole frames: for channel 1 of a stereo clip it
  // takes samples 1, 3, 5 and so on.
  for (size_t i = static_cast<size_t>(ch); i < pcm.samples.size(); i += static_cast<size_t>(pcm.channels)) {
    out.push_back(pcm.samples[i]);
  }
  return out;
}

// The end is clamped to the length, so the defaults cover the whole clip. An empty range gives 0.
double Peak(const std::vector<double>& x, size_t begin = 0, size_t end = SIZE_MAX) {
  double p = 0;
  for (size_t i = begin; i < std::min(end, x.size()); ++i) p = std::max(p, std::abs(x[i]));
  return p;
}

// Works on mean power, hence 10 times the logarithm where Db uses 20. The tiny addend turns
// silence into -200 dB instead of minus infinity. The range is not clamped: begin must lie below
// end, and end within the vector.
double RmsDb(const std::vector<double>& x, size_t begin, size_t end) {
  double sum = 0;
  for (size_t i = begin; i < end; ++i) sum += x[i] * x[i];
  return 10.0 * std::log10(sum / static_cast<double>(end - begin) / (kFullScale * kFullScale) + 1e-20);
}

double Db(double amplitude) {
  return 20.0 * std::log10(amplitude / kFullScale + 1e-20);
}

struct ClipShape {
  const char* name;
  double minSeconds, maxSeconds;
  int channels;
};

const ClipShape kShapes[] = {
    {"music", 30.0, 34.0, 2},      {"click", 0.04, 0.1, 1},        {"dice_roll", 0.5, 0.9, 1},
    {"dice_six", 0.35, 0.7, 1},    {"marker_step", 0.05, 0.12, 1}, {"marker_kill", 0.7, 1.1, 1},
    {"marker_clear", 0.6, 1.0, 1}, {"dialog", 1.2, 1.8, 1},        {"lose", 1.2, 1.8, 1},
    {"alarm", 0.8, 1.2, 1},        {"ladder", 0.6, 1.0, 1},        {"snake", 0.6, 1.0, 1},
    {"coins", 0.6, 1.0, 1},        {"spin", 1.6, 2.4, 1},          {"toast", 0.1, 0.2, 1},
};

TEST(SynthClips, NamesAreExactlyTheClipsTheAppPlays) {
  std::set<std::string> expected;
  for (const ClipShape& s : kShapes) expected.insert(s.name);
  const std::vector<std::string>& names = ClipNames();
  // Comparing sets finds missing and extra names but hides a repeated one, which the size check
  // then catches.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
  EXPECT_EQ(names.size(), expected.size()) << "a clip is listed twice";
}

// Format, length and level of every clip: audible, never at full scale, starting at once and
// (for one-shot effects) fading to silence instead of stopping mid-sound.
TEST(SynthClips, EachClipHasItsFormatLengthAndHeadroom) {
  for (const ClipShape& want : kShapes) {
    SCOPED_TRACE(want.name);
    const Pcm& pcm = Rendered(want.name);
    ASSERT_FALSE(pcm.samples.empty());
    EXPECT_EQ(pcm.sampleRate, 44100);
    ASSERT_EQ(pcm.channels, want.channels);
    EXPECT_EQ(pcm.samples.size() % static_cast<size_t>(pcm.channels), 0u);
    EXPECT_GE(pcm.Seconds(), want.minSeconds);
    EXPECT_LE(pcm.Seconds(), want.maxSeconds);

    for (int ch = 0; ch < pcm.channels; ++ch) {
      const std::vector<double> x = Channel(pcm, ch);
      const double peak = Peak(x);
      // The two limits leave a peak between about 6,540 and 30,930 out of 32,767.
      EXPECT_LT(Db(peak), -0.5) << "no headroom: the clip clips or nearly does";
      EXPECT_GT(Db(peak), -14.0) << "too quiet to be heard over the music";

      // The sound starts at once: 10% of the peak within the first 30 ms.
      const size_t onset = static_cast<size_t>(
          std::find_if(x.begin(), x.end(), [&](double v) { return std::abs(v) >= 0.1 * peak; }) - x.begin());
      EXPECT_LT(onset, static_cast<size_t>(0.03 * pcm.sampleRate));

      if (std::string(want.name) != "music") {
        // The last 5 ms, which is 220 samples at 44,100 Hz.
        const size_t tail = static_cast<size_t>(0.005 * pcm.sampleRate);
        EXPECT_LT(Peak(x, x.size() - tail), 0.02 * peak) << "the clip is cut off at its end";
        // An absolute limit as well, because 2% of a loud peak can be several hundred steps, still
        // enough to click at the very end.
        EXPECT_LE(std::abs(x.back()), 64.0);
      }
    }
  }
}

TEST(SynthMusic, IsStereoAtTheMixLevel) {
  const Pcm& music = Rendered("music");
  ASSERT_EQ(music.channels, 2);
  const std::vector<double> l = Channel(music, 0), r = Channel(music, 1);
  double all = 0;
  // Sums over both channels together, so the level is that of the whole mix and a louder side can
  // offset a quieter one. The balance is checked separately below.
  for (int16_t s : music.samples) all += double(s) * s;
  const double overall = 10.0 * std::log10(all / static_cast<double>(music.samples.size()) / (kFullScale * kFullScale));
  EXPECT_NEAR(overall, -14.0, 1.0);
  const double left = RmsDb(l, 0, l.size()), right = RmsDb(r, 0, r.size());
  EXPECT_NEAR(left, right, 1.5) << "the mix leans to one side";
  EXPECT_NE(l, r) << "the two sides carry the same signal";
}

// A looping clip must join its end to its start without a click and without a jump in level.
TEST(SynthLoops, LoopingClipsJoinWithoutASeam) {
  struct Case {
    const char* name;
    bool sameLevelAtBothEnds;  // compared over two seconds, so only for the long track
  };
  for (const Case& c : {Case{"music", true}, Case{"alarm", false}}) {
    SCOPED_TRACE(c.name);
    const Pcm& pcm = Rendered(c.name);
    ASSERT_FALSE(pcm.samples.empty());
    for (int ch = 0; ch < pcm.channels; ++ch) {
      const std::vector<double> x = Channel(pcm, ch);
      std::vector<double> steps;
      for (size_t i = 1; i < x.size(); ++i) steps.push_back(std::abs(x[i] - x[i - 1]));
      // Puts the 99th percentile of the steps between neighbouring samples in its place without a
      // full sort. A few sharp attacks therefore do not raise what counts as a usual step.
      std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
      const double typicalStep = steps[steps.size() * 99 / 100];
      // When the clip loops, the last sample is followed by the first, so that jump may be no
      // larger than a usual step. The floor of 32 keeps a very smooth clip from failing over an
      // inaudible difference.
      EXPECT_LE(std::abs(x.front() - x.back()), std::max(typicalStep, 32.0)) << "a click where the loop restarts";
      if (c.sameLevelAtBothEnds) {
        const size_t window = static_cast<size_t>(2 * pcm.sampleRate);
        EXPECT_NEAR(RmsDb(x, 0, window), RmsDb(x, x.size() - window, x.size()), 3.0)
            << "the level jumps where the loop restarts";
      }
    }
  }
}

// Rendering is pure: the same bytes on every call, also while another thread renders.
TEST(SynthRender, IsDeterministicAndThreadSafe) {
  Pcm musicOnWorker;
  // The worker renders the longest clip while this thread renders the others, so shared state in
  // the renderer could show as differing samples. Its result is read only after the join.
  std::thread worker([&] { musicOnWorker = Render("music"); });
  std::vector<Pcm> effects;
  for (const std::string& name : ClipNames()) {
    if (name != "music") effects.push_back(Render(name));
  }
  worker.join();
  EXPECT_TRUE(musicOnWorker.samples == Rendered("music").samples);
  // The effects were stored in the order of ClipNames without the music, so the index moves on
  // only for clips that are not skipped.
  size_t k = 0;
  for (const std::string& name : ClipNames()) {
    if (name == "music") continue;
    SCOPED_TRACE(name);
    EXPECT_TRUE(effects[k].samples == Rendered(name).samples);
    EXPECT_TRUE(Render(name).samples == effects[k].samples);
    ++k;
  }
}

TEST(SynthRender, UnknownClipIsEmpty) {
  // Wrong case, a trailing space and the mere beginning of a name must all miss: a clip is found
  // by its exact name only.
  for (const char* name : {"", "Music", "click ", "dice", "marker", "sound"}) {
    SCOPED_TRACE(name);
    const Pcm pcm = Render(name);
    EXPECT_TRUE(pcm.samples.empty());
    EXPECT_EQ(pcm.Seconds(), 0.0);
  }
}

// Spectral centroid (80 Hz - 4 kHz) of a Hann window of the clip around time t.
double Centroid(const Pcm& pcm, double t) {
  const std::vector<double> x = Channel(pcm, 0);
  const size_t n = 4096;
  // Centres the window on t but never before the start. The window is about 93 ms long at 44,100
  // Hz, so for t = 0.03 it begins at sample 0.
  const size_t begin = static_cast<size_t>(std::max(0.0, t * pcm.sampleRate - n / 2.0));
  double num = 0, den = 0;
  for (double f = 80; f <= 4000; f += 10) {
    // Goertzel's method: a two-term recurrence gives the power at a single frequency, so the 393
    // frequencies need no Fourier transform.
    const double w = 2.0 * kPi * f / pcm.sampleRate;
    const double coef = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n && begin + i < x.size(); ++i) {
      const double hann = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / (n - 1));
      const double s0 = x[begin + i] * hann + coef * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coef * s1 * s2;
    num += f * power;
    den += power;
  }
  // Silence has no centroid and gives 0, which the caller rules out before dividing by it.
  return den > 0 ? num / den : 0.0;
}

// The clips that glide must glide the way their picture on the board goes.
TEST(SynthContour, GlidesRiseAndFallAsIntended) {
  struct Case {
    const char* name;
    double early, late;
    double minRatio;  // late / early centroid; below 1 for a fall
    double maxRatio;
  };
  // Each clip is compared at two moments. A maximum ratio of 0.6 means that a centroid of 1,000 Hz
  // must drop to 600 Hz or less. The centroid stays between 80 and 4,000 Hz, so a ratio cannot
  // pass 50 and the limit of 100 leaves a rise open upwards.
  const Case cases[] = {
      {"ladder", 0.12, 0.5, 1.6, 100.0},        // climbing
      {"marker_clear", 0.03, 0.3, 1.6, 100.0},  // rising sparkle
      {"snake", 0.1, 0.6, 0.0, 0.6},            // sliding down
      {"marker_kill", 0.25, 0.7, 0.0, 0.7},     // swoosh down after the bonk
      {"lose", 0.12, 1.25, 0.0, 0.92},          // sad steps down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Pcm& pcm = Rendered(c.name);
    const double early = Centroid(pcm, c.early), late = Centroid(pcm, c.late);
    ASSERT_GT(early, 0.0);
    EXPECT_GE(late / early, c.minRatio) << early << " Hz -> " << late << " Hz";
    EXPECT_LE(late / early, c.maxRatio) << early << " Hz -> " << late << " Hz";
  }
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // The bytes are promoted to int, so the top one is cast to unsigned before it is shifted into
  // what would be the sign bit.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
std::string Tag(const std::vector<uint8_t>& b, size_t at) {
  return std::string(b.begin() + at, b.begin() + at + 4);
}

TEST(SynthWav, HeaderAndDataDescribeThePcm) {
  Pcm mono;
  mono.sampleRate = 22050;
  mono.channels = 1;
  mono.samples = {0, 1, -1, 32767, -32768};
  Pcm stereo;
  stereo.sampleRate = 44100;
  stereo.channels = 2;
  stereo.samples = {100, -100, 258, -258};
  // Without samples the result must still be a complete header of 44 bytes with a data length of
  // 0.
  Pcm empty;
  const Pcm& rendered = Rendered("click");

  for (const Pcm* pcm : std::initializer_list<const Pcm*>{&mono, &stereo, &empty, &rendered}) {
    SCOPED_TRACE(pcm->samples.size());
    const std::vector<uint8_t> wav = ToWav(*pcm);
    const uint32_t dataBytes = static_cast<uint32_t>(pcm->samples.size() * 2);
    // Fatal on a mismatch, because the reads below index the header and every sample without
    // checking bounds.
    ASSERT_EQ(wav.size(), 44u + dataBytes);
    EXPECT_EQ(Tag(wav, 0), "RIFF");
    // The RIFF length leaves out its own tag and length field: 44 - 8 = 36 bytes of header plus
    // the data. The five mono samples give 36 + 10 = 46.
    EXPECT_EQ(Le32(wav, 4), 36u + dataBytes);
    EXPECT_EQ(Tag(wav, 8), "WAVE");
    EXPECT_EQ(Tag(wav, 12), "fmt ");
    EXPECT_EQ(Le32(wav, 16), 16u);
    EXPECT_EQ(Le16(wav, 20), 1u);  // integer PCM
    EXPECT_EQ(Le16(wav, 22), pcm->channels);
    EXPECT_EQ(Le32(wav, 24), static_cast<uint32_t>(pcm->sampleRate));
    EXPECT_EQ(Le32(wav, 28), static_cast<uint32_t>(pcm->sampleRate * pcm->channels * 2));
    EXPECT_EQ(Le16(wav, 32), pcm->channels * 2);
    EXPECT_EQ(Le16(wav, 34), 16u);
    EXPECT_EQ(Tag(wav, 36), "data");
    EXPECT_EQ(Le32(wav, 40), dataBytes);
    for (size_t i = 0; i < pcm->samples.size(); ++i) {
      // The cast back to a signed type restores negative samples: the bytes FF FF are read as
      // 65535 and become -1.
      ASSERT_EQ(static_cast<int16_t>(Le16(wav, 44 + 2 * i)), pcm->samples[i]) << "sample " << i;
    }
  }
  // Little-endian, byte for byte.
  const std::vector<uint8_t> wav = ToWav(stereo);
  // The expected bytes are written out by hand, independent of the reading helpers: 100 is 0x0064,
  // -100 is 0xFF9C, 258 is 0x0102 and -258 is 0xFEFE, each with its low byte first.
  const uint8_t data[] = {0x64, 0x00, 0x9C, 0xFF, 0x02, 0x01, 0xFE, 0xFE};
  EXPECT_EQ(std::memcmp(wav.data() + 44, data, sizeof data), 0);
}

}  // namespace
}  // namespace velmora::synth

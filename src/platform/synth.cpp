#include "platform/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <utility>

namespace velmora::synth {

double Pcm::Seconds() const {
  if (sampleRate <= 0 || channels <= 0) return 0.0;
  return static_cast<double>(samples.size()) / channels / sampleRate;
}

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// ---------------------------------------------------------------------------------------------
// Building blocks

// xorshift32. Every clip seeds its own generator, so a clip never depends on what was rendered
// before it or on which thread renders it.
class Rng {
 public:
  explicit Rng(uint32_t seed) : s_(seed ? seed : 0x9E3779B9u) {}
  uint32_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }
  float Unit() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }  // [0, 1)
  float Bipolar() { return Unit() * 2.0f - 1.0f; }                                 // [-1, 1)
  double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }

 private:
  uint32_t s_;
};

// Oscillator phase is a 32-bit fraction of a cycle, so wrap-around costs nothing.
constexpr int kTableBits = 12;
constexpr int kTableSize = 1 << kTableBits;
constexpr int kFracBits = 32 - kTableBits;
constexpr double kPhasePerHz = 4294967296.0 / kRate;
constexpr double kPhasePerRadian = 4294967296.0 / kTwoPi;

// One cycle of a sine with the step to the next entry beside each value, for interpolation.
struct SineTable {
  struct Entry {
    float value, step;
  };
  std::array<Entry, kTableSize> e;
  SineTable() {
    for (int i = 0; i < kTableSize; ++i) {
      const double a = std::sin(kTwoPi * i / kTableSize), b = std::sin(kTwoPi * (i + 1) / kTableSize);
      e[i] = {static_cast<float>(a), static_cast<float>(b - a)};
    }
  }
};
const SineTable kSine;

inline float Sin(uint32_t phase) {
  const SineTable::Entry& e = kSine.e[phase >> kFracBits];
  const float frac =
      static_cast<float>(static_cast<int32_t>(phase & ((1u << kFracBits) - 1))) * (1.0f / (1u << kFracBits));
  return e.value + e.step * frac;
}

// Rounds a sample in [-1, 1] to 16 bits, half away from zero (whatever the floating-point mode).
inline int16_t ToPcm16(float x) {
  const float v = std::clamp(x, -1.0f, 1.0f) * 32767.0f;
  return static_cast<int16_t>(v + std::copysign(0.5f, v));
}

inline uint32_t PhaseInc(double hz) {
  return static_cast<uint32_t>(static_cast<int64_t>(hz * kPhasePerHz));
}

// A phase offset in radians (for FM), taken modulo one cycle.
inline uint32_t RadianOffset(double radians) {
  return static_cast<uint32_t>(static_cast<int64_t>(radians * kPhasePerRadian));
}

double MidiHz(double note) {
  return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// Per-sample multiplier of an exponential decay with time constant tau seconds.
double DecayCoef(double tau) {
  return std::exp(-1.0 / (tau * kRate));
}

// Topology-preserving state-variable filter: low, band and high pass from one state.
class Svf {
 public:
  void Set(double hz, double q) {
    hz = std::clamp(hz, 10.0, 0.45 * kRate);
    const double g = std::tan(kPi * hz / kRate);
    k_ = static_cast<float>(1.0 / q);
    a1_ = static_cast<float>(1.0 / (1.0 + g * (g + 1.0 / q)));
    a2_ = static_cast<float>(g) * a1_;
    a3_ = static_cast<float>(g) * a2_;
  }
  void Process(float in) {
    const float v3 = in - ic2_;
    const float v1 = a1_ * ic1_ + a2_ * v3;
    const float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2.0f * v1 - ic1_;
    ic2_ = 2.0f * v2 - ic2_;
    low = v2;
    band = v1;
    high = in - k_ * v1 - v2;
  }
  float low = 0, band = 0, high = 0;

 private:
  float ic1_ = 0, ic2_ = 0, k_ = 1, a1_ = 0, a2_ = 0, a3_ = 0;
};

class OnePoleLow {
 public:
  explicit OnePoleLow(double hz) : a_(static_cast<float>(1.0 - std::exp(-kTwoPi * hz / kRate))) {}
  float Process(float in) { return y_ += a_ * (in - y_); }

 private:
  float a_;
  float y_ = 0;
};

// Linear attack, then exponential decay.
inline double Perc(double t, double attack, double tau) {
  if (t < 0) return 0;
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / tau);
}

// Envelope by recurrence: linear attack, exponential fall to sustain, exponential release.
class Envelope {
 public:
  Envelope(double attack, double decayTau, double sustain, double releaseTau, size_t onSamples)
      : attackLen_(std::max<size_t>(1, static_cast<size_t>(attack * kRate))),
        sustain_(sustain),
        decay_(DecayCoef(decayTau)),
        release_(DecayCoef(releaseTau)),
        on_(onSamples) {}
  double Next() {
    double v;
    if (n_ >= on_) {
      if (n_ == on_) held_ = Held();
      v = held_;
      held_ *= release_;
    } else {
      v = Held();
      if (n_ >= attackLen_) fall_ *= decay_;
    }
    ++n_;
    return v;
  }

 private:
  double Held() const {
    return n_ < attackLen_ ? static_cast<double>(n_) / attackLen_ : sustain_ + (1.0 - sustain_) * fall_;
  }
  size_t attackLen_;
  double sustain_, decay_, release_;
  size_t on_;
  size_t n_ = 0;
  double fall_ = 1.0, held_ = 0.0;
};

// ---------------------------------------------------------------------------------------------
// Effects: mono, drawn on a float canvas and peak-normalized at the end.

class Canvas {
 public:
  explicit Canvas(double seconds) : s_(static_cast<size_t>(std::lround(seconds * kRate))) {}
  size_t Size() const { return s_.size(); }
  std::vector<float>& Data() { return s_; }
  static size_t Index(double t) { return static_cast<size_t>(std::lround(std::max(0.0, t) * kRate)); }

  // Calls fn(t, i) for every sample of [t0, t0 + dur) inside the canvas, t relative to t0;
  // fn returns the value to add.
  template <class Fn>
  void Each(double t0, double dur, Fn fn) {
    const size_t b = Index(t0);
    const size_t e = std::min(Size(), Index(t0 + dur));
    for (size_t i = b; i < e; ++i) s_[i] += static_cast<float>(fn(static_cast<double>(i - b) / kRate, i - b));
  }

  // A decaying sinusoid (one mode of a struck object), with a short linear attack.
  void Mode(double t0, double hz, double amp, double tau, double attack = 0.0005) {
    if (hz <= 0 || hz >= 0.45 * kRate) return;
    const double w = kTwoPi * hz / kRate;
    const double cw = std::cos(w), sw = std::sin(w);
    const double r = DecayCoef(tau);
    const size_t attackLen = std::max<size_t>(1, Index(attack));
    double x = 1.0, y = 0.0, a = amp;
    for (size_t i = Index(t0), j = 0; i < Size() && std::abs(a) > 1e-5; ++i, ++j) {
      const double ramp = j < attackLen ? static_cast<double>(j) / attackLen : 1.0;
      s_[i] += static_cast<float>(a * ramp * y);
      const double nx = x * cw - y * sw;
      y = x * sw + y * cw;
      x = nx;
      if (j >= attackLen) a *= r;
    }
  }

  // A burst of filtered noise with a linear attack and exponential decay.
  enum class Band { kLow, kBand, kHigh };
  void Noise(Rng& rng, double t0, double dur, Band band, double hz, double q, double amp, double attack, double tau) {
    Svf f;
    f.Set(hz, q);
    Each(t0, dur, [&](double t, size_t) {
      f.Process(rng.Bipolar());
      const float v = band == Band::kLow ? f.low : band == Band::kBand ? f.band : f.high;
      return amp * Perc(t, attack, tau) * v;
    });
  }

 private:
  std::vector<float> s_;
};

// Bell-like strike: a set of partials (ratio to the fundamental, level, decay).
struct Partial {
  double ratio, amp, tau;
};
void Strike(Canvas& c, double t0, double hz, double amp, const std::vector<Partial>& partials, double attack = 0.001) {
  for (const Partial& p : partials) c.Mode(t0, hz * p.ratio, amp * p.amp, p.tau, attack);
}

const std::vector<Partial> kChime = {{1.0, 1.0, 0.16}, {2.0, 0.32, 0.09}, {3.0, 0.12, 0.05}, {4.2, 0.07, 0.03}};
const std::vector<Partial> kMarimba = {{1.0, 1.0, 0.12}, {3.93, 0.2, 0.035}};

// Frequency-modulated brass: the modulation index follows the loudness, so the tone brightens
// as it swells. It scoops up to pitch at the start; `vibrato` is the depth reached after 0.4 s.
void Brass(Canvas& c, double t0, double on, double hz, double amp, double brightness, double vibrato) {
  Envelope env(0.02, 0.12, 0.75, 0.06, Canvas::Index(on));
  const double scoopFall = DecayCoef(0.02);
  const uint32_t vibInc = PhaseInc(5.5);
  double scoop = 0.025;
  uint32_t phase = 0, vib = 0;
  c.Each(t0, on + 0.45, [&](double t, size_t) {
    const double e = env.Next();
    const double m = Sin(phase);
    const double v = Sin(phase + RadianOffset((0.4 + brightness * e) * m));
    const double depth = vibrato * std::min(1.0, t / 0.4);
    phase += PhaseInc(hz * (1.0 - scoop) * (1.0 + depth * Sin(vib)));
    vib += vibInc;
    scoop *= scoopFall;
    return amp * e * v;
  });
}

// Raised-cosine fade of the last `fade` seconds, then peak normalization to `peakDb` dBFS.
Pcm Finish(Canvas& c, double peakDb, double fade = 0.01) {
  std::vector<float>& s = c.Data();
  const size_t n = s.size();
  const size_t f = std::min(n, Canvas::Index(fade));
  for (size_t i = 0; i < f; ++i) {
    const double x = static_cast<double>(i + 1) / f;  // 0 -> 1 over the fade, last sample gets 0
    s[n - f + i] *= static_cast<float>(0.5 + 0.5 * std::cos(kPi * x));
  }
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::abs(v));
  const double gain = peak > 0 ? std::pow(10.0, peakDb / 20.0) / peak : 0.0;
  Pcm pcm;
  pcm.sampleRate = kRate;
  pcm.channels = 1;
  pcm.samples.resize(n);
  for (size_t i = 0; i < n; ++i) {
    pcm.samples[i] = ToPcm16(static_cast<float>(s[i] * gain));
  }
  return pcm;
}

Pcm Click() {
  Canvas c(0.06);
  Rng rng(0xC11C);
  uint32_t ph = 0;
  c.Each(0, 0.06, [&](double t, size_t) {
    const double v = Sin(ph) * Perc(t, 0.0008, 0.011);
    ph += PhaseInc(880.0 + 720.0 * std::exp(-t / 0.007));
    return 0.8 * v;
  });
  c.Mode(0, 330, 0.35, 0.012, 0.001);
  c.Noise(rng, 0, 0.01, Canvas::Band::kHigh, 3500, 0.7, 0.25, 0.0003, 0.0015);
  return Finish(c, -6.0);
}

Pcm MarkerStep() {
  Canvas c(0.08);
  Rng rng(0x57E9);
  Strike(c, 0.0005, 640, 1.0, {{1.0, 1.0, 0.018}, {2.31, 0.42, 0.009}, {4.12, 0.16, 0.005}}, 0.0006);
  c.Mode(0.0005, 190, 0.3, 0.02, 0.002);
  c.Noise(rng, 0, 0.012, Canvas::Band::kBand, 2200, 1.2, 0.35, 0.0004, 0.002);
  return Finish(c, -9.0);
}

// One impact of the die: a few randomized body modes, a click of the edge and a thud of the board.
void DieHit(Canvas& c, Rng& rng, double t, double amp) {
  const double f = rng.Range(1050, 1450);
  Strike(c, t, f, amp,
         {{1.0, 1.0, rng.Range(0.012, 0.022)}, {rng.Range(2.1, 2.5), 0.55, 0.009}, {rng.Range(3.6, 4.2), 0.3, 0.005}},
         0.0004);
  c.Mode(t, rng.Range(160, 210), amp * 0.45, 0.03, 0.002);
  c.Noise(rng, t, 0.015, Canvas::Band::kBand, 3200, 1.0, amp * 0.5, 0.0003, 0.0025);
}

Pcm DiceRoll() {
  Canvas c(0.7);
  Rng rng(0xD1CE);
  double t = 0.004, gap = 0.12, amp = 1.0;
  while (gap > 0.011 && t < 0.62) {
    DieHit(c, rng, t, amp);
    if (rng.Unit() < 0.55) DieHit(c, rng, t + rng.Range(0.008, 0.018), amp * rng.Range(0.3, 0.55));
    t += gap * rng.Range(0.8, 1.2);
    gap *= 0.79;
    amp *= rng.Range(0.78, 0.92);
  }
  // The die rocks to rest.
  DieHit(c, rng, t + 0.02, amp * 0.6);
  return Finish(c, -5.0, 0.03);
}

Pcm DiceSix() {
  Canvas c(0.5);
  Rng rng(0x0006);
  Strike(c, 0.0, MidiHz(84), 0.55, kChime);  // C6 grace note
  const int chord[] = {88, 91, 96};          // E6 G6 C7, rolled
  for (int i = 0; i < 3; ++i) Strike(c, 0.07 + 0.018 * i, MidiHz(chord[i]), 0.8, kChime);
  for (int i = 0; i < 6; ++i) {
    const double t = 0.08 + 0.05 * i + rng.Range(0, 0.02);
    c.Mode(t, rng.Range(4200, 7200), 0.08, 0.03);
  }
  return Finish(c, -5.0, 0.08);
}

Pcm MarkerClear() {
  Canvas c(0.8);
  Rng rng(0xC1EA);
  const int notes[] = {79, 84, 88, 91, 96, 100};  // G5 C6 E6 G6 C7 E7
  for (int i = 0; i < 6; ++i) {
    const double hz = MidiHz(notes[i]);
    Strike(c, 0.055 * i, hz, i == 5 ? 0.9 : 0.7,
           i == 5 ? std::vector<Partial>{{1.0, 1.0, 0.22}, {2.0, 0.3, 0.1}, {3.0, 0.1, 0.05}} : kChime);
  }
  // Sparkle: faint high pings that thin out.
  for (int i = 0; i < 26; ++i) {
    const double u = rng.Unit();
    const double hz = rng.Range(3500, 9000);
    const double amp = rng.Range(0.03, 0.11);
    c.Mode(0.08 + 0.55 * u * u, hz, amp, rng.Range(0.015, 0.04));
  }
  c.Noise(rng, 0.05, 0.6, Canvas::Band::kHigh, 7000, 0.7, 0.05, 0.12, 0.12);
  return Finish(c, -5.0, 0.1);
}

Pcm Dialog() {
  Canvas c(1.5);
  Rng rng(0xFA4F);
  struct Note {
    double t, len;
    int midi;
    double amp;
  };
  // Pick-up triplet into a held chord; the top voice carries the tune.
  const Note notes[] = {{0.00, 0.09, 67, 0.6},  {0.14, 0.09, 72, 0.6}, {0.28, 0.09, 76, 0.6}, {0.42, 0.85, 79, 0.75},
                        {0.42, 0.85, 72, 0.35}, {0.42, 0.85, 64, 0.3}, {0.42, 0.85, 48, 0.3}};
  for (const Note& n : notes) {
    const bool held = n.len > 0.5;
    Brass(c, n.t, n.len, MidiHz(n.midi), n.amp, held ? 2.2 : 1.8, held ? 0.006 : 0.0);
  }
  c.Noise(rng, 0.42, 1.05, Canvas::Band::kHigh, 6000, 0.7, 0.12, 0.01, 0.35);  // soft cymbal
  c.Mode(0.42, 98, 0.5, 0.25, 0.004);                                          // timpani
  c.Mode(0.42, 147, 0.2, 0.15, 0.004);
  OnePoleLow lp(5500);
  for (float& v : c.Data()) v = lp.Process(v);
  return Finish(c, -4.0, 0.08);
}

Pcm Lose() {
  Canvas c(1.5);
  struct Note {
    double t, len;
    int midi;
  };
  // Four steps down by semitones: "wah, wah, wah, waaah". The last one droops and wobbles.
  const Note notes[] = {{0.00, 0.24, 62}, {0.32, 0.24, 61}, {0.64, 0.24, 60}, {0.96, 0.5, 59}};
  for (const Note& n : notes) {
    const double hz = MidiHz(n.midi);
    const bool last = &n == &notes[3];
    Envelope env(0.05, 0.2, 0.8, 0.03, Canvas::Index(n.len));
    Svf wah;
    uint32_t phase = 0, vib = 0;
    const uint32_t vibInc = PhaseInc(4.5);
    c.Each(n.t, n.len + 0.2, [&](double t, size_t j) {
      const double u = std::min(1.0, t / n.len);
      const double wobble = last ? std::min(1.0, t / 0.12) * Sin(vib) : 0.0;
      vib += vibInc;
      const double f =
          hz * (1.0 - 0.03 * std::exp(-t / 0.03)) * (last ? (1.0 - 0.04 * u * u) * (1.0 + 0.02 * wobble) : 1.0);
      const double e = env.Next();
      const double m = Sin(phase);
      const double v = Sin(phase + RadianOffset((0.5 + 2.4 * e) * m));
      phase += PhaseInc(f);
      // The mute opens during each note and closes at its end; on the last one it flutters.
      if (j % 16 == 0) {
        const double open = last ? (0.6 + 0.4 * wobble) * (1.0 - 0.6 * u) : std::sin(kPi * u);
        wah.Set(260 + 1700 * open * e, 2.5);
      }
      wah.Process(static_cast<float>(v * e));
      return 0.8 * wah.low;
    });
  }
  return Finish(c, -7.0, 0.02);
}

Pcm Alarm() {
  // Exactly one second with silence at both ends, so it loops cleanly.
  Canvas c(1.0);
  const uint32_t inc = PhaseInc(MidiHz(88));  // E6
  for (double t0 : {0.0, 0.18}) {
    uint32_t ph = 0;
    c.Each(t0, 0.14, [&](double t, size_t) {
      const double e = std::min({1.0, t / 0.005, std::max(0.0, (0.12 - t) / 0.015)});
      const double v = Sin(ph) + 0.28 * Sin(ph * 3) + 0.1 * Sin(ph * 5);
      ph += inc;
      return e * v;
    });
  }
  return Finish(c, -8.0, 0.0);
}

Pcm Ladder() {
  Canvas c(0.8);
  const int notes[] = {72, 74, 76, 79, 81, 84, 86, 88, 91, 93, 96};  // a pentatonic climb, C5 to C7
  for (int i = 0; i < 11; ++i) Strike(c, 0.055 * i, MidiHz(notes[i]), i == 10 ? 0.9 : 0.65, kMarimba, 0.0015);
  // A soft slide underneath joins the rungs.
  uint32_t ph = 0;
  c.Each(0, 0.62, [&](double t, size_t) {
    const double f = 260.0 * std::pow(8.0, t / 0.62);
    const double e = std::sin(kPi * t / 0.62);
    const double v = Sin(ph) * e * e;
    ph += PhaseInc(f);
    return 0.12 * v;
  });
  return Finish(c, -5.0, 0.06);
}

Pcm Snake() {
  Canvas c(0.8);
  Rng rng(0x5AA4E);
  uint32_t ph = 0;
  c.Each(0, 0.8, [&](double t, size_t) {
    const double f = 1400.0 * std::pow(150.0 / 1400.0, t / 0.78) * (1.0 + 0.03 * std::sin(kTwoPi * 7.0 * t));
    const double e = std::min(1.0, t / 0.03) * (1.0 - 0.5 * t / 0.8);
    const double v = Sin(ph) + 0.2 * Sin(ph * 2);
    ph += PhaseInc(f);
    return 0.6 * e * v;
  });
  Svf hiss;
  c.Each(0, 0.8, [&](double t, size_t i) {
    if (i % 32 == 0) hiss.Set(7000.0 * std::pow(3000.0 / 7000.0, t / 0.8), 1.2);
    hiss.Process(rng.Bipolar());
    const double e = std::min(1.0, t / 0.04) * std::exp(-t / 0.35) * (0.8 + 0.2 * std::sin(kTwoPi * 11.0 * t));
    return 0.9 * e * hiss.band;
  });
  return Finish(c, -6.0, 0.08);
}

Pcm MarkerKill() {
  Canvas c(0.9);
  Rng rng(0xB04C);
  // Bonk: a hollow knock whose pitch falls.
  uint32_t ph = 0;
  c.Each(0, 0.35, [&](double t, size_t) {
    const double f = 170.0 + 380.0 * std::exp(-t / 0.035);
    const double v = Sin(ph) + 0.3 * Sin(ph * 2) * std::exp(-t / 0.02);
    ph += PhaseInc(f);
    return Perc(t, 0.001, 0.08) * v;
  });
  c.Noise(rng, 0, 0.03, Canvas::Band::kLow, 1500, 0.8, 0.6, 0.0005, 0.006);
  // Swoosh: a band of noise and a wobbling whistle sliding down together.
  const double s0 = 0.13, sd = 0.77;
  Svf band1, band2;  // two in a row for a narrow band that is heard to fall
  c.Each(s0, sd, [&](double t, size_t i) {
    if (i % 32 == 0) {
      const double fc = 3000.0 * std::pow(250.0 / 3000.0, t / sd);
      band1.Set(fc, 3.0);
      band2.Set(fc, 3.0);
    }
    band1.Process(rng.Bipolar());
    band2.Process(band1.band);
    const double e = std::min(1.0, t / 0.1) * std::pow(1.0 - t / sd, 1.5);
    return 0.7 * e * band2.band;
  });
  uint32_t wp = 0;
  c.Each(s0, sd, [&](double t, size_t) {
    const double f = 1000.0 * std::pow(0.16, t / sd) * (1.0 + 0.04 * std::sin(kTwoPi * 9.0 * t));
    const double e = std::min(1.0, t / 0.06) * std::pow(1.0 - t / sd, 1.2);
    const double v = Sin(wp);
    wp += PhaseInc(f);
    return 0.35 * e * v;
  });
  return Finish(c, -4.0, 0.03);
}

Pcm Coins() {
  Canvas c(0.8);
  Rng rng(0xC014);
  for (int i = 0; i < 30; ++i) {
    const double u = rng.Unit();
    const double t = i == 0 ? 0.0 : 0.55 * std::pow(u, 1.5);
    const double f = rng.Range(1900, 3100);
    const double amp = i == 0 ? 1.0 : rng.Range(0.3, 0.9);
    Strike(c, t, f, amp, {{1.0, 1.0, rng.Range(0.07, 0.12)}, {1.58, 0.55, 0.06}, {2.33, 0.4, 0.045}, {3.1, 0.22, 0.03}},
           0.0004);
    c.Noise(rng, t, 0.006, Canvas::Band::kHigh, 6000, 0.7, amp * 0.4, 0.0002, 0.001);
  }
  return Finish(c, -5.0, 0.08);
}

Pcm Spin() {
  Canvas c(2.0);
  Rng rng(0x5819);
  // The wheel slows evenly to rest: angle(t) = w0 (t - t^2 / 2T), a tick on every peg.
  const double w0 = 22.0, T = 2.05;
  for (int k = 0;; ++k) {
    const double x = 1.0 - 2.0 * (k + 0.05) / (w0 * T);
    if (x <= 0) break;
    const double t = T * (1.0 - std::sqrt(x));
    const double speed = 1.0 - t / T;
    const double amp = (0.55 + 0.45 * speed) * rng.Range(0.85, 1.0);
    Strike(c, t, rng.Range(2450, 2750), amp, {{1.0, 1.0, 0.006}, {1.6, 0.5, 0.004}, {0.5, 0.3, 0.01}}, 0.0003);
    c.Noise(rng, t, 0.006, Canvas::Band::kHigh, 4000, 0.7, amp * 0.5, 0.0002, 0.0012);
  }
  OnePoleLow whirrFilter(350);
  c.Each(0, 2.0,
         [&](double t, size_t) { return 0.06 * std::max(0.0, 1.0 - t / T) * whirrFilter.Process(rng.Bipolar()); });
  return Finish(c, -6.0, 0.05);
}

Pcm Toast() {
  Canvas c(0.15);
  const std::pair<double, int> notes[] = {{0.0, 81}, {0.055, 88}};  // A5 then E6
  for (auto [t0, midi] : notes) {
    uint32_t ph = 0;
    const double hz = MidiHz(midi);
    c.Each(t0, 0.15, [&](double t, size_t) {
      const double v = Sin(ph) + 0.15 * Sin(ph * 2);
      ph += PhaseInc(hz);
      return Perc(t, 0.004, 0.035) * v;
    });
  }
  return Finish(c, -10.0, 0.02);
}

// ---------------------------------------------------------------------------------------------
// Music: 16 bars at 120 beats per minute, 44100 Hz stereo. Everything is mixed on a circular
// canvas (note tails and echoes wrap around to the start), so the last sample leads straight
// into the first and the track loops without a seam.

constexpr int kBeat = kRate / 2;  // 120 bpm
constexpr int kBars = 16;
constexpr size_t kLoop = static_cast<size_t>(kBars) * 4 * kBeat;

// One note of one instrument, mono, from its onset to silence.
using Voice = std::vector<float>;

// Every voice ends with a short linear ramp to zero, so no note is cut off with a click.
void RampTail(Voice& v) {
  const size_t n = std::min<size_t>(256, v.size());
  for (size_t j = 0; j < n; ++j) v[v.size() - 1 - j] *= static_cast<float>(j) / n;
}

size_t Samples(double seconds) {
  return static_cast<size_t>(seconds * kRate);
}

// The stereo mix plus a mono send to the echo. Positions wrap around the loop.
class Mix {
 public:
  Mix() : l_(kLoop, 0.0f), r_(kLoop, 0.0f), send_(kLoop, 0.0f) {}

  // Adds a voice from loop position `start` on, panned, with `send` of it going to the echo.
  void Place(size_t start, const Voice& v, float gl, float gr, float send = 0.0f) {
    size_t j = 0;
    while (j < v.size()) {
      const size_t at = (start + j) % kLoop;
      const size_t n = std::min(v.size() - j, kLoop - at);
      float* l = l_.data() + at;
      float* r = r_.data() + at;
      const float* s = v.data() + j;
      if (gr == 0.0f) {
        for (size_t k = 0; k < n; ++k) l[k] += s[k] * gl;
      } else if (gl == 0.0f) {
        for (size_t k = 0; k < n; ++k) r[k] += s[k] * gr;
      } else {
        for (size_t k = 0; k < n; ++k) {
          l[k] += s[k] * gl;
          r[k] += s[k] * gr;
        }
      }
      if (send != 0.0f) {
        float* e = send_.data() + at;
        for (size_t k = 0; k < n; ++k) e[k] += s[k] * send;
      }
      j += n;
    }
  }
  std::vector<float>& L() { return l_; }
  std::vector<float>& R() { return r_; }
  std::vector<float>& Send() { return send_; }

 private:
  std::vector<float> l_, r_, send_;
};

// The arrangement repeats itself a lot; each distinct voice is rendered once and then copied.
class VoiceCache {
 public:
  using Key = std::array<int, 4>;  // instrument, pitch, length, level/variant
  template <class RenderFn>
  const Voice& Get(const Key& key, RenderFn render) {
    auto [it, fresh] = voices_.try_emplace(key);
    if (fresh) it->second = render();
    return it->second;
  }

 private:
  std::map<Key, Voice> voices_;
};

// Constant-power pan, 0 = left, 1 = right.
std::pair<float, float> Pan(double p) {
  return {static_cast<float>(std::cos(p * kPi / 2)), static_cast<float>(std::sin(p * kPi / 2))};
}

size_t BeatSample(double beat) {
  return static_cast<size_t>(std::lround(beat * kBeat)) % kLoop;
}

// Lead: two-operator FM with a bright onset that mellows, and a late, gentle vibrato.
Voice LeadVoice(int midi, double beats, float vel) {
  const double inc = static_cast<double>(PhaseInc(MidiHz(midi)));
  const size_t on = static_cast<size_t>(beats * kBeat * 0.92);
  Voice out(on + Samples(0.45));
  Envelope env(0.012, 0.25, 0.55, 0.07, on);
  const float indexFall = static_cast<float>(DecayCoef(0.12));
  constexpr float kPerRadian = static_cast<float>(kPhasePerRadian);
  const uint32_t vibStep = PhaseInc(5.2) * 32;
  const size_t vibStart = Samples(0.25), vibRise = Samples(0.3);
  float index = 1.1f;
  uint32_t ph = 0, vib = 0, step = static_cast<uint32_t>(inc);
  for (size_t j = 0; j < out.size(); ++j) {
    if (j % 32 == 0 && j > vibStart) {  // vibrato moves slowly; refresh the pitch now and then
      const double depth = 0.0025 * std::min(1.0, static_cast<double>(j - vibStart) / vibRise);
      step = static_cast<uint32_t>(inc * (1.0 + depth * Sin(vib)));
      vib += vibStep;
    }
    const float m = Sin(ph);
    out[j] = vel * static_cast<float>(env.Next()) *
             Sin(ph + static_cast<uint32_t>(static_cast<int32_t>((0.25f + index) * m * kPerRadian)));
    index *= indexFall;
    ph += step;
  }
  RampTail(out);
  return out;
}

// Glockenspiel, doubling the tune in the second half.
Voice GlockVoice(int midi, float vel) {
  const double hz = MidiHz(midi);
  static constexpr std::array<Partial, 3> kParts = {{{1.0, 1.0, 0.2}, {2.76, 0.22, 0.08}, {5.4, 0.07, 0.03}}};
  Voice out(Samples(1.1));
  for (const Partial& p : kParts) {
    const double w = kTwoPi * hz * p.ratio / kRate;
    const double cw = std::cos(w), sw = std::sin(w), r = DecayCoef(p.tau);
    double x = 1, y = 0, a = vel * p.amp;
    for (size_t j = 0; j < out.size(); ++j) {
      out[j] += static_cast<float>(a * (j < 40 ? j / 40.0 : 1.0) * y);
      const double nx = x * cw - y * sw;
      y = x * sw + y * cw;
      x = nx;
      a *= r;
    }
  }
  RampTail(out);
  return out;
}

// Bass: a rounded tone of three harmonics, plucked.
Voice BassVoice(int midi, double beats, float vel) {
  const size_t on = static_cast<size_t>(beats * kBeat * 0.9);
  Voice out(on + Samples(0.25));
  Envelope env(0.005, 0.35, 0.4, 0.04, on);
  const uint32_t inc = PhaseInc(MidiHz(midi));
  uint32_t ph = 0;
  for (float& o : out) {
    o = vel * static_cast<float>(env.Next()) * (Sin(ph) + 0.28f * Sin(ph * 2) + 0.1f * Sin(ph * 3));
    ph += inc;
  }
  RampTail(out);
  return out;
}

// Plucked string (Karplus-Strong) with an all-pass for exact tuning; damped after `beats`.
Voice PluckVoice(Rng& rng, int midi, double beats, float vel) {
  const double period = kRate / MidiHz(midi);
  const int delay = static_cast<int>(std::floor(period - 0.6));
  const double frac = period - 0.5 - delay;  // all-pass delay, in [0.1, 1.1)
  const float c = static_cast<float>((1.0 - frac) / (1.0 + frac));
  std::vector<float> line(static_cast<size_t>(delay));
  OnePoleLow soften(2500);
  for (float& v : line) v = soften.Process(rng.Bipolar());
  const size_t on = static_cast<size_t>(beats * kBeat);
  Voice out(on + Samples(0.08));
  const float damp = static_cast<float>(DecayCoef(0.012));
  float prev = 0, apIn = 0, apOut = 0, gate = vel;
  size_t pos = 0;
  for (size_t j = 0; j < out.size(); ++j) {
    const float o = line[pos];
    const float avg = 0.4985f * (o + prev);
    const float ap = c * avg + apIn - c * apOut;
    apIn = avg;
    apOut = ap;
    line[pos] = ap;
    prev = o;
    if (++pos == line.size()) pos = 0;
    if (j >= on) gate *= damp;
    out[j] = gate * o;
  }
  RampTail(out);
  return out;
}

// Pad: one side of a chord of sines, detuned by `detune` against the other side, swelling slowly.
Voice PadVoice(const int* notes, int count, double beats, float vel, double detune) {
  const size_t on = static_cast<size_t>(beats * kBeat);
  Voice out(on + Samples(0.9));
  Envelope env(0.45, 1.0, 0.8, 0.15, on);
  std::array<uint32_t, 4> inc{}, ph{};
  for (int k = 0; k < count && k < 4; ++k) {
    inc[k] = PhaseInc(MidiHz(notes[k]) * detune);
    ph[k] = (detune > 1.0 ? 0u : 0x40000000u) * static_cast<uint32_t>(k + 1);
  }
  for (float& o : out) {
    float v = 0;
    for (int k = 0; k < count && k < 4; ++k) {
      v += Sin(ph[k]);
      ph[k] += inc[k];
    }
    o = vel * static_cast<float>(env.Next()) * v;
  }
  RampTail(out);
  return out;
}

Voice KickVoice(float vel) {
  Voice out(Samples(0.7));
  const double sweep = DecayCoef(0.025), fall = DecayCoef(0.12);
  double f = 110.0, a = vel;
  uint32_t ph = 0;
  for (size_t j = 0; j < out.size(); ++j) {
    out[j] = static_cast<float>(a * (j < 44 ? j / 44.0 : 1.0)) * Sin(ph);
    ph += PhaseInc(48.0 + f);
    f *= sweep;
    a *= fall;
  }
  RampTail(out);
  return out;
}

// A soft, brushed snare: band-passed noise over a short low tone.
Voice SnareVoice(Rng& rng, float vel) {
  Voice out(Samples(0.35));
  Svf f;
  f.Set(2200, 0.6);
  const double fall = DecayCoef(0.075), toneFall = DecayCoef(0.035);
  const uint32_t inc = PhaseInc(196);
  double a = vel, ta = vel * 0.35;
  uint32_t ph = 0;
  for (size_t j = 0; j < out.size(); ++j) {
    f.Process(rng.Bipolar());
    out[j] = static_cast<float>((j < 88 ? j / 88.0 : 1.0) * (a * f.band + ta * Sin(ph)));
    ph += inc;
    a *= fall;
    ta *= toneFall;
  }
  RampTail(out);
  return out;
}

Voice HatVoice(Rng& rng, float vel) {
  Voice out(Samples(0.12));
  Svf f;
  f.Set(8000, 0.8);
  const double fall = DecayCoef(0.02);
  double a = vel;
  for (size_t j = 0; j < out.size(); ++j) {
    f.Process(rng.Bipolar());
    out[j] = static_cast<float>(a * (j < 22 ? j / 22.0 : 1.0) * f.high);
    a *= fall;
  }
  RampTail(out);
  return out;
}

struct Chord {
  int bass;                    // root in the bass register
  std::array<int, 4> voicing;  // strummed, low to high
};

// C Am F G | C Am Dm G | F G Em Am | F C/E Dm G — the last bar turns back to the first.
const std::array<Chord, kBars> kChords = {{
    {48, {60, 64, 67, 72}},
    {45, {57, 60, 64, 69}},
    {41, {57, 60, 65, 69}},
    {43, {55, 59, 62, 67}},
    {48, {60, 64, 67, 72}},
    {45, {57, 60, 64, 69}},
    {50, {57, 62, 65, 69}},
    {43, {55, 59, 62, 67}},
    {41, {57, 60, 65, 69}},
    {43, {55, 59, 62, 67}},
    {40, {55, 59, 64, 67}},
    {45, {57, 60, 64, 69}},
    {41, {57, 60, 65, 69}},
    {40, {55, 60, 64, 67}},
    {50, {57, 62, 65, 69}},
    {43, {55, 59, 62, 67}},
}};

struct Tone {
  int midi;  // 0 = rest
  double beats;
};

// The tune, bar by bar; each bar adds up to four beats.
const std::vector<std::vector<Tone>> kTune = {
    {{76, 1.5}, {74, 0.5}, {72, 1}, {76, 1}},
    {{81, 1.5}, {79, 0.5}, {76, 1.5}, {0, 0.5}},
    {{77, 1}, {81, 1}, {84, 1}, {81, 1}},
    {{79, 2}, {77, 0.5}, {76, 0.5}, {74, 1}},
    {{76, 1.5}, {74, 0.5}, {72, 1}, {79, 1}},
    {{81, 1}, {84, 1}, {83, 0.5}, {81, 0.5}, {79, 1}},
    {{77, 1.5}, {76, 0.5}, {74, 1}, {77, 1}},
    {{74, 2}, {0, 1}, {79, 0.5}, {81, 0.5}},
    {{84, 1.5}, {81, 0.5}, {77, 1}, {81, 1}},
    {{83, 1.5}, {79, 0.5}, {74, 1}, {79, 1}},
    {{79, 1}, {76, 0.5}, {79, 0.5}, {83, 1}, {79, 1}},
    {{81, 2.5}, {79, 0.5}, {76, 0.5}, {0, 0.5}},
    {{77, 1}, {81, 1}, {84, 1.5}, {81, 0.5}},
    {{79, 1.5}, {76, 0.5}, {72, 1}, {76, 1}},
    {{74, 1}, {77, 1}, {81, 1}, {77, 1}},
    {{79, 2}, {77, 0.5}, {76, 0.5}, {74, 1}},
};

// Adds the ping-pong echo of the send to the mix. The echo is taken in its steady state: the loop
// runs through the delay line twice and only the second pass is kept, so the echoes of the end
// are heard at the start, as they will be when the track repeats.
void PingPong(Mix& mix, size_t delay, float feedback) {
  std::vector<float>& send = mix.Send();
  std::vector<float>& L = mix.L();
  std::vector<float>& R = mix.R();
  std::vector<float> dl(delay, 0.0f), dr(delay, 0.0f);
  OnePoleLow toneL(3500), toneR(3500);
  size_t pos = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < kLoop; ++i) {
      const float el = dl[pos], er = dr[pos];
      dl[pos] = toneL.Process(send[i] + feedback * er);
      dr[pos] = toneR.Process(feedback * el);
      if (++pos == delay) pos = 0;
      if (pass == 1) {
        L[i] += el;
        R[i] += er;
      }
    }
  }
}

// Instruments, for the voice cache keys.
enum Instrument { kLead, kGlock, kBass, kPluck, kPadLeft, kPadRight, kKick, kSnare, kHat };

int Milli(double x) {
  return static_cast<int>(std::lround(x * 1000.0));
}

Pcm Music() {
  Rng rng(0x4D55);
  Mix mix;
  VoiceCache voices;
  const auto [leadL, leadR] = Pan(0.56);  // right of centre: the first echo answers from the left
  const auto [glockL, glockR] = Pan(0.68);
  const auto [snareL, snareR] = Pan(0.45);
  const auto [hatL, hatR] = Pan(0.62);
  constexpr float kCentre = 0.70710678f;

  for (int bar = 0; bar < kBars; ++bar) {
    const double b0 = bar * 4.0;
    const Chord& ch = kChords[bar];

    double at = b0;
    for (const Tone& n : kTune[bar]) {
      if (n.midi) {
        const float vel = std::fmod(at, 1.0) == 0.0 ? 0.33f : 0.28f;  // on the beat a little louder
        mix.Place(
            BeatSample(at),
            voices.Get({kLead, n.midi, Milli(n.beats), Milli(vel)}, [&] { return LeadVoice(n.midi, n.beats, vel); }),
            leadL, leadR, 0.3f);
        if (bar >= 8) {
          mix.Place(BeatSample(at), voices.Get({kGlock, n.midi, 0, 0}, [&] { return GlockVoice(n.midi + 12, 0.08f); }),
                    glockL, glockR, 0.4f);
        }
      }
      at += n.beats;
    }

    const int root = ch.bass, fifth = ch.bass + 7;
    const struct {
      double at, beats;
      int midi;
      float vel;
    } bassLine[] = {{0, 1.0, root, 0.27f},
                    {1.5, 0.5, fifth, 0.21f},
                    {2, 1.0, root, 0.27f},
                    {3, 0.5, root + 12, 0.21f},
                    {3.5, 0.5, fifth, 0.21f}};
    for (const auto& b : bassLine) {
      mix.Place(
          BeatSample(b0 + b.at),
          voices.Get({kBass, b.midi, Milli(b.beats), Milli(b.vel)}, [&] { return BassVoice(b.midi, b.beats, b.vel); }),
          kCentre, kCentre);
    }

    const double strums[] = {0, 1.5, 2, 3};
    const float accents[] = {0.34f, 0.19f, 0.27f, 0.19f};
    for (int s = 0; s < 4; ++s) {
      const double until = (s < 3 ? strums[s + 1] : 4.0) - strums[s];
      for (int k = 0; k < 4; ++k) {
        const double strumDelay = 0.02 * k;  // in beats: 10 ms between strings
        const int midi = ch.voicing[k];
        const auto [gl, gr] = Pan(0.3 + 0.13 * k);
        mix.Place(BeatSample(b0 + strums[s] + strumDelay),
                  voices.Get({kPluck, midi, Milli(until - strumDelay), s},
                             [&] { return PluckVoice(rng, midi, until - strumDelay, accents[s]); }),
                  gl, gr);
      }
    }

    const int* pad = ch.voicing.data();
    const int padKey = pad[0] * 10000 + pad[1] * 100 + pad[2];
    mix.Place(BeatSample(b0),
              voices.Get({kPadLeft, padKey, 0, 0}, [&] { return PadVoice(pad, 3, 4.0, 0.022f, 1.0018); }), 1.0f, 0.0f);
    mix.Place(BeatSample(b0),
              voices.Get({kPadRight, padKey, 0, 0}, [&] { return PadVoice(pad, 3, 4.0, 0.022f, 1.0 / 1.0018); }), 0.0f,
              1.0f);

    for (int beat = 0; beat < 4; ++beat) {
      if (beat % 2 == 0) {
        mix.Place(BeatSample(b0 + beat), voices.Get({kKick, 0, 0, 400}, [] { return KickVoice(0.4f); }), kCentre,
                  kCentre);
      } else {
        const int variant = bar % 3;
        mix.Place(BeatSample(b0 + beat), voices.Get({kSnare, 0, 0, variant}, [&] { return SnareVoice(rng, 0.28f); }),
                  snareL, snareR, 0.1f);
      }
      // Closed hats on the eighths, the off-beat ones stronger; a few takes so they do not drone.
      const int variant = (bar * 4 + beat) % 5;
      mix.Place(BeatSample(b0 + beat), voices.Get({kHat, 0, 0, variant}, [&] { return HatVoice(rng, 0.06f); }), hatL,
                hatR);
      mix.Place(BeatSample(b0 + beat + 0.5), voices.Get({kHat, 1, 0, variant}, [&] { return HatVoice(rng, 0.1f); }),
                hatL, hatR);
    }
    if (bar % 8 == 7) {  // a push into the next phrase
      mix.Place(BeatSample(b0 + 3.5), voices.Get({kKick, 0, 0, 260}, [] { return KickVoice(0.26f); }), kCentre,
                kCentre);
    }
  }
  PingPong(mix, static_cast<size_t>(0.75 * kBeat), 0.35f);

  // Level: the mean of each side is taken out (a constant keeps the loop seamless), then the
  // whole is set to -14 dBFS RMS, with a soft knee that rounds off the rare peak below full scale.
  const std::vector<float>& L = mix.L();
  const std::vector<float>& R = mix.R();
  double sumL = 0, sumR = 0, squares = 0;
  for (size_t i = 0; i < kLoop; ++i) {
    sumL += L[i];
    sumR += R[i];
    squares += double(L[i]) * L[i] + double(R[i]) * R[i];
  }
  const double meanL = sumL / kLoop, meanR = sumR / kLoop;
  const double rms = std::sqrt(std::max(0.0, squares / (2.0 * kLoop) - 0.5 * (meanL * meanL + meanR * meanR)));
  const float dcL = static_cast<float>(meanL), dcR = static_cast<float>(meanR);
  const float gain = static_cast<float>(rms > 0 ? std::pow(10.0, -14.0 / 20.0) / rms : 0.0);
  constexpr float kKnee = 0.7f, kCeiling = 0.93f;
  auto limit = [](float x) {
    const float a = std::abs(x);
    if (a <= kKnee) return x;
    return std::copysign(kKnee + (kCeiling - kKnee) * std::tanh((a - kKnee) / (kCeiling - kKnee)), x);
  };
  Pcm pcm;
  pcm.sampleRate = kRate;
  pcm.channels = 2;
  pcm.samples.resize(2 * kLoop);
  for (size_t i = 0; i < kLoop; ++i) {
    pcm.samples[2 * i] = ToPcm16(limit((L[i] - dcL) * gain));
    pcm.samples[2 * i + 1] = ToPcm16(limit((R[i] - dcR) * gain));
  }
  return pcm;
}

// ---------------------------------------------------------------------------------------------

struct ClipEntry {
  const char* name;
  Pcm (*render)();
};

constexpr ClipEntry kClips[] = {
    {"music", Music},
    {"click", Click},
    {"dice_roll", DiceRoll},
    {"dice_six", DiceSix},
    {"marker_step", MarkerStep},
    {"marker_kill", MarkerKill},
    {"marker_clear", MarkerClear},
    {"dialog", Dialog},
    {"lose", Lose},
    {"alarm", Alarm},
    {"ladder", Ladder},
    {"snake", Snake},
    {"coins", Coins},
    {"spin", Spin},
    {"toast", Toast},
};

// Little-endian writers over a byte cursor.
uint8_t* Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  return p + 2;
}
uint8_t* Put32(uint8_t* p, uint32_t v) {
  return Put16(Put16(p, v & 0xFFFF), v >> 16);
}
uint8_t* PutTag(uint8_t* p, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(tag[i]);
  return p + 4;
}

}  // namespace

const std::vector<std::string>& ClipNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const ClipEntry& c : kClips) v.emplace_back(c.name);
    return v;
  }();
  return names;
}

Pcm Render(std::string_view clip) {
  for (const ClipEntry& c : kClips) {
    if (clip == c.name) return c.render();
  }
  return {};
}

std::vector<uint8_t> ToWav(const Pcm& pcm) {
  const uint32_t channels = static_cast<uint32_t>(std::max(1, pcm.channels));
  const uint32_t rate = static_cast<uint32_t>(std::max(1, pcm.sampleRate));
  const uint32_t dataBytes = static_cast<uint32_t>(pcm.samples.size() * 2);
  std::vector<uint8_t> out(44 + static_cast<size_t>(dataBytes));
  uint8_t* p = out.data();
  p = PutTag(p, "RIFF");
  p = Put32(p, 36 + dataBytes);
  p = PutTag(p, "WAVE");
  p = PutTag(p, "fmt ");
  p = Put32(p, 16);
  p = Put16(p, 1);  // integer PCM
  p = Put16(p, channels);
  p = Put32(p, rate);
  p = Put32(p, rate * channels * 2);  // bytes per second
  p = Put16(p, channels * 2);         // bytes per frame
  p = Put16(p, 16);
  p = PutTag(p, "data");
  p = Put32(p, dataBytes);
  for (int16_t s : pcm.samples) p = Put16(p, static_cast<uint16_t>(s));
  return out;
}

}  // namespace velmora::synth

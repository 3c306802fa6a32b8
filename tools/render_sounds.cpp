// Renders every clip to <dir>/<name>.wav and prints its length, level and render time.
// Build by hand next to the sources:
//   g++ -std=c++20 -O2 -Isrc src/platform/synth.cpp tools/render_sounds.cpp -o render_sounds
//   ./render_sounds OUT_DIR
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/synth.h"

int main(int argc, char** argv) {
  using namespace velmora::synth;
  // The directory must already exist, since fopen creates only the file.
  const std::string dir = argc > 1 ? argv[1] : ".";
  double totalMs = 0;
  std::printf("%-14s %8s %9s %9s %9s\n", "clip", "seconds", "rms dBFS", "peak dBFS", "render ms");
  for (const std::string& name : ClipNames()) {
    // Only Render is timed; measuring, encoding and writing stay outside the figure.
    const auto t0 = std::chrono::steady_clock::now();
    const Pcm pcm = Render(name);
    const auto t1 = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    totalMs += ms;
    double sum = 0, peak = 0;
    for (int16_t s : pcm.samples) {
      // Summed as doubles: a square near full scale is about 2^30, so a 32-bit total would
      // overflow within a few samples.
      sum += double(s) * s;
      peak = std::max(peak, std::abs(double(s)));
    }
    const double rms = pcm.samples.empty() ? 0 : std::sqrt(sum / pcm.samples.size());
    // Levels are relative to 32767: a peak of 32767 prints 0.00, one of 16384 prints -6.02, and a
    // silent clip prints -inf from log10(0).
    std::printf("%-14s %8.3f %9.2f %9.2f %9.2f\n", name.c_str(), pcm.Seconds(), 20 * std::log10(rms / 32767.0),
                20 * std::log10(peak / 32767.0), ms);
    const std::vector<uint8_t> wav = ToWav(pcm);
    const std::string path = dir + "/" + name + ".wav";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(wav.data(), 1, wav.size(), f);
      std::fclose(f);
    } else {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      // The first file that cannot be opened ends the run, so later clips are not rendered.
      return EXIT_FAILURE;
    }
  }
  std::printf("total render %.2f ms\n", totalMs);
  return EXIT_SUCCESS;
}

// Yardsticks for the cost of a frame: bare SDL loops at 60 frames a second that report what
// the game's loop reports under VELMORA_BENCH_SECONDS.
//   bare-loop present SECONDS [small]   clears, copies one 720 x 1280 texture and presents
//   bare-loop quads SECONDS [small]     also draws 67 textured quads covering about 1.9 screens
// The window is the game's own (9:16, as tall as the desktop comfortably allows, at most 1280
// pixels), so that both present as many pixels; "small" keeps the 518 x 921 window of earlier
// figures, onto which the texture is copied scaled down.
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
double Cpu(int who) {
  rusage u{};
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "present") != 0 && std::strcmp(argv[1], "quads") != 0)) {
    std::fprintf(stderr, "usage: bare-loop present|quads SECONDS [small]\n");
    return 2;
  }
  const bool quads = std::strcmp(argv[1], "quads") == 0;
  const double seconds = std::atof(argv[2]);
  constexpr double kSettle = 5;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  int height = 921;
  SDL_Rect usable;
  if (argc < 4 || std::strcmp(argv[3], "small") != 0)
    height = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 200 ? std::min(1280, usable.h * 9 / 10) : 960;
  SDL_Window* w = SDL_CreateWindow("bare loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, height * 9 / 16,
                                   height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE) : nullptr;
  if (!r) return 1;
  SDL_Texture* frame = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 720, 1280);
  // A picture to draw the quads with: a soft disc.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      int dx = x - 128, dy = y - 128;
      Uint8 a = dx * dx + dy * dy < 120 * 120 ? 255 : 0;
      static_cast<Uint32*>(s->pixels)[y * 256 + x] = (Uint32(a) << 24) | 0x00c08040u;
    }
  SDL_Texture* picture = SDL_CreateTextureFromSurface(r, s);
  SDL_FreeSurface(s);
  SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_BLEND);
  std::vector<SDL_FRect> rects;
  std::mt19937 rng(5);
  // One screen-sized quad (the board) and 66 smaller ones: about 1.9 screens in all.
  rects.push_back({0, 0, 720, 1280});
  for (int i = 0; i < 66; ++i) {
    float side = std::uniform_real_distribution<float>(60, 140)(rng);
    rects.push_back({std::uniform_real_distribution<float>(0, 720 - side)(rng),
                     std::uniform_real_distribution<float>(0, 1280 - side)(rng), side, side});
  }
  const auto start = Clock::now();
  double settledWall = -1, settledCpu = 0, settledThread = 0;
  long frames = 0, settledFrames = 0;
  std::vector<double> work;
  for (bool quit = false; !quit;) {
    auto frameStart = Clock::now();
    for (SDL_Event ev; SDL_PollEvent(&ev);)
      if (ev.type == SDL_QUIT) quit = true;
    SDL_SetRenderTarget(r, frame);
    SDL_SetRenderDrawColor(r, 18, 12, 34, 255);
    SDL_RenderClear(r);
    if (quads)
      for (auto& q : rects) SDL_RenderCopyF(r, picture, nullptr, &q);
    SDL_SetRenderTarget(r, nullptr);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, frame, nullptr, nullptr);
    SDL_RenderPresent(r);
    ++frames;
    const double since = std::chrono::duration<double>(Clock::now() - start).count();
    if (settledWall >= 0) work.push_back(std::chrono::duration<double>(Clock::now() - frameStart).count());
    if (settledWall < 0 && since >= kSettle) {
      settledWall = since;
      settledCpu = Cpu(RUSAGE_SELF);
      settledThread = Cpu(RUSAGE_THREAD);
      settledFrames = frames;
    }
    if (since >= seconds) {
      const double wall = since - settledWall;
      std::sort(work.begin(), work.end());
      auto at = [&](double q) { return work.empty() ? 0 : work[std::min(work.size() - 1, size_t(q * work.size()))]; };
      std::printf("settled_wall_s %.3f\nsettled_core_share %.6f\nsettled_main_thread_share %.6f\n"
                  "settled_wakeups_per_s %.3f\nsettled_presents_per_s %.3f\nsettled_frame_work_ms_p50 %.4f\n"
                  "settled_frame_work_ms_p99 %.4f\nsettled_presents_per_frame 1\n",
                  wall, (Cpu(RUSAGE_SELF) - settledCpu) / wall, (Cpu(RUSAGE_THREAD) - settledThread) / wall,
                  (frames - settledFrames) / wall, (frames - settledFrames) / wall, at(0.5) * 1000, at(0.99) * 1000);
      break;
    }
    auto due = frameStart + std::chrono::microseconds(16667);
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(due - Clock::now()).count();
    if (left > 500) SDL_Delay(static_cast<Uint32>(left / 1000));
  }
  SDL_Quit();
  return 0;
}

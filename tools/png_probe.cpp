// Reads a screenshot and reports on a region given in canvas pixels (the 1080 x 1920 layout),
// for window tests that check chosen points rather than whole golden images.
//   png-probe FILE X Y W H     -> "mean R G B bright F dark F colours N"
//   png-probe FILE             -> the same for the whole picture
// bright = share of pixels with all channels >= 220, dark = all <= 35; colours = distinct
// colours (capped at 65536).
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_set>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 6) {
    std::fprintf(stderr, "usage: png-probe FILE [X Y W H]\n");
    return 2;
  }
  SDL_Surface* raw = IMG_Load(argv[1]);
  if (!raw) {
    std::fprintf(stderr, "png-probe: cannot read %s: %s\n", argv[1], IMG_GetError());
    return 1;
  }
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  if (!s) return 1;
  // The canvas fills the picture's width (the window keeps the 9:16 layout, letterboxed).
  double k = s->w / 1080.0;
  double offY = (s->h - 1920.0 * k) / 2;
  int x0 = 0, y0 = 0, x1 = s->w, y1 = s->h;
  if (argc == 6) {
    x0 = static_cast<int>(std::atof(argv[2]) * k);
    y0 = static_cast<int>(std::atof(argv[3]) * k + offY);
    x1 = x0 + static_cast<int>(std::atof(argv[4]) * k);
    y1 = y0 + static_cast<int>(std::atof(argv[5]) * k);
  }
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > s->w) x1 = s->w;
  if (y1 > s->h) y1 = s->h;
  double r = 0, g = 0, b = 0;
  long n = 0, bright = 0, dark = 0;
  std::unordered_set<Uint32> colours;
  for (int y = y0; y < y1; ++y) {
    const Uint8* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    for (int x = x0; x < x1; ++x) {
      const Uint8* p = row + x * 4;
      r += p[0];
      g += p[1];
      b += p[2];
      if (p[0] >= 220 && p[1] >= 220 && p[2] >= 220) ++bright;
      if (p[0] <= 35 && p[1] <= 35 && p[2] <= 35) ++dark;
      if (colours.size() < 65536) colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
      ++n;
    }
  }
  if (n == 0) {
    std::fprintf(stderr, "png-probe: the region is empty\n");
    return 1;
  }
  std::printf("mean %.1f %.1f %.1f bright %.4f dark %.4f colours %zu\n", r / n, g / n, b / n,
              static_cast<double>(bright) / n, static_cast<double>(dark) / n, colours.size());
  SDL_FreeSurface(s);
  return 0;
}

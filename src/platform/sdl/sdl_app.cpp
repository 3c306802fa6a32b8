#include "platform/sdl/sdl_app.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <fontconfig/fontconfig.h>
#endif
#include <dlfcn.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

extern char** environ;

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "platform/draw_list.h"
#include "platform/picture.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/text_fit.h"
#include "platform/ui.h"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;

// Work done beside the frame loop: on a worker thread on the desktop; a web page has one
// thread, so there the work runs when its result is first needed.
#ifdef __EMSCRIPTEN__
constexpr std::launch kBeside = std::launch::deferred;
#else
constexpr std::launch kBeside = std::launch::async;
#endif

// Files of picture paths that live outside images/ (country flags by name).
std::function<std::string(const std::string&)> gPictureFile;

// ---------------------------------------------------------------- fonts

struct FontFiles {
  std::string regular, bold;
};

#ifndef __EMSCRIPTEN__
std::string MatchFont(const char* pattern, const std::string& wantFamily) {
  std::string out;
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!pat) return out;
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  if (match) {
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
      std::string fam = reinterpret_cast<char*>(family);
      if (fam.find(wantFamily) != std::string::npos) out = reinterpret_cast<char*>(file);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return out;
}

#endif

// A font packed beside the pictures (the web build's) wins; otherwise the system's.
FontFiles FindFonts(const std::string& assetDir) {
  FontFiles f;
  std::string packed = assetDir + "/fonts/";
  if (access((packed + "Comfortaa-Bold.ttf").c_str(), R_OK) == 0) {
    f.bold = packed + "Comfortaa-Bold.ttf";
    f.regular = access((packed + "Comfortaa-Regular.ttf").c_str(), R_OK) == 0 ? packed + "Comfortaa-Regular.ttf" : f.bold;
    return f;
  }
#ifndef __EMSCRIPTEN__
  if (!FcInit()) return f;
  for (const char* family : {"Comfortaa", "Quicksand"}) {
    std::string bold = MatchFont((std::string(family) + ":weight=bold").c_str(), family);
    std::string regular = MatchFont((std::string(family) + ":weight=regular").c_str(), family);
    if (!bold.empty() || !regular.empty()) {
      f.bold = bold.empty() ? regular : bold;
      f.regular = regular.empty() ? bold : regular;
      return f;
    }
  }
#endif
  return f;
}

// ---------------------------------------------------------------- the GL driver

#ifndef __EMSCRIPTEN__
// Loads the GL library and Mesa's driver into the process while the display is being opened,
// so that the renderer, asked for after the window, finds them loaded: mapping and linking the
// driver (and the compiler it is built on) is the longest part of a renderer's start, and it
// needs no display. Mesa's drivers are one file under many names, so the software one stands
// for whichever the display will pick. Returns what to let go once the renderer has started.
std::vector<void*> LoadGlDriver() {
  std::vector<void*> held;
  void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!gl) return held;
  held.push_back(gl);
  if (void* glx = dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_LOCAL)) held.push_back(glx);
  // Where Mesa looks for its drivers: beside the GL library, unless told otherwise.
  std::string dir;
  if (const char* asked = std::getenv("LIBGL_DRIVERS_PATH"); asked && *asked) {
    dir = asked;
    dir = dir.substr(0, dir.find(':'));
  } else {
    char origin[4096] = "";
    if (dlinfo(gl, RTLD_DI_ORIGIN, origin) == 0) dir = std::string(origin) + "/dri";
  }
  if (!dir.empty())
    if (void* driver = dlopen((dir + "/swrast_dri.so").c_str(), RTLD_NOW | RTLD_LOCAL)) held.push_back(driver);
  return held;
}
#endif

// ---------------------------------------------------------------- device

int MemoryMB() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<int>(static_cast<long long>(pages) * size / (1024 * 1024));
}

#ifdef __EMSCRIPTEN__
bool HasDefaultRoute() { return EM_ASM_INT({ return navigator.onLine ? 1 : 0; }) != 0; }
#else
bool HasDefaultRoute() {
  // A default route on an interface means some network is up; the loopback never counts.
  std::ifstream f("/proc/net/route");
  std::string line;
  std::getline(f, line);
  while (std::getline(f, line)) {
    std::istringstream in(line);
    std::string iface, dest;
    in >> iface >> dest;
    if (iface != "lo" && dest == "00000000") return true;
  }
  std::ifstream f6("/proc/net/ipv6_route");
  while (std::getline(f6, line)) {
    std::istringstream in(line);
    std::string dest, plen, rest, iface;
    in >> dest >> plen;
    for (int i = 0; i < 7 && in; ++i) in >> rest;
    in >> iface;
    if (dest == std::string(32, '0') && plen == "00" && iface != "lo" && !iface.empty()) return true;
  }
  return false;
}
#endif

// ---------------------------------------------------------------- renderer

class SdlRenderer : public IRenderer {
 public:
  SdlRenderer(SDL_Renderer* r, std::string assetDir, FontFiles fonts, std::string cacheDir)
      : r_(r), assetDir_(std::move(assetDir)), fonts_(std::move(fonts)), cacheDir_(std::move(cacheDir)) {
    if (!cacheDir_.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(cacheDir_, ec);
      if (ec) cacheDir_.clear();  // no cache: pictures are simply drawn each run
    }
  }
  ~SdlRenderer() override { Release(); }
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;
  // Frees every texture and font; must run before the renderer and the font library go.
  void Release() {
    for (auto& [k, t] : textures_) SDL_DestroyTexture(t.tex);
    for (auto& [k, t] : shapes_) SDL_DestroyTexture(t.tex);
    for (auto& [k, t] : texts_) SDL_DestroyTexture(t.tex);
    for (auto& [k, f] : fontCache_)
      if (f) TTF_CloseFont(f);
    for (auto& [k, job] : drawing_) {
      Raster r = job.get();
      if (r.surface) SDL_FreeSurface(r.surface);
    }
    drawing_.clear();
    for (auto& [k, r] : prepared_)
      if (r.surface) SDL_FreeSurface(r.surface);
    prepared_.clear();
    DropPreloaded();
    FinishCacheWrites();
    textures_.clear();
    shapes_.clear();
    texts_.clear();
    fontCache_.clear();
    fits_.clear();
  }

  // Canvas pixels -> target pixels.
  float scale = 1, offX = 0, offY = 0;
  long frame = 0;

  void DrawSprite(const Sprite& sprite, const Placement& where, const ImageStyle& style) override {
    Vec2 px = ToTarget(where);
    if (px.x < 0.5f || px.y < 0.5f || style.color.a <= 0) return;
    Entry* e = Texture(sprite.texture, static_cast<int>(std::ceil(px.x)), static_cast<int>(std::ceil(px.y)));
    if (!e) return;
    SDL_Rect src{0, 0, e->w, e->h};
    if (sprite.width > 0 && sprite.height > 0 && e->nativeW > 0) {
      float kx = static_cast<float>(e->w) / e->nativeW, ky = static_cast<float>(e->h) / e->nativeH;
      src = {static_cast<int>(sprite.x * kx), static_cast<int>(sprite.y * ky), static_cast<int>(sprite.width * kx),
             static_cast<int>(sprite.height * ky)};
    }
    Vec2 size = px;
    if (style.preserveAspect && src.w > 0 && src.h > 0) {
      float k = std::min(size.x / src.w, size.y / src.h);
      size = {src.w * k, src.h * k};
    }
    SetColor(e->tex, style.color);
    Vec2 c = CenterToTarget(where.center);
    float f = std::clamp(style.fillAmount, 0.0f, 1.0f);
    if (f <= 0) return;
    if (style.fillMethod == FillMethod::Radial360 && f < 1) {
      SDL_SetTextureBlendMode(e->tex, SDL_BLENDMODE_BLEND);
      DrawRadial(e->tex, src, e->w, e->h, c, size, where.rotation, f, style.color);
      return;
    }
    SDL_FRect dst{c.x - size.x / 2, c.y - size.y / 2, size.x, size.y};
    if (f < 1) {
      // Cut the picture in its own frame, then shift the cut part along the rotated axis.
      float rad = where.rotation * 3.14159265f / 180.0f;
      Vec2 ax{std::cos(rad), std::sin(rad)}, ay{-std::sin(rad), std::cos(rad)};
      if (style.fillMethod == FillMethod::Horizontal) {
        int keep = static_cast<int>(src.w * f);
        float w = size.x * f;
        float shift = (size.x - w) / 2 * (style.fillFromEnd ? 1 : -1);
        if (style.fillFromEnd) src.x += src.w - keep;
        src.w = keep;
        dst = {c.x + ax.x * shift - w / 2, c.y + ax.y * shift - size.y / 2, w, size.y};
      } else {
        int keep = static_cast<int>(src.h * f);
        float h = size.y * f;
        float shift = (size.y - h) / 2 * (style.fillFromEnd ? -1 : 1);  // from the bottom by default
        if (!style.fillFromEnd) src.y += src.h - keep;
        src.h = keep;
        dst = {c.x + ay.x * shift - size.x / 2, c.y + ay.y * shift - h / 2, size.x, h};
      }
    }
    int flip = (where.flipX ? SDL_FLIP_HORIZONTAL : 0) | (where.flipY ? SDL_FLIP_VERTICAL : 0);
    // An opaque picture at full alpha covers what is under it: blending would give the same.
    const bool cover = e->opaque && style.color.a >= 1.0f;
    SDL_SetTextureBlendMode(e->tex, cover ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderCopyExF(r_, e->tex, &src, &dst, where.rotation, nullptr, static_cast<SDL_RendererFlip>(flip));
  }

  void DrawShape(const Placement& where, const ShapeStyle& style) override {
    Vec2 px = ToTarget(where);
    if (px.x < 0.5f || px.y < 0.5f) return;
    int w = static_cast<int>(std::lround(px.x)), h = static_cast<int>(std::lround(px.y));
    float radius = std::min(style.cornerRadius * scale, std::min(px.x, px.y) / 2);
    float ow = style.outlineWidth * scale;
    Vec2 c = CenterToTarget(where.center);
    SDL_FRect dst{c.x - w / 2.0f, c.y - h / 2.0f, static_cast<float>(w), static_cast<float>(h)};
    if (style.fill.a > 0) {
      SDL_Texture* t = Shape(w, h, radius, 0);
      SetColor(t, style.fill);
      SDL_RenderCopyExF(r_, t, nullptr, &dst, where.rotation, nullptr, SDL_FLIP_NONE);
    }
    if (ow > 0 && style.outline.a > 0) {
      SDL_Texture* t = Shape(w, h, radius, ow);
      SetColor(t, style.outline);
      SDL_RenderCopyExF(r_, t, nullptr, &dst, where.rotation, nullptr, SDL_FLIP_NONE);
    }
  }

  void DrawText(const std::string& utf8, const Placement& box, const TextStyle& style) override {
    if (utf8.empty() || style.color.a <= 0) return;
    Vec2 px = ToTarget(box);
    // Laid out at the window's real pixel size: the font size is the text's size in window
    // pixels, and a text too large for its box is laid out again smaller, never scaled.
    const int minSize = std::max(kSmallestText, static_cast<int>(std::lround(style.minScreenPixels)));
    const int size = std::max(minSize, static_cast<int>(std::lround(style.fontSize * scale)));
    const int wrap = style.wrap ? std::max(1, static_cast<int>(px.x)) : 0;
    const int outline = style.outlineWidth > 0 ? std::max(1, static_cast<int>(std::lround(style.outlineWidth * scale))) : 0;
    const TextFit& fit = Fit(utf8, size, minSize, px, wrap, style);
    TextEntry* t = Text(fit.text, fit.size, style.bold, wrap, 0, style.halign);
    if (!t) return;
    // Only a text that fits at no size at all is squeezed into its box.
    float k = 1;
    if (!fit.fits) {
      if (t->w > px.x && px.x > 0) k = std::min(k, px.x / t->w);
      if (t->h > px.y * 1.15f && px.y > 0) k = std::min(k, px.y * 1.15f / t->h);
    }
    float w = t->w * k, h = t->h * k;
    float dx = style.halign == HAlign::Left ? -(px.x - w) / 2 : style.halign == HAlign::Right ? (px.x - w) / 2 : 0;
    float dy = style.valign == VAlign::Top ? -(px.y - h) / 2 : style.valign == VAlign::Bottom ? (px.y - h) / 2 : 0;
    float rad = box.rotation * 3.14159265f / 180.0f;
    Vec2 c = CenterToTarget(box.center);
    Vec2 at{c.x + dx * std::cos(rad) - dy * std::sin(rad), c.y + dx * std::sin(rad) + dy * std::cos(rad)};
    // An upright text at its own size lands on whole pixels, each glyph pixel on one window
    // pixel: half-pixel positions make some letter gaps a pixel wider than others.
    const bool exact = k == 1 && box.rotation == 0;
    auto place = [&](float cw, float ch) {
      float x = at.x - cw / 2, y = at.y - ch / 2;
      if (exact) {
        x = std::round(x);
        y = std::round(y);
      }
      return SDL_FRect{x, y, cw, ch};
    };
    if (outline > 0 && style.outline.a > 0) {
      if (TextEntry* o = Text(fit.text, fit.size, style.bold, wrap, outline, style.halign)) {
        // The outlined run is 2 x outline wider and higher than the plain one, glyph for glyph.
        SDL_FRect dst = place(w, h);
        SDL_FRect odst{dst.x - outline * k, dst.y - outline * k, o->w * k, o->h * k};
        if (std::abs(o->w - t->w - 2 * outline) > 1) odst = place(o->w * k, o->h * k);
        SetColor(o->tex, style.outline);
        SDL_RenderCopyExF(r_, o->tex, nullptr, &odst, box.rotation, nullptr, SDL_FLIP_NONE);
      }
    }
    SDL_FRect dst = place(w, h);
    SetColor(t->tex, style.color);
    SDL_RenderCopyExF(r_, t->tex, nullptr, &dst, box.rotation, nullptr, SDL_FLIP_NONE);
  }

  Vec2 TextureSize(const std::string& path) override {
    if (const Picture* made = MadePicture(path)) return {static_cast<float>(made->width), static_cast<float>(made->height)};
    std::string file = FileFor(path);
    int w = 0, h = 0;
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".svg") == 0) {
      if (SvgSize(file, &w, &h)) return {static_cast<float>(w), static_cast<float>(h)};
      return {};
    }
    Entry* e = Texture(path, 0, 0);
    return e ? Vec2{static_cast<float>(e->nativeW), static_cast<float>(e->nativeH)} : Vec2{};
  }

  // The size a vector picture declares (width/height, else its viewBox), read without drawing it.
  static bool SvgSize(const std::string& file, int* w, int* h) {
    std::ifstream in(file);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    size_t tag = head.find("<svg");
    if (tag == std::string::npos) return false;
    size_t close = head.find('>', tag);
    std::string t = head.substr(tag, close == std::string::npos ? std::string::npos : close - tag);
    auto attr = [&](const char* name) -> std::string {
      std::string key = std::string(" ") + name + "=";
      size_t at = t.find(key);
      if (at == std::string::npos) {
        key = std::string("\n") + name + "=";
        at = t.find(key);
      }
      if (at == std::string::npos) return {};
      size_t q = at + key.size();
      if (q >= t.size()) return {};
      char quote = t[q];
      size_t endq = t.find(quote, q + 1);
      return endq == std::string::npos ? std::string() : t.substr(q + 1, endq - q - 1);
    };
    double fw = std::atof(attr("width").c_str()), fh = std::atof(attr("height").c_str());
    if (fw <= 0 || fh <= 0) {
      std::istringstream vb(attr("viewBox"));
      double x, y;
      if (!(vb >> x >> y >> fw >> fh)) return false;
    }
    *w = static_cast<int>(std::lround(fw));
    *h = static_cast<int>(std::lround(fh));
    return *w > 0 && *h > 0;
  }

  // Drops what has not been drawn for a while, so long sessions keep a flat memory use.
  void Evict() {
    if (frame % 600 != 0) return;
    auto old = [&](long last) { return frame - last > 1200; };
    for (auto* cache : {&textures_, &shapes_}) {
      for (auto it = cache->begin(); it != cache->end();) {
        if (old(it->second.lastUsed) && it->second.evictable) {
          SDL_DestroyTexture(it->second.tex);
          it = cache->erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto it = texts_.begin(); it != texts_.end();) {
      if (old(it->second.lastUsed)) {
        SDL_DestroyTexture(it->second.tex);
        it = texts_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = fits_.begin(); it != fits_.end();) {
      if (old(it->second.lastUsed)) {
        it = fits_.erase(it);
      } else {
        ++it;
      }
    }
#if defined(__GLIBC__)
    // Pictures are rasterized on worker threads, whose heaps keep the pages of what the main
    // thread frees later; hand them back, so that the resident size follows what is cached.
    malloc_trim(0);
#endif
  }

 private:
  struct Entry {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0, nativeW = 0, nativeH = 0;
    long lastUsed = 0;
    bool evictable = true;
    bool opaque = false;  // every pixel fully opaque (see Opaque)
  };
  struct TextEntry {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    long lastUsed = 0;
  };
  struct FitEntry {
    TextFit fit;
    long lastUsed = 0;
  };
  // No text is laid out below this many pixels: smaller letters cannot be told apart.
  static constexpr int kSmallestText = 6;

  Vec2 ToTarget(const Placement& p) const { return {p.size.x * scale, p.size.y * scale}; }
  Vec2 CenterToTarget(Vec2 c) const { return {c.x * scale + offX, c.y * scale + offY}; }
  static void SetColor(SDL_Texture* t, Color c) {
    auto b = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    SDL_SetTextureColorMod(t, b(c.r), b(c.g), b(c.b));
    SDL_SetTextureAlphaMod(t, b(c.a));
  }

  // The file behind a picture path, looked up once: the asset folder does not change while
  // the game runs, and a frame asks for every picture it draws.
  const std::string& FileFor(const std::string& path) const {
    auto it = fileFor_.find(path);
    if (it != fileFor_.end()) return it->second;
    return fileFor_[path] = LookUpFile(path);
  }
  std::string LookUpFile(const std::string& path) const {
    if (gPictureFile) {
      std::string f = gPictureFile(path);
      if (!f.empty()) return f;
    }
    for (const char* ext : {".svg", ".png", ".jpg"}) {
      std::string f = assetDir_ + "/images/" + path + ext;
      if (access(f.c_str(), R_OK) == 0) return f;
    }
    if (access(path.c_str(), R_OK) == 0 && path.find('/') != std::string::npos) return path;
    return {};
  }

  // A picture at (about) the asked pixel size: vector art is rasterized for it, so it stays
  // sharp at any window size; sizes are bucketed so a gliding scale does not re-rasterize.
  struct Request {
    std::string file, key, cacheDir;
    bool svg = false;
    int bw = 0, bh = 0;
  };
  static int Bucket(int v) {
    return v <= 0 ? 0 : v <= 64 ? ((v + 7) / 8) * 8 : v <= 512 ? ((v + 31) / 32) * 32 : ((v + 127) / 128) * 128;
  }
  bool Describe(const std::string& path, int w, int h, Request* r) const {
    r->file = FileFor(path);
    if (r->file.empty()) return false;
    r->svg = r->file.size() > 4 && r->file.compare(r->file.size() - 4, 4, ".svg") == 0;
    r->bw = r->svg ? Bucket(w) : 0;
    r->bh = r->svg ? Bucket(h) : 0;
    r->key = path + "@" + std::to_string(r->bw) + "x" + std::to_string(r->bh);
    r->cacheDir = cacheDir_;
    return true;
  }
  struct Raster {
    SDL_Surface* surface = nullptr;
    int nativeW = 0, nativeH = 0;
    bool opaque = false;  // every pixel fully opaque
  };
  // Whether every pixel of a picture is fully opaque: drawn at full alpha, it then replaces
  // what lies under it, and needs no blending (the same pixels, for less work).
  static bool Opaque(const SDL_Surface* s) {
    if (!s) return false;
    const Uint32 amask = s->format->Amask;
    if (amask == 0) return true;
    if (s->format->BytesPerPixel != 4) return false;
    for (int y = 0; y < s->h; ++y) {
      const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
      Uint32 all = amask;
      for (int x = 0; x < s->w; ++x) all &= row[x];
      if ((all & amask) != amask) return false;
    }
    return true;
  }
  // The pixel size a vector picture is rasterized at, and its own declared size.
  static bool RasterSize(const Request& r, int* nativeW, int* nativeH, int* tw, int* th) {
    if (!SvgSize(r.file, nativeW, nativeH)) return false;
    *tw = *nativeW;
    *th = *nativeH;
    if (r.bw > 0 && r.bh > 0) {
      // Keep the picture's own proportions; the draw call stretches it as asked.
      float k = std::max(static_cast<float>(r.bw) / *nativeW, static_cast<float>(r.bh) / *nativeH);
      *tw = std::max(1, static_cast<int>(*nativeW * k));
      *th = std::max(1, static_cast<int>(*nativeH * k));
    }
    return true;
  }
  static bool InDiskCache(const Request& r) {
    int nw, nh, tw, th;
    if (!RasterSize(r, &nw, &nh, &tw, &th)) return true;  // nothing to draw: no wait either
    std::string cached = CachePath(r, tw, th);
    return !cached.empty() && access(cached.c_str(), R_OK) == 0;
  }
  // Draws a vector picture at its bucketed size; safe to run on any thread.
  static Raster RasterizeSvg(const Request& r) {
    Raster out;
    int tw, th;
    if (!RasterSize(r, &out.nativeW, &out.nativeH, &tw, &th)) return out;
    std::string cached = CachePath(r, tw, th);
    if (!cached.empty() && (out.surface = ReadCached(cached, tw, th))) {
      out.opaque = Opaque(out.surface);
      return out;
    }
    SDL_RWops* rw = SDL_RWFromFile(r.file.c_str(), "rb");
    out.surface = rw ? IMG_LoadSizedSVG_RW(rw, tw, th) : nullptr;
    if (rw) SDL_RWclose(rw);
    out.opaque = Opaque(out.surface);
    // The copy for the disk is written beside the frames: nothing on screen waits for it.
    if (out.surface && !cached.empty())
      if (SDL_Surface* copy = SDL_ConvertSurfaceFormat(out.surface, SDL_PIXELFORMAT_RGBA32, 0)) {
        std::lock_guard<std::mutex> lock(writesMutex_);
        writes_.push_back(std::async(kBeside, [cached, copy] {
          WriteCached(cached, copy);
          SDL_FreeSurface(copy);
        }));
      }
    return out;
  }
  // Waits until every picture on its way to the disk cache is there.
  static void FinishCacheWrites() {
    std::vector<std::future<void>> pending;
    {
      std::lock_guard<std::mutex> lock(writesMutex_);
      pending.swap(writes_);
    }
    for (auto& w : pending) w.wait();
  }
  static inline std::mutex writesMutex_;
  static inline std::vector<std::future<void>> writes_;

  // Rasterized pictures are kept on disk between runs, keyed by the file's path, size and
  // modification time and the pixel size, so a warm start skips the rasterizing.
  static std::string CachePath(const Request& r, int w, int h) {
    if (r.cacheDir.empty()) return {};
    struct stat st{};
    if (stat(r.file.c_str(), &st) != 0) return {};
    std::string id = r.file + "|" + std::to_string(st.st_size) + "|" + std::to_string(st.st_mtim.tv_sec) + "." +
                     std::to_string(st.st_mtim.tv_nsec) + "|" + std::to_string(w) + "x" + std::to_string(h);
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char ch : id) hash = (hash ^ ch) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.rgba", static_cast<unsigned long long>(hash));
    return r.cacheDir + "/" + name;
  }
  // Reads a cached picture of w x h pixels; 0 x 0 takes the size the file gives, when the
  // file is as long as that size says.
  static SDL_Surface* ReadCached(const std::string& path, int w, int h) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    uint32_t head[3] = {0, 0, 0};
    SDL_Surface* s = nullptr;
    bool read = std::fread(head, sizeof head, 1, f) == 1 && head[0] == 0x56524741u;
    if (read && w == 0 && h == 0) {
      struct stat st{};
      const bool sized = head[1] > 0 && head[2] > 0 && head[1] <= 16384 && head[2] <= 16384 &&
                         fstat(fileno(f), &st) == 0 &&
                         static_cast<uint64_t>(st.st_size) == sizeof head + uint64_t{head[1]} * head[2] * 4;
      w = sized ? static_cast<int>(head[1]) : -1;
      h = sized ? static_cast<int>(head[2]) : -1;
    }
    if (read && static_cast<int>(head[1]) == w && static_cast<int>(head[2]) == h) {
      s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
      bool ok = s != nullptr;
      for (int y = 0; ok && y < h; ++y)
        ok = std::fread(static_cast<Uint8*>(s->pixels) + y * s->pitch, static_cast<size_t>(w) * 4, 1, f) == 1;
      if (!ok && s) {  // a short or damaged file: draw the picture anew
        SDL_FreeSurface(s);
        s = nullptr;
      }
    }
    std::fclose(f);
    return s;
  }
  static void WriteCached(const std::string& path, SDL_Surface* s) {
    std::string tmp = path + ".part" + std::to_string(reinterpret_cast<uintptr_t>(s));
    FILE* f = std::fopen(tmp.c_str(), "wb");
    bool ok = f != nullptr;
    uint32_t head[3] = {0x56524741u, static_cast<uint32_t>(s->w), static_cast<uint32_t>(s->h)};
    ok = ok && std::fwrite(head, sizeof head, 1, f) == 1;
    for (int y = 0; ok && y < s->h; ++y)
      ok = std::fwrite(static_cast<Uint8*>(s->pixels) + y * s->pitch, static_cast<size_t>(s->w) * 4, 1, f) == 1;
    if (f) ok = std::fclose(f) == 0 && ok;
    // Renamed into place only when complete, so a reader never sees half a picture.
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
  }

 public:
  // Rasterizes, side by side on worker threads, every new vector picture a frame needs, so a
  // screen full of new pictures costs about as long as its largest one. With `waitForNew`
  // false, pictures that are not in the disk cache are left to draw in the background and the
  // frame is drawn without them (picturesReady() tells when they are there).
  void Prefetch(const DrawList& list, bool waitForNew = true) {
    waitForNew_ = waitForNew;
    std::vector<Request> jobs;
    std::set<std::string> seen;
    for (size_t i = 0; i < list.commands.size(); ++i) {
      const DrawCommand& c = list.commands[i];
      if (c.kind != DrawCommand::Kind::Sprite) continue;
      Vec2 px = ToTarget(c.where);
      Request r;
      if (c.sprite.texture.rfind("mem:", 0) == 0) continue;
      if (!Describe(c.sprite.texture, static_cast<int>(std::ceil(px.x)), static_cast<int>(std::ceil(px.y)), &r)) continue;
      if (!r.svg || textures_.count(r.key) || prepared_.count(r.key) || drawing_.count(r.key) ||
          !seen.insert(r.key).second)
        continue;
      jobs.push_back(std::move(r));
    }
    if (!waitForNew) NoteFirstFrame(jobs);
    if (jobs.size() < 2 && waitForNew) return;  // one picture gains nothing from a thread
    std::vector<std::pair<std::string, bool>> wait;  // and whether it is in the disk cache
    for (auto& j : jobs) {
      if (TakePreloaded(j)) continue;
      wait.emplace_back(j.key, InDiskCache(j));
      drawing_[j.key] = std::async(kBeside, RasterizeSvg, j);
    }
    for (auto& [key, cached] : wait)
      if (waitForNew || cached) {
        prepared_[key] = drawing_[key].get();
        drawing_.erase(key);
      }
  }
  // From here on a frame waits for every picture it draws.
  void WaitForNewPictures() {
    waitForNew_ = true;
    DropPreloaded();
  }

  // The cached pictures the first frame of the last run was drawn from, read beside the
  // start of the window and its renderer, so that the first frame finds them in memory.
  struct Preloaded {
    std::vector<std::string> names;             // as listed, in the cache folder
    std::map<std::string, Raster> pixels;  // by path of the cache file
  };
  static constexpr const char* kFirstFrameList = "first-frame.list";
  static constexpr size_t kMostPreloaded = 16;
  static Preloaded ReadFirstFrame(const std::string& cacheDir) {
    Preloaded out;
    if (cacheDir.empty()) return out;
    std::ifstream list(cacheDir + "/" + kFirstFrameList);
    std::string name;
    while (out.names.size() < kMostPreloaded && std::getline(list, name)) {
      if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') continue;  // names in the folder only
      out.names.push_back(name);
      const std::string path = cacheDir + "/" + name;
      if (SDL_Surface* surface = ReadCached(path, 0, 0)) {
        // Turned here into the renderer's own order of bytes, beside the window's start, so
        // that the first frame's upload is a plain copy and not a swap of every pixel.
        if (SDL_Surface* ready = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0)) {
          SDL_FreeSurface(surface);
          surface = ready;
        }
        out.pixels[path] = Raster{surface, 0, 0, Opaque(surface)};
      }
    }
    return out;
  }
  // Hands the renderer what is being read beside its start; taken by the first frame.
  void SetPreloading(std::future<Preloaded> reading) { preloading_ = std::move(reading); }
  // Whether no picture is still being drawn in the background.
  bool picturesReady() {
    for (auto& [key, job] : drawing_)
      if (job.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) return false;
    return true;
  }

 private:
  // A picture of the first frame read ahead: moved to the prepared ones when it is the one asked.
  bool TakePreloaded(const Request& r) {
    if (preloading_.valid()) preloaded_ = preloading_.get();
    if (preloaded_.pixels.empty()) return false;
    int nw, nh, tw, th;
    if (!RasterSize(r, &nw, &nh, &tw, &th)) return false;
    auto it = preloaded_.pixels.find(CachePath(r, tw, th));
    if (it == preloaded_.pixels.end() || it->second.surface->w != tw || it->second.surface->h != th) return false;
    prepared_[r.key] = Raster{it->second.surface, nw, nh, it->second.opaque};
    preloaded_.pixels.erase(it);
    return true;
  }
  // Lists the cache files of the first frame for the next start, when they are not what was listed.
  void NoteFirstFrame(const std::vector<Request>& jobs) {
    if (cacheDir_.empty()) return;
    if (preloading_.valid()) preloaded_ = preloading_.get();
    std::vector<std::string> names;
    for (const Request& j : jobs) {
      int nw, nh, tw, th;
      if (!RasterSize(j, &nw, &nh, &tw, &th)) continue;
      std::string path = CachePath(j, tw, th);
      if (!path.empty() && names.size() < kMostPreloaded) names.push_back(path.substr(path.rfind('/') + 1));
    }
    if (names == preloaded_.names) return;
    const std::string file = cacheDir_ + "/" + kFirstFrameList;
    std::lock_guard<std::mutex> lock(writesMutex_);
    writes_.push_back(std::async(kBeside, [file, names] {
      const std::string tmp = file + ".part";
      {
        std::ofstream out(tmp, std::ios::trunc);
        for (const std::string& n : names) out << n << '\n';
        if (!out.flush()) {
          out.close();
          std::remove(tmp.c_str());
          return;
        }
      }
      if (std::rename(tmp.c_str(), file.c_str()) != 0) std::remove(tmp.c_str());
    }));
  }
  // Frees what was read ahead and not drawn (the first scene changed since the last run).
  void DropPreloaded() {
    if (preloading_.valid()) preloaded_ = preloading_.get();
    for (auto& [path, raster] : preloaded_.pixels) SDL_FreeSurface(raster.surface);
    preloaded_.pixels.clear();
  }

  // A picture made at run time ("mem:"), or null.
  static const Picture* MadePicture(const std::string& path) {
    return path.rfind("mem:", 0) == 0 ? PictureBank::Find(path) : nullptr;
  }

  Entry* MadeTexture(const std::string& path, const Picture& pic) {
    auto it = textures_.find(path);
    if (it != textures_.end()) {
      it->second.lastUsed = frame;
      return &it->second;
    }
    const Uint32 format = pic.format == PixelFormat::ARGB32 ? SDL_PIXELFORMAT_ARGB32 : SDL_PIXELFORMAT_RGBA32;
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pic.pixels.data()), pic.width,
                                                           pic.height, 32, pic.width * 4, format);
    if (!surf) return nullptr;
    Entry e;
    e.nativeW = e.w = pic.width;
    e.nativeH = e.h = pic.height;
    e.tex = SDL_CreateTextureFromSurface(r_, surf);
    e.lastUsed = frame;
    SDL_FreeSurface(surf);
    if (!e.tex) return nullptr;
    SDL_SetTextureBlendMode(e.tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(e.tex, pic.pointFilter ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    return &(textures_[path] = e);
  }

  Entry* Texture(const std::string& path, int w, int h) {
    if (path.rfind("mem:", 0) == 0) {
      const Picture* made = PictureBank::Find(path);
      return made ? MadeTexture(path, *made) : nullptr;
    }
    Request req;
    if (!Describe(path, w, h, &req)) {
      if (missing_.insert(path).second)
        std::fprintf(stderr, "velmora: missing picture \"%s\" (looked in %s/images)\n", path.c_str(), assetDir_.c_str());
      return nullptr;
    }
    const std::string& file = req.file;
    const std::string& key = req.key;
    auto it = textures_.find(key);
    if (it != textures_.end()) {
      it->second.lastUsed = frame;
      return &it->second;
    }
    SDL_Surface* surf = nullptr;
    int nativeW = 0, nativeH = 0;
    bool opaque = false;
    if (req.svg) {
      Raster raster;
      auto ready = prepared_.find(key);
      auto coming = drawing_.find(key);
      if (ready != prepared_.end()) {
        raster = ready->second;
        prepared_.erase(ready);
      } else if (coming != drawing_.end()) {
        // (Work put off to its first use, as on a web page, runs now.)
        if (!waitForNew_ && coming->second.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) {
          return nullptr;
        }
        raster = coming->second.get();
        drawing_.erase(coming);
      } else {
        raster = RasterizeSvg(req);
      }
      surf = raster.surface;
      nativeW = raster.nativeW;
      nativeH = raster.nativeH;
      opaque = raster.opaque;
    } else {
      surf = IMG_Load(file.c_str());
      opaque = Opaque(surf);
      if (surf) {
        nativeW = surf->w;
        nativeH = surf->h;
      }
    }
    if (!surf) {
      if (missing_.insert(path).second)
        std::fprintf(stderr, "velmora: picture \"%s\" could not be read: %s\n", file.c_str(), IMG_GetError());
      return nullptr;
    }
    Entry e;
    e.nativeW = nativeW;
    e.nativeH = nativeH;
    e.tex = SDL_CreateTextureFromSurface(r_, surf);
    e.w = surf->w;
    e.h = surf->h;
    e.lastUsed = frame;
    e.opaque = opaque;
    SDL_FreeSurface(surf);
    if (!e.tex) return nullptr;
    SDL_SetTextureBlendMode(e.tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(e.tex, SDL_ScaleModeLinear);
    return &(textures_[key] = e);
  }

  // A white rounded rectangle (or its outline ring) with smooth edges; tinted when drawn.
  SDL_Texture* Shape(int w, int h, float radius, float ring) {
    std::string key = std::to_string(w) + "x" + std::to_string(h) + "r" + std::to_string(std::lround(radius * 2)) +
                      "o" + std::to_string(std::lround(ring * 2));
    auto it = shapes_.find(key);
    if (it != shapes_.end()) {
      it->second.lastUsed = frame;
      return it->second.tex;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    auto* px = static_cast<Uint32*>(s->pixels);
    float hw = w / 2.0f, hh = h / 2.0f;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        float qx = std::fabs(x + 0.5f - hw) - (hw - radius), qy = std::fabs(y + 0.5f - hh) - (hh - radius);
        float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
        float cov = std::clamp(0.5f - outside, 0.0f, 1.0f);
        if (ring > 0) cov *= std::clamp(outside + ring + 0.5f, 0.0f, 1.0f);
        Uint8 a = static_cast<Uint8>(cov * 255.0f + 0.5f);
        px[y * (s->pitch / 4) + x] = SDL_MapRGBA(s->format, 255, 255, 255, a);
      }
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(r_, s);
    SDL_FreeSurface(s);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    Entry e;
    e.tex = t;
    e.w = w;
    e.h = h;
    e.lastUsed = frame;
    shapes_[key] = e;
    return t;
  }

  TTF_Font* Font(int size, bool bold, int outline) {
    std::string key = std::to_string(size) + (bold ? "b" : "r") + std::to_string(outline);
    auto it = fontCache_.find(key);
    if (it != fontCache_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont((bold ? fonts_.bold : fonts_.regular).c_str(), size);
    if (f && outline > 0) TTF_SetFontOutline(f, outline);
    if (f) {
      TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
      TTF_SetFontKerning(f, 1);
    }
    fontCache_[key] = f;
    return f;
  }

  // The size (and, for a line too long, the cut) at which a text fits its box; remembered, as
  // finding it takes a few measurements.
  const TextFit& Fit(const std::string& utf8, int size, int minSize, Vec2 box, int wrap, const TextStyle& style) {
    std::string key = utf8 + '\x1f' + std::to_string(size) + "m" + std::to_string(minSize) + "w" +
                      std::to_string(wrap) + "b" + std::to_string(static_cast<int>(box.x)) + "x" +
                      std::to_string(static_cast<int>(box.y)) + (style.bold ? "B" : "R") + (style.ellipsis ? "E" : "") +
                      std::to_string(static_cast<int>(style.halign));
    auto it = fits_.find(key);
    if (it != fits_.end()) {
      it->second.lastUsed = frame;
      return it->second.fit;
    }
    TextMeasure measure = [&](const std::string& text, int s) -> Vec2 {
      if (wrap > 0) {
        TextEntry* e = Text(text, s, style.bold, wrap, 0, style.halign);
        return e ? Vec2{static_cast<float>(e->w), static_cast<float>(e->h)} : Vec2{};
      }
      TTF_Font* f = Font(s, style.bold, 0);
      int w = 0, h = 0;
      if (!f || TTF_SizeUTF8(f, text.c_str(), &w, &h) != 0) return {};
      return {static_cast<float>(w), static_cast<float>(h)};
    };
    FitEntry e;
    e.fit = FitText(utf8, size, minSize, box, style.ellipsis && wrap == 0, measure);
    e.lastUsed = frame;
    return (fits_[key] = std::move(e)).fit;
  }

  TextEntry* Text(const std::string& utf8, int size, bool bold, int wrap, int outline, HAlign align) {
    std::string key = utf8 + '\x1f' + std::to_string(size) + (bold ? "b" : "r") + std::to_string(wrap) + "o" +
                      std::to_string(outline) + "a" + std::to_string(static_cast<int>(align));
    auto it = texts_.find(key);
    if (it != texts_.end()) {
      it->second.lastUsed = frame;
      return &it->second;
    }
    TTF_Font* f = Font(size, bold, outline);
    if (!f) return nullptr;
    // Lines of a wrapped text line up the way the text box is aligned.
    TTF_SetFontWrappedAlign(f, align == HAlign::Left ? TTF_WRAPPED_ALIGN_LEFT
                               : align == HAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                        : TTF_WRAPPED_ALIGN_CENTER);
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* s = wrap > 0 ? TTF_RenderUTF8_Blended_Wrapped(f, utf8.c_str(), white, static_cast<Uint32>(wrap))
                              : TTF_RenderUTF8_Blended(f, utf8.c_str(), white);
    if (!s) return nullptr;
    TextEntry e;
    e.tex = SDL_CreateTextureFromSurface(r_, s);
    e.w = s->w;
    e.h = s->h;
    e.lastUsed = frame;
    SDL_FreeSurface(s);
    if (!e.tex) return nullptr;
    SDL_SetTextureBlendMode(e.tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(e.tex, SDL_ScaleModeLinear);
    return &(texts_[key] = e);
  }

  void DrawRadial(SDL_Texture* tex, SDL_Rect src, int tw, int th, Vec2 c, Vec2 size, float rotation, float f, Color col) {
    // A fan from the centre, clockwise from the top, covering `f` of the turn.
    const int segments = 48;
    int n = std::max(1, static_cast<int>(std::ceil(segments * f)));
    std::vector<SDL_Vertex> v;
    auto b = [](float x) { return static_cast<Uint8>(std::clamp(x, 0.0f, 1.0f) * 255.0f); };
    SDL_Color sc{b(col.r), b(col.g), b(col.b), b(col.a)};
    float rot = rotation * 3.14159265f / 180.0f;
    auto vertex = [&](float ux, float uy) {  // ux, uy in -0.5..0.5 of the picture
      float x = ux * size.x, y = uy * size.y;
      SDL_Vertex vx;
      vx.position = {c.x + x * std::cos(rot) - y * std::sin(rot), c.y + x * std::sin(rot) + y * std::cos(rot)};
      vx.color = sc;
      vx.tex_coord = {(src.x + (ux + 0.5f) * src.w) / tw, (src.y + (uy + 0.5f) * src.h) / th};
      return vx;
    };
    auto edge = [&](float angle) {  // point on the square's border in direction angle
      float dx = std::sin(angle), dy = -std::cos(angle);
      float k = 0.5f / std::max(std::fabs(dx), std::fabs(dy));
      return vertex(dx * k, dy * k);
    };
    for (int i = 0; i < n; ++i) {
      float a0 = 2 * 3.14159265f * f * i / n, a1 = 2 * 3.14159265f * f * (i + 1) / n;
      v.push_back(vertex(0, 0));
      v.push_back(edge(a0));
      v.push_back(edge(a1));
    }
    SDL_RenderGeometry(r_, tex, v.data(), static_cast<int>(v.size()), nullptr, 0);
  }

  SDL_Renderer* r_;
  std::string assetDir_;
  FontFiles fonts_;
  std::string cacheDir_;
  std::unordered_map<std::string, Entry> textures_, shapes_;
  std::unordered_map<std::string, TextEntry> texts_;
  std::unordered_map<std::string, FitEntry> fits_;
  std::map<std::string, TTF_Font*> fontCache_;
  std::set<std::string> missing_;
  mutable std::unordered_map<std::string, std::string> fileFor_;
  std::unordered_map<std::string, Raster> prepared_;
  // Pictures being rasterized beside the frames.
  std::unordered_map<std::string, std::future<Raster>> drawing_;
  std::future<Preloaded> preloading_;
  Preloaded preloaded_;
  bool waitForNew_ = true;
};

// ---------------------------------------------------------------- platform

class SdlPlatformImpl : public SdlPlatform, public IDevice {
 public:
  SdlPlatformImpl(const SdlOptions& o, SDL_Window* w, SDL_Renderer* r, FontFiles fonts,
                  std::future<SdlRenderer::Preloaded> preloading)
      : options_(o), window_(w), renderer_(r), audio_(o.silent, std::getenv("VELMORA_BENCH") != nullptr), draw_(r, o.assetDir, std::move(fonts), o.cacheDir) {
    draw_.SetPreloading(std::move(preloading));
    started_ = Clock::now();
    lists_[0].sizeSource = &draw_;
    lists_[1].sizeSource = &draw_;
    SDL_RendererInfo info{};
    partialCapable_ = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_ACCELERATED) &&
                      std::strcmp(info.name, "software") != 0;
    // A GPU that is the processor itself (Mesa's llvmpipe) pays for every pixel copied to the
    // window; whether the window keeps its pixels from one present to the next is found out
    // by a probe over the first frames (see MarkProbe).
    keeps_ = partialCapable_ && SoftwareGpu() ? Keeps::Probe : Keeps::No;
  }
  ~SdlPlatformImpl() override {
    draw_.Release();
    audio_.Close();
    if (target_) SDL_DestroyTexture(target_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
  }

  IAudio& audio() override { return audio_; }
  IDevice& device() override { return *this; }
  double firstFrameSeconds() const override { return firstFrame_; }
  bool soundDeviceOpen() const override { return audio_.deviceOpen(); }
  bool musicStreamOpen() const override { return audio_.streamOpen(); }

  // IDevice
  int PhysicalMemoryMB() const override { return MemoryMB(); }
  int ScreenWidth() const override {
    int w, h;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
  }
  int ScreenHeight() const override {
    int w, h;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
  }
  void SetTargetFrameRate(int fps) override { fps_ = fps; }
  int TargetFrameRate() const override { return fps_; }
  void SetResolution(int width, int height, bool /*fullScreen: a desktop window stays a window*/) override {
    renderW_ = std::max(1, width);
    renderH_ = std::max(1, height);
    dirty_ = true;
  }
  int RenderWidth() const override { return renderW_ > 0 ? renderW_ : ScreenWidth(); }
  int RenderHeight() const override { return renderH_ > 0 ? renderH_ : ScreenHeight(); }
  void SetNeverSleep(bool on) override {
    if (on) SDL_DisableScreenSaver(); else SDL_EnableScreenSaver();
  }
  void Quit() override { quit_ = true; }
#ifdef __EMSCRIPTEN__
  // The browser opens the address in a new tab; it has no way to say that nothing took it.
  bool OpenURL(const std::string& url) override { return SDL_OpenURL(url.c_str()) == 0; }
  bool OpenURLWatched(const std::string& url, std::function<void()>) override { return OpenURL(url); }
  // The page hands the text to the browser's share sheet where there is one, else copies it.
  void SetClipboardText(const std::string& text) override {
    EM_ASM({ if (Module.velmoraShare) Module.velmoraShare(UTF8ToString($0)); }, text.c_str());
  }
#else
  bool OpenURL(const std::string& url) override { return OpenURLWatched(url, nullptr); }
  // The desktop's opener runs as a child of its own; its exit status tells whether some
  // program took the address (xdg-open exits non-zero when it finds no browser).
  bool OpenURLWatched(const std::string& url, std::function<void()> noBrowser) override {
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int err = posix_spawnp(&pid, program.c_str(), &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (err != 0) return false;
    openers_.push_back({pid, std::move(noBrowser), Clock::now()});
    return true;
  }
  void SetClipboardText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }
#endif
  bool NetworkReachable() const override { return HasDefaultRoute(); }

  int Run(Engine& engine) override {
    auto last = Clock::now();
    long frames = 0;
    // With VELMORA_BENCH set the loop reports its own cost on stdout for tools/bench.
    const bool bench = std::getenv("VELMORA_BENCH") != nullptr;
    // VELMORA_BENCH_SECONDS=N ends the run after N seconds of wall time and reports what the
    // loop cost over them, idle sleeps included.
    const char* benchSecondsText = std::getenv("VELMORA_BENCH_SECONDS");
    const double benchSeconds = benchSecondsText ? std::atof(benchSecondsText) : 0;
    double threadCpuAt60 = 0, processCpuAt120 = 0;
    Clock::time_point wallAt120;
    long wakeups = 0, presents = 0, wholePresents = 0;
    // A sleeping loop wakes for input, or when something on another thread asks for a frame.
    engine.SetWakeHook([] {
      SDL_Event ev{};
      ev.type = SDL_USEREVENT;
      SDL_PushEvent(&ev);
    });
    bool sleptIdle = false;
    struct {
      double wall = -1, process = 0, thread = 0;
      long wakeups = 0, presents = 0, wholePresents = 0;
    } settledAt;
    std::vector<double> frameWork;  // seconds of work per frame, once settled
    int code = 0;
    // One frame of the loop; false once the loop is over.
    std::function<bool()> frame = [&]() -> bool {
      if (quit_) return false;
      auto frameStart = Clock::now();
      PumpEvents(engine);
      if (redrawDue_ && draw_.picturesReady()) {
        redrawDue_ = false;
        dirty_ = true;
      }
      if (quit_) return false;
      ++wakeups;
      PollOpeners();
      float dt = std::chrono::duration<float>(frameStart - last).count();
      last = frameStart;
      // A stalled window must not teleport the game; after an idle sleep nothing was moving,
      // and the time slept must count so that timed tasks stay on time.
      if (!sleptIdle) dt = std::clamp(dt, 0.0f, 0.1f);
      sleptIdle = false;
      engine.Step(frames == 0 ? 1.0f / std::max(1, fps_) : dt);
      audio_.Pump();
      ++frames;
      bool lastFrame = options_.maxFrames > 0 && frames >= options_.maxFrames;
      DrawList& now = lists_[cur_];
      now.Clear();
      engine.Draw(now);
      bool changed = dirty_ || !(now.commands == lists_[1 - cur_].commands) || frames == 1;
      // The figures are taken before the last frame, which is always drawn for the screenshot.
      if (lastFrame && bench && frames > 120) {
        std::printf("cpu_ms_per_frame %.4f\n", (CpuSeconds(RUSAGE_THREAD) - threadCpuAt60) * 1000 / (frames - 60));
        double wall = std::chrono::duration<double>(Clock::now() - wallAt120).count();
        std::printf("process_core_share %.5f\n", (CpuSeconds(RUSAGE_SELF) - processCpuAt120) / wall);
        std::fflush(stdout);
      }

      if (changed || lastFrame) {
        ++presents;
        // A screenshot is read from the target, so a first frame that is also the last one
        // is drawn there.
        Present(now, frames == 1 && !(lastFrame && !options_.screenshot.empty()));
        if (!lastPartial_) ++wholePresents;
        cur_ = 1 - cur_;
        dirty_ = false;
      }
      if (frames == 1) {
        firstFrame_ = std::chrono::duration<double>(Clock::now() - started_).count();
        audio_.StartMaking();
        if (bench) {
          std::printf("first_frame\n");
          std::fflush(stdout);
        }
      }
      if (bench && frames == 60) threadCpuAt60 = CpuSeconds(RUSAGE_THREAD);
      if (bench && frames == 120) {
        processCpuAt120 = CpuSeconds(RUSAGE_SELF);
        wallAt120 = Clock::now();
      }
      if (lastFrame) {
        if (!options_.screenshot.empty() && !SaveScreenshot(options_.screenshot)) code = 1;
        return false;
      }
      if (benchSeconds > 0) {
        // The figures leave out the first seconds of start-up: they cover the settled screen.
        const double sinceStart = std::chrono::duration<double>(Clock::now() - started_).count();
        if (settledAt.wall >= 0) frameWork.push_back(std::chrono::duration<double>(Clock::now() - frameStart).count());
        if (settledAt.wall < 0 && sinceStart >= kBenchSettleSeconds) {
          settledAt = {sinceStart, CpuSeconds(RUSAGE_SELF), CpuSeconds(RUSAGE_THREAD), wakeups, presents, wholePresents};
          audio_.TakeEffectDelays();  // the figures cover the settled run only
        }
        if (sinceStart >= benchSeconds) {
          if (settledAt.wall >= 0) {
            const double wall = sinceStart - settledAt.wall;
            std::printf("settled_wall_s %.3f\nsettled_core_share %.6f\nsettled_main_thread_share %.6f\n"
                        "settled_wakeups_per_s %.3f\nsettled_presents_per_s %.3f\n",
                        wall, (CpuSeconds(RUSAGE_SELF) - settledAt.process) / wall,
                        (CpuSeconds(RUSAGE_THREAD) - settledAt.thread) / wall, (wakeups - settledAt.wakeups) / wall,
                        (presents - settledAt.presents) / wall);
            if (!frameWork.empty()) {
              std::sort(frameWork.begin(), frameWork.end());
              auto at = [&](double q) { return frameWork[std::min(frameWork.size() - 1, size_t(q * frameWork.size()))]; };
              std::printf("settled_frame_work_ms_p50 %.4f\nsettled_frame_work_ms_p99 %.4f\nsettled_presents_per_frame %.4f\n",
                          at(0.5) * 1000, at(0.99) * 1000,
                          double(presents - settledAt.presents) / std::max<long>(1, wakeups - settledAt.wakeups));
            }
            // Whether frames reach the window by their changed places only.
            std::printf("settled_window_keeps_pixels %d\n", keeps_ == Keeps::Yes ? 1 : 0);
            // The share of presents drawn whole rather than only where they changed.
            std::printf("settled_whole_present_share %.4f\n", double(wholePresents - settledAt.wholePresents) /
                                                                 std::max<long>(1, presents - settledAt.presents));
            // From an effect's request to the mix of the buffer that carries it to the device.
            std::vector<double> delays = audio_.TakeEffectDelays();
            if (!delays.empty()) {
              std::sort(delays.begin(), delays.end());
              auto at = [&](double q) { return delays[std::min(delays.size() - 1, size_t(q * delays.size()))]; };
              std::printf("settled_effects %zu\nsettled_effect_delay_ms_p50 %.3f\nsettled_effect_delay_ms_p99 %.3f\n"
                          "settled_effect_delay_ms_max %.3f\n",
                          delays.size(), at(0.5) * 1000, at(0.99) * 1000, delays.back() * 1000);
            }
          }
          std::fflush(stdout);
          return false;
        }
      }
#ifndef __EMSCRIPTEN__
      auto due = frameStart + std::chrono::microseconds(1000000 / std::max(1, fps_));
      // With nothing animating and no task due, block on input until the next task instead of
      // waking every frame. A run that counts frames (tests, screenshots) never sleeps.
      if (quit_) return false;
      if (options_.maxFrames == 0 && !dirty_ && !audio_.Waiting() && !redrawDue_) {
        // A sound device gone quiet is closed once it has been quiet for a while.
        double idle = std::min(engine.IdleSeconds(), audio_.SecondsUntilQuietCheck());
        if (idle > 1.0 / std::max(1, fps_)) {
          double wait = std::min(idle, kLongestIdleSleep);
          // An opener that may still report a missing browser is looked at four times a second.
          for (const Opener& o : openers_)
            if (o.noBrowser) wait = std::min(wait, 0.25);
          if (benchSeconds > 0) {
            const double sinceStart = std::chrono::duration<double>(Clock::now() - started_).count();
            const double next = sinceStart < kBenchSettleSeconds ? kBenchSettleSeconds : benchSeconds;
            wait = std::min(wait, next - sinceStart);
          }
          int ms = static_cast<int>(std::ceil(std::max(0.0, wait) * 1000));
          // Sleep until the task is due; input or a wake-up ends the wait early and stays queued.
          SDL_WaitEventTimeout(nullptr, ms);
          sleptIdle = true;
          return true;
        }
      }
      // Sleep until the next frame is due; input waits in the queue for the next frame.
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(due - Clock::now()).count();
      if (left > 500) SDL_Delay(static_cast<Uint32>(left / 1000));
#endif
      return true;
    };
#ifdef __EMSCRIPTEN__
    // The browser calls a frame each time it paints. This call does not return: the page
    // keeps running after main() has given control back, with everything main() holds alive.
    emscripten_set_main_loop_arg(
        [](void* f) {
          if (!(*static_cast<std::function<bool()>*>(f))()) emscripten_cancel_main_loop();
        },
        &frame, 0, 1);
#else
    while (frame()) {
    }
#endif
    engine.SetWakeHook(nullptr);
    return code;
  }

 private:
  static double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }

  // Reaps finished openers; one that gave up soon after it started had no browser to hand the
  // address to. An opener still running after a while has handed it on (or waits on the browser).
  void PollOpeners() {
    for (auto it = openers_.begin(); it != openers_.end();) {
      int status = 0;
      pid_t r = waitpid(it->pid, &status, WNOHANG);
      if (r == 0) {
        if (it->noBrowser && Clock::now() - it->started > std::chrono::seconds(20)) it->noBrowser = nullptr;
        ++it;
        continue;
      }
      bool failed = r < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
      auto report = std::move(it->noBrowser);
      it = openers_.erase(it);
      if (failed && report) report();
    }
  }

  void PumpEvents(Engine& engine) {
    SDL_Event ev;
    // Text goes to a focused field, or to an open drop-down that finds options by typing.
    bool wantText = engine.focusedInput() != nullptr || dynamic_cast<Dropdown*>(engine.modal()) != nullptr;
    if (wantText != textOn_) {
      if (wantText) SDL_StartTextInput(); else SDL_StopTextInput();
      textOn_ = wantText;
    }
    while (SDL_PollEvent(&ev)) {
      switch (ev.type) {
        case SDL_QUIT:
          quit_ = true;
          break;
        case SDL_WINDOWEVENT:
          dirty_ = true;
          // Minimised or hidden, the app is in the background; shown again, it is back.
          if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED || ev.window.event == SDL_WINDOWEVENT_HIDDEN)
            engine.SetInBackground(true);
          else if (ev.window.event == SDL_WINDOWEVENT_RESTORED || ev.window.event == SDL_WINDOWEVENT_SHOWN)
            engine.SetInBackground(false);
          break;
        case SDL_APP_WILLENTERBACKGROUND:
          engine.SetInBackground(true);
          break;
        case SDL_APP_DIDENTERFOREGROUND:
          engine.SetInBackground(false);
          break;
        case SDL_DROPFILE:
          if (ev.drop.file) {
            engine.DropFile(ev.drop.file);
            SDL_free(ev.drop.file);
          }
          break;
        case SDL_MOUSEBUTTONDOWN:
          if (ev.button.button == SDL_BUTTON_LEFT && ev.button.which != SDL_TOUCH_MOUSEID)
            engine.TapAt(WindowToCanvas(ev.button.x, ev.button.y));
          break;
        case SDL_FINGERDOWN: {
          int ww, wh;
          SDL_GetWindowSize(window_, &ww, &wh);
          engine.TapAt(WindowToCanvas(static_cast<int>(ev.tfinger.x * ww), static_cast<int>(ev.tfinger.y * wh)));
          break;
        }
        case SDL_MOUSEWHEEL:
          engine.Scroll(static_cast<float>(-ev.wheel.y) * 60.0f);
          break;
        case SDL_KEYDOWN:
          if (ev.key.keysym.scancode == SDL_SCANCODE_ESCAPE || ev.key.keysym.scancode == SDL_SCANCODE_AC_BACK)
            engine.PressKey(Key::Back);
          else if (ev.key.keysym.scancode == SDL_SCANCODE_BACKSPACE)
            engine.PressKey(Key::Backspace);
          else if (ev.key.keysym.scancode == SDL_SCANCODE_RETURN || ev.key.keysym.scancode == SDL_SCANCODE_KP_ENTER)
            engine.PressKey(Key::Enter);
          else if (ev.key.keysym.scancode == SDL_SCANCODE_TAB)
            engine.PressKey(Key::Tab);
          break;
        case SDL_TEXTINPUT:
          engine.TextInput(ev.text.text);
          break;
        default:
          break;
      }
    }
  }

  // Where the logical canvas sits in a target of w x h pixels: as large as fits, centred.
  void Letterbox(int w, int h, float& scale, float& ox, float& oy) const {
    scale = std::min(static_cast<float>(w) / kCanvasWidth, static_cast<float>(h) / kCanvasHeight);
    ox = (w - kCanvasWidth * scale) / 2;
    oy = (h - kCanvasHeight * scale) / 2;
  }

  Vec2 WindowToCanvas(int x, int y) const {
    int ww, wh, ow, oh;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    float px = x * static_cast<float>(ow) / std::max(1, ww), py = y * static_cast<float>(oh) / std::max(1, wh);
    float s, ox, oy;
    Letterbox(ow, oh, s, ox, oy);
    return {(px - ox) / s, (py - oy) / s};
  }

  // Draws commands [from, to) of a list onto the current render target.
  void Replay(const DrawList& list, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const DrawCommand& c = list.commands[i];
      switch (c.kind) {
        case DrawCommand::Kind::Sprite: draw_.DrawSprite(c.sprite, c.where, c.image); break;
        case DrawCommand::Kind::Shape: draw_.DrawShape(c.where, c.shape); break;
        case DrawCommand::Kind::Text: draw_.DrawText(c.utf8, c.where, c.text); break;
      }
    }
  }

  void ClearTarget() {
    SDL_SetRenderDrawColor(renderer_, 18, 12, 34, 255);
    SDL_RenderClear(renderer_);
  }

  // The target pixels a command may touch: its box turned by its rotation, widened for
  // filtering at the edges and for the outlines and shadows of texts.
  SDL_Rect Bounds(const DrawCommand& c) const {
    Vec2 center{c.where.center.x * draw_.scale + draw_.offX, c.where.center.y * draw_.scale + draw_.offY};
    Vec2 size{std::fabs(c.where.size.x) * draw_.scale, std::fabs(c.where.size.y) * draw_.scale};
    float margin = 3;
    if (c.kind == DrawCommand::Kind::Text) {
      size.y *= 1.3f;  // a text may stand a little taller than its box
      margin += c.text.outlineWidth * draw_.scale * 2 + c.text.fontSize * draw_.scale * 0.25f;
    }
    float rad = c.where.rotation * 3.14159265f / 180.0f;
    float cs = std::fabs(std::cos(rad)), sn = std::fabs(std::sin(rad));
    float hx = (cs * size.x + sn * size.y) / 2 + margin, hy = (sn * size.x + cs * size.y) / 2 + margin;
    if (!std::isfinite(hx) || !std::isfinite(hy) || !std::isfinite(center.x) || !std::isfinite(center.y))
      return {0, 0, targetW_, targetH_};
    int x0 = std::max(0, static_cast<int>(std::floor(center.x - hx)));
    int y0 = std::max(0, static_cast<int>(std::floor(center.y - hy)));
    int x1 = std::min(targetW_, static_cast<int>(std::ceil(center.x + hx)));
    int y1 = std::min(targetH_, static_cast<int>(std::ceil(center.y + hy)));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }

  // Where this frame differs from the one on the target: the places of the commands that
  // changed, before and after. A frame with commands more or fewer than the one before (a
  // token's ring that comes or goes) is lined up with it as one run from the start and one
  // from the end, split where the commands that came or went leave the fewest unlike pairs.
  // False when the frame is better drawn whole (a new target, most of the screen changed).
  bool ChangedRegions(const DrawList& list, std::vector<SDL_Rect>* regions) {
    regions->clear();
    const auto& now = list.commands;
    const auto& before = shown_;
    if (!partialOk_ || shownBounds_.size() != before.size()) return false;
    auto add = [&](const SDL_Rect& r) {
      if (r.w > 0 && r.h > 0) regions->push_back(r);
    };
    if (before.size() == now.size()) {
      for (size_t i = 0; i < now.size(); ++i)
        if (!(now[i] == before[i])) {
          add(bounds_[i]);
          add(shownBounds_[i]);
        }
    } else {
      const size_t n = before.size(), m = now.size(), shorter = std::min(n, m);
      // unlikeFromEnd[k]: unlike pairs among the last shorter - k commands lined up from the end.
      std::vector<size_t> unlikeFromEnd(shorter + 1, 0);
      for (size_t k = shorter; k-- > 0;) {
        const size_t back = shorter - 1 - k;  // 0 = the last command
        unlikeFromEnd[k] = unlikeFromEnd[k + 1] + !(now[m - 1 - back] == before[n - 1 - back]);
      }
      size_t split = 0, best = unlikeFromEnd[0], unlikeFromStart = 0;
      for (size_t k = 1; k <= shorter; ++k) {
        unlikeFromStart += !(now[k - 1] == before[k - 1]);
        if (unlikeFromStart + unlikeFromEnd[k] < best) {
          best = unlikeFromStart + unlikeFromEnd[k];
          split = k;
        }
      }
      // Commands [0, split) pair up from the start; the last shorter - split from the end;
      // what is left over in the longer list came or went.
      for (size_t i = 0; i < split; ++i)
        if (!(now[i] == before[i])) {
          add(bounds_[i]);
          add(shownBounds_[i]);
        }
      for (size_t back = 0; back < shorter - split; ++back)
        if (!(now[m - 1 - back] == before[n - 1 - back])) {
          add(bounds_[m - 1 - back]);
          add(shownBounds_[n - 1 - back]);
        }
      for (size_t i = split; i < n - (shorter - split); ++i) add(shownBounds_[i]);
      for (size_t i = split; i < m - (shorter - split); ++i) add(bounds_[i]);
    }
    // Overlapping places become one; many small ones become their common box.
    auto unite = [](const SDL_Rect& a, const SDL_Rect& b) {
      SDL_Rect u;
      SDL_UnionRect(&a, &b, &u);
      return u;
    };
    for (bool merged = true; merged;) {
      merged = false;
      for (size_t i = 0; i < regions->size() && !merged; ++i)
        for (size_t j = i + 1; j < regions->size() && !merged; ++j)
          if (SDL_HasIntersection(&(*regions)[i], &(*regions)[j])) {
            (*regions)[i] = unite((*regions)[i], (*regions)[j]);
            regions->erase(regions->begin() + static_cast<long>(j));
            merged = true;
          }
    }
    if (regions->size() > kMostRegions) {
      SDL_Rect all = regions->front();
      for (const SDL_Rect& r : *regions) all = unite(all, r);
      regions->assign(1, all);
    }
    long area = 0;
    for (const SDL_Rect& r : *regions) area += static_cast<long>(r.w) * r.h;
    return area * 10 < static_cast<long>(targetW_) * targetH_ * 6;
  }

  void Present(DrawList& list, bool straightToWindow = false) {
    int ow, oh;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    int tw = renderW_ > 0 ? renderW_ : ow, th = renderH_ > 0 ? renderH_ : oh;
    if (straightToWindow && tw == ow && th == oh) {
      // The first frame is drawn onto the window itself, without the copy through the
      // target; the next frame fills the target whole and replaces it.
      Letterbox(ow, oh, draw_.scale, draw_.offX, draw_.offY);
      ++draw_.frame;
      SDL_SetRenderTarget(renderer_, nullptr);
      // A picture the disk cache does not hold yet (the very first start) is rasterized in the
      // background and shows in a later frame; the window does not wait for it.
      draw_.Prefetch(list, false);
      ClearTarget();
      Replay(list, 0, list.commands.size());
      draw_.WaitForNewPictures();
      redrawDue_ = true;
      lastPartial_ = partialOk_ = windowHolds_ = false;
      probeStep_ = 0;
      shown_.clear();
      shownBounds_.clear();
      CaptureWindow(ow, oh);
      SDL_RenderPresent(renderer_);
      return;
    }
    if (!target_ || tw != targetW_ || th != targetH_) {
      if (target_) SDL_DestroyTexture(target_);
      target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, tw, th);
      // Every pixel of the target is opaque: it is copied, never blended.
      SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
      targetW_ = tw;
      targetH_ = th;
      partialOk_ = false;  // a new target holds nothing yet
    }
    Letterbox(tw, th, draw_.scale, draw_.offX, draw_.offY);
    if (draw_.scale != shownScale_) partialOk_ = false;  // the window changed size: everything moved
    ++draw_.frame;
    SDL_SetRenderTarget(renderer_, target_);
    // The target still holds the frame drawn last: where nothing changed it stays as it is,
    // and only the changed places are cleared and drawn again, clipped to themselves. With
    // the GPU's clipping the pixels come out exactly as if the whole frame were drawn.
    bounds_.resize(list.commands.size());
    for (size_t i = 0; i < list.commands.size(); ++i) bounds_[i] = Bounds(list.commands[i]);
    lastPartial_ = useChangedRegions_ && !dirty_ && ChangedRegions(list, &regions_);
    if (lastPartial_) {
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      for (const SDL_Rect& region : regions_) {
        SDL_RenderSetClipRect(renderer_, &region);
        SDL_SetRenderDrawColor(renderer_, 18, 12, 34, 255);
        SDL_RenderFillRect(renderer_, &region);
        for (size_t i = 0; i < list.commands.size(); ++i)
          if (SDL_HasIntersection(&bounds_[i], &region)) Replay(list, i, i + 1);
      }
      SDL_RenderSetClipRect(renderer_, nullptr);
    } else {
      draw_.Prefetch(list);
      ClearTarget();
      Replay(list, 0, list.commands.size());
    }
    shown_ = list.commands;
    shownBounds_ = bounds_;
    shownScale_ = draw_.scale;
    partialOk_ = partialCapable_;
    draw_.Evict();
    SDL_SetRenderTarget(renderer_, nullptr);
    const bool probed = ReadProbe();
    if (keeps_ == Keeps::Yes && windowHolds_ && lastPartial_) {
      // The window still shows the frame before: only the changed places are copied.
      SDL_SetTextureScaleMode(target_, SDL_ScaleModeNearest);
      for (const SDL_Rect& region : regions_) SDL_RenderCopy(renderer_, target_, &region, &region);
      const SDL_Rect corner{0, 0, 1, 1};
      if (probed) SDL_RenderCopy(renderer_, target_, &corner, &corner);  // the probe's mark goes
    } else {
      ShowTarget(ow, oh);
      windowHolds_ = targetW_ == ow && targetH_ == oh;
    }
    CaptureWindow(ow, oh);
    MarkProbe();
    SDL_RenderPresent(renderer_);
  }

  // Whether the window keeps what was presented, so that the next frame needs to copy only
  // what changed. After a present the back buffer is, by the rules of GL, undefined: on a
  // desktop GPU it is usually another buffer; Mesa's software driver keeps the one it has.
  // The probe marks the corner pixel one level of blue off the frame over one present and two
  // levels off over the next, then reads it back: the second mark means the window keeps its
  // pixels; anything else (the first: the buffers flip) means every frame is copied whole.
  // The probe runs again now and then, and a failed one ends the partial copies for good.
  enum class Keeps { No, Probe, Yes };
  // Marks the corner for the probe (one present, then the next), starting one when due.
  void MarkProbe() {
    if (keeps_ == Keeps::No || !windowHolds_) return;
    if (probeStep_ == 0 && keeps_ == Keeps::Yes && ++presentsSinceProbe_ < kPresentsBetweenProbes) return;
    if (probeStep_ >= 2) return;
    const SDL_Rect corner{0, 0, 1, 1};
    uint32_t pixel = 0;
    SDL_SetRenderTarget(renderer_, target_);
    const bool read = SDL_RenderReadPixels(renderer_, &corner, SDL_PIXELFORMAT_ARGB8888, &pixel, 4) == 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    if (!read) {
      keeps_ = Keeps::No;
      return;
    }
    const uint32_t first = probeMark_;
    probeMark_ = (pixel ^ (probeStep_ == 0 ? 1u : 2u)) & 0x00ffffffu;
    if (probeStep_ == 1 && probeMark_ == first) probeMark_ ^= 4u;  // the two marks must differ
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(probeMark_ >> 16), static_cast<Uint8>(probeMark_ >> 8),
                           static_cast<Uint8>(probeMark_), 255);
    SDL_RenderDrawPoint(renderer_, 0, 0);
    ++probeStep_;
  }
  // Reads the corner after the two marks, before this frame reaches the window; true when it
  // did, so that the mark is drawn over again.
  bool ReadProbe() {
    if (probeStep_ < 2) return false;
    probeStep_ = 0;
    presentsSinceProbe_ = 0;
    uint32_t pixel = 0;
    const SDL_Rect corner{0, 0, 1, 1};
    const bool read = windowHolds_ && SDL_RenderReadPixels(renderer_, &corner, SDL_PIXELFORMAT_ARGB8888, &pixel, 4) == 0;
    keeps_ = read && (pixel & 0x00ffffffu) == probeMark_ ? Keeps::Yes : Keeps::No;
    return true;
  }

  static bool SoftwareGpu() {
#ifdef __EMSCRIPTEN__
    return false;
#else
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!name) return false;
    const std::string n = reinterpret_cast<const char*>(name);
    return n.find("llvmpipe") != std::string::npos || n.find("softpipe") != std::string::npos;
#endif
  }

  // For tests: the window's pixels as they are about to be shown, without the alpha byte.
  void CaptureWindow(int ow, int oh) {
    if (!windowCapture_) return;
    windowCapture_->assign(static_cast<size_t>(ow) * oh, 0);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, windowCapture_->data(), ow * 4) != 0)
      windowCapture_->clear();
    for (uint32_t& p : *windowCapture_) p &= 0x00ffffffu;
  }

  // Copies the target onto the window. A target of the window's own size covers it pixel for
  // pixel: nothing needs clearing first, and a copy without filtering gives the same pixels at
  // a fraction of the cost (on a software GPU the filtered copy is most of a frame's work).
  void ShowTarget(int ow, int oh) {
    const bool exact = targetW_ == ow && targetH_ == oh;
    SDL_SetTextureScaleMode(target_, exact ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    if (!exact) {
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);
    }
    SDL_RenderCopy(renderer_, target_, nullptr, nullptr);
  }

  std::vector<uint32_t> DrawForTest(Engine& engine, bool changedOnly, int* width, int* height,
                                    bool* drewChangedOnly, std::vector<uint32_t>* window) override {
    DrawList& now = lists_[cur_];
    now.Clear();
    engine.Draw(now);
    const bool keep = useChangedRegions_;
    const std::vector<DrawCommand> shown = shown_;
    const std::vector<SDL_Rect> shownBounds = shownBounds_;
    useChangedRegions_ = changedOnly;
    windowCapture_ = window;
    Present(now);
    windowCapture_ = nullptr;
    dirty_ = false;
    useChangedRegions_ = keep;
    *drewChangedOnly = lastPartial_;
    if (changedOnly) {
      cur_ = 1 - cur_;
    } else if (!shown.empty()) {
      // A whole frame drawn for comparison leaves the same picture; the record of the last
      // frame drawn in part stays what it was.
      shown_ = shown;
      shownBounds_ = shownBounds;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(targetW_) * targetH_);
    SDL_SetRenderTarget(renderer_, target_);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), targetW_ * 4) != 0)
      pixels.clear();
    SDL_SetRenderTarget(renderer_, nullptr);
    *width = targetW_;
    *height = targetH_;
    return pixels;
  }

  std::vector<uint32_t> WindowPixelsForTest(Engine& engine, bool firstFrameWay, int* width, int* height) override {
    DrawList& now = lists_[cur_];
    now.Clear();
    engine.Draw(now);
    std::vector<uint32_t> pixels;
    windowCapture_ = &pixels;
    dirty_ = true;  // drawn whole
    Present(now, firstFrameWay);
    dirty_ = false;
    windowCapture_ = nullptr;
    cur_ = 1 - cur_;
    SDL_GetRendererOutputSize(renderer_, width, height);
    return pixels;
  }

  bool SaveScreenshot(const std::string& file) {
    if (!target_) {
      std::fprintf(stderr, "velmora: could not save the screenshot %s: nothing was drawn\n", file.c_str());
      return false;
    }
    SDL_SetRenderTarget(renderer_, target_);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, targetW_, targetH_, 32, SDL_PIXELFORMAT_ARGB8888);
    std::string error;
    bool ok = s && SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0;
    if (!ok) error = SDL_GetError();
    if (ok) ok = WritePngFile(s, file, &error);
    if (!ok) std::fprintf(stderr, "velmora: could not save the screenshot %s: %s\n", file.c_str(), error.c_str());
    if (s) SDL_FreeSurface(s);
    SDL_SetRenderTarget(renderer_, nullptr);
    return ok;
  }

  // Writes the picture beside `file` first and puts it in place only once every byte is on
  // the disk, so a full disk leaves no empty or partial picture behind.
  static bool WritePngFile(SDL_Surface* surface, const std::string& file, std::string* error) {
    struct Sink {
      int fd;
      int err = 0;
    };
    const std::string part = file + ".part-" + std::to_string(::getpid());
    Sink sink{::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
    if (sink.fd < 0) {
      *error = std::strerror(errno);
      return false;
    }
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) {
      ::close(sink.fd);
      ::unlink(part.c_str());
      *error = SDL_GetError();
      return false;
    }
    rw->hidden.unknown.data1 = &sink;
    rw->size = [](SDL_RWops*) -> Sint64 { return -1; };
    rw->seek = [](SDL_RWops* ctx, Sint64 offset, int whence) -> Sint64 {
      auto* k = static_cast<Sink*>(ctx->hidden.unknown.data1);
      int how = whence == RW_SEEK_SET ? SEEK_SET : whence == RW_SEEK_CUR ? SEEK_CUR : SEEK_END;
      off_t at = ::lseek(k->fd, static_cast<off_t>(offset), how);
      if (at < 0 && k->err == 0) k->err = errno;
      return at;
    };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = [](SDL_RWops* ctx, const void* data, size_t size, size_t count) -> size_t {
      auto* k = static_cast<Sink*>(ctx->hidden.unknown.data1);
      const size_t total = size * count;
      size_t done = 0;
      while (done < total && k->err == 0) {
        ssize_t n = ::write(k->fd, static_cast<const char*>(data) + done, total - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) k->err = n < 0 ? errno : EIO;
        else done += static_cast<size_t>(n);
      }
      return size ? done / size : 0;
    };
    rw->close = [](SDL_RWops* ctx) -> int {
      SDL_FreeRW(ctx);
      return 0;
    };
    bool ok = IMG_SavePNG_RW(surface, rw, 0) == 0;
    if (!ok) *error = SDL_GetError();
    SDL_RWclose(rw);
    if (ok && sink.err == 0 && ::fsync(sink.fd) != 0) sink.err = errno;
    if (::close(sink.fd) != 0 && sink.err == 0) sink.err = errno;
    if (ok && sink.err != 0) {
      ok = false;
      *error = std::strerror(sink.err);
    }
    if (ok && std::rename(part.c_str(), file.c_str()) != 0) {
      ok = false;
      *error = std::strerror(errno);
    }
    if (!ok) ::unlink(part.c_str());
    return ok;
  }

  // Even with nothing to do the loop looks up now and then (a changed network, the date).
  [[maybe_unused]] static constexpr double kLongestIdleSleep = 10.0;  // (a web page never sleeps)
  static constexpr double kBenchSettleSeconds = 5.0;

  SdlOptions options_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SdlAudio audio_;
  SdlRenderer draw_;
  SDL_Texture* target_ = nullptr;
  int targetW_ = 0, targetH_ = 0, renderW_ = 0, renderH_ = 0;
  int fps_ = 60;
  bool quit_ = false, dirty_ = true, textOn_ = false;
  DrawList lists_[2];
  int cur_ = 0;
  struct Opener {
    pid_t pid;
    std::function<void()> noBrowser;
    Clock::time_point started;
  };
  std::list<Opener> openers_;
  // Drawing only where a frame changed: what the target shows, where each of its commands
  // lies, and whether the target may be drawn over in part (the software renderer's scaled,
  // clipped copies can land a pixel apart, so it always draws whole frames).
  static constexpr size_t kMostRegions = 6;
  bool useChangedRegions_ = !std::getenv("VELMORA_FULL_FRAMES") || !*std::getenv("VELMORA_FULL_FRAMES");
  bool partialCapable_ = false, partialOk_ = false, lastPartial_ = false;
  // The window shows a stand-in for the frame (the first one, drawn straight onto it, maybe
  // without pictures still being drawn): the frame is drawn again through the target as soon
  // as those are ready, and the loop does not sleep until then.
  bool redrawDue_ = false;
  // Whether the window keeps its pixels between presents, and whether it holds the target's.
  Keeps keeps_ = Keeps::No;
  bool windowHolds_ = false;
  int probeStep_ = 0;
  uint32_t probeMark_ = 0;  // the shade the corner was marked with last
  long presentsSinceProbe_ = 0;
  static constexpr long kPresentsBetweenProbes = 600;
  std::vector<uint32_t>* windowCapture_ = nullptr;
  std::vector<DrawCommand> shown_;
  std::vector<SDL_Rect> bounds_, shownBounds_, regions_;
  float shownScale_ = 0;
  Clock::time_point started_;
  double firstFrame_ = 0;
};

}  // namespace

#ifdef __EMSCRIPTEN__
// The page calls this when the browser's back gesture (or button) pops the history entry it
// keeps for the game: the game sees its back key.
extern "C" EMSCRIPTEN_KEEPALIVE void velmora_back() {
  SDL_Event ev{};
  ev.type = SDL_KEYDOWN;
  ev.key.state = SDL_PRESSED;
  ev.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
  ev.key.keysym.sym = SDLK_AC_BACK;
  SDL_PushEvent(&ev);
}
#endif

std::unique_ptr<SdlPlatform> OpenSdlPlatform(const SdlOptions& options, SdlStartError* error) {
  gPictureFile = options.pictureFile;
  // Asking fontconfig takes a while on a cold start: do it beside opening the window.
  std::future<FontFiles> fontSearch = std::async(kBeside, FindFonts, options.assetDir);
#ifndef __EMSCRIPTEN__
  std::future<std::vector<void*>> glDriver = std::async(std::launch::async, LoadGlDriver);
  struct LetGo {
    std::future<std::vector<void*>>& loading;
    ~LetGo() {
      for (void* lib : loading.get()) dlclose(lib);  // the renderer holds what it took
    }
  } letGo{glDriver};
#endif
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error->message = std::string("velmora: cannot open a window (") + SDL_GetError() +
                     "); run it in a desktop session, or headless with: xvfb-run -a ./build/velmora";
    return nullptr;
  }
  // SDL falls back to drawing off screen when there is no display; the player would see
  // nothing, so that counts as no display unless someone asked for it by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (!asked || !*asked) && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    error->message =
        "velmora: there is no display to open a window on; run it in a desktop session, or headless with: "
        "xvfb-run -a ./build/velmora";
    SDL_Quit();
    return nullptr;
  }
  // The pictures the last first frame was drawn from are read while the window and its
  // renderer start; what a failed start read is let go.
  std::future<SdlRenderer::Preloaded> preloading = std::async(kBeside, SdlRenderer::ReadFirstFrame, options.cacheDir);
  struct DropOnFailure {
    std::future<SdlRenderer::Preloaded>& reading;
    ~DropOnFailure() {
      if (!reading.valid()) return;
      for (auto& [path, raster] : reading.get().pixels) SDL_FreeSurface(raster.surface);
    }
  } dropOnFailure{preloading};
  if (TTF_Init() != 0) {
    error->message = std::string("velmora: the font library failed to start: ") + TTF_GetError();
    SDL_Quit();
    return nullptr;
  }
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  // Packaged pictures as pixels, for copies of them (a profile picture chosen from the art).
  PictureBank::rasterizer = [assetDir = options.assetDir](const std::string& path, int w, int h) -> std::optional<Picture> {
    std::string file;
    for (const char* ext : {".svg", ".png", ".jpg"}) {
      std::string f = assetDir + "/images/" + path + ext;
      if (access(f.c_str(), R_OK) == 0) {
        file = f;
        break;
      }
    }
    if (file.empty()) return std::nullopt;
    SDL_Surface* surf = nullptr;
    if (file.compare(file.size() - 4, 4, ".svg") == 0 && w > 0 && h > 0) {
      if (SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb")) {
        surf = IMG_LoadSizedSVG_RW(rw, w, h);
        SDL_RWclose(rw);
      }
    } else {
      surf = IMG_Load(file.c_str());
    }
    if (!surf) return std::nullopt;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surf);
    if (!rgba) return std::nullopt;
    Picture pic;
    pic.width = rgba->w;
    pic.height = rgba->h;
    pic.pixels.resize(static_cast<size_t>(pic.width) * pic.height * 4);
    for (int y = 0; y < pic.height; ++y)
      std::memcpy(&pic.pixels[static_cast<size_t>(y) * pic.width * 4], static_cast<uint8_t*>(rgba->pixels) + y * rgba->pitch,
                  static_cast<size_t>(pic.width) * 4);
    SDL_FreeSurface(rgba);
    return pic;
  };
  // An upright phone: 9:16, as tall as the desktop comfortably allows.
  int h = 960;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 200) h = std::min(1280, usable.h * 9 / 10);
  int w = h * 9 / 16;
  SDL_Window* win = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!win) {
    error->message = std::string("velmora: cannot open a window (") + SDL_GetError() + ")";
    TTF_Quit();
    SDL_Quit();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(win, 270, 480);
  SDL_Renderer* r = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (!r) r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  if (!r) {
    error->message = std::string("velmora: no renderer for the window: ") + SDL_GetError();
    SDL_DestroyWindow(win);
    TTF_Quit();
    SDL_Quit();
    return nullptr;
  }
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  FontFiles fonts = fontSearch.get();
  if (fonts.bold.empty()) {
    error->message =
        "velmora: no game font found; install one with: sudo apt-get install fonts-comfortaa (or fonts-quicksand)";
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
    TTF_Quit();
    SDL_Quit();
    return nullptr;
  }
  return std::make_unique<SdlPlatformImpl>(options, win, r, std::move(fonts), std::move(preloading));
}

}  // namespace velmora

namespace velmora {

bool ShowErrorDialog(const std::string& text) {
  const bool videoWasUp = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (!videoWasUp && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  bool shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Velmora", text.c_str(), nullptr) == 0;
  if (!videoWasUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return shown;
}

}  // namespace velmora

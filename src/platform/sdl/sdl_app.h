#pragma once
// The desktop backend: a real window laid out like an upright phone, SDL rendering, sound
// (platform/sdl/sdl_audio.h), mouse, touch and keyboard input, and a capped frame rate.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/services.h"

namespace velmora {

struct SdlOptions {
  std::string title = "Velmora";
  std::string assetDir;     // folder holding images/ and fonts lookups
  long maxFrames = 0;       // quit after this many frames (0 = run until closed)
  std::string screenshot;   // PNG written from the last frame before quitting
  bool silent = false;      // never open an audio device
  // The file of a picture path that is not under images/ (country flags); empty = not known.
  std::function<std::string(const std::string&)> pictureFile;
  std::string cacheDir;     // where rasterized pictures are kept between runs; empty = nowhere
};

struct SdlStartError {
  std::string message;  // one line: what is missing and how to install it
};

class SdlPlatform;

// Shows `text` in a small window of its own and waits until it is closed. Returns false
// when there is no display to show it on.
bool ShowErrorDialog(const std::string& text);

// Opens the window, the renderer, the font and (when possible) the audio device.
// Returns null and fills `error` when there is no display or no font.
std::unique_ptr<SdlPlatform> OpenSdlPlatform(const SdlOptions& options, SdlStartError* error);

class SdlPlatform {
 public:
  virtual ~SdlPlatform() = default;
  virtual IAudio& audio() = 0;
  virtual IDevice& device() = 0;
  // Runs the frame loop until the window closes, Quit() is called or maxFrames pass.
  // Returns the process exit code.
  virtual int Run(Engine& engine) = 0;
  // Whether the sound device is open now: it is closed while nothing has sounded for a few
  // seconds, and opened again by the next sound.
  virtual bool soundDeviceOpen() const = 0;
  // Whether the looping music's stream of its own is open now: while the music plays.
  virtual bool musicStreamOpen() const = 0;
  // Seconds from process start to the first presented frame (0 before it).
  virtual double firstFrameSeconds() const = 0;
  // For tests of the drawing: draws the engine's current frame as the loop does, either
  // redrawing only what changed since the last frame drawn that way, or the whole frame,
  // and returns the rendered pixels (ARGB, row after row) and whether only the changed
  // places were drawn; `window`, when given, receives the window's pixels as they are about
  // to be shown (RGB, the alpha byte zero).
  virtual std::vector<uint32_t> DrawForTest(Engine& engine, bool changedOnly, int* width, int* height,
                                            bool* drewChangedOnly, std::vector<uint32_t>* window = nullptr) = 0;
  // For tests of the copy onto the window: draws the engine's current frame whole, the way a
  // first frame is drawn (straight onto the window) or through the target as every later one,
  // and returns the window's pixels as they are about to be shown (RGB, the alpha byte zero).
  virtual std::vector<uint32_t> WindowPixelsForTest(Engine& engine, bool firstFrameWay, int* width, int* height) = 0;
};

}  // namespace velmora

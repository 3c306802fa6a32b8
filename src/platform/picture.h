#pragma once
// Pictures made at run time: pixel grids kept in memory under "mem:" texture paths that every
// backend draws like a packaged picture, and their PNG and JPEG files.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sprite.h"

namespace velmora {

enum class PixelFormat {
  ARGB32,  // four bytes a pixel: alpha, red, green, blue
  RGBA32,  // four bytes a pixel: red, green, blue, alpha (the default, readable format)
};

struct Picture {
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::RGBA32;
  bool pointFilter = false;  // drawn with the nearest pixel instead of smoothed
  std::vector<uint8_t> pixels;  // width * height * 4 bytes, rows top to bottom

  // The pixel at (x, y) as red, green, blue, alpha whatever the format.
  std::array<uint8_t, 4> RGBA(int x, int y) const;
  void SetRGBA(int x, int y, std::array<uint8_t, 4> rgba);
  // The same pixels in another format.
  Picture Converted(PixelFormat to) const;
  bool valid() const { return width > 0 && height > 0 && pixels.size() == static_cast<size_t>(width) * height * 4; }
};

// The largest picture a file may decode to, on each side: larger ones are refused before
// any pixels are allocated.
constexpr int kMaxPictureSide = 4096;

// Why a file gave no picture.
enum class DecodeFailure { None, NotAnImage, TooLarge, Damaged };

// A PNG or JPEG file's pixels (told apart by their first bytes), or nothing for anything else:
// unknown or damaged data, a truncated file, a size of 0 or above kMaxPictureSide. `why`,
// when given, says which.
std::optional<Picture> DecodeImage(const uint8_t* data, size_t size, PixelFormat format = PixelFormat::RGBA32,
                                   DecodeFailure* why = nullptr);
// A complete PNG file of the picture (empty when it has no pixels).
std::vector<uint8_t> EncodePng(const Picture& picture);
// A baseline JPEG file of the picture at `quality` (1-100); alpha is dropped.
std::vector<uint8_t> EncodeJpeg(const Picture& picture, int quality);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string Base64Encode(const std::vector<uint8_t>& bytes);
// Nothing when the text is not such Base64 (wrong letters, padding or length).
std::optional<std::vector<uint8_t>> Base64Decode(const std::string& text);

// The middle square of the picture, scaled to side x side pixels.
Picture CentredSquare(const Picture& picture, int side);

// The pictures of the run, by texture path. A picture stays until it is released; nothing
// releases one by itself. Main thread only.
class PictureBank {
 public:
  // Keeps the picture and returns its texture ("mem:<n>", never used again for another).
  static Texture Add(Picture picture);
  static const Picture* Find(const std::string& path);
  static void Release(const std::string& path);
  static size_t count();
  // The pixels of a packaged picture at a size (0 x 0: its own), for backends that can draw
  // one off screen; unset where none can.
  static std::function<std::optional<Picture>(const std::string& path, int width, int height)> rasterizer;
};

}  // namespace velmora

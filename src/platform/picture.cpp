/*
 * Turns PNG and JPEG bytes into pixel grids and back, converts between the two byte orders, cuts
 * square thumbnails, handles Base64 text and holds run-time pictures under "mem:" paths.
 * DecodeImage picks a decoder from the first bytes; both decoders check the size in the header
 * before allocating pixels, produce RGBA, and leave any other format to Converted. The encoders go
 * the other way, bringing their input to RGBA first. The bank is one map shared by the whole
 * program, so a stored picture lives until its path is released.
 */
#include "platform/picture.h"

#include <png.h>
#include <sodium.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace velmora {

// Coordinates are not checked, so the caller keeps x and y inside the picture. In a picture 10
// wide, (3, 2) is pixel 23 and starts at byte 92.
std::array<uint8_t, 4> Picture::RGBA(int x, int y) const {
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  if (format == PixelFormat::ARGB32) return {p[1], p[2], p[3], p[0]};
  return {p[0], p[1], p[2], p[3]};
}

void Picture::SetRGBA(int x, int y, std::array<uint8_t, 4> c) {
  uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  if (format == PixelFormat::ARGB32) {
    p[0] = c[3], p[1] = c[0], p[2] = c[1], p[3] = c[2];
  } else {
    p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = c[3];
  }
}

Picture Picture::Converted(PixelFormat to) const {
  if (to == format) return *this;
  // Copying the whole picture carries over the size and pointFilter. The loop reads from this
  // picture and writes to the copy, so no byte is overwritten before it is read: RGBA 10 20 30 40
  // becomes ARGB 40 10 20 30.
  Picture out = *this;
  out.format = to;
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    if (to == PixelFormat::ARGB32) {  // RGBA -> ARGB
      out.pixels[i] = pixels[i + 3], out.pixels[i + 1] = pixels[i], out.pixels[i + 2] = pixels[i + 1],
      out.pixels[i + 3] = pixels[i + 2];
    } else {  // ARGB -> RGBA
      out.pixels[i] = pixels[i + 1], out.pixels[i + 1] = pixels[i + 2], out.pixels[i + 2] = pixels[i + 3],
      out.pixels[i + 3] = pixels[i];
    }
  }
  return out;
}

namespace {

bool SizeAllowed(long w, long h) { return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide; }

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The file with only the chunks a picture needs: header, palette, transparency, pixel data
// and end. Text, colour profiles and the rest go unread, so no chunk's own claim of its size
// (or of what it inflates to) reaches the decoder's allocations; a chunk that claims more
// bytes than the file has ends the file there.
std::vector<uint8_t> PictureChunks(const uint8_t* data, size_t size) {
  // The first 8 bytes are the PNG signature, copied unread; the caller must have made sure they
  // exist, as DecodeImage does.
  std::vector<uint8_t> out(data, data + 8);
  size_t at = 8;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so 12 bytes is the
  // smallest one. This test also keeps the subtraction in the length check below from wrapping. A
  // 13-byte IHDR moves the position from 8 to 33.
  while (size - at >= 12) {
    const uint32_t length = BigEndian32(data + at);
    if (length > size - at - 12) break;
    const std::string type(reinterpret_cast<const char*>(data + at + 4), 4);
    if (type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT" || type == "IEND")
      out.insert(out.end(), data + at, data + at + 12 + length);
    at += 12 + length;
    if (type == "IEND") break;
  }
  return out;
}

std::optional<Picture> DecodePng(const uint8_t* file, size_t fileSize, DecodeFailure* why) {
  const std::vector<uint8_t> chunks = PictureChunks(file, fileSize);
  const uint8_t* data = chunks.data();
  const size_t size = chunks.size();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  *why = DecodeFailure::Damaged;
  if (!png_image_begin_read_from_memory(&image, data, size)) return std::nullopt;
  // The header's size decides before a single pixel is allocated.
  if (!SizeAllowed(image.width, image.height)) {
    // The read has begun but will not be finished, so libpng's state has to be released here.
    png_image_free(&image);
    *why = DecodeFailure::TooLarge;
    return std::nullopt;
  }
  // Set before PNG_IMAGE_SIZE is used, since that macro derives the bytes per pixel from the
  // format. libpng converts palette, grey and other layouts to these four channels.
  image.format = PNG_FORMAT_RGBA;
  Picture out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  *why = DecodeFailure::None;
  return out;
}

// Frees the TurboJPEG handle on every return path. It must not be copied, or two owners would
// destroy the same handle.
struct TjHandle {
  tjhandle h;
  explicit TjHandle(tjhandle handle) : h(handle) {}
  ~TjHandle() {
    if (h) tjDestroy(h);
  }
};

std::optional<Picture> DecodeJpeg(const uint8_t* data, size_t size, DecodeFailure* why) {
  *why = DecodeFailure::Damaged;
  TjHandle tj(tjInitDecompress());
  if (!tj.h) return std::nullopt;
  int w = 0, h = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.h, data, static_cast<unsigned long>(size), &w, &h, &subsampling, &colorspace) != 0)
    return std::nullopt;
  if (!SizeAllowed(w, h)) {
    *why = DecodeFailure::TooLarge;
    return std::nullopt;
  }
  Picture out;
  out.width = w;
  out.height = h;
  // Four bytes a pixel with no gap between rows, which is what the pitch of 0 passed below means.
  out.pixels.resize(static_cast<size_t>(w) * h * 4);
  // A warning (a truncated or damaged file) counts as a failure: half a picture is none.
  if (tjDecompress2(tj.h, data, static_cast<unsigned long>(size), out.pixels.data(), w, 0, h, TJPF_RGBA,
                    TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
    return std::nullopt;
  *why = DecodeFailure::None;
  return out;
}

}  // namespace

std::optional<Picture> DecodeImage(const uint8_t* data, size_t size, PixelFormat format, DecodeFailure* why) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  DecodeFailure ignored;
  // Gives the decoders somewhere to write, so they can set the reason without testing for null.
  if (!why) why = &ignored;
  *why = DecodeFailure::NotAnImage;
  std::optional<Picture> out;
  if (!data) return std::nullopt;
  // The length test comes first so that memcmp stays inside the data, and PictureChunks relies on
  // those 8 bytes too.
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0)
    out = DecodePng(data, size, why);
  else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
    out = DecodeJpeg(data, size, why);
  if (out && format != out->format) *out = out->Converted(format);
  return out;
}

std::vector<uint8_t> EncodePng(const Picture& picture) {
  if (!picture.valid()) return {};
  const Picture rgba = picture.Converted(PixelFormat::RGBA32);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(rgba.width);
  image.height = static_cast<png_uint_32>(rgba.height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed; the second call writes into a vector
  // of that size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.pixels.data(), 0, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.pixels.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

std::vector<uint8_t> EncodeJpeg(const Picture& picture, int quality) {
  if (!picture.valid()) return {};
  const Picture rgba = picture.Converted(PixelFormat::RGBA32);
  TjHandle tj(tjInitCompress());
  if (!tj.h) return {};
  // Starting from null lets TurboJPEG allocate the output itself, so the buffer has to go back
  // through tjFree on both the failing and the successful path.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (tjCompress2(tj.h, rgba.pixels.data(), rgba.width, 0, rgba.height, TJPF_RGBA, &buffer, &size, TJSAMP_420,
                  std::clamp(quality, 1, 100), 0) != 0) {
    if (buffer) tjFree(buffer);
    return {};
  }
  std::vector<uint8_t> out(buffer, buffer + size);
  tjFree(buffer);
  return out;
}

std::string Base64Encode(const std::vector<uint8_t>& bytes) {
  // The length counts the terminating zero: 3 bytes give 5 here and 4 characters in the result.
  const size_t len = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(len, '\0');
  sodium_bin2base64(out.data(), len, bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(len - 1);  // without the terminating zero
  return out;
}

std::optional<std::vector<uint8_t>> Base64Decode(const std::string& text) {
  // Room for the largest result: 8 characters hold at most 6 bytes and get 9. The extra 3 cover
  // the rounding down of the division.
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t len = 0;
  // Given an end pointer, sodium stops at the first foreign character without failing, so the
  // comparison after the call is what rejects trailing text.
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  if (end != text.data() + text.size()) return std::nullopt;  // something after the Base64
  out.resize(len);
  return out;
}

Picture CentredSquare(const Picture& picture, int side) {
  Picture out;
  if (!picture.valid() || side <= 0) return out;
  out.width = out.height = side;
  out.format = picture.format;
  out.pixels.assign(static_cast<size_t>(side) * side * 4, 0);
  // The crop is the shorter side, centred on the longer one. For 300 x 200 to side 100, crop is
  // 200, left 50, top 0 and step 2, so output column 3 averages source columns 56 and 57.
  const int crop = std::min(picture.width, picture.height);
  const int left = (picture.width - crop) / 2, top = (picture.height - crop) / 2;
  const double step = static_cast<double>(crop) / side;
  for (int y = 0; y < side; ++y) {
    const int y0 = top + static_cast<int>(y * step);
    // At least one source row is taken even when enlarging: from 2 rows to 4 the step is 0.5, and
    // output row 1 would otherwise span 0 to 0.
    const int y1 = std::max(y0 + 1, top + static_cast<int>((y + 1) * step));
    for (int x = 0; x < side; ++x) {
      const int x0 = left + static_cast<int>(x * step);
      const int x1 = std::max(x0 + 1, left + static_cast<int>((x + 1) * step));
      // The mean of the source pixels under this one (a single one when enlarging).
      uint32_t sum[4] = {0, 0, 0, 0};
      int n = 0;
      for (int sy = y0; sy < y1 && sy < picture.height; ++sy) {
        for (int sx = x0; sx < x1 && sx < picture.width; ++sx) {
          const auto c = picture.RGBA(sx, sy);
          for (int k = 0; k < 4; ++k) sum[k] += c[k];
          ++n;
        }
      }
      if (n == 0) continue;
      out.SetRGBA(x, y, {static_cast<uint8_t>(sum[0] / n), static_cast<uint8_t>(sum[1] / n),
                         static_cast<uint8_t>(sum[2] / n), static_cast<uint8_t>(sum[3] / n)});
    }
  }
  return out;
}

namespace {
std::map<std::string, Picture>& Bank() {
  static std::map<std::string, Picture> bank;
  return bank;
}
// Only counts up, so a released path is not handed out again and a stale one finds nothing.
long gNextPicture = 1;
}  // namespace

std::function<std::optional<Picture>(const std::string&, int, int)> PictureBank::rasterizer;

// An invalid picture is not stored and uses up no number; the caller gets a default Texture.
Texture PictureBank::Add(Picture picture) {
  Texture t;
  if (!picture.valid()) return t;
  t.path = "mem:" + std::to_string(gNextPicture++);
  t.width = picture.width;
  t.height = picture.height;
  Bank()[t.path] = std::move(picture);
  return t;
}

// The pointer stays good while other pictures are added or released, because map entries do not
// move; it ends when its own path is released.
const Picture* PictureBank::Find(const std::string& path) {
  auto it = Bank().find(path);
  return it == Bank().end() ? nullptr : &it->second;
}

// Frees the pixels, so pointers from Find for this path must no longer be used. An unknown path
// does nothing.
void PictureBank::Release(const std::string& path) { Bank().erase(path); }

size_t PictureBank::count() { return Bank().size(); }

}  // namespace velmora

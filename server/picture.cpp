/*
 * Turns the bytes of a JPEG into a PNG built only from its pixels. The data goes through
 * DecodeJpeg into a Pixels buffer, Shrink brings that down to the stored size, and EncodePng
 * writes it out, so nothing else in the upload is carried over. libjpeg reports fatal errors
 * through callbacks that jump back into DecodeJpeg, and each failing step ends in nullopt.
 */
#include "server/picture.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace velmora::server {
namespace {

// libjpeg's callbacks get back only the pointer to mgr, which OnJpegError casts to JpegError to
// reach jump. So mgr must stay the first member.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg's default handler ends the process. This one must not return either, so it jumps to the
// setjmp in DecodeJpeg.
void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void OnJpegMessage(j_common_ptr) {}

// A progressive picture with thousands of tiny scans costs far more to decode than its size
// suggests; no camera or editor writes more than a few dozen.
void OnJpegProgress(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->is_decompressor && d->input_scan_number > 100) OnJpegError(info);
}

struct Pixels {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

// Decoding runs between setjmp and a possible longjmp, so nothing in this frame may need a
// destructor; the pixel buffer lives in the caller.
bool DecodeJpeg(std::string_view bytes, Pixels* out) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = OnJpegError;
  error.mgr.output_message = OnJpegMessage;
  // Set before the decompressor is created, because creating it can fail too. setjmp gives 0 at
  // first and 1 when OnJpegError jumps here.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_progress_mgr progress{};
  progress.progress_monitor = OnJpegProgress;
  info.progress = &progress;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  // The header alone gives the size, so an oversized picture is refused before memory for its
  // pixels is set aside.
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0 ||
      info.image_width > kPictureMaxSide || info.image_height > kPictureMaxSide) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  if (info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  out->width = static_cast<int>(info.output_width);
  out->height = static_cast<int>(info.output_height);
  out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
  while (info.output_scanline < info.output_height) {
    unsigned char* row = out->rgb.data() + static_cast<size_t>(info.output_scanline) * out->width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  // Corrupt or truncated data only warns; such a picture is not taken either.
  bool clean = error.mgr.num_warnings == 0;
  jpeg_destroy_decompress(&info);
  return clean;
}

// Averages the source pixels under each target pixel.
Pixels Shrink(const Pixels& in, int side) {
  // The longer side becomes side and the other follows, rounded down: 300 x 200 gives 256 x 170.
  // The max keeps a very thin picture at least one pixel wide or high.
  if (in.width <= side && in.height <= side) return in;
  Pixels out;
  if (in.width >= in.height) {
    out.width = side;
    out.height = std::max(1, static_cast<int>(static_cast<long>(in.height) * side / in.width));
  } else {
    out.height = side;
    out.width = std::max(1, static_cast<int>(static_cast<long>(in.width) * side / in.height));
  }
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y) {
    int y0 = y * in.height / out.height, y1 = std::max(y0 + 1, (y + 1) * in.height / out.height);
    for (int x = 0; x < out.width; ++x) {
      // With 300 columns shrunk to 256, target column 5 covers source columns 5 and 6 (1500/256 is
      // 5, 1800/256 is 7, the end). At least one column is taken, so n is never zero.
      int x0 = x * in.width / out.width, x1 = std::max(x0 + 1, (x + 1) * in.width / out.width);
      unsigned long sum[3] = {0, 0, 0};
      for (int sy = y0; sy < y1; ++sy) {
        const unsigned char* p = in.rgb.data() + (static_cast<size_t>(sy) * in.width + x0) * 3;
        for (int sx = x0; sx < x1; ++sx, p += 3) {
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
        }
      }
      unsigned long n = static_cast<unsigned long>(y1 - y0) * static_cast<unsigned long>(x1 - x0);
      unsigned char* q = out.rgb.data() + (static_cast<size_t>(y) * out.width + x) * 3;
      // Adding half of n rounds to the nearest value: a sum of 7 over 4 pixels gives 2.
      for (int c = 0; c < 3; ++c) q[c] = static_cast<unsigned char>((sum[c] + n / 2) / n);
    }
  }
  return out;
}

std::optional<std::string> EncodePng(const Pixels& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // Without a buffer this call only works out the size; the second one writes, and size then holds
  // the bytes really used.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, p.rgb.data(), 0, nullptr)) return std::nullopt;
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, p.rgb.data(), 0, nullptr)) return std::nullopt;
  out.resize(size);
  return out;
}

}  // namespace

std::optional<std::string> ReencodePicture(std::string_view jpeg) {
  if (jpeg.size() < 4) return std::nullopt;
  Pixels pixels;
  if (!DecodeJpeg(jpeg, &pixels)) return std::nullopt;
  return EncodePng(Shrink(pixels, kPictureStoredSide));
}

}  // namespace velmora::server

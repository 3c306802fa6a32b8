// Profile pictures: an uploaded JPEG comes back as a PNG of at most 256 x 256; anything that
// is not a clean JPEG of at most 1024 x 1024 and 256 KiB is refused and changes nothing.
#include <png.h>

#include <cstdio>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "server/secrets.h"
#include "tests/server/fixture.h"

namespace velmora::test {
namespace {

// A JPEG of a colour gradient, or of noise (which compresses badly).
std::string MakeJpeg(int width, int height, bool noise = false, int quality = 85) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::mt19937 rng(7);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < width; ++x) {
      row[x * 3] = noise ? static_cast<unsigned char>(rng()) : static_cast<unsigned char>(x * 255 / width);
      row[x * 3 + 1] = noise ? static_cast<unsigned char>(rng()) : static_cast<unsigned char>(info.next_scanline * 255 / height);
      row[x * 3 + 2] = noise ? static_cast<unsigned char>(rng()) : 128;
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

// Width and height of a PNG, or {0, 0} when it does not read.
std::pair<int, int> PngSize(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {0, 0};
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  image.format = PNG_FORMAT_RGB;
  bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
  if (!ok) return {0, 0};
  return {static_cast<int>(image.width), static_cast<int>(image.height)};
}

using PictureTest = ServiceTest;

json Upload(Client& c, const std::string& jpeg) {
  return c.Call({{"type", "update_profile"}, {"pictureJpeg", server::ToBase64(jpeg)}});
}

TEST_P(PictureTest, AJpegComesBackAsASmallPng) {
  auto c = Connect();
  SignUp(*c, "rosa");
  struct Case {
    int w, h, out_w, out_h;
  } cases[] = {{640, 480, 256, 192}, {1024, 1024, 256, 256}, {100, 300, 85, 256}, {64, 48, 64, 48}};
  for (const Case& k : cases) {
    json a = Upload(*c, MakeJpeg(k.w, k.h));
    ASSERT_EQ(Outcome(a), "ok") << k.w << "x" << k.h << " " << a.dump().substr(0, 200);
    auto png = server::FromBase64(a["account"]["picture"].get<std::string>(), 1 << 20);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(PngSize(*png), std::make_pair(k.out_w, k.out_h)) << k.w << "x" << k.h;
  }
  // Name and country change with it or alone; the picture stays what it was.
  json a = c->Call({{"type", "update_profile"}, {"displayName", "Rosa M."}, {"country", "Peru"}});
  ASSERT_EQ(Outcome(a), "ok");
  EXPECT_EQ(a["account"]["displayName"], "Rosa M.");
  EXPECT_EQ(a["account"]["country"], "Peru");
  EXPECT_EQ(PngSize(*server::FromBase64(a["account"]["picture"].get<std::string>(), 1 << 20)),
            std::make_pair(64, 48));
}

TEST_P(PictureTest, PicturesThatAreNotCleanSmallJpegsAreRefused) {
  auto c = Connect();
  SignUp(*c, "rosa");
  std::string good = MakeJpeg(200, 200);
  ASSERT_EQ(Outcome(Upload(*c, good)), "ok");
  std::string stored = c->Call({{"type", "get_account"}})["account"]["picture"];

  std::string corrupt = good;
  for (size_t i = good.size() / 2; i < good.size() / 2 + 64; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
  // A clean picture with bytes after its end: over 256 KiB, though its Base64 still fits a
  // signed-in frame.
  std::string big = good + std::string(256 * 1024 + 1 - good.size(), '\0');
  std::string at_limit = MakeJpeg(300, 300);
  at_limit += std::string(256 * 1024 - at_limit.size(), '\0');
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"too wide", MakeJpeg(1025, 10)},
      {"too tall", MakeJpeg(10, 1400)},
      {"cut short", good.substr(0, good.size() / 2)},
      {"corrupt", corrupt},
      {"not a picture", std::string(5000, 'x')},
      {"empty", ""},
      {"over 256 KiB", big},
  };
  for (const Case& k : cases) {
    json a = Upload(*c, k.bytes);
    EXPECT_EQ(Outcome(a), "picture_invalid") << k.what;
  }
  EXPECT_EQ(Outcome(Upload(*c, at_limit)), "ok") << "a picture of exactly 256 KiB";
  ASSERT_EQ(Outcome(Upload(*c, good)), "ok");
  json not_base64 = c->Call({{"type", "update_profile"}, {"pictureJpeg", "***not base64***"}});
  EXPECT_EQ(Outcome(not_base64), "picture_invalid");
  // A refused picture changes nothing, not even the name sent with it.
  json with_name = c->Call({{"type", "update_profile"}, {"displayName", "Other"}, {"pictureJpeg", "AAAA"}});
  EXPECT_EQ(Outcome(with_name), "picture_invalid");
  json account = c->Call({{"type", "get_account"}})["account"];
  EXPECT_EQ(account["picture"], stored);
  EXPECT_EQ(account["displayName"], "Rosa");
}

VELMORA_ON_BOTH_ENGINES(PictureTest);

}  // namespace
}  // namespace velmora::test

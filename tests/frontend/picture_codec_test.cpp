// The profile picture's codec: PNG and JPEG pictures through Base64 and back, the size
// header, readable copies, and text or files that are not a picture.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontend/start_menu.h"
#include "platform/picture.h"

namespace velmora {
namespace {

// A picture whose every pixel differs from its neighbours, with some transparency.
Picture Pattern(int w, int h, PixelFormat format = PixelFormat::RGBA32) {
  // The format only labels the bytes: RGBA32 and ARGB32 both take four bytes a pixel, so the
  // buffer size below holds for either.
  Picture p;
  p.width = w;
  p.height = h;
  p.format = format;
  // Widening w first makes the whole product a size_t, so it can't overflow int. SetRGBA needs the
  // buffer at full size before the loop.
  p.pixels.resize(static_cast<size_t>(w) * h * 4);
  // Alpha runs from 255 down to 128 and starts again: x + y = 127 gives 128, and x + y = 128 gives
  // 255.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.SetRGBA(x, y, {static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 5 + 3), static_cast<uint8_t>(x ^ y),
                       static_cast<uint8_t>(255 - (x + y) % 128)});
  return p;
}

// A smooth picture, as a photo is, for the lossy JPEG.
Picture Gradient(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.pixels.resize(static_cast<size_t>(w) * h * 4);
  // The ramps reach 255 at the last column and row. std::max(1, ...) keeps a picture one pixel
  // wide or high from dividing by zero. With w = 257, x = 128 gives 255 * 128 / 256 = 127.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.SetRGBA(x, y, {static_cast<uint8_t>(255 * x / std::max(1, w - 1)), static_cast<uint8_t>(255 * y / std::max(1, h - 1)),
                       120, 255});
  return p;
}

// The CRC of a PNG chunk (type and data), for files changed on purpose.
uint32_t Crc(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return c ^ 0xFFFFFFFFu;
}

// A PNG file whose header says w x h, with a correct header checksum.
std::vector<uint8_t> PngClaiming(uint32_t w, uint32_t h) {
  // The pixel data stays that of a 4 x 4 picture, so a decoder that accepts the claimed size still
  // finds too few rows.
  std::vector<uint8_t> png = EncodePng(Pattern(4, 4));
  for (int i = 0; i < 4; ++i) {
    // PNG stores both sizes as four big-endian bytes, the width at offset 16 and the height at 20.
    // 0x1012C becomes 00 01 01 2C.
    png[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
    png[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
  }
  // The checksum covers the chunk's type (4 bytes from offset 12) and its 13 data bytes, 17 in
  // all, so it is stored at 12 + 17 = 29. Without this update the file would be refused for its
  // checksum before its size mattered.
  const uint32_t crc = Crc(&png[12], 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return png;
}

// Releases the kept pictures from the process-wide bank when it goes out of scope. Declared first
// in a test, it does so even when an ASSERT returns early.
struct Released {
  std::vector<std::string> paths;
  ~Released() {
    for (auto& p : paths) PictureBank::Release(p);
  }
  // Hands the texture straight back so that a call can be wrapped in it. An invalid texture isn't
  // recorded, as there is nothing to release.
  Texture Keep(Texture t) {
    if (t.valid()) paths.push_back(t.path);
    return t;
  }
};

TEST(PictureCodec, PngPicturesOfOddSizesComeBackWholeAsPointFilteredArgb) {
  Released bank;
  for (auto [w, h] : {std::pair{300, 200}, std::pair{1, 1}, std::pair{3, 5}, std::pair{301, 199}, std::pair{640, 17}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const Picture source = Pattern(w, h);
    const Texture original = bank.Keep(PictureBank::Add(source));
    const std::string text = StartMenu::Texture2DToBase64(original);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(text.size() % 4, 0u) << "padded";
    const Texture back = bank.Keep(StartMenu::Base64ToTexture2D(text));
    ASSERT_TRUE(back.valid());
    EXPECT_EQ(back.width, w);
    EXPECT_EQ(back.height, h);
    const Picture* decoded = PictureBank::Find(back.path);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->format, PixelFormat::ARGB32);
    EXPECT_TRUE(decoded->pointFilter);
    // PNG is lossless, so after converting back from ARGB32 the bytes must match exactly, alpha
    // included.
    EXPECT_EQ(decoded->Converted(PixelFormat::RGBA32).pixels, source.pixels);
    // The header as the codec reads it.
    const std::vector<uint8_t> png = *Base64Decode(text);
    int hw = 0, hh = 0;
    ASSERT_TRUE(StartMenu::GetImageSize(png, hw, hh));
    EXPECT_EQ(hw, w);
    EXPECT_EQ(hh, h);
  }
}

TEST(PictureCodec, JpegPicturesOfOddSizesDecodeToTheirSizeAndLookAlike) {
  Released bank;
  for (auto [w, h] : {std::pair{257, 129}, std::pair{1, 1}, std::pair{15, 33}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const Picture source = Gradient(w, h);
    const std::vector<uint8_t> jpeg = EncodeJpeg(source, 90);
    // Stops here if the encoder returned nothing or a mere fragment, before the decoder gets the
    // blame.
    ASSERT_GT(jpeg.size(), 100u);
    const Texture back = bank.Keep(StartMenu::Base64ToTexture2D(Base64Encode(jpeg)));
    ASSERT_TRUE(back.valid()) << "JPEG decodes too";
    ASSERT_EQ(back.width, w);
    ASSERT_EQ(back.height, h);
    const Picture rgba = PictureBank::Find(back.path)->Converted(PixelFormat::RGBA32);
    double diff = 0;
    // The bytes are promoted to int before the subtraction, so a negative difference doesn't wrap
    // around.
    for (size_t i = 0; i < rgba.pixels.size(); ++i) diff += std::abs(rgba.pixels[i] - source.pixels[i]);
    // The mean is taken over every byte, alpha too. For the 1 x 1 picture that is four bytes, so
    // their differences must add up to less than 24.
    EXPECT_LT(diff / rgba.pixels.size(), 6.0) << "close to the source";
  }
}

TEST(PictureCodec, ReadIntTakesTwoBigEndianBytesAndRefusesToReadPastTheEnd) {
  const std::vector<uint8_t> bytes = {0x00, 0x01, 0x2C, 0xFF, 0xFF};
  struct Case { size_t offset; int value; };
  // Offset 1 reads 0x01 0x2C, which is 256 + 44 = 300. Offset 4 has one byte left, one too few.
  // SIZE_MAX catches a bounds check that adds to the offset, since SIZE_MAX + 1 wraps to 0 and
  // would pass.
  for (const Case& c : {Case{1, 300}, Case{3, 65535}, Case{0, 1}, Case{4, -1}, Case{5, -1}, Case{SIZE_MAX, -1}})
    EXPECT_EQ(StartMenu::ReadInt(bytes, c.offset), c.value) << c.offset;
  EXPECT_EQ(StartMenu::ReadInt({}, 0), -1);
  int w = -7, h = -7;
  // The height's last byte is at offset 23, so 24 bytes are the least that hold both sizes; 23 is
  // one short.
  EXPECT_FALSE(StartMenu::GetImageSize(std::vector<uint8_t>(23, 0), w, h));
  EXPECT_EQ(w, -7) << "nothing is set from too few bytes";
  // 0x1012C without its upper half is 0x012C = 300, and 0x200C8 is 0x00C8 = 200.
  ASSERT_TRUE(StartMenu::GetImageSize(PngClaiming(0x1012C, 0x200C8), w, h));
  EXPECT_EQ(w, 300) << "the low 16 bits";
  EXPECT_EQ(h, 200);
}

TEST(PictureCodec, AReadableCopyIsSeparateFromItsSource) {
  Released bank;
  const Texture source = bank.Keep(StartMenu::Base64ToTexture2D(Base64Encode(EncodePng(Pattern(64, 32)))));
  ASSERT_TRUE(source.valid());
  const Texture copy = bank.Keep(StartMenu::duplicateTexture(source));
  ASSERT_TRUE(copy.valid());
  ASSERT_NE(copy.path, source.path);
  EXPECT_EQ(copy.width, 64);
  EXPECT_EQ(copy.height, 32);
  // Find gives a pointer to const; the cast lets the test write into the bank's own picture, which
  // a copy of it would not prove anything about.
  Picture* copied = const_cast<Picture*>(PictureBank::Find(copy.path));
  const Picture* original = PictureBank::Find(source.path);
  EXPECT_EQ(copied->format, PixelFormat::RGBA32) << "the default, readable format";
  EXPECT_EQ(copied->pixels, original->Converted(PixelFormat::RGBA32).pixels) << "the same pixels";
  const std::vector<uint8_t> before = original->pixels;
  copied->SetRGBA(5, 5, {1, 2, 3, 4});
  // Flipping every bit is sure to change the byte, whatever it held.
  copied->pixels[0] ^= 0xFF;
  EXPECT_EQ(original->pixels, before) << "changing the copy leaves the source";
  // The texture has a plausible size, but its path names no picture kept in this test, so there
  // are no pixels to copy.
  EXPECT_FALSE(StartMenu::duplicateTexture(Texture{"mem:none", 4, 4}).valid());
}

TEST(PictureCodec, AnythingThatIsNotAPictureGivesNoPictureAndKeepsNothing) {
  const std::vector<uint8_t> png = EncodePng(Pattern(40, 30));
  const std::vector<uint8_t> jpeg = EncodeJpeg(Gradient(40, 30), 80);
  // Takes the vector by value, so the picture passed in stays whole for the later cases.
  auto cut = [](std::vector<uint8_t> v, size_t n) {
    v.resize(n);
    return v;
  };
  // A text chunk that claims about 1.3 GB: nothing may be allocated for it.
  std::vector<uint8_t> bigText(png.begin(), png.begin() + 33);
  // The first 33 bytes are the signature (8) and the whole header chunk (25). The four length
  // bytes that follow read 0x4E446F74 = 1,313,107,828, yet only three data bytes come after the
  // type. int{'t'} keeps the list to one element type, which the loop needs.
  for (int b : {0x4E, 0x44, 0x6F, 0x74, int{'t'}, int{'E'}, int{'X'}, int{'t'}, 0x61, 0x62, 0x63}) bigText.push_back(static_cast<uint8_t>(b));
  std::vector<uint8_t> badCrc = png;
  // Changes a height byte but leaves the stored checksum as it was, so the two no longer agree.
  badCrc[20] ^= 1;
  std::vector<uint8_t> hugeJpeg = jpeg;  // the frame header says 60000 x 60000
  // Starts after the two-byte start marker; the bound keeps i + 8 inside the file.
  for (size_t i = 2; i + 8 < hugeJpeg.size(); ++i) {
    // 0xC0 marks a baseline frame and 0xC2 a progressive one. After the marker come two length
    // bytes and one precision byte, then the height at i + 5 and the width at i + 7, both
    // big-endian: 0xEA60 = 60000.
    if (hugeJpeg[i] == 0xFF && (hugeJpeg[i + 1] == 0xC0 || hugeJpeg[i + 1] == 0xC2)) {
      hugeJpeg[i + 5] = hugeJpeg[i + 7] = 0xEA;
      hugeJpeg[i + 6] = hugeJpeg[i + 8] = 0x60;
      break;
    }
  }
  const std::string good = Base64Encode(png);
  std::vector<uint8_t> odd = png;  // a length that Base64 pads
  while (odd.size() % 3 == 0) odd.push_back(0);
  std::string unpadded = Base64Encode(odd);
  // The length is no multiple of 3, so there is a '=' to find; otherwise find would give npos and
  // erase would throw.
  unpadded.erase(unpadded.find('='));
  struct Case { const char* what; std::string text; };
  // Several cases sit right at a limit: 23 bytes is one short of the size header, and 4097 is one
  // over the widest picture. Cutting 24 bytes removes the 12-byte end chunk and 12 bytes before
  // it.
  const Case cases[] = {
      {"empty", ""},
      {"not Base64", "this is not a picture!"},
      {"Base64 with a line break", good.substr(0, 76) + "\n" + good.substr(76)},
      {"Base64 without its padding", unpadded},
      {"Base64 with something after it", good + "AAAA!"},
      {"too short for the size header", Base64Encode(cut(png, 23))},
      {"a header and no more", Base64Encode(cut(png, 33))},
      {"a PNG cut in half", Base64Encode(cut(png, png.size() / 2))},
      {"a PNG ending inside its pixel data", Base64Encode(cut(png, png.size() - 24))},
      {"a PNG with a damaged header", Base64Encode(badCrc)},
      {"a PNG whose text chunk claims 1.3 GB", Base64Encode(bigText)},
      {"a PNG claiming 65535 x 65535", Base64Encode(PngClaiming(65535, 65535))},
      {"a PNG claiming 4097 x 16", Base64Encode(PngClaiming(4097, 16))},
      {"a PNG claiming 0 x 10", Base64Encode(PngClaiming(0, 10))},
      {"a JPEG cut in half", Base64Encode(cut(jpeg, jpeg.size() / 2))},
      {"a JPEG claiming 60000 x 60000", Base64Encode(hugeJpeg)},
      {"neither PNG nor JPEG", Base64Encode(std::vector<uint8_t>(64, 'G'))},
  };
  // Counted after the inputs are built, so a rise by the end comes from the decoding calls.
  const size_t kept = PictureBank::count();
  for (const Case& c : cases) {
    const Texture t = StartMenu::Base64ToTexture2D(c.text);
    EXPECT_FALSE(t.valid()) << c.what;
    // A picture accepted by mistake is released, so it fails its own case without upsetting the
    // count below.
    if (t.valid()) PictureBank::Release(t.path);
  }
  // Catches a refused picture that was still left in the bank, which an invalid texture alone
  // wouldn't show.
  EXPECT_EQ(PictureBank::count(), kept);
  DecodeFailure why = DecodeFailure::None;
  const std::vector<uint8_t> huge = PngClaiming(5000, 5000);
  EXPECT_FALSE(DecodeImage(huge.data(), huge.size(), PixelFormat::RGBA32, &why));
  EXPECT_EQ(why, DecodeFailure::TooLarge);
  // 4096 is exactly the limit, so the size passes and the decoder goes on to the pixel data, made
  // for 4 x 4. The reason therefore changes from TooLarge to Damaged.
  const std::vector<uint8_t> justRight = PngClaiming(4096, 1);
  EXPECT_FALSE(DecodeImage(justRight.data(), justRight.size(), PixelFormat::RGBA32, &why)) << "its rows are missing";
  EXPECT_EQ(why, DecodeFailure::Damaged);
}

TEST(PictureCodec, TheProfileSquareIsTheMiddleOfThePicture) {
  // A wide picture: red on the left third, green in the middle, blue on the right.
  Picture wide;
  wide.width = 300;
  wide.height = 100;
  wide.pixels.resize(300 * 100 * 4);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x)
      wide.SetRGBA(x, y, x < 100 ? std::array<uint8_t, 4>{255, 0, 0, 255}
                         : x < 200 ? std::array<uint8_t, 4>{0, 255, 0, 255}
                                   : std::array<uint8_t, 4>{0, 0, 255, 255});
  // The middle square of 300 x 100 covers columns 100 to 199, exactly the green third, and is
  // enlarged to 256 x 256.
  const Picture square = CentredSquare(wide, 256);
  ASSERT_EQ(square.width, 256);
  ASSERT_EQ(square.height, 256);
  // The two opposite corners would turn red or blue if the cut were shifted or the scaling mixed
  // in pixels from outside it.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{255, 255}, std::pair{128, 64}})
    EXPECT_EQ(square.RGBA(x, y), (std::array<uint8_t, 4>{0, 255, 0, 255})) << x << "," << y;
}

}  // namespace
}  // namespace velmora

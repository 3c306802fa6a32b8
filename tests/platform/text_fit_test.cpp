// Fitting a text into its box: a smaller font size instead of a squeezed picture, a smallest
// size, and an ellipsis for a line still too long.
#include "platform/text_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// Every character is 0.5 em wide and a line 1.2 em high; each call is counted.
struct Monospace {
  int calls = 0;
  TextMeasure measure() {
    return [this](const std::string& text, int size) {
      ++calls;
      return Vec2{0.5f * size * static_cast<float>(CodePoints(text).size()), 1.2f * size};
    };
  }
};

TEST(TextFitTest, ATextTooWideIsLaidOutAtTheLargestSizeThatFitsDownToTheSmallest) {
  struct Case {
    const char* label;
    std::string text;
    int size, minSize;
    Vec2 box;
    bool ellipsis;
    int expectedSize;
    std::string expectedText;
    bool fits;
  } cases[] = {
      {"fits as it is", "Player 1", 20, 10, {100, 30}, true, 20, "Player 1", true},
      // 10 characters in 80 pixels: 16 px is the largest size (10 x 8 = 80).
      {"shrinks to the largest size that fits", "Computer 3", 20, 10, {80, 30}, true, 16, "Computer 3", true},
      {"a low box shrinks it too", "Yu", 30, 10, {200, 20}, true, 19, "Yu", true},
      // 16 characters at 10 px need 80 px; 60 px take 11 characters and the ellipsis.
      {"cut with an ellipsis at the smallest size", "Alexandria Wolfe", 20, 10, {60, 30}, true, 10,
       "Alexandria\u2026", true},
      {"no space left before the ellipsis", "Ana Bea Cy Dee Eve", 20, 10, {40, 30}, true, 10, "Ana Bea\u2026", true},
      {"characters are never split", "\u00c5\u00c5\u00c5\u00c5\u00c5\u00c5\u00c5\u00c5", 20, 10, {25, 30}, true,
       10, "\u00c5\u00c5\u00c5\u00c5\u2026", true},
      {"without an ellipsis it says it does not fit", "Alexandria Wolfe", 20, 10, {60, 30}, false, 10,
       "Alexandria Wolfe", false},
      {"not even the ellipsis fits", "Wolfe", 20, 10, {3, 30}, true, 10, "\u2026", false},
  };
  for (const Case& c : cases) {
    Monospace m;
    TextFit fit = FitText(c.text, c.size, c.minSize, c.box, c.ellipsis, m.measure());
    EXPECT_EQ(fit.size, c.expectedSize) << c.label;
    EXPECT_EQ(fit.text, c.expectedText) << c.label;
    EXPECT_EQ(fit.fits, c.fits) << c.label;
    if (fit.fits) {
      Vec2 got = m.measure()(fit.text, fit.size);
      EXPECT_LE(got.x, c.box.x + 0.5f) << c.label;
    }
    EXPECT_LT(m.calls, 40) << c.label << ": a handful of measurements, not one per size and cut";
  }
}

TEST(TextFitTest, CodePointsKeepMultiByteCharactersWholeAndABrokenByteApart) {
  EXPECT_EQ(CodePoints("a\u00e9\u2026\U0001F3B2"), (std::vector<std::string>{"a", "\u00e9", "\u2026", "\U0001F3B2"}));
  EXPECT_EQ(CodePoints(std::string("x\xC3") + "y"), (std::vector<std::string>{"x", "\xC3", "y"}));
}

}  // namespace
}  // namespace velmora

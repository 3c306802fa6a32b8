// Seat names on the game-play plates, measured with the game's real font at the two window
// sizes people play at: the names a match gives by default are never cut, and a long name
// keeps a readable size and ends in an ellipsis inside its box.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <unistd.h>

#include <cmath>
#include <map>
#include <string>

#include "platform/text_fit.h"
#include "rules/match_fixture.h"

namespace velmora::testing {
namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";

class SeatNameFitTest : public MatchFixture {
 protected:
  void SetUp() override {
    if (access(kFontFile, R_OK) != 0) GTEST_SKIP() << "the game font is not installed";
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  }
  void TearDown() override {
    for (auto& [size, font] : fonts_) TTF_CloseFont(font);
    if (TTF_WasInit()) TTF_Quit();
  }
  Vec2 Measure(const std::string& text, int size) {
    TTF_Font*& f = fonts_[size];
    if (!f) {
      f = TTF_OpenFont(kFontFile, size);
      TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
      TTF_SetFontKerning(f, 1);
    }
    int w = 0, h = 0;
    TTF_SizeUTF8(f, text.c_str(), &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
  }
  std::map<int, TTF_Font*> fonts_;
};

TEST_F(SeatNameFitTest, DefaultNamesStayWholeAndLongNamesEndInAnEllipsisAtAReadableSize) {
  StartMatch(GC::PLAY_WITH_COMPUTER, 4);
  Element& name = app.engine().Get(GC::GAMEPLAY_PLAYER_NAME[3]);
  Text& text = *name.Get<Text>();
  ASSERT_TRUE(text.ellipsis);
  ASSERT_FALSE(text.wrap);
  // The name's box and font in canvas pixels, as drawn.
  const float canvasPerLocal = name.lossyScale().x * kPixelsPerUnit;
  const Vec2 box = name.size * canvasPerLocal;
  const float font = text.fontSize * canvasPerLocal;
  TextMeasure measure = [this](const std::string& t, int s) { return Measure(t, s); };
  for (int windowWidth : {518, 360}) {
    const float scale = windowWidth / static_cast<float>(kCanvasWidth);
    const int minSize = static_cast<int>(text.minScreenPixels);
    const int size = std::max(minSize, static_cast<int>(std::lround(font * scale)));
    for (const char* whole : {"You", "Computer", "Computer 1", "Computer 3", "Player 4"}) {
      TextFit fit = FitText(whole, size, minSize, box * scale, true, measure);
      EXPECT_EQ(fit.text, whole) << windowWidth << ": " << whole;
      EXPECT_TRUE(fit.fits);
    }
    TextFit fit = FitText("Alexandria Wolfe-Smith", size, minSize, box * scale, true, measure);
    EXPECT_GE(fit.size, 11) << windowWidth;
    EXPECT_TRUE(fit.fits);
    EXPECT_EQ(fit.text.substr(fit.text.size() - 3), "\u2026") << fit.text;
    EXPECT_LE(Measure(fit.text, fit.size).x, box.x * scale + 0.5f) << windowWidth << ": " << fit.text;
  }
}

}  // namespace
}  // namespace velmora::testing

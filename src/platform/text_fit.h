#pragma once
// Fitting a text into its box at the window's real pixel size: a text too large for its box
// is laid out again at a smaller font size (never scaled as a picture, which blurs it and
// makes the letter gaps uneven), down to a smallest size; a one-line text that still does not
// fit at that size is cut short with an ellipsis.
#include <functional>
#include <string>
#include <vector>

#include "platform/math.h"

namespace velmora {

struct TextFit {
  int size = 0;      // font size to render at, pixels
  std::string text;  // the text to render: the whole text, or its start and an ellipsis
  bool fits = true;  // false: even the smallest size and the shortest cut do not fit the box
};

// Measures `text` rendered at font size `size`, in pixels.
using TextMeasure = std::function<Vec2(const std::string& text, int size)>;

// `box` in pixels; a rendered height up to `heightSlack` times the box's still fits (a line's
// ascent and descent overhang a tight box a little). `ellipsis` lets a one-line text be cut.
TextFit FitText(const std::string& utf8, int size, int minSize, Vec2 box, bool ellipsis, const TextMeasure& measure,
                float heightSlack = 1.15f);

// The text's characters as UTF-8 pieces, one code point each (a broken byte is a piece).
std::vector<std::string> CodePoints(const std::string& utf8);

}  // namespace velmora

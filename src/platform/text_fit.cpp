#include "platform/text_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora {

std::vector<std::string> CodePoints(const std::string& utf8) {
  std::vector<std::string> out;
  for (size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + n > utf8.size()) n = 1;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) n = 1;
    out.push_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

TextFit FitText(const std::string& utf8, int size, int minSize, Vec2 box, bool ellipsis, const TextMeasure& measure,
                float heightSlack) {
  minSize = std::max(1, std::min(minSize, size));
  auto fitsAt = [&](const std::string& text, int s, Vec2* got) {
    *got = measure(text, s);
    return got->x <= box.x + 0.5f && got->y <= box.y * heightSlack + 0.5f;
  };
  Vec2 got;
  if (fitsAt(utf8, size, &got)) return {size, utf8, true};
  // Smaller sizes: first a guess from the overshoot, then one pixel at a time.
  int s = size;
  float k = std::min(got.x > 0 ? box.x / got.x : 1.0f, got.y > 0 ? box.y * heightSlack / got.y : 1.0f);
  s = std::clamp(static_cast<int>(std::floor(size * k)), minSize, size - 1);
  while (true) {
    if (fitsAt(utf8, s, &got)) {
      // The guess may have gone further down than needed: take back what still fits.
      while (s + 1 < size) {
        Vec2 bigger;
        if (!fitsAt(utf8, s + 1, &bigger)) break;
        ++s;
      }
      return {s, utf8, true};
    }
    if (s <= minSize) break;
    --s;
  }
  // At the smallest size: cut the line short with an ellipsis.
  if (!ellipsis) return {minSize, utf8, false};
  const std::vector<std::string> chars = CodePoints(utf8);
  static const std::string kEllipsis = "\u2026";
  int lo = 0, hi = static_cast<int>(chars.size()) - 1;  // characters kept
  std::string best;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    std::string cut;
    for (int i = 0; i < mid; ++i) cut += chars[static_cast<size_t>(i)];
    // No space just before the ellipsis.
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    cut += kEllipsis;
    if (fitsAt(cut, minSize, &got)) {
      best = cut;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  if (best.empty()) return {minSize, kEllipsis, fitsAt(kEllipsis, minSize, &got)};
  return {minSize, best, true};
}

}  // namespace velmora

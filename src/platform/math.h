#pragma once
// Small 2D maths shared by the engine and the rules.
#include <cmath>

namespace velmora {

struct Vec2 {
  float x = 0, y = 0;
  Vec2() = default;
  Vec2(float x_, float y_) : x(x_), y(y_) {}
  Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  Vec2 operator*(float k) const { return {x * k, y * k}; }
  Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  float Length() const { return std::sqrt(x * x + y * y); }
  // Positions count as equal when they are closer than a hundred-thousandth of a unit,
  // so a glide that reached its target by float arithmetic is "there".
  bool operator==(Vec2 o) const { return (*this - o).Length() < 1e-5f; }
  bool operator!=(Vec2 o) const { return !(*this == o); }
};

// Moves `current` toward `target` by at most `maxDistance`; never overshoots.
inline Vec2 MoveTowards(Vec2 current, Vec2 target, float maxDistance) {
  Vec2 d = target - current;
  float len = d.Length();
  if (len <= maxDistance || len == 0.0f) return target;
  return current + d * (maxDistance / len);
}

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  static Color Rgb(int r, int g, int b, int a = 255) { return {r / 255.f, g / 255.f, b / 255.f, a / 255.f}; }
};

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;  // x, y = lower-left corner (y up)
  bool Contains(Vec2 p) const { return !Empty() && p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  bool Empty() const { return !(w > 0 && h > 0); }
  // Touching edges count as overlapping; an empty rectangle (a thing scaled to nothing)
  // overlaps nothing.
  bool Overlaps(const Rect& o) const {
    if (Empty() || o.Empty()) return false;
    return x <= o.x + o.w && o.x <= x + w && y <= o.y + o.h && o.y <= y + h;
  }
};

}  // namespace velmora

#pragma once
// What a backend draws. Coordinates are logical canvas pixels: origin top-left, y down,
// canvas kCanvasWidth x kCanvasHeight; the backend scales that canvas to its window.
#include <string>

#include "platform/math.h"
#include "platform/sprite.h"

namespace velmora {

constexpr int kCanvasWidth = 1080;
constexpr int kCanvasHeight = 1920;
// Scene units to canvas pixels. The visible scene is 6 x 10.67 units around the origin.
constexpr float kPixelsPerUnit = 180.0f;

enum class FillMethod { Horizontal, Vertical, Radial360 };
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

// A rectangle placed on the canvas: centre, size (pixels) and rotation (degrees, clockwise on screen).
struct Placement {
  Vec2 center;
  Vec2 size;
  float rotation = 0;
  bool flipX = false, flipY = false;
};

struct ImageStyle {
  Color color;
  float fillAmount = 1;
  FillMethod fillMethod = FillMethod::Horizontal;
  bool fillFromEnd = false;  // horizontal: from the right; vertical: from the top
  bool preserveAspect = false;
};

struct ShapeStyle {
  Color fill;
  float cornerRadius = 0;  // pixels
  Color outline{0, 0, 0, 0};
  float outlineWidth = 0;
};

struct TextStyle {
  float fontSize = 40;  // pixels
  Color color{0, 0, 0, 1};
  HAlign halign = HAlign::Center;
  VAlign valign = VAlign::Middle;
  bool bold = true;
  bool wrap = true;
  Color outline{0, 0, 0, 0};
  float outlineWidth = 0;
  // Never drawn smaller than this many window pixels, however small the window; 0 = the
  // renderer's own floor.
  float minScreenPixels = 0;
  // A one-line text that does not fit its box at the smallest size ends in an ellipsis.
  bool ellipsis = false;
};

class IRenderer {
 public:
  virtual ~IRenderer() = default;
  virtual void DrawSprite(const Sprite& sprite, const Placement& where, const ImageStyle& style) = 0;
  virtual void DrawShape(const Placement& where, const ShapeStyle& style) = 0;
  virtual void DrawText(const std::string& utf8, const Placement& box, const TextStyle& style) = 0;
  // Pixel size of a texture (0 x 0 when it cannot be loaded).
  virtual Vec2 TextureSize(const std::string& path) = 0;
};

}  // namespace velmora

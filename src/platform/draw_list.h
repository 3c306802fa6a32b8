#pragma once
// A renderer that records what a frame draws, so that a backend can replay it, skip an
// unchanged frame, or a test can read what is on screen.
#include <string>
#include <vector>

#include "platform/renderer.h"

namespace velmora {

struct DrawCommand {
  enum class Kind { Sprite, Shape, Text } kind = Kind::Shape;
  Placement where;
  Sprite sprite;
  ImageStyle image;
  ShapeStyle shape;
  TextStyle text;
  std::string utf8;
  bool operator==(const DrawCommand& o) const;
};

class DrawList : public IRenderer {
 public:
  void DrawSprite(const Sprite& sprite, const Placement& where, const ImageStyle& style) override;
  void DrawShape(const Placement& where, const ShapeStyle& style) override;
  void DrawText(const std::string& utf8, const Placement& box, const TextStyle& style) override;
  Vec2 TextureSize(const std::string& path) override;

  // Texture sizes come from whoever can load pictures (the backend); none = 0 x 0.
  IRenderer* sizeSource = nullptr;

  void Clear() { commands.clear(); }
  std::vector<DrawCommand> commands;
  // Every text drawn this frame, in draw order.
  std::vector<std::string> Texts() const;
  bool Shows(const std::string& utf8) const;
};

}  // namespace velmora

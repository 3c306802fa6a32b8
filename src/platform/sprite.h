#pragma once
// Pictures as the logic sees them: a named texture and the part of it to show.
#include <string>

#include "platform/math.h"

namespace velmora {

// A packaged picture resource, addressed by its path below assets/images without
// extension ("ludo/board_red"), or a picture made at run time (a path starting with "mem:").
struct Texture {
  std::string path;
  int width = 0;
  int height = 0;
  bool valid() const { return !path.empty(); }
};

// A displayable picture cut from a texture.
struct Sprite {
  std::string texture;  // same addressing as Texture::path; empty = no picture
  float x = 0, y = 0, width = 0, height = 0;  // rectangle inside the texture, pixels
  Vec2 pivot{0.5f, 0.5f};                       // 0..1 inside the rectangle
  float pixelsPerUnit = 100.0f;
  bool valid() const { return !texture.empty(); }
  static Sprite FromPath(std::string path) {
    Sprite s;
    s.texture = std::move(path);
    return s;
  }
};

}  // namespace velmora

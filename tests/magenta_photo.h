#pragma once
// The photo the profile-picture tests drop: 300 x 200, magenta in its middle square and black
// at the sides that cutting the square off removes.
#include <array>

#include "platform/picture.h"

namespace velmora {

inline Picture MagentaPhoto() {
  Picture p;
  p.width = 300;
  p.height = 200;
  p.pixels.resize(300 * 200 * 4);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      p.SetRGBA(x, y, x >= 50 && x < 250 ? std::array<uint8_t, 4>{230, 20, 200, 255}
                                         : std::array<uint8_t, 4>{0, 0, 0, 255});
  return p;
}

}  // namespace velmora

#pragma once
// One-time screen set-up: frame rate, and a lower render resolution on small-memory devices.
#include "platform/element.h"

namespace velmora {

class ScreenResolution : public Component {
 public:
  static ScreenResolution* instance;
  void Awake() override;
  void OnDestroy() override;
  // The render scale for a device with `memoryMB` of memory; 0 = leave the resolution alone.
  static double ScaleForMemory(int memoryMB);
};

}  // namespace velmora

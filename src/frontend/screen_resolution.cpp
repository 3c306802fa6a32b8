/*
 * Keeps a single component alive across scenes that sets the frame rate once and scales the render
 * resolution down by the device's memory.
 */
#include "frontend/screen_resolution.h"

#include "platform/engine.h"

namespace velmora {

ScreenResolution* ScreenResolution::instance = nullptr;

double ScreenResolution::ScaleForMemory(int m) {
  if (m <= 1024) return 0.65;
  if (m <= 2048) return 0.8;
  if (m <= 3072) return 0.9;
  return 0;
}

void ScreenResolution::Awake() {
  // A second copy removes itself before touching the device, so the scale is not applied twice.
  if (instance && instance != this && !instance->element().destroyed()) {
    element().Destroy();
    return;
  }
  element().KeepAlive();
  instance = this;
  IDevice* device = engine().services().device;
  if (!device) return;
  device->SetTargetFrameRate(60);
  double scale = ScaleForMemory(device->PhysicalMemoryMB());
  if (scale == 0) return;
  // With 2048 MB the scale is 0.8, so 1920x1080 becomes 1536x864; the casts drop fractions.
  device->SetResolution(static_cast<int>(device->ScreenWidth() * scale), static_cast<int>(device->ScreenHeight() * scale),
                        true);
}

void ScreenResolution::OnDestroy() {
  // A discarded second copy must not clear the pointer to the surviving one.
  if (instance == this) instance = nullptr;
}

}  // namespace velmora

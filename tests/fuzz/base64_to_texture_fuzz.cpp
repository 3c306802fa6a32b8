// Fuzz target: any text given to the profile picture's decoder gives a picture within the
// size limit or none, never a crash, a leak or an unbounded allocation. The first byte picks
// what the rest is: text as it comes (even), or file bytes that are Base64-encoded first
// (odd), so that mutations reach deep into the PNG and JPEG decoders as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/start_menu.h"
#include "platform/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora;
  if (size == 0) return 0;
  std::string text;
  if (data[0] & 1)
    text = Base64Encode(std::vector<uint8_t>(data + 1, data + size));
  else
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  const Texture t = StartMenu::Base64ToTexture2D(text);
  if (t.valid()) {
    const Picture* p = PictureBank::Find(t.path);
    if (!p || !p->valid() || p->width > kMaxPictureSide || p->height > kMaxPictureSide || p->width != t.width ||
        p->height != t.height)
      std::abort();
    // What was decoded encodes again.
    if (StartMenu::Texture2DToBase64(t).empty()) std::abort();
    PictureBank::Release(t.path);
  }
  return 0;
}

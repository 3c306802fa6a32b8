#include "frontend/show_toast.h"

#include "frontend/register.h"
#include "platform/engine.h"

namespace velmora {

void ShowToast::MyShowToastMethod(Engine& engine, const std::string& text) {
  if (text.empty()) return;
  // A notice that has to wait its turn comes in silently; only the first one chimes.
  bool first = engine.toasts().empty();
  engine.ShowToast(text);
  if (first && Register::isSoundPlaying) {
    if (IAudio* audio = engine.services().audio) audio->Play("toast", false, 1.0f);
  }
}

void ShareSheet::Share(Engine& engine, const std::string& subject, const std::string& body) {
  if (IDevice* device = engine.services().device) device->SetClipboardText(subject + "\n" + body);
  ShowToast::MyShowToastMethod(engine, "Copied! Paste it anywhere to share");
}

}  // namespace velmora

/*
 * Hands out the store-page addresses and opens them in a browser. The first request for an address
 * reads the settings file over built-in defaults, and later requests share that one result. Open
 * takes any address, and falls back to the clipboard and a notice when no browser shows it.
 */
#include "frontend/store_pages.h"

#include <array>
#include <cstdio>

#include "frontend/show_toast.h"
#include "platform/engine.h"
#include "services/ad_ids.h"

namespace velmora {

namespace {

struct Pages {
  std::string app, developer;
  std::array<std::string, 3> promoted;
};

// The same values as the shipped settings file.
Pages Defaults() {
  return {"https://apps.example.com/velmora",
          "https://apps.example.com/developer/velmora-games",
          {"https://apps.example.com/cubelet-crush", "https://apps.example.com/velvet-solitaire",
           "https://apps.example.com/marble-drift"}};
}

// A static initialised by a lambda runs once, so later edits to the file show only after a
// restart.
const Pages& Loaded() {
  static const Pages pages = [] {
    Pages p = Defaults();
    std::string text, looked;
    if (!SettingsFile::Read("store_pages.ini", &text, &looked)) {
      std::fprintf(stderr, "velmora: cannot read the store-page settings (looked for %s); using the built-in ones\n",
                   looked.c_str());
      return p;
    }
    auto values = SettingsFile::Parse(text);
    // A key missing from the file keeps its default.
    auto take = [&](const char* key, std::string& into) {
      auto it = values.find(key);
      if (it != values.end()) into = it->second;
    };
    take("appPage", p.app);
    take("developerPage", p.developer);
    take("crossPromoted1", p.promoted[0]);
    take("crossPromoted2", p.promoted[1]);
    take("crossPromoted3", p.promoted[2]);
    return p;
  }();
  return pages;
}

}  // namespace

const std::string& StorePages::AppPage() {
  return Loaded().app;
}
const std::string& StorePages::DeveloperPage() {
  return Loaded().developer;
}

const std::string& StorePages::CrossPromoted(int i) {
  // Static because a reference to it is returned; Open ignores the empty address.
  static const std::string none;
  if (i < 0 || i >= 3) return none;
  return Loaded().promoted[static_cast<size_t>(i)];
}

void StorePages::Open(Engine& engine, const std::string& url) {
  if (url.empty()) return;
  IDevice* device = engine.services().device;
  if (!device) return;
  // Without a browser the player would see nothing happen: say so, and keep the address at
  // hand on the clipboard.
  auto noBrowser = [&engine, device, url] {
    // The address is captured by value, as the device may call this after Open has returned.
    device->SetClipboardText(url);
    ShowToast::MyShowToastMethod(engine, kNoBrowserNotice);
  };
  // A false return is handled here, at once.
  if (!device->OpenURLWatched(url, noBrowser)) noBrowser();
}

}  // namespace velmora

#pragma once
// Store-page addresses: settings shipped in assets/settings/store_pages.ini, read once.
#include <string>

#include "platform/services.h"

namespace velmora {

class Engine;

struct StorePages {
  static const std::string& AppPage();             // the app's own store page (rate / like)
  static const std::string& DeveloperPage();       // the maker's page (more games)
  static const std::string& CrossPromoted(int i);  // i = 0..2, the three cross-promoted games
  // Opens `url` with the platform's web-address opener; when no browser shows it, a notice
  // says so and the address goes to the clipboard.
  static void Open(Engine& engine, const std::string& url);
  static inline const std::string& kNoBrowserNotice = velmora::kNoBrowserNotice;
};

}  // namespace velmora

#include "services/service_settings.h"

#include <cstdio>

#include "services/ad_ids.h"

namespace velmora {

std::string ServiceSettings::Parse(const std::string& text) {
  auto values = SettingsFile::Parse(text);
  auto it = values.find("url");
  return it == values.end() ? std::string() : it->second;
}

const std::string& ServiceSettings::Url() {
  static const std::string url = [] {
    std::string text, looked;
    if (!SettingsFile::Read("service.ini", &text, &looked)) {
      std::fprintf(stderr, "velmora: cannot read the game service setting (looked for %s); using %s\n",
                   looked.c_str(), kBuiltInUrl.c_str());
      return kBuiltInUrl;
    }
    std::string u = Parse(text);
    return u.empty() ? kBuiltInUrl : u;
  }();
  return url;
}

}  // namespace velmora

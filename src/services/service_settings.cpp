/*
 * Turns the settings file into the list of game service addresses: Url reads the file, Parse keeps
 * the usable entries, and the built-in address stands in when none remain.
 */
#include "services/service_settings.h"

#include <cstdio>

#include "platform/service_url.h"
#include "services/ad_ids.h"

namespace velmora {

std::string ServiceSettings::Parse(const std::string& text) {
  auto values = SettingsFile::Parse(text);
  auto it = values.find("url");
  if (it == values.end()) return {};
  std::string list;
  for (const std::string& u : ServiceUrl::SplitList(it->second)) {
    if (!ServiceUrl::Parse(u).ok) {
      std::fprintf(stderr, "velmora: the game service setting names \"%s\", which is not a ws:// or wss:// address; left out\n",
                   u.c_str());
      continue;
    }
    if (!list.empty()) list += ", ";
    list += u;
  }
  return list;
}

const std::string& ServiceSettings::Url() {
  // The lambda runs on the first call only, so later edits to the file have no effect while the
  // program runs, and the returned reference stays valid.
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

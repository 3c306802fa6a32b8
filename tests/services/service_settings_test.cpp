// The game service setting: one address, or the instances of a cluster as a list; entries
// that are no WebSocket address are left out, and the shipped file names a usable one.
#include "services/service_settings.h"

#include <gtest/gtest.h>

#include "platform/service_url.h"
#include "services/ad_ids.h"

namespace velmora {
namespace {

TEST(ServiceSettingsTest, TheAddressesOfTheSettingAreCheckedOneByOne) {
  struct Case {
    const char* text;
    const char* url;
  };
  for (const Case& c : {Case{"url = ws://127.0.0.1:7460/\n", "ws://127.0.0.1:7460/"},
                        Case{"# two instances\nurl = ws://game-1:7460/, wss://game-2/\n", "ws://game-1:7460/, wss://game-2/"},
                        Case{"url = ws://game-1:7460/ ws://game-2:7460/\n", "ws://game-1:7460/, ws://game-2:7460/"},
                        Case{"url = http://game-1/, ws://game-2:7460/\n", "ws://game-2:7460/"},
                        Case{"url = http://game-1/\n", ""}, Case{"url =\n", ""}, Case{"other = ws://a:1/\n", ""}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ServiceSettings::Parse(c.text), c.url);
  }
}

TEST(ServiceSettingsTest, TheShippedSettingNamesUsableAddresses) {
  std::string text;
  ASSERT_TRUE(SettingsFile::Read("service.ini", &text));
  const std::vector<std::string> urls = ServiceUrl::SplitList(ServiceSettings::Parse(text));
  ASSERT_FALSE(urls.empty());
  for (const std::string& u : urls) EXPECT_TRUE(ServiceUrl::Parse(u).ok) << u;
}

}  // namespace
}  // namespace velmora

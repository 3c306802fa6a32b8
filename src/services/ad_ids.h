#pragma once
// The advert settings: unit identifiers and the banner position, shipped with the app in
// assets/settings/ad_ids.ini and read once.
#include <map>
#include <string>

#include "platform/ads.h"

namespace velmora {

struct Ad_Ids {
  std::string admobAppId;          // the app's identifier at the advertising service
  std::string admobBannerId;       // the small banner's unit
  std::string interstitialMainId;  // the main full-screen advert's unit
  std::string interstitialGameId;  // the game full-screen advert's unit
  std::string rewardedId;          // the rewarded advert's unit (extra spin, advert bonus)
  int adBonusCoins = 100;          // what watching the advert of the advert bonus earns
  AdPosition admobSmallBannerPosition = AdPosition::Bottom;

  // The shipped settings, read from the settings file on first use; the built-in values
  // (equal to the shipped ones) stand in when the file cannot be read.
  static const Ad_Ids& Load();
  // Parses the text of a settings file over the built-in values; unknown keys are ignored.
  static Ad_Ids Parse(const std::string& text);
  static Ad_Ids Defaults();
};

// The app's small settings files, shipped in the asset folder under settings/: one
// "key = value" per line; blank lines and lines starting with '#' are skipped.
struct SettingsFile {
  static std::map<std::string, std::string> Parse(const std::string& text);
  // Reads settings/<fileName> from the asset folder (VELMORA_ASSET_DIR, the assets folder
  // beside the program, then the source tree's). False when none can be read; `looked`
  // then says where it looked.
  static bool Read(const std::string& fileName, std::string* text, std::string* looked = nullptr);
};

}  // namespace velmora

#pragma once
// The advert settings: unit identifiers and the banner position, shipped with the app in
// assets/settings/ad_ids.ini and read once.
#include <string>

#include "platform/ads.h"

namespace velmora {

struct Ad_Ids {
  std::string admobAppId;          // the app's identifier at the advertising service
  std::string admobBannerId;       // the small banner's unit
  std::string interstitialMainId;  // the main full-screen advert's unit
  std::string interstitialGameId;  // the game full-screen advert's unit
  AdPosition admobSmallBannerPosition = AdPosition::Bottom;

  // The shipped settings, read from the settings file on first use; the built-in values
  // (equal to the shipped ones) stand in when the file cannot be read.
  static const Ad_Ids& Load();
  // Parses the text of a settings file over the built-in values; unknown keys are ignored.
  static Ad_Ids Parse(const std::string& text);
  static Ad_Ids Defaults();
};

}  // namespace velmora

/*
 * Builds the advert settings by laying a small "key = value" text over built-in values, so a
 * missing file or key still leaves a value in place. Load drives the chain once:
 * SettingsFile::Read finds the text, then Ad_Ids::Parse starts from Defaults and applies the pairs
 * that SettingsFile::Parse split out. Problems are printed to stderr and the program carries on.
 */
#include "services/ad_ids.h"

#include <charconv>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace velmora {

namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The order is the priority, because Read stops at the first folder whose file opens. An unset or
// empty variable adds no folder, and neither does a program path that cannot be resolved.
std::vector<std::filesystem::path> AssetFolders() {
  std::vector<std::filesystem::path> folders;
  if (const char* env = std::getenv("VELMORA_ASSET_DIR"); env && *env) folders.emplace_back(env);
  std::error_code ec;
  auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (!ec) folders.push_back(exe.parent_path() / "assets");
#ifdef VELMORA_SOURCE_ASSET_DIR
  folders.emplace_back(VELMORA_SOURCE_ASSET_DIR);
#endif
  return folders;
}

// Accepts a name or its index, so "Bottom" and "1" mean the same. The cast relies on kNames
// following the order of AdPosition. On failure *out is left alone, which keeps the default.
bool ParsePosition(const std::string& v, AdPosition* out) {
  static const char* const kNames[] = {"Top", "Bottom", "TopLeft", "TopRight", "BottomLeft", "BottomRight", "Center"};
  for (int i = 0; i < 7; ++i) {
    if (v == kNames[i] || v == std::to_string(i)) {
      *out = static_cast<AdPosition>(i);
      return true;
    }
  }
  return false;
}

}  // namespace

std::map<std::string, std::string> SettingsFile::Parse(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    // Only the first '=' splits the line, so "a = b=c" gives key "a" and value "b=c". A repeated
    // key keeps its last value.
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trim(t.substr(0, eq));
    if (!key.empty()) values[key] = Trim(t.substr(eq + 1));
  }
  return values;
}

bool SettingsFile::Read(const std::string& fileName, std::string* text, std::string* looked) {
  std::string where;
  for (const auto& folder : AssetFolders()) {
    std::filesystem::path p = folder / "settings" / fileName;
    if (!where.empty()) where += ", ";
    where += p.string();
    std::ifstream f(p, std::ios::binary);
    if (!f) continue;
    std::ostringstream all;
    all << f.rdbuf();
    *text = all.str();
    return true;
  }
  if (looked) *looked = where;
  return false;
}

Ad_Ids Ad_Ids::Defaults() {
  // The same values as the shipped settings file.
  Ad_Ids ids;
  ids.admobAppId = "velmora-house-app";
  ids.admobBannerId = "velmora-house-banner";
  ids.interstitialMainId = "velmora-house-interstitial-main";
  ids.interstitialGameId = "velmora-house-interstitial-game";
  ids.rewardedId = "velmora-house-rewarded";
  ids.adBonusCoins = 100;
  ids.admobSmallBannerPosition = AdPosition::Bottom;
  return ids;
}

Ad_Ids Ad_Ids::Parse(const std::string& text) {
  Ad_Ids ids = Defaults();
  for (const auto& [key, value] : SettingsFile::Parse(text)) {
    // Identifiers are taken as they stand, even when empty; only the coins and the banner position
    // are checked.
    if (key == "admobAppId")
      ids.admobAppId = value;
    else if (key == "admobBannerId")
      ids.admobBannerId = value;
    else if (key == "interstitialMainId")
      ids.interstitialMainId = value;
    else if (key == "interstitialGameId")
      ids.interstitialGameId = value;
    else if (key == "rewardedId")
      ids.rewardedId = value;
    else if (key == "adBonusCoins") {
      int coins = 0;
      // from_chars stops at the first character that does not fit, so the end test is what turns
      // down "100x", which would otherwise pass as 100.
      auto [end, err] = std::from_chars(value.data(), value.data() + value.size(), coins);
      if (err == std::errc() && end == value.data() + value.size() && coins > 0)
        ids.adBonusCoins = coins;
      else
        std::fprintf(stderr, "velmora: advert settings: adBonusCoins \"%s\" is not a positive number; keeping %d\n",
                     value.c_str(), ids.adBonusCoins);
    }
    else if (key == "admobSmallBannerPosition" && !ParsePosition(value, &ids.admobSmallBannerPosition))
      std::fprintf(stderr, "velmora: advert settings: unknown banner position \"%s\"; the banner stays at the bottom\n",
                   value.c_str());
  }
  return ids;
}

const Ad_Ids& Ad_Ids::Load() {
  // The static runs the lambda on the first call only, so later edits to the settings file have no
  // effect until the program starts again.
  static const Ad_Ids loaded = [] {
    std::string text, looked;
    if (!SettingsFile::Read("ad_ids.ini", &text, &looked)) {
      std::fprintf(stderr, "velmora: cannot read the advert settings (looked for %s); using the built-in ones\n",
                   looked.c_str());
      return Defaults();
    }
    return Parse(text);
  }();
  return loaded;
}

}  // namespace velmora

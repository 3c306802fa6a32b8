#include "services/database.h"

#include <cstdint>

namespace velmora {

namespace {

IPreferencesStore* gPrefs = nullptr;
ICredentialStore* gCredentials = nullptr;
const std::string kNoUser;

const std::string kPasswordKey = "velmoraPassword";

std::string Key(const std::string& prefix, const char* suffix) {
  return prefix + suffix;
}

int32_t ReadInt(const std::string& key, int32_t missing) {
  return gPrefs && gPrefs->HasKey(key) ? gPrefs->GetInt(key) : missing;
}

std::string ReadText(const std::string& key, const char* missing) {
  return gPrefs && gPrefs->HasKey(key) ? gPrefs->GetString(key) : std::string(missing);
}

std::optional<std::string> ReadOptionalText(const std::string& key) {
  if (!gPrefs || !gPrefs->HasKey(key)) return std::nullopt;
  return gPrefs->GetString(key);
}

// Reads without a has-key test: a missing key is the empty text.
std::string ReadPlainText(const std::string& key) {
  return gPrefs ? gPrefs->GetString(key) : std::string();
}

void WriteInt(const std::string& key, int32_t value) {
  if (gPrefs) gPrefs->SetInt(key, value);
}

void WriteText(const std::string& key, const std::string& value) {
  if (gPrefs) gPrefs->SetString(key, value);
}

// Two separate store calls; every caller runs on the main thread, so nothing comes between.
void AddOne(const std::string& key) {
  int32_t count = ReadInt(key, 0);
  if (count < INT32_MAX) ++count;  // a counter stops at the top rather than wrapping
  WriteInt(key, count);
}

}  // namespace

const std::string* Database::currentUserId = &kNoUser;

void Database::Attach(IPreferencesStore* prefs, ICredentialStore* credentials) {
  gPrefs = prefs;
  gCredentials = credentials;
}

std::string Database::DayText(const LocalDateTime& moment) {
  return moment.DayText();
}

// --- Profile and coins ---

int32_t Database::GetPlayerCoins(const std::string& userUid) {
  return ReadInt(Key(userUid, "coins"), 5000);
}

void Database::SetPlayerCoins(const std::string& userUid, int32_t coins) {
  WriteInt(Key(userUid, "coins"), coins);
}

std::string Database::GetPlayerDisplayName(const std::string& userUid) {
  return ReadText(Key(userUid, "playerName"), "Guest Player");
}

std::optional<std::string> Database::GetPlayerCountryName(const std::string& userUid) {
  return ReadOptionalText(Key(userUid, "countryName"));
}

void Database::setPlayerDataInLocalDatabase(const std::string& name, const std::optional<std::string>& country_name,
                                            int32_t coins, const std::string& userUid) {
  WriteText(Key(userUid, "playerName"), name);
  WriteText(Key(userUid, "countryName"), country_name.value_or(std::string()));
  WriteInt(Key(userUid, "coins"), coins);
}

std::optional<std::string> Database::GetPlayerDisplayImagePath(const std::string& userUid) {
  return ReadOptionalText(Key(userUid, "displayImage"));
}

void Database::SetPlayerDisplayImagePath(const std::string& userUid, const std::string& path) {
  WriteText(Key(userUid, "displayImage"), path);
}

std::optional<Sprite> Database::GetPlayerDisplayImage(const Texture& texture) {
  const std::string& user = currentUserId ? *currentUserId : kNoUser;
  if (!gPrefs || !gPrefs->HasKey(Key(user, "displayImage")) || !texture.valid()) return std::nullopt;
  Sprite sprite;
  sprite.texture = texture.path;
  sprite.x = 0;
  sprite.y = 0;
  sprite.width = static_cast<float>(texture.width);
  sprite.height = static_cast<float>(texture.height);
  sprite.pivot = Vec2(0.5f, 0.5f);
  sprite.pixelsPerUnit = 100.0f;
  return sprite;
}

void Database::UploadDisplayImageInGameSpark(const std::vector<uint8_t>& /*bytes*/) {}

void Database::SetDsiplayImageUploadId(const std::string& userUid, const std::string& uploadId) {
  WriteText(Key(userUid, "uploadId"), uploadId);
}

std::string Database::GetDisplayImageUplaodId(const std::string& userUid) {
  return ReadText(Key(userUid, "uploadId"), "0");
}

Sprite Database::LoadCountryImage(const std::string& countryName) {
  return Sprite::FromPath("Sprites/Flags/" + countryName);
}

// --- Reward bookkeeping ---

std::string Database::GetDate(const std::string& userUid) {
  return ReadText(Key(userUid, "savedDate"), "0");
}
void Database::SetDate(const std::string& userUid, const std::string& date) {
  WriteText(Key(userUid, "savedDate"), date);
}
std::string Database::GetAdDate(const std::string& userUid) {
  return ReadText(Key(userUid, "savedAdDate"), "0");
}
void Database::SetAdDate(const std::string& userUid, const std::string& date) {
  WriteText(Key(userUid, "savedAdDate"), date);
}
std::string Database::GetSpinAdDate(const std::string& userUid) {
  return ReadText(Key(userUid, "savedSpinAdDate"), "0");
}
void Database::SetSpinAdDate(const std::string& userUid, const std::string& date) {
  WriteText(Key(userUid, "savedSpinAdDate"), date);
}
std::string Database::GetDailyBonusDate(const std::string& userUid) {
  return ReadText(Key(userUid, "savedDailyBonusDate"), "0");
}
void Database::SetDailyBonusDate(const std::string& userUid, const std::string& date) {
  WriteText(Key(userUid, "savedDailyBonusDate"), date);
}
int32_t Database::GetDailyBonusCoins(const std::string& userUid) {
  return ReadInt(Key(userUid, "savedDailyBonusCoins"), 0);
}
void Database::SetDailyBonusCoins(const std::string& userUid, int32_t coins) {
  WriteInt(Key(userUid, "savedDailyBonusCoins"), coins);
}
void Database::SetSystemHour(const std::string& userID, int32_t hour) {
  WriteInt(Key(userID, "systemHour"), hour);
}
void Database::SetSystemMinutes(const std::string& userID, int32_t minutes) {
  WriteInt(Key(userID, "systemMinutes"), minutes);
}
void Database::SetSystemSeconds(const std::string& userID, int32_t seconds) {
  WriteInt(Key(userID, "systemSeconds"), seconds);
}
int32_t Database::GetSystemHour(const std::string& userID) {
  return ReadInt(Key(userID, "systemHour"), -1);
}
int32_t Database::GetSystemMinutes(const std::string& userID) {
  return ReadInt(Key(userID, "systemMinutes"), -1);
}
int32_t Database::GetSystemSeconds(const std::string& userID) {
  return ReadInt(Key(userID, "systemSeconds"), -1);
}

// --- Win/loss counters. Three of the Ludo keys end in "0"; the computer-losses key does not. ---

void Database::setVsComputerWins(const std::string& userUid) {
  AddOne(Key(userUid, "vsComputerWins0"));
}
int32_t Database::getVsComputerWins(const std::string& userUid) {
  return ReadInt(Key(userUid, "vsComputerWins0"), 0);
}
void Database::setVsComputerLoses(const std::string& userUid) {
  AddOne(Key(userUid, "vsComputerLoses"));
}
int32_t Database::getVsComputerLoses(const std::string& userUid) {
  return ReadInt(Key(userUid, "vsComputerLoses"), 0);
}
void Database::setVsMultiplayerWins(const std::string& userUid) {
  AddOne(Key(userUid, "vsMultiplayerWins0"));
}
int32_t Database::getVsMultiplayerWins(const std::string& userUid) {
  return ReadInt(Key(userUid, "vsMultiplayerWins0"), 0);
}
void Database::setVsMultiplayerLoses(const std::string& userUid) {
  AddOne(Key(userUid, "vsMultiplayerLoses0"));
}
int32_t Database::getVsMultiplayerLoses(const std::string& userUid) {
  return ReadInt(Key(userUid, "vsMultiplayerLoses0"), 0);
}
void Database::setVsComputerWinsSAL(const std::string& userUid) {
  AddOne(Key(userUid, "vsComputerWinsSAL"));
}
int32_t Database::getVsComputerWinsSAL(const std::string& userUid) {
  return ReadInt(Key(userUid, "vsComputerWinsSAL"), 0);
}
void Database::setVsComputerLosesSAL(const std::string& userUid) {
  AddOne(Key(userUid, "vsComputerLosesSAL"));
}
int32_t Database::getVsComputerLosesSAL(const std::string& userUid) {
  return ReadInt(Key(userUid, "vsComputerLosesSAL"), 0);
}
void Database::setVsMultiplayerWinsSAL(const std::string& userUid) {
  AddOne(Key(userUid, "vsMultiplayerWinsSAL"));
}
int32_t Database::getVsMultiplayerWinsSAL(const std::string& userUid) {
  return ReadInt(Key(userUid, "vsMultiplayerWinsSAL"), 0);
}
void Database::setVsMultiplayerLosesSAL(const std::string& userUid) {
  AddOne(Key(userUid, "vsMultiplayerLosesSAL"));
}
int32_t Database::getVsMultiplayerLosesSAL(const std::string& userUid) {
  return ReadInt(Key(userUid, "vsMultiplayerLosesSAL"), 0);
}

// --- Switches and account values ---

void Database::SetSoundStatus(const std::string& status) {
  WriteText("velmoraSoundStatus", status);
}
std::string Database::GetSoundStatus() {
  return ReadText("velmoraSoundStatus", "0");
}
void Database::SetMusicStatus(const std::string& status) {
  WriteText("velmoraMusicStatus", status);
}
std::string Database::GetMusicStatus() {
  return ReadText("velmoraMusicStatus", "0");
}
void Database::SetComputerLevel(const std::string& level) {
  WriteText("velmoraComputerLevel", level);
}
std::string Database::GetComputerLevel() {
  const std::string level = ReadText("velmoraComputerLevel", "Classic");
  return level == "Expert" ? level : "Classic";
}
void Database::SetLoginStatus(const std::string& status) {
  WriteText("velmoraLoginStatus", status);
}
std::string Database::GetLoginStatus() {
  return ReadPlainText("velmoraLoginStatus");
}
void Database::SetUserName(const std::string& userName) {
  WriteText("velmoraUserName", userName);
}
std::string Database::GetUserName() {
  return ReadPlainText("velmoraUserName");
}
void Database::SetPassword(const std::string& password) {
  if (gCredentials) gCredentials->Store(kPasswordKey, password);
}
std::string Database::GetPassword() {
  return gCredentials ? gCredentials->Load(kPasswordKey) : std::string();
}
void Database::SetDisplayName(const std::string& displayName) {
  WriteText("velmoraDisplayName", displayName);
}
std::string Database::GetDisplayName() {
  return ReadPlainText("velmoraDisplayName");
}

}  // namespace velmora

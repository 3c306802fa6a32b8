/*
 * Stores the player's profile, coins, reward dates, counters and switches in a preferences store,
 * and the password and session token in a credential store. A preference key is the player's id
 * followed by a fixed suffix, or the suffix alone for values shared by the whole installation.
 * Reads go through the kKeys table, which turns a value of the wrong kind or range into the
 * default and tells the player once. Changes that depend on the current value run inside Transact.
 * Attach must come first: until then reads give defaults and writes are dropped.
 */
#include "services/database.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

namespace velmora {

namespace {

// Both stores are borrowed from the caller of Attach, so they must outlive their use here.
IPreferencesStore* gPrefs = nullptr;
ICredentialStore* gCredentials = nullptr;
// Takes the place of the player's id for keys marked global.
const std::string kNoUser;

const std::string kPasswordKey = "velmoraPassword";
// DescribeLost compares against this name to tell a lost sign-in from a lost password.
const std::string kSessionKey = "velmoraSession";

std::function<void(const std::string&)> gNoticeSink;
std::set<std::string> gReported;  // keys already told about in this session
// Above zero while a body runs inside the store's transaction; Transact reads it to recognise a
// nested call.
int gTransactionDepth = 0;

// What the game writes under each key: its words for the player and, for integers, the
// range it keeps to. Anything else under a key the game could never have written.
struct KeyInfo {
  const char* suffix;
  // Whether the key is stored without a player's id in front, and so is shared by all players of
  // this installation.
  bool global;
  bool integer;
  // Both ends are allowed values; they are checked for integer entries and unused for texts.
  int32_t lo, hi;
  // Worded to fit into the notices. Several keys share the same words, which is why JoinWords
  // drops repeats.
  const char* words;
};

constexpr int32_t kMax = INT32_MAX;
// A key the game starts writing needs an entry here too. Without one a read accepts any value of
// its kind, CheckStoredValues passes it by and DescribeLost has no words for it.
const KeyInfo kKeys[] = {
    {"coins", false, true, 0, kMax, "your coins"},
    {"playerName", false, false, 0, 0, "your name"},
    {"countryName", false, false, 0, 0, "your country"},
    {"displayImage", false, false, 0, 0, "your picture"},
    {"uploadId", false, false, 0, 0, "your picture"},
    {"savedDate", false, false, 0, 0, "your daily rewards"},
    {"savedAdDate", false, false, 0, 0, "your daily rewards"},
    {"savedSpinAdDate", false, false, 0, 0, "your daily rewards"},
    {"savedDailyBonusDate", false, false, 0, 0, "your daily rewards"},
    {"savedDailyBonusCoins", false, true, 0, kMax, "your daily rewards"},
    {"savedDailyBonusLocalDate", false, false, 0, 0, "your daily rewards"},
    {"extraSpinWaiting", false, false, 0, 0, "your daily rewards"},
    {"unseenSpinPrize", false, true, -1, 7, "your daily rewards"},
    {"adCoinsWaiting", false, true, 0, kMax, "your daily rewards"},
    {"displayAvatar", false, false, 0, 0, "your picture"},
    {"systemHour", false, true, -1, 23, "your daily rewards"},
    {"systemMinutes", false, true, -1, 59, "your daily rewards"},
    {"systemSeconds", false, true, -1, 59, "your daily rewards"},
    {"vsComputerWins0", false, true, 0, kMax, "your wins and losses"},
    {"vsComputerLoses", false, true, 0, kMax, "your wins and losses"},
    {"vsMultiplayerWins0", false, true, 0, kMax, "your wins and losses"},
    {"vsMultiplayerLoses0", false, true, 0, kMax, "your wins and losses"},
    {"vsComputerWinsSAL", false, true, 0, kMax, "your wins and losses"},
    {"vsComputerLosesSAL", false, true, 0, kMax, "your wins and losses"},
    {"vsMultiplayerWinsSAL", false, true, 0, kMax, "your wins and losses"},
    {"vsMultiplayerLosesSAL", false, true, 0, kMax, "your wins and losses"},
    {"velmoraSoundStatus", true, false, 0, 0, "your sound settings"},
    {"velmoraMusicStatus", true, false, 0, 0, "your sound settings"},
    {"velmoraComputerLevel", true, false, 0, 0, "your computer level"},
    {"velmoraLoginStatus", true, false, 0, 0, "your account"},
    {"velmoraUserName", true, false, 0, 0, "your account"},
    {"velmoraDisplayName", true, false, 0, 0, "your account"},
    {"velmoraAccountId", true, false, 0, 0, "your account"},
};

// A key missing from the table is still read: as the kind asked for, with any value.
const KeyInfo& Info(const char* suffix, bool integer) {
  // The `integer` argument matters only when no entry matches. A listed key comes back with its
  // own kind and range, so callers have to ask for it in that kind.
  for (const KeyInfo& k : kKeys)
    if (std::strcmp(k.suffix, suffix) == 0) return k;
  static const KeyInfo kAnyText{"", false, false, 0, 0, "some settings"};
  static const KeyInfo kAnyInt{"", false, true, INT32_MIN, INT32_MAX, "some settings"};
  return integer ? kAnyInt : kAnyText;
}

// "a", "a and b", "a, b and c", without repeats.
std::string JoinWords(const std::vector<std::string>& words) {
  // Repeats are dropped before joining, because the position of the last word decides where "and"
  // goes. The words keep the order in which they first appeared.
  std::vector<std::string> unique;
  for (const std::string& w : words)
    if (std::find(unique.begin(), unique.end(), w) == unique.end()) unique.push_back(w);
  std::string out;
  for (size_t i = 0; i < unique.size(); ++i) {
    // With three words, i = 1 adds ", " and i = 2, the last, adds " and ".
    if (i > 0) out += i + 1 == unique.size() ? " and " : ", ";
    out += unique[i];
  }
  return out;
}

void Tell(const std::vector<std::string>& words) {
  if (words.empty() || !gNoticeSink) return;
  gNoticeSink("Some saved data was not valid and reads as new: " + JoinWords(words) + ".");
}

// Whether the value under `key` is one the game could have written (or is missing).
bool Sound(const KeyInfo& info, const std::string& key) {
  if (!gPrefs->HasKey(key)) return true;
  // A text has no range to check, so being stored as a string is enough.
  if (!info.integer) return gPrefs->FindString(key).has_value();
  std::optional<int32_t> v = gPrefs->FindInt(key);
  return v && *v >= info.lo && *v <= info.hi;
}

// A value the game could never have written reads as missing; the player hears of it once.
void Report(const KeyInfo& info, const std::string& key) {
  // The sink is tested first so that a key is not marked as told while nobody listens.
  // insert().second is true only the first time a key goes in, which limits the notice to one for
  // each key.
  if (gNoticeSink && gReported.insert(key).second) Tell({info.words});
}

std::string Key(const std::string& prefix, const char* suffix) {
  return prefix + suffix;
}

// Gives `missing` for an absent key, for a value of another kind and for one out of range; only
// the last two are reported. The stored value is left as it is. A systemHour of 24 lies outside -1
// to 23, so it is reported and reads as -1.
int32_t ReadInt(const std::string& prefix, const char* suffix, int32_t missing) {
  if (!gPrefs) return missing;
  const KeyInfo& info = Info(suffix, true);
  const std::string key = Key(info.global ? kNoUser : prefix, suffix);
  if (!gPrefs->HasKey(key)) return missing;
  std::optional<int32_t> v = gPrefs->FindInt(key);
  if (v && *v >= info.lo && *v <= info.hi) return *v;
  Report(info, key);
  return missing;
}

std::optional<std::string> ReadOptionalText(const std::string& prefix, const char* suffix) {
  if (!gPrefs) return std::nullopt;
  const KeyInfo& info = Info(suffix, false);
  const std::string key = Key(info.global ? kNoUser : prefix, suffix);
  // Tested separately because FindString gives nothing for an absent key and for a wrong kind
  // alike, and only the second is worth a notice.
  if (!gPrefs->HasKey(key)) return std::nullopt;
  std::optional<std::string> v = gPrefs->FindString(key);
  if (!v) Report(info, key);
  return v;
}

std::string ReadText(const std::string& prefix, const char* suffix, const char* missing) {
  // The fallback covers absent and invalid values only; an empty text that was stored comes back
  // empty.
  return ReadOptionalText(prefix, suffix).value_or(std::string(missing));
}

// Reads without a has-key test: a missing key is the empty text.
std::string ReadPlainText(const char* key) {
  return ReadOptionalText(kNoUser, key).value_or(std::string());
}

// Writes are not held to the table's range. A value outside it is stored all the same and then
// reads as the default.
void WriteInt(const std::string& key, int32_t value) {
  if (gPrefs) gPrefs->SetInt(key, value);
}

void WriteText(const std::string& key, const std::string& value) {
  if (gPrefs) gPrefs->SetString(key, value);
}

// Read and write in one transaction, so no other write comes between them.
void AddOne(const std::string& prefix, const char* suffix) {
  Database::Transact([&] {
    // A damaged counter reads as 0 here, so counting resumes from 1.
    int32_t count = ReadInt(prefix, suffix, 0);
    if (count < INT32_MAX) ++count;  // a counter stops at the top rather than wrapping
    // The key is built with the prefix whatever the table says, so AddOne suits per-player
    // counters and not global keys.
    WriteInt(Key(prefix, suffix), count);
  });
}

}  // namespace

// Points to a string owned elsewhere, which must stay alive while it is the current user.
// GetPlayerDisplayImage treats null as no user.
const std::string* Database::currentUserId = &kNoUser;

// Switching stores also forgets which keys were reported, since the same key in another store may
// hold a different value and deserves its own notice.
void Database::Attach(IPreferencesStore* prefs, ICredentialStore* credentials) {
  gPrefs = prefs;
  gCredentials = credentials;
  gReported.clear();
  gTransactionDepth = 0;
}

void Database::SetNoticeSink(std::function<void(const std::string&)> sink) {
  gNoticeSink = std::move(sink);
}

// Runs the body inside one store transaction. A nested call joins the one already open, so
// functions that use Transact can be combined under an outer one. False without a store, and then
// the body has not run; for a nested call true says only that the body ran.
bool Database::Transact(const std::function<void()>& body) {
  if (!gPrefs) return false;
  if (gTransactionDepth > 0) {
    body();
    return true;
  }
  // Lowers the depth in a destructor, so a body that throws does not leave later calls believing
  // that a transaction is still open.
  struct Depth {
    Depth() { ++gTransactionDepth; }
    ~Depth() { --gTransactionDepth; }
  };
  return gPrefs->Transact([&] {
    Depth inside;
    body();
    return true;
  });
}

// Checks the whole table for one player and puts the findings into a single notice, where separate
// reads would send one for each key. With bad values under coins and systemHour the player reads
// "your coins and your daily rewards".
void Database::CheckStoredValues(const std::string& userUid) {
  if (!gPrefs) return;
  std::vector<std::string> words;
  for (const KeyInfo& info : kKeys) {
    const std::string key = Key(info.global ? kNoUser : userUid, info.suffix);
    if (Sound(info, key) || gReported.count(key)) continue;
    // Marked only when someone is listening, as in Report, so a later check can still tell the
    // player.
    if (gNoticeSink) gReported.insert(key);
    words.push_back(info.words);
  }
  Tell(words);
}

// Turns the names of lost keys and secrets into one sentence for the player. Keys that match no
// table entry add nothing, and `more` says that further losses could not be identified. The result
// starts with a space, so it can follow another sentence.
std::string Database::DescribeLost(const std::vector<std::string>& keys, const std::vector<std::string>& secrets,
                                   bool more) {
  std::vector<std::string> words;
  for (const std::string& key : keys)
    for (const KeyInfo& info : kKeys) {
      // Only the end of the key is compared, because a player's id of unknown length may stand in
      // front of the suffix.
      const size_t n = std::strlen(info.suffix);
      // The size test comes first, as key.size() - n would wrap around for a key shorter than the
      // suffix.
      if (key.size() >= n && key.compare(key.size() - n, n, info.suffix) == 0) {
        words.push_back(info.words);
        break;
      }
    }
  // The sealed secrets are the account's sign-in and its password; one whose name the damage
  // reached counts as the password.
  for (const std::string& key : secrets)
    words.push_back(key == kSessionKey ? "your sign-in (log in again)" : "your saved password");
  if (words.empty()) return more ? " Some of it could not be read." : " Nothing was lost.";
  return " Lost: " + JoinWords(words) + (more ? ", and some more that could not be read." : ".");
}

std::string Database::DayText(const LocalDateTime& moment) {
  return moment.DayText();
}

// --- Profile and coins ---

int32_t Database::GetPlayerCoins(const std::string& userUid) {
  // A player with no valid balance stored starts with 5000 coins; nothing is written until the
  // balance changes.
  return ReadInt(userUid, "coins", 5000);
}

void Database::SetPlayerCoins(const std::string& userUid, int32_t coins) {
  WriteInt(Key(userUid, "coins"), coins);
}

// Adds or, with a negative delta, takes away coins and returns the new balance. The result is held
// between 0 and INT32_MAX: 100 coins and a delta of -300 leave 0. Use SpendPlayerCoins where too
// small a balance must refuse the purchase.
int32_t Database::AddPlayerCoins(const std::string& userUid, int64_t delta) {
  // Remains the answer when the body does not run, as with no store attached.
  int32_t balance = GetPlayerCoins(userUid);
  Transact([&] {
    // Summed in 64 bits, since a large balance plus a bonus can pass INT32_MAX before the clamp
    // brings it back.
    const int64_t sum = static_cast<int64_t>(GetPlayerCoins(userUid)) + delta;
    balance = static_cast<int32_t>(std::clamp<int64_t>(sum, 0, INT32_MAX));
    SetPlayerCoins(userUid, balance);
  });
  return balance;
}

// Tests and deducts in one transaction, so the balance cannot change between the two. False, with
// nothing taken, when the coins fall short or there is no store. A new player's default of 5000
// counts: a price of 5000 succeeds and stores 0.
bool Database::SpendPlayerCoins(const std::string& userUid, int32_t price) {
  bool spent = false;
  Transact([&] {
    const int32_t coins = GetPlayerCoins(userUid);
    spent = coins >= price;
    if (spent) SetPlayerCoins(userUid, coins - price);
  });
  return spent;
}

std::string Database::GetPlayerDisplayName(const std::string& userUid) {
  return ReadText(userUid, "playerName", "Guest Player");
}

std::optional<std::string> Database::GetPlayerCountryName(const std::string& userUid) {
  return ReadOptionalText(userUid, "countryName");
}

void Database::setPlayerDataInLocalDatabase(const std::string& name, const std::optional<std::string>& country_name,
                                            int32_t coins, const std::string& userUid) {
  // The three values are written together, so they belong to the same profile.
  Transact([&] {
    WriteText(Key(userUid, "playerName"), name);
    // No country is stored as an empty text, so GetPlayerCountryName afterwards returns an empty
    // text and not nullopt. Nullopt is left for a player whose country was not saved.
    WriteText(Key(userUid, "countryName"), country_name.value_or(std::string()));
    WriteInt(Key(userUid, "coins"), coins);
  });
}

std::optional<std::string> Database::GetPlayerDisplayImagePath(const std::string& userUid) {
  return ReadOptionalText(userUid, "displayImage");
}

void Database::SetPlayerDisplayImagePath(const std::string& userUid, const std::string& path) {
  WriteText(Key(userUid, "displayImage"), path);
}

std::optional<Sprite> Database::GetPlayerDisplayImage(const Texture& texture) {
  const std::string& user = currentUserId ? *currentUserId : kNoUser;
  // The stored path serves only as a sign that the player has a picture; the image itself comes
  // from the texture passed in.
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

std::function<void(const std::vector<uint8_t>&)> Database::pictureUpload;

void Database::UploadDisplayImageInGameSpark(const std::vector<uint8_t>& bytes) {
  // Until a handler is assigned to pictureUpload, the bytes are simply dropped.
  if (pictureUpload) pictureUpload(bytes);
}

void Database::SetDsiplayImageUploadId(const std::string& userUid, const std::string& uploadId) {
  WriteText(Key(userUid, "uploadId"), uploadId);
}

std::string Database::GetDisplayImageUplaodId(const std::string& userUid) {
  return ReadText(userUid, "uploadId", "0");
}

Sprite Database::LoadCountryImage(const std::string& countryName) {
  // The name goes into the path unchanged, so it has to match the flag's file name.
  return Sprite::FromPath("Sprites/Flags/" + countryName);
}

// --- Reward bookkeeping ---

std::string Database::GetDate(const std::string& userUid) {
  // "0" stands for no day saved yet; the other reward dates below use it too.
  return ReadText(userUid, "savedDate", "0");
}
void Database::SetDate(const std::string& userUid, const std::string& date) {
  WriteText(Key(userUid, "savedDate"), date);
}
std::string Database::GetAdDate(const std::string& userUid) {
  return ReadText(userUid, "savedAdDate", "0");
}
void Database::SetAdDate(const std::string& userUid, const std::string& date) {
  WriteText(Key(userUid, "savedAdDate"), date);
}
std::string Database::GetSpinAdDate(const std::string& userUid) {
  return ReadText(userUid, "savedSpinAdDate", "0");
}
void Database::SetSpinAdDate(const std::string& userUid, const std::string& date) {
  WriteText(Key(userUid, "savedSpinAdDate"), date);
}
std::string Database::GetDailyBonusDate(const std::string& userUid) {
  return ReadText(userUid, "savedDailyBonusDate", "0");
}
void Database::SetDailyBonusDate(const std::string& userUid, const std::string& date) {
  WriteText(Key(userUid, "savedDailyBonusDate"), date);
}
int32_t Database::GetDailyBonusCoins(const std::string& userUid) {
  return ReadInt(userUid, "savedDailyBonusCoins", 0);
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
  // -1 means no time saved. It lies within the table's range for the three clock values, so a
  // stored -1 is accepted without a notice.
  return ReadInt(userID, "systemHour", -1);
}
int32_t Database::GetSystemMinutes(const std::string& userID) {
  return ReadInt(userID, "systemMinutes", -1);
}
int32_t Database::GetSystemSeconds(const std::string& userID) {
  return ReadInt(userID, "systemSeconds", -1);
}

// --- Win/loss counters. Three of the Ludo keys end in "0"; the computer-losses key does not. ---

void Database::setVsComputerWins(const std::string& userUid) {
  // The suffix must be the same here, in the getter and in kKeys. Changing it would leave players'
  // existing counts behind under the old key.
  AddOne(userUid, "vsComputerWins0");
}
int32_t Database::getVsComputerWins(const std::string& userUid) {
  return ReadInt(userUid, "vsComputerWins0", 0);
}
void Database::setVsComputerLoses(const std::string& userUid) {
  AddOne(userUid, "vsComputerLoses");
}
int32_t Database::getVsComputerLoses(const std::string& userUid) {
  return ReadInt(userUid, "vsComputerLoses", 0);
}
void Database::setVsMultiplayerWins(const std::string& userUid) {
  AddOne(userUid, "vsMultiplayerWins0");
}
int32_t Database::getVsMultiplayerWins(const std::string& userUid) {
  return ReadInt(userUid, "vsMultiplayerWins0", 0);
}
void Database::setVsMultiplayerLoses(const std::string& userUid) {
  AddOne(userUid, "vsMultiplayerLoses0");
}
int32_t Database::getVsMultiplayerLoses(const std::string& userUid) {
  return ReadInt(userUid, "vsMultiplayerLoses0", 0);
}
void Database::setVsComputerWinsSAL(const std::string& userUid) {
  AddOne(userUid, "vsComputerWinsSAL");
}
int32_t Database::getVsComputerWinsSAL(const std::string& userUid) {
  return ReadInt(userUid, "vsComputerWinsSAL", 0);
}
void Database::setVsComputerLosesSAL(const std::string& userUid) {
  AddOne(userUid, "vsComputerLosesSAL");
}
int32_t Database::getVsComputerLosesSAL(const std::string& userUid) {
  return ReadInt(userUid, "vsComputerLosesSAL", 0);
}
void Database::setVsMultiplayerWinsSAL(const std::string& userUid) {
  AddOne(userUid, "vsMultiplayerWinsSAL");
}
int32_t Database::getVsMultiplayerWinsSAL(const std::string& userUid) {
  return ReadInt(userUid, "vsMultiplayerWinsSAL", 0);
}
void Database::setVsMultiplayerLosesSAL(const std::string& userUid) {
  AddOne(userUid, "vsMultiplayerLosesSAL");
}
int32_t Database::getVsMultiplayerLosesSAL(const std::string& userUid) {
  return ReadInt(userUid, "vsMultiplayerLosesSAL", 0);
}

// --- Switches and account values ---

void Database::SetSoundStatus(const std::string& status) {
  // Written without a player's id to match the table's global mark; with one in front, the read
  // below would not find it.
  WriteText("velmoraSoundStatus", status);
}
std::string Database::GetSoundStatus() {
  return ReadText(kNoUser, "velmoraSoundStatus", "0");
}
void Database::SetMusicStatus(const std::string& status) {
  WriteText("velmoraMusicStatus", status);
}
std::string Database::GetMusicStatus() {
  return ReadText(kNoUser, "velmoraMusicStatus", "0");
}
void Database::SetComputerLevel(const std::string& level) {
  WriteText("velmoraComputerLevel", level);
}
std::string Database::GetComputerLevel() {
  const std::string level = ReadText(kNoUser, "velmoraComputerLevel", "Classic");
  // Any text other than "Expert" counts as "Classic", without a notice. The comparison is exact,
  // so "expert" gives "Classic" too.
  return level == "Expert" ? level : "Classic";
}
void Database::SetLoginStatus(const std::string& status) {
  WriteText("velmoraLoginStatus", status);
}
std::string Database::GetLoginStatus() {
  // An absent status reads as empty, so callers cannot tell it from an empty one that was saved.
  return ReadPlainText("velmoraLoginStatus");
}
void Database::SetUserName(const std::string& userName) {
  WriteText("velmoraUserName", userName);
}
std::string Database::GetUserName() {
  return ReadPlainText("velmoraUserName");
}
void Database::SetPassword(const std::string& password) {
  // Goes to the credential store instead of the preferences. With none attached the password is
  // dropped and reads back empty.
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

// --- The account's session ---

void Database::SetSessionToken(const std::string& token) {
  // Kept under a key of its own, so storing a new token leaves the saved password as it was.
  if (gCredentials) gCredentials->Store(kSessionKey, token);
}
std::string Database::GetSessionToken() {
  return gCredentials ? gCredentials->Load(kSessionKey) : std::string();
}
void Database::SetAccountId(const std::string& id) {
  WriteText("velmoraAccountId", id);
}
std::string Database::GetAccountId() {
  // The id is an ordinary global preference, so unlike the token it is read through the table and
  // can be reported as invalid.
  return ReadPlainText("velmoraAccountId");
}

}  // namespace velmora

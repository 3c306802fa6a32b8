#pragma once
// The player's data on this device: coins, profile, win/loss counters, reward dates and the
// sound and music switches. Every operation reads or writes one value of the preferences
// store at the moment it is called; nothing is cached. Per-user keys are the caller's
// prefix (`userUid`, in practice `Register::userId`) followed by a fixed suffix.
//
// A read of a missing key yields the fixed value listed with each operation; the presence of
// the key decides, not its content (a stored 0 coins reads as 0). The password never goes to
// the preferences store: it is handed to the credential store under "velmoraPassword".
//
// A stored value the game could never have written (coins as text, a real number, NULL, a
// blob, beyond 32 bits, out of its range) reads as missing, and the player is told once.
// A result of several keys is written through Transact, so it is kept whole or not at all.
//
// Until Attach is called (and after Attach(nullptr, nullptr)) reads yield the missing-key
// values and writes do nothing. All operations run on the main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/sprite.h"

namespace velmora {

class Database {
 public:
  Database() = delete;

  // Set once by main (and by tests) before any scene runs. Forgets which values were reported.
  static void Attach(IPreferencesStore* prefs, ICredentialStore* credentials);

  // Where sentences for the player go (the short notice on screen); none: they are dropped.
  static void SetNoticeSink(std::function<void(const std::string&)> sink);

  // Runs `body` as one transaction of the store: every set in it is kept, or none. Reads in
  // it see its own sets. Calls nest: an inner call joins the outer transaction. Returns
  // whether the sets were kept. The body may run twice (see IPreferencesStore::Transact).
  static bool Transact(const std::function<void()>& body);

  // Looks at every value the game keeps under `userUid` and the global keys, and tells the
  // player once, in one sentence, about those it could never have written. Called at start.
  static void CheckStoredValues(const std::string& userUid);

  // Player words for values of a damaged store that were lost: " Lost: your coins and your
  // saved password." (credential keys in `secrets`); `more` when part could not be read at all.
  static std::string DescribeLost(const std::vector<std::string>& keys, const std::vector<std::string>& secrets,
                                  bool more);

  // The key prefix of the current user, read by GetPlayerDisplayImage. Points at an empty
  // text until the onboarding scene points it at `Register::userId`; null counts as empty.
  static const std::string* currentUserId;

  // The day text of a moment: its local date as "YYYY-MM-DD".
  static std::string DayText(const LocalDateTime& moment);

  // --- Profile and coins ---
  static int32_t GetPlayerCoins(const std::string& userUid);  // 5000 when missing
  static void SetPlayerCoins(const std::string& userUid, int32_t coins);
  // Adds `delta` to the balance in one read-modify-write transaction; the balance stays
  // within 0 and the largest a 32-bit balance holds. Returns the new balance.
  static int32_t AddPlayerCoins(const std::string& userUid, int64_t delta);
  // Takes `price` from the balance in one transaction when the balance covers it; returns
  // whether it did (nothing changes otherwise).
  static bool SpendPlayerCoins(const std::string& userUid, int32_t price);
  static std::string GetPlayerDisplayName(const std::string& userUid);  // "Guest Player" when missing
  static std::optional<std::string> GetPlayerCountryName(const std::string& userUid);
  // Writes "playerName", then "countryName" (the empty text for no country), then "coins",
  // in one transaction. The prefix comes last here.
  static void setPlayerDataInLocalDatabase(const std::string& name, const std::optional<std::string>& country_name,
                                           int32_t coins, const std::string& userUid);
  static std::optional<std::string> GetPlayerDisplayImagePath(const std::string& userUid);
  static void SetPlayerDisplayImagePath(const std::string& userUid, const std::string& path);
  // When the current user has a "displayImage" value: the whole of `texture`, pivot at its
  // centre, 100 pixels per unit. No value otherwise, and none for a texture that is not there.
  static std::optional<Sprite> GetPlayerDisplayImage(const Texture& texture);
  // Hands the JPEG of a new profile picture to `pictureUpload` (the game service's account of
  // a signed-in player); keeps nothing itself.
  static void UploadDisplayImageInGameSpark(const std::vector<uint8_t>& bytes);
  // Where UploadDisplayImageInGameSpark sends; set with the scenes, none: nowhere.
  static std::function<void(const std::vector<uint8_t>&)> pictureUpload;
  static void SetDsiplayImageUploadId(const std::string& userUid, const std::string& uploadId);
  static std::string GetDisplayImageUplaodId(const std::string& userUid);  // "0" when missing
  // The packaged flag picture "Sprites/Flags/<countryName>".
  static Sprite LoadCountryImage(const std::string& countryName);

  // --- Reward bookkeeping; the dates read "0" when missing ---
  static std::string GetDate(const std::string& userUid);
  static void SetDate(const std::string& userUid, const std::string& date);
  static std::string GetAdDate(const std::string& userUid);
  static void SetAdDate(const std::string& userUid, const std::string& date);
  static std::string GetSpinAdDate(const std::string& userUid);
  static void SetSpinAdDate(const std::string& userUid, const std::string& date);
  static std::string GetDailyBonusDate(const std::string& userUid);
  static void SetDailyBonusDate(const std::string& userUid, const std::string& date);
  static int32_t GetDailyBonusCoins(const std::string& userUid);  // 0 when missing
  static void SetDailyBonusCoins(const std::string& userUid, int32_t coins);
  static void SetSystemHour(const std::string& userID, int32_t hour);
  static void SetSystemMinutes(const std::string& userID, int32_t minutes);
  static void SetSystemSeconds(const std::string& userID, int32_t seconds);
  static int32_t GetSystemHour(const std::string& userID);  // -1 when missing
  static int32_t GetSystemMinutes(const std::string& userID);
  static int32_t GetSystemSeconds(const std::string& userID);

  // --- Win/loss counters: "set" adds one (read and write in one transaction), "get" reads (0 when missing) ---
  static void setVsComputerWins(const std::string& userUid);
  static int32_t getVsComputerWins(const std::string& userUid);
  static void setVsComputerLoses(const std::string& userUid);
  static int32_t getVsComputerLoses(const std::string& userUid);
  static void setVsMultiplayerWins(const std::string& userUid);
  static int32_t getVsMultiplayerWins(const std::string& userUid);
  static void setVsMultiplayerLoses(const std::string& userUid);
  static int32_t getVsMultiplayerLoses(const std::string& userUid);
  static void setVsComputerWinsSAL(const std::string& userUid);
  static int32_t getVsComputerWinsSAL(const std::string& userUid);
  static void setVsComputerLosesSAL(const std::string& userUid);
  static int32_t getVsComputerLosesSAL(const std::string& userUid);
  static void setVsMultiplayerWinsSAL(const std::string& userUid);
  static int32_t getVsMultiplayerWinsSAL(const std::string& userUid);
  static void setVsMultiplayerLosesSAL(const std::string& userUid);
  static int32_t getVsMultiplayerLosesSAL(const std::string& userUid);

  // --- Switches and account values (global keys) ---
  static void SetSoundStatus(const std::string& status);
  static std::string GetSoundStatus();  // "0" when never written
  static void SetMusicStatus(const std::string& status);
  static std::string GetMusicStatus();  // "0" when never written
  // The level of the computer opponent in Ludo: "Classic" or "Expert"; "Classic" when never
  // written or when the stored text is neither.
  static void SetComputerLevel(const std::string& level);
  static std::string GetComputerLevel();
  // These four read without a has-key test: the empty text when missing.
  static void SetLoginStatus(const std::string& status);
  static std::string GetLoginStatus();
  static void SetUserName(const std::string& userName);
  static std::string GetUserName();
  static void SetPassword(const std::string& password);  // to the credential store only
  static std::string GetPassword();
  static void SetDisplayName(const std::string& displayName);
  static std::string GetDisplayName();

  // --- The account's session (global keys) ---
  // The session token of the signed-in account, kept in the credential store only ("velmoraSession");
  // the empty text for none.
  static void SetSessionToken(const std::string& token);
  static std::string GetSessionToken();
  // The signed-in account's id ("velmoraAccountId"), which is the per-user key prefix while it
  // is signed in; the empty text for none.
  static void SetAccountId(const std::string& id);
  static std::string GetAccountId();
};

}  // namespace velmora

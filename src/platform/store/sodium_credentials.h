#pragma once
// Secrets sealed with libsodium's secretbox (XSalsa20-Poly1305) under a random key made
// once per install and kept in its own file, readable by the user only (mode 0600). The
// sealed values (nonce followed by the box, in Base64) live in the `credentials` table of
// the preferences file, never in the preferences table and never in clear.
//
// Whoever can read the key file as this user can open the secrets; the scheme keeps the
// password out of the data file, its copies and backups that do not carry the key.
#include <sodium.h>

#include <array>
#include <filesystem>
#include <string>

#include "platform/preferences.h"
#include "platform/store/sqlite_preferences.h"

namespace velmora {

class SodiumCredentialStore : public ICredentialStore {
 public:
  // Uses <dataDir>/credential.key, creating it when missing. A key file with wider
  // permissions than 0600 is tightened; one that is not a regular file of this user or not
  // a key is kept aside as "credential.key.invalid-..." and replaced. When no key file
  // can be made, the key lives for this run only (what is sealed now is unreadable later).
  SodiumCredentialStore(SqlitePreferencesStore& store, const std::filesystem::path& dataDir);
  ~SodiumCredentialStore() override;
  SodiumCredentialStore(const SodiumCredentialStore&) = delete;
  SodiumCredentialStore& operator=(const SodiumCredentialStore&) = delete;

  // Does nothing when the secret cannot be sealed or written (see lastError()).
  void Store(const std::string& key, const std::string& secret) override;
  // The empty text when nothing is stored under `key` or the stored value does not open
  // (damaged, not Base64, sealed under another key or for another name).
  std::string Load(const std::string& key) const override;

  // A check for the preferences store that tells whether a sealed value opens with the key
  // in <dataDir>/credential.key; empty when there is no usable key file (nothing is made).
  static SealedCheck CheckerFor(const std::filesystem::path& dataDir);

  // One sentence for the player when secrets were stored but their key could not be read
  // (missing, empty, the wrong size, not a file of this user): they must be typed again.
  const std::string& notice() const { return notice_; }

  // Whether the key is kept in its file (false: it lives for this run only).
  bool keyPersistent() const { return keyPersistent_; }
  const std::filesystem::path& keyFile() const { return keyFile_; }
  const std::string& lastError() const { return lastError_; }

 private:
  bool LoadOrCreateKey();

  SqlitePreferencesStore& store_;
  std::filesystem::path keyFile_;
  std::array<unsigned char, crypto_secretbox_KEYBYTES> key_{};
  bool ready_ = false;
  bool keyPersistent_ = false;
  mutable std::string lastError_;
  std::string notice_;
};

}  // namespace velmora

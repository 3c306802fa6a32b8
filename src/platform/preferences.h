#pragma once
// Key-value preferences kept across runs, and protected storage for secrets.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

// Texts and 32-bit integers under text keys. Every set is durable when it returns.
class IPreferencesStore {
 public:
  virtual ~IPreferencesStore() = default;
  virtual void SetString(const std::string& key, const std::string& value) = 0;
  virtual void SetInt(const std::string& key, int32_t value) = 0;
  // A missing key reads as the empty text / 0; callers that care test HasKey first.
  virtual std::string GetString(const std::string& key) const = 0;
  virtual int32_t GetInt(const std::string& key) const = 0;
  virtual bool HasKey(const std::string& key) const = 0;
  // The value only when the key holds one of that kind (for FindInt: a 32-bit integer);
  // no value when the key is missing or holds anything else.
  virtual std::optional<std::string> FindString(const std::string& key) const = 0;
  virtual std::optional<int32_t> FindInt(const std::string& key) const = 0;
  // Runs `body` as one transaction: the gets it makes see its own sets, and its sets are
  // kept together when it returns true and the commit succeeds, or not at all. Returns
  // whether the sets were kept. Used for results made of several keys (a prize and its win
  // counter, a reward and its date) and for read-modify-write of a counter or the balance.
  // `body` must not call Transact again.
  virtual bool Transact(const std::function<bool()>& body) = 0;
};

// Secrets (the account password). Never written anywhere in clear.
class ICredentialStore {
 public:
  virtual ~ICredentialStore() = default;
  virtual void Store(const std::string& key, const std::string& secret) = 0;
  // Empty text when nothing is stored or the stored value cannot be opened.
  virtual std::string Load(const std::string& key) const = 0;
};

}  // namespace velmora

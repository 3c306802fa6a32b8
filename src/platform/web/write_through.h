#pragma once
// The saved data in a web page: the SQLite file lives in the page's memory and is copied to
// the browser's own storage (IndexedDB) after every set, so it survives a reload, a closed
// tab and a browser restart. The page mounts that storage over the data folder before the
// game starts (web/velmora-pre.js).
#include <emscripten.h>

#include "platform/preferences.h"

namespace velmora {

// Asks the page to copy the saved-data folder to the browser's storage. The copy runs
// after this frame; one asked for while another runs follows it.
inline void PersistSavedData() {
  EM_ASM({
    if (Module.velmoraPersist) Module.velmoraPersist();
  });
}

// Forwards to the real store and has every kept set copied out; the sets inside a
// transaction are copied once, when it ends. (A new kind of set on the store interface
// needs its copy here too.)
class WriteThroughPreferences : public IPreferencesStore {
 public:
  explicit WriteThroughPreferences(IPreferencesStore& inner) : inner_(inner) {}
  void SetString(const std::string& key, const std::string& value) override {
    inner_.SetString(key, value);
    Persist();
  }
  void SetInt(const std::string& key, int32_t value) override {
    inner_.SetInt(key, value);
    Persist();
  }
  std::string GetString(const std::string& key) const override { return inner_.GetString(key); }
  int32_t GetInt(const std::string& key) const override { return inner_.GetInt(key); }
  bool HasKey(const std::string& key) const override { return inner_.HasKey(key); }
  std::optional<std::string> FindString(const std::string& key) const override { return inner_.FindString(key); }
  std::optional<int32_t> FindInt(const std::string& key) const override { return inner_.FindInt(key); }
  bool Transact(const std::function<bool()>& body) override {
    ++depth_;
    bool kept = inner_.Transact(body);
    --depth_;
    if (kept) Persist();
    return kept;
  }

 private:
  void Persist() {
    if (depth_ == 0) PersistSavedData();
  }
  IPreferencesStore& inner_;
  int depth_ = 0;
};

class WriteThroughCredentials : public ICredentialStore {
 public:
  explicit WriteThroughCredentials(ICredentialStore& inner) : inner_(inner) {}
  void Store(const std::string& key, const std::string& secret) override {
    inner_.Store(key, secret);
    PersistSavedData();
  }
  std::string Load(const std::string& key) const override { return inner_.Load(key); }

 private:
  ICredentialStore& inner_;
};

}  // namespace velmora

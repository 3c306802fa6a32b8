#pragma once
// The preferences store kept in one SQLite file.
//
// Every set is its own transaction, committed before the call returns (WAL journal,
// synchronous=FULL: the log is flushed to the disk at each commit), so a crash or a power
// cut loses at most the write in progress and never leaves a damaged file behind.
//
// A key holds either a text or an integer; a set of either kind replaces whatever the key
// held before. Reading the other kind yields the empty text / 0 (GetInt of a text key is 0,
// GetString of an integer key is ""), while HasKey is true for both kinds.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/preferences.h"

namespace velmora {

// What Open had to do to give the game a working store.
struct StoreOpenReport {
  // The player must be told something (`notice`): the saved data was unreadable and kept
  // aside, or nothing can be saved in this session.
  bool recovered = false;
  // One sentence for the player, empty when all went well.
  std::string notice;
  // Where the unreadable file now lives; empty when nothing was moved.
  std::string movedAsidePath;
  // The store lives in memory only: nothing written in this session is kept.
  bool inMemory = false;
};

class SqlitePreferencesStore : public IPreferencesStore {
 public:
  // Opens (or creates) the store in `file`, creating its folder when needed. A file that
  // cannot be opened or read as a store is renamed "<name>.corrupt-YYYYMMDD-HHMMSS" (with
  // "-2", "-3", ... when taken), together with its -wal/-shm/-journal files, and a fresh
  // store takes its place. When no store can be created on disk at all, the store lives in
  // memory. Never returns null; `report` (may be null) says what happened.
  static std::unique_ptr<SqlitePreferencesStore> Open(const std::filesystem::path& file, StoreOpenReport* report);
  // A store that lives in memory only.
  static std::unique_ptr<SqlitePreferencesStore> OpenInMemory();

  ~SqlitePreferencesStore() override;
  SqlitePreferencesStore(const SqlitePreferencesStore&) = delete;
  SqlitePreferencesStore& operator=(const SqlitePreferencesStore&) = delete;

  // A set that cannot be written (disk full, I/O error) leaves the store as it was and
  // reports through lastError(); a get that cannot read yields the empty text / 0 / false.
  void SetString(const std::string& key, const std::string& value) override;
  void SetInt(const std::string& key, int32_t value) override;
  std::string GetString(const std::string& key) const override;
  int32_t GetInt(const std::string& key) const override;
  bool HasKey(const std::string& key) const override;
  // One BEGIN IMMEDIATE ... COMMIT around the body; a set that fails inside it, a body that
  // returns false or a failed commit roll the whole transaction back.
  bool Transact(const std::function<bool()>& body) override;

  // All keys of the preferences table, sorted.
  std::vector<std::string> Keys() const;

  // The sealed secrets of the credential store live in their own table of the same file.
  // The value is opaque text; the preferences calls never see it.
  bool SetCredential(const std::string& key, const std::string& sealed);
  std::optional<std::string> GetCredential(const std::string& key) const;

  // Outcome of the latest call: empty when it worked, otherwise what went wrong.
  const std::string& lastError() const { return lastError_; }
  bool inMemory() const { return inMemory_; }
  // The file in use; empty for a store in memory.
  const std::filesystem::path& file() const { return file_; }
  // The connection, for maintenance and tests. Null only when SQLite could not start at all.
  sqlite3* handle() const { return db_; }

 private:
  struct Statements;
  SqlitePreferencesStore(sqlite3* db, std::filesystem::path file, bool inMemory);
  bool Prepare(std::string* error);
  bool Run(sqlite3_stmt* stmt) const;  // steps a write to its end and resets it
  void Fail(const char* what) const;

  sqlite3* db_ = nullptr;
  std::filesystem::path file_;
  bool inMemory_ = false;
  std::unique_ptr<Statements> st_;
  mutable std::string lastError_;
  bool inTransaction_ = false;
  mutable bool transactionFailed_ = false;
};

}  // namespace velmora

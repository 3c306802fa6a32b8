#pragma once
// The preferences store kept in one SQLite file.
//
// Every set is its own transaction, committed before the call returns (WAL journal,
// synchronous=FULL: the log is flushed to the disk at each commit), so a crash or a power
// cut loses at most the write in progress and never leaves a damaged file behind.
//
// When the file cannot take a write (the disk is full, the file or its folder is read-only,
// an I/O error), nothing is lost: the store carries on from a copy in memory of what it
// holds, keeps every later set there and writes those values to the file as soon as it
// takes them again. It says so once through its save listener each time saving stops.
//
// A key holds either a text or an integer; a set of either kind replaces whatever the key
// held before. Reading the other kind yields the empty text / 0 (GetInt of a text key is 0,
// GetString of an integer key is ""), while HasKey is true for both kinds.
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/preferences.h"

namespace velmora {

// What Open had to do to give the game a working store.
struct StoreOpenReport {
  // The player must be told something (`notice`): the saved data was damaged and kept
  // aside, or what is played now cannot be saved for the moment.
  bool recovered = false;
  // One sentence for the player, empty when all went well.
  std::string notice;
  // Where the damaged file now lives; empty when nothing was moved.
  std::string movedAsidePath;
  // The store runs from memory: what is set waits there until the file takes it.
  bool inMemory = false;
  // A damaged file's values that did not read back or did not pass their checks, and so
  // were not carried into the new store (preferences keys and credential keys).
  std::vector<std::string> lostKeys;
  std::vector<std::string> lostSecrets;
  // Part of the damaged file could not be read at all: there may be more lost values.
  bool lostUnknown = false;
  // How many values of the damaged file were carried into the new store.
  int carried = 0;
};

// Tells whether a sealed credential value opens (the store cannot open it itself).
using SealedCheck = std::function<bool(const std::string& key, const std::string& sealed)>;

// Why the store cannot write to its file right now.
enum class SaveProblem { kNone, kDiskFull, kNoPermission, kFailed };

class SqlitePreferencesStore : public IPreferencesStore {
 public:
  // Opens (or creates) the store in `file`, creating its folder when needed.
  //
  // A file that is damaged (not a store, cut short, failing SQLite's check, or holding a
  // sealed value that `sealedCheck` does not open) is renamed
  // "<name>.corrupt-YYYYMMDD-HHMMSS" (with "-2", "-3", ... when taken), together with its
  // -wal/-shm/-journal files; a fresh store takes its place and every value of the damaged
  // file that still reads and checks is carried into it (`report` lists what was not).
  //
  // A sound file that cannot be written (disk full, read-only) is never moved: its values
  // are read into memory and the store writes them back when it can. When nothing can be
  // read or created on disk at all, the store starts empty in memory. Never returns null;
  // `report` (may be null) says what happened.
  static std::unique_ptr<SqlitePreferencesStore> Open(const std::filesystem::path& file, StoreOpenReport* report,
                                                      SealedCheck sealedCheck = {});
  // A store that lives in memory only.
  static std::unique_ptr<SqlitePreferencesStore> OpenInMemory();

  // Makes a last attempt to write what waits in memory.
  ~SqlitePreferencesStore() override;
  SqlitePreferencesStore(const SqlitePreferencesStore&) = delete;
  SqlitePreferencesStore& operator=(const SqlitePreferencesStore&) = delete;

  // A set the file cannot take is kept in memory (see above); lastError() says why. A get
  // that cannot read yields the empty text / 0 / false.
  void SetString(const std::string& key, const std::string& value) override;
  void SetInt(const std::string& key, int32_t value) override;
  std::string GetString(const std::string& key) const override;
  int32_t GetInt(const std::string& key) const override;
  bool HasKey(const std::string& key) const override;
  std::optional<std::string> FindString(const std::string& key) const override;
  std::optional<int32_t> FindInt(const std::string& key) const override;
  // One BEGIN IMMEDIATE ... COMMIT around the body; a body that returns false rolls the
  // whole transaction back. When the file fails under the transaction (a set or the commit),
  // the store moves to memory and runs the body once more there, so it can run twice.
  bool Transact(const std::function<bool()>& body) override;

  // All keys of the preferences table, sorted.
  std::vector<std::string> Keys() const;

  // The sealed secrets of the credential store live in their own table of the same file.
  // The value is opaque text; the preferences calls never see it.
  bool SetCredential(const std::string& key, const std::string& sealed);
  std::optional<std::string> GetCredential(const std::string& key) const;
  // Whether any sealed secret is stored.
  bool HasCredentials() const;

  // --- Saving ---
  // False while the values set in this session wait in memory for the file.
  bool saving() const { return !inMemory_; }
  SaveProblem saveProblem() const { return problem_; }
  // One sentence for the player on why saving stopped; empty while saving.
  std::string saveNotice() const;
  // Called with saveNotice() when saving stops and with the empty text when it works again.
  void SetSaveListener(std::function<void(const std::string&)> listener) { listener_ = std::move(listener); }
  // Writes what waits in memory when the file takes it now; true when nothing waits. Sets
  // and transactions try this by themselves, at most once every two seconds.
  bool RetryWrites();
  // How many keys wait in memory for the file.
  size_t pendingWrites() const { return dirtyPrefs_.size() + dirtyCredentials_.size(); }

  // Outcome of the latest call: empty when it worked, otherwise what went wrong.
  const std::string& lastError() const { return lastError_; }
  bool inMemory() const { return inMemory_; }
  // The file the store belongs to; empty for a store in memory only.
  const std::filesystem::path& file() const { return file_; }
  // The connection, for maintenance and tests. Null only when SQLite could not start at all.
  sqlite3* handle() const { return db_; }

 private:
  struct Statements;
  SqlitePreferencesStore(sqlite3* db, std::filesystem::path file, bool inMemory);
  bool Prepare(std::string* error);
  // Runs a prepared write; a file that fails it sends the store to memory, where it runs again.
  bool Write(int which, const std::string& key, const std::string* text, int32_t number);
  bool Step(sqlite3_stmt* stmt) const;  // steps a write to its end and resets it
  void Fail(const char* what) const;
  // Leaves the file for a copy of it in memory after the file failed with `rc`.
  void Detach(int rc, int systemErrno);
  void MarkDirty(bool credential, const std::string& key);
  void MaybeRetry();

  sqlite3* db_ = nullptr;
  std::filesystem::path file_;
  bool inMemory_ = false;
  std::unique_ptr<Statements> st_;
  mutable std::string lastError_;
  bool inTransaction_ = false;
  mutable bool transactionFailed_ = false;
  bool transactionFileFailed_ = false;
  int fileFailCode_ = 0, fileFailErrno_ = 0;

  // Saving from memory.
  SaveProblem problem_ = SaveProblem::kNone;
  std::string problemPath_;
  bool canRetry_ = false;      // there is a file to go back to
  bool rewriteAll_ = false;    // the file may lack values the memory copy holds
  std::set<std::string> dirtyPrefs_, dirtyCredentials_;
  std::vector<std::pair<bool, std::string>> transactionKeys_;
  std::chrono::steady_clock::time_point lastRetry_{};
  std::function<void(const std::string&)> listener_;
  SealedCheck sealedCheck_;
};

}  // namespace velmora

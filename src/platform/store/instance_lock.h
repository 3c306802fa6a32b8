#pragma once
// One running copy of the game per data folder. The lock is an advisory lock on a small
// file in the folder, held for as long as the process lives and released by the system
// when it ends, however it ends.
#include <filesystem>
#include <string>

namespace velmora {

class DataFolderLock {
 public:
  enum class Result { kHeld, kTaken, kUnavailable };

  // Tries to take the lock of `dataDir` (creating the folder when needed). kTaken: another
  // running copy holds it. kUnavailable: no lock can be taken here (the folder cannot be
  // made, or locks are not supported); the game runs on unguarded.
  Result Acquire(const std::filesystem::path& dataDir);
  ~DataFolderLock();
  DataFolderLock() = default;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // What went wrong when Acquire did not return kHeld.
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

// The sentence a second copy prints before it leaves.
inline const char* kAlreadyRunningMessage = "Velmora is already running with this data folder";

}  // namespace velmora

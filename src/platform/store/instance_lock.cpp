#include "platform/store/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace velmora {

namespace fs = std::filesystem;

namespace {

// The one place that takes a process-wide lock: flock on POSIX systems. Returns 0, or
// EWOULDBLOCK when another process holds it, or another errno value.
int TryLockFile(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
}

}  // namespace

DataFolderLock::Result DataFolderLock::Acquire(const fs::path& dataDir) {
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  const fs::path file = dataDir / "velmora.lock";
  // Opening an existing file changes nothing in it; a copy that finds the lock taken leaves
  // the folder exactly as it was.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error_ = file.string() + ": " + std::strerror(errno);
    return Result::kUnavailable;
  }
  int err = TryLockFile(fd);
  if (err == 0) {
    fd_ = fd;
    return Result::kHeld;
  }
  ::close(fd);
  if (err == EWOULDBLOCK) {
    error_ = kAlreadyRunningMessage;
    return Result::kTaken;
  }
  error_ = file.string() + ": " + std::strerror(err);
  return Result::kUnavailable;
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace velmora

/*
 * Moves a file to a free, time-stamped name beside it and takes its companions along. KeepAside
 * looks for a name that is free for the whole group, lets RenameNoReplace do each move and flushes
 * the folder last. RenameNoReplace goes from an atomic rename to a hard link to a checked rename,
 * as far down as the file system forces it.
 */
#include "platform/store/keep_aside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace velmora {

namespace fs = std::filesystem;

namespace {

bool PathTaken(const fs::path& p) {
  struct stat st;
  // Unknown (say, a folder we may not search) counts as there: nothing gets replaced by mistake.
  return ::lstat(p.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

fs::path WithSuffix(const fs::path& p, const std::string& suffix) {
  fs::path out = p;
  out += suffix;
  return out;
}

std::string Stamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  // tm_year counts from 1900 and tm_mon from 0, so 99 and 0 print as "199901".
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace

int RenameNoReplace(const fs::path& from, const fs::path& to) {
#ifdef __EMSCRIPTEN__
  int err = ENOSYS;  // the browser's file system has no renameat2
#else
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
#endif
  // Only these three errors mean the call is unsupported; others, such as EEXIST, are the caller's
  // answer.
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
  // The file system cannot rename without replacing: a hard link fails on an existing name.
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) == 0) return 0;
    // Saved before the new name is removed again, because that call may change errno.
    err = errno;
    ::unlink(to.c_str());
    return err;
  }
  err = errno;
  if (err == EEXIST) return EEXIST;
  if (err != EPERM && err != EOPNOTSUPP && err != EXDEV && err != EMLINK) return err;
  // No hard links either: check, then rename. Only another process racing us could slip in between.
  if (PathTaken(to)) return EEXIST;
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  return errno;
}

KeptAside KeepAside(const fs::path& file, const std::string& tag, const std::vector<std::string>& companionSuffixes) {
  KeptAside out;
  const std::string base = file.filename().string() + "." + tag + "-" + Stamp();
  // The stamp stays fixed, so only the counter tells candidates apart: no ending for 1, then "-2"
  // up to "-1000".
  for (int n = 1; n <= 1000 && !out.moved; ++n) {
    fs::path candidate = file.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
    bool taken = PathTaken(candidate);
    for (const std::string& s : companionSuffixes) taken = taken || PathTaken(WithSuffix(candidate, s));
    if (taken) continue;
    int err = RenameNoReplace(file, candidate);
    // The name was taken after the check above, so the next one is tried.
    if (err == EEXIST) continue;
    if (err != 0) {
      out.error = "cannot rename " + file.string() + ": " + std::strerror(err);
      return out;
    }
    out.moved = true;
    out.path = candidate;
  }
  if (!out.moved) {
    out.error = "no free name to keep " + file.string() + " aside";
    return out;
  }
  out.complete = true;
  for (const std::string& s : companionSuffixes) {
    fs::path from = WithSuffix(file, s);
    if (!PathTaken(from)) continue;
    int err = RenameNoReplace(from, WithSuffix(out.path, s));
    if (err != 0) {
      // A companion that fails does not stop the rest; `error` then tells of the last failure.
      out.complete = false;
      out.error = "cannot rename " + from.string() + ": " + std::strerror(err);
    }
  }
  SyncDirectory(file.parent_path());
  return out;
}

void SyncDirectory(const fs::path& dir) {
  // A bare file name has an empty parent path, which stands for the current folder.
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace velmora

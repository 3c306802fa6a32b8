/*
 * Turns a SessionFile into text and back: a header line, a "run" line, then one user and session
 * pair per line. The writer fills a temporary file beside the target and renames it into place, so
 * a failed write leaves the previous sessions as they were.
 */
#include "tools/load/sessions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace velmora::load {
namespace {

constexpr const char* kHeader = "velmora-load sessions 1";

}  // namespace

std::string ReadSessions(const std::string& path, SessionFile& out) {
  out = {};
  std::ifstream in(path);
  if (!in) return errno == ENOENT ? std::string() : path + ": " + std::strerror(errno);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return path + " is not a file of velmora-load sessions";
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    // Lines with fewer than two words are skipped, so an empty run name, written as "run" with
    // nothing after it, reads back as empty.
    if (!(words >> key >> value)) continue;
    if (key == "run") {
      out.run = value;
    } else {
      out.sessions[key] = value;
    }
  }
  return {};
}

std::string WriteSessions(const std::string& path, const SessionFile& file) {
  std::string text = std::string(kHeader) + "\nrun " + file.run + "\n";
  for (const auto& [user, session] : file.sessions) text += user + " " + session + "\n";
  std::string temp = path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return temp + ": " + std::strerror(errno);
  ::fchmod(fd, 0600);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      std::string e = temp + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return e;
    }
    done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd) != 0 || ::close(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::string e = path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return e;
  }
  return {};
}

}  // namespace velmora::load

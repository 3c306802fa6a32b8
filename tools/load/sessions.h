#pragma once
// The bots' sessions kept in a file between runs, so that a later run of the same bots
// resumes them instead of registering (and hashing a password) again. The file is the
// bots' credentials: it is written readable by its owner only.
#include <map>
#include <string>

namespace velmora::load {

struct SessionFile {
  std::string run;                              // the run name the bots' user names carry
  std::map<std::string, std::string> sessions;  // user name -> session
};

// A missing file reads as empty. Returns a message on failure.
std::string ReadSessions(const std::string& path, SessionFile& out);
std::string WriteSessions(const std::string& path, const SessionFile& file);

}  // namespace velmora::load

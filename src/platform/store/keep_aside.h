#pragma once
// Moving a damaged file out of the way without ever overwriting anything.
#include <filesystem>
#include <string>
#include <vector>

namespace velmora {

// Renames `from` to `to` only when `to` does not exist. Returns 0 or an errno value
// (EEXIST when `to` is taken).
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

struct KeptAside {
  bool moved = false;     // `file` itself was renamed to `path`
  bool complete = false;  // ... and so was every companion that existed
  std::filesystem::path path;
  std::string error;  // what went wrong when !complete
};

// Renames `file` to "<name>.<tag>-YYYYMMDD-HHMMSS" in the same folder (local time), adding
// "-2", "-3", ... when that name or one of its companions is taken. Each companion
// "<file><suffix>" that exists follows it as "<new name><suffix>", so a database stays
// together with its journal files. Existing files are never replaced.
KeptAside KeepAside(const std::filesystem::path& file, const std::string& tag,
                    const std::vector<std::string>& companionSuffixes);

// Makes the renames and creations inside `dir` durable. Best effort.
void SyncDirectory(const std::filesystem::path& dir);

}  // namespace velmora

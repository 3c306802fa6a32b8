#pragma once
// The desktop command line of the app.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct CommandLine {
  bool help = false;
  bool version = false;
  std::string dataDir;      // empty = the XDG data directory
  std::string scene;        // empty = the splash scene
  std::optional<uint64_t> seed;
  long frames = 0;          // 0 = run until closed
  std::string screenshot;
  bool mute = false;
  std::string serviceUrl;   // empty = the address of assets/settings/service.ini
  // --play game --mode mode --players n --color c: straight into a match.
  std::string playGame, playMode, playColor;
  int playPlayers = 0;
};

struct CommandLineResult {
  CommandLine options;
  std::string error;  // empty when the line was understood
};

CommandLineResult ParseCommandLine(const std::vector<std::string>& args);
std::string UsageText(const std::string& program);
// Where the app keeps its data when --data-dir is not given: $XDG_DATA_HOME/velmora, or
// ~/.local/share/velmora.
std::string DefaultDataDir();

}  // namespace velmora

#pragma once
// The command line of velmora-load.
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::load {

struct ServerAddress {
  std::string host;
  uint16_t port = 0;
  std::string text;  // as given, for messages
};

struct LoadOptions {
  enum class Action { kRun, kHelp };
  Action action = Action::kRun;
  std::vector<ServerAddress> servers;
  int matches = 0;
  int seats = 0;
  int bots_per_match = 0;  // seats the bots take in each match; people take the others
  std::string game;  // "ludo" or "snakes"
  int concurrency = 1;
  int pace_min_ms = 0;  // a person's pace: the wait before each roll and choice
  int pace_max_ms = 0;
  std::string room;  // the room key; the game's cheapest room of that many seats by default
  int chat_every = 0;  // a phrase every K rolls of one bot; 0: never
  bool json = false;
  uint64_t seed = 0;
  bool seed_given = false;
  double time_limit_s = 600;
  double match_deadline_s = 0;  // 0: derived from the time limit
  int threads = 2;
  std::string run_name;  // part of the bots' user names; random by default
  std::string password_file;  // the bots' password; generated when not given
  std::string sessions_file;  // the bots' sessions, kept from one run to the next
  int sign_in_parallel = 32;  // sign-ins in flight at once
  bool hostile = false;
  int drop_every_ms = 0;  // cut one playing bot's connection this often; 0: never
  bool progress = false;
  std::string ready_file;  // written once every bot of the first wave has signed in
};

// Fills `out`, or returns a message for the user (exit code 2).
std::string ParseLoadOptions(const std::vector<std::string>& args, LoadOptions& out);
const char* LoadUsageText();

// The room key of a game and seat count at a stake: "4_PLAYER_MCH_100", "SAL_2_PLAYER_MCH_500".
std::string RoomKey(const std::string& game, int seats, int64_t stake);

}  // namespace velmora::load

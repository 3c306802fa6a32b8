/*
 * Turns the command line into a LoadOptions, and supplies the usage text and the default room key.
 * ParseLoadOptions walks the arguments once, passing values to small parsers that check form and
 * range, and only afterwards tests what is required and fills defaults that depend on several
 * options. Errors travel as sentences: an empty string means success, and the first problem ends
 * the parsing.
 */
#include "tools/load/options.h"

#include <charconv>
#include <optional>

namespace velmora::load {
namespace {

// Accepts a value only if the whole text is a decimal integer from lo to hi. from_chars takes no
// leading blank or plus sign and reports overflow through ec. For "12x" it reads 12 but stops at
// the x, so end differs from the text's end and the result is nullopt.
std::optional<int64_t> Number(const std::string& s, int64_t lo, int64_t hi) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

// stod throws on text without a number and on values out of range, and the catch turns both into
// nullopt.
std::optional<double> Seconds(const std::string& s) {
  try {
    size_t used = 0;
    double v = std::stod(s, &used);
    // Written as !(v > 0) so that NaN, for which every comparison is false, is refused along with
    // zero and negatives. The upper bound is seven days, 604800 seconds, which also keeps out
    // infinity.
    if (used != s.size() || !(v > 0) || v > 7 * 24 * 3600.0) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

// "ws://HOST:PORT" with an optional "/" at the end.
std::string ParseServer(const std::string& text, ServerAddress& out) {
  const std::string scheme = "ws://";
  // Tested before the general scheme check so that a TLS address gets its own explanation instead
  // of the message about the form.
  if (text.rfind("wss://", 0) == 0) return "--server: velmora-load speaks plain ws://, not \"" + text + "\"";
  if (text.rfind(scheme, 0) != 0) return "--server needs ws://HOST:PORT, not \"" + text + "\"";
  std::string rest = text.substr(scheme.size());
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  // The last colon separates the port, because an IPv6 host has colons of its own. A colon at
  // position 0 would leave the host empty.
  size_t colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0) return "--server needs ws://HOST:PORT, not \"" + text + "\"";
  auto port = Number(rest.substr(colon + 1), 1, 65535);
  if (!port) return "--server: \"" + rest.substr(colon + 1) + "\" is not a port";
  out.host = rest.substr(0, colon);
  // The brackets around an IPv6 host belong to the URL form and not to the address, so [HOST]
  // becomes HOST. The size test leaves a bare [] as it is.
  if (out.host.size() > 2 && out.host.front() == '[' && out.host.back() == ']') {
    out.host = out.host.substr(1, out.host.size() - 2);
  }
  if (out.host.find('/') != std::string::npos) return "--server needs ws://HOST:PORT, not \"" + text + "\"";
  out.port = static_cast<uint16_t>(*port);
  out.text = text;
  return {};
}

// Allows 1 to 10 ASCII letters, digits or underscores. The explicit ranges keep the answer
// independent of the locale.
bool RunNameFits(const std::string& s) {
  if (s.empty() || s.size() > 10) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Returns a literal, so the pointer stays valid for the whole program. Option names and defaults
// are written out by hand here and must be kept in step with ParseLoadOptions.
const char* LoadUsageText() {
  return "Usage:\n"
         "  velmora-load --server ws://HOST:PORT [--server ...] --matches N --seats 2|4 --game ludo|snakes\n"
         "               [--concurrency C] [--pace MIN_MS-MAX_MS] [--room KEY] [--chat-every K]\n"
         "               [--json] [--seed S] [--time-limit SECONDS]\n"
         "\n"
         "Bot players sign in to the game service and play whole coin-room matches through it,\n"
         "C matches at a time until N have ended, and check every match: the dice seed revealed\n"
         "at the end must match its commitment and give every roll, and the bots' coins before\n"
         "the run must equal their coins after it plus the chat fees they paid.\n"
         "\n"
         "Options:\n"
         "  --server ws://HOST:PORT  a service instance; repeat it to spread the bots over several\n"
         "  --matches N            matches to play to their end\n"
         "  --seats 2|4            seats of every match\n"
         "  --game ludo|snakes     the game\n"
         "  --concurrency C        matches played at once (default 1)\n"
         "  --pace MIN_MS-MAX_MS   wait that long before each roll and token choice, like a person\n"
         "                         (default: at once)\n"
         "  --room KEY             the room to play in (default: the game's room of that many seats\n"
         "                         with the smallest stake)\n"
         "  --bots-per-match K     the bots take K seats of each match and leave the others to people\n"
         "                         (default: every seat); the coins are then checked bot by bot\n"
         "  --chat-every K         each bot sends a quick-chat phrase every K of its rolls (default: never)\n"
         "  --json                 print the figures as one JSON object\n"
         "  --seed S               seed of the bots' choices, nonces and waits (default: random)\n"
         "  --time-limit SECONDS   the whole run ends by then, finished or not (default 600)\n"
         "  --match-deadline SECONDS  a match not over by then counts as lost (stuck)\n"
         "                         (default: the time limit less the closing)\n"
         "  --threads T            network threads (default 2)\n"
         "  --run NAME             the bots are load-NAME-1, load-NAME-2, ... (default: a random NAME)\n"
         "  --password-file FILE   the bots' password is the first line of FILE (default: a random\n"
         "                         one for this run); it is never printed\n"
         "  --sessions FILE        keep the bots' sessions in FILE (readable by you only): a later run\n"
         "                         with the same --run resumes them instead of registering again\n"
         "  --sign-in-parallel K   sign-ins in flight at once (default 32)\n"
         "  --hostile              one bot of every match also sends what the service must refuse\n"
         "  --drop-every MS        every MS milliseconds cut the connection of one bot at play, at\n"
         "                         random; it comes back (to the next --server) and plays on\n"
         "  --progress             a line of progress on standard error every few seconds\n"
         "  --ready-file FILE      create FILE once the bots have signed in and play begins\n"
         "                         (benchmarks measure the service from then on)\n"
         "  --help                 show this text\n"
         "\n"
         "Exit code: 0 when every match ended, every die verified and the coins add up; 1 otherwise;\n"
         "2 for a wrong command line.\n";
}

// Snakes rooms carry a prefix and other games none: snakes with 2 seats and stake 100 gives
// SAL_2_PLAYER_MCH_100, ludo with 4 seats gives 4_PLAYER_MCH_100.
std::string RoomKey(const std::string& game, int seats, int64_t stake) {
  return std::string(game == "snakes" ? "SAL_" : "") + std::to_string(seats) + "_PLAYER_MCH_" + std::to_string(stake);
}

// Writes into out as it goes, so after an error out may be partly filled and must not be used. A
// repeated option overwrites its earlier value, except --server, which adds to the list.
std::string ParseLoadOptions(const std::vector<std::string>& args, LoadOptions& out) {
  // Records that the option itself was seen, so the check at the end does not depend on the
  // default held in out.matches.
  bool matches_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    // Moves i on to the option's value, so the loop does not take that value for an option. The
    // conditions below call it first and rely on || to leave v alone when nothing follows.
    auto value = [&]() -> bool {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    // Help returns at once, before the checks for required options, so it works without a server.
    // A mistake earlier on the line is still reported first.
    if (a == "--help" || a == "-h") {
      out.action = LoadOptions::Action::kHelp;
      return {};
    } else if (a == "--server") {
      if (!value()) return "--server needs ws://HOST:PORT";
      ServerAddress s;
      if (std::string e = ParseServer(v, s); !e.empty()) return e;
      out.servers.push_back(s);
    } else if (a == "--matches") {
      if (!value()) return "--matches needs a number";
      // The upper bounds given to Number keep each result within int, so the narrowing casts below
      // lose nothing.
      auto n = Number(v, 1, 10'000'000);
      if (!n) return "--matches needs a number from 1, not \"" + v + "\"";
      out.matches = static_cast<int>(*n);
      matches_given = true;
    } else if (a == "--seats") {
      if (!value() || (v != "2" && v != "4")) return "--seats is 2 or 4";
      out.seats = v == "2" ? 2 : 4;
    } else if (a == "--bots-per-match") {
      if (!value()) return "--bots-per-match needs a number";
      // Only the fixed range is tested here; the comparison with --seats waits until the loop is
      // over, since --seats may come later on the line.
      auto n = Number(v, 1, 4);
      if (!n) return "--bots-per-match needs a number from 1 to 4, not \"" + v + "\"";
      out.bots_per_match = static_cast<int>(*n);
    } else if (a == "--game") {
      if (!value() || (v != "ludo" && v != "snakes")) return "--game is ludo or snakes";
      out.game = v;
    } else if (a == "--concurrency") {
      if (!value()) return "--concurrency needs a number";
      auto n = Number(v, 1, 1'000'000);
      if (!n) return "--concurrency needs a number from 1, not \"" + v + "\"";
      out.concurrency = static_cast<int>(*n);
    } else if (a == "--pace") {
      if (!value()) return "--pace needs MIN_MS-MAX_MS";
      // A single number stands for both ends, so 500 means 500-500. With 200-800 the parts are 200
      // and 800; 800-200 is refused for its order, and -5 because the part before the dash is
      // empty.
      size_t dash = v.find('-');
      auto lo = dash == std::string::npos ? Number(v, 0, 600'000) : Number(v.substr(0, dash), 0, 600'000);
      auto hi = dash == std::string::npos ? lo : Number(v.substr(dash + 1), 0, 600'000);
      if (!lo || !hi || *lo > *hi) return "--pace needs MIN_MS-MAX_MS with MIN_MS <= MAX_MS, not \"" + v + "\"";
      out.pace_min_ms = static_cast<int>(*lo);
      out.pace_max_ms = static_cast<int>(*hi);
    } else if (a == "--room") {
      if (!value() || v.empty() || v.size() > 64) return "--room needs a room key";
      out.room = v;
    } else if (a == "--chat-every") {
      if (!value()) return "--chat-every needs a number";
      // Zero is accepted here, unlike for the counts above.
      auto n = Number(v, 0, 1'000'000);
      if (!n) return "--chat-every needs a number from 0, not \"" + v + "\"";
      out.chat_every = static_cast<int>(*n);
    } else if (a == "--json") {
      out.json = true;
    } else if (a == "--seed") {
      if (!value()) return "--seed needs a number";
      // Number works in int64_t, so a given seed runs from 0 to INT64_MAX. The seed_given flag
      // lets 0 count as a chosen seed; without the flag main draws a random one.
      auto n = Number(v, 0, INT64_MAX);
      if (!n) return "--seed needs a number, not \"" + v + "\"";
      out.seed = static_cast<uint64_t>(*n);
      out.seed_given = true;
    } else if (a == "--time-limit") {
      if (!value()) return "--time-limit needs seconds";
      auto s = Seconds(v);
      if (!s) return "--time-limit needs a number of seconds above 0, not \"" + v + "\"";
      out.time_limit_s = *s;
    } else if (a == "--match-deadline") {
      if (!value()) return "--match-deadline needs seconds";
      auto s = Seconds(v);
      if (!s) return "--match-deadline needs a number of seconds above 0, not \"" + v + "\"";
      out.match_deadline_s = *s;
    } else if (a == "--threads") {
      if (!value()) return "--threads needs a number";
      auto n = Number(v, 1, 64);
      if (!n) return "--threads needs a number from 1 to 64, not \"" + v + "\"";
      out.threads = static_cast<int>(*n);
    } else if (a == "--run") {
      if (!value() || !RunNameFits(v)) return "--run needs 1-10 letters, digits or _";
      out.run_name = v;
    } else if (a == "--password-file") {
      if (!value() || v.empty()) return "--password-file needs a file";
      out.password_file = v;
    } else if (a == "--sessions") {
      if (!value() || v.empty()) return "--sessions needs a file";
      out.sessions_file = v;
    } else if (a == "--sign-in-parallel") {
      if (!value()) return "--sign-in-parallel needs a number";
      auto n = Number(v, 1, 10'000);
      if (!n) return "--sign-in-parallel needs a number from 1, not \"" + v + "\"";
      out.sign_in_parallel = static_cast<int>(*n);
    } else if (a == "--hostile") {
      out.hostile = true;
    } else if (a == "--drop-every") {
      if (!value()) return "--drop-every needs milliseconds";
      auto n = Number(v, 1, 3'600'000);
      if (!n) return "--drop-every needs a number of milliseconds from 1, not \"" + v + "\"";
      out.drop_every_ms = static_cast<int>(*n);
    } else if (a == "--progress") {
      out.progress = true;
    } else if (a == "--ready-file") {
      if (!value() || v.empty()) return "--ready-file needs a file";
      out.ready_file = v;
    } else {
      // Options match by their whole text, so a form such as --seats=2 ends here too.
      return "unknown option \"" + a + "\" (--help lists them)";
    }
  }
  // The order matters from here on: seats and game must be known before the bot count and room key
  // are derived from them.
  if (out.servers.empty()) return "--server ws://HOST:PORT is needed";
  if (!matches_given) return "--matches N is needed";
  if (out.seats == 0) return "--seats 2|4 is needed";
  if (out.game.empty()) return "--game ludo|snakes is needed";
  // Zero means the option was not given, as the parser takes only 1 to 4. The bots then fill every
  // seat, and the next check catches 4 bots asked for in a match of 2.
  if (out.bots_per_match == 0) out.bots_per_match = out.seats;
  if (out.bots_per_match > out.seats) return "--bots-per-match cannot be more than --seats";
  if (out.room.empty()) out.room = RoomKey(out.game, out.seats, 100);
  // A match cannot outlast the run, so a deadline of 900 seconds under a limit of 600 becomes 600.
  if (out.match_deadline_s > out.time_limit_s) out.match_deadline_s = out.time_limit_s;
  return {};
}

}  // namespace velmora::load

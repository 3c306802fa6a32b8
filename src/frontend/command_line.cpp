/*
 * Turns the program's arguments into a CommandLineResult, which holds the options and an error
 * text that stays empty on success. ParseCommandLine walks the arguments once, checks each value
 * as it is read and returns at the first error. What depends on several options together, such as
 * the match settings that need --play, is checked after the walk, so the options may come in any
 * order. On an error the options read so far stay in the result, so a caller must look at `error`
 * first.
 */
#include "frontend/command_line.h"

#include <cerrno>
#include <cstdlib>

#include "frontend/scene_table.h"
#include "platform/service_url.h"

namespace velmora {

namespace {
// Whole numbers are plain digits: no sign, no spaces, nothing after them.
bool PlainDigits(const std::string& text) {
  // Checked before the conversions because strtoll and strtoull would also take leading spaces and
  // a sign.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}
bool ParseNumber(const std::string& text, long long lo, long long hi, long long* out) {
  if (!PlainDigits(text)) return false;
  // strtoll reports overflow through errno but never clears it, so an older error would make a
  // good number fail.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // Both bounds are included, and `out` is left alone on failure.
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}
bool ParseSeed(const std::string& text, uint64_t* out) {
  // Without this check strtoull would take "-1" and wrap it round to the largest 64-bit number.
  // Plain digits may use the full 64-bit range.
  if (!PlainDigits(text)) return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  *out = v;
  return true;
}
}  // namespace

std::string UsageText(const std::string& program) {
  return "Usage: " + program +
         " [options]\n"
         "Plays Ludo and Snakes and Ladders.\n"
         "\n"
         "Options:\n"
         "  --help               show this help and exit\n"
         "  --version            show the version and exit\n"
         "  --data-dir DIR       keep the saved game data in DIR\n"
         "                       (default: $XDG_DATA_HOME/velmora or ~/.local/share/velmora)\n"
         "  --scene NAME         start in scene NAME instead of the splash screen (for development)\n"
         "  --seed N             seed the random numbers with N, so a run can be replayed\n"
         "  --frames N           quit after N frames\n"
         "  --screenshot FILE    save the last frame as a PNG picture before quitting\n"
         "  --mute               open no sound device\n"
         "  --service URL        reach the game service at URL (ws://HOST:PORT/ or wss://...)\n"
         "                       instead of the address in assets/settings/service.ini; several\n"
         "                       instances as URL,URL,... (a dropped connection tries the next)\n"
         "  --play ludo|snakes   go straight into a match, with:\n"
         "    --mode computer|local  --players 2|3|4  --color Red|Blue|Yellow|Green\n";
}

std::string DefaultDataDir() {
  // Only an absolute XDG_DATA_HOME counts; an empty or relative one is passed over for HOME. With
  // HOME unset or empty too, the data goes below the current folder.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/velmora";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/velmora";
}

CommandLineResult ParseCommandLine(const std::vector<std::string>& args) {
  CommandLineResult r;
  CommandLine& o = r.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the argument after the option and moves `i` on, so that the loop does not read the
    // value as an option. An empty argument still counts as a value, which is why some options
    // check for empty text themselves.
    auto value = [&](std::string* out) {
      // What follows is the next option, not a value: "--data-dir --mute" lacks the folder.
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
        r.error = a + " needs a value";
        return false;
      }
      *out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      // Does not end the walk: a bad option after --help still gives an error.
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--mute") {
      o.mute = true;
    } else if (a == "--data-dir") {
      if (!value(&o.dataDir)) return r;
      if (o.dataDir.empty()) r.error = "--data-dir needs a folder";
    } else if (a == "--scene") {
      if (!value(&o.scene)) return r;
      bool known = false;
      // The name must match an entry of SceneNames exactly, capitals included; otherwise the
      // message lists all of them.
      for (auto& s : SceneNames()) known = known || s == o.scene;
      if (!known) {
        r.error = "there is no scene named \"" + o.scene + "\"; the scenes are:";
        for (auto& s : SceneNames()) r.error += " \"" + s + "\"";
      }
    } else if (a == "--seed") {
      if (!value(&v)) return r;
      uint64_t s;
      if (!ParseSeed(v, &s)) r.error = "--seed takes a whole number of 0 or more, not \"" + v + "\"";
      else o.seed = s;
    } else if (a == "--frames") {
      if (!value(&v)) return r;
      long long n;
      // The upper bound of 1000000000 also fits a 32-bit long, so the cast below loses nothing.
      if (!ParseNumber(v, 1, 1000000000LL, &n)) r.error = "--frames takes a whole number of 1 or more, not \"" + v + "\"";
      else o.frames = static_cast<long>(n);
    } else if (a == "--screenshot") {
      if (!value(&o.screenshot)) return r;
      // At least five characters, so that something stands before the ending: ".png" alone is
      // refused, and so is "a.PNG".
      if (o.screenshot.size() < 5 || o.screenshot.compare(o.screenshot.size() - 4, 4, ".png") != 0)
        r.error = "--screenshot takes a file name ending in .png";
    } else if (a == "--service") {
      if (!value(&o.serviceUrl)) return r;
      const std::vector<std::string> urls = ServiceUrl::SplitList(o.serviceUrl);
      if (urls.empty()) r.error = "--service takes a ws://HOST:PORT/ or wss://HOST:PORT/ address, not \"\"";
      // One bad address refuses the whole list, and the message names the first such address.
      for (const std::string& u : urls) {
        if (!ServiceUrl::Parse(u).ok) {
          r.error = "--service takes a ws://HOST:PORT/ or wss://HOST:PORT/ address, not \"" + u + "\"";
          break;
        }
      }
    } else if (a == "--play") {
      if (!value(&o.playGame)) return r;
      if (o.playGame != "ludo" && o.playGame != "snakes") r.error = "--play takes ludo or snakes, not \"" + o.playGame + "\"";
    } else if (a == "--mode") {
      if (!value(&o.playMode)) return r;
      if (o.playMode != "computer" && o.playMode != "local")
        r.error = "--mode takes computer or local, not \"" + o.playMode + "\"";
    } else if (a == "--players") {
      if (!value(&v)) return r;
      long long n;
      if (!ParseNumber(v, 2, 4, &n)) r.error = "--players takes 2, 3 or 4, not \"" + v + "\"";
      else o.playPlayers = static_cast<int>(n);
    } else if (a == "--color") {
      if (!value(&o.playColor)) return r;
      if (o.playColor != "Red" && o.playColor != "Blue" && o.playColor != "Yellow" && o.playColor != "Green")
        r.error = "--color takes Red, Blue, Yellow or Green, not \"" + o.playColor + "\"";
    } else {
      r.error = "unknown option \"" + a + "\"";
    }
    // The branches above may only set the error; this ends the walk before the next argument can
    // replace it.
    if (!r.error.empty()) return r;
  }
  // 0 players means the option was not given, which cannot be mixed up with a typed value, since
  // only 2 to 4 are accepted.
  bool anyPlay = !o.playMode.empty() || o.playPlayers != 0 || !o.playColor.empty();
  if (anyPlay && o.playGame.empty()) {
    r.error = "--mode, --players and --color go with --play";
  } else if (!o.playGame.empty()) {
    // Fills in what was left out: "--play ludo" alone becomes a match against the computer with 4
    // players and Red. Without --play these stay unset.
    if (o.playMode.empty()) o.playMode = "computer";
    if (o.playPlayers == 0) o.playPlayers = 4;
    if (o.playColor.empty()) o.playColor = "Red";
    if (!o.scene.empty()) r.error = "--play and --scene cannot go together";
  }
  return r;
}

}  // namespace velmora

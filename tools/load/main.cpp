// velmora-load: bot players that play whole coin-room matches through the game service and
// check each one (dice, coins), with the figures of the run.
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tools/load/options.h"
#include "tools/load/run.h"
#include "tools/load/sessions.h"

namespace {

using velmora::load::LoadOptions;

// Every connection is a file: lift the soft limit to the hard one, and say so when even
// that is too few.
void RaiseFileLimit(int wanted) {
  rlimit r{};
  // Raising the limit is a help, not a condition: when it cannot be read, the run goes ahead with
  // what it has.
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return;
  if (r.rlim_cur < r.rlim_max) {
    // The limit is read back after the attempt because setrlimit may fail, and the warning below
    // must quote the value in force.
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
    ::getrlimit(RLIMIT_NOFILE, &r);
  }
  // The extra 64 leaves room for descriptors that are not bot connections: 1000 connections under
  // a limit of 1024 still warn, as 1024 is below 1064.
  if (r.rlim_cur != RLIM_INFINITY && static_cast<long long>(r.rlim_cur) < wanted + 64) {
    std::fprintf(stderr, "velmora-load: only %llu open files allowed; %d connections need more (ulimit -Hn)\n",
                 static_cast<unsigned long long>(r.rlim_cur), wanted);
  }
}

// Draws from the random device and not from the seeded choices, so a name or password made here
// does not repeat with --seed. The size must leave out the literal's closing zero, hence 36 and 62
// in the calls.
std::string RandomText(std::random_device& rd, size_t n, const char* alphabet, size_t size) {
  std::string s(n, ' ');
  for (char& c : s) c = alphabet[rd() % size];
  return s;
}

void PrintSummary(const nlohmann::json& j) {
  // Gives any JSON value as its text. Since j is const, operator[] cannot add a missing key, so
  // each key read this way must be present.
  auto n = [&](const char* k) { return j[k].dump(); };
  std::printf("velmora-load: %s of %s matches finished, %s lost (%s)\n", n("matches_finished").c_str(),
              n("matches_requested").c_str(), n("matches_lost").c_str(), j["lost_by"].dump().c_str());
  std::printf("  coins before %s, after %s, chat fees %s: %s\n", n("coins_before").c_str(), n("coins_after").c_str(),
              n("chat_fees").c_str(), j["ledger_balanced"].get<bool>() ? "balanced" : "NOT balanced");
  std::printf("  rolls %s (%s a second), round trip p50 %s ms, p99 %s ms; %s rolls verified\n", n("rolls").c_str(),
              n("rolls_per_s").c_str(), n("roll_rtt_ms_p50").c_str(), n("roll_rtt_ms_p99").c_str(),
              n("dice_verified").c_str());
  std::printf("  %s bots, %s connections at most, %s reconnections, %s s\n", n("bots").c_str(),
              n("connections").c_str(), n("reconnects").c_str(), n("elapsed_s").c_str());
  if (!j["errors"].empty()) std::printf("  refusals: %s\n", j["errors"].dump().c_str());
  // This one key stands for both maps: when it is there, hostile_accepted must be there too.
  if (j.contains("hostile_refused")) {
    std::printf("  hostile tries refused: %s; let through: %s\n", j["hostile_refused"].dump().c_str(),
                j["hostile_accepted"].dump().c_str());
  }
  for (const auto& f : j["faults"]) std::printf("  %s\n", f.get<std::string>().c_str());
  std::printf("  %s\n", j["ok"].get<bool>() ? "OK" : "FAILED");
}

}  // namespace

// Returns 2 when the options, sessions file or password file cannot be used, which is settled
// before the run is built; 1 when the run throws or does not report ok; 0 otherwise.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  LoadOptions options;
  std::string error = velmora::load::ParseLoadOptions(args, options);
  if (!error.empty()) {
    std::fprintf(stderr, "velmora-load: %s\n", error.c_str());
    return 2;
  }
  if (options.action == LoadOptions::Action::kHelp) {
    std::fputs(velmora::load::LoadUsageText(), stdout);
    return 0;
  }

  std::random_device rd;
  // Two draws fill the upper and lower halves of the 64-bit seed.
  if (!options.seed_given) options.seed = (static_cast<uint64_t>(rd()) << 32) ^ rd();
  static constexpr char kLower[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  velmora::load::SessionFile sessions;
  if (!options.sessions_file.empty()) {
    if (std::string e = velmora::load::ReadSessions(options.sessions_file, sessions); !e.empty()) {
      std::fprintf(stderr, "velmora-load: %s\n", e.c_str());
      return 2;
    }
    // Bot usernames contain the run name, so sessions kept under one name do not fit the bots of
    // another. When only one of the two names is given it is used; when neither is, a random one
    // of 6 characters is made below.
    if (!sessions.run.empty() && !options.run_name.empty() && sessions.run != options.run_name) {
      std::fprintf(stderr, "velmora-load: %s keeps the bots of run %s; give --run %s or another file\n",
                   options.sessions_file.c_str(), sessions.run.c_str(), sessions.run.c_str());
      return 2;
    }
    if (options.run_name.empty()) options.run_name = sessions.run;
  }
  std::string run_name = options.run_name.empty() ? RandomText(rd, 6, kLower, 36) : options.run_name;
  sessions.run = run_name;
  std::string password;
  if (!options.password_file.empty()) {
    std::ifstream in(options.password_file);
    if (!in || !std::getline(in, password)) {
      std::fprintf(stderr, "velmora-load: cannot read the password from %s\n", options.password_file.c_str());
      return 2;
    }
    // getline removes only the newline, so a file with Windows line ends would otherwise add a
    // carriage return to the password and to the length tested next.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.size() < 8 || password.size() > 128) {
      std::fprintf(stderr, "velmora-load: the password in %s needs 8 to 128 bytes\n", options.password_file.c_str());
      return 2;
    }
  } else {
    static constexpr char kAny[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    password = RandomText(rd, 24, kAny, 62);
  }
  RaiseFileLimit(options.concurrency * options.seats);

  try {
    velmora::load::Run run(options, run_name, password);
    // The run receives a pointer, so sessions is declared outside the try block and outlives it.
    if (!options.sessions_file.empty()) run.UseSessions(&sessions);
    bool ok = false;
    nlohmann::json figures = run.Execute(ok);
    figures["run"] = run_name;
    if (!options.sessions_file.empty()) {
      // A failed write is reported but leaves the exit code to the result of the matches.
      if (std::string e = velmora::load::WriteSessions(options.sessions_file, sessions); !e.empty()) {
        std::fprintf(stderr, "velmora-load: the sessions were not kept: %s\n", e.c_str());
      }
    }
    if (options.json) {
      std::cout << figures.dump(2) << std::endl;
    } else {
      PrintSummary(figures);
    }
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-load: %s\n", e.what());
    return 1;
  }
}

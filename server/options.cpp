/*
 * Turns the command line into an Options record that the rest of the server can use without
 * checking its strings again. ParseOptions walks the arguments once from left to right, writing
 * values into the caller's Options as it goes, and then checks the rules that span several
 * options. Number is its one way to read integers, so missing digits, trailing text and values out
 * of range end in the same kind of refusal. An empty result means success; after an error the
 * Options may be partly filled.
 */
#include "server/options.h"

#include "server/redis_client.h"

#include <charconv>
#include <optional>

namespace velmora::server {
namespace {

// The whole string must be one decimal number within lo and hi, both included. from_chars stops at
// the first character it can't use, so "12x" leaves end short of the string's end and is refused;
// an empty string and an int64 overflow are reported through ec.
std::optional<int64_t> Number(const std::string& s, int64_t lo, int64_t hi) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

}  // namespace

// The defaults in this text are written by hand. The port 7460 stands again at the end of
// ParseOptions, so changing one means changing the other.
const char* UsageText() {
  return "Usage:\n"
         "  velmora-server --data DIR [--listen HOST:PORT] [options]     serve on the embedded store\n"
         "  velmora-server --postgres URL [--listen HOST:PORT] [options] serve on PostgreSQL\n"
         "  velmora-server reset-token USER (--data DIR | --postgres URL)\n"
         "                  print a one-time password reset token for USER (valid for one hour)\n"
         "\n"
         "Options:\n"
         "  --data DIR             folder of the embedded store (velmora-server.db)\n"
         "  --postgres URL         a PostgreSQL connection string, e.g. postgresql://user@127.0.0.1:5432/velmora\n"
         "  --listen HOST:PORT     where to accept WebSocket connections (default 127.0.0.1:7460; port 0 picks one)\n"
         "  --redis URL            share queues, match logs and leases with other instances through Redis,\n"
         "                         redis://HOST:PORT[/DB]; its password, if any, in VELMORA_REDIS_PASSWORD\n"
         "  --instance NAME        this instance's name among those sharing the Redis (default HOSTNAME:PORT)\n"
         "  --tls-cert FILE        PEM certificate chain: serve wss:// (needs --tls-key)\n"
         "  --tls-key FILE         PEM private key of the certificate\n"
         "  --workers N            threads that run requests (default 8)\n"
         "  --session-ttl SECONDS  how long a session lasts after its last use (default 30 days)\n"
         "  --login-limit-account N  log-in attempts a minute per account (default 5)\n"
         "  --login-limit-address N  log-in attempts a minute per address (default 20)\n"
         "  --clock-offset SECONDS shift the service's clock (for testing dates and expiry)\n"
         "  --turn-ms MS, --start-ms MS, --grace-ms MS\n"
         "                         coin-room turn time (33400), start delay (5000) and reconnect grace\n"
         "                         (60000), shortened for testing\n"
         "  --help                 show this text\n"
         "  --version              show the version\n"
         "\n"
         "The server prints \"listening on ws://HOST:PORT/\" once it accepts connections.\n";
}

std::string ParseOptions(const std::vector<std::string>& args, Options& out) {
  bool listen_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and moves i past it, so the loop doesn't read the value as an
    // option. It does not look at what it takes: in "--data --help" the folder is named "--help".
    auto value = [&](std::string& into) -> bool {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      // Returns at once, before the checks after the loop, so asking for help needs no store
      // option. An error in an earlier argument still wins.
      out.action = Options::Action::kHelp;
      return {};
    } else if (a == "--version") {
      out.action = Options::Action::kVersion;
      return {};
    } else if (a == "reset-token" && i == 0) {
      if (!value(out.reset_user)) return "reset-token needs a user name";
      out.action = Options::Action::kResetToken;
    } else if (a == "--data") {
      if (!value(out.data_dir) || out.data_dir.empty()) return "--data needs a folder";
    } else if (a == "--postgres") {
      if (!value(out.postgres_url) || out.postgres_url.empty()) return "--postgres needs a connection URL";
    } else if (a == "--listen") {
      if (!value(v)) return "--listen needs HOST:PORT";
      // Searching from the right keeps the colons of an IPv6 host out of the port: "[::1]:7460"
      // splits into "[::1]" and "7460", and the brackets are then taken off to leave "::1".
      size_t colon = v.rfind(':');
      if (colon == std::string::npos || colon == 0) return "--listen needs HOST:PORT, not \"" + v + "\"";
      auto port = Number(v.substr(colon + 1), 0, 65535);
      if (!port) return "--listen: \"" + v.substr(colon + 1) + "\" is not a port";
      out.listen.host = v.substr(0, colon);
      if (out.listen.host.size() > 2 && out.listen.host.front() == '[' && out.listen.host.back() == ']') {
        out.listen.host = out.listen.host.substr(1, out.listen.host.size() - 2);
      }
      out.listen.port = static_cast<uint16_t>(*port);
      listen_given = true;
    } else if (a == "--redis") {
      if (!value(out.redis_url)) return "--redis needs a URL, redis://HOST:PORT[/DB]";
      std::string error;
      // Called only for its error, so that a bad URL stops the program at the command line; the
      // options keep the text of the URL.
      ParseRedisUrl(out.redis_url, error);
      if (!error.empty()) return "--redis: " + error;
    } else if (a == "--instance") {
      if (!value(out.instance) || out.instance.empty() || out.instance.size() > 128) {
        return "--instance needs a name of 1 to 128 characters";
      }
    } else if (a == "--tls-cert") {
      if (!value(out.listen.tls_cert)) return "--tls-cert needs a file";
    } else if (a == "--tls-key") {
      if (!value(out.listen.tls_key)) return "--tls-key needs a file";
    } else if (a == "--workers") {
      // A missing value and a bad one both become nullopt and share one message.
      auto n = value(v) ? Number(v, 1, 256) : std::nullopt;
      if (!n) return "--workers needs a number from 1 to 256";
      out.listen.workers = static_cast<int>(*n);
      // The store gets as many connections as there are workers, so 16 workers need not queue for
      // fewer connections.
      out.store_connections = static_cast<int>(*n);
    } else if (a == "--session-ttl") {
      auto n = value(v) ? Number(v, 1, int64_t{10} * 365 * 24 * 3600) : std::nullopt;
      if (!n) return "--session-ttl needs a number of seconds";
      out.service.session_ttl = *n;
    } else if (a == "--login-limit-account") {
      auto n = value(v) ? Number(v, 1, 1'000'000) : std::nullopt;
      if (!n) return "--login-limit-account needs a number";
      out.service.login_limit_account = static_cast<int>(*n);
    } else if (a == "--login-limit-address") {
      auto n = value(v) ? Number(v, 1, 1'000'000) : std::nullopt;
      if (!n) return "--login-limit-address needs a number";
      out.service.login_limit_address = static_cast<int>(*n);
    } else if (a == "--clock-offset") {
      // The int64_t{100} makes the product 64 bits wide: a hundred years is 3,153,600,000 seconds,
      // more than a 32-bit int holds.
      auto n = value(v) ? Number(v, -int64_t{100} * 365 * 24 * 3600, int64_t{100} * 365 * 24 * 3600) : std::nullopt;
      if (!n) return "--clock-offset needs a number of seconds";
      out.service.clock_offset = *n;
    } else if (a == "--turn-ms" || a == "--start-ms" || a == "--grace-ms") {
      auto n = value(v) ? Number(v, 0, 3'600'000) : std::nullopt;
      if (!n) return a + " needs a number of milliseconds";
      (a == "--turn-ms" ? out.service.turn_ms : a == "--start-ms" ? out.service.start_ms : out.service.grace_ms) = *n;
    } else {
      return "unknown option \"" + a + "\"";
    }
  }
  // The two sides are equal when both stores are given and when neither is, so one test covers
  // both mistakes.
  if (out.data_dir.empty() == out.postgres_url.empty()) return "give either --data DIR or --postgres URL";
  if (out.listen.tls_cert.empty() != out.listen.tls_key.empty()) return "--tls-cert and --tls-key go together";
  // The certificate alone is tested because the line above has already made sure that the key
  // comes with it.
  if (out.action == Options::Action::kResetToken && (listen_given || !out.listen.tls_cert.empty())) {
    return "reset-token takes only the store options";
  }
  // Set only when --listen is absent, since port 0 is a valid choice there and couldn't be told
  // from an unset port.
  if (!listen_given) out.listen.port = 7460;
  return {};
}

}  // namespace velmora::server

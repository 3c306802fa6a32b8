// velmora-server: accounts, sessions, the coin wallet and the rewards of the game service.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/listener.h"
#include "server/options.h"
#include "server/secrets.h"
#include "server/service.h"
#include "server/shared_state.h"
#include "server/shared_state_redis.h"
#include "server/storage.h"

using namespace velmora::server;

namespace {

std::unique_ptr<Store> OpenStore(const Options& o) {
  if (!o.postgres_url.empty()) return OpenPostgresStore(o.postgres_url, o.store_connections);
  std::error_code ec;
  std::filesystem::create_directories(o.data_dir, ec);
  if (ec) throw StoreError("cannot make the folder " + o.data_dir + ": " + ec.message());
  // Password hashes and session hashes live here: the folder is for this user only.
  ::chmod(o.data_dir.c_str(), 0700);
  return OpenSqliteStore((std::filesystem::path(o.data_dir) / "velmora-server.db").string());
}

// The machine's name and the port, unless the command line names the instance.
std::string InstanceName(const Options& o) {
  if (!o.instance.empty()) return o.instance;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == 0) std::snprintf(host, sizeof host, "%s", "velmora");
  std::string name = std::string(host) + ":" + std::to_string(o.listen.port);
  // A port the system picks is not known yet: the process id keeps the name unique.
  if (o.listen.port == 0) {
    name += '-';
    name += std::to_string(::getpid());
  }
  return name;
}

RedisSharedStateOptions RedisOptions() {
  RedisSharedStateOptions redis;
  if (const char* password = std::getenv("VELMORA_REDIS_PASSWORD")) redis.password = password;
  return redis;
}

SharedState OpenSharedState(const Options& o, const std::string& instance) {
  if (o.redis_url.empty()) return LocalSharedState();
  SharedState shared = RedisSharedState(o.redis_url, instance, RedisOptions());
  // Redis may come up after this instance: say so, and serve on; its calls work once it is there.
  try {
    shared.queues->Waiting("");
  } catch (const SharedStateError& e) {
    std::fprintf(stderr, "velmora-server: %s; coin rooms wait for it\n", e.what());
  }
  return shared;
}

// Every player is an open socket: the soft limit on open files (often 1024) is lifted to the
// hard one, which the operator sets (LimitNOFILE= of a systemd unit, ulimit -Hn).
void RaiseFileLimit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= r.rlim_max) return;
  r.rlim_cur = r.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &r);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  if (!error.empty()) {
    std::fprintf(stderr, "velmora-server: %s\n(see velmora-server --help)\n", error.c_str());
    return 2;
  }
  switch (options.action) {
    case Options::Action::kHelp:
      std::fputs(UsageText(), stdout);
      return 0;
    case Options::Action::kVersion:
      std::printf("velmora-server %s (protocol %d)\n", VELMORA_VERSION, kProtocolVersion);
      return 0;
    default:
      break;
  }
  InitSecrets();
  RaiseFileLimit();
  std::unique_ptr<Store> store;
  try {
    store = OpenStore(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-server: %s\n", e.what());
    return 1;
  }
  std::string instance = InstanceName(options);
  SharedState shared;
  try {
    shared = OpenSharedState(options, instance);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-server: %s\n", e.what());
    return 1;
  }
  options.service.instance = instance;
  Service service(*store, options.service, std::move(shared));
  if (!options.redis_url.empty() && options.action == Options::Action::kServe) {
    try {
      service.hub().JoinCluster(options.redis_url, RedisOptions());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velmora-server: %s\n", e.what());
      return 1;
    }
  } else if (options.action == Options::Action::kServe) {
    // Alone, the matches live in this process only: the stakes of those a dead server left
    // are given back before anybody can ask after them.
    try {
      service.hub().SweepLeftStakes();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velmora-server: %s\n", e.what());
      return 1;
    }
  }

  if (options.action == Options::Action::kResetToken) {
    try {
      std::string token = service.accounts().IssueResetToken(options.reset_user);
      if (token.empty()) {
        std::fprintf(stderr, "velmora-server: no account named \"%s\"\n", options.reset_user.c_str());
        return 1;
      }
      std::printf("%s\n", token.c_str());
      std::fprintf(stderr, "One-time reset token for \"%s\", valid for one hour.\n", options.reset_user.c_str());
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velmora-server: %s\n", e.what());
      return 1;
    }
  }

  try {
    Listener listener(service, options.listen);
    std::string shared_with = options.redis_url.empty() ? "" : ", shared through " + options.redis_url + " as " + instance;
    std::printf("velmora-server %s listening on %s://%s:%u/ (%s%s)\n", VELMORA_VERSION, listener.tls() ? "wss" : "ws",
                options.listen.host.c_str(), static_cast<unsigned>(listener.port()),
                options.postgres_url.empty() ? "embedded store" : "PostgreSQL", shared_with.c_str());
    std::fflush(stdout);
    listener.Run();
    // Alone, the matches of an instance that stops are abandoned and their stakes go back;
    // among several, the others take them over.
    service.hub().Stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-server: %s\n", e.what());
    return 1;
  }
  return 0;
}

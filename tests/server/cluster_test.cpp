// An instance among many: the command line that joins it to a Redis, and what it does when
// that Redis is not there.
#include "tests/server/fixture.h"
#include "tests/server/redis_harness.h"

namespace velmora::test {
namespace {

TEST(ServerWithRedis, ABadRedisUrlIsRefusedBeforeAnythingStarts) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--redis"}, "--redis needs a URL"},
      {{"--redis", "127.0.0.1:6379"}, "redis://HOST:PORT"},
      {{"--redis", "redis://127.0.0.1:70000"}, "not a port"},
      {{"--redis", "redis://127.0.0.1:6379/x"}, "not a number"},
      {{"--redis", "redis://:hunter22@127.0.0.1:6379"}, "VELMORA_REDIS_PASSWORD"},
      {{"--instance", ""}, "--instance needs a name"},
  };
  for (const Case& k : cases) {
    std::vector<std::string> args = {"--data", dir.path() + "/store", "--listen", "127.0.0.1:0"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    RunResult r = RunServerCommand(args);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("hunter22"), std::string::npos) << "the password is never shown: " << r.err;
    EXPECT_EQ(r.out.find("listening"), std::string::npos);
  }
  RunResult help = RunServerCommand({"--help"});
  EXPECT_NE(help.out.find("--redis URL"), std::string::npos);
  EXPECT_NE(help.out.find("--instance NAME"), std::string::npos);
}

// With Redis, and with a Redis that is not (yet) there: the accounts serve either way.
TEST(ServerWithRedis, ServesWithRedisAndWhileRedisIsAway) {
  TempDir dir;
  RedisServer redis;
  int away_port = redis.port();
  {
    ServerProcess server({"--data", dir.path() + "/a", "--redis", redis.url(), "--instance", "east"});
    Client c(server.port());
    EXPECT_EQ(Outcome(c.Hello()), "ok");
    EXPECT_EQ(server.Stop(), 0);
  }
  redis.Kill();
  ServerProcess server({"--data", dir.path() + "/b", "--redis", "redis://127.0.0.1:" + std::to_string(away_port)});
  Client c(server.port());
  EXPECT_EQ(Outcome(c.Hello()), "ok");
  json a = c.Call({{"type", "register"}, {"username", "rosa"}, {"password", "password1"}, {"displayName", "Rosa"},
                   {"country", "Chile"}});
  EXPECT_EQ(Outcome(a), "ok") << a.dump();
  EXPECT_TRUE(server.Alive());
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace velmora::test

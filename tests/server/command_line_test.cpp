// The command line, the operator's commands and the TLS listener.
#include <cstdlib>

#include "tests/server/fixture.h"

namespace velmora::test {
namespace {

// The three groups share one contract: help and version exit with 0 and print on stdout, while a
// mistake in the arguments exits with 2 and explains itself on stderr.
TEST(ServerCommandLine, HelpVersionAndBadFlags) {
  RunResult help = RunServerCommand({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* option : {"--data", "--postgres", "--listen", "--tls-cert", "--tls-key", "reset-token"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  RunResult version = RunServerCommand({"--version"});
  EXPECT_EQ(version.code, 0);
  // Searching backwards from position 0 can match only at the very start, so this checks a prefix
  // and leaves the version number itself open.
  EXPECT_EQ(version.out.rfind("velmora-server ", 0), 0u) << version.out;

  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--frobnicate"}, "unknown option \"--frobnicate\""},
      {{}, "--data DIR or --postgres URL"},
      {{"--data", "/tmp/x", "--postgres", "postgresql://127.0.0.1/x"}, "either"},
      {{"--data", "/tmp/x", "--listen", "127.0.0.1"}, "HOST:PORT"},
      {{"--data", "/tmp/x", "--listen", "127.0.0.1:99999"}, "not a port"},
      {{"--data", "/tmp/x", "--tls-cert", "a.pem"}, "go together"},
      {{"--data"}, "needs a folder"},
      {{"reset-token"}, "needs a user name"},
      {{"--data", "/tmp/x", "--workers", "0"}, "--workers"},
  };
  // Only a fragment of each message is compared, so the wording around it may change. The whole of
  // stderr is shown when a case fails.
  for (const Case& k : cases) {
    RunResult r = RunServerCommand(k.args);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
  }
}

// A path below a regular file cannot become a folder, not even for root, so opening the store
// fails whoever runs the tests. The arguments themselves are well formed, hence exit code 1 and
// not 2.
TEST(ServerCommandLine, AStoreThatCannotOpenIsToldAndNothingListens) {
  TempDir dir;
  std::string file = dir.path() + "/a-file";
  std::FILE* f = std::fopen(file.c_str(), "w");
  std::fclose(f);
  RunResult r = RunServerCommand({"--data", file + "/below-a-file", "--listen", "127.0.0.1:0"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("velmora-server:"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("listening"), std::string::npos);
}

TEST(ServerTls, ServesWssWithTheGivenCertificate) {
  TempDir dir;
  std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
  // The certificate is self-signed and names the IP address as a subject alternative name, because
  // the client trusts this same file as its authority and also checks that it was issued for
  // 127.0.0.1.
  std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -addext "
                        "subjectAltName=IP:127.0.0.1 -days 1 -keyout " +
                        key + " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";
  ServerProcess server({"--data", dir.path() + "/store", "--tls-cert", cert, "--tls-key", key});
  {
    Client c(server.port(), {true, cert});
    EXPECT_EQ(Outcome(c.Hello()), "ok");
    json a = c.Call({{"type", "register"}, {"username", "rosa"}, {"password", "password1"},
                     {"displayName", "Rosa"}, {"country", "Chile"}});
    EXPECT_EQ(Outcome(a), "ok");
  }
  // Plain WebSocket on the TLS port gets nowhere, and the server carries on.
  EXPECT_ANY_THROW(Client plain(server.port()));
  Client again(server.port(), {true, cert});
  EXPECT_EQ(Outcome(again.Hello()), "ok");
  EXPECT_TRUE(server.Alive());
  EXPECT_EQ(server.Stop(), 0);

  // The key and the store are good and the first server has already stopped, which leaves the
  // absent certificate file as the reason to fail. The exit code is 1, as the options are complete
  // and only their content cannot be used.
  RunResult missing = RunServerCommand({"--data", dir.path() + "/store", "--listen", "127.0.0.1:0", "--tls-cert",
                                        dir.path() + "/none.pem", "--tls-key", key});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("certificate"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace velmora::test

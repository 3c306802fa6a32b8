#pragma once
// A test of the running service on one storage engine: each test gets a fresh store and its
// own server process; the test's name ends in the engine ("/sqlite", "/postgres").
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/server/harness.h"

namespace velmora::test {

class ServiceTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    store_ = std::make_unique<StoreSpec>(GetParam());
    server_ = Start();
  }
  void TearDown() override {
    if (!server_) return;
    EXPECT_TRUE(server_->Alive()) << "the server process ended on its own";
    EXPECT_EQ(server_->Stop(), 0) << "the server did not end cleanly on SIGTERM";
  }

  // A server on this test's store, with extra options.
  std::unique_ptr<ServerProcess> Start(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = store_->Args();
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<ServerProcess>(args);
  }
  void Restart(const std::vector<std::string>& extra = {}) {
    if (server_) server_->Stop();
    server_ = Start(extra);
  }

  // A connection that has said hello.
  std::unique_ptr<Client> Connect() {
    auto c = std::make_unique<Client>(server_->port());
    EXPECT_EQ(Outcome(c->Hello()), "ok");
    return c;
  }

  static json RegisterRequest(const std::string& user, const std::string& password = "password1") {
    return {{"type", "register"}, {"username", user}, {"password", password}, {"displayName", "Rosa"},
            {"country", "Chile"}};
  }
  // Registers `user` on `c` and returns the session token.
  static std::string SignUp(Client& c, const std::string& user, const std::string& password = "password1") {
    json a = c.Call(RegisterRequest(user, password));
    EXPECT_EQ(Outcome(a), "ok") << a.dump();
    return a.value("session", "");
  }
  static json Resume(Client& c, const std::string& session) {
    return c.Call({{"type", "resume"}, {"session", session}});
  }

  std::unique_ptr<StoreSpec> store_;
  std::unique_ptr<ServerProcess> server_;
};

inline std::string EngineName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

#define VELMORA_ON_BOTH_ENGINES(Suite) \
  INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values("sqlite", "postgres"), ::velmora::test::EngineName)

}  // namespace velmora::test

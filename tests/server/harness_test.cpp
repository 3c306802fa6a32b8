// The harness judges every server it started, here a real velmora-server each time: one the
// test stops must end cleanly within the bound; one that dies by itself unseen (a crash point)
// or of a fault signal fails the test with what it printed; in the sanitizer build the
// sanitizer's own report of the fault is what the test shows. Killing a server, or waiting
// for the death a test asked for, is the test's own doing and no fault.
#include <signal.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/sanitizer_report.h"
#include "tests/server/harness.h"
#include "tests/server/player.h"

namespace velmora::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The failures `body` caused, one message after the other.
std::string FaultsOf(const std::function<void()>& body) {
  ::testing::TestPartResultArray faults;
  {
    ::testing::ScopedFakeTestPartResultReporter capture(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &faults);
    body();
  }
  std::string all;
  for (int i = 0; i < faults.size(); ++i) all += std::string(faults.GetTestPartResult(i).message()) + "\n";
  return all;
}

// Two players queue for the same two-seat room, which makes a match (and takes the server to
// its first crash point).
void MakeAMatch(uint16_t port, const std::string& prefix) {
  Player a(port, prefix + "-a");
  Player b(port, prefix + "-b");
  for (Player* p : {&a, &b}) {
    try {
      p->Call({{"type", "queue_join"}, {"room", "2_PLAYER_MCH_100"}});
    } catch (const std::exception&) {
      // the server died before it answered
    }
  }
}

// The fault the harness must report of a server that died of `signal` while the test ran:
// the sanitizer's report where it catches the signal, else the signal.
std::string FaultOfSignal(int signal) {
  if (signal == SIGSEGV && kAddressSanitizer) return "ERROR: AddressSanitizer: SEGV";
  return "ended by itself (signal " + std::to_string(signal) + ") before the test stopped it";
}

enum class End { kStop, kKill, kWaitEnded, kLeftToTheHarness };

TEST(Harness, JudgesHowAServerEnded) {
  struct Case {
    const char* name;
    const char* crash_at;  // the crash point it is started with, or none
    int signal;            // a signal it receives while the test runs, or 0
    End end;
    std::string fault;  // part of the failure it must cause; empty: none
  } cases[] = {
      {"stopped with nothing wrong", nullptr, 0, End::kStop, ""},
      {"killed on purpose", nullptr, 0, End::kKill, ""},
      {"a crash point the test waits for", "setup-logged", 0, End::kWaitEnded, ""},
      {"a crash point nobody waited for", "setup-logged", 0, End::kLeftToTheHarness,
       "ended by itself (exit code 70) before the test stopped it"},
      {"a crash point, then a stop", "setup-logged", 0, End::kStop, "stopping dead at \"setup-logged\""},
      {"a segmentation fault, then a stop", nullptr, SIGSEGV, End::kStop, FaultOfSignal(SIGSEGV)},
      {"an abort nobody waited for", nullptr, SIGABRT, End::kLeftToTheHarness, FaultOfSignal(SIGABRT)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreSpec store("sqlite");
    std::vector<std::string> env;
    if (c.crash_at) env.push_back(std::string("VELMORA_TEST_CRASH_AT=") + c.crash_at);
    std::optional<int> waited;
    int stopped = 0;
    bool died = true;
    const std::string faults = FaultsOf([&] {
      ServerProcess server(store.Args(), env);
      if (c.crash_at) MakeAMatch(server.port(), "judged" + std::to_string(n++));
      if (c.signal && server.pid() > 0) ::kill(server.pid(), c.signal);
      if (c.end == End::kWaitEnded) {
        waited = server.WaitEnded(std::chrono::seconds(15));
        return;
      }
      if (c.crash_at || c.signal) {
        // It dies by itself; the harness is not told, and finds out.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (server.Alive() && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        died = !server.Alive();
      }
      if (c.end == End::kStop) stopped = server.Stop();
      if (c.end == End::kKill) server.Kill();
      // kLeftToTheHarness: the end of the scope stops it.
    });
    EXPECT_TRUE(died) << "it was to die by itself";
    if (c.end == End::kWaitEnded) {
      EXPECT_EQ(waited, std::optional<int>(70));
    }
    if (c.end == End::kStop && c.fault.empty()) {
      EXPECT_EQ(stopped, 0);
    }
    if (c.fault.empty()) {
      EXPECT_EQ(faults, "");
    } else {
      EXPECT_NE(faults.find(c.fault), std::string::npos) << faults;
    }
  }
}

// A server that does not end when asked (stopped here, as a hung one would be) is killed
// after the bound, and that fails the test.
TEST(Harness, AServerThatDoesNotEndOnSigtermFailsTheTest) {
  StoreSpec store("sqlite");
  ServerProcess server(store.Args());
  ASSERT_GT(server.pid(), 0);
  ::kill(server.pid(), SIGSTOP);
  const auto begun = std::chrono::steady_clock::now();
  int status = 0;
  EXPECT_NONFATAL_FAILURE(status = server.Stop(), "did not end within 10 s of SIGTERM");
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
  EXPECT_EQ(status, -SIGKILL);
  EXPECT_FALSE(server.Alive());
}

// A server that ends before it says where it listens: the test is told how and what it
// printed.
TEST(Harness, AServerThatDoesNotStartSaysWhy) {
  try {
    ServerProcess server({"--no-such-option"});
    ADD_FAILURE() << "it started";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("did not start (exit code"), std::string::npos) << what;
    EXPECT_NE(what.find("unknown option \"--no-such-option\""), std::string::npos) << what;
  }
}

TEST(Harness, FindsTheFirstSanitizerReportFromItsLine) {
  struct Case {
    std::string text, report;
  } cases[] = {
      {"listening on ws://127.0.0.1:1/\nall well\n", ""},
      {"", ""},
      {"a\n==3==ERROR: AddressSanitizer: SEGV on unknown address\n#0 0x1\n",
       "==3==ERROR: AddressSanitizer: SEGV on unknown address\n#0 0x1\n"},
      {"==4==ERROR: LeakSanitizer: detected memory leaks", "==4==ERROR: LeakSanitizer: detected memory leaks"},
      {"ok\n==5==ERROR: UndefinedBehaviorSanitizer: SEGV\n", "==5==ERROR: UndefinedBehaviorSanitizer: SEGV\n"},
      // The earlier of two reports, whichever kind it is.
      {"x\nserver/match.cpp:7:3: runtime error: load of value 9\n==6==ERROR: AddressSanitizer: heap\n",
       "server/match.cpp:7:3: runtime error: load of value 9\n==6==ERROR: AddressSanitizer: heap\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(SanitizerReport(c.text), c.report) << c.text;
  // A long report is cut at the limit.
  EXPECT_EQ(SanitizerReport("x\n==7==ERROR: AddressSanitizer: heap-buffer-overflow", 12), "==7==ERROR: ");
}

}  // namespace
}  // namespace velmora::test

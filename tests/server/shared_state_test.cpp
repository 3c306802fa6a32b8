// The state that instances of the game service share, held to one contract whether it lives in
// this process or in a real redis-server: queue order, groups taken once however many threads,
// instances or processes race for them, leases with one holder, logs in order. Then what Redis
// alone can do to it: go away, hang, come back, ask for a password.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/cluster.h"
#include "server/instance_bus.h"
#include "server/redis_client.h"
#include "server/shared_state.h"
#include "server/shared_state_redis.h"
#include "tests/server/redis_harness.h"

namespace velmora::test {
namespace {

using server::QueueTicket;
using server::RedisSharedStateOptions;
using server::SharedState;
using server::SharedStateError;
using Clock = std::chrono::steady_clock;

std::string g_self;  // this program, for the worker processes

RedisSharedStateOptions QuickOptions() {
  RedisSharedStateOptions o;
  o.timeout = std::chrono::milliseconds(300);
  o.silence = std::chrono::milliseconds(800);
  return o;
}

// One redis-server for the contract tests of this program, emptied before each test.
RedisServer& SharedRedis() {
  static RedisServer redis;
  return redis;
}

std::string Name(std::string prefix, int n) {
  prefix += std::to_string(n);
  return prefix;
}

QueueTicket Ticket(const std::string& account, int64_t joined = 0, const std::string& instance = "i1") {
  return {account, instance, joined};
}

std::vector<std::string> Accounts(const std::vector<QueueTicket>& tickets) {
  std::vector<std::string> out;
  for (const auto& t : tickets) out.push_back(t.account_id);
  return out;
}

class SharedStateContract : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (redis()) {
      server::RedisClient admin(Address(SharedRedis().url()), {});
      admin.Command({"FLUSHALL"});
      first_ = server::RedisSharedState(SharedRedis().url(), "i1", QuickOptions());
      second_ = server::RedisSharedState(SharedRedis().url(), "i2", QuickOptions());
    } else {
      first_ = server::LocalSharedState();
    }
  }
  bool redis() const { return GetParam() == "redis"; }
  static server::RedisAddress Address(const std::string& url) {
    std::string error;
    return server::ParseRedisUrl(url, error);
  }
  // The state as instance `i` sees it; in process there is only one.
  SharedState& At(int i) { return (i % 2 == 1 && redis()) ? second_ : first_; }
  SharedState& S() { return first_; }

  SharedState first_, second_;
};

TEST_P(SharedStateContract, AQueueKeepsItsOrderAndAnAccountWaitsInOneRoom) {
  auto& q = *S().queues;
  q.Join("room-a", Ticket("ana", 1, "east"));
  q.Join("room-a", Ticket("ben", 2));
  q.Join("room-a", Ticket("cai", 3));
  EXPECT_EQ(q.Waiting("room-a"), 3);
  EXPECT_EQ(q.Waiting("room-nobody-uses"), 0);

  // Joining elsewhere moves the account; joining the same room again puts it at the tail.
  q.Join("room-b", Ticket("ben", 4));
  q.Join("room-a", Ticket("ana", 5, "east"));
  EXPECT_EQ(q.Waiting("room-a"), 2);
  EXPECT_EQ(q.Waiting("room-b"), 1);
  EXPECT_EQ(q.Leave("ben"), std::optional<std::string>("room-b"));
  EXPECT_EQ(q.Leave("ben"), std::nullopt);
  EXPECT_EQ(q.Leave("nobody"), std::nullopt);
  EXPECT_EQ(q.Waiting("room-b"), 0);

  // Too few for a group: nothing is taken.
  EXPECT_TRUE(q.TakeGroup("room-a", 3).empty());
  EXPECT_TRUE(q.TakeGroup("room-a", 0).empty());
  EXPECT_EQ(q.Waiting("room-a"), 2);
  std::vector<QueueTicket> group = q.TakeGroup("room-a", 2);
  EXPECT_EQ(group, (std::vector<QueueTicket>{Ticket("cai", 3), Ticket("ana", 5, "east")}));
  EXPECT_EQ(q.Waiting("room-a"), 0);
  EXPECT_EQ(q.Leave("cai"), std::nullopt) << "a taken ticket no longer waits";
}

TEST_P(SharedStateContract, AReturnedGroupGoesBackToTheHeadLessWhoeverJoinedElsewhere) {
  auto& q = *S().queues;
  for (int i = 0; i < 5; ++i) q.Join("room", Ticket(Name("p", i), i));
  std::vector<QueueTicket> group = q.TakeGroup("room", 3);
  ASSERT_EQ(Accounts(group), (std::vector<std::string>{"p0", "p1", "p2"}));
  q.Join("other", Ticket("p1", 9));  // p1 went elsewhere while the match failed to start
  q.ReturnGroup("room", group);
  EXPECT_EQ(q.Waiting("room"), 4);
  EXPECT_EQ(q.Waiting("other"), 1);
  EXPECT_EQ(q.Leave("p2"), std::optional<std::string>("room")) << "a returned ticket waits in its room again";
  EXPECT_EQ(q.TakeGroup("room", 3), (std::vector<QueueTicket>{Ticket("p0", 0), Ticket("p3", 3), Ticket("p4", 4)}));
  q.ReturnGroup("room", {});
  EXPECT_EQ(q.Waiting("room"), 0);
}

// Players join from several threads while several instances take groups: every ticket ends in
// exactly one group or is still waiting, and every group is full.
TEST_P(SharedStateContract, RacingTakersTakeEveryTicketOnce) {
  for (int seats : {2, 4}) {
    SCOPED_TRACE("seats " + std::to_string(seats));
    const std::string room = "race-" + std::to_string(seats);
    const int kJoiners = 4, kPerJoiner = 60, kTakers = 8;
    std::atomic<int> joiners_left{kJoiners};
    std::vector<std::vector<QueueTicket>> taken(kTakers);
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int j = 0; j < kJoiners; ++j) {
      threads.emplace_back([&, j] {
        for (int k = 0; k < kPerJoiner; ++k) {
          At(j).queues->Join(room, Ticket(Name(Name("j", j) + "-", k), k));
        }
        --joiners_left;
      });
    }
    for (int t = 0; t < kTakers; ++t) {
      threads.emplace_back([&, t] {
        auto& q = *At(t).queues;
        for (;;) {
          bool joining = joiners_left > 0;
          auto group = q.TakeGroup(room, seats);
          if (!group.empty() && static_cast<int>(group.size()) != seats) failed = true;
          taken[t].insert(taken[t].end(), group.begin(), group.end());
          if (group.empty() && !joining) break;
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(failed) << "a group of the wrong size";
    std::map<std::string, int> count;
    for (const auto& list : taken) {
      for (const auto& ticket : list) ++count[ticket.account_id];
    }
    int left = S().queues->Waiting(room);
    EXPECT_LT(left, seats);
    EXPECT_EQ(static_cast<int>(count.size()) + left, kJoiners * kPerJoiner);
    for (const auto& [account, n] : count) EXPECT_EQ(n, 1) << account << " was taken " << n << " times";
  }
}

TEST_P(SharedStateContract, OneHolderOfALeaseWhoeverRaces) {
  auto& l0 = *At(0).leases;
  // Sixteen would-be holders at once, from two instances.
  const int kRacers = 16;
  std::vector<int> won(kRacers, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRacers; ++i) {
    threads.emplace_back([&, i] { won[i] = At(i).leases->Acquire("match-1", Name("h", i), 5000); });
  }
  for (auto& t : threads) t.join();
  ASSERT_EQ(std::count(won.begin(), won.end(), 1), 1);
  std::string winner = Name("h", static_cast<int>(std::find(won.begin(), won.end(), 1) - won.begin()));
  EXPECT_EQ(l0.Holder("match-1"), winner);

  // Only the holder renews or releases; taking it again is renewing it.
  EXPECT_FALSE(l0.Renew("match-1", "someone-else", 5000));
  l0.Release("match-1", "someone-else");
  EXPECT_EQ(At(1).leases->Holder("match-1"), winner);
  EXPECT_TRUE(l0.Acquire("match-1", winner, 5000));
  EXPECT_TRUE(At(1).leases->Renew("match-1", winner, 5000));
  l0.Release("match-1", winner);
  EXPECT_EQ(l0.Holder("match-1"), std::nullopt);
  EXPECT_FALSE(l0.Renew("match-1", winner, 5000)) << "a released lease cannot be renewed";
  EXPECT_TRUE(At(1).leases->Acquire("match-1", "next", 5000));
  EXPECT_EQ(l0.Holder("nothing-by-this-name"), std::nullopt);
}

// A holder that stops renewing loses the lease when it runs out; of those who race for it
// then, one gets it, and the old holder cannot renew its way back.
TEST_P(SharedStateContract, ALeaseRunsOutUnlessRenewed) {
  auto& l = *S().leases;
  ASSERT_TRUE(l.Acquire("kept", "a", 300));
  ASSERT_TRUE(l.Acquire("dropped", "a", 150));
  EXPECT_FALSE(l.Acquire("dropped", "b", 150));
  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(125));
    EXPECT_TRUE(l.Renew("kept", "a", 300)) << "renewal " << i;
  }
  EXPECT_EQ(l.Holder("kept"), "a");
  EXPECT_EQ(l.Holder("dropped"), std::nullopt);
  EXPECT_FALSE(l.Renew("dropped", "a", 150));

  std::vector<int> won(8, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] { won[i] = At(i).leases->Acquire("dropped", Name("t", i), 5000); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(won.begin(), won.end(), 1), 1);
  EXPECT_FALSE(l.Renew("dropped", "a", 150));
}

TEST_P(SharedStateContract, ALogKeepsItsEventsInOrder) {
  auto& logs = *S().logs;
  // Texts of any bytes, and a log longer than one page of reading.
  std::vector<std::string> events = {R"({"type":"start","commitment":"ab"})", "", "line\nbreak \"quoted\" \xc3\xa9",
                                     std::string(10000, 'x')};
  for (int i = 0; i < 1300; ++i) events.push_back(R"({"type":"roll","n":)" + std::to_string(i) + "}");
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(logs.Append("m1", events[i]), static_cast<int64_t>(i + 1));
  EXPECT_EQ(logs.Read("m1"), events);
  EXPECT_TRUE(logs.Read("never-started").empty());
  logs.Close("never-started", 1000);

  // Appends of two instances at once: each gets its own number, and each writer's events
  // stay in the order it wrote them.
  const int kWriters = 8, kEach = 50;
  std::vector<std::vector<int64_t>> numbers(kWriters);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int k = 0; k < kEach; ++k) {
        numbers[w].push_back(At(w).logs->Append("m2", Name(Name("", w) + ":", k)));
      }
    });
  }
  for (auto& t : threads) t.join();
  std::set<int64_t> all;
  for (const auto& n : numbers) all.insert(n.begin(), n.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kWriters * kEach));
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), kWriters * kEach);
  std::vector<std::string> read = At(1).logs->Read("m2");
  ASSERT_EQ(read.size(), static_cast<size_t>(kWriters * kEach));
  std::vector<int> next(kWriters, 0);
  for (size_t i = 0; i < read.size(); ++i) {
    int w = std::stoi(read[i]);
    EXPECT_EQ(read[i], Name(Name("", w) + ":", next[w]++));
    EXPECT_EQ(numbers[w][next[w] - 1], static_cast<int64_t>(i + 1)) << "the number given is the place in the log";
  }

  // A closed log stays for its keeping time, then goes.
  logs.Close("m1", 250);
  EXPECT_EQ(logs.Read("m1").size(), events.size());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(logs.Read("m1").empty());
  EXPECT_EQ(logs.Read("m2").size(), static_cast<size_t>(kWriters * kEach)) << "only the closed log goes";
}

// The leases to take over are found by their deadlines: those that ran out or were given
// back, and no others, whoever asks.
TEST_P(SharedStateContract, LeasesThatRanOutOrWereGivenBackAreFoundAndNoOthers) {
  auto& l = *At(0).leases;
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  ASSERT_TRUE(l.Acquire("held", "a", 5000));
  ASSERT_TRUE(l.Acquire("runs-out", "a", 100));
  ASSERT_TRUE(l.Acquire("released", "a", 5000));
  ASSERT_TRUE(l.Acquire("retired", "a", 100));
  ASSERT_TRUE(l.Acquire("kept-by-a", "a", 5000));
  l.Release("released", "a");
  l.Release("held", "b");       // not b's to give
  l.Retire("kept-by-a", "b");   // nor to retire
  EXPECT_EQ(At(1).leases->Expired(10), (std::vector<std::string>{"released"})) << "given back: found at once";
  EXPECT_EQ(l.Holder("held"), "a");
  EXPECT_EQ(l.Holder("kept-by-a"), "a");

  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(sorted(At(1).leases->Expired(10)), (std::vector<std::string>{"released", "retired", "runs-out"}));
  EXPECT_EQ(l.Expired(1), (std::vector<std::string>{"released"})) << "the longest gone first, no more than asked";
  EXPECT_TRUE(l.Expired(0).empty());

  // Taken again or retired, a lease is no longer found; one that ran out is retired by
  // whoever asks, since nobody holds it.
  ASSERT_TRUE(At(1).leases->Acquire("runs-out", "b", 5000));
  l.Retire("retired", "someone");
  l.Retire("released", "a");
  EXPECT_TRUE(l.Expired(10).empty());
  ASSERT_TRUE(At(1).leases->Renew("runs-out", "b", 5000));
  EXPECT_TRUE(l.Expired(10).empty()) << "a renewed lease has a new deadline";
  EXPECT_TRUE(l.Acquire("retired", "c", 5000)) << "a retired name may be taken anew";
  l.Retire("retired", "c");
  EXPECT_EQ(l.Holder("retired"), std::nullopt);
}

// One renewal of everything a holder holds: what it holds is extended, what ran out while it
// was the holder's last is taken again, and what another holds, or was given back, is lost.
// Each renewal is counted, and whoever looks for leases that ran out learns their last holder.
TEST_P(SharedStateContract, ARenewalOfAllTakesBackWhatRanOutAndNamesWhatWasLost) {
  auto& a = *At(0).leases;
  auto& other = *At(1).leases;
  ASSERT_TRUE(a.Acquire("kept", "a", 5000));
  ASSERT_TRUE(a.Acquire("ran-out", "a", 100));
  ASSERT_TRUE(a.Acquire("taken", "a", 100));
  ASSERT_TRUE(a.Acquire("given", "a", 5000));
  a.Release("given", "a");
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  ASSERT_TRUE(other.Acquire("taken", "b", 5000));

  server::Leases::Survey before = other.Lapsed(10);
  std::sort(before.lapsed.begin(), before.lapsed.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
  EXPECT_EQ(before.lapsed, (std::vector<server::Leases::Lapse>{{"given", ""}, {"ran-out", "a"}}));
  EXPECT_TRUE(before.renewals.empty());

  std::vector<std::string> retaken;
  std::vector<std::string> lost = a.RenewAll({"kept", "ran-out", "taken", "given", "unknown"}, "a", 5000, &retaken);
  EXPECT_EQ(lost, (std::vector<std::string>{"taken", "given"}));
  EXPECT_EQ(retaken, (std::vector<std::string>{"ran-out", "unknown"})) << "unknown: a store that came back empty";
  for (const char* name : {"kept", "ran-out", "unknown"}) EXPECT_EQ(other.Holder(name), "a") << name;
  EXPECT_EQ(other.Holder("taken"), "b");
  EXPECT_EQ(other.Holder("given"), std::nullopt);

  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_TRUE(a.RenewAll({"kept"}, "a", 5000, nullptr).empty());
  EXPECT_TRUE(other.RenewAll({}, "b", 5000, nullptr).empty());
  server::Leases::Survey after = other.Lapsed(10);
  EXPECT_EQ(after.lapsed, (std::vector<server::Leases::Lapse>{{"given", ""}})) << "the renewed ones have new deadlines";
  EXPECT_EQ(after.renewals, (std::map<std::string, int64_t>{{"a", 2}, {"b", 1}}));
  EXPECT_TRUE(other.Lapsed(0).lapsed.empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, SharedStateContract, ::testing::Values("local", "redis"),
                         [](const auto& info) { return info.param; });

// Two processes, each an instance of its own, empty one queue between them.
TEST(RedisSharedState, TwoProcessesTakeEachTicketOnce) {
  RedisServer redis;
  SharedState s = server::RedisSharedState(redis.url(), "parent", QuickOptions());
  const int kTickets = 400;
  for (int i = 0; i < kTickets; ++i) s.queues->Join("room", Ticket(Name("p", i), i));

  struct Worker {
    pid_t pid;
    FILE* out;
  };
  std::vector<Worker> workers;
  for (int w = 0; w < 2; ++w) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::close(fds[1]);
      std::string instance = Name("worker", w);
      std::string url = redis.url();
      ::execl(g_self.c_str(), g_self.c_str(), "--take-worker", url.c_str(), instance.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    workers.push_back({pid, ::fdopen(fds[0], "r")});
  }
  std::map<std::string, int> count;
  std::map<std::string, int> by_instance;
  for (auto& w : workers) {
    char line[256];
    while (std::fgets(line, sizeof line, w.out)) {
      std::string account(line, std::strcspn(line, " \n"));
      ++count[account];
      ++by_instance[std::string(line + account.size() + 1, std::strcspn(line + account.size() + 1, "\n"))];
    }
    std::fclose(w.out);
    int status = 0;
    ::waitpid(w.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a worker failed";
  }
  EXPECT_EQ(count.size(), static_cast<size_t>(kTickets));
  for (const auto& [account, n] : count) EXPECT_EQ(n, 1) << account;
  EXPECT_EQ(s.queues->Waiting("room"), 0);
  for (const auto& [instance, n] : by_instance) std::printf("  %s took %d tickets\n", instance.c_str(), n);
}

// The body of one worker process: takes pairs until the room is empty, printing each ticket.
int TakeWorker(const std::string& url, const std::string& instance) {
  try {
    SharedState s = server::RedisSharedState(url, instance, QuickOptions());
    for (;;) {
      auto group = s.queues->TakeGroup("room", 2);
      if (group.empty()) return 0;
      for (const auto& t : group) std::printf("%s %s\n", t.account_id.c_str(), instance.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "worker: %s\n", e.what());
    return 1;
  }
}

// Every call of the shared state, each expected to fail with SharedStateError. They touch
// names of their own: a call cut off by its time limit may still be carried out later.
template <class F>
void ExpectEveryCallFails(SharedState& s, F&& within) {
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"Join", [&] { s.queues->Join("x-room", Ticket("x")); }},
      {"Leave", [&] { s.queues->Leave("x"); }},
      {"TakeGroup", [&] { s.queues->TakeGroup("x-room", 2); }},
      {"ReturnGroup", [&] { s.queues->ReturnGroup("x-room", {Ticket("x")}); }},
      {"Waiting", [&] { s.queues->Waiting("x-room"); }},
      {"Append", [&] { s.logs->Append("x-match", "{}"); }},
      {"Read", [&] { s.logs->Read("x-match"); }},
      {"Close", [&] { s.logs->Close("x-match", 10); }},
      {"Acquire", [&] { s.leases->Acquire("x-lease", "h", 1000); }},
      {"Renew", [&] { s.leases->Renew("x-lease", "h", 1000); }},
      {"Release", [&] { s.leases->Release("x-lease", "h"); }},
      {"Holder", [&] { s.leases->Holder("x-lease"); }},
  };
  for (const auto& [name, call] : calls) {
    auto start = Clock::now();
    try {
      call();
      ADD_FAILURE() << name << " did not fail";
    } catch (const SharedStateError& e) {
      EXPECT_NE(std::string(e.what()).find("Redis at 127.0.0.1:"), std::string::npos) << e.what();
    }
    within(name, Clock::now() - start);
  }
}

TEST(RedisSharedState, RedisGoneFailsEachCallInTimeAndComesBackByItself) {
  RedisServer redis;
  SharedState s = server::RedisSharedState(redis.url(), "i1", QuickOptions());
  s.queues->Join("room", Ticket("ana"));
  ASSERT_TRUE(s.leases->Acquire("l", "h", 60000));

  redis.Kill();
  ExpectEveryCallFails(s, [](const char* name, Clock::duration took) {
    EXPECT_LT(took, std::chrono::milliseconds(1000)) << name;
  });
  redis.Restart();
  // The connections of before are dead; the first call after Redis returns already works.
  EXPECT_EQ(s.queues->Waiting("room"), 0) << "a Redis without persistence comes back empty";
  s.queues->Join("room", Ticket("ben"));
  EXPECT_EQ(Accounts(s.queues->TakeGroup("room", 1)), std::vector<std::string>{"ben"});
  EXPECT_TRUE(s.leases->Acquire("l", "h2", 60000));
  EXPECT_EQ(s.logs->Append("m", "{}"), 1) << "the scripts are sent again to the new server";

  // A Redis that hangs with its connections open: each call gives up once Redis has been
  // silent for the call's limit.
  redis.Pause();
  ExpectEveryCallFails(s, [](const char* name, Clock::duration took) {
    EXPECT_GE(took, QuickOptions().silence - std::chrono::milliseconds(50)) << name;
    EXPECT_LT(took, QuickOptions().silence + std::chrono::milliseconds(700)) << name;
  });
  redis.Resume();
  EXPECT_EQ(s.leases->Holder("l"), "h2");
  EXPECT_EQ(s.logs->Read("m"), std::vector<std::string>{"{}"});
}

TEST(RedisSharedState, APasswordIsAskedForAndNeverShown) {
  const std::string password = "sesame-4b1f9c";
  RedisServer redis({"--requirepass", password});
  RedisSharedStateOptions with = QuickOptions();
  with.password = password;
  SharedState good = server::RedisSharedState(redis.url(), "i1", with);
  good.queues->Join("room", Ticket("ana"));
  EXPECT_EQ(good.queues->Waiting("room"), 1);

  SharedState none = server::RedisSharedState(redis.url(), "i2", QuickOptions());
  try {
    none.queues->Waiting("room");
    ADD_FAILURE() << "Redis answered without the password";
  } catch (const SharedStateError& e) {
    EXPECT_NE(std::string(e.what()).find("NOAUTH"), std::string::npos) << e.what();
  }
  RedisSharedStateOptions wrong = QuickOptions();
  wrong.password = "not-" + password;
  SharedState bad = server::RedisSharedState(redis.url(), "i3", wrong);
  try {
    bad.queues->Waiting("room");
    ADD_FAILURE() << "Redis answered a wrong password";
  } catch (const SharedStateError& e) {
    EXPECT_NE(std::string(e.what()).find("password was refused"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find(wrong.password), std::string::npos) << e.what();
  }
}

// What one instance's bus has heard, and a way to wait for it.
class Inbox {
 public:
  server::InstanceBus::Handlers Handlers() {
    return {[this](const std::string& m) { Add("instance", m); },
            [this](const std::string& account, const std::string& m) { Add(account, m); },
            {}};
  }
  // Waits until `to` has been told `message`.
  bool WaitFor(const std::string& to, const std::string& message, std::chrono::milliseconds d = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, d, [&] {
      return std::find(got_.begin(), got_.end(), std::make_pair(to, message)) != got_.end();
    });
  }
  std::vector<std::string> To(const std::string& to) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [who, m] : got_) {
      if (who == to) out.push_back(m);
    }
    return out;
  }

 private:
  void Add(const std::string& to, const std::string& m) {
    std::lock_guard lock(mutex_);
    got_.emplace_back(to, m);
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, std::string>> got_;
};

template <class F>
bool Eventually(F&& f, std::chrono::milliseconds d = std::chrono::seconds(5)) {
  auto until = Clock::now() + d;
  while (Clock::now() < until) {
    try {
      if (f()) return true;
    } catch (const SharedStateError&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(InstanceBus, MessagesReachTheInstanceAndThePlayerWhereverTheyAre) {
  RedisServer redis;
  Inbox east_in, west_in;
  auto east = server::RedisInstanceBus(redis.url(), "east", QuickOptions(), east_in.Handlers());
  auto west = server::RedisInstanceBus(redis.url(), "west 2", QuickOptions(), west_in.Handlers());
  ASSERT_TRUE(Eventually([&] { return east->Connected() && west->Connected(); }));

  EXPECT_TRUE(east->ToInstance("west 2", "hello west"));
  EXPECT_TRUE(west_in.WaitFor("instance", "hello west"));
  EXPECT_FALSE(east->ToInstance("north", "anybody?")) << "no instance of that name listens";
  EXPECT_TRUE(east_in.To("instance").empty()) << "an instance does not hear what is sent to another";

  // A player connected to west, twice: the channel stays until both connections have gone.
  west->Listen("ana");
  west->Listen("ana");
  ASSERT_TRUE(Eventually([&] { return east->ToPlayer("ana", "probe") == 1; }));
  EXPECT_EQ(east->ToPlayer("ben", "nobody has ben"), 0);
  for (int i = 0; i < 200; ++i) east->ToPlayer("ana", Name("m", i));
  ASSERT_TRUE(west_in.WaitFor("ana", "m199"));
  std::vector<std::string> got = west_in.To("ana");
  got.erase(std::remove(got.begin(), got.end(), "probe"), got.end());
  ASSERT_EQ(got.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(got[i], Name("m", i)) << "in the order sent";
  EXPECT_TRUE(east_in.To("ana").empty());

  west->Unlisten("ana");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(east->ToPlayer("ana", "still there"), 1);
  west->Unlisten("ana");
  EXPECT_TRUE(Eventually([&] { return east->ToPlayer("ana", "gone?") == 0; }));
  west->Unlisten("never-listened");
}

TEST(InstanceBus, ComesBackWithItsPlayersWhenRedisDoes) {
  RedisServer redis;
  Inbox west_in;
  auto east = server::RedisInstanceBus(redis.url(), "east", QuickOptions(), {});
  auto west = server::RedisInstanceBus(redis.url(), "west", QuickOptions(), west_in.Handlers());
  west->Listen("ana");
  ASSERT_TRUE(Eventually([&] { return east->ToPlayer("ana", "probe") == 1; }));

  redis.Kill();
  EXPECT_TRUE(Eventually([&] { return !west->Connected(); }, std::chrono::seconds(2)));
  EXPECT_THROW(east->ToInstance("west", "lost"), SharedStateError);
  redis.Restart();
  EXPECT_TRUE(Eventually([&] { return west->Connected(); }));
  ASSERT_TRUE(Eventually([&] { return east->ToPlayer("ana", "after the restart") == 1; }));
  EXPECT_TRUE(west_in.WaitFor("ana", "after the restart"));

  // A Redis that hangs is noticed by the pings, and the bus comes back after it.
  redis.Pause();
  EXPECT_TRUE(Eventually([&] { return !west->Connected(); }, std::chrono::seconds(3)));
  redis.Resume();
  EXPECT_TRUE(Eventually([&] { return west->Connected(); }));
  ASSERT_TRUE(Eventually([&] { return east->ToInstance("west", "awake"); }));
  EXPECT_TRUE(west_in.WaitFor("instance", "awake"));
}

// A log written only by the holder of the match's lease: one that lost the match to another
// instance writes nothing more.
TEST(RedisSharedState, OnlyTheLeaseHolderAppendsToAFencedLog) {
  RedisServer redis;
  SharedState s = server::RedisSharedState(redis.url(), "i1", QuickOptions());
  ASSERT_TRUE(s.leases->Acquire("match:m", "east", 5000));
  EXPECT_EQ(s.logs->AppendHeld("m", "one", "match:m", "east"), 1);
  EXPECT_EQ(s.logs->AppendHeld("m", "from a zombie", "match:m", "west"), 0);
  s.leases->Release("match:m", "east");
  EXPECT_EQ(s.logs->AppendHeld("m", "after release", "match:m", "east"), 0);
  ASSERT_TRUE(s.leases->Acquire("match:m", "west", 5000));
  EXPECT_EQ(s.logs->AppendHeld("m", "two", "match:m", "west"), 2);
  EXPECT_EQ(s.logs->Read("m"), (std::vector<std::string>{"one", "two"}));
}

// An append lands only on the number of events its writer knows of, so that nothing is
// written after events the writer never heard of (an append whose answer was lost), nor into
// a log that lost events; the holder puts such a log back whole, and only the holder can.
TEST(RedisSharedState, AConditionalAppendLandsOnlyWhereItsWriterThinksAndALostLogIsPutBack) {
  RedisServer redis;
  SharedState s = server::RedisSharedState(redis.url(), "i1", QuickOptions());
  ASSERT_TRUE(s.leases->Acquire("match:m", "east", 5000));
  EXPECT_EQ(s.logs->AppendAt("m", "one", 0, "match:m", "east"), 1);
  EXPECT_EQ(s.logs->AppendAt("m", "two", 1, "match:m", "east"), 2);
  struct Case {
    const char* name;
    int64_t count;
    const char* holder;
    int64_t answer;
  } cases[] = {{"the same append sent again", 1, "east", -3},
               {"a writer that missed an event", 0, "east", -3},
               {"a writer that counts events the log lost", 5, "east", -3},
               {"a writer without the lease", 2, "west", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s.logs->AppendAt("m", "stray", c.count, "match:m", c.holder), c.answer);
  }
  EXPECT_EQ(s.logs->Read("m"), (std::vector<std::string>{"one", "two"})) << "nothing stray was written";
  EXPECT_EQ(s.logs->Count("m"), 2);

  std::string url_error;
  server::RedisClient admin(server::ParseRedisUrl(redis.url(), url_error), {});
  admin.Command({"DEL", "velmora:log:m"});
  EXPECT_EQ(s.logs->Count("m"), 0);
  EXPECT_EQ(s.logs->Rewrite("m", {"one", "two", "three"}, "match:m", "west"), 0) << "only by the holder";
  EXPECT_EQ(s.logs->Count("m"), 0);
  EXPECT_EQ(s.logs->Rewrite("m", {"one", "two", "three"}, "match:m", "east"), 3);
  EXPECT_EQ(s.logs->AppendAt("m", "four", 3, "match:m", "east"), 4);
  EXPECT_EQ(s.logs->Read("m"), (std::vector<std::string>{"one", "two", "three", "four"}));
}

server::ClusterTiming QuickTiming() {
  server::ClusterTiming t;
  t.lease = std::chrono::milliseconds(600);
  t.scan = std::chrono::milliseconds(150);
  t.call_timeout = std::chrono::milliseconds(1000);
  return t;
}

// What one instance's cluster hooks were asked to do.
struct ClusterRecord {
  std::mutex mutex;
  std::vector<std::string> taken, lost;
  std::atomic<bool> refuse{false};
  server::Cluster::Hooks Hooks(const std::string& name, Inbox* inbox = nullptr) {
    server::Cluster::Hooks h;
    h.call = [name](const std::string& request) { return name + " answers " + request; };
    if (inbox) h.push = inbox->Handlers().player;
    h.take_over = [this](const std::string& match) {
      std::lock_guard lock(mutex);
      taken.push_back(match);
      return !refuse;
    };
    h.lost = [this](const std::string& match) {
      std::lock_guard lock(mutex);
      lost.push_back(match);
    };
    return h;
  }
  size_t Taken() {
    std::lock_guard lock(mutex);
    return taken.size();
  }
  bool Lost(const std::string& match) {
    std::lock_guard lock(mutex);
    return std::find(lost.begin(), lost.end(), match) != lost.end();
  }
};

TEST(Cluster, ARequestGoesToTheHolderAndAMessageToThePlayer) {
  RedisServer redis;
  Inbox west_in;
  ClusterRecord east_rec, west_rec;
  server::Cluster east(redis.url(), "east", QuickOptions(), QuickTiming(), east_rec.Hooks("east"));
  server::Cluster west(redis.url(), "west", QuickOptions(), QuickTiming(), west_rec.Hooks("west", &west_in));
  east.Start();
  west.Start();
  ASSERT_TRUE(Eventually([&] { return east.Healthy() && west.Healthy(); }));

  ASSERT_TRUE(east.Hold("m1"));
  EXPECT_FALSE(west.Hold("m1")) << "a match has one holder";
  EXPECT_TRUE(east.Holds("m1"));
  EXPECT_EQ(west.HolderOf("m1"), "east");
  EXPECT_EQ(west.CallHolder("m1", "roll 7"), "east answers roll 7");
  EXPECT_EQ(east.CallHolder("m1", "state"), "east answers state") << "the holder answers itself";
  EXPECT_EQ(west.CallHolder("m-nobody-holds", "roll"), std::nullopt);

  west.Listen("ana");
  ASSERT_TRUE(Eventually([&] { return east.PushRemote("ana", "turn 1"); }));
  EXPECT_TRUE(west_in.WaitFor("ana", "turn 1"));
  EXPECT_FALSE(east.PushRemote("ben", "nobody has ben"));

  // The seat of a player, seen from every instance; an older match cannot take it away.
  east.Seat("ana", "m1");
  EXPECT_EQ(west.SeatOf("ana"), "m1");
  west.Unseat("ana", "m0");
  EXPECT_EQ(west.SeatOf("ana"), "m1");
  west.Unseat("ana", "m1");
  EXPECT_EQ(east.SeatOf("ana"), std::nullopt);

  // Done: unlisted and let go; nobody takes it over.
  east.Done("m1");
  EXPECT_EQ(west.HolderOf("m1"), std::nullopt);
  std::this_thread::sleep_for(QuickTiming().lease + QuickTiming().scan * 2);
  EXPECT_EQ(west_rec.Taken(), 0u);
  EXPECT_TRUE(east_rec.lost.empty());
}

// An instance dies holding matches: of the instances left, exactly one takes each over, and
// keeps it (its lease is renewed from then on).
TEST(Cluster, TheMatchesOfADeadInstanceAreTakenOverOnceEach) {
  RedisServer redis;
  ClusterRecord west_rec, north_rec;
  auto east = std::make_unique<server::Cluster>(redis.url(), "east", QuickOptions(), QuickTiming(),
                                                server::Cluster::Hooks{});
  east->Start();
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(east->Hold(Name("m", i)));
  server::Cluster west(redis.url(), "west", QuickOptions(), QuickTiming(), west_rec.Hooks("west"));
  server::Cluster north(redis.url(), "north", QuickOptions(), QuickTiming(), north_rec.Hooks("north"));
  west.Start();
  north.Start();
  std::this_thread::sleep_for(QuickTiming().lease * 2);
  EXPECT_EQ(west_rec.Taken() + north_rec.Taken(), 0u) << "nothing is taken from an instance that renews";

  auto died = Clock::now();
  east.reset();  // it stops renewing, as a killed instance does
  ASSERT_TRUE(Eventually([&] { return west_rec.Taken() + north_rec.Taken() == 6; }));
  auto took = Clock::now() - died;
  std::map<std::string, int> count;
  for (const auto& m : west_rec.taken) ++count[m];
  for (const auto& m : north_rec.taken) ++count[m];
  EXPECT_EQ(count.size(), 6u);
  for (const auto& [m, n] : count) {
    EXPECT_EQ(n, 1) << m;
    EXPECT_EQ(west.HolderOf(m), west.Holds(m) ? "west" : "north");
  }
  EXPECT_LT(took, QuickTiming().lease + QuickTiming().scan * 4);
  std::this_thread::sleep_for(QuickTiming().lease * 2);
  EXPECT_EQ(west_rec.Taken() + north_rec.Taken(), 6u) << "a match taken over stays with its new holder";
  std::printf("  six matches taken over %lld ms after their holder died (lease %lld ms)\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
              static_cast<long long>(QuickTiming().lease.count()));
}

TEST(Cluster, WhatBecomesOfAMatchWhoseLeaseIsInTrouble) {
  RedisServer redis;
  ClusterRecord east_rec, west_rec;
  west_rec.refuse = true;
  {
    server::Cluster dead(redis.url(), "dead", QuickOptions(), QuickTiming(), {});
    dead.Start();
    ASSERT_TRUE(dead.Hold("no-log"));
  }
  server::Cluster west(redis.url(), "west", QuickOptions(), QuickTiming(), west_rec.Hooks("west"));
  west.Start();
  ASSERT_TRUE(Eventually([&] { return west_rec.Taken() == 1; }));
  std::this_thread::sleep_for(QuickTiming().lease + QuickTiming().scan * 3);
  EXPECT_EQ(west_rec.Taken(), 1u) << "refused once, it is not tried again";
  EXPECT_EQ(west.HolderOf("no-log"), std::nullopt);

  // Another takes east's lease (as after a pause of east longer than the lease): east is told.
  server::Cluster east(redis.url(), "east", QuickOptions(), QuickTiming(), east_rec.Hooks("east"));
  east.Start();
  ASSERT_TRUE(east.Hold("m1"));
  SharedState raw = server::RedisSharedState(redis.url(), "raw", QuickOptions());
  raw.leases->Release("match:m1", "east");
  ASSERT_TRUE(raw.leases->Acquire("match:m1", "usurper", 60000));
  EXPECT_TRUE(Eventually([&] { return east_rec.Lost("m1"); }, std::chrono::seconds(2)));
  EXPECT_FALSE(east.Holds("m1"));

  // Redis comes back empty: the holder takes its match's lease again and lists it again.
  ASSERT_TRUE(east.Hold("m3"));
  redis.Kill();
  redis.Restart();
  EXPECT_TRUE(Eventually([&] { return west.HolderOf("m3") == std::optional<std::string>("east"); }));
  EXPECT_TRUE(east.Holds("m3"));
  std::this_thread::sleep_for(QuickTiming().lease);
  EXPECT_FALSE(east_rec.Lost("m3"));
  EXPECT_EQ(west_rec.Taken(), 1u) << "nothing to take over: its holder lives";

  // Redis hangs longer than a lease: the holder keeps its match, since nobody can take it
  // from a holder that renews as soon as Redis answers, and renews it then.
  ASSERT_TRUE(east.Hold("m2"));
  redis.Pause();
  std::this_thread::sleep_for(QuickTiming().lease * 3);
  redis.Resume();
  EXPECT_TRUE(Eventually([&] { return west.HolderOf("m2") == std::optional<std::string>("east"); }));
  std::this_thread::sleep_for(QuickTiming().lease * 2);
  EXPECT_TRUE(east.Holds("m2"));
  EXPECT_FALSE(east_rec.Lost("m2"));
  EXPECT_EQ(west.HolderOf("m2"), "east");
  EXPECT_EQ(west_rec.Taken(), 1u) << "nothing taken from a holder that lives";
}

// A Redis started with these loads what it saved slowly, answering LOADING meanwhile.
const std::vector<std::string> kSlowLoad = {"--key-load-delay", "200", "--loading-process-events-interval-bytes",
                                            "1024"};

server::RedisClient Admin(const std::string& url, std::chrono::milliseconds silence = std::chrono::seconds(10)) {
  std::string error;
  server::RedisClientOptions o;
  o.silence = silence;
  return server::RedisClient(server::ParseRedisUrl(url, error), o);
}

// Saves what Redis holds, with `filler` keys more, so that loading it takes a while.
void SaveWithFiller(server::RedisClient& admin, int filler) {
  admin.Command({"EVAL", "for i = 1, tonumber(ARGV[1]) do redis.call('SET', 'filler:' .. i, i) end return 1", "0",
                 std::to_string(filler)});
  admin.Command({"SAVE"});
}

// Whether Redis says it cannot serve yet: asked once, with no patience.
bool Loading(const std::string& url) {
  try {
    Admin(url, std::chrono::milliseconds(50)).Command({"PING"});
  } catch (const SharedStateError& e) {
    return std::string(e.what()).find("LOADING") != std::string::npos;
  }
  return false;
}

// A late answer is an answer; a Redis that cannot serve for a moment (loading its data after
// a restart, busy with a long script) has not carried the call out, and is asked again. Only
// a Redis gone (see above) or silent fails a call.
TEST(RedisSharedState, ASlowLoadingOrBusyRedisIsWaitedFor) {
  RedisServer redis(kSlowLoad);
  RedisSharedStateOptions o = QuickOptions();  // slow past 300 ms, gone after 800 ms of silence
  {
    SlowRedisLink link(redis.port());
    SharedState s = server::RedisSharedState(link.url(), "i1", o);
    ASSERT_TRUE(s.leases->Acquire("l", "h", 60000));
    link.Delay(std::chrono::milliseconds(500));
    auto start = Clock::now();
    s.queues->Join("room", Ticket("ana"));
    EXPECT_EQ(s.queues->Waiting("room"), 1);
    EXPECT_TRUE(s.leases->Renew("l", "h", 60000));
    EXPECT_EQ(s.logs->Append("m", "{}"), 1);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2000)) << "four answers, each 500 ms late";
    link.Delay(std::chrono::milliseconds(0));
    EXPECT_EQ(s.leases->Holder("l"), "h") << "the connections of the slow answers serve on";
  }

  SharedState s = server::RedisSharedState(redis.url(), "i1", [] {
    RedisSharedStateOptions patient = QuickOptions();
    patient.silence = std::chrono::seconds(20);
    return patient;
  }());
  server::RedisClient admin = Admin(redis.url());
  struct Case {
    const char* what;
    std::function<void()> make_it_so;  // returns while Redis cannot serve
    std::function<void()> after;
  };
  std::thread script;
  const Case cases[] = {
      {"loading its data after a restart",
       [&] {
         SaveWithFiller(admin, 12000);
         redis.Restart();
         ASSERT_TRUE(Loading(redis.url())) << "the restart was too quick to show";
       },
       [] {}},
      {"busy with a long script",
       [&] {
         admin.Command({"CONFIG", "SET", "busy-reply-threshold", "50"});
         script = std::thread([&] {
           Admin(redis.url()).Command({"EVAL", R"lua(
local t = redis.call('TIME')
local till = tonumber(t[1]) + tonumber(t[2]) / 1e6 + 1.5
repeat t = redis.call('TIME') until tonumber(t[1]) + tonumber(t[2]) / 1e6 > till
return 1)lua", "0"});
         });
         ASSERT_TRUE(Eventually([&] {
           try {
             Admin(redis.url(), std::chrono::milliseconds(50)).Command({"PING"});
           } catch (const SharedStateError& e) {
             return std::string(e.what()).find("BUSY") != std::string::npos;
           }
           return false;
         }));
       },
       [&] { script.join(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.queues->Join("room", Ticket(c.what));
    c.make_it_so();
    // Nothing of this is refused, nor taken for an answer.
    EXPECT_EQ(s.queues->Waiting("room"), 2);
    EXPECT_EQ(s.leases->Holder("l"), "h");
    EXPECT_TRUE(s.leases->Acquire("other", "h", 60000));
    c.after();
    ASSERT_EQ(s.queues->Leave(c.what), std::optional<std::string>("room"));
  }
}

// Two live instances, Redis slow to answer (every answer later than the client's limit) for
// a few seconds: nobody's match is taken, nobody loses one, and every lease is still its
// holder's afterwards.
TEST(Cluster, ASlowRedisTakesNoMatchFromItsHolder) {
  RedisServer redis;
  SlowRedisLink link(redis.port());
  ClusterRecord east_rec, west_rec;
  server::Cluster east(link.url(), "east", QuickOptions(), QuickTiming(), east_rec.Hooks("east"));
  server::Cluster west(link.url(), "west", QuickOptions(), QuickTiming(), west_rec.Hooks("west"));
  east.Start();
  west.Start();
  const int kMatches = 300;
  for (int i = 0; i < kMatches; ++i) ASSERT_TRUE((i % 2 ? west : east).Hold(Name("m", i)));
  std::this_thread::sleep_for(QuickTiming().lease * 2);

  for (int late : {400, 700, 500}) {  // past the 300 ms of the client, short of its silence
    link.Delay(std::chrono::milliseconds(late));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  }
  link.Delay(std::chrono::milliseconds(0));
  std::this_thread::sleep_for(QuickTiming().lease * 3);

  EXPECT_EQ(east_rec.Taken() + west_rec.Taken(), 0u) << "a match was taken from a live holder";
  EXPECT_TRUE(east_rec.lost.empty() && west_rec.lost.empty()) << "a holder gave up a match";
  SharedState raw = server::RedisSharedState(redis.url(), "raw", QuickOptions());
  for (int i = 0; i < kMatches; ++i) {
    const std::string holder = i % 2 ? "west" : "east";
    ASSERT_EQ(raw.leases->Holder("match:" + Name("m", i)), holder) << i;
    ASSERT_TRUE((i % 2 ? west : east).Holds(Name("m", i))) << i;
  }

  // The slowness over, an instance that dies still has its matches taken over.
  ClusterRecord north_rec;
  {
    server::Cluster north(link.url(), "north", QuickOptions(), QuickTiming(), north_rec.Hooks("north"));
    north.Start();
    ASSERT_TRUE(north.Hold("n1"));
  }
  EXPECT_TRUE(Eventually([&] { return east_rec.Taken() + west_rec.Taken() == 1; }));
}

// Redis restarts from what it saved, answering LOADING for a while, and comes back with
// every lease run out: each live instance takes its own again, and none takes another's.
TEST(Cluster, ARedisThatRestartsFromItsDataLeavesEveryMatchWithItsHolder) {
  RedisServer redis(kSlowLoad);
  ClusterRecord east_rec, west_rec;
  RedisSharedStateOptions o = QuickOptions();
  o.silence = std::chrono::seconds(2);
  server::Cluster east(redis.url(), "east", o, QuickTiming(), east_rec.Hooks("east"));
  server::Cluster west(redis.url(), "west", o, QuickTiming(), west_rec.Hooks("west"));
  east.Start();
  west.Start();
  const int kMatches = 100;
  for (int i = 0; i < kMatches; ++i) ASSERT_TRUE((i % 2 ? west : east).Hold(Name("m", i)));
  std::this_thread::sleep_for(QuickTiming().lease);

  server::RedisClient admin = Admin(redis.url());
  SaveWithFiller(admin, 12000);
  redis.Kill();
  std::this_thread::sleep_for(QuickTiming().lease * 2);  // every lease runs out meanwhile
  redis.Restart();
  ASSERT_TRUE(Loading(redis.url())) << "the restart was too quick to show";
  ASSERT_TRUE(Eventually([&] { return !Loading(redis.url()); }, std::chrono::seconds(30)));
  std::this_thread::sleep_for(QuickTiming().lease * 3);

  EXPECT_EQ(east_rec.Taken() + west_rec.Taken(), 0u) << "a match was taken from a live holder";
  EXPECT_TRUE(east_rec.lost.empty() && west_rec.lost.empty()) << "a holder gave up a match";
  SharedState raw = server::RedisSharedState(redis.url(), "raw", QuickOptions());
  for (int i = 0; i < kMatches; ++i) {
    ASSERT_EQ(raw.leases->Holder("match:" + Name("m", i)), i % 2 ? "west" : "east") << i;
  }
}

// A match let go (its step could not be logged) while a renewal that still named it was on
// its way, its lease gone meanwhile: the renewal takes the lease back, and the match is taken
// up again from its log once that runs out, not retired as if it had ended.
TEST(Cluster, AMatchLetGoWhileItsRenewalIsOnItsWayIsTakenUpAgain) {
  RedisServer redis;
  SlowRedisLink link(redis.port());
  ClusterRecord rec;
  server::Cluster east(link.url(), "east", QuickOptions(), QuickTiming(), rec.Hooks("east"));
  east.Start();
  ASSERT_TRUE(east.Hold("m"));
  std::this_thread::sleep_for(QuickTiming().lease);
  server::RedisClient raw = Admin(redis.url());
  auto renewals = [&] { return std::stoll(raw.Command({"HGET", "velmora:lease-renewals", "east"}).str); };

  link.Delay(std::chrono::milliseconds(500));  // each answer late, short of the silence
  raw.Command({"DEL", "velmora:lease:match:m"});  // as if it had run out
  const int64_t before = renewals();
  ASSERT_TRUE(Eventually([&] { return renewals() > before; }, std::chrono::seconds(3)));
  east.Forget("m");  // the renewal was carried out; its answer is on its way
  link.Delay(std::chrono::milliseconds(0));
  EXPECT_TRUE(Eventually([&] { return rec.Taken() == 1; })) << "the match was dropped for good";
  EXPECT_EQ(east.HolderOf("m"), "east");
}

// A cluster does nothing of its own before Start: no match is taken over, and the health
// of Redis is not reported, until its owner has wired what the hooks use.
TEST(Cluster, NothingRunsBeforeStart) {
  RedisServer redis;
  {
    server::Cluster dead(redis.url(), "dead", QuickOptions(), QuickTiming(), {});
    dead.Start();
    ASSERT_TRUE(dead.Hold("waiting"));
    dead.LetGoAll();  // found by the others at once
  }
  ClusterRecord rec;
  std::atomic<int> health{0};
  server::Cluster::Hooks hooks = rec.Hooks("late");
  hooks.health = [&](bool) { ++health; };
  server::Cluster late(redis.url(), "late", QuickOptions(), QuickTiming(), std::move(hooks));
  std::this_thread::sleep_for(QuickTiming().scan * 4);
  EXPECT_EQ(rec.Taken(), 0u) << "a match was taken over before its taker was ready";
  EXPECT_EQ(health.load(), 0);
  EXPECT_FALSE(late.Healthy());
  late.Start();
  EXPECT_TRUE(Eventually([&] { return rec.Taken() == 1; }));
  EXPECT_TRUE(Eventually([&] { return health.load() > 0 && late.Healthy(); }));
}

// The scan for matches to take over reads what ran out, not every running match: with a
// thousand matches held elsewhere, a second of scans reads fewer keys of Redis than there are
// matches (a lease let go is found by the scan in the tests above and in the contract).
TEST(Cluster, AScanReadsTheLeasesThatRanOutNotEveryMatch) {
  RedisServer redis;
  server::ClusterTiming slow = QuickTiming();
  slow.lease = std::chrono::seconds(60);  // no renewal while the scans are counted
  server::Cluster east(redis.url(), "east", {}, slow, {});
  east.Start();
  const int kMatches = 1000;
  for (int i = 0; i < kMatches; ++i) ASSERT_TRUE(east.Hold(Name("m", i)));

  std::string url_error;
  server::RedisClient admin(server::ParseRedisUrl(redis.url(), url_error), {});
  auto key_reads = [&] {
    std::string info = admin.Command({"INFO", "stats"}).str;
    auto field = [&](const std::string& name) {
      size_t at = info.find(name + ":");
      return at == std::string::npos ? int64_t{-1} : std::stoll(info.substr(at + name.size() + 1));
    };
    return field("keyspace_hits") + field("keyspace_misses");
  };
  ClusterRecord west_rec;
  server::ClusterTiming quick = QuickTiming();
  quick.scan = std::chrono::milliseconds(50);
  server::Cluster west(redis.url(), "west", {}, quick, west_rec.Hooks("west"));
  west.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int64_t before = key_reads();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const int64_t reads = key_reads() - before;
  ASSERT_GE(before, 0);
  EXPECT_LT(reads, kMatches) << "a second of scans (about 20) read " << reads << " keys";
  std::printf("  a second of scans with %d matches held elsewhere read %lld keys of Redis\n", kMatches,
              static_cast<long long>(reads));

  EXPECT_EQ(west_rec.Taken(), 0u) << "nothing ran out";
  EXPECT_EQ(west.HolderOf("m8"), "east");
}

TEST(RedisUrl, ParsesWhatItShouldAndSaysWhatIsWrong) {
  struct Good {
    const char* url;
    const char* host;
    int port, db;
  } goods[] = {
      {"redis://127.0.0.1:6380", "127.0.0.1", 6380, 0},
      {"redis://localhost", "localhost", 6379, 0},
      {"redis://127.0.0.5:7000/3", "127.0.0.5", 7000, 3},
      {"redis://[::1]:6390/1", "::1", 6390, 1},
  };
  for (const Good& g : goods) {
    std::string error;
    server::RedisAddress a = server::ParseRedisUrl(g.url, error);
    EXPECT_EQ(error, "") << g.url;
    EXPECT_EQ(a.host, g.host) << g.url;
    EXPECT_EQ(a.port, g.port) << g.url;
    EXPECT_EQ(a.db, g.db) << g.url;
  }
  struct Bad {
    const char* url;
    const char* says;
  } bads[] = {
      {"127.0.0.1:6379", "redis://HOST:PORT"},
      {"http://127.0.0.1:6379", "redis://HOST:PORT"},
      {"redis://", "no host"},
      {"redis://:6379", "no host"},
      {"redis://host:", "not a port"},
      {"redis://host:99999", "not a port"},
      {"redis://host:63x9", "not a port"},
      {"redis://host:6379/zero", "not a number"},
      {"redis://:secret@host:6379", "VELMORA_REDIS_PASSWORD"},
      {"redis://[::1", "unclosed"},
  };
  for (const Bad& b : bads) {
    std::string error;
    server::ParseRedisUrl(b.url, error);
    EXPECT_NE(error.find(b.says), std::string::npos) << b.url << ": " << error;
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
  }
  EXPECT_THROW(server::RedisSharedState("redis://host:0", "i1"), SharedStateError);
}

}  // namespace
}  // namespace velmora::test

int main(int argc, char** argv) {
  velmora::test::g_self = "/proc/self/exe";
  if (argc == 4 && std::string(argv[1]) == "--take-worker") return velmora::test::TakeWorker(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

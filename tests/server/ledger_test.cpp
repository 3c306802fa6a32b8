// The wallet: debits with client-chosen keys, applied once, never below zero, and nothing
// answered is lost when the server process dies.
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "tests/server/fixture.h"

namespace velmora::test {
namespace {

using LedgerTest = ServiceTest;

// The answer comes back unchecked, so a caller can expect a refusal as well as a success. Calling
// it again with the same `key` is how these tests make a retry.
json Debit(Client& c, const std::string& key, int64_t amount, const std::string& reason = "stake") {
  return c.Call({{"type", "wallet_debit"}, {"key", key}, {"amount", amount}, {"reason", reason}});
}

// Entries come newest first. The default limit stays above the largest count expected here, 51, so
// an extra entry would show up.
json History(Client& c, int limit = 100) { return c.Call({{"type", "wallet_history"}, {"limit", limit}}); }

// A signed-in connection for the session.
std::unique_ptr<Client> Resumed(uint16_t port, const std::string& session) {
  auto c = std::make_unique<Client>(port);
  c->Hello();
  json a = c->Call({{"type", "resume"}, {"session", session}});
  // Throws because an ASSERT cannot be used in a function that returns a value.
  if (Outcome(a) != "ok") throw std::runtime_error("resume failed: " + a.dump());
  return c;
}

TEST_P(LedgerTest, DebitsRetriesAndRefusals) {
  auto c = Connect();
  SignUp(*c, "rosa");
  json first = Debit(*c, "stake-0001", 100);
  ASSERT_EQ(Outcome(first), "ok") << first.dump();
  EXPECT_EQ(first["coins"], 4900);
  EXPECT_EQ(first["entry"]["delta"], -100);
  EXPECT_EQ(first["entry"]["reason"], "stake");
  EXPECT_EQ(first["entry"]["balance"], 4900);

  // A retry (even with another amount) is the first answer and changes nothing.
  json again = Debit(*c, "stake-0001", 300);
  // The two calls carry different request ids, so `re` is dropped and all the rest must match,
  // including the old balance.
  first.erase("re");
  again.erase("re");
  EXPECT_EQ(again, first);

  // Leaves 5000 - 100 - 10 = 4890, so 4891 below is one coin too many and 4890 lands exactly on
  // zero.
  EXPECT_EQ(Outcome(Debit(*c, "chat-00001", 10, "chat")), "ok");
  // A debit the balance does not cover is refused and keeps nothing, so its key stays free.
  EXPECT_EQ(Outcome(Debit(*c, "stake-0002", 4891)), "insufficient_coins");
  json exact = Debit(*c, "stake-0002", 4890);
  ASSERT_EQ(Outcome(exact), "ok");
  EXPECT_EQ(exact["coins"], 0);
  EXPECT_EQ(Outcome(Debit(*c, "stake-0003", 1)), "insufficient_coins");
  // A key of one request kind cannot be replayed as another.
  EXPECT_EQ(Outcome(c->Call({{"type", "claim_ad_bonus"}, {"key", "stake-0001"}, {"localDate", UtcDate()}})),
            "bad_request");

  struct Bad {
    json fields;
  } bad[] = {{{{"key", "short"}}}, {{{"key", std::string(65, 'k')}}}, {{{"amount", 0}}},
             {{{"amount", 1'000'000'001}}}, {{{"amount", -5}}},     {{{"reason", "gift"}}}};
  for (const Bad& b : bad) {
    // Valid but for the one field each case overrides. The wallet is empty by now, so the expected
    // bad_request also shows that fields are judged before the balance.
    json request = {{"type", "wallet_debit"}, {"key", "stake-0009"}, {"amount", 1}, {"reason", "stake"}};
    for (auto& [k, v] : b.fields.items()) request[k] = v;
    EXPECT_EQ(Outcome(c->Call(request)), "bad_request") << request.dump();
  }

  // Three debits and the opening grant make four entries; the retry, the refusals and the bad
  // requests left none.
  json h = History(*c);
  ASSERT_EQ(Outcome(h), "ok");
  const json& e = h["entries"];
  ASSERT_EQ(e.size(), 4u) << h.dump();
  EXPECT_EQ(e[0]["key"], "stake-0002");
  EXPECT_EQ(e[1]["key"], "chat-00001");
  EXPECT_EQ(e[1]["reason"], "chat");
  EXPECT_EQ(e[2]["key"], "stake-0001");
  EXPECT_EQ(e[3]["key"], "opening");
  EXPECT_EQ(e[3]["delta"], 5000);
  EXPECT_EQ(History(*c, 2)["entries"].size(), 2u);
  // Another player's wallet is untouched by all of it, and may use the same keys.
  auto d = Connect();
  SignUp(*d, "pablo");
  EXPECT_EQ(Debit(*d, "stake-0001", 1)["coins"], 4999);
}

TEST_P(LedgerTest, ConcurrentRetriesOfOneKeyApplyOnce) {
  std::string session;
  {
    auto c = Connect();
    session = SignUp(*c, "rosa");
  }
  constexpr int kClients = 200;
  std::vector<std::unique_ptr<Client>> clients;
  // Connected and signed in before any thread starts, so that only the debits race.
  for (int i = 0; i < kClients; ++i) clients.push_back(Resumed(server_->port(), session));
  std::vector<json> answers(kClients);
  // A start gate: each thread counts itself in and spins until all have arrived, which makes the
  // debits overlap.
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready < kClients) std::this_thread::yield();
      try {
        // Each thread writes only its own element, and the vector is read after the joins, so no
        // lock is needed.
        answers[i] = Debit(*clients[i], "the-one-key", 250);
      } catch (const std::exception& e) {
        // An exception leaving a thread would end the whole test program; kept as a code, it fails
        // the check after the joins instead.
        answers[i] = {{"code", e.what()}};
      }
    });
  }
  for (auto& t : threads) t.join();
  for (json& a : answers) {
    ASSERT_EQ(Outcome(a), "ok") << a.dump();
    EXPECT_EQ(a["coins"], 4750);
    // `a` is a reference, so the first pass strips answers[0] itself before the others are
    // compared with it.
    a.erase("re");
    EXPECT_EQ(a, answers[0]);
  }
  json h = History(*clients[0]);
  EXPECT_EQ(h["entries"].size(), 2u) << h.dump();
  EXPECT_EQ(clients[0]->Call({{"type", "get_account"}})["account"]["coins"], 4750);
}

TEST_P(LedgerTest, ConcurrentStakesNeverOverdraw) {
  std::string session;
  {
    auto c = Connect();
    session = SignUp(*c, "rosa");
  }
  // 5000 coins cover 50 stakes of 100; 100 arrive at once.
  constexpr int kClients = 100;
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kClients; ++i) clients.push_back(Resumed(server_->port(), session));
  std::vector<std::string> outcomes(kClients);
  std::vector<int64_t> balances(kClients, -1);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready < kClients) std::this_thread::yield();
      json a;
      try {
        // A different key for each client, so these are separate debits and not retries of one.
        a = Debit(*clients[i], "stake-" + std::to_string(1000 + i), 100);
      } catch (const std::exception& e) {
        a = {{"code", e.what()}};
      }
      outcomes[i] = Outcome(a);
      if (outcomes[i] == "ok") balances[i] = a["coins"];
    });
  }
  for (auto& t : threads) t.join();
  int applied = 0, refused = 0;
  std::set<int64_t> seen;
  for (int i = 0; i < kClients; ++i) {
    if (outcomes[i] == "ok") {
      ++applied;
      EXPECT_GE(balances[i], 0);
      // Applied one after another, the stakes leave 4900, 4800 and so on down to 0. A repeated
      // balance would mean that two of them started from the same one.
      EXPECT_TRUE(seen.insert(balances[i]).second) << "two stakes left the same balance " << balances[i];
    } else {
      EXPECT_EQ(outcomes[i], "insufficient_coins");
      ++refused;
    }
  }
  EXPECT_EQ(applied, 50);
  EXPECT_EQ(refused, 50);
  EXPECT_EQ(clients[0]->Call({{"type", "get_account"}})["account"]["coins"], 0);
  // The 50 applied stakes and the opening entry.
  EXPECT_EQ(History(*clients[0])["entries"].size(), 51u);
}

TEST_P(LedgerTest, AKilledServerLosesNothingItAnswered) {
  std::string session;
  {
    auto c = Connect();
    session = SignUp(*c, "rosa");
  }
  constexpr int kClients = 8;
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kClients; ++i) clients.push_back(Resumed(server_->port(), session));
  std::mutex mutex;
  std::map<std::string, int64_t> answered;  // key -> balance it left
  std::set<std::string> sent;
  std::atomic<int> count{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      // At most 8 * 400 = 3200 coins are asked for, so the 5000 cannot run out.
      for (int n = 0; n < 400; ++n) {
        std::string key = "burst-" + std::to_string(i) + "-" + std::to_string(n);
        {
          std::lock_guard lock(mutex);
          // Noted before the call, so a key whose answer is lost in the crash is still known for
          // the retries.
          sent.insert(key);
        }
        json a;
        try {
          a = Debit(*clients[i], key, 1);
        } catch (const std::exception&) {
          return;  // the server is gone
        }
        if (Outcome(a) != "ok") return;
        std::lock_guard lock(mutex);
        answered[key] = a["coins"];
        ++count;
      }
    });
  }
  // Kills after 300 answers, well short of the 3200 debits, so that requests are still in flight.
  for (int waited = 0; count < 300 && waited < 60000; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_->Kill();
  for (auto& t : threads) t.join();
  clients.clear();

  server_ = Start();
  // The session was issued by the killed process, so it must have survived in the store too.
  auto c = Resumed(server_->port(), session);
  // Every answered key is still there with the balance it was answered with.
  for (const auto& [key, balance] : answered) {
    // A kept key replays its old balance, however many debits followed. A lost one would be
    // applied afresh and answer with the current balance less one.
    json again = Debit(*c, key, 1);
    ASSERT_EQ(Outcome(again), "ok");
    EXPECT_EQ(again["coins"], balance) << key << " was answered but its entry is gone";
  }
  // A request sent but never answered took effect once or not at all: retrying every one of
  // them leaves each key applied exactly once.
  for (const std::string& key : sent) {
    if (!answered.count(key)) {
      EXPECT_EQ(Outcome(Debit(*c, key, 1)), "ok");
    }
  }
  // One coin for each key sent: 320 keys, say, must leave 4680.
  EXPECT_EQ(c->Call({{"type", "get_account"}})["account"]["coins"], 5000 - static_cast<int64_t>(sent.size()));
  // Fails the run if the wait gave up before enough debits were answered to prove anything.
  EXPECT_GE(answered.size(), 300u);
}

VELMORA_ON_BOTH_ENGINES(LedgerTest);

}  // namespace
}  // namespace velmora::test

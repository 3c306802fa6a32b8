// A short run of the whole cluster: one PostgreSQL, one Redis and two instances of the game
// service, bots on both, and one instance killed with half of the matches under way. The
// other instance takes the dead one's matches over from their logs and plays them to their
// end with the bots that come back to it, and the ledger in PostgreSQL adds up to the coin:
// every stake taken once, every pot paid once, the coins before equal to the coins after plus
// the chat fees.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <pqxx/pqxx>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/redis_client.h"
#include "tests/load/load_process.h"
#include "tests/server/harness.h"
#include "tests/server/redis_harness.h"

namespace velmora::test {
namespace {

using Clock = std::chrono::steady_clock;

// Fewer matches under the sanitizers, which make both sides many times slower (the figures
// come from tests/load/CMakeLists.txt).
constexpr int kMatches = VELMORA_CLUSTER_MATCHES;
constexpr int kConcurrency = VELMORA_CLUSTER_CONCURRENCY;
constexpr int kSeats = 4;
constexpr int64_t kStake = 100;
// A little thinking between steps keeps the matches of a wave apart; the sanitizer build is
// slow enough without.
constexpr const char* kPace = VELMORA_CLUSTER_PACE;

class Instance {
 public:
  Instance(const std::string& name, const std::string& postgres, const std::string& redis) : name_(name) {
    // Turns long enough that a take-over (a lease of 3 s, then the log replayed) never runs
    // one out, and a grace that keeps a seat while its bot finds the other instance.
    process_ = std::make_unique<ServerProcess>(std::vector<std::string>{
        "--postgres", postgres, "--redis", redis, "--instance", name, "--start-ms", "200", "--turn-ms", "15000",
        "--grace-ms", "30000"});
  }
  const std::string& name() const { return name_; }
  std::string address() const { return "ws://127.0.0.1:" + std::to_string(process_->port()); }
  ServerProcess& process() { return *process_; }

 private:
  std::string name_;
  std::unique_ptr<ServerProcess> process_;
};

// Running matches by the instance that holds their lease now.
std::map<std::string, std::vector<std::string>> HeldMatches(server::RedisClient& redis) {
  std::map<std::string, std::vector<std::string>> held;
  server::RedisValue all = redis.Command({"HKEYS", "velmora:matches"});
  for (const server::RedisValue& id : all.items) {
    server::RedisValue holder = redis.Command({"GET", "velmora:lease:match:" + id.str});
    if (!holder.nil()) held[holder.str].push_back(id.str);
  }
  return held;
}

int64_t One(pqxx::connection& db, const std::string& sql) {
  pqxx::nontransaction q(db);
  pqxx::result r = q.exec(sql);
  return r.empty() || r[0][0].is_null() ? 0 : r[0][0].as<int64_t>();
}

// What the ledger holds for one match, from its keys ("match/<id>/<what>/<account>").
struct MatchLedger {
  std::map<std::string, int> stakes;  // account -> stake rows
  int64_t staked = 0;
  int prizes = 0;
  int64_t paid = 0;
  std::string winner;
  int refunds = 0;
  std::map<std::string, int> refunded;  // account -> refund rows
  int64_t given_back = 0;
};

std::map<std::string, MatchLedger> LedgerByMatch(pqxx::connection& db) {
  std::map<std::string, MatchLedger> out;
  pqxx::nontransaction q(db);
  pqxx::result r = q.exec(
      "SELECT split_part(key, '/', 2), reason, account_id, delta FROM ledger WHERE key LIKE 'match/%' ORDER BY seq");
  for (const auto& row : r) {
    MatchLedger& m = out[row[0].as<std::string>()];
    const std::string reason = row[1].as<std::string>(), account = row[2].as<std::string>();
    const int64_t delta = row[3].as<int64_t>();
    if (reason == "stake") {
      ++m.stakes[account];
      m.staked -= delta;
    } else if (reason == "prize") {
      ++m.prizes;
      m.paid += delta;
      m.winner = account;
    } else if (reason == "refund") {
      ++m.refunds;
      ++m.refunded[account];
      m.given_back += delta;
    }
  }
  return out;
}

TEST(ClusterLoad, AKilledInstanceLosesNoMatchAndNoCoin) {
  RedisServer redis;
  StoreSpec store("postgres");
  const std::string postgres = store.Args()[1];
  std::vector<std::unique_ptr<Instance>> instances;
  instances.push_back(std::make_unique<Instance>("east", postgres, redis.url()));
  instances.push_back(std::make_unique<Instance>("west", postgres, redis.url()));
  std::string error;
  server::RedisClient watch(server::ParseRedisUrl(redis.url(), error), server::RedisClientOptions{});
  ASSERT_EQ(error, "");
  pqxx::connection db(postgres);

  // Half of the bots start on each instance; a bot whose connection drops comes back on the
  // other one with its session.
  const auto began = Clock::now();
  LoadProcess bots({"--server", instances[0]->address(), "--server", instances[1]->address(), "--game", "ludo",
                    "--seats", std::to_string(kSeats), "--matches", std::to_string(kMatches), "--concurrency",
                    std::to_string(kConcurrency), "--pace", kPace, "--chat-every", "15", "--seed", "13", "--json",
                    "--time-limit", "280", "--match-deadline", "200"});

  // Once more than half of the matches have been made (so that some have ended and the
  // running ones stand at different points), the instance holding the more of those running
  // is killed.
  const int kill_at = kMatches / 2 + 1;
  const auto give_up = Clock::now() + std::chrono::seconds(200);
  int made = 0;
  while (bots.Running() && Clock::now() < give_up) {
    made = static_cast<int>(
        One(db, "SELECT count(DISTINCT split_part(key, '/', 2)) FROM ledger WHERE reason = 'stake'"));
    if (made >= kill_at) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GE(made, kill_at) << "the run did not get under way";
  std::map<std::string, std::vector<std::string>> held = HeldMatches(watch);
  Instance* victim = instances[0].get();
  Instance* survivor = instances[1].get();
  if (held[survivor->name()].size() > held[victim->name()].size()) std::swap(victim, survivor);
  const std::vector<std::string> orphaned = held[victim->name()];
  victim->process().Kill();
  const double killed_at = std::chrono::duration<double>(Clock::now() - began).count();
  ASSERT_FALSE(orphaned.empty()) << "the killed instance held no running match";
  // How long the dead instance's matches stood without a holder (printed, not asserted: the
  // machine's load decides it).
  double taken_over_s = -1;
  while (bots.Running() && taken_over_s < 0 && Clock::now() < give_up) {
    std::map<std::string, std::vector<std::string>> now = HeldMatches(watch);
    size_t waiting = 0;
    for (const std::string& id : orphaned) {
      const std::vector<std::string>& mine = now[survivor->name()];
      bool running = !watch.Command({"HGET", "velmora:matches", id}).nil();
      if (running && std::find(mine.begin(), mine.end(), id) == mine.end()) ++waiting;
    }
    if (waiting == 0) taken_over_s = std::chrono::duration<double>(Clock::now() - began).count() - killed_at;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  LoadRun r = bots.Wait(std::chrono::seconds(300));
  ASSERT_TRUE(r.figures.is_object()) << Describe(r);
  const json& f = r.figures;
  std::printf("cluster run: %d matches, %zu running on %s when it was killed at %.1f s (%d made by then), all taken "
              "over %.1f s later, run %.1f s, %lld reconnects, %lld own turns run out, refusals %s\n",
              kMatches, orphaned.size(), victim->name().c_str(), killed_at, made, taken_over_s, r.seconds,
              static_cast<long long>(f.value("reconnects", 0)), static_cast<long long>(f.value("turns_expired", 0)),
              f.value("errors", json::object()).dump().c_str());

  // Every match ended by the rules, with its dice verified, the taken-over ones included.
  EXPECT_EQ(r.code, 0) << Describe(r);
  EXPECT_EQ(f["matches_finished"], kMatches) << Describe(r);
  EXPECT_EQ(f["matches_lost"], 0) << f["lost_by"].dump() << " " << f["faults"].dump();
  EXPECT_EQ(f["dice_failures"], 0);
  EXPECT_GT(f["reconnects"].get<int64_t>(), 0) << "the bots of the killed instance came back on the other";
  EXPECT_TRUE(survivor->process().Alive());

  // The ledger, straight from PostgreSQL.
  const int64_t before = One(db, "SELECT sum(delta) FROM ledger WHERE reason = 'opening'");
  const int64_t after = One(db, "SELECT sum(coins) FROM accounts");
  const int64_t fees = -One(db, "SELECT sum(delta) FROM ledger WHERE reason = 'chat'");
  EXPECT_EQ(before, f["bots"].get<int64_t>() * 5000);
  EXPECT_EQ(before, after + fees) << "coins made or lost: before " << before << ", after " << after << ", fees " << fees;
  // The bots see what they were told; the ledger is what happened. A chat charged by the
  // killed instance whose answer died with it is in the ledger but not in the bots' count.
  EXPECT_EQ(f["coins_before"].get<int64_t>(), f["coins_after"].get<int64_t>() + fees);
  EXPECT_GE(fees, f["chat_fees"].get<int64_t>());
  EXPECT_LE(fees - f["chat_fees"].get<int64_t>(), 10 * f["chats_in_doubt"].get<int64_t>())
      << "chat fees charged that the bots were neither told of nor left waiting for";
  EXPECT_EQ(One(db,
                "SELECT count(*) FROM accounts a WHERE a.coins <> "
                "(SELECT COALESCE(sum(delta), 0) FROM ledger l WHERE l.account_id = a.id)"),
            0)
      << "every balance is the sum of its ledger entries";

  // The kill may land while the killed instance takes the stakes of a match: that match never
  // began (its players were never told of it and searched on), and exactly what was taken of
  // it went back.
  std::map<std::string, MatchLedger> ledger = LedgerByMatch(db);
  // (A match that began and was given up would be lost to its bots, which the run counts.)
  auto refunded_whole = [](const MatchLedger& m) { return m.prizes == 0 && m.refunds > 0; };
  size_t never_began = 0;
  for (const auto& [id, m] : ledger) {
    if (!refunded_whole(m)) continue;
    SCOPED_TRACE("match " + id + ", which never began");
    ++never_began;
    EXPECT_NE(std::find(orphaned.begin(), orphaned.end(), id), orphaned.end()) << "only the killed instance's";
    EXPECT_EQ(m.refunded, m.stakes) << "each stake taken given back once";
    EXPECT_EQ(m.given_back, m.staked);
  }
  EXPECT_LE(never_began, 1u) << "the kill cuts one making of a match at most";
  EXPECT_EQ(ledger.size(), kMatches + never_began) << "one ledger story per match the run played";
  for (const auto& [id, m] : ledger) {
    if (refunded_whole(m)) continue;  // never began: above
    SCOPED_TRACE("match " + id);
    EXPECT_EQ(m.stakes.size(), static_cast<size_t>(kSeats));
    for (const auto& [account, rows] : m.stakes) EXPECT_EQ(rows, 1) << "the stake of " << account << " taken once";
    EXPECT_EQ(m.staked, kSeats * kStake);
    EXPECT_EQ(m.prizes, 1) << "the pot paid once";
    EXPECT_EQ(m.paid, m.staked);
    EXPECT_EQ(m.stakes.count(m.winner), 1u) << "to a player of the match";
    EXPECT_EQ(m.refunds, 0);
  }
  for (const std::string& id : orphaned) {
    MatchLedger& m = ledger[id];
    EXPECT_TRUE(m.prizes == 1 || refunded_whole(m))
        << "match " << id << " of the killed instance was settled";
  }
}

}  // namespace
}  // namespace velmora::test

// An instance among many: the command line that joins it to a Redis, what it does when that
// Redis is not there, and coin-room matches across two instances, with one of them killed.
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <thread>

#include "rules/fair_dice.h"
#include "server/match.h"
#include "server/redis_client.h"
#include "server/shared_state_redis.h"
#include "tests/server/fixture.h"
#include "tests/server/player.h"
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

// One player of the cluster tests, who can also play its seat to the end by itself.
class Seat : public Player {
 public:
  Seat(uint16_t port, const std::string& user) : Player(port, user, std::chrono::seconds(30)) {}

  // Plays the seat to the end of the match: a roll on each of its turns, the first token
  // offered when the roll leaves a choice, and the same from a snapshot after a resume.
  // Refusals (a turn that moved on meanwhile, a match on its way to another instance) are
  // counted, not fatal: the match's end is the check. Everything told goes into `seen`.
  // With `turns`, it stops after acting on that many turns (and gives back null).
  json PlayOut(const std::string& match, int you, int turns = -1) {
    for (int guard = 0; guard < 20000; ++guard) {
      if (turns == 0) return {};
      json m = NextPush();
      seen.push_back(m);
      const std::string type = m.value("type", "");
      if (type == "match_end") return m;
      if (m.value("match", "") != match) continue;
      json a;
      if (type == "turn" && m["seat"] == you) {
        a = Call({{"type", "roll"}, {"match", match}, {"turn", m["turn"]}, {"nonce", "nonce-00" + std::to_string(guard)}});
      } else if (type == "rolled" && m["seat"] == you && !m["auto"].get<bool>()) {
        a = Call({{"type", "move"}, {"match", match}, {"turn", m["turn"]}, {"token", m["moves"][0]}});
      } else if (type == "match_resume" && m["seat"] == you && m["phase"] == "roll") {
        a = Call({{"type", "roll"}, {"match", match}, {"turn", m["turn"]}, {"nonce", "resume-00" + std::to_string(guard)}});
      } else if (type == "match_resume" && m["seat"] == you && m["phase"] == "move") {
        a = Call({{"type", "move"}, {"match", match}, {"turn", m["turn"]}, {"token", m["moves"][0]}});
      }
      if (!a.is_null() && turns > 0 && (type == "turn" || type == "match_resume")) --turns;
      if (!a.is_null() && Outcome(a) != "ok") {
        ++refused;
        refusals.push_back(a.dump() + " to " + m.dump().substr(0, 200));
      }
    }
    throw std::runtime_error("the match did not end");
  }

  std::vector<json> seen;
  int refused = 0;
  std::vector<std::string> refusals;
};

// Two instances on one PostgreSQL database and one Redis.
class TwoInstances : public ::testing::Test {
 protected:
  explicit TwoInstances(std::vector<std::string> redis_options = {}) : redis_(std::move(redis_options)) {}
  void SetUp() override {
    store_ = std::make_unique<StoreSpec>("postgres");
    east_ = Start("east");
    west_ = Start("west");
  }
  std::unique_ptr<ServerProcess> Start(const std::string& name, const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = store_->Args();
    const std::string url = redis_url_.empty() ? redis_.url() : redis_url_;
    for (const std::string& a : {std::string("--redis"), url, std::string("--instance"), name,
                                 std::string("--start-ms"), std::string("0"), std::string("--turn-ms"), turn_ms_,
                                 std::string("--grace-ms"), std::string("20000")}) {
      args.push_back(a);
    }
    return std::make_unique<ServerProcess>(args, env);
  }
  std::optional<std::string> Holder(const std::string& match) {
    server::SharedState s = server::RedisSharedState(redis_.url(), "test");
    return s.leases->Holder("match:" + match);
  }
  // Whether the match is listed as running.
  bool Listed(const std::string& match) {
    std::string error;
    server::RedisClient redis(server::ParseRedisUrl(redis_.url(), error), server::RedisClientOptions{});
    return !redis.Command({"HGET", "velmora:matches", match}).nil();
  }
  // The match's log as the instances wrote it.
  std::vector<json> Log(const std::string& match) {
    server::SharedState s = server::RedisSharedState(redis_.url(), "test");
    std::vector<json> out;
    for (const std::string& e : s.logs->Read(match)) out.push_back(json::parse(e));
    return out;
  }

  std::string turn_ms_ = "2500";
  RedisServer redis_;
  std::string redis_url_;  // where the instances find Redis, when not at redis_ itself
  std::unique_ptr<StoreSpec> store_;
  std::unique_ptr<ServerProcess> east_, west_;
};

std::vector<fair::RollRecord> Rolls(const json& list) {
  std::vector<fair::RollRecord> out;
  for (const json& r : list) out.push_back({r["turn"], r["seat"], r["nonce"], r["value"]});
  return out;
}

// Players of one room on two instances meet in one match, play it to its end through the
// instance each is connected to, and the pot is paid once.
TEST_F(TwoInstances, PlayersOnBothInstancesMeetInOneMatchAndPlayItOut) {
  struct Case {
    const char* room;
    int seats;
    int64_t stake;
  } cases[] = {{"4_PLAYER_MCH_500", 4, 500}, {"SAL_2_PLAYER_MCH_100", 2, 100}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    std::vector<std::unique_ptr<Seat>> seats;
    for (int i = 0; i < c.seats; ++i) {
      uint16_t port = i % 2 == 0 ? east_->port() : west_->port();
      seats.push_back(std::make_unique<Seat>(port, "cross" + std::to_string(n++)));
      ASSERT_EQ(Outcome(seats.back()->Call({{"type", "queue_join"}, {"room", c.room}})), "ok");
    }
    std::vector<json> starts;
    for (auto& s : seats) starts.push_back(s->Next("match_start"));
    const std::string match = starts[0]["match"];
    for (const json& st : starts) {
      EXPECT_EQ(st["match"], match) << "one match for the players of both instances";
      EXPECT_EQ(st["commitment"], starts[0]["commitment"]);
      EXPECT_EQ(st["players"], starts[0]["players"]);
    }
    ASSERT_TRUE(Holder(match).has_value());

    std::vector<json> ends(seats.size());
    std::vector<std::string> faults(seats.size());
    std::vector<std::thread> bots;
    for (size_t i = 0; i < seats.size(); ++i) {
      bots.emplace_back([&, i] {
        try {
          ends[i] = seats[i]->PlayOut(match, starts[i]["you"]);
        } catch (const std::exception& e) {
          faults[i] = e.what();
        }
      });
    }
    for (auto& t : bots) t.join();
    for (const auto& f : faults) ASSERT_EQ(f, "");
    int64_t sum = 0;
    for (size_t i = 0; i < seats.size(); ++i) {
      EXPECT_EQ(ends[i]["winner"], ends[0]["winner"]);
      EXPECT_EQ(ends[i]["reason"], "rules");
      EXPECT_EQ(seats[i]->refused, 0) << "every roll and move of a player on either instance is taken: "
                                      << (seats[i]->refusals.empty() ? "" : seats[i]->refusals.front());
      sum += seats[i]->Coins();
    }
    EXPECT_EQ(sum, 5000 * c.seats) << "the pot is paid once";
    fair::DiceCheck check = fair::Verify(starts[0]["commitment"].get<std::string>(), ends[0]["seed"].get<std::string>(),
                                         match, Rolls(ends[0]["rolls"]));
    EXPECT_TRUE(check.ok());
    // Settled, it runs no more, but its holder keeps it a while to answer its players: one
    // asking on the other instance hears its end, as if it had been away at the end.
    EXPECT_FALSE(Listed(match)) << "a settled match is not listed as running";
    const std::optional<std::string> holder = Holder(match);
    ASSERT_TRUE(holder.has_value());
    const size_t other = *holder == "east" ? 1 : 0;  // seats alternate east, west, ...
    json state = seats[other]->Call({{"type", "match_state"}, {"match", match}});
    ASSERT_EQ(Outcome(state), "ok") << state.dump().substr(0, 300);
    EXPECT_EQ(state["state"]["phase"], "over");
    EXPECT_EQ(state["end"]["seed"], ends[other]["seed"]);
    EXPECT_EQ(state["end"]["prize"], ends[other]["prize"]);
    EXPECT_EQ(state["end"]["rolls"], ends[other]["rolls"]);
  }
}

// The instance holding a match is killed in the middle of it: the other takes it over from
// its log, the player who was connected to the dead one comes back on the live one, and both
// go on with the same dice commitment to an end that pays the pot once.
TEST_F(TwoInstances, AMatchOfAKilledInstanceIsTakenOverAndPlayedToItsEnd) {
  Seat a(east_->port(), "taker");
  Seat b(west_->port(), "taken");
  ASSERT_EQ(Outcome(a.Call({{"type", "queue_join"}, {"room", "2_PLAYER_MCH_100"}})), "ok");
  ASSERT_EQ(Outcome(b.Call({{"type", "queue_join"}, {"room", "2_PLAYER_MCH_100"}})), "ok");
  json start_a = a.Next("match_start"), start_b = b.Next("match_start");
  const std::string match = start_a["match"];
  ASSERT_EQ(Holder(match), "west") << "the match lives where the group was taken";

  // A's moves reach the match through east; B plays a few turns on west itself, then stops,
  // and west dies in the middle of the match.
  std::thread bot_a([&] {
    try {
      a.PlayOut(match, start_a["you"]);
    } catch (const std::exception&) {
    }
  });
  std::string b_fault;
  try {
    b.PlayOut(match, start_b["you"], 4);
  } catch (const std::exception& e) {
    b_fault = e.what();
  }
  EXPECT_EQ(b_fault, "");
  int64_t rolls_before = 0;
  for (const json& m : b.seen) rolls_before += m.value("type", "") == "rolled";
  west_->Kill();
  // B rolled four times; the message of its last roll may still be on its way, but each earlier
  // one came before B's next turn.
  EXPECT_GE(rolls_before, 3) << "the match was under way";

  json end_b, snapshot;
  try {
    json resumed = b.Resume(east_->port());
    EXPECT_EQ(Outcome(resumed), "ok") << resumed.dump();
    snapshot = b.Next("match_resume");
    EXPECT_EQ(snapshot["match"], match);
    EXPECT_EQ(snapshot["commitment"], start_b["commitment"]) << "the same dice commitment after the take-over";
    EXPECT_EQ(Holder(match), "east");
    // The snapshot may hand it the turn.
    b.seen.clear();
    if (snapshot["seat"] == start_b["you"] && snapshot["phase"] == "roll") {
      b.Call({{"type", "roll"}, {"match", match}, {"turn", snapshot["turn"]}, {"nonce", "after-take-over"}});
    }
    end_b = b.PlayOut(match, start_b["you"]);
  } catch (const std::exception& e) {
    b_fault = e.what();
  }
  bot_a.join();
  ASSERT_TRUE(end_b.is_object()) << b_fault;
  json end_a;
  for (const json& m : a.seen) {
    if (m.value("type", "") == "match_end") end_a = m;
  }
  ASSERT_TRUE(end_a.is_object());
  EXPECT_EQ(end_a["winner"], end_b["winner"]);
  EXPECT_EQ(end_a["rolls"], end_b["rolls"]);
  bool a_resumed = std::any_of(a.seen.begin(), a.seen.end(), [&](const json& m) {
    return m.value("type", "") == "match_resume" && m["commitment"] == start_a["commitment"];
  });
  EXPECT_TRUE(a_resumed) << "the player on the live instance is told where the match stands";
  fair::DiceCheck check = fair::Verify(start_a["commitment"].get<std::string>(), end_b["seed"].get<std::string>(),
                                       match, Rolls(end_b["rolls"]));
  EXPECT_TRUE(check.ok()) << "every roll, before and after the take-over, follows from the one seed";
  EXPECT_GT(check.total, rolls_before);
  EXPECT_EQ(a.Coins() + b.Coins(), 10000) << "the pot is paid once, by the instance that took over";
}

// Redis hangs in the middle of a match for longer than a lease: the players are told, no new
// match is made, and when Redis is back the match goes on from its log to an end that pays
// the pot once.
TEST_F(TwoInstances, RedisAwayIsToldAndTheMatchGoesOnWhenItIsBack) {
  Seat a(east_->port(), "calm");
  Seat b(west_->port(), "patient");
  Seat late(east_->port(), "latecomer");
  ASSERT_EQ(Outcome(a.Call({{"type", "queue_join"}, {"room", "2_PLAYER_MCH_500"}})), "ok");
  ASSERT_EQ(Outcome(b.Call({{"type", "queue_join"}, {"room", "2_PLAYER_MCH_500"}})), "ok");
  json start_a = a.Next("match_start"), start_b = b.Next("match_start");
  const std::string match = start_a["match"];

  std::thread bot_a([&] {
    try {
      a.PlayOut(match, start_a["you"]);
    } catch (const std::exception&) {
    }
  });
  std::string fault;
  json end_b;
  try {
    b.PlayOut(match, start_b["you"], 3);
    redis_.Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));  // silent past the instances' patience
    json refused = late.Call({{"type", "queue_join"}, {"room", "2_PLAYER_MCH_100"}});
    EXPECT_EQ(Outcome(refused), "internal") << "no new match while Redis is away";
    EXPECT_NE(refused.value("message", "").find("Coin rooms are closed"), std::string::npos) << refused.dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the lease
    redis_.Resume();
    json closed = b.Next("notice");
    EXPECT_EQ(closed["code"], "rooms_closed");
    EXPECT_EQ(b.Next("notice")["code"], "rooms_open");
    end_b = b.PlayOut(match, start_b["you"]);
  } catch (const std::exception& e) {
    fault = e.what();
  }
  redis_.Resume();
  bot_a.join();
  ASSERT_TRUE(end_b.is_object()) << fault;
  // Whether it went on where it was or from its log on either instance, it kept its dice.
  for (const json& m : b.seen) {
    if (m.value("type", "") == "match_resume") {
      EXPECT_EQ(m["commitment"], start_b["commitment"]);
    }
  }
  fair::DiceCheck check = fair::Verify(start_b["commitment"].get<std::string>(), end_b["seed"].get<std::string>(),
                                       match, Rolls(end_b["rolls"]));
  EXPECT_TRUE(check.ok());
  EXPECT_EQ(a.Coins() + b.Coins(), 10000) << "no coin made or lost";
  EXPECT_EQ(Outcome(late.Call({{"type", "queue_join"}, {"room", "2_PLAYER_MCH_100"}})), "ok") << "open again";
}

json QueueJoin(const std::string& room) { return {{"type", "queue_join"}, {"room", room}}; }
json LeaveRequest(const std::string& match) { return {{"type", "leave"}, {"match", match}}; }

// What the players of one match were told that a match going on where it was never tells:
// rooms closed for want of Redis, or the match picked up again from its log.
std::vector<std::string> Troubles(const std::vector<json>& seen) {
  std::vector<std::string> out;
  for (const json& m : seen) {
    const std::string type = m.value("type", "");
    if (type == "match_resume" || (type == "notice" && m.value("code", "") == "rooms_closed")) out.push_back(m.dump());
  }
  return out;
}

// The two instances reach Redis through a link that holds its answers back.
class SlowRedis : public TwoInstances {
 protected:
  void SetUp() override {
    link_ = std::make_unique<SlowRedisLink>(redis_.port());
    redis_url_ = link_->url();
    TwoInstances::SetUp();
  }
  // The instances stop while they still reach Redis, before the link goes.
  void TearDown() override {
    east_.reset();
    west_.reset();
  }
  std::unique_ptr<SlowRedisLink> link_;
};

// Redis answers every call late (past the instances' time limit, short of the silence that
// means Redis is gone) for longer than a lease: a machine under load. Nobody is told that
// rooms closed, a player still finds a match, and the match stays with its holder and goes on
// where it was.
TEST_F(SlowRedis, ASlowRedisIsRiddenOutWithoutClosingRoomsOrMovingMatches) {
  Seat a(east_->port(), "steady");
  Seat b(west_->port(), "unhurried");
  Seat late(east_->port(), "newcomer");
  Seat other(west_->port(), "stranger");
  ASSERT_EQ(Outcome(a.Call(QueueJoin("2_PLAYER_MCH_500"))), "ok");
  ASSERT_EQ(Outcome(b.Call(QueueJoin("2_PLAYER_MCH_500"))), "ok");
  json start_a = a.Next("match_start"), start_b = b.Next("match_start");
  const std::string match = start_a["match"];
  const std::optional<std::string> holder = Holder(match);
  ASSERT_TRUE(holder);

  std::thread bot_a([&] {
    try {
      a.PlayOut(match, start_a["you"]);
    } catch (const std::exception&) {
    }
  });
  std::string fault;
  json end_b;
  try {
    b.PlayOut(match, start_b["you"], 3);
    const auto slow_since = std::chrono::steady_clock::now();
    link_->Delay(std::chrono::milliseconds(1200));
    std::thread bot_b([&] {
      try {
        end_b = b.PlayOut(match, start_b["you"]);
      } catch (const std::exception& e) {
        fault = e.what();
      }
    });
    try {
      // Match-making goes on: two newcomers on the two instances meet in a match of their own.
      EXPECT_EQ(Outcome(late.Call(QueueJoin("2_PLAYER_MCH_100"))), "ok") << "rooms stay open";
      EXPECT_EQ(Outcome(other.Call(QueueJoin("2_PLAYER_MCH_100"))), "ok");
      EXPECT_FALSE(late.Next("match_start").value("match", "").empty());
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the newcomers: " << e.what();
    }
    std::this_thread::sleep_until(slow_since + std::chrono::seconds(8));  // past two leases
    EXPECT_EQ(Holder(match), holder) << "taken from its live holder";
    link_->Delay(std::chrono::milliseconds(0));
    bot_b.join();
  } catch (const std::exception& e) {
    fault = e.what();
  }
  link_->Delay(std::chrono::milliseconds(0));
  bot_a.join();
  ASSERT_TRUE(end_b.is_object()) << fault;
  EXPECT_EQ(Troubles(a.seen), std::vector<std::string>{});
  EXPECT_EQ(Troubles(b.seen), std::vector<std::string>{});
  fair::DiceCheck check = fair::Verify(start_b["commitment"].get<std::string>(), end_b["seed"].get<std::string>(),
                                       match, Rolls(end_b["rolls"]));
  EXPECT_TRUE(check.ok());
  EXPECT_EQ(a.Coins() + b.Coins(), 10000) << "no coin made or lost";
}

// A Redis that restarts from the data it saved, loading it for a while: every lease has run
// out meanwhile.
class RestartingRedis : public TwoInstances {
 protected:
  RestartingRedis() : TwoInstances({"--key-load-delay", "200", "--loading-process-events-interval-bytes", "1024"}) {
    turn_ms_ = "20000";  // no turn runs out while Redis is away
  }
  // Saves what Redis holds, with keys enough that loading it takes a couple of seconds.
  void SaveWithFiller() {
    std::string error;
    server::RedisClientOptions o;
    o.silence = std::chrono::seconds(30);
    server::RedisClient admin(server::ParseRedisUrl(redis_.url(), error), o);
    admin.Command({"EVAL", "for i = 1, 12000 do redis.call('SET', 'filler:' .. i, i) end return 1", "0"});
    admin.Command({"SAVE"});
  }
};

// When Redis is back, the match is still its holder's, which goes on with it where it was:
// the other instance does not take it over, nor is it picked up again from its log.
TEST_F(RestartingRedis, AfterARedisRestartAMatchStaysWithItsHolder) {
  Seat a(east_->port(), "rooted");
  Seat b(west_->port(), "settled");
  ASSERT_EQ(Outcome(a.Call(QueueJoin("2_PLAYER_MCH_500"))), "ok");
  ASSERT_EQ(Outcome(b.Call(QueueJoin("2_PLAYER_MCH_500"))), "ok");
  json start_a = a.Next("match_start"), start_b = b.Next("match_start");
  const std::string match = start_a["match"];
  const std::optional<std::string> holder = Holder(match);
  ASSERT_TRUE(holder);

  std::thread bot_a([&] {
    try {
      a.PlayOut(match, start_a["you"]);
    } catch (const std::exception&) {
    }
  });
  std::string fault;
  json end_b;
  try {
    b.PlayOut(match, start_b["you"], 3);
    // The match now waits for b: nothing is logged between the save and the loss.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    SaveWithFiller();
    redis_.Kill();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    redis_.Restart();
    std::this_thread::sleep_for(std::chrono::seconds(9));  // loading, then three leases
    EXPECT_EQ(Holder(match), holder) << "the match changed hands";
    end_b = b.PlayOut(match, start_b["you"]);
  } catch (const std::exception& e) {
    fault = e.what();
  }
  bot_a.join();
  ASSERT_TRUE(end_b.is_object()) << fault;
  for (const auto* seen : {&a.seen, &b.seen}) {
    for (const json& m : *seen) EXPECT_NE(m.value("type", ""), "match_resume") << m.dump();
  }
  fair::DiceCheck check = fair::Verify(start_b["commitment"].get<std::string>(), end_b["seed"].get<std::string>(),
                                       match, Rolls(end_b["rolls"]));
  EXPECT_TRUE(check.ok());
  EXPECT_EQ(a.Coins() + b.Coins(), 10000) << "no coin made or lost";
}


// A take-over right after Redis came back may not reach a player connected to the other
// instance (its channel not yet listened to again) and take the seat for away. The player
// is still there: the first thing it asks brings the seat back, before its grace runs out.
TEST_F(TwoInstances, ASeatTakenForAwayWhoseConnectedPlayerAsksIsBack) {
  Seat a(east_->port(), "asks-a");
  Seat b(west_->port(), "asks-b");
  ASSERT_EQ(Outcome(a.Call(QueueJoin("2_PLAYER_MCH_100"))), "ok");
  ASSERT_EQ(Outcome(b.Call(QueueJoin("2_PLAYER_MCH_100"))), "ok");
  const json start_a = a.Next("match_start");
  const json start_b = b.Next("match_start");
  const std::string match = start_a["match"];
  const std::optional<std::string> holder = Holder(match);
  ASSERT_TRUE(holder.has_value());
  // `far` plays through the instance that does not hold the match; `near` through its holder.
  Seat& far = *holder == "east" ? b : a;
  Seat& near = *holder == "east" ? a : b;
  const int far_seat = (*holder == "east" ? start_b : start_a)["you"];
  // The holder is told, as if by a take-over that could not reach it, that far has gone.
  std::string error;
  server::RedisClient redis(server::ParseRedisUrl(redis_.url(), error), server::RedisClientOptions{});
  json away = {{"op", "away"}, {"match", match}, {"account", far.account()}};
  redis.Command({"PUBLISH", "velmora:instance:" + *holder,
                 json{{"t", "call"}, {"id", 1}, {"from", "nobody"}, {"body", away.dump()}}.dump()});
  json gone = near.Next("seat_away");
  ASSERT_EQ(gone["seat"], far_seat);
  // far, connected all along, asks where the match stands: its seat is back.
  far.State(match);
  json back = near.Next("seat_back", std::chrono::seconds(5));
  EXPECT_EQ(back["seat"], far_seat);
  const json now = near.State(match);
  for (const json& pl : now["players"]) {
    if (pl["seat"] == far_seat) {
      EXPECT_EQ(pl["state"], "playing");
    }
  }
}

// A search while the player sits in a match that its dying maker never began: sent back to
// that match (`in_match`) until another instance has taken it up and given it up, then
// queued, or seated at once when the give-up put the player back at the head of the queue.
void SearchOnceFree(Seat& s, const std::string& room) {
  std::string dead;
  for (int i = 0; i < 80; ++i) {
    json a = s.Call(QueueJoin(room));
    if (Outcome(a) == "ok") return;
    ASSERT_EQ(Outcome(a), "in_match") << a.dump();
    if (dead.empty()) dead = a["match"];
    if (a["match"] != dead) return;  // already seated in the next one
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  FAIL() << "the match that never began was not given up";
}

// An instance dies at each point of making a match or of paying one, and the other takes the
// match up from its log. No coin is made or lost: a match that had not begun gives back what
// was taken of it (its players search on), an ended one pays its pot once.
TEST_F(TwoInstances, AnInstanceDyingWhileItMakesOrPaysAMatchLosesNoCoin) {
  struct Case {
    const char* point;
    bool began;
  } cases[] = {{"setup-logged", false}, {"stake-taken", false}, {"stakes-taken", false},
               {"end-logged", true},    {"prize-paid", true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    west_.reset();
    west_ = Start("west", {std::string("VELMORA_TEST_CRASH_AT=") + c.point});
    Seat a(east_->port(), "crash-a" + std::to_string(n));
    Seat b(west_->port(), "crash-b" + std::to_string(n));
    ++n;
    ASSERT_EQ(Outcome(a.Call(QueueJoin("2_PLAYER_MCH_100"))), "ok");
    // east has looked for a group of a alone by then, so the group is west's to take.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    try {
      b.Call(QueueJoin("2_PLAYER_MCH_100"));  // west makes the match, and may die before it answers
    } catch (const std::exception&) {
    }
    json start_b;
    if (c.began) {
      json start_a = a.Next("match_start");
      start_b = b.Next("match_start");
      a.Call(LeaveRequest(start_a["match"]));  // b wins; west dies paying it
    }
    std::optional<int> died = west_->WaitEnded(std::chrono::seconds(15));
    ASSERT_EQ(died, std::optional<int>(70)) << "west stops dead at the point";
    EXPECT_EQ(Outcome(b.Resume(east_->port())), "ok");
    if (!c.began) {
      // b sits in the match west was making until east takes it up and gives it up: b is
      // sent back to it, not queued for another. Then a, still connected, and b, connected
      // again, wait on at the head of the queue and meet in a match that takes each stake
      // once: what the first one took was given back.
      SearchOnceFree(b, "2_PLAYER_MCH_100");
      json start_a = a.Next("match_start");
      start_b = b.Next("match_start");
      EXPECT_EQ(start_a["match"], start_b["match"]);
      EXPECT_EQ(a.Coins() + b.Coins(), 2 * (5000 - 100)) << "what was taken of the match that never began came back";
      a.Call(LeaveRequest(start_a["match"]));
      EXPECT_EQ(b.Next("match_end")["winner"], start_b["you"]);
      EXPECT_EQ(a.Coins(), 4900);
      EXPECT_EQ(b.Coins(), 5100);
    } else {
      json end_a = a.Next("match_end");
      EXPECT_EQ(end_a["winner"], start_b["you"]);
      EXPECT_EQ(end_a["reason"], "last_seat");
      EXPECT_EQ(a.Coins(), 4900);
      EXPECT_EQ(b.Coins(), 5100) << "the pot is paid once, whoever paid it";
    }
  }
  west_.reset();
  west_ = Start("west");
}

// A match whose maker died before every stake was in never began. Its players sit in it
// until another instance gives it up: one who comes back on the other instance meanwhile is
// sent back to it and cannot sit down in a new match, so nobody is seated in two matches at
// once and no stake lies in a match its player never heard of. Given up, it puts its
// connected players back at the head of the queue, ahead of a newcomer.
TEST_F(TwoInstances, AMatchThatNeverBeganKeepsItsPlayersForItselfUntilItIsGivenUp) {
  west_.reset();
  west_ = Start("west", {"VELMORA_TEST_CRASH_AT=stake-taken"});
  const std::string room = "4_PLAYER_MCH_100";
  Seat a(east_->port(), "twice-a");
  ASSERT_EQ(Outcome(a.Call(QueueJoin(room))), "ok");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<std::unique_ptr<Seat>> back;  // b, c and d, on west
  for (const char* name : {"twice-b", "twice-c", "twice-d"}) {
    back.push_back(std::make_unique<Seat>(west_->port(), name));
    try {
      back.back()->Call(QueueJoin(room));  // the last one's join makes the match, and west dies
    } catch (const std::exception&) {
    }
  }
  ASSERT_EQ(west_->WaitEnded(std::chrono::seconds(15)), std::optional<int>(70));
  // Before the dead match's lease runs out, b, c and d are back on east and search again:
  // each is sent back to the match west was making. A newcomer, e, searches too.
  std::string dead;
  for (auto& s : back) {
    ASSERT_EQ(Outcome(s->Resume(east_->port())), "ok");
    json join = s->Call(QueueJoin(room));
    ASSERT_EQ(Outcome(join), "in_match") << join.dump();
    if (dead.empty()) dead = join["match"];
    EXPECT_EQ(join["match"], dead) << "all three sit in the one match west was making";
  }
  Seat e(east_->port(), "twice-e");
  ASSERT_EQ(Outcome(e.Call(QueueJoin(room))), "ok");
  // East takes the dead match up and gives it up; its four players, all connected, wait on
  // at the head of the queue and meet in one new match; e waits for three more.
  const std::string next = a.Next("match_start")["match"];
  EXPECT_NE(next, dead);
  for (auto& s : back) EXPECT_EQ(s->Next("match_start")["match"], next);
  EXPECT_THROW(e.NextPush(std::chrono::milliseconds(1000)), std::exception) << "e sits in no match yet";
  for (Seat* s : {&a, back[0].get(), back[1].get(), back[2].get()}) {
    EXPECT_EQ(s->Coins(), 5000 - 100) << "the stake of the match that never began came back, the new one taken";
  }
  west_.reset();
  west_ = Start("west");
}

// A match is cut at every kind of step: the instance holding it is killed right after it
// answered where the match stands, and the other takes it over from its log. The position
// it goes on from is the dead instance's last one (board, seat to move, turn, points, the
// roll waiting for its move, every roll, the commitment), every balance is as it was, and the
// seat to move has its whole turn again: the outage costs nobody a point. Then the match
// goes on and pays its pot once.
class SlowTurns : public TwoInstances {
 protected:
  SlowTurns() { turn_ms_ = "6000"; }
};

TEST_F(SlowTurns, AMatchTakenOverAfterAnyKindOfStepGoesOnFromItsLastPosition) {
  enum class Cut { kRollBeforeMove, kMove, kExtraTurn, kExpiry, kChat, kAway, kLeft, kEnd };
  struct Case {
    const char* name;
    Cut cut;
  } cases[] = {{"a roll waiting for its move", Cut::kRollBeforeMove},
               {"a move", Cut::kMove},
               {"a move that earns another turn", Cut::kExtraTurn},
               {"a turn that ran out", Cut::kExpiry},
               {"a chat", Cut::kChat},
               {"a seat gone away", Cut::kAway},
               {"a seat that left", Cut::kLeft},
               {"the end", Cut::kEnd}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Four players, two on each instance; the last joins on west, which makes the match.
    std::vector<std::unique_ptr<Seat>> p;
    for (int i = 0; i < 4; ++i) {
      p.push_back(std::make_unique<Seat>(i % 2 ? west_->port() : east_->port(),
                                         "cut" + std::to_string(n) + "-" + std::to_string(i)));
      ASSERT_EQ(Outcome(p.back()->Call(QueueJoin("4_PLAYER_MCH_100"))), "ok");
    }
    ++n;
    std::vector<int> you;
    std::string match;
    for (auto& q : p) {
      json start = q->Next("match_start");
      you.push_back(start["you"]);
      match = start["match"];
    }
    ASSERT_EQ(Holder(match), "west");
    Seat& watcher = *p[0];  // on east, and never leaves
    auto at = [&](int seat) -> Seat& {
      for (size_t i = 0; i < p.size(); ++i) {
        if (you[i] == seat) return *p[i];
      }
      throw std::runtime_error("no such seat");
    };
    int nonce = 0;
    auto act = [&](const json& st) {
      Seat& q = at(st["seat"]);
      if (st["phase"] == "roll") {
        return q.Call({{"type", "roll"}, {"match", match}, {"turn", st["turn"]}, {"nonce", "cut-nonce-" + std::to_string(++nonce)}});
      }
      return q.Call({{"type", "move"}, {"match", match}, {"turn", st["turn"]}, {"token", st["moves"][0]}});
    };
    // Plays on until `stop` says the step just made is the cut.
    auto play_until = [&](const std::function<bool(const json& before, const json& after)>& stop) {
      for (int guard = 0; guard < 5000; ++guard) {
        json st = watcher.State(match);
        for (int wait = 0; wait < 50 && st["phase"] == "start"; ++wait) {  // the first turn is on its way
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          st = watcher.State(match);
        }
        ASSERT_NE(st["phase"], "over");
        json answer = act(st);
        ASSERT_EQ(Outcome(answer), "ok") << answer.dump() << " to " << st.dump().substr(0, 300);
        if (stop(st, watcher.State(match))) return;
      }
      FAIL() << "the cut was never reached";
    };
    auto roll_with_a_choice = [](const json& before, const json& after) {
      return before["phase"] == "roll" && after["phase"] == "move";
    };
    switch (c.cut) {
      case Cut::kRollBeforeMove:
        play_until(roll_with_a_choice);
        break;
      case Cut::kMove:
        play_until(roll_with_a_choice);
        ASSERT_EQ(Outcome(act(watcher.State(match))), "ok");
        break;
      case Cut::kExtraTurn:
        play_until([](const json& before, const json& after) {
          return after["phase"] == "roll" && after["seat"] == before["seat"] && after["turn"] != before["turn"];
        });
        break;
      case Cut::kExpiry: {
        json st = watcher.State(match);
        for (int i = 0; i < 100 && watcher.State(match)["turn"] == st["turn"]; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        json after = watcher.State(match);
        ASSERT_NE(after["turn"], st["turn"]) << "the turn ran out";
        break;
      }
      case Cut::kChat:
        ASSERT_EQ(Outcome(p[1]->Call({{"type", "chat"}, {"match", match}, {"phrase", 3}, {"key", "cut-chat-" + match}})),
                  "ok");
        break;
      case Cut::kAway: {
        p[2]->Drop();
        bool away = false;
        for (int i = 0; i < 100 && !away; ++i) {
          const json st = watcher.State(match);
          for (const json& pl : st["players"]) away = away || (pl["seat"] == you[2] && pl["state"] == "away");
          if (!away) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(away) << watcher.State(match).dump();
        break;
      }
      case Cut::kLeft:
        ASSERT_EQ(Outcome(p[2]->Call(LeaveRequest(match))), "ok");
        break;
      case Cut::kEnd:
        for (int i : {1, 2, 3}) ASSERT_EQ(Outcome(p[i]->Call(LeaveRequest(match))), "ok");
        break;
    }
    // Where it stood when west died: its end as told, or its state.
    const json before = c.cut == Cut::kEnd ? watcher.Next("match_end") : watcher.State(match);
    std::vector<int64_t> coins;
    for (size_t i = 0; i < p.size(); ++i) coins.push_back(c.cut == Cut::kAway && i == 2 ? 0 : p[i]->Coins());
    watcher.ClearInbox();
    west_->Kill();

    if (c.cut == Cut::kEnd) {
      // Paid before it died: east takes up only what is kept of it to answer its players,
      // and nothing is paid again.
      EXPECT_EQ(before["prize"], 400);
      json state;
      for (int i = 0; i < 50 && Holder(match) != "east"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(Holder(match), "east");
      state = watcher.Call({{"type", "match_state"}, {"match", match}});
      EXPECT_EQ(state["end"]["prize"], 400) << state.dump().substr(0, 300);
      EXPECT_EQ(state["end"]["seed"], before["seed"]);
      EXPECT_EQ(Log(match).back()["e"], "settled");
      EXPECT_EQ(watcher.Coins(), 5000 - 100 + 400);
      EXPECT_EQ(coins[0], 5000 - 100 + 400);
      west_.reset();
      west_ = Start("west");
      continue;
    }
    json resume = watcher.Next("match_resume");
    EXPECT_EQ(Holder(match), "east");
    for (const char* key : {"match", "commitment", "turn", "seat", "phase", "value", "moves", "position", "rolls",
                            "winner", "stake", "turnMs"}) {
      EXPECT_EQ(resume[key], before[key]) << key;
    }
    ASSERT_EQ(resume["players"].size(), before["players"].size());
    for (size_t i = 0; i < before["players"].size(); ++i) {
      const json &was = before["players"][i], &is = resume["players"][i];
      EXPECT_EQ(is["points"], was["points"]) << "seat " << was["seat"] << " lost nothing to the outage";
      // Seats whose connection died with west may be away now.
      if (is["state"] != was["state"]) {
        EXPECT_EQ(is["state"], "away") << "seat " << was["seat"];
        EXPECT_EQ(was["state"], "playing");
      }
    }
    EXPECT_EQ(resume["leftMs"], 6000) << "the seat to move has its whole turn again";
    std::vector<json> log = Log(match);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const json& e) { return e["e"] == "resumed"; }), 1);

    // Everybody comes back on east; the balances are as they were.
    for (int i : {1, 3}) EXPECT_EQ(Outcome(p[i]->Resume(east_->port())), "ok");
    if (c.cut == Cut::kAway) {
      EXPECT_EQ(Outcome(p[2]->Resume(east_->port())), "ok");
    }
    for (size_t i = 0; i < p.size(); ++i) {
      if (c.cut == Cut::kAway && i == 2) continue;
      EXPECT_EQ(p[i]->Coins(), coins[i]) << "player " << i;
    }
    // The seat to move acts at once on its fresh turn, and it is taken.
    json now = watcher.State(match);
    EXPECT_EQ(now["turn"], before["turn"]);
    EXPECT_EQ(Outcome(act(now)), "ok");

    // It ends with the watcher the last seat: the pot once, less nothing but the chat fee.
    for (int i : {1, 2, 3}) p[i]->Call(LeaveRequest(match));
    json end = watcher.Next("match_end");
    EXPECT_EQ(end["prize"], 400);
    int64_t sum = 0;
    for (auto& q : p) sum += q->Coins();
    EXPECT_EQ(sum, 4 * 5000 - (c.cut == Cut::kChat ? 10 : 0));
    west_.reset();
    west_ = Start("west");
  }
}

// Two live instances race for the matches of a dead one: each match gets one holder, only
// that one writes its log and tells its players, and each match ends with one prize.
TEST_F(TwoInstances, TwoLiveInstancesRacingForADeadOnesMatchesGiveEachOneHolder) {
  std::unique_ptr<ServerProcess> north = Start("north");
  struct Pair {
    std::unique_ptr<Seat> live, gone;
    json start_gone;
    std::string match;
  };
  std::vector<Pair> pairs;
  for (int i = 0; i < 4; ++i) {
    Pair pr;
    pr.live = std::make_unique<Seat>(i % 2 ? north->port() : east_->port(), "race-live" + std::to_string(i));
    pr.gone = std::make_unique<Seat>(west_->port(), "race-gone" + std::to_string(i));
    ASSERT_EQ(Outcome(pr.live->Call(QueueJoin("2_PLAYER_MCH_100"))), "ok");
    ASSERT_EQ(Outcome(pr.gone->Call(QueueJoin("2_PLAYER_MCH_100"))), "ok");
    pr.match = pr.live->Next("match_start")["match"];
    pr.start_gone = pr.gone->Next("match_start");
    ASSERT_EQ(Holder(pr.match), "west");
    pairs.push_back(std::move(pr));
  }
  for (Pair& pr : pairs) pr.live->ClearInbox();
  west_->Kill();

  std::map<std::string, int> holders;
  for (Pair& pr : pairs) {
    json resume = pr.live->Next("match_resume");
    EXPECT_EQ(resume["match"], pr.match);
    std::optional<std::string> holder = Holder(pr.match);
    ASSERT_TRUE(holder == std::optional<std::string>("east") || holder == std::optional<std::string>("north"));
    ++holders[*holder];
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // more scans of both
  for (Pair& pr : pairs) {
    SCOPED_TRACE(pr.match);
    std::vector<json> told = pr.live->Drain();
    EXPECT_EQ(std::count_if(told.begin(), told.end(), [](const json& m) { return m.value("type", "") == "match_resume"; }), 0)
        << "one instance told the player where the match stands, once";
    std::vector<json> log = Log(pr.match);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const json& e) { return e["e"] == "resumed"; }), 1)
        << "one instance took the match up";
    EXPECT_EQ(Outcome(pr.gone->Resume(east_->port())), "ok");
    ASSERT_EQ(Outcome(pr.live->Call(LeaveRequest(pr.match))), "ok");
    json end = pr.gone->Next("match_end");
    EXPECT_EQ(end["winner"], pr.start_gone["you"]);
    std::vector<json> after = pr.gone->Drain();
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const json& m) { return m.value("type", "") == "match_end"; }), 0)
        << "one end, told once";
    EXPECT_EQ(pr.gone->Coins(), 5100) << "one prize";
    EXPECT_EQ(pr.live->Coins(), 4900);
  }
  std::printf("  the dead instance's matches went to: east %d, north %d\n", holders["east"], holders["north"]);
}

// Two players of one match, `a` on east and `b` on west, which holds the match.
struct Pair {
  std::unique_ptr<Seat> a, b;
  int you_a = 0, you_b = 0;
  std::string match;
  json start_b;
};

Pair Meet(uint16_t east, uint16_t west, const std::string& name, const char* room = "2_PLAYER_MCH_100") {
  Pair p;
  p.a = std::make_unique<Seat>(east, name + "-a");
  p.b = std::make_unique<Seat>(west, name + "-b");
  if (Outcome(p.a->Call(QueueJoin(room))) != "ok") throw std::runtime_error("a did not join");
  if (Outcome(p.b->Call(QueueJoin(room))) != "ok") throw std::runtime_error("b did not join");
  json start_a = p.a->Next("match_start");
  p.start_b = p.b->Next("match_start");
  p.match = start_a["match"];
  p.you_a = start_a["you"];
  p.you_b = p.start_b["you"];
  return p;
}

// Acts `turns` times for whichever seat is to move, as its player would.
void PlayTurns(Pair& p, int turns) {
  for (int i = 0; i < turns; ++i) {
    json st = p.a->State(p.match);
    for (int wait = 0; wait < 50 && st["phase"] == "start"; ++wait) {  // the first turn is on its way
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      st = p.a->State(p.match);
    }
    if (st["phase"] == "over") return;
    Seat& q = st["seat"] == p.you_a ? *p.a : *p.b;
    json answer = st["phase"] == "roll"
                      ? q.Call({{"type", "roll"}, {"match", p.match}, {"turn", st["turn"]}, {"nonce", "turn-nonce-" + std::to_string(i)}})
                      : q.Call({{"type", "move"}, {"match", p.match}, {"turn", st["turn"]}, {"token", st["moves"][0]}});
    if (Outcome(answer) != "ok") throw std::runtime_error("refused: " + answer.dump() + " to " + st.dump().substr(0, 300));
  }
}

// Waits until `a` can see where the match stands again (Redis back, the match held).
json StateWhenHeld(Seat& a, const std::string& match) {
  for (int i = 0; i < 100; ++i) {
    json r = a.Call({{"type", "match_state"}, {"match", match}});
    if (Outcome(r) == "ok") return r["state"];
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  throw std::runtime_error("the match stayed out of reach");
}

class LogFaults : public TwoInstances {
 protected:
  LogFaults() { turn_ms_ = "6000"; }
  std::unique_ptr<server::RedisClient> Redis() {
    std::string error;
    return std::make_unique<server::RedisClient>(server::ParseRedisUrl(redis_.url(), error), server::RedisClientOptions{});
  }
  // Redis keeps only the first `keep` events of the match's log, as after a restart from an
  // older copy of its data.
  void CutLog(const std::string& match, size_t keep) {
    auto c = Redis();
    server::RedisValue entries = c->Command({"XRANGE", "velmora:log:" + match, "-", "+"});
    for (size_t i = keep; i < entries.items.size(); ++i) {
      c->Command({"XDEL", "velmora:log:" + match, entries.items[i].items[0].str});
    }
  }
};

// The next push to `p` of one of `types`.
json NextOf(Player& p, std::initializer_list<const char*> types, std::chrono::milliseconds wait = std::chrono::seconds(15)) {
  for (;;) {
    json m = p.NextPush(wait);
    for (const char* t : types) {
      if (m.value("type", "") == t) return m;
    }
  }
}

// Redis comes back without a running match's log, or with part of it: the holder still has
// every event it wrote and puts the log back, so that the match goes on where it was, and an
// instance that takes it over later replays it to the same position.
TEST_F(LogFaults, AHolderPutsBackALogRedisLostAndATakeOverGoesOnFromIt) {
  enum class Loss { kRestartedEmpty, kFlushed, kCutShort, kRestartedFromAnOlderCopy };
  struct Case {
    const char* name;
    Loss loss;
  } cases[] = {{"Redis restarted with nothing kept", Loss::kRestartedEmpty},
               {"Redis emptied", Loss::kFlushed},
               {"Redis kept the first events only", Loss::kCutShort},
               // Last: the copy stays in Redis's folder for any later restart.
               {"Redis restarted from an older copy of its data", Loss::kRestartedFromAnOlderCopy}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p = Meet(east_->port(), west_->port(), "lost-log" + std::to_string(n++));
    ASSERT_EQ(Holder(p.match), "west");
    PlayTurns(p, 2);
    if (c.loss == Loss::kRestartedFromAnOlderCopy) Redis()->Command({"SAVE"});
    PlayTurns(p, 4);
    const size_t written = Log(p.match).size();
    switch (c.loss) {
      case Loss::kRestartedEmpty:
        redis_.Kill();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        redis_.Restart();
        break;  // nothing more happens in the match: the holder finds the log gone once Redis is back
      case Loss::kFlushed:
        Redis()->Command({"FLUSHALL"});
        break;  // the next step (the turn's clock, at the latest) finds the log gone
      case Loss::kCutShort:
        CutLog(p.match, 3);
        break;  // the next step finds the log short
      case Loss::kRestartedFromAnOlderCopy:
        redis_.Kill();
        redis_.Restart();
        break;
    }
    size_t back = 0;
    for (int i = 0; i < 150 && back < written; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      back = Log(p.match).size();
    }
    ASSERT_GE(back, written) << "the log is back, whole";
    const json before = StateWhenHeld(*p.a, p.match);
    ASSERT_TRUE(before["phase"] == "roll" || before["phase"] == "move") << before.dump();
    {
      std::vector<std::string> texts;
      for (const json& e : Log(p.match)) texts.push_back(e.dump());
      server::Match replayed = server::Match::Replay(texts);
      EXPECT_EQ(replayed.Snapshot(-1, 0)["rolls"], before["rolls"]) << "the log holds every roll the players were told";
      EXPECT_EQ(replayed.turn(), before["turn"].get<int64_t>());
    }

    // The holder dies; east goes on from the log that was put back.
    p.a->ClearInbox();
    west_->Kill();
    json resume = p.a->Next("match_resume");
    for (const char* key : {"match", "commitment", "turn", "seat", "phase", "value", "moves", "position", "rolls"}) {
      EXPECT_EQ(resume[key], before[key]) << key;
    }
    EXPECT_EQ(Outcome(p.b->Resume(east_->port())), "ok");
    ASSERT_EQ(Outcome(p.b->Call(LeaveRequest(p.match))), "ok");
    json end = p.a->Next("match_end");
    EXPECT_EQ(end["reason"], "last_seat") << "played to its end, not given up";
    EXPECT_EQ(p.a->Coins(), 5100);
    EXPECT_EQ(p.b->Coins(), 4900);
    west_.reset();
    west_ = Start("west");
  }
}

// The log holds an event its holder never heard was written (an append whose answer was
// lost): the holder's next step is not written after it; the match goes on from the log, with
// that event in its place, and both players are sent where it stands.
TEST_F(LogFaults, AnEventTheHolderNeverHeardOfStaysAndTheMatchGoesOnFromTheLog) {
  Pair p = Meet(east_->port(), west_->port(), "unheard");
  ASSERT_EQ(Holder(p.match), "west");
  PlayTurns(p, 4);
  const json before = p.a->State(p.match);
  ASSERT_TRUE(before["phase"] == "roll" || before["phase"] == "move") << before.dump();
  std::vector<json> log = Log(p.match);
  const json unheard = {{"e", "chat"}, {"seat", p.you_b}, {"phrase", 3}, {"at", log.back()["at"]}};
  server::RedisSharedState(redis_.url(), "test").logs->Append(p.match, unheard.dump());
  p.a->ClearInbox();
  p.b->ClearInbox();

  Seat& mover = before["seat"] == p.you_a ? *p.a : *p.b;
  json step = before["phase"] == "roll"
                  ? mover.Call({{"type", "roll"}, {"match", p.match}, {"turn", before["turn"]}, {"nonce", "unheard-1"}})
                  : mover.Call({{"type", "move"}, {"match", p.match}, {"turn", before["turn"]}, {"token", before["moves"][0]}});
  EXPECT_NE(Outcome(step), "ok") << "a step written after an event its writer did not know of: " << step.dump();
  for (Seat* s : {p.a.get(), p.b.get()}) {
    json told = NextOf(*s, {"match_resume", "match_end"});
    ASSERT_EQ(told["type"], "match_resume") << told.dump();
    EXPECT_EQ(told["turn"], before["turn"]);
    EXPECT_EQ(told["rolls"], before["rolls"]);
  }
  std::vector<json> now = Log(p.match);
  ASSERT_GT(now.size(), log.size());
  EXPECT_EQ(now[log.size()], unheard) << "kept where it was written";
  for (size_t i = log.size() + 1; i < now.size(); ++i) {
    EXPECT_FALSE(now[i]["e"] == "roll" || now[i]["e"] == "move") << "the refused step stays out: " << now[i].dump();
  }

  PlayTurns(p, 3);  // the match goes on
  ASSERT_EQ(Outcome(p.a->Call(LeaveRequest(p.match))), "ok");
  json end = p.b->Next("match_end");
  EXPECT_EQ(end["reason"], "last_seat");
  EXPECT_EQ(p.a->Coins(), 4900);
  EXPECT_EQ(p.b->Coins(), 5100);
}

// A chat whose event cannot be logged (Redis hangs) costs nothing; the same key sent again
// once the match is held again makes the chat, paid once; sent once more it is answered as
// before and changes nothing.
TEST_F(LogFaults, AChatThatCannotBeLoggedCostsNothingAndItsKeyIsPaidOnce) {
  Pair p = Meet(east_->port(), west_->port(), "chat-fault");
  const std::string key = "chat-fault-key-1";
  json chat = {{"type", "chat"}, {"match", p.match}, {"phrase", 2}, {"key", key}};
  redis_.Pause();
  json refused = p.b->Call(chat);
  redis_.Resume();
  EXPECT_NE(Outcome(refused), "ok") << refused.dump();
  EXPECT_EQ(p.b->Coins(), 4900) << "no fee for a chat that never happened";

  StateWhenHeld(*p.a, p.match);
  p.a->ClearInbox();
  json first;
  for (int i = 0; i < 50; ++i) {  // the match moves to its next holder, and the chat gap passes
    first = p.b->Call(chat);
    if (Outcome(first) == "ok") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_EQ(Outcome(first), "ok") << first.dump();
  EXPECT_EQ(first["coins"], 4890);
  EXPECT_EQ(p.a->Next("chat")["phrase"], 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // past the chat gap
  json again = p.b->Call(chat);
  EXPECT_EQ(Outcome(again), "ok");
  EXPECT_EQ(again["coins"], 4890) << "answered as the first time";
  EXPECT_TRUE(p.a->Quiet(500, "chat")) << "told once";
  EXPECT_EQ(p.b->Coins(), 4890);
}

// Redis comes back with nothing while the holder keeps aside a match whose step it could not
// log, and the holder's first try to take it up again fails. Nobody else knows of the match
// now, and its players ask through the other instance: the holder tries again by itself, and
// the match goes on where it was.
TEST_F(LogFaults, AMatchWhoseTakingUpFailedIsTriedAgainUntilItGoesOn) {
  west_.reset();
  west_ = Start("west", {"VELMORA_TEST_FAIL_ONCE_AT=take-up"});
  Pair p = Meet(east_->port(), west_->port(), "retried");
  ASSERT_EQ(Holder(p.match), "west");
  PlayTurns(p, 3);
  const json before = p.a->State(p.match);
  const size_t written = Log(p.match).size();

  redis_.Kill();
  json refused = p.b->Call({{"type", "chat"}, {"match", p.match}, {"phrase", 1}, {"key", "retried-chat"}});
  EXPECT_NE(Outcome(refused), "ok") << "a chat that cannot be logged: " << refused.dump();
  redis_.Restart();

  const json now = StateWhenHeld(*p.a, p.match);
  EXPECT_EQ(Holder(p.match), "west");
  for (const char* key : {"turn", "seat", "phase", "rolls", "position"}) EXPECT_EQ(now[key], before[key]) << key;
  EXPECT_GE(Log(p.match).size(), written) << "its log is back, whole";
  EXPECT_NE(west_->Output().find("failing once at \"take-up\""), std::string::npos) << "the first try failed";
  ASSERT_EQ(Outcome(p.b->Call(LeaveRequest(p.match))), "ok");
  EXPECT_EQ(p.a->Next("match_end")["reason"], "last_seat");
  EXPECT_EQ(p.a->Coins(), 5100);
  EXPECT_EQ(p.b->Coins(), 4900);
}

// The holder dies after logging a chat and before its fee is paid: the chat is in the log but
// told to nobody, the instance that goes on with the match charges nothing for it, and the
// same key sent there makes the chat once, paid once.
TEST_F(LogFaults, AChatLoggedButNeverPaidForIsToldToNobody) {
  west_.reset();
  west_ = Start("west", {"VELMORA_TEST_CRASH_AT=chat-logged"});
  Pair p = Meet(east_->port(), west_->port(), "chat-unpaid");
  ASSERT_EQ(Holder(p.match), "west");
  // The log is counted once the first turn has begun, so that only the chat comes after.
  for (int wait = 0; wait < 50 && p.a->State(p.match)["phase"] == "start"; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const size_t logged = Log(p.match).size();
  p.a->ClearInbox();
  json chat = {{"type", "chat"}, {"match", p.match}, {"phrase", 4}, {"key", "chat-unpaid-key"}};
  json sent = chat;
  sent["id"] = 900;
  p.b->client().SendText(sent.dump());
  ASSERT_TRUE(west_->WaitEnded(std::chrono::seconds(10)).has_value()) << "the holder dies once the chat is logged";
  std::vector<json> log = Log(p.match);
  ASSERT_EQ(log.size(), logged + 1);
  EXPECT_EQ(log.back()["e"], "chat");

  json resume = NextOf(*p.a, {"match_resume", "chat"});
  EXPECT_EQ(resume["type"], "match_resume") << "the unpaid chat is told to nobody: " << resume.dump();
  ASSERT_EQ(Outcome(p.b->Resume(east_->port())), "ok");
  EXPECT_EQ(p.b->Coins(), 4900) << "nothing paid for it";
  EXPECT_TRUE(p.a->Quiet(300, "chat"));

  json first;
  for (int i = 0; i < 30; ++i) {  // the chat gap counts from the logged chat
    first = p.b->Call(chat);
    if (Outcome(first) == "ok") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_EQ(Outcome(first), "ok") << first.dump();
  EXPECT_EQ(first["coins"], 4890);
  EXPECT_EQ(p.a->Next("chat")["phrase"], 4);
  json again = p.b->Call(chat);
  json expected = first;
  expected["re"] = again["re"];
  EXPECT_EQ(again, expected) << "a retried key is answered as the first time";
  EXPECT_TRUE(p.a->Quiet(300, "chat")) << "told once";
  EXPECT_EQ(p.b->Coins(), 4890);
}

}  // namespace
}  // namespace velmora::test

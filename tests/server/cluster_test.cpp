// An instance among many: the command line that joins it to a Redis, what it does when that
// Redis is not there, and coin-room matches across two instances, with one of them killed.
#include <algorithm>
#include <deque>
#include <thread>

#include "rules/fair_dice.h"
#include "server/shared_state_redis.h"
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

namespace velmora::test {
namespace {

// One player of the cluster tests on a connection of its own, keeping what was pushed to it
// while it waited for an answer.
class Seat {
 public:
  Seat(uint16_t port, const std::string& user) : c_(std::make_unique<Client>(port)) {
    c_->Hello();
    json a = Call({{"type", "register"}, {"username", user}, {"password", "password1"}, {"displayName", user},
                   {"country", "Chile"}});
    if (Outcome(a) != "ok") throw std::runtime_error("register failed: " + a.dump());
    session_ = a["session"];
  }
  // The same player on a new connection, signed in again with its session.
  json Resume(uint16_t port) {
    c_.reset();
    inbox_.clear();
    c_ = std::make_unique<Client>(port);
    c_->Hello();
    return Call({{"type", "resume"}, {"session", session_}});
  }
  json Call(json request) {
    int64_t id = next_id_++;
    request["id"] = id;
    c_->SendText(request.dump());
    for (;;) {
      json m = c_->Receive(std::chrono::seconds(30));
      if (m.contains("re") && m["re"] == id) return m;
      inbox_.push_back(std::move(m));
    }
  }
  json NextPush() {
    if (!inbox_.empty()) {
      json m = std::move(inbox_.front());
      inbox_.pop_front();
      return m;
    }
    return c_->Receive(std::chrono::seconds(30));
  }
  json Next(const std::string& type) {
    for (;;) {
      json m = NextPush();
      if (m.value("type", "") == type) return m;
    }
  }
  int64_t Coins() { return Call({{"type", "get_account"}})["account"]["coins"]; }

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

 private:
  std::unique_ptr<Client> c_;
  std::deque<json> inbox_;
  std::string session_;
  int64_t next_id_ = 1;
};

// Two instances on one PostgreSQL database and one Redis.
class TwoInstances : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_unique<StoreSpec>("postgres");
    east_ = Start("east");
    west_ = Start("west");
  }
  std::unique_ptr<ServerProcess> Start(const std::string& name) {
    std::vector<std::string> args = store_->Args();
    for (const char* a : {"--redis"}) args.push_back(a);
    args.push_back(redis_.url());
    for (const std::string& a : {std::string("--instance"), name, std::string("--start-ms"), std::string("0"),
                                 std::string("--turn-ms"), std::string("2500"), std::string("--grace-ms"),
                                 std::string("20000")}) {
      args.push_back(a);
    }
    return std::make_unique<ServerProcess>(args);
  }
  std::optional<std::string> Holder(const std::string& match) {
    server::SharedState s = server::RedisSharedState(redis_.url(), "test");
    return s.leases->Holder("match:" + match);
  }

  RedisServer redis_;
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
    EXPECT_EQ(Holder(match), std::nullopt) << "a settled match is let go";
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
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    json refused = late.Call({{"type", "queue_join"}, {"room", "2_PLAYER_MCH_100"}});
    EXPECT_EQ(Outcome(refused), "internal") << "no new match while Redis is away";
    EXPECT_NE(refused.value("message", "").find("Coin rooms are closed"), std::string::npos) << refused.dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // past the lease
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

}  // namespace
}  // namespace velmora::test

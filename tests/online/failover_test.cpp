// The app on a cluster of two instances of the game service (one PostgreSQL, one Redis): its
// service setting lists both. Signed in through the first, in a coin-room match against a bot,
// it loses that instance to a SIGKILL, comes back on the other by the next address of its
// setting with the same session, and finds the same match there, taken over from its log with
// the same dice commitment, which it plays by taps to its end.
#include <pqxx/pqxx>

#include "online/coin_room_player.h"
#include "server/redis_client.h"
#include "tests/load/load_process.h"
#include "tests/server/harness.h"
#include "tests/server/redis_harness.h"

namespace velmora::online {
namespace {

using GC = GameConstants;

std::unique_ptr<test::ServerProcess> Instance(const std::string& name, const std::string& postgres,
                                              const std::string& redis) {
  return std::make_unique<test::ServerProcess>(std::vector<std::string>{
      "--postgres", postgres, "--redis", redis, "--instance", name, "--start-ms", "1000", "--turn-ms", "20000",
      "--grace-ms", "30000"});
}

std::string Address(const test::ServerProcess& s) { return "ws://127.0.0.1:" + std::to_string(s.port()) + "/"; }

int64_t One(pqxx::connection& db, const std::string& sql) {
  pqxx::nontransaction q(db);
  pqxx::result r = q.exec(sql);
  return r.empty() || r[0][0].is_null() ? 0 : r[0][0].as<int64_t>();
}

TEST(ClusterFailover, TheAppComesBackOnTheOtherInstanceAndPlaysTheTakenOverMatchToItsEnd) {
  test::RedisServer redis;
  test::StoreSpec store("postgres");
  const std::string postgres = store.Args()[1];
  std::unique_ptr<test::ServerProcess> east = Instance("east", postgres, redis.url());
  std::unique_ptr<test::ServerProcess> west = Instance("west", postgres, redis.url());
  std::string error;
  server::RedisClient watch(server::ParseRedisUrl(redis.url(), error), server::RedisClientOptions{});
  ASSERT_EQ(error, "");
  auto holder = [&](const std::string& match) {
    server::RedisValue v = watch.Command({"GET", "velmora:lease:match:" + match});
    return v.nil() ? std::string() : v.str;
  };

  // The app's setting names east first, then west.
  TempFolder device;
  AppRun run(device.path(), Address(*east) + ", " + Address(*west));
  CoinRoomSeat seat(run);
  run.RegisterOnScreen("Rosa", "rosa_cluster", "correct horse 9");
  ASSERT_EQ(run.engine().activeScene(), GC::STARTMENU_SCENE) << run.LastNotice();
  run.DismissDailyBonus();
  ASSERT_EQ(run.app().game().Address(), Address(*east));

  // The bot plays on west at a person's pace and waits in the room first, so that the app's
  // join on east makes the match there.
  test::LoadProcess bot({"--server", "ws://127.0.0.1:" + std::to_string(west->port()), "--game", "ludo", "--seats", "2",
                         "--bots-per-match", "1", "--matches", "1", "--pace", "150-300", "--json", "--seed", "5",
                         "--time-limit", "240", "--match-deadline", "220"});
  ASSERT_TRUE(run.WaitFor([&] { return watch.Command({"LLEN", "velmora:queue:" + GC::TWO_PLAYERS_MATCH_100}).integer == 1; },
                          30s))
      << "the bot did not join the room";
  ASSERT_TRUE(seat.EnterRoom(false, 2, 0));
  ASSERT_TRUE(run.WaitFor([&] { return seat.InMatch() && CoinRoom::Get().HasMatch(); }, 30s)) << "no match was made";
  const std::string match = CoinRoom::Get().snapshot().match;
  const std::string commitment = CoinRoom::Get().snapshot().commitment;
  ASSERT_EQ(holder(match), "east") << "the match lives where the group was taken";

  // A few turns on east, then east dies under the match.
  ASSERT_TRUE(run.WaitFor(
      [&] {
        seat.Look();
        return CoinRoom::Get().rollsSeen().size() >= 6;
      },
      90s));
  const size_t rollsBefore = CoinRoom::Get().rollsSeen().size();
  const int loads = run.engine().sceneLoads();
  east->Kill();

  // The app notices, says so, and comes back on west with its session; west has taken the
  // match over and tells it where the match stands.
  ASSERT_TRUE(run.WaitFor([&] { return !CoinRoom::Get().connected(); }, 10s));
  const std::vector<std::string> notices = run.Notices();
  EXPECT_NE(std::find(notices.begin(), notices.end(), "Connection lost. Reconnecting\u2026"), notices.end());
  ASSERT_TRUE(run.WaitFor([&] { return CoinRoom::Get().connected() && run.app().game().Connected(); }, 30s))
      << "the app did not come back";
  EXPECT_EQ(run.app().game().Address(), Address(*west));
  ASSERT_TRUE(run.WaitFor([&] { return run.engine().sceneLoads() > loads && seat.InMatch(); }, 10s))
      << "the board was not built again from the service's word";
  EXPECT_EQ(CoinRoom::Get().snapshot().match, match);
  EXPECT_EQ(CoinRoom::Get().snapshot().commitment, commitment) << "the same dice after the take-over";
  EXPECT_GE(CoinRoom::Get().rollsSeen().size(), rollsBefore - 1) << "the rolls before the kill are still the match's";
  EXPECT_EQ(holder(match), "west");

  // On to the end by taps.
  ASSERT_TRUE(run.WaitFor(
      [&] {
        seat.Look();
        return seat.ResultShown() && CoinRoom::Get().over();
      },
      200s))
      << "the match did not go on to its end";
  const CoinRoomEnd& end = *CoinRoom::Get().end();
  EXPECT_EQ(end.reason, "rules");
  EXPECT_GT(end.rolls.size(), rollsBefore);
  EXPECT_EQ(seat.DiceCheckLine(), "Dice check: all " + std::to_string(end.rolls.size()) + " rolls verified")
      << "every roll, before and after the take-over, follows from the seed of the commitment";
  EXPECT_GT(seat.rollsTapped, 0);

  test::LoadRun r = bot.Wait(60s);
  ASSERT_TRUE(r.figures.is_object()) << test::Describe(r);
  EXPECT_EQ(r.code, 0) << test::Describe(r);
  EXPECT_EQ(r.figures["matches_finished"], 1);

  // The pot went once to the winner, and no coin was made or lost.
  pqxx::connection db(postgres);
  EXPECT_EQ(One(db, "SELECT count(*) FROM ledger WHERE reason = 'prize' AND key LIKE 'match/" + match + "/%'"), 1);
  EXPECT_EQ(One(db, "SELECT count(*) FROM ledger WHERE reason = 'stake' AND key LIKE 'match/" + match + "/%'"), 2);
  EXPECT_EQ(One(db, "SELECT sum(delta) FROM ledger WHERE key LIKE 'match/" + match + "/%'"), 0)
      << "the stakes went to the winner, nothing more";
  EXPECT_EQ(One(db, "SELECT sum(coins) FROM accounts"), One(db, "SELECT sum(delta) FROM ledger"));
  EXPECT_EQ(Database::GetPlayerCoins(Register::userId),
            One(db, "SELECT coins FROM accounts WHERE username = 'rosa_cluster'"))
      << "the device shows the service's balance";
}

}  // namespace
}  // namespace velmora::online

// The app killed in the middle of a coin-room match and started again on the same data folder
// within the grace: it is still signed in, the service puts it back into its match, the board
// it builds from the service's word is the board it left, and it plays the match to its end
// against a bot player (velmora-load), with one stake and one prize in the service's ledger.
#include <map>

#include "online/child_process.h"

namespace velmora::online {
namespace {

struct RestartCase {
  const char* name;
  const char* game;  // as the bots name it
  const char* room;  // the first two-seat room of the game's menu
  bool snakes;
};

// Named by its game in the test list.
void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

const RestartCase kRestartCases[] = {
    {"Ludo", "ludo", "2_PLAYER_MCH_100", false},
    {"SnakesAndLadders", "snakes", "SAL_2_PLAYER_MCH_100", true},
};

class CoinRoomRestartTest : public ::testing::TestWithParam<RestartCase> {};

bool Has(const Json& j, const char* key) { return j.contains(key); }

TEST_P(CoinRoomRestartTest, AKilledAppStartsAgainSignedInBackInItsMatchAndPlaysItToItsEnd) {
  const RestartCase& c = GetParam();
  // The turn outlasts a restart, so the board cannot move on while the app is away; the grace
  // is the service's own.
  ServerProcess server({"--start-ms", "1000", "--turn-ms", "30000"});
  TempFolder device;
  const std::string url = server.url();
  ChildProcess bot(BotArgs(url, c.game, 2, 1, c.room, {"--time-limit", "240", "--seed", "9"}));
  std::vector<std::string> firstArgs = {"--stop-after-rolls", "8", "--limit", "150"};
  if (c.snakes) firstArgs.push_back("--snakes");
  ChildProcess first(PeerArgs(url, device.path(), "rosa_again", firstArgs));
  const Json stopped = first.WaitForObject([](const Json& j) { return Has(j, "stopped"); }, 150s);
  ASSERT_FALSE(stopped.empty()) << "the app did not reach its turn in a match:\n"
                                << first.Err() << "\nthe bot:\n" << bot.Err();
  bool someTokenOut = false;
  for (const Json& t : stopped["tokens"]) someTokenOut = someTokenOut || t.value("box", -1) > 0;
  EXPECT_TRUE(someTokenOut) << stopped.dump();
  first.Kill();

  ChildProcess second(PeerArgs(url, device.path(), "rosa_again", {"--resume", "--limit", "240"}));
  const Json started = second.WaitForObject([](const Json& j) { return Has(j, "started"); }, 60s);
  ASSERT_FALSE(started.empty()) << second.Err();
  EXPECT_TRUE(started.value("signedIn", false)) << "the session kept on disk signs the player in";
  EXPECT_EQ(started.value("user", ""), "rosa_again");
  const Json resumed = second.WaitForObject([](const Json& j) { return Has(j, "resumed"); }, 60s);
  ASSERT_TRUE(resumed.value("resumed", false)) << "no match to go back to:\n" << second.Err() << "\nthe server:\n"
                                               << server.Log();
  // The same match, with the same proof of its dice, at the same turn, the same tokens on the
  // same squares and places, the same points.
  for (const char* key : {"match", "commitment", "you", "turn", "turnSeat", "localTurn", "points", "tokens"})
    EXPECT_EQ(resumed[key], stopped[key]) << key;
  EXPECT_EQ(resumed.value("turnSeat", -1), resumed.value("you", -2)) << "still this device's turn";

  EXPECT_EQ(second.Finish(240s), 0) << second.Err();
  const Json result = second.Last();
  const std::string outcome = result.value("result", "");
  ASSERT_TRUE(outcome == "won" || outcome == "lost") << result.dump() << "\n" << second.Err();
  EXPECT_EQ(result.value("match", ""), stopped.value("match", "?"));
  const size_t rolls = result.value("matchRolls", size_t{0});
  EXPECT_GT(rolls, 8u);
  EXPECT_EQ(result.value("dice", ""), "Dice check: all " + std::to_string(rolls) + " rolls verified");

  ASSERT_EQ(bot.Finish(60s), 0) << bot.Whole().dump() << "\n" << bot.Err();
  const Json figures = bot.Whole();
  EXPECT_EQ(figures["matches_finished"], 1);
  EXPECT_EQ(figures["dice_verified"], rolls);
  EXPECT_EQ(figures["prizes"], outcome == "won" ? 0 : 200);

  // One stake from each seat and one prize of both stakes: the restart took nothing twice and
  // gave nothing back.
  const std::vector<LedgerEntry> ledger = LedgerOfMatch(server, stopped.value("match", ""));
  std::map<std::string, int> stakes;
  std::vector<std::string> prizes;
  for (const LedgerEntry& e : ledger) {
    if (e.reason == "stake") {
      EXPECT_EQ(e.delta, -100);
      ++stakes[e.user];
    } else if (e.reason == "prize") {
      EXPECT_EQ(e.delta, 200);
      prizes.push_back(e.user);
    } else {
      ADD_FAILURE() << "an entry of the match no one expected: " << e.reason << " " << e.delta << " for " << e.user;
    }
  }
  EXPECT_EQ(stakes.size(), 2u);
  EXPECT_EQ(stakes["rosa_again"], 1);
  ASSERT_EQ(prizes.size(), 1u);
  EXPECT_EQ(prizes[0] == "rosa_again", outcome == "won");
  EXPECT_EQ(StoredCoins(server, "rosa_again"), result.value("coins", -1)) << "the device shows the service's balance";
}

INSTANTIATE_TEST_SUITE_P(Games, CoinRoomRestartTest, ::testing::ValuesIn(kRestartCases),
                         [](const ::testing::TestParamInfo<RestartCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace velmora::online

// A four-seat coin room of one app and three bot players (velmora-load) through a real
// velmora-server on loopback: the app plays its seat by taps to the result panel, with the
// dice checked and the coins of all four seats added up in the service's own ledger.
#include <filesystem>
#include <map>

#include "online/child_process.h"
#include "online/coin_room_player.h"

namespace velmora::online {
namespace {

using GC = GameConstants;

struct FourSeatCase {
  const char* name;
  bool snakes;
  const char* game;  // as the bots name it
  const char* room;  // the first four-seat room of the game's menu
};

// Named by its game in the test list.
void PrintTo(const FourSeatCase& c, std::ostream* os) { *os << c.name; }

const FourSeatCase kFourSeatCases[] = {
    {"Ludo", false, "ludo", "4_PLAYER_MCH_100"},
    {"SnakesAndLadders", true, "snakes", "SAL_4_PLAYER_MCH_100"},
};

class CoinRoomFourSeatTest : public ::testing::TestWithParam<FourSeatCase> {
 protected:
  // Turns short enough that a seat nobody plays would show within the test.
  CoinRoomFourSeatTest()
      : server_({"--start-ms", "1000", "--turn-ms", "15000"}), run_(device_.path(), server_.url()), seat_(run_) {}

  ServerProcess server_;
  TempFolder device_;
  AppRun run_;
  CoinRoomSeat seat_;
};

TEST_P(CoinRoomFourSeatTest, OneAppAndThreeBotsPlayAMatchToItsEndAndTheCoinsAddUp) {
  const FourSeatCase& c = GetParam();
  const fs::path ready = device_.path() / "bots-ready";
  ChildProcess bots(BotArgs(server_.url(), c.game, 4, 3, c.room,
                            {"--chat-every", "5", "--time-limit", "200", "--seed", "5", "--ready-file",
                             ready.string()}));
  run_.RegisterOnScreen("Rosa", "rosa_four", "correct horse 9");
  ASSERT_EQ(run_.engine().activeScene(), GC::STARTMENU_SCENE) << run_.LastNotice();
  run_.DismissDailyBonus();
  const int coinsBefore = Database::GetPlayerCoins(Register::userId);
  // The bots sign in first: the app's search then finds them waiting, or they find it.
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(ready) && bots.Running() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(fs::exists(ready)) << "the bots did not sign in:\n" << bots.Err();
  ASSERT_TRUE(seat_.EnterRoom(c.snakes, 4, 0));
  ASSERT_TRUE(run_.Shown(GC::CANVAS_SEARCHING_FOR_PLAYER));
  ASSERT_TRUE(run_.WaitFor([&] { return seat_.InMatch(); }, 60s)) << "no match was made:\n" << bots.Err();

  const CoinRoom& room = CoinRoom::Get();
  const CoinRoomSnapshot& s = room.snapshot();
  const std::string match = s.match;
  EXPECT_EQ(s.seats, 4);
  EXPECT_EQ(s.stake, 100);
  EXPECT_EQ(GameInitializer::NoOfPlayers, 4);
  EXPECT_EQ(GameInitializer::Game, c.snakes ? GC::SNAKES_AND_LADDER : GC::VELMORA);
  // Every other seat is a bot, shown by its name where the table puts that seat on this device.
  Text* names[4] = {GameInitializer::Player1Name, GameInitializer::Player2Name, GameInitializer::Player3Name,
                    GameInitializer::Player4Name};
  EXPECT_EQ(names[0]->text, "Rosa");
  for (int local = 1; local < 4; ++local) {
    const int seat = room.Server(local);
    ASSERT_GE(seat, 0);
    EXPECT_EQ(names[local]->text, s.players[seat].name);
    EXPECT_EQ(s.players[seat].name.rfind("Bot ", 0), 0u) << s.players[seat].name;
  }
  ASSERT_TRUE(run_.WaitFor([&] { return Database::GetPlayerCoins(Register::userId) == coinsBefore - 100; }, 10s))
      << "the stake was not taken";

  // This device chats once; the bots' phrases land in the speech box of their seat.
  bool chatted = false;
  int ownRolls = 0;
  int64_t lastOwnTurn = -1;
  const bool ended = run_.WaitFor(
      [&] {
        seat_.Look();
        if (seat_.InMatch() && !seat_.ResultShown() && room.turnSeat() == s.you && room.turn() != lastOwnTurn) {
          lastOwnTurn = room.turn();
          ++ownRolls;
          if (!chatted && GameController::gameRunning && ownRolls >= 2) chatted = seat_.SendPhrase(1);
        }
        return seat_.ResultShown() && room.over();
      },
      180s, 3);
  ASSERT_TRUE(ended) << "the match did not end; the bots said:\n" << bots.Err() << "\nthe server's log:\n"
                     << server_.Log();
  ASSERT_EQ(bots.Finish(60s), 0) << bots.Whole().dump() << "\n" << bots.Err();
  const Json figures = bots.Whole();

  // The result panel, with every roll of the match checked against the revealed seed.
  const CoinRoomEnd& end = *room.end();
  EXPECT_EQ(end.reason, "rules");
  const bool won = seat_.Won();
  EXPECT_EQ(won, end.winner == s.you);
  EXPECT_TRUE(run_.Shown(won ? GC::YOUWON_CANVAS : GC::YOULOSE_CANVAS));
  EXPECT_GT(end.rolls.size(), 12u);
  EXPECT_EQ(seat_.DiceCheckLine(), "Dice check: all " + std::to_string(end.rolls.size()) + " rolls verified");
  EXPECT_EQ(room.rollsSeen(), end.rolls) << "the rolls shown during the match are the ones revealed";
  EXPECT_EQ(figures["dice_verified"], end.rolls.size()) << "the bots checked the same rolls";
  EXPECT_EQ(figures["matches_finished"], 1);
  EXPECT_GT(figures["chats_received"].get<int>(), 0);
  EXPECT_TRUE(chatted);
  EXPECT_FALSE(seat_.messagesSeen.empty()) << "the bots' phrases reached the speech boxes";

  // The service's ledger: four stakes, one pot of four stakes to the winner, nothing else for
  // this match; the chat fees are the only coins that left the table.
  const std::vector<LedgerEntry> ledger = LedgerOfMatch(server_, match);
  std::map<std::string, int64_t> staked;
  int prizes = 0;
  std::string prizeTo;
  for (const LedgerEntry& e : ledger) {
    if (e.reason == "stake") {
      EXPECT_EQ(e.delta, -100) << e.user;
      EXPECT_EQ(staked.count(e.user), 0u) << e.user << " staked twice";
      staked[e.user] = e.delta;
    } else if (e.reason == "prize") {
      ++prizes;
      prizeTo = e.user;
      EXPECT_EQ(e.delta, 400);
    } else {
      ADD_FAILURE() << "an entry of the match no one expected: " << e.reason << " " << e.delta << " for " << e.user;
    }
  }
  EXPECT_EQ(staked.size(), 4u);
  EXPECT_EQ(staked.count("rosa_four"), 1u);
  EXPECT_EQ(prizes, 1);
  if (won) {
    EXPECT_EQ(prizeTo, "rosa_four");
  } else {
    EXPECT_NE(prizeTo, "rosa_four");
    EXPECT_EQ(staked.count(prizeTo), 1u) << "the pot went to a seat of the match: " << prizeTo;
  }
  const int64_t fee = chatted ? CoinRoom::kChatPrice : 0;
  const int64_t expected = coinsBefore - 100 + (won ? 400 : 0) - fee;
  EXPECT_EQ(StoredCoins(server_, "rosa_four"), expected);
  ASSERT_TRUE(run_.WaitFor([&] { return Database::GetPlayerCoins(Register::userId) == expected; }, 10s))
      << "the device shows " << Database::GetPlayerCoins(Register::userId) << ", the service holds " << expected;
  EXPECT_EQ(figures["stakes"], 300);
  EXPECT_EQ(figures["prizes"], won ? 0 : 400);
  EXPECT_EQ(figures["coins_after"].get<int64_t>(),
            figures["coins_before"].get<int64_t>() - 300 + (won ? 0 : 400) - figures["chat_fees"].get<int64_t>());
  EXPECT_TRUE(figures["ledger_balanced"].get<bool>());

  // The result is recorded once, in this game's statistics.
  const std::string& u = Register::userId;
  if (c.snakes) {
    EXPECT_EQ(won ? Database::getVsMultiplayerWinsSAL(u) : Database::getVsMultiplayerLosesSAL(u), 1);
  } else {
    EXPECT_EQ(won ? Database::getVsMultiplayerWins(u) : Database::getVsMultiplayerLoses(u), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Games, CoinRoomFourSeatTest, ::testing::ValuesIn(kFourSeatCases),
                         [](const ::testing::TestParamInfo<FourSeatCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace velmora::online

// Coin-room matches between two devices through a real velmora-server on loopback: this test's
// app and a second app in a process of its own (coin-room-peer), each with its own store and
// connection, find each other in a room, play by taps to the result, chat both ways, and come
// back after a dropped connection.
#include "online/child_process.h"
#include "online/coin_room_player.h"

namespace velmora::online {
namespace {

using GC = GameConstants;

class CoinRoomOnlineTest : public ::testing::Test {
 protected:
  CoinRoomOnlineTest() : CoinRoomOnlineTest(std::vector<std::string>{}) {}
  explicit CoinRoomOnlineTest(std::vector<std::string> serverOptions)
      : server_(std::move(serverOptions)), run_(device_.path(), server_.url()), seat_(run_) {}

  // Registers this device's player and goes into the search of a room.
  void Enter(bool snakes, size_t room = 0) {
    run_.RegisterOnScreen("Rosa", "rosa_here", "correct horse 9");
    ASSERT_EQ(run_.engine().activeScene(), GC::STARTMENU_SCENE) << run_.LastNotice();
    run_.DismissDailyBonus();
    coinsBefore_ = Database::GetPlayerCoins(Register::userId);
    ASSERT_TRUE(seat_.EnterRoom(snakes, 2, room));
    ASSERT_TRUE(run_.Shown(GC::CANVAS_SEARCHING_FOR_PLAYER));
  }
  // Plays by taps until the result panel shows; `each` runs every frame of the match.
  bool PlayToTheEnd(std::chrono::seconds limit, const std::function<void()>& each = nullptr) {
    return run_.WaitFor(
        [&] {
          seat_.Look();
          if (each && seat_.InMatch()) each();
          return seat_.ResultShown() && CoinRoom::Get().over();
        },
        limit);
  }

  // A whole match between this device and the other, chatting both ways, checked at its end.
  void PlayBothWays(bool snakes);

  ServerProcess server_;
  TempFolder device_;
  AppRun run_;
  CoinRoomSeat seat_;
  int coinsBefore_ = 0;
};

void CoinRoomOnlineTest::PlayBothWays(bool snakes) {
  std::vector<std::string> options = {"--chat", "3", "--limit", "400"};
  if (snakes) options.push_back("--snakes");
  PeerProcess peer(server_.url(), "peer_one", options);
  Enter(snakes);
  ASSERT_TRUE(run_.WaitFor([&] { return seat_.InMatch(); }, 60s)) << "no match was made";
  EXPECT_EQ(GameInitializer::GameType, GC::ONLINE_MULTIPLAYER);
  EXPECT_EQ(GameInitializer::NoOfPlayers, 2);
  const int you = CoinRoom::Get().snapshot().you;
  EXPECT_EQ(GameInitializer::Game, snakes ? GC::SNAKES_AND_LADDER : GC::VELMORA);
  // The opponent sits opposite in Ludo and next along in Snakes and Ladders, named by the service.
  EXPECT_EQ((snakes ? GameInitializer::Player2Name : GameInitializer::Player3Name)->text, "peer_one");
  EXPECT_EQ(GameInitializer::Player1Name->text, "Rosa");
  ASSERT_TRUE(run_.WaitFor([&] { return Database::GetPlayerCoins(Register::userId) == coinsBefore_ - 100; }, 5s));
  // The stake is the service's to take; the device shows what the service says.

  bool chatted = false, barSeen = false;
  const bool ended = PlayToTheEnd(400s, [&] {
    GameInitializer* init = GameInitializer::current();
    if (!init || seat_.ResultShown()) return;
    const CoinRoom& m = CoinRoom::Get();
    // The bar of the seat to move shows the service's time; every turn starts near full.
    const int local = m.Local(m.turnSeat());
    if (local >= 0 && m.TimerRunning() && init->progressBox[local]->color.a == 1.0f) barSeen = true;
    if (!chatted && GameController::gameRunning && m.turnSeat() == you) chatted = seat_.SendPhrase(5);
  });
  ASSERT_TRUE(ended) << "the match did not end; the server's log:\n" << server_.Log();
  const Json theirs = peer.Finish(60s);
  ASSERT_FALSE(theirs.empty()) << "the other device reported nothing";
  EXPECT_TRUE(barSeen);

  // One won, the other lost; the pot went to the winner through the ledger.
  const bool won = seat_.Won();
  EXPECT_EQ(theirs.value("result", ""), won ? "lost" : "won");
  const int64_t fee = chatted ? 10 : 0;
  EXPECT_EQ(Database::GetPlayerCoins(Register::userId), coinsBefore_ + (won ? 100 : -100) - fee);
  EXPECT_EQ(theirs.value("coins", 0), theirs.value("coinsBefore", 0) + (won ? -100 : 100) - 10);

  // Both devices checked every roll of the match against the revealed seed.
  const CoinRoomEnd& end = *CoinRoom::Get().end();
  EXPECT_GT(end.rolls.size(), 10u);
  EXPECT_EQ(seat_.DiceCheckLine(), "Dice check: all " + std::to_string(end.rolls.size()) + " rolls verified");
  EXPECT_EQ(theirs.value("dice", ""), seat_.DiceCheckLine());
  EXPECT_EQ(CoinRoom::Get().rollsSeen().size(), end.rolls.size());

  // The messages went both ways, each shown as the receiving device's own text.
  EXPECT_TRUE(chatted);
  EXPECT_NE(std::find(seat_.messagesSeen.begin(), seat_.messagesSeen.end(), "Play Fast!"), seat_.messagesSeen.end());
  const auto& theirMessages = theirs["messages"];
  EXPECT_NE(std::find(theirMessages.begin(), theirMessages.end(), "Okay!"), theirMessages.end());

  // The result is recorded once, and the details list every roll.
  const std::string& u = Register::userId;
  if (snakes) {
    EXPECT_EQ(won ? Database::getVsMultiplayerWinsSAL(u) : Database::getVsMultiplayerLosesSAL(u), 1);
  } else {
    EXPECT_EQ(won ? Database::getVsMultiplayerWins(u) : Database::getVsMultiplayerLoses(u), 1);
  }
  run_.Tap(gameplay_layout::kDiceDetailsButton[won ? 0 : 1]);
  EXPECT_NE(run_.TextOf(gameplay_layout::kDiceDetailsText).find(std::to_string(end.rolls.size()) + ". "), std::string::npos);
}

TEST_F(CoinRoomOnlineTest, TwoDevicesPlayALudoRoomToItsEndAndChatBothWays) { PlayBothWays(false); }

TEST_F(CoinRoomOnlineTest, TwoDevicesPlayASnakesAndLaddersRoomToItsEndAndChatBothWays) { PlayBothWays(true); }

TEST_F(CoinRoomOnlineTest, ADroppedConnectionComesBackAndTheMatchGoesOnToItsEnd) {
  PeerProcess peer(server_.url(), "peer_two", {"--snakes", "--limit", "400"});
  Enter(true);
  ASSERT_TRUE(run_.WaitFor([&] { return seat_.InMatch(); }, 60s));
  // A few turns, then the connection drops under the match.
  ASSERT_TRUE(run_.WaitFor(
      [&] {
        seat_.Look();
        return CoinRoom::Get().rollsSeen().size() >= 6;
      },
      120s));
  const int loads = run_.engine().sceneLoads();
  run_.app().game().Disconnect();
  ASSERT_TRUE(run_.WaitFor([&] { return !CoinRoom::Get().connected(); }, 5s));
  ASSERT_TRUE(run_.WaitFor([&] { return CoinRoom::Get().connected() && run_.app().game().Connected(); }, 30s))
      << "the device did not come back";
  ASSERT_TRUE(run_.WaitFor([&] { return run_.engine().sceneLoads() > loads && seat_.InMatch(); }, 10s))
      << "the board was not built again from the service's word";
  const bool ended = PlayToTheEnd(400s);
  ASSERT_TRUE(ended) << "the match did not go on; the server's log:\n" << server_.Log();
  const Json theirs = peer.Finish(60s);
  EXPECT_EQ(theirs.value("result", ""), seat_.Won() ? "lost" : "won");
  EXPECT_EQ(seat_.DiceCheckLine(),
            "Dice check: all " + std::to_string(CoinRoom::Get().end()->rolls.size()) + " rolls verified");
}

TEST_F(CoinRoomOnlineTest, LeavingForfeitsOnceAndTheOtherDeviceWinsThePot) {
  PeerProcess peer(server_.url(), "peer_three", {"--limit", "120"});
  Enter(false);
  ASSERT_TRUE(run_.WaitFor([&] { return seat_.InMatch(); }, 60s));
  ASSERT_TRUE(run_.WaitFor([&] { return GameController::gameRunning && CoinRoom::Get().turn() >= 1; }, 30s));
  for (int i = 0; i < 2; ++i) {
    run_.engine().PressKey(Key::Back);
    run_.app().Frames(1);
    if (i == 0) run_.Tap(GC::GAME_PLAY_CANVAS_EXIT_GAME_YES_BUTTON);
    else run_.Tap(GC::GAME_PLAY_CANVAS_EXIT_GAME_NO_BUTTON);
    run_.app().Frames(1);
  }
  ASSERT_TRUE(run_.Shown(GC::YOULOSE_CANVAS));
  ASSERT_TRUE(run_.WaitFor([&] { return CoinRoom::Get().over(); }, 20s));
  run_.WaitFor([] { return false; }, 500ms);
  const Json theirs = peer.Finish(60s);
  EXPECT_EQ(theirs.value("result", ""), "won") << "in a two-seat room the one left wins";
  EXPECT_EQ(theirs.value("coins", 0), theirs.value("coinsBefore", 0) + 100);
  EXPECT_EQ(Database::GetPlayerCoins(Register::userId), coinsBefore_ - 100) << "no chat fee, nothing taken twice";
  EXPECT_EQ(Database::getVsMultiplayerLoses(Register::userId), 1);
}

// Turns of three seconds, so that they run out within the test.
class CoinRoomTimerTest : public CoinRoomOnlineTest {
 protected:
  CoinRoomTimerTest() : CoinRoomOnlineTest({"--turn-ms", "3000", "--start-ms", "1000"}) {}
};

TEST_F(CoinRoomTimerTest, TheBarFollowsTheServicesClockAndAnExpiredTurnCostsAPointAndPassesOn) {
  PeerProcess peer(server_.url(), "peer_four", {"--limit", "120"});
  Enter(false);
  ASSERT_TRUE(run_.WaitFor([&] { return seat_.InMatch(); }, 60s));
  GameInitializer* init = GameInitializer::current();
  const int you = CoinRoom::Get().snapshot().you;
  const int other = CoinRoom::Get().Local(you == 0 ? 2 : 0);
  // This device leaves its first turn to run out.
  float lowest = 1, highest = 0;
  bool alarmed = false;
  int64_t firstOwnTurn = -1;
  ASSERT_TRUE(run_.WaitFor(
      [&] {
        init = GameInitializer::current();
        if (!init) return false;
        const CoinRoom& m = CoinRoom::Get();
        if (m.turnSeat() == you && firstOwnTurn < 0 && m.TimerRunning()) firstOwnTurn = m.turn();
        seat_.Look(firstOwnTurn >= 0 && m.turn() != firstOwnTurn);
        if (m.TimerRunning() && m.turnSeat() == you && init->progressBox[0]->color.a == 1.0f) {
          lowest = std::min(lowest, init->progressBox[0]->fillAmount);
          highest = std::max(highest, init->progressBox[0]->fillAmount);
        }
        if (init->alarm->isPlaying()) alarmed = true;
        // This device's own turn has run out and passed on (another seat's expiry is played out
        // the same way; the scene tests show it without a service).
        return init->points_text[0]->text != "5" && GameController::playerTurn != 0;
      },
      60s))
      << "points: " << (init ? init->points_text[0]->text + " and " + init->points_text[other]->text : "");
  EXPECT_EQ(init->points_text[0]->text, "4");
  EXPECT_GT(highest, 0.85f) << "the turn starts with a full bar";
  EXPECT_LT(lowest, 0.2f) << "and runs down to the bottom";
  EXPECT_TRUE(alarmed) << "the alarm sounds on this device's own turn";
  // From here both play: the match ends by the rules, and the timer stops with it.
  ASSERT_TRUE(PlayToTheEnd(200s));
  EXPECT_FALSE(CoinRoom::Get().TimerRunning());
  EXPECT_FALSE(GameInitializer::current()->alarm->isPlaying());
  const Json theirs = peer.Finish(60s);
  EXPECT_EQ(theirs.value("result", ""), seat_.Won() ? "lost" : "won");
}

}  // namespace
}  // namespace velmora::online

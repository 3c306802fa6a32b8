// A coin-room match whose instance of the service has died: while another instance takes it
// over, the device's questions about the match are answered "the match is moving". It asks
// again at a growing interval, not at every frame, and is back only once it knows where the
// match stands.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "frontend/online_account.h"
#include "frontend/scene_table.h"
#include "gameplay/coin_room.h"
#include "rules/fair_dice.h"

namespace velmora::testing {
namespace {

// Answers every request at the next Poll: match_state with `stateAnswer`, the rest with ok.
class ScriptedService : public IGameService {
 public:
  void Send(const std::string& type, Json, ReplyHandler done) override {
    if (type == "match_state") ++stateAsked;
    due_.emplace_back(std::move(done), type == "match_state" ? stateAnswer : ServiceReply{true, "", "", Json::object()});
  }
  void SetSession(const std::string&) override {}
  void SetPushHandler(PushHandler handler) override { push = std::move(handler); }
  void Poll() override {
    std::deque<std::pair<ReplyHandler, ServiceReply>> due;
    due.swap(due_);
    for (auto& [done, reply] : due)
      if (done) done(reply);
  }
  void SetWakeHook(std::function<void()>) override {}
  double SecondsUntilDue() const override { return due_.empty() ? 1e9 : 0; }
  bool Connected() const override { return up; }
  std::string Address() const override { return "ws://scripted/"; }

  bool up = true;
  int stateAsked = 0;
  ServiceReply stateAnswer;
  PushHandler push;

 private:
  std::deque<std::pair<ReplyHandler, ServiceReply>> due_;
};

Json Snapshot(const std::string& type) {
  Json players = Json::array();
  for (int s : {0, 2}) {
    players.push_back({{"seat", s}, {"name", "Seat" + std::to_string(s)}, {"country", "Chile"}, {"picture", ""},
                       {"points", 5}, {"state", "playing"}});
  }
  Json box = Json::array();
  for (int s = 0; s < 4; ++s) box.push_back(Json{-1, -1, -1, -1});
  return {{"type", type},       {"match", "m1"},     {"game", "ludo"},    {"room", "2_PLAYER_MCH_100"},
          {"stake", 100},       {"seats", 2},        {"you", 0},          {"commitment", fair::Commitment("s")},
          {"turnMs", 33400},    {"startMs", 5000},   {"players", players}, {"turn", 7},
          {"seat", 2},          {"phase", "roll"},   {"value", 0},        {"moves", Json::array()},
          {"leftMs", 20000},    {"position", {{"box", box}}}, {"rolls", Json::array()}, {"winner", -1}};
}

// A device in a coin-room match whose connection has just dropped.
class CoinRoomMoving : public ::testing::Test {
 protected:
  void SetUp() override {
    OnlineAccount::service = &service;
    room.Attach(&service, nullptr);
    service.push(Snapshot("match_start"));
    service.Poll();
    ASSERT_TRUE(room.HasMatch());
    service.up = false;
    room.Tick();
    ASSERT_FALSE(room.connected());
  }
  void TearDown() override {
    OnlineAccount::service = nullptr;
    ResetProcessWideState();
  }

  ScriptedService service;
  CoinRoom& room = CoinRoom::Get();
};

TEST_F(CoinRoomMoving, AMatchOnItsWayToAnotherInstanceIsAskedAfterAtAGrowingIntervalUntilItIsBack) {
  // The connection comes back at once on another instance, which cannot answer for the match
  // yet.
  service.up = true;
  service.stateAnswer = ServiceReply{false, "internal", "The match is moving to another server. Try again in a moment.",
                                     Json::object()};
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1700);
  bool backTooEarly = false;
  while (std::chrono::steady_clock::now() < until) {
    service.Poll();
    room.Tick();
    backTooEarly = backTooEarly || room.connected();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(backTooEarly) << "not back before the device knows where the match stands";
  // At 0, 0.5 and 1.5 s: a few questions, not one a frame.
  EXPECT_GE(service.stateAsked, 2);
  EXPECT_LE(service.stateAsked, 4);

  // The instance that took the match over tells the device where it stands.
  service.push(Snapshot("match_resume"));
  room.Tick();
  EXPECT_TRUE(room.connected());
  EXPECT_EQ(room.snapshot().turn, 7);
  const int asked = service.stateAsked;
  for (int i = 0; i < 50; ++i) {
    service.Poll();
    room.Tick();
  }
  EXPECT_EQ(service.stateAsked, asked) << "nothing more to ask";
}

// The match ended while the device was away (its connection dropped, or the instance it
// used died): the answer to its state question carries the end the others were told, and
// the device shows that end with the dice checked, not a match that vanished.
TEST_F(CoinRoomMoving, AMatchThatEndedWhileTheDeviceWasAwayEndsWithItsDiceChecked) {
  Json rolls = Json::array();
  for (int turn : {1, 2}) {
    const int seat = turn == 1 ? 0 : 2;
    const std::string nonce = "nonce-" + std::to_string(turn);
    rolls.push_back({{"turn", turn}, {"seat", seat}, {"nonce", nonce}, {"value", fair::RollValue("s", "m1", turn, seat, nonce)}});
  }
  Json over = Snapshot("match_state");
  over.erase("type");
  over["phase"] = "over";
  over["winner"] = 2;
  over["rolls"] = rolls;
  Json end = {{"type", "match_end"}, {"match", "m1"}, {"winner", 2},   {"reason", "rules"},  {"pot", 200},
              {"prize", 0},          {"coins", 4900}, {"seed", fair::ToHex(std::string_view("s"))}, {"rolls", rolls}};
  service.up = true;
  service.stateAnswer = ServiceReply{true, "", "", Json{{"state", over}, {"end", end}}};
  for (int i = 0; i < 20 && !room.end(); ++i) {
    room.Tick();
    service.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ASSERT_TRUE(room.end().has_value());
  EXPECT_EQ(room.end()->reason, "rules");
  EXPECT_EQ(room.end()->winner, 2);
  EXPECT_EQ(room.end()->coins, std::optional<int64_t>(4900));
  EXPECT_TRUE(room.end()->check.done);
  EXPECT_TRUE(room.end()->check.ok) << room.end()->check.Line();
  EXPECT_EQ(room.end()->check.count, 2);
}

}  // namespace
}  // namespace velmora::testing

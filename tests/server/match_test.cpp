// The match as a value: the checks before anything is recorded, the clock of every turn, the
// seats that leave, and the log that rebuilds the same match however far it has come.
#include <gtest/gtest.h>

#include <random>

#include "rules/fair_dice.h"
#include "server/match.h"
#include "server/protocol.h"

namespace velmora::server {
namespace {

using nlohmann::json;

constexpr int64_t kT0 = 1'700'000'000'000;

MatchSetup Setup(const std::string& room_key) {
  MatchSetup s;
  s.id = "0123456789abcdef0123456789abcdef";
  s.room = *FindRoom(room_key);
  std::string seed;
  for (int i = 0; i < 32; ++i) seed += static_cast<char>(i * 7 + 3);
  s.seed_hex = fair::ToHex(seed);
  s.timing.turn_ms = 1000;
  s.timing.start_ms = 100;
  s.timing.grace_ms = 500;
  const std::vector<int> numbers = SeatNumbers(s.room.game, s.room.seats);
  for (size_t i = 0; i < numbers.size(); ++i) {
    s.seats.push_back({numbers[i], "account" + std::to_string(i), "Player " + std::to_string(i), "Chile", ""});
  }
  return s;
}

// A live match with its log, driven with steered dice: the test knows the seed, so it can pick
// the nonce that gives the value it wants.
struct Rig {
  explicit Rig(const std::string& room_key)
      : setup(Setup(room_key)), match(Match::SetupEvent(setup, kT0)), log{Match::SetupEvent(setup, kT0).dump()} {
    Take(match.Staked(kT0));
  }

  Match::Step Take(Match::Step step) {
    for (const json& e : step.events) log.push_back(e.dump());
    return step;
  }
  void Start() {
    now = kT0 + setup.timing.start_ms;
    Take(match.Tick(now));
    ASSERT_EQ(match.phase(), Match::Phase::kRoll);
  }
  std::string NonceFor(int value) const {
    for (int i = 0;; ++i) {
      std::string nonce = "nonce-" + std::to_string(i) + "-xyz";
      if (match.RollValue(match.turn(), match.seat_to_move(), nonce) == value) return nonce;
    }
  }
  Match::Step Roll(int value) {
    Match::Step s = Take(match.Roll(match.seat_to_move(), match.turn(), NonceFor(value), now));
    EXPECT_TRUE(s.ok()) << s.error;
    return s;
  }
  Match::Step Move(int token) {
    Match::Step s = Take(match.Move(match.seat_to_move(), match.turn(), token, now));
    EXPECT_TRUE(s.ok()) << s.error;
    return s;
  }
  // Every cut of the log so far rebuilds the match as it stood; the whole log gives this one.
  void ExpectReplays() const {
    Match replayed = Match::Replay(log);
    EXPECT_TRUE(replayed == match) << "replayed after " << log.size() << " events: " << log.back();
  }

  // A second match fed the log's texts as they are written, as an instance taking the match
  // over would read them: at every cut it is the live match.
  void ExpectFollower() {
    for (; fed < log.size(); ++fed) follower.Apply(json::parse(log[fed]));
    EXPECT_TRUE(follower == match) << "after " << log.size() << " events: " << log.back();
  }

  MatchSetup setup;
  Match match;
  std::vector<std::string> log;
  int64_t now = kT0;
  Match follower{json::parse(log.front())};
  size_t fed = 1;
};

std::vector<std::string> Types(const Match::Step& s) {
  std::vector<std::string> out;
  for (const json& m : s.messages) out.push_back(m["type"]);
  return out;
}

TEST(MatchTest, RoomsAndSeats) {
  struct Case {
    const char* key;
    const char* game;
    int seats;
    int64_t stake;
    std::vector<int> numbers;
  } cases[] = {{"2_PLAYER_MCH_100", "ludo", 2, 100, {0, 2}},
               {"4_PLAYER_MCH_750000", "ludo", 4, 750000, {0, 1, 2, 3}},
               {"SAL_2_PLAYER_MCH_5000", "snakes", 2, 5000, {0, 1}},
               {"SAL_4_PLAYER_MCH_25000", "snakes", 4, 25000, {0, 1, 2, 3}}};
  for (const Case& c : cases) {
    std::optional<Room> r = FindRoom(c.key);
    ASSERT_TRUE(r) << c.key;
    EXPECT_EQ(r->game, c.game);
    EXPECT_EQ(r->seats, c.seats);
    EXPECT_EQ(r->stake, c.stake);
    EXPECT_EQ(SeatNumbers(r->game, r->seats), c.numbers) << c.key;
  }
  for (const char* bad : {"2_PLAYER_MCH_101", "3_PLAYER_MCH_100", "2_PLAYER_MCH_", "SAL_2_PLAYER_MCH_100 ",
                          "2_player_mch_100", "", "2_PLAYER_MCH_0100"}) {
    EXPECT_FALSE(FindRoom(bad)) << bad;
  }
}

TEST(MatchTest, RequestsAreCheckedBeforeAnythingIsRecorded) {
  Rig rig("4_PLAYER_MCH_100");
  auto refused = [&](Match::Step s, const char* code) {
    EXPECT_EQ(s.error, code);
    EXPECT_TRUE(s.events.empty());
    EXPECT_TRUE(s.messages.empty());
  };
  // Nothing may be rolled before the first turn.
  refused(rig.match.Roll(0, 0, "nonce-abc", kT0), code::kStale);
  refused(rig.match.Roll(0, 1, "nonce-abc", kT0), code::kStale);
  rig.Start();
  EXPECT_EQ(rig.match.turn(), 1);
  EXPECT_EQ(rig.match.seat_to_move(), 0);
  refused(rig.match.Roll(1, 1, "nonce-abc", rig.now), code::kNotYourTurn);
  refused(rig.match.Roll(0, 2, "nonce-abc", rig.now), code::kStale);
  refused(rig.match.Move(0, 1, 0, rig.now), code::kStale);  // nothing rolled yet

  // A six takes a token out of the yard by itself (all four stand together) and rolls again.
  Match::Step six = rig.Roll(6);
  EXPECT_EQ(Types(six), (std::vector<std::string>{"rolled", "moved", "turn"}));
  EXPECT_TRUE(six.messages[0]["auto"].get<bool>());
  EXPECT_EQ(six.messages[1]["token"], 0);
  EXPECT_TRUE(six.messages[1]["extra"].get<bool>());
  EXPECT_EQ(rig.match.turn(), 2);
  EXPECT_EQ(rig.match.seat_to_move(), 0);
  // The same roll sent again is for a turn that has passed.
  refused(rig.match.Roll(0, 1, "nonce-abc", rig.now), code::kStale);

  rig.Roll(6);  // tokens on the start square and in the yard: a choice
  ASSERT_EQ(rig.match.phase(), Match::Phase::kMove);
  refused(rig.match.Roll(0, 2, "nonce-abc", rig.now), code::kStale);
  rig.Move(0);  // to box 6, and a six rolls again
  rig.Roll(6);
  rig.Move(1);  // a second token out
  Match::Step two = rig.Roll(2);
  EXPECT_FALSE(two.messages[0]["auto"].get<bool>());
  EXPECT_EQ(two.messages[0]["moves"], json::array({0, 1}));
  refused(rig.match.Move(0, rig.match.turn(), 2, rig.now), code::kIllegalMove);  // still in the yard
  refused(rig.match.Move(1, rig.match.turn(), 0, rig.now), code::kNotYourTurn);
  refused(rig.match.Move(0, rig.match.turn() + 1, 0, rig.now), code::kStale);
  Match::Step moved = rig.Move(0);
  EXPECT_EQ(Types(moved), (std::vector<std::string>{"moved", "turn"}));
  EXPECT_EQ(moved.messages[1]["seat"], 1);
  refused(rig.match.Move(0, rig.match.turn() - 1, 1, rig.now), code::kStale);  // replayed
  EXPECT_EQ(rig.match.ludo().box[0][0], 8);
  EXPECT_EQ(rig.match.ludo().box[0][1], 0);
  rig.ExpectReplays();

  // Leaving is the one step that is never refused, and it happens once.
  for (int seat : {1, 2}) EXPECT_EQ(rig.Take(rig.match.Leave(seat, rig.now)).events.size(), 1u);
  EXPECT_TRUE(rig.Take(rig.match.Leave(1, rig.now)).events.empty());
  Match::Step last = rig.Take(rig.match.Leave(3, rig.now));
  EXPECT_EQ(Types(last), (std::vector<std::string>{"seat_left", "match_end"}));
  EXPECT_EQ(rig.match.winner(), 0);
  EXPECT_EQ(rig.match.end_reason(), "last_seat");
  refused(rig.match.Roll(0, rig.match.turn(), "nonce-abc", rig.now), code::kMatchOver);
  refused(rig.match.CheckChat(0, rig.now), code::kMatchOver);
  rig.ExpectReplays();
}

TEST(MatchTest, EveryExpiredTurnCostsThatSeatAPointUntilItForfeits) {
  for (const char* room : {"2_PLAYER_MCH_100", "4_PLAYER_MCH_100", "SAL_2_PLAYER_MCH_100", "SAL_4_PLAYER_MCH_100"}) {
    SCOPED_TRACE(room);
    Rig rig(room);
    rig.Start();
    const std::vector<int> seats = SeatNumbers(rig.setup.room.game, rig.setup.room.seats);
    // Nothing is due a moment before the deadline.
    EXPECT_TRUE(rig.match.Tick(rig.now + 999).events.empty());
    // Round after round every seat lets its time run out, each in turn order.
    for (int round = 1; round <= 4; ++round) {
      for (int seat : seats) {
        ASSERT_EQ(rig.match.seat_to_move(), seat);
        rig.now += 1000;
        Match::Step s = rig.Take(rig.match.Tick(rig.now));
        ASSERT_EQ(Types(s), (std::vector<std::string>{"expired", "turn"}));
        EXPECT_EQ(s.messages[0]["seat"], seat);
        EXPECT_EQ(s.messages[0]["points"], 5 - round);
        EXPECT_EQ(rig.match.PlayerAt(seat)->points, 5 - round);
      }
    }
    rig.ExpectReplays();
    // The fifth costs the last point: the first seat forfeits, and the turn goes on past it.
    rig.now += 1000;
    Match::Step out = rig.Take(rig.match.Tick(rig.now));
    EXPECT_EQ(rig.match.PlayerAt(seats[0])->state, Match::SeatState::kLeft);
    if (seats.size() == 2) {
      EXPECT_EQ(Types(out), (std::vector<std::string>{"expired", "seat_left", "match_end"}));
      EXPECT_EQ(rig.match.winner(), seats[1]);
      EXPECT_EQ(rig.match.end_reason(), "last_seat");
    } else {
      EXPECT_EQ(Types(out), (std::vector<std::string>{"expired", "seat_left", "turn"}));
      EXPECT_EQ(out.messages[1]["reason"], "points");
      for (int seat : {1, 2}) {
        rig.now += 1000;
        rig.Take(rig.match.Tick(rig.now));
        EXPECT_EQ(rig.match.PlayerAt(seat)->state, Match::SeatState::kLeft);
        EXPECT_EQ(rig.match.phase() == Match::Phase::kOver, seat == 2);
      }
      EXPECT_EQ(rig.match.winner(), 3);
    }
    rig.ExpectReplays();
    // A late tick finds nothing more to do.
    EXPECT_TRUE(rig.match.Tick(rig.now + 100000).events.empty());
    EXPECT_EQ(rig.match.NextDue(), -1);
  }
}

TEST(MatchTest, AnExpiryLosesTheExtraTurnAndWaitsForTheGlide) {
  Rig rig("2_PLAYER_MCH_100");
  rig.Start();
  Match::Step six = rig.Roll(6);  // out of the yard by itself, and another roll
  const json& turn = six.messages.back();
  ASSERT_EQ(turn["type"], "turn");
  EXPECT_EQ(turn["seat"], 0);
  const int64_t glide = turn["glideMs"];
  EXPECT_GE(glide, 1000) << "the die and one square of glide take a while";
  EXPECT_EQ(rig.match.NextDue(), rig.now + glide + 1000);
  EXPECT_TRUE(rig.match.Tick(rig.now + glide + 999).events.empty()) << "the turn's time began after the glide";
  rig.now += glide + 1000;
  Match::Step s = rig.Take(rig.match.Tick(rig.now));
  EXPECT_EQ(s.messages[0]["type"], "expired");
  EXPECT_EQ(s.messages[0]["next"], 2);
  EXPECT_EQ(rig.match.seat_to_move(), 2);

  // A longer move is allowed for longer: a capture walks the captured token home.
  LudoPosition before = StartPosition(2);
  before.box[0][0] = 10;
  LudoPosition after = before;
  after.box[0][0] = 15;
  const int64_t plain = LudoGlideMs(before, 5, 0, after);
  before.box[2][0] = 40;
  after.box[2][0] = LudoPosition::kYard;
  EXPECT_GT(LudoGlideMs(before, 5, 0, after), plain);
  EXPECT_GT(LudoGlideMs(before, 5, 0, after), LudoGlideMs(before, 1, 0, after));
  SnakesRace r = StartRace(2);
  r.unlocked[0] = true;
  r.box[0] = 10;
  SnakesRace walked = r;
  walked.box[0] = 13;
  SnakesRace climbed = r;
  climbed.box[0] = 60;  // a ladder from the square it landed on
  EXPECT_GT(SnakesGlideMs(r, 3, climbed), SnakesGlideMs(r, 3, walked));
  EXPECT_EQ(SnakesGlideMs(r, 3, r), SnakesGlideMs(r, 5, r)) << "a roll that moves nothing shows only the die";
}

TEST(MatchTest, AwaySeatsComeBackOrLeaveAfterTheGrace) {
  Rig rig("4_PLAYER_MCH_500");
  rig.Start();
  rig.Take(rig.match.Away(1, rig.now));
  EXPECT_TRUE(rig.match.Away(1, rig.now).events.empty()) << "away once";
  EXPECT_EQ(rig.match.PlayerAt(1)->state, Match::SeatState::kAway);
  rig.Take(rig.match.Back(1, rig.now + 100));
  EXPECT_EQ(rig.match.PlayerAt(1)->state, Match::SeatState::kPlaying);
  rig.Take(rig.match.Away(1, rig.now + 200));
  rig.Take(rig.match.Away(2, rig.now + 300));
  rig.ExpectReplays();
  // Seat 0's turn runs out first (at +1000, after both graces end at +700 and +800).
  Match::Step s = rig.Take(rig.match.Tick(rig.now + 1000));
  EXPECT_EQ(Types(s), (std::vector<std::string>{"seat_left", "seat_left", "expired", "turn"}));
  EXPECT_EQ(s.messages[0]["reason"], "dropped");
  EXPECT_EQ(s.messages[2]["next"], 3) << "the turn skips the seats that have left";
  EXPECT_TRUE(rig.match.Back(1, rig.now + 1000).events.empty()) << "too late to come back";
  rig.ExpectReplays();

  // A seat leaving during its own turn hands the turn on at once.
  Match::Step quit = rig.Take(rig.match.Leave(3, rig.now + 1100));
  EXPECT_EQ(Types(quit), (std::vector<std::string>{"seat_left", "match_end"}));
  EXPECT_EQ(rig.match.winner(), 0);
}

TEST(MatchTest, ChatIsLimitedToOneMessageInTwoSeconds) {
  Rig rig("SAL_2_PLAYER_MCH_100");
  rig.Start();
  EXPECT_TRUE(rig.Take(rig.match.Chat(1, 7, rig.now)).ok());
  Match::Step again = rig.match.Chat(1, 8, rig.now + 1500);
  EXPECT_EQ(again.error, code::kRateLimited);
  EXPECT_EQ(again.retry_after, 1);
  EXPECT_TRUE(rig.match.Chat(0, 8, rig.now + 1500).ok()) << "the limit is each player's own";
  Match::Step later = rig.Take(rig.match.Chat(1, 22, rig.now + 2000));
  ASSERT_TRUE(later.ok());
  EXPECT_EQ(later.messages[0], (json{{"type", "chat"}, {"match", rig.setup.id}, {"seat", 1}, {"phrase", 22}}));
}

// Random matches cut after every step, of every kind (start, a roll waiting for its move, a
// move, an expiry, chat, a seat away and back, a seat leaving, the end): the log up to the
// cut rebuilds exactly the match that was running.
TEST(MatchTest, ReplayingTheLogAtEveryCutGivesTheLiveMatch) {
  std::mt19937 rng(12);
  for (const char* room : {"2_PLAYER_MCH_100", "4_PLAYER_MCH_100", "SAL_2_PLAYER_MCH_100", "SAL_4_PLAYER_MCH_100"}) {
    std::map<std::string, int> kinds;
    for (int game = 0; game < 6; ++game) {
      SCOPED_TRACE(std::string(room) + " game " + std::to_string(game));
      Rig rig(room);
      rig.Start();
      for (int step = 0; step < 3000 && rig.match.phase() != Match::Phase::kOver; ++step) {
        const int seat = rig.match.seat_to_move();
        int pick = static_cast<int>(rng() % 100);
        Match::Step s;
        if (pick < 2) {
          rig.now += 1000 + 8000;  // past any glide
          s = rig.Take(rig.match.Tick(rig.now));
        } else if (pick < 5) {
          const Match::Player& p = rig.match.players()[rng() % rig.match.players().size()];
          s = rig.Take(rig.match.Chat(p.who.seat, 1 + static_cast<int>(rng() % 22), rig.now));
          rig.now += 2000;
        } else if (pick < 8) {
          const Match::Player* away = nullptr;
          for (const Match::Player& p : rig.match.players()) {
            if (p.state == Match::SeatState::kAway) away = &p;
          }
          const int other = rig.match.players()[rng() % rig.match.players().size()].who.seat;
          s = rig.Take(away ? rig.match.Back(away->who.seat, rig.now) : rig.match.Away(other, rig.now));
        } else if (pick < 9 && game % 2) {
          s = rig.Take(rig.match.Leave(rig.match.players()[rng() % rig.match.players().size()].who.seat, rig.now));
        } else if (rig.match.phase() == Match::Phase::kRoll) {
          s = rig.Take(rig.match.Roll(seat, rig.match.turn(), "n" + std::to_string(rng()) + "-nonce", rig.now));
          ASSERT_TRUE(s.ok()) << s.error;
        } else {
          std::vector<int> moves = rig.match.Snapshot(seat, rig.now)["moves"];
          ASSERT_FALSE(moves.empty());
          s = rig.Take(rig.match.Move(seat, rig.match.turn(), moves[rng() % moves.size()], rig.now));
          ASSERT_TRUE(s.ok()) << s.error;
        }
        for (const json& e : s.events) ++kinds[e["e"]];
        rig.ExpectFollower();
        if (testing::Test::HasFailure()) return;
      }
      ASSERT_EQ(rig.match.phase(), Match::Phase::kOver) << "a match ends";
      rig.ExpectReplays();
      // Whatever the history, every roll follows from the seed that was committed to.
      std::vector<fair::RollRecord> rolls;
      for (const auto& r : rig.match.rolls()) rolls.push_back({r.turn, r.seat, r.nonce, r.value});
      EXPECT_TRUE(fair::Verify(rig.match.commitment(), rig.match.seed_hex(), rig.match.id(), rolls).ok());
    }
    for (const char* k : {"roll", "move", "expire", "chat", "away", "back", "left", "end"}) {
      EXPECT_GT(kinds[k], 0) << room << ": no cut after a step of kind " << k;
    }
  }
}

TEST(MatchTest, ABrokenLogIsRefused) {
  Rig rig("2_PLAYER_MCH_100");
  rig.Start();
  rig.Roll(3);
  std::vector<std::vector<std::string>> broken = {
      {},
      {"not json"},
      {R"({"e":"start","at":1})"},
      {rig.log[0], rig.log[1], rig.log[1]},  // started twice
      {rig.log[0], R"({"e":"roll","turn":1,"seat":0,"nonce":"abcdefgh","value":9,"at":1})"},
      {rig.log[0], rig.log[1], R"({"e":"move","turn":1,"seat":0,"token":3,"at":1})"},
      {rig.log[0], R"({"e":"teleport","at":1})"},
  };
  for (const auto& log : broken) EXPECT_THROW(Match::Replay(log), std::runtime_error) << (log.empty() ? "" : log.back());
}

}  // namespace
}  // namespace velmora::server

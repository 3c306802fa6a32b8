// Coin-room matches through a real server: match-making and seats, whole matches played by
// bots to their end with the stakes and the prize in the ledger, the dice checked against
// their commitment, refusals of out-of-turn, stale and hostile requests, the turn clock,
// leaving, coming back within and after the grace, and the paid chat.
#include <algorithm>
#include <atomic>
#include <deque>
#include <random>
#include <set>
#include <thread>

#include "rules/fair_dice.h"
#include "tests/server/fixture.h"
#include "tests/server/player.h"

namespace velmora::test {
namespace {

json Join(Player& p, const std::string& room) { return p.Call({{"type", "queue_join"}, {"room", room}}); }
// The default nonce is for tests that only need one the server accepts. The nonce ends up in the
// match's list of rolls, where it takes part in checking the dice.
json RollRequest(const std::string& match, int64_t turn, const std::string& nonce = "nonce-0001") {
  return {{"type", "roll"}, {"match", match}, {"turn", turn}, {"nonce", nonce}};
}

// `players` and `starts` share an index, the order of joining, which is not the seat. In a
// two-player ludo match the seats are 0 and 2, so go through SeatOf and At rather than using a
// seat as an index.
struct Seated {
  std::vector<std::unique_ptr<Player>> players;
  std::vector<json> starts;  // each player's match_start
  std::string match;
  int SeatOf(size_t i) const { return starts[i]["you"]; }
  // The player at a seat.
  Player& At(int seat) {
    for (size_t i = 0; i < players.size(); ++i) {
      if (SeatOf(i) == seat) return *players[i];
    }
    throw std::runtime_error("no such seat");
  }
};

// Registers `n` players, queues them in `room` and waits for the match they are given.
Seated Make(uint16_t port, const std::string& prefix, const std::string& room, int n) {
  Seated s;
  for (int i = 0; i < n; ++i) {
    // The prefix must be new for each call on the same server, since every Player registers its
    // name as a new account.
    s.players.push_back(std::make_unique<Player>(port, prefix + std::to_string(i)));
    json a = Join(*s.players.back(), room);
    if (Outcome(a) != "ok") throw std::runtime_error("queue_join failed: " + a.dump());
  }
  // Read only after the last join, which completes the table. A match_start that overtakes the
  // answer to a join is not lost: Call puts it in the inbox, where Next finds it.
  for (auto& p : s.players) s.starts.push_back(p->Next("match_start"));
  s.match = s.starts[0]["match"];
  return s;
}

// Plays one seat to the end of the match: a roll on each of its turns, a random legal token
// when the roll leaves a choice. Everything it was told goes into `seen`.
json PlayOut(Player& p, const std::string& match, int you, uint32_t seed, std::vector<json>& seen,
             std::string& fault) {
  // A fixed seed makes the bot draw the same numbers on every run; the dice come from the server
  // and still differ.
  std::mt19937 rng(seed);
  // The guard counts messages, not turns, and keeps a match that never ends from hanging the test.
  for (int guard = 0; guard < 20000; ++guard) {
    // Pushes that arrived during a Call below come out of the inbox first, in order, so `seen` has
    // no gaps.
    json m = p.NextPush(std::chrono::seconds(30));
    seen.push_back(m);
    const std::string type = m.value("type", "");
    if (type == "match_end") return m;
    if (m.value("match", "") != match) continue;
    if (type == "turn" && m["seat"] == you) {
      json a = p.Call(RollRequest(match, m["turn"], "bot-" + std::to_string(rng())));
      if (Outcome(a) != "ok") fault = "roll refused: " + a.dump();
    } else if (type == "rolled" && m["seat"] == you && !m["auto"].get<bool>()) {
      // For a roll marked `auto` the bot sends no move. For the others `moves` must not be empty,
      // because the pick below divides by its size.
      std::vector<int> moves = m["moves"];
      // A token the roll does not let move is refused, and the choice stays open.
      for (int token = 0; token < 4; ++token) {
        // With moves 0 and 2, token 1 is tried and must be refused, then 0 or 2 is played. When
        // all four tokens may move there is nothing illegal to try.
        if (std::find(moves.begin(), moves.end(), token) != moves.end()) continue;
        json a = p.Call({{"type", "move"}, {"match", match}, {"turn", m["turn"]}, {"token", token}});
        if (Outcome(a) != "illegal_move") fault = "an illegal move was not refused: " + a.dump();
        break;
      }
      json a = p.Call({{"type", "move"}, {"match", match}, {"turn", m["turn"]}, {"token", moves[rng() % moves.size()]}});
      if (Outcome(a) != "ok") fault = "move refused: " + a.dump();
    }
    // An empty result comes with `fault` set, so callers check the fault before they read the
    // result.
    if (!fault.empty()) return {};
  }
  fault = "the match did not end";
  return {};
}

// Turns the rolls of a match_end into the records that fair::Verify takes, in the same order.
std::vector<fair::RollRecord> Rolls(const json& list) {
  std::vector<fair::RollRecord> out;
  for (const json& r : list) out.push_back({r["turn"], r["seat"], r["nonce"], r["value"]});
  return out;
}

class RoomsTest : public ServiceTest {
 protected:
  // The base SetUp is not called, so the store and the server are both made here, the server with
  // this suite's own option.
  void SetUp() override {
    store_ = std::make_unique<StoreSpec>(GetParam());
    server_ = Start({"--start-ms", "0"});
  }
};

// Runs one match per room on the same server, with a bot thread for each player. Afterwards the
// messages, balances and ledgers must agree on one winner, and the dice are recomputed from the
// revealed seed.
TEST_P(RoomsTest, WholeMatchesInEveryKindOfRoomPayThePotOnce) {
  struct Case {
    const char* room;
    const char* game;
    int seats;
    int64_t stake;
  } cases[] = {{"2_PLAYER_MCH_100", "ludo", 2, 100},
               {"4_PLAYER_MCH_500", "ludo", 4, 500},
               {"SAL_2_PLAYER_MCH_5000", "snakes", 2, 5000},
               {"SAL_4_PLAYER_MCH_100", "snakes", 4, 100}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    // The prefixes p0_, p1_ and so on keep the names apart between rooms, so every match starts
    // with new accounts holding 5000 coins.
    Seated s = Make(server_->port(), "p" + std::to_string(n++) + "_", c.room, c.seats);
    // Two ludo players get seats 0 and 2, two snakes players 0 and 1, and a full table of four all
    // seats in order.
    const std::vector<int> expected_seats =
        c.seats == 4 ? std::vector<int>{0, 1, 2, 3} : (std::string(c.game) == "ludo" ? std::vector<int>{0, 2} : std::vector<int>{0, 1});
    // A set, so it comes out sorted for the comparison, and two players given the same seat would
    // leave it one short.
    std::set<int> yous;
    for (size_t i = 0; i < s.players.size(); ++i) {
      const json& st = s.starts[i];
      EXPECT_EQ(st["match"], s.match);
      EXPECT_EQ(st["game"], c.game);
      EXPECT_EQ(st["room"], c.room);
      EXPECT_EQ(st["stake"], c.stake);
      EXPECT_EQ(st["seats"], c.seats);
      EXPECT_EQ(st["commitment"], s.starts[0]["commitment"]);
      EXPECT_EQ(st["commitment"].get<std::string>().size(), 64u);
      EXPECT_EQ(st["turnMs"], 33400);
      yous.insert(st["you"].get<int>());
      // Everybody is told the same table: who sits where, and which of them is "you".
      std::vector<int> seats;
      for (const json& p : st["players"]) {
        seats.push_back(p["seat"]);
        EXPECT_EQ(p["points"], 5);
        EXPECT_EQ(p["state"], "playing");
        if (p["seat"] == st["you"]) {
          EXPECT_EQ(p["name"], s.players[i]->user());
        }
      }
      EXPECT_EQ(seats, expected_seats);
      EXPECT_EQ(st["players"], s.starts[0]["players"]);
      // The stake was taken when the match was made.
      EXPECT_EQ(s.players[i]->Coins(), 5000 - c.stake);
    }
    EXPECT_EQ(std::vector<int>(yous.begin(), yous.end()), expected_seats);

    // Each player needs a thread, since any of them may be the next to act. The vectors are sized
    // beforehand and a thread writes only to its own index, so no lock is needed.
    std::vector<std::thread> bots;
    std::vector<json> ends(s.players.size());
    std::vector<std::vector<json>> seen(s.players.size());
    std::vector<std::string> faults(s.players.size());
    for (size_t i = 0; i < s.players.size(); ++i) {
      bots.emplace_back([&, i] {
        // An exception that left the thread would end the whole test program; as a fault it fails
        // only this test.
        try {
          // n was already raised for this room, so the first room's bots get seeds 1 and 32, and
          // no two bots at a table share one.
          ends[i] = PlayOut(*s.players[i], s.match, s.SeatOf(i), static_cast<uint32_t>(i * 31 + n), seen[i], faults[i]);
        } catch (const std::exception& e) {
          faults[i] = e.what();
        }
      });
    }
    for (auto& t : bots) t.join();
    // Comes before `ends` is read, because a bot with a fault leaves its entry empty.
    for (const std::string& f : faults) ASSERT_EQ(f, "");

    const int winner = ends[0]["winner"];
    int64_t sum_after = 0;
    for (size_t i = 0; i < s.players.size(); ++i) {
      const json& e = ends[i];
      EXPECT_EQ(e["match"], s.match);
      EXPECT_EQ(e["reason"], "rules");
      EXPECT_EQ(e["winner"], winner);
      EXPECT_EQ(e["pot"], c.stake * c.seats);
      const bool won = s.SeatOf(i) == winner;
      EXPECT_EQ(e["prize"], won ? c.stake * c.seats : 0);
      const int64_t coins = s.players[i]->Coins();
      EXPECT_EQ(e["coins"], coins);
      // In the four-player 500 room the winner ends with 5000 - 500 + 2000 = 6500 and the others
      // with 4500, which adds up to the 20000 they brought.
      EXPECT_EQ(coins, 5000 - c.stake + (won ? c.stake * c.seats : 0));
      sum_after += coins;
      // The ledger has the stake and, for the winner, the prize: one entry each.
      json h = s.players[i]->Call({{"type", "wallet_history"}, {"limit", 10}})["entries"];
      // The newest entry comes first. A winner has the prize, the stake and one entry from before
      // the match; a loser has only the last two.
      ASSERT_EQ(h.size(), won ? 3u : 2u) << h.dump();
      if (won) {
        EXPECT_EQ(h[0]["reason"], "prize");
      }
      EXPECT_EQ(h[won ? 1 : 0]["reason"], "stake");
      EXPECT_EQ(h[won ? 1 : 0]["delta"], -c.stake);
    }
    EXPECT_EQ(sum_after, 5000 * c.seats) << "a match without chat takes nothing and makes nothing";

    // The revealed seed matches the commitment, every roll follows from it, and the rolls are
    // the ones the players were shown.
    const json& end = ends[0];
    std::vector<fair::RollRecord> rolls = Rolls(end["rolls"]);
    fair::DiceCheck check = fair::Verify(s.starts[0]["commitment"].get<std::string>(), end["seed"].get<std::string>(),
                                         s.match, rolls);
    EXPECT_TRUE(check.ok());
    // Without this an empty or very short list of rolls could pass the check while proving little.
    EXPECT_GT(check.total, 10);
    // One player's pushes are enough, because the rolls of all seats are shown to everybody.
    std::vector<json> shown;
    for (const json& m : seen[0]) {
      if (m["type"] == "rolled") shown.push_back({{"turn", m["turn"]}, {"seat", m["seat"]}, {"nonce", m["nonce"]}, {"value", m["value"]}});
    }
    EXPECT_EQ(json(shown), end["rolls"]);
    std::vector<fair::RollRecord> tampered = rolls;
    // Gives another valid face whatever was rolled: 3 becomes 4, and 6 becomes 1. The record stays
    // well formed and only the value is false.
    tampered[rolls.size() / 2].value = tampered[rolls.size() / 2].value % 6 + 1;
    fair::DiceCheck bad = fair::Verify(s.starts[0]["commitment"].get<std::string>(), end["seed"].get<std::string>(),
                                       s.match, tampered);
    EXPECT_FALSE(bad.ok());
    // Just the altered turn is reported, so one false roll does not spoil the verdict on the
    // others.
    EXPECT_EQ(bad.badTurns, std::vector<int64_t>{tampered[rolls.size() / 2].turn});
    std::string other_seed = end["seed"];
    // Changes one character and keeps it a digit, so the seed fails for its value and not for its
    // form.
    other_seed[0] = other_seed[0] == '0' ? '1' : '0';
    EXPECT_FALSE(fair::Verify(s.starts[0]["commitment"].get<std::string>(), other_seed, s.match, rolls).seedMatches);

    // The match is over for everybody: they may queue again.
    for (auto& p : s.players) {
      // A finished match is still known to the server: leaving it again is fine, and a roll gets
      // match_over rather than no_match.
      EXPECT_EQ(Outcome(p->Call({{"type", "leave"}, {"match", s.match}})), "ok");
      EXPECT_EQ(Outcome(p->Call({{"type", "roll"}, {"match", s.match}, {"turn", 1}, {"nonce", "nonce-0001"}})),
                "match_over");
    }
  }
}

TEST_P(RoomsTest, QueueRefusalsAndAPlayerWhoCanNoLongerPay) {
  Player a(server_->port(), "anna"), b(server_->port(), "bruno"), c(server_->port(), "carla");
  EXPECT_EQ(Outcome(Join(a, "2_PLAYER_MCH_123")), "unknown_room");
  EXPECT_EQ(Outcome(Join(a, "")), "unknown_room");
  // The stake is the whole opening balance, so spending a single coin is enough to make Anna
  // unable to pay.
  json joined = Join(a, "2_PLAYER_MCH_5000");
  ASSERT_EQ(Outcome(joined), "ok");
  EXPECT_EQ(joined["game"], "ludo");
  EXPECT_EQ(joined["seats"], 2);
  EXPECT_EQ(joined["stake"], 5000);
  // Anna spends a coin while she waits: when Bruno comes, she cannot pay any more.
  ASSERT_EQ(Outcome(a.Call({{"type", "wallet_debit"}, {"key", "spend-0001"}, {"amount", 1}, {"reason", "chat"}})), "ok");
  // The join itself succeeds; that Anna cannot pay comes out only when the match is being made,
  // and she is told by a push.
  ASSERT_EQ(Outcome(Join(b, "2_PLAYER_MCH_5000")), "ok");
  json left = a.Next("queue_left");
  EXPECT_EQ(left["room"], "2_PLAYER_MCH_5000");
  EXPECT_EQ(left["reason"], "insufficient_coins");
  EXPECT_EQ(a.Coins(), 4999);
  EXPECT_EQ(b.Coins(), 5000) << "a stake taken for a match that could not start is given back";
  EXPECT_TRUE(b.Quiet(300)) << "Bruno waits on";
  // This time the join is refused at once, since 4999 is less than the stake.
  EXPECT_EQ(Outcome(Join(a, "2_PLAYER_MCH_5000")), "insufficient_coins");

  // Bruno waits at the head of the queue: Carla's arrival makes the match.
  ASSERT_EQ(Outcome(Join(c, "2_PLAYER_MCH_5000")), "ok");
  json start = b.Next("match_start");
  EXPECT_EQ(c.Next("match_start")["match"], start["match"]);
  EXPECT_EQ(b.Coins(), 0);
  EXPECT_EQ(c.Coins(), 0);
  // Bruno has no coins left either, yet the answer is in_match: being seated is reported ahead of
  // the balance, along with the match he is in.
  json busy = Join(b, "2_PLAYER_MCH_100");
  EXPECT_EQ(Outcome(busy), "in_match");
  EXPECT_EQ(busy["match"], start["match"]);

  // A player who left the queue is not matched.
  Player d(server_->port(), "dora"), e(server_->port(), "emil");
  ASSERT_EQ(Outcome(Join(d, "SAL_2_PLAYER_MCH_100")), "ok");
  EXPECT_EQ(Outcome(d.Call({{"type", "queue_leave"}})), "ok");
  // Leaving a queue one is not in is no error, so a client may repeat the request.
  EXPECT_EQ(Outcome(d.Call({{"type", "queue_leave"}})), "ok");
  ASSERT_EQ(Outcome(Join(e, "SAL_2_PLAYER_MCH_100")), "ok");
  EXPECT_TRUE(e.Quiet(300));
  EXPECT_TRUE(d.Quiet(10));
  // Joining another room moves the player there.
  ASSERT_EQ(Outcome(Join(d, "SAL_4_PLAYER_MCH_100")), "ok");
  // Emil still waits in this room, so moving here completes his table. Had the move not happened,
  // neither would get a match_start.
  ASSERT_EQ(Outcome(Join(d, "SAL_2_PLAYER_MCH_100")), "ok");
  EXPECT_EQ(d.Next("match_start")["match"], e.Next("match_start")["match"]);

  // The ledger: Bruno and Carla each paid one stake, Anna one coin, and nobody paid twice.
  int64_t sum = a.Coins() + b.Coins() + c.Coins() + d.Coins() + e.Coins();
  // 25000 less the coin, two stakes of 5000 and two of 100 leaves 14799. Neither match has ended,
  // so the stakes are still out of the players' hands.
  EXPECT_EQ(sum, 5 * 5000 - 1 - 2 * 5000 - 2 * 100);
  json hb = b.Call({{"type", "wallet_history"}, {"limit", 10}})["entries"];
  int64_t stakes = 0, refunds = 0;
  for (const json& x : hb) {
    stakes += x["reason"] == "stake";
    refunds += x["reason"] == "refund";
  }
  // The difference is checked because the failed match may or may not have taken his stake first:
  // two stakes and one refund are as good as one stake and none.
  EXPECT_EQ(stakes - refunds, 1) << hb.dump();
}

// Seat 1 leaves early, play goes on, and then seats 2 and 3 leave, so seat 0 wins the pot without
// finishing the game.
TEST_P(RoomsTest, LeavingForfeitsOnceAndTheLastSeatWins) {
  Seated s = Make(server_->port(), "quit", "4_PLAYER_MCH_500", 4);
  Player& one = s.At(1);
  ASSERT_EQ(Outcome(one.Call({{"type", "leave"}, {"match", s.match}})), "ok");
  for (int seat : {0, 2, 3}) {
    json m = s.At(seat).Next("seat_left");
    EXPECT_EQ(m["seat"], 1);
    EXPECT_EQ(m["reason"], "quit");
  }
  // A second leave is answered and takes nothing more.
  EXPECT_EQ(Outcome(one.Call({{"type", "leave"}, {"match", s.match}})), "ok");
  EXPECT_EQ(one.Coins(), 4500);
  // Next already took the first seat_left out of the inbox, so any found now would come from the
  // second leave.
  EXPECT_TRUE(s.At(0).Quiet(200, "seat_left"));
  // The one who left may play elsewhere; the match goes on without seat 1.
  EXPECT_EQ(Outcome(Join(one, "2_PLAYER_MCH_100")), "ok");
  EXPECT_EQ(Outcome(one.Call({{"type", "queue_leave"}})), "ok");
  json state = s.At(0).Call({{"type", "match_state"}, {"match", s.match}})["state"];
  // With all four seats taken, the place in `players` is also the seat number.
  EXPECT_EQ(state["players"][1]["state"], "left");
  EXPECT_EQ(state["phase"], "roll");
  ASSERT_EQ(state["seat"], 0);
  // A roll accepted after the departure shows that the match is still being played.
  json a = s.At(0).Call(RollRequest(s.match, state["turn"]));
  ASSERT_EQ(Outcome(a), "ok");
  for (int seat : {2, 3}) ASSERT_EQ(Outcome(s.At(seat).Call({{"type", "leave"}, {"match", s.match}})), "ok");
  json end = s.At(0).Next("match_end");
  EXPECT_EQ(end["winner"], 0);
  EXPECT_EQ(end["reason"], "last_seat");
  EXPECT_EQ(end["prize"], 2000);
  EXPECT_EQ(s.At(0).Coins(), 4500 + 2000);
  // Seat 3's own leaving ended the match, and it is still told the result, with no prize.
  EXPECT_EQ(s.At(3).Next("match_end")["prize"], 0);
  int64_t sum = 0;
  for (auto& p : s.players) sum += p->Coins();
  // 6500 for seat 0 and three times 4500: the forfeited stakes moved to the winner and nothing was
  // lost.
  EXPECT_EQ(sum, 4 * 5000);
}

TEST_P(RoomsTest, ChatCostsTenCoinsAndIsRateLimited) {
  Seated s = Make(server_->port(), "chat", "SAL_2_PLAYER_MCH_100", 2);
  Player& a = s.At(0);
  Player& b = s.At(1);
  auto chat = [&](Player& p, int phrase, const std::string& key) {
    return p.Call({{"type", "chat"}, {"match", s.match}, {"phrase", phrase}, {"key", key}});
  };
  json first = chat(a, 5, "chat-key-0001");
  ASSERT_EQ(Outcome(first), "ok");
  // 5000 less the stake of 100 and the 10 for the phrase.
  EXPECT_EQ(first["coins"], 4890);
  json got = b.Next("chat");
  // Compared as a whole, so a field added to the relayed message, such as the sender's key, would
  // fail the test.
  EXPECT_EQ(got, (json{{"type", "chat"}, {"match", s.match}, {"seat", 0}, {"phrase", 5}}));
  // Within two seconds: refused, with the wait; a retried key is the first answer, relayed once.
  json soon = chat(a, 6, "chat-key-0002");
  EXPECT_EQ(Outcome(soon), "rate_limited");
  EXPECT_GE(soon["retryAfter"].get<int>(), 1);
  // Outlasts the two-second limit, so the next answer depends on the repeated key alone; a new
  // message would now be accepted and charged.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  json retried = chat(a, 5, "chat-key-0001");
  EXPECT_EQ(retried["coins"], 4890);
  EXPECT_EQ(a.Coins(), 4890);
  // The phrases run from 1 to 22, and these are the numbers just outside.
  for (int phrase : {0, 23}) EXPECT_EQ(Outcome(chat(a, phrase, "chat-key-0003")), "bad_request");
  ASSERT_EQ(Outcome(chat(b, 22, "chat-key-b001")), "ok");
  EXPECT_EQ(a.Next("chat")["phrase"], 22);
  EXPECT_TRUE(b.Quiet(200, "chat")) << "nobody is told their own phrase, and a replay is not relayed again";

  // Below ten coins: the app's own sentence, and nothing taken.
  ASSERT_EQ(Outcome(a.Call({{"type", "wallet_debit"}, {"key", "spend-0001"}, {"amount", 4885}, {"reason", "chat"}})), "ok");
  // 4890 less 4885 leaves 5 coins, too few for a phrase. The pause keeps the rate limit from being
  // the reason for the refusal.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  json poor = chat(a, 1, "chat-key-0004");
  EXPECT_EQ(Outcome(poor), "insufficient_coins");
  EXPECT_EQ(poor["message"], "You don't have enough coins!");
  EXPECT_EQ(a.Coins(), 5);

  // Leaving is no chat message: it costs nothing.
  ASSERT_EQ(Outcome(a.Call({{"type", "leave"}, {"match", s.match}})), "ok");
  // The prize is the two stakes of 100; what was paid for chat does not go into the pot.
  EXPECT_EQ(b.Next("match_end")["prize"], 200);
  // The other player ends with 5000 - 100 - 10 + 200 = 5090, and 5 + 5090 + 20 + 4885 makes the
  // 10000 they began with.
  EXPECT_EQ(a.Coins(), 5);
  // Coins before = after + fees (two phrases) + what Anna spent herself.
  EXPECT_EQ(2 * 5000, a.Coins() + b.Coins() + 2 * 10 + 4885);
}

// Stops the server in the middle of a match whose stake is everything the players own, so the
// refund shows as a balance going from 0 back to 5000.
TEST_P(RoomsTest, AServerThatStopsGivesEveryStakeBack) {
  Seated s = Make(server_->port(), "stop", "4_PLAYER_MCH_5000", 4);
  for (auto& p : s.players) ASSERT_EQ(p->Coins(), 0);
  Restart({"--start-ms", "0"});
  for (auto& p : s.players) {
    // The old connections ended with the old server, and the port is asked for again because the
    // new one may listen elsewhere.
    p->Reconnect(server_->port());
    ASSERT_EQ(Outcome(p->Call({{"type", "resume"}, {"session", p->session()}})), "ok");
    EXPECT_EQ(p->Coins(), 5000);
    json h = p->Call({{"type", "wallet_history"}, {"limit", 1}})["entries"];
    EXPECT_EQ(h[0]["reason"], "refund");
    EXPECT_EQ(h[0]["delta"], 5000);
    // Comes last in the round, because a join can pair this player with an earlier one and take a
    // new stake, which would upset the balance checked above.
    EXPECT_EQ(Outcome(Join(*p, "2_PLAYER_MCH_100")), "ok") << "no longer seated";
  }
}

VELMORA_ON_BOTH_ENGINES(RoomsTest);

// What needs no second engine: the wire, the clock and the connections.
class RoomsWireTest : public RoomsTest {};

// Sends a table of bad requests, then plays the turn they were aimed at. None of them may use up
// or change turn t, or the good roll below would be refused.
TEST_P(RoomsWireTest, OutOfTurnStaleAndHostileRequestsAreRefusedAndTheMatchGoesOn) {
  Seated s = Make(server_->port(), "wire", "2_PLAYER_MCH_100", 2);
  Player& zero = s.At(0);
  Player& two = s.At(2);
  json turn = zero.Next("turn");
  ASSERT_EQ(turn["seat"], 0);
  const int64_t t = turn["turn"];
  Player stranger(server_->port(), "stranger");
  // A malformed field gives bad_request, a well-formed id of no match the sender plays in gives
  // no_match, and a turn other than the current one gives stale, even if it lies ahead. A move
  // before the roll is stale too, as there is nothing to move by yet.
  struct Case {
    Player* who;
    json request;
    const char* code;
  } cases[] = {
      {&two, RollRequest(s.match, t), "not_your_turn"},
      {&zero, RollRequest(s.match, t + 1), "stale"},
      {&zero, RollRequest(s.match, 0), "bad_request"},
      {&zero, RollRequest(s.match, t, "short"), "bad_request"},
      {&zero, RollRequest(s.match, t, "nonce with spaces"), "bad_request"},
      {&zero, RollRequest(s.match, t, std::string(65, 'n')), "bad_request"},
      {&zero, RollRequest("0123456789abcdef0123456789abcdef", t), "no_match"},
      {&zero, RollRequest("NOT-A-MATCH", t), "bad_request"},
      {&stranger, RollRequest(s.match, t), "no_match"},
      {&stranger, {{"type", "match_state"}, {"match", s.match}}, "no_match"},
      {&stranger, {{"type", "leave"}, {"match", s.match}}, "no_match"},
      {&stranger, {{"type", "chat"}, {"match", s.match}, {"phrase", 1}, {"key", "chat-key-0001"}}, "no_match"},
      {&zero, {{"type", "move"}, {"match", s.match}, {"turn", t}, {"token", 0}}, "stale"},
      {&zero, {{"type", "move"}, {"match", s.match}, {"turn", t}, {"token", 4}}, "bad_request"},
      {&zero, {{"type", "move"}, {"match", s.match}, {"turn", "1"}, {"token", 0}}, "bad_request"},
      {&zero, {{"type", "undo"}, {"match", s.match}}, "unknown_type"},
  };
  for (const Case& k : cases) EXPECT_EQ(Outcome(k.who->Call(k.request)), k.code) << k.request.dump();
  zero.client().SendText("{\"type\": \"roll\", \"id\": 77, \"match\": ");
  // The text is cut off and cannot be parsed, so its id is not echoed and the error arrives like a
  // push. That is why it went out with SendText: Call would wait for an answer with a matching id.
  EXPECT_EQ(zero.Next("error")["code"], "bad_request");

  // The turn takes one roll. Repeating it or trying another nonce is stale, so a player cannot
  // roll again until the value suits.
  json rolled = zero.Call(RollRequest(s.match, t, "nonce-good"));
  ASSERT_EQ(Outcome(rolled), "ok");
  EXPECT_EQ(Outcome(zero.Call(RollRequest(s.match, t, "nonce-good"))), "stale") << "a replayed roll";
  EXPECT_EQ(Outcome(zero.Call(RollRequest(s.match, t, "nonce-other"))), "stale");
  json state = two.Call({{"type", "match_state"}, {"match", s.match}})["state"];
  EXPECT_EQ(state["you"], 2);
  // Asked from the other seat: of the three rolls sent for this turn just one was recorded, with
  // the value its sender was told.
  EXPECT_EQ(state["rolls"].size(), 1u);
  EXPECT_EQ(state["rolls"][0]["value"], rolled["value"]);

  // A frame far too large closes that connection; its seat is away, and the match goes on.
  zero.client().SendText(std::string(400 * 1024, ' '));
  EXPECT_EQ(zero.client().WaitClosed(), 1009);
  // A lost connection makes the seat away, not left, so the opponent has not won and can still ask
  // for the state.
  json away = two.Next("seat_away");
  EXPECT_EQ(away["seat"], 0);
  EXPECT_EQ(Outcome(two.Call({{"type", "match_state"}, {"match", s.match}})), "ok");
  EXPECT_TRUE(server_->Alive());
}

// Nobody plays, so each turn runs out and costs its seat a point until one seat has none left.
TEST_P(RoomsWireTest, TurnsRunOutForEverySeatUntilOneForfeits) {
  Restart({"--start-ms", "0", "--turn-ms", "300"});
  Seated s = Make(server_->port(), "idle", "SAL_2_PLAYER_MCH_500", 2);
  // Seat 0 moves first and so is the first to run out of points; seat 1 sees everything up to its
  // own win.
  Player& watcher = s.At(1);
  std::vector<std::pair<int, int>> expiries;  // seat, points left
  json m;
  for (;;) {
    // Reads every push in order instead of using Next, which would throw away the other types on
    // the way.
    m = watcher.NextPush();
    if (m["type"] == "expired") expiries.push_back({m["seat"], m["points"]});
    if (m["type"] == "seat_left") {
      EXPECT_EQ(m["seat"], 0);
      EXPECT_EQ(m["reason"], "points");
    }
    if (m["type"] == "match_end") break;
  }
  std::vector<std::pair<int, int>> expected;
  // Gives (0,4), (1,4), (0,3), (1,3) and so on down to (1,1). The fifth miss of seat 0 then brings
  // it to 0, nine expiries in all.
  for (int points = 4; points >= 1; --points) expected.insert(expected.end(), {{0, points}, {1, points}});
  expected.push_back({0, 0});
  EXPECT_EQ(expiries, expected);
  EXPECT_EQ(m["winner"], 1);
  EXPECT_EQ(m["reason"], "last_seat");
  EXPECT_EQ(m["prize"], 1000);
  // 5000 less the stake of 500, plus the pot of 1000.
  EXPECT_EQ(watcher.Coins(), 5500);
  EXPECT_EQ(s.At(0).Next("match_end")["prize"], 0);
}

TEST_P(RoomsWireTest, ADroppedSeatComesBackWithinTheGraceAndLeavesAfterIt) {
  // The grace has to be long enough to reconnect and sign in, yet short enough for the test to
  // wait it out.
  Restart({"--start-ms", "0", "--grace-ms", "1500"});
  Seated s = Make(server_->port(), "net", "2_PLAYER_MCH_500", 2);
  Player& stays = s.At(0);
  Player& drops = s.At(2);
  drops.Drop();
  json away = stays.Next("seat_away");
  EXPECT_EQ(away["seat"], 2);
  EXPECT_EQ(away["graceMs"], 1500);
  drops.Reconnect(server_->port());
  ASSERT_EQ(Outcome(drops.Call({{"type", "resume"}, {"session", drops.session()}})), "ok");
  // The player did not ask for this: signing in again while a seat is held brings the match back
  // as a push.
  json back = drops.Next("match_resume");
  EXPECT_EQ(back["match"], s.match);
  EXPECT_EQ(back["you"], 2);
  EXPECT_EQ(back["commitment"], s.starts[0]["commitment"]);
  EXPECT_EQ(stays.Next("seat_back")["seat"], 2);
  // It plays on from the new connection.
  json state = drops.Call({{"type", "match_state"}, {"match", s.match}})["state"];
  // Index 1 is seat 2 here: `players` lists the seats in use, and a two-player ludo table has only
  // 0 and 2.
  EXPECT_EQ(state["players"][1]["state"], "playing");

  // Gone for longer than the grace: the seat has left, and the other wins.
  drops.Drop();
  EXPECT_EQ(stays.Next("seat_away")["seat"], 2);
  // Well above the grace of 1.5 seconds, so a slow machine does not fail the test.
  json left = stays.Next("seat_left", std::chrono::seconds(10));
  EXPECT_EQ(left["reason"], "dropped");
  json end = stays.Next("match_end");
  EXPECT_EQ(end["winner"], 0);
  EXPECT_EQ(end["reason"], "last_seat");
  drops.Reconnect(server_->port());
  ASSERT_EQ(Outcome(drops.Call({{"type", "resume"}, {"session", drops.session()}})), "ok");
  // The seat was given up, so signing in restores the account but no match.
  EXPECT_TRUE(drops.Quiet(300, "match_resume")) << "no match to resume";
  EXPECT_EQ(Outcome(Join(drops, "2_PLAYER_MCH_500")), "ok");
  // The forfeited stake is gone, while waiting in the queue has taken nothing yet: 5000 - 500 is
  // 4500.
  EXPECT_EQ(drops.Coins(), 4500);
  EXPECT_EQ(stays.Coins(), 5500);
}

// RoomsWireTest inherits the fixture but not the engines RoomsTest was given, so it needs an
// instantiation of its own or its tests would not run.
INSTANTIATE_TEST_SUITE_P(Engines, RoomsWireTest, ::testing::Values("sqlite"), ::velmora::test::EngineName);

}  // namespace
}  // namespace velmora::test

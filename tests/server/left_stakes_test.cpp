// A server serving alone dies in the middle of a match, at every point of making, playing
// and paying it, and is started again on the same store: no coin is made or lost. Each
// taken stake comes back once or the pot is paid once, never both; another start changes
// nothing; its players hear what became of the match and can play again. A second server on
// the same store keeps its own match. Under the process tests, the sealing of one match is
// driven against a real store, also while a late settlement of the match races it.
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "server/match_hub.h"
#include "server/secrets.h"
#include "server/stake_sweep.h"
#include "server/storage.h"
#include "tests/server/fixture.h"
#include "tests/server/player.h"

namespace velmora::test {
namespace {

constexpr int64_t kOpening = 5000;
constexpr int64_t kStake = 100;  // of 2_PLAYER_MCH_100
const char* const kRoom = "2_PLAYER_MCH_100";

json Join(Player& p) { return p.Call({{"type", "queue_join"}, {"room", kRoom}}); }

// What the ledger says of some players: each one's entries, and the match entries by match.
struct Books {
  std::map<std::string, json> entries;  // account -> wallet_history entries, newest first
  std::map<std::string, int64_t> coins;
  // match -> (stake|prize|refund) -> accounts, one element per entry
  std::map<std::string, std::map<std::string, std::multiset<std::string>>> matches;
  int64_t total = 0;
};

Books Read(const std::vector<Player*>& players) {
  Books b;
  for (Player* p : players) {
    json h = p->Call({{"type", "wallet_history"}, {"limit", 100}});
    EXPECT_EQ(Outcome(h), "ok") << h.dump();
    b.entries[p->account()] = h["entries"];
    int64_t coins = p->Coins();
    b.coins[p->account()] = coins;
    b.total += coins;
    int64_t sum = 0;
    for (const json& e : h["entries"]) {
      sum += e["delta"].get<int64_t>();
      const std::string key = e["key"];
      if (key.rfind("match/", 0) != 0) continue;
      // match/<match>/<what>/<account> and the dots that make it a server's key
      size_t a = key.find('/', 6), w = key.find('/', a + 1);
      if (w == std::string::npos) {
        ADD_FAILURE() << "not a key of the server's: " << key;
        continue;
      }
      b.matches[key.substr(6, a - 6)][key.substr(a + 1, w - a - 1)].insert(p->account());
    }
    EXPECT_EQ(coins, sum) << p->user() << "'s balance is the sum of its ledger";
  }
  return b;
}

// Every match of these players took each stake at most once and either paid its pot once or
// gave each taken stake back once.
void ExpectSettledOnce(const Books& b) {
  for (const auto& [match, kinds] : b.matches) {
    SCOPED_TRACE("match " + match);
    auto of = [&](const char* what) {
      auto it = kinds.find(what);
      return it == kinds.end() ? std::multiset<std::string>() : it->second;
    };
    std::multiset<std::string> stakes = of("stake"), refunds = of("refund"), prizes = of("prize");
    EXPECT_EQ(std::set<std::string>(stakes.begin(), stakes.end()).size(), stakes.size()) << "a stake taken twice";
    EXPECT_LE(prizes.size(), 1u);
    if (!prizes.empty()) {
      EXPECT_TRUE(refunds.empty()) << "a pot paid and stakes given back";
    } else {
      EXPECT_EQ(refunds, stakes) << "each taken stake given back once";
    }
  }
}

class LeftStakesTest : public ServiceTest {
 protected:
  // A server on this test's store, dying at `crash_at` when that is set.
  std::unique_ptr<ServerProcess> Serve(const std::string& crash_at = "") {
    std::vector<std::string> args = store_->Args();
    args.insert(args.end(), {"--start-ms", "0"});
    std::vector<std::string> env;
    if (!crash_at.empty()) env.push_back("VELMORA_TEST_CRASH_AT=" + crash_at);
    return std::make_unique<ServerProcess>(args, env);
  }

  // A new server on the store in place of the last one, which has ended, and each of these
  // players signed in to it again.
  void Restart(const std::vector<Player*>& players) {
    server_ = Serve();
    for (Player* p : players) ASSERT_EQ(Outcome(p->Resume(server_->port())), "ok") << p->user();
  }

  // The news of `match`, left by its dead server, as a player hears it: the match was
  // abandoned and the player's stake given back.
  static void ExpectToldStakeBack(Player& p, const std::string& match) {
    json end = p.Next("match_end", std::chrono::seconds(5));
    EXPECT_EQ(end["match"], match);
    EXPECT_EQ(end["reason"], "abandoned");
    EXPECT_EQ(end["prize"], kStake) << "its stake, given back";
    EXPECT_EQ(end["coins"], p.Coins());
  }

  // What the books of the two players of a left match hold once its stakes have come back:
  // each player's opening coins, and each stake given back once.
  static void ExpectEachStakeBackOnce(Player& a, Player& b, const std::string& match) {
    Books books = Read({&a, &b});
    EXPECT_EQ(books.total, 2 * kOpening);
    EXPECT_EQ(books.coins[a.account()], kOpening);
    EXPECT_EQ(books.coins[b.account()], kOpening);
    ExpectSettledOnce(books);
    ASSERT_EQ(books.matches.size(), 1u);
    EXPECT_EQ(books.matches.at(match).at("refund").size(), 2u);
  }
};

TEST_P(LeftStakesTest, AServerKilledAtAnyPointOfAMatchLosesNoCoin) {
  enum class Cut { kPlaying, kMaking, kEnding };
  enum class Then { kNothingTaken, kGivenBack, kPaid };
  struct Case {
    const char* name;
    Cut cut;
    const char* crash_at;  // empty: SIGKILL while the match is played
    Then then;
    size_t stakes;  // taken before the server died
  } cases[] = {
      {"a match under way", Cut::kPlaying, "", Then::kGivenBack, 2},
      {"its setup written, no stake taken", Cut::kMaking, "setup-logged", Then::kNothingTaken, 0},
      {"one stake of two taken", Cut::kMaking, "stake-taken", Then::kGivenBack, 1},
      {"every stake just taken", Cut::kMaking, "stakes-taken", Then::kGivenBack, 2},
      {"its end decided, the pot not paid", Cut::kEnding, "end-logged", Then::kGivenBack, 2},
      {"its pot paid, the match not yet closed", Cut::kEnding, "prize-paid", Then::kPaid, 2},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->Stop();
    server_ = Serve(c.crash_at);
    ++n;
    Player a(server_->port(), "left-a" + std::to_string(n)), b(server_->port(), "left-b" + std::to_string(n));
    ASSERT_EQ(Outcome(Join(a)), "ok");
    int64_t fees = 0;
    std::string match;  // known to the players when they saw it begin
    if (c.cut == Cut::kMaking) {
      try {
        Join(b);  // makes the match, and the server may die before it answers
      } catch (const std::exception&) {
      }
    } else {
      ASSERT_EQ(Outcome(Join(b)), "ok");
      json start_a = a.Next("match_start");
      json start_b = b.Next("match_start");
      match = start_a["match"];
      if (c.cut == Cut::kPlaying) {
        // A roll and a paid chat, then the server is killed.
        json st = a.State(match);
        for (int wait = 0; wait < 50 && st["phase"] == "start"; ++wait) {  // the first turn is on its way
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          st = a.State(match);
        }
        ASSERT_EQ(st["phase"], "roll");
        Player& mover = st["seat"] == start_a["you"] ? a : b;
        Player& other = &mover == &a ? b : a;
        ASSERT_EQ(Outcome(mover.Call({{"type", "roll"}, {"match", match}, {"turn", st["turn"]}, {"nonce", "left-nonce-1"}})),
                  "ok");
        ASSERT_EQ(Outcome(other.Call({{"type", "chat"}, {"match", match}, {"phrase", 3}, {"key", "left-chat-1"}})), "ok");
        fees = 10;
        server_->Kill();
      } else {
        try {
          a.Call({{"type", "leave"}, {"match", match}});  // b wins; the server dies paying it
        } catch (const std::exception&) {
        }
      }
    }
    if (*c.crash_at) {
      ASSERT_EQ(server_->WaitEnded(std::chrono::seconds(15)), std::optional<int>(70)) << "it stops dead at the point";
    }

    ASSERT_NO_FATAL_FAILURE(Restart({&a, &b}));
    if (!match.empty()) {
      // Those who saw the match begin hear how it ended, and asking after it says so.
      for (Player* p : {&a, &b}) {
        SCOPED_TRACE(p->user());
        if (c.then == Then::kGivenBack) ExpectToldStakeBack(*p, match);
        json asked = p->Call({{"type", "match_state"}, {"match", match}});
        EXPECT_EQ(Outcome(asked), "no_match");
        EXPECT_NE(asked.value("message", "").find(c.then == Then::kPaid ? "pot was paid" : "stake has been given back"),
                  std::string::npos)
            << asked.dump();
      }
    }
    Books books = Read({&a, &b});
    EXPECT_EQ(books.total, 2 * kOpening - fees) << "no coin made or lost";
    ExpectSettledOnce(books);
    ASSERT_LE(books.matches.size(), 1u);
    size_t stakes = 0, prizes = 0;
    for (const auto& [id, kinds] : books.matches) {
      if (kinds.count("stake")) stakes = kinds.at("stake").size();
      if (kinds.count("prize")) prizes = kinds.at("prize").size();
    }
    EXPECT_EQ(stakes, c.stakes);
    EXPECT_EQ(prizes, c.then == Then::kPaid ? 1u : 0u);

    // Started once more, even killed again first, the server finds nothing left to do.
    server_->Kill();
    ASSERT_NO_FATAL_FAILURE(Restart({&a, &b}));
    EXPECT_TRUE(a.Quiet(200, "match_end")) << "told once";
    Books again = Read({&a, &b});
    EXPECT_EQ(again.entries, books.entries) << "a second start changes nothing";

    // Nobody is held in the match any more.
    for (Player* p : {&a, &b}) {
      EXPECT_EQ(Outcome(Join(*p)), "ok") << p->user();
      EXPECT_EQ(Outcome(p->Call({{"type", "queue_leave"}})), "ok");
    }
  }
}

// A start that dies after giving back one stake of a left match, and the start after it:
// each stake comes back once, and both players still hear how the match ended.
TEST_P(LeftStakesTest, AStartCutShortInTheMiddleOfItsSweepGivesEachStakeBackOnce) {
  Player a(server_->port(), "cut-a"), b(server_->port(), "cut-b");
  for (Player* p : {&a, &b}) ASSERT_EQ(Outcome(Join(*p)), "ok");
  const std::string match = a.Next("match_start")["match"];
  b.Next("match_start");
  server_->Kill();
  server_.reset();
  try {
    Serve("sweep-refunded");
    ADD_FAILURE() << "the start was not cut short";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("exit code 70"), std::string::npos) << e.what();
  }

  ASSERT_NO_FATAL_FAILURE(Restart({&a, &b}));
  for (Player* p : {&a, &b}) {
    SCOPED_TRACE(p->user());
    ExpectToldStakeBack(*p, match);
  }
  ExpectEachStakeBackOnce(a, b, match);
}

// Two servers serve one store without sharing a Redis: when one dies and starts again, it
// gives back the stakes of its own match only; the other's match plays on and pays once.
TEST_P(LeftStakesTest, AServerStartedAgainLeavesTheMatchOfAnotherLiveServerAlone) {
  std::unique_ptr<ServerProcess> other = Serve();
  Player a1(server_->port(), "live-a1"), a2(server_->port(), "live-a2");
  Player b1(other->port(), "dead-b1"), b2(other->port(), "dead-b2");
  for (Player* p : {&a1, &a2, &b1, &b2}) ASSERT_EQ(Outcome(Join(*p)), "ok");
  json start_a1 = a1.Next("match_start"), start_a2 = a2.Next("match_start");
  json start_b1 = b1.Next("match_start");
  b2.Next("match_start");
  ASSERT_NE(start_a1["match"], start_b1["match"]);
  other->Kill();
  other = Serve();
  for (Player* p : {&b1, &b2}) {
    ASSERT_EQ(Outcome(p->Resume(other->port())), "ok");
    EXPECT_EQ(p->Next("match_end", std::chrono::seconds(5))["reason"], "abandoned");
    EXPECT_EQ(p->Coins(), kOpening);
  }
  EXPECT_EQ(a1.Coins(), kOpening - kStake) << "the live server's match keeps its stakes";
  EXPECT_EQ(a2.Coins(), kOpening - kStake);

  const std::string match = start_a1["match"];
  ASSERT_EQ(Outcome(a1.Call({{"type", "leave"}, {"match", match}})), "ok");
  json end = a2.Next("match_end");
  EXPECT_EQ(end["winner"], start_a2["you"]);
  EXPECT_EQ(end["prize"], 2 * kStake);
  EXPECT_EQ(other->Stop(), 0);

  // Settled, the live server's match is not given back either when its server dies later.
  server_->Kill();
  ASSERT_NO_FATAL_FAILURE(Restart({&a1, &a2, &b1, &b2}));
  Books books = Read({&a1, &a2, &b1, &b2});
  EXPECT_EQ(books.total, 4 * kOpening);
  EXPECT_EQ(books.coins[a1.account()], kOpening - kStake);
  EXPECT_EQ(books.coins[a2.account()], kOpening + kStake);
  ExpectSettledOnce(books);
}

// A server that started while another on the same store held a match gives that match's
// stakes back while it serves, once the other dies, and tells its players when they sign in.
TEST_P(LeftStakesTest, AServingServerGivesBackTheStakesOfAnotherThatDiesLater) {
  Player a(server_->port(), "later-a"), b(server_->port(), "later-b");
  for (Player* p : {&a, &b}) ASSERT_EQ(Outcome(Join(*p)), "ok");
  const std::string match = a.Next("match_start")["match"];
  b.Next("match_start");
  std::unique_ptr<ServerProcess> other = Serve();  // finds the match alive, and leaves it
  for (Player* p : {&a, &b}) ASSERT_EQ(Outcome(p->Resume(other->port())), "ok");
  EXPECT_EQ(a.Coins(), kOpening - kStake);
  server_->Kill();
  server_ = std::move(other);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (a.Coins() != kOpening && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  for (Player* p : {&a, &b}) {
    SCOPED_TRACE(p->user());
    ASSERT_EQ(Outcome(p->Resume(server_->port())), "ok");
    ExpectToldStakeBack(*p, match);
  }
  ExpectEachStakeBackOnce(a, b, match);
}

VELMORA_ON_BOTH_ENGINES(LeftStakesTest);

// --- Sealing one match, against the store itself ---

class SealTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    spec_ = std::make_unique<StoreSpec>(GetParam());
    if (GetParam() == "sqlite") std::filesystem::create_directories(std::filesystem::path(spec_->Location()).parent_path());
    store_ = GetParam() == "postgres" ? server::OpenPostgresStore(spec_->Location(), 2)
                                      : server::OpenSqliteStore(spec_->Location());
  }
  std::string Account(const std::string& name) {
    server::AccountRecord a;
    a.id = server::NewAccountId();
    a.username = a.username_folded = a.display_name = name;
    a.country = "Chile";
    a.password_hash = "x";
    a.coins = kOpening;
    EXPECT_TRUE(store_->CreateAccount(a));
    return a.id;
  }
  // One change under a key of the match, as the server makes it; whether it moved coins.
  bool Keyed(const std::string& match, const char* what, const std::string& account, int64_t delta) {
    const char* kind = std::string(what) == "stake" ? "match_stake" : "match_settle";
    server::KeyedResult k =
        store_->RunKeyed(account, server::MatchHub::MatchKey(match, what, account), kind, 1,
                         [&](server::KeyedTx& tx) -> std::optional<std::string> {
                           std::optional<int64_t> c = tx.Move(delta, what);
                           if (!c) return std::nullopt;
                           return json{{"coins", *c}}.dump();
                         });
    return k.outcome == server::KeyedResult::Outcome::kApplied;
  }
  int64_t Coins(const std::string& account) { return store_->FindAccount(account)->coins; }

  std::unique_ptr<StoreSpec> spec_;
  std::unique_ptr<server::Store> store_;
};

TEST_P(SealTest, ASealedMatchPaysOnceAndMovesNoCoinAfter) {
  // What the match had done when its server died, and what each player holds after the seal.
  struct Case {
    const char* name;
    bool stake_a, stake_b, refund_a, prize_b;
    int64_t after_a, after_b;
  } cases[] = {
      {"nothing taken", false, false, false, false, kOpening, kOpening},
      {"one stake taken", true, false, false, false, kOpening, kOpening},
      {"both taken", true, true, false, false, kOpening, kOpening},
      {"cut short after one refund", true, true, true, false, kOpening, kOpening},
      {"its pot paid", true, true, false, true, kOpening - kStake, kOpening + kStake},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    std::string a = Account("seal-a" + std::to_string(n)), b = Account("seal-b" + std::to_string(n));
    std::string match = server::NewAccountId();
    if (c.stake_a) { ASSERT_TRUE(Keyed(match, "stake", a, -kStake)); }
    if (c.stake_b) { ASSERT_TRUE(Keyed(match, "stake", b, -kStake)); }
    if (c.refund_a) { ASSERT_TRUE(Keyed(match, "refund", a, kStake)); }
    if (c.prize_b) { ASSERT_TRUE(Keyed(match, "prize", b, 2 * kStake)); }
    server::OpenMatchRecord record{match, "0123456789abcdef0123456789abcdef", kStake, {a, b}, 1};

    for (int sweep = 0; sweep < 2; ++sweep) {
      server::SweptMatch m = server::SweepMatch(*store_, record, 2);
      ASSERT_NE(m.outcome, server::SweptMatch::Outcome::kFailed) << m.error;
      EXPECT_EQ(m.outcome == server::SweptMatch::Outcome::kPaid, c.prize_b);
      EXPECT_EQ(m.staked.size(), static_cast<size_t>(c.stake_a) + static_cast<size_t>(c.stake_b));
      if (sweep == 1) { EXPECT_TRUE(m.refunded.empty()) << "a second sweep gives nothing back"; }
      EXPECT_EQ(Coins(a), c.after_a);
      EXPECT_EQ(Coins(b), c.after_b);
    }
    // A settlement that comes late (its server was not dead after all) moves nothing: no
    // stake taken, no pot paid, no stake given back a second time.
    for (const std::string& who : {a, b}) {
      EXPECT_FALSE(Keyed(match, "stake", who, -kStake));
      EXPECT_FALSE(Keyed(match, "prize", who, 2 * kStake));
      EXPECT_FALSE(Keyed(match, "refund", who, kStake));
    }
    EXPECT_EQ(Coins(a), c.after_a);
    EXPECT_EQ(Coins(b), c.after_b);
  }
}

// Two sweeps of one match at once, and a prize racing them: one of the two outcomes, once.
TEST_P(SealTest, SweepsRacingEachOtherAndAPrizePayOnce) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    std::string a = Account("race-a" + std::to_string(round)), b = Account("race-b" + std::to_string(round));
    std::string match = server::NewAccountId();
    ASSERT_TRUE(Keyed(match, "stake", a, -kStake));
    ASSERT_TRUE(Keyed(match, "stake", b, -kStake));
    server::OpenMatchRecord record{match, "0123456789abcdef0123456789abcdef", kStake, {a, b}, 1};
    bool prize_paid = false;
    std::thread late([&] { prize_paid = Keyed(match, "prize", b, 2 * kStake); });
    std::thread s1([&] { server::SweepMatch(*store_, record, 2); });
    std::thread s2([&] { server::SweepMatch(*store_, record, 2); });
    late.join();
    s1.join();
    s2.join();
    EXPECT_EQ(Coins(a) + Coins(b), 2 * kOpening);
    if (prize_paid) {
      EXPECT_EQ(Coins(b), kOpening + kStake);
    } else {
      EXPECT_EQ(Coins(a), kOpening);
      EXPECT_EQ(Coins(b), kOpening);
    }
  }
}

VELMORA_ON_BOTH_ENGINES(SealTest);

}  // namespace
}  // namespace velmora::test

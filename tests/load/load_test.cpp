// velmora-load against a real velmora-server on loopback: whole coin-room matches of both
// games to their end with the coins added up, a server that dies in the middle of a run, and
// a bot that tries what the service must refuse.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/load/load_process.h"
#include "tests/server/harness.h"

namespace velmora::test {
namespace {

using Clock = std::chrono::steady_clock;

// Short turns and start so that a stuck match shows up within a test's time; bots move at
// once, so no turn of theirs comes near the limit.
const std::vector<std::string> kQuickMatches = {"--start-ms", "200", "--turn-ms", "5000", "--grace-ms", "3000"};

std::vector<std::string> LoadArgs(uint16_t port, const std::string& game, int seats, int matches, int concurrency) {
  return {"--server", "ws://127.0.0.1:" + std::to_string(port), "--game", game, "--seats", std::to_string(seats),
          "--matches", std::to_string(matches), "--concurrency", std::to_string(concurrency), "--json",
          "--seed", "7"};
}

struct MatchCase {
  std::string game;
  int seats, matches, concurrency;
};

class WholeMatches : public ::testing::TestWithParam<MatchCase> {};

// Every match ends by the rules with its dice verified, every roll a bot made is among the
// verified ones, and the bots' coins add up: what they had before is what they have after
// plus the chat fees they paid.
TEST_P(WholeMatches, EndVerifiedWithTheCoinsAddingUp) {
  const MatchCase& c = GetParam();
  StoreSpec store("sqlite");
  std::vector<std::string> args = store.Args();
  args.insert(args.end(), kQuickMatches.begin(), kQuickMatches.end());
  ServerProcess server(args);
  std::vector<std::string> load = LoadArgs(server.port(), c.game, c.seats, c.matches, c.concurrency);
  for (const char* a : {"--chat-every", "7", "--time-limit", "120", "--match-deadline", "60"}) load.push_back(a);
  LoadRun r = LoadProcess(load).Wait(std::chrono::seconds(150));
  ASSERT_TRUE(r.figures.is_object()) << Describe(r);
  const json& f = r.figures;
  EXPECT_EQ(r.code, 0) << Describe(r);
  EXPECT_EQ(f["matches_finished"], c.matches) << Describe(r);
  EXPECT_EQ(f["matches_lost"], 0);
  EXPECT_EQ(f["bots"].get<int>() * 5000, f["coins_before"].get<int64_t>()) << "every bot opens with 5000 coins";
  EXPECT_EQ(f["coins_before"].get<int64_t>(), f["coins_after"].get<int64_t>() + f["chat_fees"].get<int64_t>());
  EXPECT_GT(f["chat_fees"].get<int64_t>(), 0) << "the chat fees are part of the sum";
  EXPECT_EQ(f["chat_fees"].get<int64_t>(), 10 * f["chats"].get<int64_t>());
  EXPECT_GT(f["rolls"].get<int64_t>(), 0);
  EXPECT_EQ(f["dice_verified"], f["rolls"]) << "every roll of every match, and no other, is verified";
  EXPECT_EQ(f["turns_expired"], 0);
  EXPECT_TRUE(f["errors"].empty()) << f["errors"].dump();
  EXPECT_TRUE(server.Alive());
}

INSTANTIATE_TEST_SUITE_P(Rooms, WholeMatches,
                         ::testing::Values(MatchCase{"ludo", 2, 20, 10}, MatchCase{"ludo", 4, 10, 5},
                                           MatchCase{"snakes", 2, 20, 10}, MatchCase{"snakes", 4, 10, 5}),
                         [](const ::testing::TestParamInfo<MatchCase>& i) {
                           return i.param.game + std::to_string(i.param.seats);
                         });

// A run that takes half of the seats of each match meets another run's bots in them, as
// it would meet people: the pots go from one run's bots to the other's, and it checks each
// of its own bots' coins against their stakes, prizes and chat fees.
TEST(LoadRun, ARunSharingItsMatchesChecksItsBotsOneByOne) {
  StoreSpec store("sqlite");
  std::vector<std::string> args = store.Args();
  args.insert(args.end(), kQuickMatches.begin(), kQuickMatches.end());
  ServerProcess server(args);
  // The others: they keep coming until the run under test is done.
  std::vector<std::string> others = LoadArgs(server.port(), "ludo", 4, 1000, 2);
  for (const char* a : {"--bots-per-match", "2", "--time-limit", "100", "--seed", "21"}) others.push_back(a);
  LoadProcess crowd(others);
  std::vector<std::string> load = LoadArgs(server.port(), "ludo", 4, 6, 2);
  for (const char* a : {"--bots-per-match", "2", "--chat-every", "9", "--time-limit", "90"}) load.push_back(a);
  LoadRun r = LoadProcess(load).Wait(std::chrono::seconds(120));
  crowd.Interrupt();
  ASSERT_TRUE(r.figures.is_object()) << Describe(r);
  const json& f = r.figures;
  EXPECT_EQ(r.code, 0) << Describe(r);
  EXPECT_EQ(f["matches_finished"], 6) << Describe(r);
  EXPECT_EQ(f["coins_after"].get<int64_t>(), f["coins_before"].get<int64_t>() - f["stakes"].get<int64_t>() +
                                                 f["prizes"].get<int64_t>() - f["chat_fees"].get<int64_t>());
  EXPECT_TRUE(f["ledger_balanced"].get<bool>());
  LoadRun c = crowd.Wait(std::chrono::seconds(30));
  EXPECT_EQ(c.figures.value("end", ""), "interrupted") << Describe(c);
  EXPECT_TRUE(server.Alive());
}

// A server killed in the middle: the matches it held are lost, the run says so with a
// non-zero exit, and it ends by itself well within its time limit.
TEST(LoadRun, ServerKilledInTheMiddleEndsTheRunWithLostMatches) {
  StoreSpec store("sqlite");
  std::vector<std::string> args = store.Args();
  args.insert(args.end(), kQuickMatches.begin(), kQuickMatches.end());
  ServerProcess server(args);
  std::vector<std::string> load = LoadArgs(server.port(), "ludo", 4, 12, 4);
  // A person's pace keeps the matches running when the server goes.
  for (const char* a : {"--pace", "20-60", "--time-limit", "40"}) load.push_back(a);
  LoadProcess bots(load);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  server.Kill();
  LoadRun r = bots.Wait(std::chrono::seconds(60));
  EXPECT_EQ(r.code, 1) << Describe(r);
  EXPECT_LT(r.seconds, 40.0) << "the run ends within its time limit";
  ASSERT_TRUE(r.figures.is_object()) << Describe(r);
  EXPECT_GT(r.figures["matches_lost"].get<int>(), 0);
  EXPECT_LT(r.figures["matches_finished"].get<int>(), 12);
  EXPECT_EQ(r.figures["matches_finished"].get<int>() + r.figures["matches_lost"].get<int>(), 12);
  EXPECT_FALSE(r.figures["ok"].get<bool>());
}

// A peer that takes connections and never says a word: the run still ends by its time limit.
TEST(LoadRun, APeerThatNeverAnswersCannotHoldTheRun) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // Listening without ever accepting: the kernel completes the connections, nobody reads them.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 64), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  std::vector<std::string> load = LoadArgs(ntohs(a.sin_port), "snakes", 2, 2, 1);
  for (const char* x : {"--time-limit", "4"}) load.push_back(x);
  LoadRun r = LoadProcess(load).Wait(std::chrono::seconds(20));
  ::close(fd);
  EXPECT_EQ(r.code, 1) << Describe(r);
  EXPECT_LT(r.seconds, 4.5) << Describe(r);
  ASSERT_TRUE(r.figures.is_object()) << Describe(r);
  EXPECT_EQ(r.figures["matches_lost"], 2);
}

// One bot of every match sends out-of-turn rolls, tokens the roll does not allow, replayed
// rolls, another match's id, malformed, binary and oversized frames: each is refused as the
// protocol says, and every match still ends with its coins in order.
TEST(LoadRun, HostileBotsAreRefusedWhileTheMatchesGoOn) {
  StoreSpec store("sqlite");
  std::vector<std::string> args = store.Args();
  args.insert(args.end(), kQuickMatches.begin(), kQuickMatches.end());
  ServerProcess server(args);
  std::vector<std::string> load = LoadArgs(server.port(), "ludo", 2, 6, 3);
  for (const char* a : {"--hostile", "--time-limit", "90", "--match-deadline", "60"}) load.push_back(a);
  LoadRun r = LoadProcess(load).Wait(std::chrono::seconds(120));
  ASSERT_TRUE(r.figures.is_object()) << Describe(r);
  const json& f = r.figures;
  EXPECT_EQ(r.code, 0) << Describe(r);
  EXPECT_EQ(f["matches_finished"], 6) << Describe(r);
  EXPECT_TRUE(f["hostile_accepted"].empty()) << f["hostile_accepted"].dump();
  for (const char* kind : {"out_of_turn_roll", "illegal_token", "replayed_roll", "other_match", "malformed_json",
                           "wrong_field", "bad_nonce", "binary_frame", "oversized_frame"}) {
    EXPECT_GT(f["hostile_refused"].value(kind, 0), 0) << kind << " was never tried: " << f["hostile_refused"].dump();
  }
  EXPECT_EQ(f["coins_before"].get<int64_t>(), f["coins_after"].get<int64_t>() + f["chat_fees"].get<int64_t>());
  EXPECT_TRUE(server.Alive());
}

// Connections cut at random while the matches run: every cut bot comes back within the grace,
// picks its match up again, and every match ends with the coins in order.
TEST(LoadRun, CutConnectionsComeBackAndTheirMatchesEnd) {
  StoreSpec store("sqlite");
  std::vector<std::string> args = store.Args();
  for (const char* a : {"--start-ms", "200", "--turn-ms", "5000", "--grace-ms", "20000"}) args.push_back(a);
  ServerProcess server(args);
  std::vector<std::string> load = LoadArgs(server.port(), "snakes", 2, 6, 3);
  for (const char* a : {"--drop-every", "150", "--pace", "20-40", "--time-limit", "90", "--match-deadline", "60"}) {
    load.push_back(a);
  }
  LoadRun r = LoadProcess(load).Wait(std::chrono::seconds(120));
  ASSERT_TRUE(r.figures.is_object()) << Describe(r);
  const json& f = r.figures;
  // A match whose every seat was cut off at its end cannot have its dice checked by the bots;
  // that is the only way one may count as lost.
  const int unseen_ends = f["lost_by"].value("ended while cut", 0);
  EXPECT_EQ(f["matches_finished"].get<int>() + unseen_ends, 6) << Describe(r);
  EXPECT_EQ(f["matches_lost"].get<int>(), unseen_ends) << Describe(r);
  if (unseen_ends == 0) {
    EXPECT_EQ(r.code, 0) << Describe(r);
  }
  EXPECT_GT(f["cuts"].get<int>(), 0) << Describe(r);
  EXPECT_EQ(f["cuts_resumed"], f["cuts"]) << Describe(r);
  EXPECT_LT(f["resume_ms_max"].get<double>(), 20000.0) << "a cut bot came back after the grace";
  EXPECT_GE(f["reconnects"].get<int>(), f["cuts"].get<int>());
  EXPECT_EQ(f["coins_before"].get<int64_t>(), f["coins_after"].get<int64_t>() + f["chat_fees"].get<int64_t>());
  EXPECT_TRUE(server.Alive());
}

// What a mistyped command line gets: exit code 2 and a sentence naming the fault.
TEST(LoadRun, WrongCommandLinesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::string s = "ws://127.0.0.1:9";
  const std::vector<Case> cases = {
      {{"--matches", "1", "--seats", "2", "--game", "ludo"}, "--server"},
      {{"--server", s, "--matches", "1", "--seats", "3", "--game", "ludo"}, "--seats is 2 or 4"},
      {{"--server", s, "--matches", "1", "--seats", "2", "--game", "chess"}, "--game is ludo or snakes"},
      {{"--server", s, "--matches", "0", "--seats", "2", "--game", "ludo"}, "--matches"},
      {{"--server", s, "--matches", "1", "--seats", "2", "--game", "ludo", "--pace", "900-100"}, "--pace"},
      {{"--server", "http://127.0.0.1:9", "--matches", "1", "--seats", "2", "--game", "ludo"}, "ws://HOST:PORT"},
      {{"--server", s, "--matches", "1", "--seats", "2", "--game", "ludo", "--time-limit", "-3"}, "--time-limit"},
      {{"--server", s, "--matches", "1", "--seats", "2", "--game", "ludo", "--password-file", "/nonexistent/pw"},
       "cannot read the password"},
      {{"--server", s, "--matches", "1", "--seats", "2", "--game", "ludo", "--drop-every", "0"}, "--drop-every"},
      {{"--server", s, "--matches", "1", "--seats", "2", "--game", "ludo", "--frobnicate"}, "unknown option"},
  };
  for (const Case& c : cases) {
    LoadRun r = LoadProcess(c.args).Wait(std::chrono::seconds(10));
    EXPECT_EQ(r.code, 2) << c.says << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace velmora::test

// Coin-room matches on one velmora-server over loopback: how fast full queues become matches,
// the server's memory per running match, and the time a roll takes to be answered while all
// the matches are played to their end by bots.
//   bench-rooms [--engine sqlite|postgres] [--matches N] [--seats 2|4] [--game ludo|snakes]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/harness.h"

using namespace velmora::test;
using Clock = std::chrono::steady_clock;

namespace {

// Resident memory of a process, KiB.
long RssKiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    // The name must start the line. Skipping its 6 characters leaves the number to atol, which
    // passes over blanks and stops at the unit: "VmRSS:  5120 kB" gives 5120.
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// A player's connection, with the messages that came in while it waited for an answer to a
// request.
struct Bot {
  std::unique_ptr<Client> c;
  std::deque<json> inbox;
  int64_t next = 1;
  // Numbers the request and reads until the message whose `re` is that number; whatever comes
  // before it is kept, in order, for Push.
  json Call(json r) {
    int64_t id = next++;
    r["id"] = id;
    c->SendText(r.dump());
    for (;;) {
      json m = c->Receive(std::chrono::seconds(60));
      if (m.contains("re") && m["re"] == id) return m;
      inbox.push_back(std::move(m));
    }
  }
  json Push() {
    // Kept messages came first, so they go out first; reading the connection before them would
    // show turns out of order.
    if (!inbox.empty()) {
      json m = std::move(inbox.front());
      inbox.pop_front();
      return m;
    }
    return c->Receive(std::chrono::seconds(60));
  }
};

double Pct(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // For 10 values, p 0.5 picks index 5, the sixth smallest; the cap keeps p 1 on the last one.
  return v[std::min(v.size() - 1, static_cast<size_t>(static_cast<double>(v.size()) * p))];
}

}  // namespace

int main(int argc, char** argv) {
  std::string engine = "sqlite", game = "ludo";
  int matches = 100, seats = 4;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--engine") engine = argv[i + 1];
    else if (a == "--matches") matches = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--seats") seats = std::atoi(argv[i + 1]) == 2 ? 2 : 4;
    else if (a == "--game") game = argv[i + 1];
    else {
      std::fprintf(stderr, "usage: bench-rooms [--engine sqlite|postgres] [--matches N] [--seats 2|4] [--game ludo|snakes]\n");
      return 2;
    }
  }
  // Four seats of ludo give 4_PLAYER_MCH_100, two of snakes SAL_2_PLAYER_MCH_100.
  const std::string room = std::string(game == "snakes" ? "SAL_" : "") + std::to_string(seats) + "_PLAYER_MCH_100";
  StoreSpec store(engine);
  std::vector<std::string> args = store.Args();
  for (const char* a : {"--start-ms", "0", "--login-limit-address", "1000000"}) args.push_back(a);
  ServerProcess server(args);
  const int players = matches * seats;
  std::vector<Bot> bots(static_cast<size_t>(players));

  // Eight threads share out the player numbers through one counter, so each number is worked once
  // and its slots need no lock. It returns after all are joined: no phase starts before the last
  // has ended.
  auto parallel = [&](auto&& work) {
    std::vector<std::thread> threads;
    std::atomic<int> next{0};
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        for (int i; (i = next++) < players;) work(i);
      });
    }
    for (auto& t : threads) t.join();
  };
  parallel([&](int i) {
    bots[i].c = std::make_unique<Client>(server.port());
    bots[i].c->Hello();
    bots[i].Call({{"type", "register"}, {"username", "bench" + std::to_string(i)}, {"password", "bench-password"},
                  {"displayName", "Bench"}, {"country", "Chile"}});
  });
  // Taken with every bot connected and registered, so the later difference leaves out the cost of
  // connections and accounts.
  const long rss_before = RssKiB(server.pid());

  // Every player joins; the clock stops when the last one has its match.
  auto t0 = Clock::now();
  parallel([&](int i) { bots[i].Call({{"type", "queue_join"}, {"room", room}}); });
  std::vector<std::string> match_of(players);
  std::vector<int> seat_of(players);
  // A match_start may have come while the bot awaited its queue_join answer; Push then finds it in
  // the inbox.
  parallel([&](int i) {
    for (;;) {
      json m = bots[i].Push();
      if (m["type"] == "match_start") {
        match_of[i] = m["match"];
        seat_of[i] = m["you"];
        return;
      }
    }
  });
  const double make_s = std::chrono::duration<double>(Clock::now() - t0).count();
  const long rss_made = RssKiB(server.pid());

  // Every seat plays on its own thread: a roll on its turn, a random legal token when asked.
  std::mutex mu;
  std::vector<double> rtts;
  std::atomic<int> finished{0}, lost{0};
  auto t1 = Clock::now();
  std::vector<std::thread> seats_threads;
  // A thread each, not the pool of eight: a seat blocks until its match ends, and its opponents
  // must be able to play meanwhile.
  for (int i = 0; i < players; ++i) {
    seats_threads.emplace_back([&, i] {
      std::mt19937 rng(static_cast<uint32_t>(i));
      std::vector<double> mine;
      try {
        for (;;) {
          json m = bots[i].Push();
          const std::string type = m["type"];
          if (type == "match_end") {
            // Only the winning seat counts, so a match of four adds one, not four.
            if (seat_of[i] == m["winner"]) ++finished;
            break;
          }
          if (type == "turn" && m["seat"] == seat_of[i]) {
            auto r0 = Clock::now();
            bots[i].Call({{"type", "roll"}, {"match", match_of[i]}, {"turn", m["turn"]},
                          {"nonce", "bench-" + std::to_string(rng())}});
            // The time from sending the roll to its answer, including any pushes read in between.
            mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - r0).count());
          } else if (type == "rolled" && m["seat"] == seat_of[i] && !m["auto"].get<bool>()) {
            std::vector<int> moves = m["moves"];
            bots[i].Call({{"type", "move"}, {"match", match_of[i]}, {"turn", m["turn"]},
                          {"token", moves[rng() % moves.size()]}});
          }
        }
      } catch (const std::exception&) {
        // The rolls this seat timed before the failure still go into the figures below.
        ++lost;
      }
      // Each seat gathers its times privately and takes the lock once, so that timing a roll does
      // not wait on other seats.
      std::lock_guard lock(mu);
      rtts.insert(rtts.end(), mine.begin(), mine.end());
    });
  }
  for (auto& t : seats_threads) t.join();
  const double play_s = std::chrono::duration<double>(Clock::now() - t1).count();
  std::printf("velmora-server (%s) on loopback, %u hardware threads; %d %s matches of %d seats\n", engine.c_str(),
              std::thread::hardware_concurrency(), matches, game.c_str(), seats);
  std::printf("match-making: %d matches in %.3f s = %.0f matches/s\n", matches, make_s, matches / make_s);
  std::printf("memory: %ld KiB before, %ld KiB with the matches running = %.1f KiB per match\n", rss_before, rss_made,
              static_cast<double>(rss_made - rss_before) / matches);
  std::printf("play: %d matches won by the rules, %d seats lost, %.1f s, %zu rolls; roll answered in median %.2f ms, "
              "p99 %.2f ms\n",
              finished.load(), lost.load(), play_s, rtts.size(), Pct(rtts, 0.5), Pct(rtts, 0.99));
  bots.clear();
  server.Stop();
  // A lost seat fails the run, so a script can tell from the exit code.
  return lost.load() == 0 ? 0 : 1;
}

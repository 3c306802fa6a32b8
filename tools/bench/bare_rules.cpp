// The floor for the simulator: whole matches on the rules' plain values and nothing else, the
// first legal token moving, a Mersenne Twister die. Prints matches per second on one thread.
//   bench-bare-rules ludo|snakes PLAYERS MATCHES
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "rules/ludo_position.h"
#include "rules/snakes_race.h"

using namespace velmora;

// Plays every match to its end on one thread and prints a single JSON line. In both games the loop
// runs until the winner field leaves its negative start value, which then serves as the index into
// the win counts.
int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "ludo") != 0 && std::strcmp(argv[1], "snakes") != 0)) {
    std::fprintf(stderr, "usage: bench-bare-rules ludo|snakes PLAYERS MATCHES\n");
    return 2;
  }
  const bool ludo = std::strcmp(argv[1], "ludo") == 0;
  const int players = std::atoi(argv[2]);
  const long matches = std::atol(argv[3]);
  // Text that is no number becomes 0 in atoi and atol, so it is refused here too. The upper limit
  // of 4 also keeps the winner's index inside wins, and seats not played print as 0.
  if (players < 2 || players > 4 || matches < 1) {
    std::fprintf(stderr, "bench-bare-rules: 2-4 players and at least one match\n");
    return 2;
  }
  // The seed is fixed, so repeated runs of one build with the same arguments throw the same dice
  // and differ only in time.
  std::mt19937_64 die(1);
  std::uniform_int_distribution<int> face(1, 6);
  long rolls = 0, wins[4] = {};
  const auto started = std::chrono::steady_clock::now();
  for (long m = 0; m < matches; ++m) {
    if (ludo) {
      LudoPosition pos = StartPosition(players);
      while (pos.winner < 0) {
        const int roll = face(die);
        ++rolls;
        const LudoMoves moves = LegalMoves(pos, roll);
        // With no legal move the roll is still applied, with token -1, so the position moves on
        // and the loop does not stall. Such rolls count in rolls_mean as well.
        pos = Apply(pos, {moves.count > 0 ? moves.token[0] : int8_t{-1}, static_cast<int8_t>(roll)}).next;
      }
      ++wins[pos.winner];
    } else {
      SnakesRace race = StartRace(players);
      while (race.winner < 0) {
        race = Roll(race, face(die));
        ++rolls;
      }
      ++wins[race.winner];
    }
  }
  // The clock covers only the matches, not the printing: 50000 matches in 2 s give 25000.0 matches
  // per second.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("{\"game\": \"%s\", \"players\": %d, \"matches\": %ld, \"wins\": [%ld, %ld, %ld, %ld], "
              "\"rolls_mean\": %.3f, \"seconds\": %.3f, \"matches_per_second\": %.1f}\n",
              argv[1], players, matches, wins[0], wins[1], wins[2], wins[3],
              static_cast<double>(rolls) / static_cast<double>(matches), seconds,
              static_cast<double>(matches) / seconds);
  return 0;
}

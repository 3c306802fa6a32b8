// The other device of a coin-room test: a whole app of its own (its own process, store and
// connection) whose player registers, picks a room and plays by taps until the result panel.
// It prints one JSON object with what it saw on standard output and exits 0 once it has seen
// the result, 1 when it did not within its time limit.
//
//   coin-room-peer --server URL --data DIR --user NAME --password PW [--snakes] [--seats 2|4]
//                  [--room INDEX] [--chat PHRASE] [--idle-turns N] [--limit SECONDS]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "online/coin_room_player.h"

using namespace velmora;
using namespace velmora::online;

int main(int argc, char** argv) {
  std::string server, data, user, password;
  bool snakes = false;
  int seats = 2, room = 0, chat = 0, idleTurns = 0;
  double limit = 240;
  for (int i = 1; i + 1 < argc || (i < argc && std::strcmp(argv[i], "--snakes") == 0); ++i) {
    const std::string a = argv[i];
    if (a == "--snakes") { snakes = true; continue; }
    const std::string v = argv[++i];
    if (a == "--server") server = v;
    else if (a == "--data") data = v;
    else if (a == "--user") user = v;
    else if (a == "--password") password = v;
    else if (a == "--seats") seats = std::stoi(v);
    else if (a == "--room") room = std::stoi(v);
    else if (a == "--chat") chat = std::stoi(v);
    else if (a == "--idle-turns") idleTurns = std::stoi(v);
    else if (a == "--limit") limit = std::stod(v);
  }
  if (server.empty() || data.empty() || user.empty()) {
    std::fprintf(stderr, "coin-room-peer: --server, --data and --user are needed\n");
    return 2;
  }
  AppRun run(data, server, 77);
  run.RegisterOnScreen(user, user, password);
  run.DismissDailyBonus();
  const int coinsBefore = Database::GetPlayerCoins(Register::userId);
  CoinRoomSeat seat(run);
  if (!seat.EnterRoom(snakes, seats, static_cast<size_t>(room))) {
    std::fprintf(stderr, "coin-room-peer: could not reach the room\n");
    return 1;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
  int64_t lastOwnTurn = -1;
  int ownTurns = 0;
  bool chatted = false;
  while (std::chrono::steady_clock::now() < until && !seat.ResultShown()) {
    run.app().Frames(1);
    const CoinRoom& match = CoinRoom::Get();
    bool tap = true;
    if (seat.InMatch() && match.HasMatch() && match.turnSeat() == match.snapshot().you) {
      if (match.turn() != lastOwnTurn) {
        lastOwnTurn = match.turn();
        ++ownTurns;
      }
      tap = ownTurns > idleTurns;
      if (chat > 0 && !chatted && GameController::gameRunning) chatted = seat.SendPhrase(chat);
    }
    seat.Look(tap);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A moment more, so that what is on its way arrives on both sides.
  for (int i = 0; i < 200; ++i) {
    run.app().Frames(1);
    seat.Look(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Json out = {{"result", seat.ResultShown() ? (seat.Won() ? "won" : "lost") : "none"},
              {"dice", seat.ResultShown() ? seat.DiceCheckLine() : ""},
              {"messages", seat.messagesSeen},
              {"coins", Database::GetPlayerCoins(Register::userId)},
              {"coinsBefore", coinsBefore},
              {"rolls", seat.rollsTapped}};
  std::printf("%s\n", out.dump().c_str());
  std::fflush(stdout);
  return seat.ResultShown() ? 0 : 1;
}

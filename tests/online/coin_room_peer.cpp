// The other device of a coin-room test: a whole app of its own (its own process, store and
// connection) whose player registers, picks a room and plays by taps until the result panel.
// It prints one JSON object with what it saw on standard output and exits 0 once it has seen
// the result, 1 when it did not within its time limit.
//
//   coin-room-peer --server URL --data DIR --user NAME --password PW [--snakes] [--seats 2|4]
//                  [--room INDEX] [--chat PHRASE] [--idle-turns N] [--limit SECONDS]
//                  [--stop-after-rolls N] [--resume]
//
// --stop-after-rolls N: once N rolls of the match have been shown, some token has left its
// start and the turn is this device's, with the die waiting for its tap, it prints the board ({"stopped": …}) and taps
// nothing more, waiting to be killed as a device is when its battery runs out.
// --resume: the app starts again on a data folder of an earlier run, signs in with the session
// kept there instead of registering, prints whether it is signed in ({"started": …}), and when
// the service puts it back into its match, the board it built from the service's word
// ({"resumed": …}); then it plays on to the result.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "frontend/online_account.h"
#include "frontend/scene_table.h"
#include "online/coin_room_player.h"

using namespace velmora;
using namespace velmora::online;

namespace {

void Print(const Json& j) {
  std::printf("%s\n", j.dump().c_str());
  std::fflush(stdout);
}

// The board as this device shows it: every token of every seat in play (by the service's
// seat) with its square and its place on the screen, and whose turn it is.
Json Board() {
  const CoinRoom& room = CoinRoom::Get();
  GameInitializer* init = GameInitializer::current();
  Json tokens = Json::array();
  const bool ludo = room.snapshot().ludo();
  for (int seat = 0; seat < 4; ++seat) {
    const int local = room.Local(seat);
    if (local < 0 || !GameInitializer::SeatInPlay(local) || !init) continue;
    for (int t = 0; t < (ludo ? 4 : 1); ++t) {
      const Marker* m = init->marker[local][t];
      if (!m) continue;
      const Vec2 p = m->element().position();
      tokens.push_back({{"seat", seat},
                        {"token", t},
                        {"box", m->isOpen ? m->boxCount : -1},
                        {"x", std::lround(p.x)},
                        {"y", std::lround(p.y)}});
    }
  }
  Json points = Json::array();
  for (int local = 0; local < 4; ++local)
    if (init && GameInitializer::SeatInPlay(local) && init->points_text[local])
      points.push_back(init->points_text[local]->text);
  return {{"match", room.snapshot().match},
          {"commitment", room.snapshot().commitment},
          {"you", room.snapshot().you},
          {"turn", room.turn()},
          {"turnSeat", room.turnSeat()},
          {"localTurn", GameController::playerTurn},
          {"state", GameController::GAME_STATE},
          {"points", points},
          {"tokens", tokens}};
}

// The board at rest: this device's turn, the die waiting for its tap, no token on its way.
bool WaitingForOwnRoll() {
  GameInitializer* init = GameInitializer::current();
  const CoinRoom& room = CoinRoom::Get();
  if (!init || !room.MayRoll() || GameController::playerTurn != 0) return false;
  if (!Is(GameController::GAME_STATE, GameConstants::DICE_ROLL) || GameController::checkChangeTurn) return false;
  Dice* die = init->dice[0];
  if (!die || !die->canClick || die->rolling() || die->isClicked) return false;
  for (const auto& seat : init->marker)
    for (const Marker* m : seat)
      if (m && (m->isMoving || m->isClicked)) return false;
  return room.HasEvent() == false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string server, data, user, password;
  bool snakes = false, resume = false;
  int seats = 2, room = 0, chat = 0, idleTurns = 0, stopAfterRolls = 0;
  double limit = 240;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--snakes") { snakes = true; continue; }
    if (a == "--resume") { resume = true; continue; }
    if (i + 1 >= argc) break;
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
    else if (a == "--stop-after-rolls") stopAfterRolls = std::stoi(v);
  }
  if (server.empty() || data.empty() || user.empty()) {
    std::fprintf(stderr, "coin-room-peer: --server, --data and --user are needed\n");
    return 2;
  }
  AppRun run(data, server, 77);
  CoinRoomSeat seat(run);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
  int coinsBefore = 0;
  if (resume) {
    // As the app starts: the session kept in the store signs the player in, the splash gives
    // way to the start menu, and the first word with the service brings the match back.
    run.Open(kSplashScene);
    Print({{"started", true}, {"signedIn", OnlineAccount::SignedIn()}, {"user", Database::GetUserName()}});
    if (!run.WaitFor([&] { return seat.InMatch(); }, std::chrono::seconds(60))) {
      std::fprintf(stderr, "coin-room-peer: the service did not put this device back into its match\n");
      Print({{"result", "none"}, {"resumed", false}});
      return 1;
    }
    // The board is set on the scene's first frames; nothing is tapped before it is read.
    run.app().Frames(3);
    Json board = Board();
    board["resumed"] = true;
    board["signedIn"] = OnlineAccount::SignedIn();
    Print(board);
  } else {
    run.RegisterOnScreen(user, user, password);
    run.DismissDailyBonus();
    coinsBefore = Database::GetPlayerCoins(Register::userId);
    if (!seat.EnterRoom(snakes, seats, static_cast<size_t>(room))) {
      std::fprintf(stderr, "coin-room-peer: could not reach the room\n");
      return 1;
    }
  }
  int64_t lastOwnTurn = -1;
  int ownTurns = 0;
  bool chatted = false, stopped = false;
  while (std::chrono::steady_clock::now() < until && !seat.ResultShown()) {
    run.app().Frames(1);
    const CoinRoom& match = CoinRoom::Get();
    bool tap = !stopped;
    if (seat.InMatch() && match.HasMatch() && match.turnSeat() == match.snapshot().you) {
      if (match.turn() != lastOwnTurn) {
        lastOwnTurn = match.turn();
        ++ownTurns;
      }
      tap = tap && ownTurns > idleTurns;
      if (chat > 0 && !chatted && GameController::gameRunning) chatted = seat.SendPhrase(chat);
      if (stopAfterRolls > 0 && !stopped && match.rollsSeen().size() >= static_cast<size_t>(stopAfterRolls) &&
          WaitingForOwnRoll()) {
        Json board = Board();
        // A board worth rebuilding: some token has left its start.
        bool out = false;
        for (const Json& t : board["tokens"]) out = out || t.value("box", -1) > 0;
        if (out) {
          stopped = true;
          tap = false;
          board["stopped"] = true;
          Print(board);
        }
      }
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
  const CoinRoom& match = CoinRoom::Get();
  Json out = {{"result", seat.ResultShown() ? (seat.Won() ? "won" : "lost") : "none"},
              {"dice", seat.ResultShown() ? seat.DiceCheckLine() : ""},
              {"messages", seat.messagesSeen},
              {"coins", Database::GetPlayerCoins(Register::userId)},
              {"coinsBefore", coinsBefore},
              {"rolls", seat.rollsTapped},
              {"match", match.HasMatch() ? match.snapshot().match : ""},
              {"matchRolls", match.over() ? match.end()->rolls.size() : 0}};
  Print(out);
  return seat.ResultShown() ? 0 : 1;
}

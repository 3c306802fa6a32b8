#pragma once
// A coin-room match as this device takes part in it: the search for opponents, the match the
// game service runs (who sits where, whose turn it is and how long it has left, the rolls and
// the proof that they were fair), the service's messages that the game-play scene has yet to
// show, and the result. It lives outside the scenes, so the search, the start delay, a board
// rebuilt after a lost connection and the result panel all see the same match.
//
// The service numbers seats as the rules do; this device shows its own player as seat 0 and
// turns the table by the seat it was given (`you`).
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/game_service.h"
#include "platform/sprite.h"

namespace velmora {

class Engine;

struct CoinRoomPlayer {
  bool seated = false;
  std::string name;     // checked: fit to show
  std::string country;  // checked
  std::string picture;  // Base64 as sent; checked when it is decoded
  int points = 5;
  std::string state = "playing";  // "playing", "away" or "left"
};

struct CoinRoomRoll {
  int64_t turn = 0;
  int seat = 0;
  std::string nonce;
  int value = 0;
  bool operator==(const CoinRoomRoll&) const = default;
};

// A match as the service describes it at one moment (its start, a resumed connection, or an
// answer to a question about it).
struct CoinRoomSnapshot {
  std::string match, game, room;
  int64_t stake = 0;
  int seats = 0;
  int you = 0;
  std::string commitment;
  int turnMs = 33400;
  int startMs = 5000;
  std::array<CoinRoomPlayer, 4> players;  // by the service's seat
  int64_t turn = 0;
  int seat = 0;
  std::string phase;  // "start", "roll", "move" or "over"
  int value = 0;
  std::vector<int> moves;
  int leftMs = 0;
  std::array<std::array<int, 4>, 4> box{};  // by the service's seat; Snakes and Ladders: [seat][0]
  std::array<bool, 4> unlocked{};
  std::vector<CoinRoomRoll> rolls;
  int winner = -1;

  bool ludo() const { return game == "ludo"; }
  // Nothing when the object is not a snapshot this game can play; `why` says what was wrong.
  static std::optional<CoinRoomSnapshot> Parse(const Json& j, std::string* why = nullptr);
};

// What the check of a match's dice found.
struct DiceCheck {
  bool done = false;      // the service revealed a seed and the rolls were looked at
  bool ok = false;
  int count = 0;          // rolls checked
  std::string problem;    // the first thing wrong, as a sentence; empty when ok

  // "Dice check: all 143 rolls verified", or what went wrong.
  std::string Line() const;
};

// The way a match ended, as the service said it.
struct CoinRoomEnd {
  int winner = -1;        // the service's seat, -1 for none
  std::string reason;     // "rules", "last_seat" or "abandoned"
  int64_t pot = 0;
  int64_t prize = 0;      // paid to this player
  std::optional<int64_t> coins;  // this player's balance afterwards
  std::string seed;
  std::vector<CoinRoomRoll> rolls;
  DiceCheck check;
};

class CoinRoom {
 public:
  using Clock = std::chrono::steady_clock;

  // The phrases of the quick chat, by number less one.
  static const std::array<std::string, 22>& Phrases();
  // Every stake is charged this much a message.
  static constexpr int kChatPrice = 10;

  // The one match of the process.
  static CoinRoom& Get();
  // Back to process start: no service, no search, no match.
  static void Reset();

  // The service and engine of the app; the service's own messages come here from now on.
  void Attach(IGameService* service, Engine* engine);
  IGameService* service() const { return service_; }

  // --- Search ---
  // Joins the queue of a room; `done` gets the service's answer.
  void Join(const std::string& room, IGameService::ReplyHandler done);
  // Leaves the queue (nothing happens on the service when not queued).
  void LeaveQueue();
  bool queued() const { return queued_; }
  // The service took the player out of the queue (a balance below the stake): the reason,
  // once, empty otherwise.
  std::string TakeQueueLeft();

  // --- The match ---
  bool HasMatch() const { return snapshot_.has_value(); }
  // A match was made and the game-play scene has not yet taken it up.
  bool startPending() const { return startPending_; }
  void TakeStart() { startPending_ = false; }
  bool over() const { return end_.has_value(); }
  const CoinRoomSnapshot& snapshot() const { return *snapshot_; }
  const std::optional<CoinRoomEnd>& end() const { return end_; }
  // This device's seat for one of the service's, and back (-1 for a seat out of range).
  int Local(int serverSeat) const;
  int Server(int localSeat) const;
  // The scene must be built again from the snapshot (a resumed connection, a disagreement).
  bool rebuildNeeded() const { return rebuild_; }
  void TakeRebuild() { rebuild_ = false; }

  // The service's messages about the running match, oldest first, for the scene to play out.
  bool HasEvent() const { return !events_.empty(); }
  const Json& NextEvent() const { return events_.front(); }
  void PopEvent();
  // Since when the event at the front has been waiting.
  Clock::time_point eventWaitingSince() const { return frontSince_; }

  // The service's current turn, as its messages tell it (ahead of what the board shows).
  int64_t turn() const { return turnNo_; }
  int turnSeat() const { return turnSeat_; }  // the service's seat
  // The current turn is this device's and waits for its roll.
  bool MayRoll() const;
  // Whether the service said it moves by itself after the roll of this turn.
  bool autoMove() const { return autoMove_; }

  // The fill of the turn bar of the seat to move: 0.085 + 0.835 × time left / turn time.
  float Fill(Clock::time_point now = Clock::now()) const;
  // The turn bar runs: a turn is on and the match has not ended.
  bool TimerRunning() const;

  // --- Requests of the match ---
  // Rolls the die of this device's turn with a fresh nonce; `done` gets the answer.
  void Roll(IGameService::ReplyHandler done);
  // Takes token `token` for the roll of this device's turn.
  void Move(int token, IGameService::ReplyHandler done);
  // Sends phrase 1-22.
  void Chat(int phrase, IGameService::ReplyHandler done);
  // Leaves the match for good (a forfeit); sent once however often it is asked for.
  void Leave();
  bool left() const { return left_; }
  // Asks the service for the match as it stands; the answer rebuilds the board when it differs.
  void RequestState();

  // The rolls this device was told of during the match, in order.
  const std::vector<CoinRoomRoll>& rollsSeen() const { return rollsSeen_; }

  // The result was written to the statistics (once per match).
  bool resultRecorded = false;

  // --- The connection ---
  // Once a frame while a match runs: notices a dropped connection and makes it anew with a
  // growing wait between tries (the client signs in again with the same session).
  void Tick(Clock::time_point now = Clock::now());
  bool connected() const { return connected_; }

  // --- Checks of what the service sends ---
  // A name fit for the seat's text: 1-24 bytes of UTF-8 without control characters; anything
  // else gives `fallback`.
  static std::string CheckedName(const std::string& name, const std::string& fallback);
  // Text of 1 to maxBytes bytes of UTF-8 without control characters, not only spaces.
  static bool PlainText(const std::string& text, size_t maxBytes);
  // A remote player's picture: Base64 of a PNG or JPEG of at most 256 KiB and 1024 × 1024
  // pixels, shown as its middle square; nothing for anything else.
  static std::optional<Sprite> CheckedPicture(const std::string& base64);
  // Checks every roll against the revealed seed and the commitment published at the start,
  // and against the rolls shown during the match.
  static DiceCheck CheckDice(const std::string& match, const std::string& commitment, const std::string& seed,
                             const std::vector<CoinRoomRoll>& rolls, const std::vector<CoinRoomRoll>& seen);

  // A service message, as the push handler hands it over (public for tests).
  void OnPush(const Json& message);

 private:
  void TakeSnapshot(CoinRoomSnapshot s, bool fresh);
  void RecordResult();
  void SendLeave(const std::string& match, int tries);
  void Send(const std::string& type, Json fields, IGameService::ReplyHandler done);

  IGameService* service_ = nullptr;
  Engine* engine_ = nullptr;
  bool queued_ = false;
  std::string queueLeft_;
  std::optional<CoinRoomSnapshot> snapshot_;
  std::optional<CoinRoomEnd> end_;
  bool startPending_ = false;
  bool rebuild_ = false;
  std::deque<Json> events_;
  Clock::time_point frontSince_{};
  int64_t turnNo_ = 0;
  int turnSeat_ = -1;
  std::string phase_;
  bool autoMove_ = false;
  int leftMs_ = 0;
  Clock::time_point leftAt_{};
  bool left_ = false;
  std::vector<CoinRoomRoll> rollsSeen_;
  // The connection: whether it was up at the last look, and when to try again.
  bool connected_ = true;
  bool asking_ = false;
  bool moving_ = false;  // the service said the match is on its way to another instance
  Clock::time_point nextTry_{};
  double backoff_ = 0.5;
};

}  // namespace velmora

#pragma once
// One coin-room match as a value: its setup, and every change after it as an event (a JSON
// object). Applying events is the only way the state changes, so a match rebuilt from its log
// on another instance is the match that was running. The deciding calls (Roll, Move, Tick, …)
// check a request against the state first and only then record the events it causes; a
// refused request records nothing.
//
// Times are the server's wall clock in milliseconds and travel inside the events, so the
// deadlines of a replayed match are the deadlines of the live one.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rules/ludo_position.h"
#include "rules/snakes_race.h"

namespace velmora::server {

// The game, the seats and the stake a room key stands for.
struct Room {
  std::string key;
  std::string game;  // "ludo" or "snakes"
  int seats = 2;
  int64_t stake = 0;
};
std::optional<Room> FindRoom(const std::string& key);

struct MatchTiming {
  int64_t turn_ms = 33400;
  int64_t start_ms = 5000;
  int64_t grace_ms = 60000;
  int points = 5;
  int64_t chat_gap_ms = 2000;
};

struct MatchSeat {
  int seat = 0;
  std::string account_id, name, country, picture;
};

struct MatchSetup {
  std::string id;
  Room room;
  std::vector<MatchSeat> seats;  // in seat order
  std::string seed_hex;          // the secret seed, 32 bytes in hex
  MatchTiming timing;
};

// Which seats a match of this game and size uses, in turn order.
std::vector<int> SeatNumbers(const std::string& game, int seats);

// How long the clients take to show a move (the die, the token's glide square by square, a
// captured token walking home, a ride up a ladder or down a snake) before the next turn's
// time starts counting.
int64_t LudoGlideMs(const LudoPosition& before, int roll, int token, const LudoPosition& after);
int64_t SnakesGlideMs(const SnakesRace& before, int roll, const SnakesRace& after);

class Match {
 public:
  enum class Phase { kStart, kRoll, kMove, kOver };
  enum class SeatState { kPlaying, kAway, kLeft };

  struct Player {
    MatchSeat who;
    int points = 5;
    SeatState state = SeatState::kPlaying;
    int64_t away_until = 0;
    int64_t last_chat_ms = INT64_MIN / 2;
    std::string left_reason;
  };

  struct RollRecord {
    int64_t turn = 0;
    int seat = 0;
    std::string nonce;
    int value = 0;
  };

  // A decision: an error code (nothing recorded), or the events recorded and the messages
  // every seat is to be told.
  struct Step {
    std::string error;
    int64_t retry_after = 0;  // seconds, with "rate_limited"
    std::vector<nlohmann::json> events;
    std::vector<nlohmann::json> messages;
    bool ok() const { return error.empty(); }
  };

  // The event a match begins with.
  static nlohmann::json SetupEvent(const MatchSetup& setup, int64_t now);
  explicit Match(const nlohmann::json& setup_event);
  // A match rebuilt from its log (one JSON text per event, the setup first). Throws
  // std::runtime_error on a log that is not one.
  static Match Replay(const std::vector<std::string>& log);

  // The only mutator. Appends the messages the event causes to `messages` when given.
  void Apply(const nlohmann::json& event, std::vector<nlohmann::json>* messages = nullptr);

  Step Roll(int seat, int64_t turn, const std::string& nonce, int64_t now);
  Step Move(int seat, int64_t turn, int token, int64_t now);
  // A chat phrase; the fee is the caller's (it goes through the ledger before `Chat`).
  Step CheckChat(int seat, int64_t now) const;
  Step Chat(int seat, int phrase, int64_t now);
  Step Leave(int seat, int64_t now);
  Step Away(int seat, int64_t now);
  Step Back(int seat, int64_t now);
  // Whatever has come due by `now`: the first turn, expired turns, graces run out.
  Step Tick(int64_t now);
  // Every stake of the match is taken: its start counts from now.
  Step Staked(int64_t now);
  // Another instance (or this one, after Redis was away) goes on with the match from its log:
  // the turn under way starts its time again and the seats away their grace, so that nobody
  // is charged for the time the match had no holder.
  Step Resumed(int64_t now);
  // The service gives the match up; every stake goes back.
  Step Abandon(int64_t now);
  // The coins of the ended match have been paid.
  Step Settled(int64_t now);

  // The earliest time something comes due, or -1.
  int64_t NextDue() const;
  // The snapshot for the player of `you`.
  nlohmann::json Snapshot(int you, int64_t now) const;

  const std::string& id() const { return id_; }
  const Room& room() const { return room_; }
  const std::vector<Player>& players() const { return players_; }
  const Player* PlayerAt(int seat) const;
  // The seat of an account, or -1.
  int SeatOf(const std::string& account_id) const;
  Phase phase() const { return phase_; }
  int64_t turn() const { return turn_; }
  int seat_to_move() const { return seat_; }
  int winner() const { return winner_; }
  const std::string& end_reason() const { return end_reason_; }
  bool settled() const { return settled_; }
  // Whether every stake was taken. A match whose log stops before that never began: its
  // stakes are given back, and only those that were taken.
  bool staked() const { return staked_; }
  int64_t pot() const { return room_.stake * static_cast<int64_t>(players_.size()); }
  const std::string& seed_hex() const { return seed_hex_; }
  const std::string& commitment() const { return commitment_; }
  const std::vector<RollRecord>& rolls() const { return rolls_; }
  const MatchTiming& timing() const { return timing_; }
  const LudoPosition& ludo() const { return ludo_; }
  const SnakesRace& snakes() const { return snakes_; }
  int events() const { return events_; }
  // The value a roll of this match gives.
  int RollValue(int64_t turn, int seat, const std::string& nonce) const;
  // Two matches in the same state (the replay test's measure).
  friend bool operator==(const Match& a, const Match& b) { return a.Snapshot(-1, 0) == b.Snapshot(-1, 0) && a.Inner() == b.Inner(); }

 private:
  Player* MutablePlayer(int seat);
  void Record(Step& step, nlohmann::json event);
  // Ends the match when the rules have a winner or one seat is left playing.
  void Conclude(Step& step, int64_t now);
  int ActiveCount() const;
  int NextActiveSeat(int seat) const;
  // The tokens the current roll lets move.
  std::vector<int> MovesFor(int value) const;
  bool AutoMove(const std::vector<int>& moves) const;
  void BeginTurn(int seat, int64_t at, int64_t delay_ms, std::vector<nlohmann::json>* messages);
  nlohmann::json Position() const;
  nlohmann::json RollsJson() const;
  nlohmann::json Inner() const;
  static std::string PhaseName(Phase p);

  std::string id_;
  Room room_;
  MatchTiming timing_;
  std::string seed_hex_, seed_, commitment_;
  std::vector<Player> players_;
  bool ludo_game_ = true;
  LudoPosition ludo_;
  SnakesRace snakes_;
  Phase phase_ = Phase::kStart;
  int64_t turn_ = 0;
  int seat_ = 0;
  int value_ = 0;
  std::vector<int> moves_;
  int64_t deadline_ = 0;
  int winner_ = -1;
  std::string end_reason_;
  bool settled_ = false;
  bool staked_ = false;
  std::vector<RollRecord> rolls_;
  int events_ = 0;
};

}  // namespace velmora::server

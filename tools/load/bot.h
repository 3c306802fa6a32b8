#pragma once
// One bot player: one WebSocket connection to the game service, signed in to its own
// account, playing coin-room matches as the app would. Everything a bot does runs on its
// shard's thread; the run drives it only through the calls below, which may come from any
// thread.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/load/fairness.h"

namespace velmora::load {

class Run;

// What the bots of one thread count; read only after the threads have stopped, except the
// atomics.
struct ShardFigures {
  std::vector<float> roll_rtt_ms;
  std::vector<float> move_rtt_ms;
  std::vector<float> resume_ms;  // from a cut connection to the match's state back
  int64_t cuts = 0;
  int64_t ended_while_cut = 0;
  int64_t rolls = 0;
  int64_t moves = 0;
  int64_t chats = 0;
  int64_t chat_fees = 0;
  int64_t chats_refused = 0;
  // Chats whose answer never came (the connection broke, or the instance that held the match
  // could not say): the service may or may not have charged them.
  int64_t chats_in_doubt = 0;
  int64_t chats_received = 0;
  int64_t turns_expired = 0;
  int64_t reconnects = 0;
  std::map<std::string, int64_t> errors;  // unexpected refusals by code
  std::map<std::string, int64_t> notices;  // the service's notices by code ("rooms_closed", ...)
  std::map<std::string, int64_t> hostile_refused;  // hostile probes by kind, refused as they must be
  std::map<std::string, int64_t> hostile_accepted;  // hostile probes the service let through
};

struct Shard {
  explicit Shard(uint64_t seed) : rng(seed) {}
  boost::asio::io_context io;
  std::mt19937_64 rng;
  ShardFigures figures;
};

// A bot's account of one match at its end.
struct MatchReport {
  std::string match;
  std::string reason;  // the service's ("rules", "last_seat", "abandoned"), or "lost" when it vanished
  std::string fault;   // empty when the dice verified
  int winner = -1;
  int you = -1;
  int rolls = 0;
  int64_t prize = 0;  // -1: not known (the bot missed the end)
  int64_t coins = -1;
};

class Bot : public std::enable_shared_from_this<Bot> {
 public:
  Bot(Run& run, Shard& shard, int number, std::string username);
  ~Bot();
  Bot(const Bot&) = delete;
  Bot& operator=(const Bot&) = delete;

  // Connects, signs in (registers the first time) and reads the balance; the run hears of
  // it through BotSignedIn or BotSignInFailed.
  void Start();
  // Joins the room's queue; BotQueued, then BotMatchStarted and BotMatchEnded follow.
  void Join();
  // Gives the running match up (its deadline passed): forfeits it and takes no further part.
  void Abandon();
  // Reads the balance once more; the run hears BotCoins.
  void ReadCoins();
  // Closes the connection and stops for good.
  void Close();
  // Cuts the connection at once, as a phone losing its network does, while a match runs; the
  // bot comes back and picks the match up (tools/load/drops.cpp).
  void Cut();
  // With `hostile`, this bot also tries what the service must refuse during its matches;
  // `other_match` is a running match it is not seated in.
  void SetHostile(bool hostile, std::string other_match = {});

  // A session kept from an earlier run, tried before signing in afresh; set before Start().
  void SetSession(std::string session) { session_ = std::move(session); }
  // Read only once the threads have stopped.
  const std::string& session() const { return session_; }
  int number() const { return number_; }
  const std::string& username() const { return username_; }

 private:
  using Ws = boost::beast::websocket::stream<boost::beast::tcp_stream>;
  using Clock = std::chrono::steady_clock;
  enum class Kind { kHello, kRegister, kLogin, kResume, kAccount, kJoin, kLeaveQueue, kRoll, kMove, kChat, kLeave, kState, kProbe };
  struct Pending {
    Kind kind;
    Clock::time_point sent;
    std::string probe;  // kProbe: what was tried, and the refusal it must get
    std::vector<std::string> expect;
  };
  enum class Want { kNothing, kSignIn, kCoinsBefore, kCoinsAfter };

  struct Match {
    std::string id;
    std::string game;
    std::string commitment;
    int you = -1;
    int seats = 0;
    int64_t turn = 0;
    int seat = -1;
    std::string phase;
    std::vector<int> moves;
    bool rolled = false;  // a roll was sent in this turn
    bool moved = false;   // a choice was sent in this turn
    std::vector<RollRecord> seen;                  // rolls as the `rolled` messages told them
    std::vector<RollRecord> mine;                   // the rolls this bot asked for (value 0)
    bool gone = false;                              // the service no longer knows it
    int state_retries = 0;
  };

  void Connect();
  void OnConnected(uint64_t gen, boost::beast::error_code ec);
  void OnHandshake(uint64_t gen, boost::beast::error_code ec);
  void Read(uint64_t gen);
  void OnRead(uint64_t gen, boost::beast::error_code ec);
  void Send(const std::string& frame);
  void SendRaw(std::string frame, bool binary = false);
  void Write(uint64_t gen);
  void Dropped(uint64_t gen, const char* where);
  void Trace(const char* way, const std::string& frame) const;
  // The match's state is back after a Cut: counts how long that took.
  void NoteResumed();
  // The match ended while a Cut kept this bot away: the seats that saw the end check its dice;
  // this one reports the end with its prize unknown.
  void EndedWhileCut(const nlohmann::json& snapshot);
  int64_t Request(Kind kind, nlohmann::json body);

  void OnMessage(const nlohmann::json& m);
  void OnAnswer(const Pending& p, const nlohmann::json& m);
  void SignIn();
  void Registered(const nlohmann::json& m);
  void ApplySnapshot(const nlohmann::json& s);
  void Act();
  void ScheduleRoll();
  void ScheduleMove();
  void AfterPace(std::function<void()> step);
  void SendRoll();
  void SendMove(int token);
  void MaybeChat();
  void EndMatch(const nlohmann::json& m);
  void LoseMatch(const std::string& why);
  void Error(const std::string& code);
  // Hostile probes: each must be refused with one of `expect` while the match goes on.
  void Probe();
  void ProbeOutOfTurn();
  void ProbeIllegalToken();
  void ProbeReplay();
  void SendProbe(const std::string& kind, nlohmann::json body, std::vector<std::string> expect);
  void SendRawProbe(const std::string& kind, std::string frame, bool binary, std::vector<std::string> expect);
  void ProbeAnswer(const Pending& p, const nlohmann::json& m);
  void ProbeVerdict(const std::string& kind, const std::vector<std::string>& expect, const std::string& got);
  std::string Nonce();

  Run& run_;
  Shard& shard_;
  int number_;
  std::string username_;
  std::string session_;
  std::unique_ptr<Ws> ws_;
  uint64_t gen_ = 0;  // raised at every new connection; callbacks of an older one are ignored
  bool open_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool signed_in_ = false;
  bool queued_ = false;  // the run wants this bot in the queue
  bool abandoned_ = false;
  bool hostile_ = false;
  int failures_ = 0;  // connection attempts failed in a row
  std::optional<Clock::time_point> cut_at_;  // when Cut() broke the connection, until it resumed
  size_t server_ = 0;
  Want want_ = Want::kSignIn;
  boost::beast::flat_buffer in_;
  std::deque<std::pair<std::string, bool>> out_;
  int64_t next_id_ = 1;
  std::unordered_map<int64_t, Pending> pending_;
  std::optional<Match> match_;
  // The matches this bot has reported ended (or given up): a late word of one of them, such
  // as the answer to a state question sent before its end, starts nothing again.
  std::set<std::string> over_;
  // Reports the match's end to the run and forgets it.
  void Report(MatchReport r);
  boost::asio::steady_timer action_timer_;
  boost::asio::steady_timer retry_timer_;
  int my_rolls_ = 0;
  int chat_number_ = 0;
  Clock::time_point last_chat_{};
  int probes_sent_ = 0;
  int others_turns_ = 0;
  bool oversized_sent_ = false;
  std::string other_match_;
  std::string last_roll_frame_;  // replayed by the hostile bot
  // Frames sent without an id (or unreadable): their refusals come with "re": 0, in order.
  std::deque<std::pair<std::string, std::vector<std::string>>> raw_probes_;
};

}  // namespace velmora::load

#pragma once
// One run of velmora-load: the bots, the matches they play, the deadlines and the figures.
// The run's own bookkeeping lives on one thread (the first shard's); bots tell it what
// happened by posting to it.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/load/bot.h"
#include "tools/load/options.h"
#include "tools/load/sessions.h"

namespace velmora::load {

class Run {
 public:
  Run(const LoadOptions& options, std::string run_name, std::string password);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Plays the run to its end and gives the figures; `ok` tells the exit code.
  nlohmann::json Execute(bool& ok);
  // Sessions kept from an earlier run, tried first; after Execute, every bot's session.
  void UseSessions(SessionFile* file) { sessions_ = file; }

  // --- for the bots (any thread) ---
  const LoadOptions& options() const { return options_; }
  const std::string& password() const { return password_; }
  const std::string& run_name() const { return run_name_; }
  size_t server_count() const { return endpoints_.size(); }
  const boost::asio::ip::tcp::endpoint& endpoint(size_t i) const { return endpoints_[i]; }
  const std::string& host_header(size_t i) const { return hosts_[i]; }
  bool stopping() const { return stopping_.load(); }
  void ConnectionOpened();
  void ConnectionClosed();
  void ConnectFailed();

  void BotSignedIn(const std::shared_ptr<Bot>& bot, int64_t coins);
  void BotSignInFailed(const std::shared_ptr<Bot>& bot, std::string why);
  void BotQueued(const std::shared_ptr<Bot>& bot);
  void BotQueueRefused(const std::shared_ptr<Bot>& bot, std::string code);
  void BotMatchStarted(const std::shared_ptr<Bot>& bot, std::string match);
  void BotMatchEnded(const std::shared_ptr<Bot>& bot, MatchReport report);
  void BotCoins(const std::shared_ptr<Bot>& bot, std::optional<int64_t> coins);

 private:
  using Clock = std::chrono::steady_clock;
  enum class BotState { kStarting, kIdle, kQueued, kPlaying, kSpent };
  struct BotEntry {
    std::shared_ptr<Bot> bot;
    BotState state = BotState::kStarting;
    bool signed_in = false;
    bool tainted = false;  // took part in a match given up: never queued again
    std::optional<int64_t> coins_after;
    bool coins_asked = false;
    bool coins_answered = false;
  };
  struct MatchEntry {
    Clock::time_point started;
    std::set<int> bots;   // bot numbers seated in it
    std::set<int> ended;  // those that have reported its end
    std::string fault;
    std::string reason;
    int rolls = 0;
    bool resolved = false;
    bool missed_end = false;  // a bot of it was cut off when it ended
  };

  void Post(std::function<void()> f);
  void Spawn();
  std::shared_ptr<Bot> NewBot();
  void Pump();
  void Tick();
  void Resolve(const std::string& id, MatchEntry& m, const std::string& lost_as);
  void BeginClosing(const char* why);
  void FinishClosing();
  void StopWhenClosed(Clock::time_point until);
  void ProgressLine();
  // --drop-every: cuts one playing bot's connection now and then (tools/load/drops.cpp).
  void ScheduleCut();
  nlohmann::json Figures(bool& ok);

  LoadOptions options_;
  std::string run_name_;
  std::string password_;
  std::vector<boost::asio::ip::tcp::endpoint> endpoints_;
  std::vector<std::string> hosts_;
  std::vector<std::unique_ptr<Shard>> shards_;
  SessionFile* sessions_ = nullptr;
  Shard* home_ = nullptr;  // the shard whose thread keeps the run's books
  std::unique_ptr<boost::asio::steady_timer> tick_;
  std::unique_ptr<boost::asio::steady_timer> cut_timer_;

  std::atomic<bool> stopping_{false};
  std::atomic<int> open_{0};
  std::atomic<int> peak_open_{0};
  std::atomic<int64_t> connect_failures_{0};

  // Touched on the home thread only.
  std::unordered_map<int, BotEntry> bots_;
  std::deque<int> idle_;  // bot numbers, some of them stale (checked when taken)
  int hostile_planted_ = 0;
  int dice_failures_ = 0;
  bool finished_closing_ = false;
  Clock::duration closing_budget_{}, match_deadline_{};
  Clock::time_point play_deadline_;
  int next_bot_ = 1;
  int signing_in_ = 0;
  int sign_in_failures_ = 0;
  std::string last_sign_in_fault_;
  std::unordered_map<std::string, MatchEntry> matches_;
  int started_ = 0;
  int active_ = 0;
  int queued_ = 0;
  int finished_ = 0;
  int lost_ = 0;
  std::map<std::string, int> lost_by_;
  std::vector<std::string> faults_;  // the first few, for the report
  int64_t dice_verified_ = 0;
  int64_t coins_before_ = 0;
  int64_t stakes_ = 0;  // the room's stake for every seat a bot took
  int64_t prizes_ = 0;  // paid to the bots at the ends
  bool prizes_unknown_ = false;  // a bot missed its match's end
  bool ready_ = false;  // every bot of the first wave has signed in and read its balance
  bool closing_ = false;
  std::string end_reason_;
  int coins_waiting_ = 0;
  Clock::time_point begun_, play_begun_, play_ended_, closing_since_, unreachable_since_;
  Clock::time_point last_progress_;
  void CheckReady();
};

}  // namespace velmora::load

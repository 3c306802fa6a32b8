#pragma once
// The coin rooms of one instance: the queues that make matches, the running matches with
// their clocks, and the coins they move. Each match's steps run under its own lock, one at a
// time; requests run on the service's workers, the clocks on the hub's own threads, and
// neither ever on the network threads. Every change of a match is appended to its log
// before anybody is told of it.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "server/accounts.h"
#include "server/cluster.h"
#include "server/match.h"
#include "server/peer.h"
#include "server/shared_state.h"

namespace velmora::server {

class StakeSweep;

// Delivers the messages of a match to a player, wherever the player is connected.
class PlayerDelivery {
 public:
  virtual ~PlayerDelivery() = default;
  virtual void Push(const std::string& account_id, const std::string& frame) = 0;
};

// Players connected to this instance: the connection each one last played from.
class LocalDelivery : public PlayerDelivery {
 public:
  void Push(const std::string& account_id, const std::string& frame) override;
  // Only to a connection here; whether the player has one.
  bool PushHere(const std::string& account_id, const std::string& frame);
  void Bind(const std::string& account_id, const std::weak_ptr<Peer>& peer);
  // Forgets the account's connection when it is `peer`; whether it was.
  bool Unbind(const std::string& account_id, const std::weak_ptr<Peer>& peer);
  // Whether the account has a connection that is still open.
  bool Connected(const std::string& account_id);
  // Tells every player with a connection here.
  void PushAll(const std::string& frame);

  // Among several instances: where a message goes when the player has no connection here
  // (false when no instance has the player), and who hears when a player gains its first
  // connection here or loses its last. Set before serving.
  std::function<bool(const std::string& account_id, const std::string& frame)> remote;
  std::function<void(const std::string& account_id)> on_bound, on_unbound;

 private:
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<Peer>> peers_;
};

class MatchHub {
 public:
  MatchHub(Store& store, const ServiceConfig& config, SharedState shared);
  ~MatchHub();
  MatchHub(const MatchHub&) = delete;
  MatchHub& operator=(const MatchHub&) = delete;

  // `after` is set to work that runs once the answer is on its way (match-making, so that
  // the answer to the request comes before the match it makes).
  Answer Join(const QueueJoin& r, const SignedIn& who, const std::weak_ptr<Peer>& peer,
              std::function<void()>& after);
  Answer LeaveQueue(const SignedIn& who);
  Answer Roll(const MatchRoll& r, const SignedIn& who);
  Answer Move(const MatchMove& r, const SignedIn& who);
  Answer Chat(const MatchChat& r, const SignedIn& who);
  Answer Leave(const MatchLeave& r, const SignedIn& who);
  Answer State(const MatchState& r, const SignedIn& who);

  // A connection signed in as `account_id`: a seat of a running match moves to it (and comes
  // back from its grace); `after` pushes the match to it.
  void OnSignedIn(const std::string& account_id, const std::weak_ptr<Peer>& peer, std::function<void()>& after);
  // A connection signed in as `account_id` has closed.
  void Closed(const std::string& account_id, const std::weak_ptr<Peer>& peer);

  // The service is stopping and nobody takes its matches over: every running match is
  // given up and its stakes go back.
  void AbandonAll();

  // Serving alone: each match is written down in the store before its stakes are taken, and
  // the stakes of matches left by servers that died are given back now. Call once, before
  // serving, and never with JoinCluster (among several, those matches are taken over).
  void SweepLeftStakes();

  // A ledger key of the server's own for an entry of a match: longer than any key a client
  // may send, so no client can take it first.
  static std::string MatchKey(const std::string& match_id, const char* what, const std::string& account_id);

  // Joins this instance to the others that share the Redis at `url`: each match is held under
  // a lease, requests and messages for a match held elsewhere are relayed to it, and the
  // matches of an instance that died are taken over here. Call once, before serving.
  void JoinCluster(const std::string& url, const RedisSharedStateOptions& options, ClusterTiming timing = {});
  // At the end of serving: among several instances the others take the matches over;
  // alone, every running match is abandoned and its stakes given back.
  void Stop();

  // The server's clock in milliseconds (wall clock plus the configured offset).
  int64_t NowMs() const;
  // Matches running and ended ones still kept.
  size_t MatchCount();

 private:
  struct Live {
    explicit Live(Match m) : match(std::move(m)) {}
    std::mutex mutex;
    Match match;
    bool log_broken = false;
    int64_t armed_at = -1;
    int64_t settle_retry_at = -1;
    int64_t purge_at = -1;
    bool lost = false;  // another instance holds it now: nothing more is done with it here
    bool behind = false;  // its log holds events this instance never heard were written
    // Among several instances, its log as this instance wrote it: should Redis come back
    // without the log (or with part of it), it is written again from here.
    std::vector<std::string> events;
    nlohmann::json setup;  // its first event, kept for a match that must be given up
  };
  // A match dropped while Redis failed, to be taken up again from its log, or from what this
  // instance had logged of it when Redis came back without the log.
  struct Kept {
    nlohmann::json setup;
    std::vector<std::string> events;
  };

  std::shared_ptr<Live> Find(const std::string& match_id);
  // Runs `decide` on the match of the request's seat, under its lock, and commits the step.
  Answer Act(const std::string& match_id, const SignedIn& who,
             const std::function<Answer(Live&, int seat, int64_t now)>& decide);
  void MakeMatches(const Room& room);
  // Logs the step's events, tells the seats, settles an ended match and sets its clock.
  void Commit(Live& live, Match::Step& step);
  // The two halves of Commit: the step is logged (false: it was not, and the match is no
  // longer held here), then told and acted on.
  bool Write(Live& live, const Match::Step& step);
  void Finish(Live& live, const Match::Step& step);
  void Deliver(const Live& live, const std::vector<nlohmann::json>& messages);
  void Settle(Live& live);
  // The end of a settled match as its seat `p` is told it: winner, prize, balance, seed, rolls.
  nlohmann::json EndFrame(const Match& m, const Match::Player& p, const nlohmann::json& rolls);
  void Arm(Live& live);
  void Schedule(const std::string& match_id, int64_t at);
  void TimerLoop();
  void OnDue(const std::string& match_id);
  void Unseat(const std::string& account_id, const std::string& match_id);
  // Whether the player sits in a match that runs, here or on another instance.
  bool SeatedInRunningMatch(const std::string& account_id);
  // A seated player has signed in again / has lost its last connection.
  void Returned(const std::string& account_id, const std::string& match_id);
  void Departed(const std::string& account_id, const std::string& match_id);
  // Another instance holds the match now (or will, from its log): it is forgotten here.
  // Called under the match's lock. A match dropped because Redis failed is kept aside, to be
  // taken up again from its log when Redis is back, unless another instance has it by then.
  void Drop(Live& live, bool keep_aside);
  void TakeUpKeptAside();
  // Takes one match kept aside up again here, or puts it back aside while Redis is away.
  void TakeUp(const std::string& match_id, Kept kept);
  // The match, when it is kept aside here, is taken up at once (a player asks about it).
  void TakeUpIfKept(const std::string& match_id);
  // Redis is back: every match held here is checked against its log, which is written again
  // when Redis lost it, with the seats of its players.
  void CheckLogs();
  // Puts back a log that Redis lost from what this instance wrote (`events`, under its lease),
  // when what is left of it is a beginning of that; false when the log holds something else.
  bool RepairLog(const std::string& match_id, const std::vector<std::string>& events);
  // Which match its players sit in, written again (Redis lost it with the log).
  void Reseat(const Live& live);
  void Run(std::function<void()> work);
  // Among several instances: the answer of the instance holding a match this one does not
  // have, or nothing when the match is not another's.
  std::optional<Answer> Relay(const std::string& match_id, const SignedIn& who, nlohmann::json request);
  std::string OnRelayed(const std::string& request);
  // `kept`: what this instance had of a match whose log may be gone or cut short, to put the
  // log back from, or at least its first event, to give the match up from.
  bool TakeOver(const std::string& match_id, const Kept* kept = nullptr);
  void LetGo(const std::string& match_id);
  // Takes a match's lease again for this instance (it ran out, or Redis lost it); false once
  // the instance has given its leases back to stop.
  bool Retake(const std::string& match_id);
  void OnHealth(bool healthy);
  // Appends an event to the match's log, under the match's lease among several instances;
  // false when another instance holds the match now.
  bool Log(Live& live, const nlohmann::json& event);
  // For the crash tests only: the process ends at once, as if killed, when it reaches the
  // point named by the environment variable VELMORA_TEST_CRASH_AT (unset: never).
  void CrashPoint(const char* point) const;
  // Throws the first time the step named by VELMORA_TEST_FAIL_ONCE_AT is reached, as a
  // failing Redis would (tests only).
  void FailPoint(const char* point);

  Store& store_;
  const ServiceConfig& config_;
  SharedState shared_;
  LocalDelivery local_;
  PlayerDelivery& delivery_;

  std::mutex mutex_;  // after a match's own lock, never before
  std::map<std::string, std::shared_ptr<Live>> matches_;
  std::map<std::string, std::string> seated_;  // account -> the running match it sits in
  std::map<std::string, Kept> kept_aside_;
  std::set<std::string> taking_over_;                 // matches being replayed here right now

  std::mutex timer_mutex_;
  std::condition_variable timer_cv_;
  std::multimap<int64_t, std::string> due_;
  bool stopping_ = false;
  std::thread timer_;
  struct Pool;
  std::unique_ptr<Pool> pool_;
  std::unique_ptr<Cluster> cluster_;  // among several instances; stopped before the rest
  std::unique_ptr<StakeSweep> sweep_;  // alone: the matches written down before their stakes
  std::atomic<bool> let_go_{false};   // its leases were given back as it stops: none is taken again
  std::string crash_at_;
  std::string fail_once_at_;  // a test's: the one step that fails the first time it runs
  std::atomic<bool> failed_once_{false};
};

}  // namespace velmora::server

#pragma once
// One instance among many that share a Redis: what it needs to know of the others, and what
// they need to know of it.
//
// - A match lives on the instance that made it, which holds the match's lease and renews it
//   while it runs. A request for a match held elsewhere is relayed to its holder and answered
//   from there; a message for a player connected elsewhere goes through the player's channel.
// - Every instance looks for match leases that ran out or were given back and races for
//   them; the one that gets a lease takes the match over by replaying its log. A lease that
//   ran out is taken only from a holder that has stopped renewing (it died or stopped), not
//   from one whose renewals came late (a slow Redis, a Redis that restarted): that one takes
//   its leases again. A match that ends is kept a while under its lease to answer its
//   players, then retires it, and is looked for no more.
// - Which match each player sits in is kept in Redis too, so that a player who signs in on any
//   instance finds the match.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/instance_bus.h"
#include "server/redis_client.h"
#include "server/shared_state_redis.h"

namespace velmora::server {

struct ClusterTiming {
  std::chrono::milliseconds lease{3000};         // a match's lease; renewed at a third of it
  std::chrono::milliseconds scan{1000};          // how often running matches are checked for a holder
  std::chrono::milliseconds call_timeout{2000};  // a relayed request's answer
};

class Cluster {
 public:
  struct Hooks {
    // A request relayed by another instance for a match held here: the answer to send back.
    // Runs on the cluster's own threads, never on the bus's.
    std::function<std::string(const std::string& request)> call;
    // A message for a player connected here (it came through the player's channel).
    std::function<void(const std::string& account_id, const std::string& frame)> push;
    // This instance now holds a match whose holder stopped renewing it: replay and go on.
    // False: the match cannot be had at all (no log), and it is unlisted. An exception gives
    // the lease back for a later try.
    std::function<bool(const std::string& match_id)> take_over;
    // A match held here has lost its lease (another instance took it): act on it no more.
    std::function<void(const std::string& match_id)> lost;
    // Redis has become unreachable (false) or reachable again (true).
    std::function<void(bool healthy)> health;
    // A scan has found Redis answering (on the slow threads, one at a time): what waits for
    // Redis may try again.
    std::function<void()> scanned;
  };

  // Nothing runs until Start: no hook is called before the owner has wired what they use.
  Cluster(const std::string& url, const std::string& instance, const RedisSharedStateOptions& options,
          ClusterTiming timing, Hooks hooks);
  ~Cluster();
  Cluster(const Cluster&) = delete;
  Cluster& operator=(const Cluster&) = delete;

  // Starts listening to the other instances, renewing leases and looking for matches to take
  // over. Call once the hooks may run.
  void Start();
  // Stops renewing and scanning, and waits for the relayed requests and take-overs under way:
  // after it no hook runs. The destructor does it too.
  void Stop();

  const std::string& instance() const { return instance_; }
  // Whether Redis is reachable right now, as the bus sees it.
  bool Healthy() const;

  // Takes the lease of a new match and lists it; false when that failed (no Redis).
  bool Hold(const std::string& match_id);
  // The match has ended and been settled: no longer listed as running. Its lease stays held
  // while the match is kept to answer its players.
  void Ended(const std::string& match_id);
  // The match is forgotten here (or cannot be had at all): unlisted, its lease retired.
  void Done(const std::string& match_id);
  bool Holds(const std::string& match_id);
  // Stops renewing a match without giving its lease back: it runs out, and whichever
  // instance takes the match then replays it from its log (this one's own scan included).
  void Forget(const std::string& match_id);
  // Gives back the lease of every match held here, so that the others take them over at once
  // (an instance that stops).
  void LetGoAll();
  // The instance holding a match, if any.
  std::optional<std::string> HolderOf(const std::string& match_id);

  // Relays `request` to the instance holding the match: its answer, or nothing when no
  // instance holds it or no answer came in time.
  std::optional<std::string> CallHolder(const std::string& match_id, const std::string& request);
  // Sends a frame to a player connected to another instance; false when none has the player.
  bool PushRemote(const std::string& account_id, const std::string& frame);
  // Whether the player is connected to some instance (false when Redis cannot say).
  bool Reachable(const std::string& account_id);
  void Listen(const std::string& account_id);
  void Unlisten(const std::string& account_id);

  // The lease that names a match's holder.
  std::string LeaseName(const std::string& match_id) const { return "match:" + match_id; }

  // Which running match a player sits in, across every instance.
  void Seat(const std::string& account_id, const std::string& match_id);
  // Seats every player of a match in one call.
  void SeatAll(const std::vector<std::string>& account_ids, const std::string& match_id);
  void Unseat(const std::string& account_id, const std::string& match_id);
  std::optional<std::string> SeatOf(const std::string& account_id);

 private:
  void OnInstanceMessage(const std::string& message);
  void KeeperLoop();
  void Renew();
  void Scan();
  // Whether `holder` has made no renewal for a lease while this instance watched (the
  // keeper's own).
  bool Silent(const std::string& holder, std::chrono::steady_clock::time_point now) const;
  bool LettingGo();

  std::string instance_;
  ClusterTiming timing_;
  Hooks hooks_;
  std::shared_ptr<RedisClient> redis_;
  SharedState state_;  // its leases
  std::unique_ptr<InstanceBus> bus_;  // from Start on
  std::unique_ptr<InstanceBus::Handlers> handlers_;  // the bus's, until Start
  std::string url_;
  RedisSharedStateOptions options_;
  std::chrono::milliseconds redis_timeout_{1000};  // an answer later than this is slow
  bool started_ = false;

  // The keeper's own: since when Redis has answered every scan promptly, and when each
  // holder's count of renewals was last seen to change.
  struct Renewals {
    int64_t count = 0;
    std::chrono::steady_clock::time_point changed;
  };
  std::optional<std::chrono::steady_clock::time_point> watch_since_;
  std::map<std::string, Renewals> renewals_;
  bool renew_failing_ = false;

  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<std::string, std::chrono::steady_clock::time_point> held_;  // match -> last renewal
  std::set<std::string> ended_;  // matches ended since the keeper's renewal began
  struct Pending {
    bool done = false;
    std::string answer;
  };
  std::map<int64_t, std::shared_ptr<Pending>> pending_;
  std::atomic<int64_t> next_call_{1};
  bool stopping_ = false;
  std::atomic<bool> scanned_posted_{false};  // the last scan's hook has not run yet
  bool letting_go_ = false;  // the instance stops: it takes no match over any more
  std::thread keeper_;
  struct Workers;
  std::unique_ptr<Workers> workers_;
};

}  // namespace velmora::server

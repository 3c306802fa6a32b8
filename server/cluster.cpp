#include "server/cluster.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::server {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

const std::string kMatches = "velmora:matches";  // hash: running match -> the instance that holds it
const std::string kSeated = "velmora:seated";    // hash: account -> the running match it sits in
const std::string kMatchLease = "match:";     // the lease names of matches begin so
constexpr int kScanBatch = 256;               // leases taken up by one scan at most

// KEYS: seated. ARGV: account, match. Takes the seat only when it is still that match's.
const RedisScript kUnseat(R"lua(
if redis.call('HGET', KEYS[1], ARGV[1]) == ARGV[2] then redis.call('HDEL', KEYS[1], ARGV[1]) end
return 1
)lua");

}  // namespace

struct Cluster::Workers {
  boost::asio::thread_pool threads{2};  // requests relayed by the others, answered at once
  // Take-overs and the return of Redis, which may replay hundreds of matches: on threads of
  // their own, so that the others' requests never wait behind them.
  boost::asio::thread_pool slow{2};
};

Cluster::Cluster(const std::string& url, const std::string& instance, const RedisSharedStateOptions& options,
                 ClusterTiming timing, Hooks hooks)
    : instance_(instance), timing_(timing), hooks_(std::move(hooks)), workers_(std::make_unique<Workers>()) {
  std::string error;
  RedisAddress address = ParseRedisUrl(url, error);
  if (!error.empty()) throw SharedStateError(error);
  redis_timeout_ = options.timeout;
  redis_ = std::make_shared<RedisClient>(
      address, RedisClientOptions{options.timeout, options.silence, 8, options.password,
                                  RedisClientName("velmora-cluster:", instance)});
  state_ = RedisSharedState(url, instance, options);
  InstanceBus::Handlers handlers;
  handlers.instance = [this](const std::string& m) { OnInstanceMessage(m); };
  handlers.player = [this](const std::string& account, const std::string& frame) {
    if (hooks_.push) hooks_.push(account, frame);
  };
  handlers.connection = [this](bool up) {
    if (hooks_.health) boost::asio::post(workers_->slow, [this, up] { hooks_.health(up); });
  };
  handlers_ = std::make_unique<InstanceBus::Handlers>(std::move(handlers));
  url_ = url;
  options_ = options;
}

void Cluster::Start() {
  std::lock_guard lock(mutex_);
  if (started_) return;
  started_ = true;
  bus_ = RedisInstanceBus(url_, instance_, options_, std::move(*handlers_));
  keeper_ = std::thread([this] { KeeperLoop(); });
}

Cluster::~Cluster() { Stop(); }

void Cluster::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (keeper_.joinable()) keeper_.join();
  bus_.reset();  // no more messages come in
  workers_->threads.join();
  workers_->slow.join();
}

bool Cluster::Healthy() const { return bus_ && bus_->Connected(); }

bool Cluster::Hold(const std::string& match_id) {
  try {
    if (!state_.leases->Acquire(LeaseName(match_id), instance_, timing_.lease.count())) return false;
    {
      std::lock_guard lock(mutex_);
      held_[match_id] = Clock::now();
    }
    // A list of what runs, for those who watch the service; the take-over scan reads the
    // lease deadlines instead.
    redis_->Command({"HSET", kMatches, match_id, instance_});
    return true;
  } catch (const SharedStateError& e) {
    std::fprintf(stderr, "velmora-server: cannot hold match %s: %s\n", match_id.c_str(), e.what());
    std::lock_guard lock(mutex_);
    held_.erase(match_id);
    return false;
  }
}

void Cluster::Ended(const std::string& match_id) {
  try {
    redis_->Command({"HDEL", kMatches, match_id});
  } catch (const SharedStateError& e) {
    std::fprintf(stderr, "velmora-server: match %s stays listed: %s\n", match_id.c_str(), e.what());
  }
}

void Cluster::Done(const std::string& match_id) {
  {
    std::lock_guard lock(mutex_);
    held_.erase(match_id);
    ended_.insert(match_id);
  }
  try {
    redis_->Command({"HDEL", kMatches, match_id});
    state_.leases->Retire(LeaseName(match_id), instance_);
  } catch (const SharedStateError& e) {
    // Its lease runs out by itself; an instance that takes it then finds it ended.
    std::fprintf(stderr, "velmora-server: match %s stays listed: %s\n", match_id.c_str(), e.what());
  }
}

bool Cluster::LettingGo() {
  std::lock_guard lock(mutex_);
  return letting_go_;
}

bool Cluster::Holds(const std::string& match_id) {
  std::lock_guard lock(mutex_);
  return held_.count(match_id) > 0;
}

void Cluster::Forget(const std::string& match_id) {
  std::lock_guard lock(mutex_);
  held_.erase(match_id);
}

void Cluster::LetGoAll() {
  std::map<std::string, Clock::time_point> held;
  {
    std::lock_guard lock(mutex_);
    letting_go_ = true;
    held.swap(held_);
  }
  for (const auto& [match_id, at] : held) {
    try {
      state_.leases->Release(LeaseName(match_id), instance_);
    } catch (const SharedStateError&) {
      return;  // the leases run out by themselves
    }
  }
}

std::optional<std::string> Cluster::HolderOf(const std::string& match_id) {
  return state_.leases->Holder(LeaseName(match_id));
}

std::optional<std::string> Cluster::CallHolder(const std::string& match_id, const std::string& request) {
  std::optional<std::string> holder = HolderOf(match_id);
  if (!holder) return std::nullopt;
  if (*holder == instance_) return hooks_.call ? std::optional<std::string>(hooks_.call(request)) : std::nullopt;
  int64_t id = next_call_++;
  auto pending = std::make_shared<Pending>();
  {
    std::lock_guard lock(mutex_);
    pending_[id] = pending;
  }
  bool sent = false;
  try {
    sent = bus_ && bus_->ToInstance(*holder, json{{"t", "call"}, {"id", id}, {"from", instance_}, {"body", request}}.dump());
  } catch (const SharedStateError&) {
  }
  std::unique_lock lock(mutex_);
  if (sent) cv_.wait_for(lock, timing_.call_timeout, [&] { return pending->done || stopping_; });
  pending_.erase(id);
  if (!pending->done) return std::nullopt;
  return pending->answer;
}

void Cluster::OnInstanceMessage(const std::string& message) {
  json m = json::parse(message, nullptr, false);
  if (!m.is_object()) return;
  const std::string t = m.value("t", "");
  if (t == "reply") {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(m.value("id", int64_t{0}));
    if (it == pending_.end()) return;  // too late: the caller has given up
    it->second->done = true;
    it->second->answer = m.value("body", "");
    cv_.notify_all();
  } else if (t == "call") {
    boost::asio::post(workers_->threads, [this, id = m.value("id", int64_t{0}), from = m.value("from", ""),
                                          body = m.value("body", "")] {
      try {
        std::string answer = hooks_.call ? hooks_.call(body) : std::string();
        bus_->ToInstance(from, json{{"t", "reply"}, {"id", id}, {"body", answer}}.dump());
      } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-server: a request relayed by %s failed: %s\n", from.c_str(), e.what());
      }
    });
  }
}

bool Cluster::PushRemote(const std::string& account_id, const std::string& frame) {
  try {
    return bus_ && bus_->ToPlayer(account_id, frame) > 0;
  } catch (const SharedStateError&) {
    return false;
  }
}

bool Cluster::Reachable(const std::string& account_id) {
  try {
    return bus_ && bus_->Listeners(account_id) > 0;
  } catch (const SharedStateError&) {
    return false;
  }
}

void Cluster::Listen(const std::string& account_id) {
  if (bus_) bus_->Listen(account_id);
}
void Cluster::Unlisten(const std::string& account_id) {
  if (bus_) bus_->Unlisten(account_id);
}

void Cluster::Seat(const std::string& account_id, const std::string& match_id) {
  redis_->Command({"HSET", kSeated, account_id, match_id});
}

void Cluster::SeatAll(const std::vector<std::string>& account_ids, const std::string& match_id) {
  if (account_ids.empty()) return;
  std::vector<std::string> command = {"HSET", kSeated};
  for (const std::string& a : account_ids) {
    command.push_back(a);
    command.push_back(match_id);
  }
  redis_->Command(command);
}

void Cluster::Unseat(const std::string& account_id, const std::string& match_id) {
  redis_->Eval(kUnseat, {kSeated}, {account_id, match_id});
}

std::optional<std::string> Cluster::SeatOf(const std::string& account_id) {
  RedisValue v = redis_->Command({"HGET", kSeated, account_id});
  if (v.nil()) return std::nullopt;
  return v.str;
}

void Cluster::KeeperLoop() {
  auto next_renew = Clock::now();
  auto next_scan = Clock::now() + timing_.scan;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    auto wake = std::min(next_renew, next_scan);
    if (cv_.wait_until(lock, wake, [&] { return stopping_; })) break;
    lock.unlock();
    auto now = Clock::now();
    if (now >= next_renew) {
      Renew();
      next_renew = now + timing_.lease / 3;
    }
    if (now >= next_scan) {
      Scan();
      next_scan = now + timing_.scan;
    }

    lock.lock();
  }
}

void Cluster::Renew() {
  std::vector<std::string> names;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [match_id, at] : held_) names.push_back(LeaseName(match_id));
    ended_.clear();  // those ended before are not renewed now
  }
  // One call renews them all, however many are held: a renewal never outlasts a lease for
  // want of round trips, and it also tells the others that this instance lives.
  const auto sent = Clock::now();
  std::vector<std::string> lost, retaken;
  try {
    lost = state_.leases->RenewAll(names, instance_, timing_.lease.count(), &retaken);
  } catch (const SharedStateError& e) {
    // Redis is away or silent. Nothing is given up for it: no other instance takes a match
    // from a holder whose renewals go on (see Scan), the first renewal that gets through
    // says what was lost meanwhile, and no step of a match reaches its players without
    // reaching its log under this instance's lease first.
    if (!renew_failing_) {
      std::fprintf(stderr, "velmora-server: instance %s cannot renew its leases: %s\n", instance_.c_str(), e.what());
    }
    renew_failing_ = true;
    return;
  }
  if (renew_failing_) {
    std::fprintf(stderr, "velmora-server: instance %s renews its leases again\n", instance_.c_str());
    renew_failing_ = false;
  }
  const std::set<std::string> gone(lost.begin(), lost.end());
  std::vector<std::string> relist = {"HSET", kMatches}, ended;
  {
    std::lock_guard lock(mutex_);
    for (const std::string& name : names) {
      auto it = held_.find(name.substr(kMatchLease.size()));
      if (it != held_.end() && !gone.count(name)) it->second = sent;
    }
    for (const std::string& name : retaken) {
      // Nobody took it while it had run out (a Redis that restarted, a pause shorter than the
      // others' patience): still this instance's, listed again. One that ended meanwhile is
      // retired again. One let go meanwhile (a step that could not be logged) is left to run
      // out, and this instance's own scan takes it up from its log then, unless it is held
      // again before.
      std::string match_id = name.substr(kMatchLease.size());
      if (held_.count(match_id)) {
        relist.push_back(match_id);
        relist.push_back(instance_);
      } else if (ended_.count(match_id)) {
        ended.push_back(name);
      }
    }
  }
  try {
    if (relist.size() > 2) redis_->Command(relist);
    for (const std::string& name : ended) state_.leases->Retire(name, instance_);
  } catch (const SharedStateError&) {
    // The list is for those who watch; a lease left behind runs out by itself.
  }
  for (const std::string& name : lost) {
    std::string match_id = name.substr(kMatchLease.size());
    {
      std::lock_guard lock(mutex_);
      if (!held_.erase(match_id)) continue;  // given up meanwhile
    }
    std::fprintf(stderr, "velmora-server: instance %s lost the lease of match %s\n", instance_.c_str(),
                 match_id.c_str());
    if (hooks_.lost) {
      boost::asio::post(workers_->threads, [this, match_id] { hooks_.lost(match_id); });
    }
  }
}

bool Cluster::Silent(const std::string& holder, Clock::time_point now) const {
  if (!watch_since_) return false;
  Clock::time_point since = *watch_since_;
  if (auto it = renewals_.find(holder); it != renewals_.end()) since = std::max(since, it->second.changed);
  return now - since >= timing_.lease;
}

void Cluster::Scan() {
  // Only the leases that ran out are read, however many matches run.
  const auto asked = Clock::now();
  Leases::Survey survey;
  try {
    survey = state_.leases->Lapsed(kScanBatch);
  } catch (const SharedStateError&) {
    watch_since_.reset();  // Redis is away; the others are judged again once it is back
    return;
  }
  const auto now = Clock::now();
  // A holder is taken for dead when its renewals have stopped for a lease while this
  // instance watched a Redis that answered promptly. While Redis is slow, or just after it
  // came back, the others' renewals may be late through no fault of theirs: what is seen
  // then does not count, and nobody's match is taken.
  if (!watch_since_ || now - asked > redis_timeout_) watch_since_ = now;
  std::map<std::string, Renewals> seen;
  for (const auto& [holder, count] : survey.renewals) {
    auto it = renewals_.find(holder);
    seen[holder] = (it != renewals_.end() && it->second.count == count) ? it->second : Renewals{count, now};
  }
  renewals_.swap(seen);

  if (hooks_.scanned && !LettingGo() && !scanned_posted_.exchange(true)) {
    boost::asio::post(workers_->slow, [this] {
      hooks_.scanned();
      scanned_posted_ = false;
    });
  }

  std::vector<std::pair<std::string, std::string>> orphans;  // match, its last holder
  for (const Leases::Lapse& lapse : survey.lapsed) {
    if (lapse.name.compare(0, kMatchLease.size(), kMatchLease) != 0) continue;
    std::string match_id = lapse.name.substr(kMatchLease.size());
    if (Holds(match_id)) continue;  // this instance's own renewal takes it again
    // Given back, or this instance's own that it stopped renewing, or a silent holder's.
    if (lapse.holder.empty() || lapse.holder == instance_ || Silent(lapse.holder, now)) {
      orphans.emplace_back(std::move(match_id), lapse.holder);
    }
  }
  for (const auto& [match_id, last] : orphans) {
    if (LettingGo()) return;  // the instance stops: the others take these
    try {
      if (!state_.leases->Acquire(LeaseName(match_id), instance_, timing_.lease.count())) continue;
    } catch (const SharedStateError&) {
      return;
    }
    bool late = false;
    {
      std::lock_guard lock(mutex_);
      late = letting_go_;
      if (!late) held_[match_id] = Clock::now();
    }
    if (late) {
      // It began to stop while the lease was being taken: the lease goes straight back.
      try {
        state_.leases->Release(LeaseName(match_id), instance_);
      } catch (const SharedStateError&) {
      }
      return;
    }
    try {
      redis_->Command({"HSET", kMatches, match_id, instance_});  // the list names its holder
    } catch (const SharedStateError&) {
    }
    std::fprintf(stderr, "velmora-server: instance %s takes over match %s (%s)\n", instance_.c_str(), match_id.c_str(),
                 last.empty()             ? "given back"
                 : last == instance_      ? "its own, left"
                                          : ("held by " + last).c_str());
    boost::asio::post(workers_->slow, [this, match_id] {
      if (LettingGo()) return;  // LetGoAll gave its lease back with the others
      try {
        // A match that cannot be had at all (its log is gone) is unlisted.
        if (!hooks_.take_over || !hooks_.take_over(match_id)) Done(match_id);
      } catch (const std::exception& e) {
        // Something failed on the way (Redis, the store): the lease goes back, and a later
        // scan of this instance or another finds it given up and tries again.
        std::fprintf(stderr, "velmora-server: taking over match %s failed: %s\n", match_id.c_str(), e.what());
        {
          std::lock_guard lock(mutex_);
          held_.erase(match_id);
        }
        try {
          state_.leases->Release(LeaseName(match_id), instance_);
        } catch (const SharedStateError&) {
        }
      }
    });
  }
}

}  // namespace velmora::server

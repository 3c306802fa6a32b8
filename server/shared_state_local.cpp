// The shared state of one instance serving alone: everything in this process, behind one lock.
#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "server/shared_state.h"

namespace velmora::server {
namespace {

// Steady time, so a change of the wall clock neither ends a lease nor drops a log early.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// rooms_ and where_ change together under mutex_: an account is in where_ exactly while it has one
// ticket in one room. Remove relies on this to find the queue, and ReturnGroup to see who has
// joined again since TakeGroup.
class LocalQueues : public RoomQueues {
 public:
  void Join(const std::string& room, const QueueTicket& ticket) override {
    std::lock_guard lock(mutex_);
    // Done even when the room is the same, so joining again moves the account to the tail.
    Remove(ticket.account_id);
    rooms_[room].push_back(ticket);
    where_[ticket.account_id] = room;
  }
  std::optional<std::string> Leave(const std::string& account_id) override {
    std::lock_guard lock(mutex_);
    return Remove(account_id);
  }
  std::vector<QueueTicket> TakeGroup(const std::string& room, int seats) override {
    std::lock_guard lock(mutex_);
    auto& q = rooms_[room];
    if (seats <= 0 || static_cast<int>(q.size()) < seats) return {};
    std::vector<QueueTicket> group(q.begin(), q.begin() + seats);
    q.erase(q.begin(), q.begin() + seats);
    for (const auto& t : group) where_.erase(t.account_id);
    return group;
  }
  void ReturnGroup(const std::string& room, const std::vector<QueueTicket>& tickets) override {
    std::lock_guard lock(mutex_);
    auto& q = rooms_[room];
    // Walked backwards because each ticket goes to the front: returning A, B to a queue of C gives
    // B, C and then A, B, C.
    for (auto it = tickets.rbegin(); it != tickets.rend(); ++it) {
      if (where_.count(it->account_id)) continue;  // it has joined a queue since
      q.push_front(*it);
      where_[it->account_id] = room;
    }
  }
  int Waiting(const std::string& room) override {
    std::lock_guard lock(mutex_);
    auto it = rooms_.find(room);
    return it == rooms_.end() ? 0 : static_cast<int>(it->second.size());
  }

 private:
  // Call with mutex_ held. The mutex is not recursive, so methods of this class must use this and
  // not Leave.
  std::optional<std::string> Remove(const std::string& account_id) {
    auto it = where_.find(account_id);
    if (it == where_.end()) return std::nullopt;
    std::string room = it->second;
    where_.erase(it);
    auto& q = rooms_[room];
    q.erase(std::remove_if(q.begin(), q.end(), [&](const QueueTicket& t) { return t.account_id == account_id; }),
            q.end());
    return room;
  }

  std::mutex mutex_;
  std::map<std::string, std::deque<QueueTicket>> rooms_;
  std::map<std::string, std::string> where_;  // account -> room
};

// The lease and holder arguments go unused, since one process has no rival writer. A log is open
// while gone_at is -1. After Close it can still be read until its time has passed; there is no
// timer, so the next call that sweeps removes it.
class LocalLogs : public MatchLogs {
 public:
  int64_t Append(const std::string& match_id, const std::string& event) override {
    std::lock_guard lock(mutex_);
    Sweep();
    auto& log = logs_[match_id];
    log.events.push_back(event);
    return static_cast<int64_t>(log.events.size());
  }
  std::vector<std::string> Read(const std::string& match_id) override {
    std::lock_guard lock(mutex_);
    Sweep();
    auto it = logs_.find(match_id);
    return it == logs_.end() ? std::vector<std::string>{} : it->second.events;
  }
  int64_t AppendAt(const std::string& match_id, const std::string& event, int64_t count, const std::string&,
                   const std::string&) override {
    std::lock_guard lock(mutex_);
    Sweep();
    auto& log = logs_[match_id];
    const auto n = static_cast<int64_t>(log.events.size());
    // With 3 events in the log, a count of 3 appends and returns 4, while a count of 2 returns -4.
    // An empty log gives -1, so a mismatch is never taken for 0, the answer for a lost lease.
    if (n != count) return -1 - n;
    log.events.push_back(event);
    return n + 1;
  }
  int64_t Rewrite(const std::string& match_id, const std::vector<std::string>& events, const std::string&,
                  const std::string&) override {
    std::lock_guard lock(mutex_);
    Sweep();
    // The -1 also undoes an earlier Close: the rewritten log is open again.
    logs_[match_id] = Log{events, -1};
    return static_cast<int64_t>(events.size());
  }
  int64_t Count(const std::string& match_id) override {
    std::lock_guard lock(mutex_);
    Sweep();
    auto it = logs_.find(match_id);
    return it == logs_.end() ? 0 : static_cast<int64_t>(it->second.events.size());
  }
  void Close(const std::string& match_id, int64_t keep_ms) override {
    std::lock_guard lock(mutex_);
    auto it = logs_.find(match_id);
    if (it != logs_.end()) it->second.gone_at = NowMs() + std::max<int64_t>(0, keep_ms);
  }

 private:
  struct Log {
    std::vector<std::string> events;
    int64_t gone_at = -1;
  };
  // Call with mutex_ held and before taking a reference into logs_, since this may erase that very
  // log.
  void Sweep() {
    int64_t now = NowMs();
    for (auto it = logs_.begin(); it != logs_.end();) {
      if (it->second.gone_at >= 0 && it->second.gone_at <= now) {
        it = logs_.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::mutex mutex_;
  std::map<std::string, Log> logs_;
};

// leases_ and by_deadline_ hold the same leases, and only Set and Retire change them. A lease that
// runs out stays in both under its last holder's name; a released one stays with an empty holder
// and deadline 0. Either waits there until it is taken or retired.
class LocalLeases : public Leases {
 public:
  bool Acquire(const std::string& name, const std::string& holder, int64_t ttl_ms) override {
    std::lock_guard lock(mutex_);
    int64_t now = NowMs();
    auto it = leases_.find(name);
    // A lease taken at 1000 for 500 ms holds through 1499 and is free at 1500. Its own holder may
    // take it again early, which restarts the time.
    if (it != leases_.end() && it->second.until > now && it->second.holder != holder) return false;
    Set(name, holder, now + ttl_ms);
    return true;
  }
  bool Renew(const std::string& name, const std::string& holder, int64_t ttl_ms) override {
    std::lock_guard lock(mutex_);
    int64_t now = NowMs();
    auto it = leases_.find(name);
    if (it == leases_.end() || it->second.holder != holder || it->second.until <= now) return false;
    Set(name, holder, now + ttl_ms);
    return true;
  }
  void Release(const std::string& name, const std::string& holder) override {
    std::lock_guard lock(mutex_);
    auto it = leases_.find(name);
    // With the holder emptied, RenewAll reports the lease as lost even to the one who released it.
    if (it != leases_.end() && it->second.holder == holder && it->second.until > NowMs()) Set(name, "", 0);
  }
  // For holder X, a running lease of its own is extended, and one that ran out with X as last
  // holder is taken again and listed in `retaken`, which may be null. One that Y holds or held
  // last, or that was released, comes back as lost. A name with no entry, as after Retire, is
  // taken too, so the caller must leave out names it has retired.
  std::vector<std::string> RenewAll(const std::vector<std::string>& names, const std::string& holder, int64_t ttl_ms,
                                    std::vector<std::string>* retaken) override {
    std::lock_guard lock(mutex_);
    const int64_t now = NowMs();
    std::vector<std::string> lost;
    for (const std::string& name : names) {
      auto it = leases_.find(name);
      const bool running = it != leases_.end() && it->second.until > now;
      if (running && it->second.holder != holder) {
        lost.push_back(name);
        continue;
      }
      // One that ran out is taken again only when nobody had it since: not when it was given
      // back, or taken and given up by another.
      if (!running && it != leases_.end() && it->second.holder != holder) {
        lost.push_back(name);
        continue;
      }
      if (!running && retaken) retaken->push_back(name);
      Set(name, holder, now + ttl_ms);
    }
    ++renewals_[holder];
    return lost;
  }
  Survey Lapsed(int limit) override {
    std::lock_guard lock(mutex_);
    const int64_t now = NowMs();
    Survey s;
    // The set is ordered by deadline and then name, so the walk can stop at the first lease still
    // running. Released leases, at deadline 0, come first.
    for (auto it = by_deadline_.begin(); it != by_deadline_.end() && it->first <= now; ++it) {
      if (static_cast<int>(s.lapsed.size()) >= limit) break;
      s.lapsed.push_back({it->second, leases_[it->second].holder});
    }
    s.renewals = renewals_;
    return s;
  }
  void Retire(const std::string& name, const std::string& holder) override {
    std::lock_guard lock(mutex_);
    auto it = leases_.find(name);
    if (it == leases_.end()) return;
    if (it->second.until > NowMs() && it->second.holder != holder) return;
    // Goes first, while `it` still gives the deadline that is half of the key.
    by_deadline_.erase({it->second.until, name});
    leases_.erase(it);
  }
  std::optional<std::string> Holder(const std::string& name) override {
    std::lock_guard lock(mutex_);
    auto it = leases_.find(name);
    if (it == leases_.end() || it->second.until <= NowMs()) return std::nullopt;
    return it->second.holder;
  }
  std::vector<std::string> Expired(int limit) override {
    std::lock_guard lock(mutex_);
    const int64_t now = NowMs();
    std::vector<std::string> out;
    for (auto it = by_deadline_.begin(); it != by_deadline_.end() && it->first <= now; ++it) {
      if (static_cast<int>(out.size()) >= limit) break;
      out.push_back(it->second);
    }
    return out;
  }

 private:
  struct Lease {
    std::string holder;
    int64_t until = 0;
  };
  void Set(const std::string& name, const std::string& holder, int64_t until) {
    auto [it, fresh] = leases_.try_emplace(name);
    // The old pair can only be found by the old deadline, so it has to go before `until` is
    // overwritten. Left behind, it would later list a held lease as expired.
    if (!fresh) by_deadline_.erase({it->second.until, name});
    it->second = {holder, until};
    by_deadline_.insert({until, name});
  }
  std::mutex mutex_;
  std::map<std::string, Lease> leases_;
  std::set<std::pair<int64_t, std::string>> by_deadline_;  // the same leases by deadline
  std::map<std::string, int64_t> renewals_;
};

}  // namespace

SharedState LocalSharedState() {
  return {std::make_unique<LocalQueues>(), std::make_unique<LocalLogs>(), std::make_unique<LocalLeases>()};
}

}  // namespace velmora::server

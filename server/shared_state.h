#pragma once
// What the instances of one game service share: the room queues, each match's log of events,
// and leases (which instance holds a match). One instance on its own keeps them in process
// (LocalSharedState); several instances share them through Redis. Everything here is safe to
// call from any thread; a call that cannot reach the shared store throws SharedStateError
// and changes nothing.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::server {

class SharedStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One player waiting in a room's queue.
struct QueueTicket {
  std::string account_id;
  std::string instance;  // the instance the player is connected to
  int64_t joined_ms = 0;
  friend bool operator==(const QueueTicket&, const QueueTicket&) = default;
};

class RoomQueues {
 public:
  virtual ~RoomQueues() = default;
  // Puts the account at the tail of the room's queue, taking it out of any other room's.
  virtual void Join(const std::string& room, const QueueTicket& ticket) = 0;
  // Takes the account out of its queue; the room it waited in, if any.
  virtual std::optional<std::string> Leave(const std::string& account_id) = 0;
  // Takes the `seats` oldest tickets of the room at once when at least that many wait; empty
  // otherwise. A ticket is taken once, whichever instance asks.
  virtual std::vector<QueueTicket> TakeGroup(const std::string& room, int seats) = 0;
  // Puts tickets back at the head of the room's queue, in their order (a match that could not
  // start); tickets whose account has joined a queue since are dropped.
  virtual void ReturnGroup(const std::string& room, const std::vector<QueueTicket>& tickets) = 0;
  virtual int Waiting(const std::string& room) = 0;
};

// The log of one match: its events in order, each a JSON text. Replaying the log on a fresh
// match gives the same match.
class MatchLogs {
 public:
  virtual ~MatchLogs() = default;
  // Appends one event; its number in the log (1, 2, …).
  virtual int64_t Append(const std::string& match_id, const std::string& event) = 0;
  virtual std::vector<std::string> Read(const std::string& match_id) = 0;
  // Appends only while `holder` holds the lease named `lease`, so that an instance that has
  // lost a match to another can write nothing more into its log. The event's number, or 0
  // when the lease is not held. In process there is one instance, and nobody else to fence.
  virtual int64_t AppendHeld(const std::string& match_id, const std::string& event, const std::string& lease,
                             const std::string& holder) {
    (void)lease;
    (void)holder;
    return Append(match_id, event);
  }
  // Appends as AppendHeld does, and only when the log holds `count` events, so that an event
  // never lands after events its writer does not know of. The event's number (count + 1); 0
  // when the lease is another's; -1 - n when the log holds n events instead (nothing written).
  virtual int64_t AppendAt(const std::string& match_id, const std::string& event, int64_t count,
                           const std::string& lease, const std::string& holder) = 0;
  // Writes the whole log anew from `events`, while `holder` holds `lease`: a holder whose
  // store came back without the log (or with part of it) puts back what it wrote. The
  // number of events in the log, or 0 when the lease is another's.
  virtual int64_t Rewrite(const std::string& match_id, const std::vector<std::string>& events,
                          const std::string& lease, const std::string& holder) = 0;
  // How many events the log holds.
  virtual int64_t Count(const std::string& match_id) = 0;
  // The match has ended and been settled: its log may go after `keep_ms`.
  virtual void Close(const std::string& match_id, int64_t keep_ms) = 0;
};

// A lease names the one holder of something (an instance holding a match) until it runs out.
// Leases are kept in the order of their deadlines, so that finding the ones nobody holds any
// more costs what there is to find, not what is held.
class Leases {
 public:
  virtual ~Leases() = default;
  // Takes the lease when nobody holds it (or it ran out). True when `holder` now holds it.
  virtual bool Acquire(const std::string& name, const std::string& holder, int64_t ttl_ms) = 0;
  // Extends a lease that `holder` still holds; false when it has lost it.
  virtual bool Renew(const std::string& name, const std::string& holder, int64_t ttl_ms) = 0;
  // Gives the lease up at once for whoever takes it next: it is `Expired` from now on.
  virtual void Release(const std::string& name, const std::string& holder) = 0;
  // Gives the lease up for good: what it guarded is over, and nobody is to take it. A lease
  // another holds is left alone; one that ran out is retired whoever held it.
  virtual void Retire(const std::string& name, const std::string& holder) = 0;
  virtual std::optional<std::string> Holder(const std::string& name) = 0;
  // Up to `limit` leases that ran out or were released, and that nobody has taken or
  // retired since, the longest gone first.
  virtual std::vector<std::string> Expired(int limit) = 0;

  // One renewal of everything `holder` holds, at once: each lease of `names` it still holds
  // is extended, and one that ran out with nobody taking it since is taken again (those go
  // into `retaken`). The names another holds now come back: they are lost. Every call also
  // counts one renewal of the holder, so that the others can tell a holder that renews from
  // one that has stopped, whatever the clocks did meanwhile.
  virtual std::vector<std::string> RenewAll(const std::vector<std::string>& names, const std::string& holder,
                                            int64_t ttl_ms, std::vector<std::string>* retaken) = 0;
  struct Lapse {
    std::string name;
    std::string holder;  // who held it last; empty when it was given back
    friend bool operator==(const Lapse&, const Lapse&) = default;
  };
  struct Survey {
    std::vector<Lapse> lapsed;                // as `Expired` finds them
    std::map<std::string, int64_t> renewals;  // holder -> the renewals counted so far
  };
  // Up to `limit` leases as `Expired` gives them, with their last holders, and the renewals
  // of every holder, read at one moment.
  virtual Survey Lapsed(int limit) = 0;
};

struct SharedState {
  std::unique_ptr<RoomQueues> queues;
  std::unique_ptr<MatchLogs> logs;
  std::unique_ptr<Leases> leases;
};

// Everything in this process: one instance serving alone.
SharedState LocalSharedState();

}  // namespace velmora::server

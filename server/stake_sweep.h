#pragma once
// Stakes nobody is left to settle. A server serving alone keeps its running matches in its
// memory only: when the process dies (a SIGKILL, a crash, the machine), the stakes those
// matches took stay taken. So each match is written down in the store before its first
// stake is taken, under the run (one start of one process) that made it, and forgotten once
// it is settled. When a server starts, every match still written down under a run whose
// process is gone is sealed and its taken stakes are given back, each once.
//
// Sealing uses the match's own ledger keys, which a settlement uses too: every stake key is
// claimed (a stake not taken can never be taken any more), then every prize key (a prize not
// paid can never be paid any more); only a match whose prize was not paid gives back its
// stakes, under its refund keys. A sweep cut short and run again, two sweeps at once, or a
// settlement racing the sweep thus never pay twice, and never pay both a prize and refunds.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/answer.h"
#include "server/match.h"
#include "server/storage.h"

namespace velmora::server {

// What sealing one written-down match did.
struct SweptMatch {
  enum class Outcome {
    kRefunded,  // its prize was never paid: every taken stake is back (now or before)
    kPaid,      // its prize was paid: nothing is given back
    kFailed     // the store failed or refused: it stays written down for the next start
  };
  Outcome outcome = Outcome::kFailed;
  std::string match_id;
  int64_t stake = 0;
  size_t seats = 0;
  std::set<std::string> staked;    // accounts whose stake had been taken
  std::set<std::string> refunded;  // of those, the ones given back by this sweep
  std::string error;
};

// Seals one written-down match and gives back its taken stakes, calling `gave_one` after each
// stake it gives back. Safe to run any number of times, also while something else settles
// the same match.
SweptMatch SweepMatch(Store& store, const OpenMatchRecord& record, int64_t now_s,
                      const std::function<void()>& gave_one = {});

class StakeSweep {
 public:
  // `retry_every`: how often matches of runs that still looked alive, or that the store
  // failed to seal, are looked at again.
  // `crash_point` is told "sweep-refunded" after each stake given back (for the crash tests).
  StakeSweep(Store& store, std::function<void(const char*)> crash_point,
             std::chrono::milliseconds retry_every = std::chrono::seconds(5));
  ~StakeSweep();
  StakeSweep(const StakeSweep&) = delete;
  StakeSweep& operator=(const StakeSweep&) = delete;

  // Marks this process's run as alive in the store, then seals the written-down matches of
  // every run that is gone, with one line on standard error for each match it gives stakes
  // back of. Those it could not seal yet are looked at again on a thread of its own until
  // none is left. Call once, before serving. Throws StoreError when the run cannot be held.
  void Start(std::function<int64_t()> now_s);
  const std::string& run() const { return run_; }

  // A match about to take its stakes: written down under this run. Throws StoreError, and
  // then no stake may be taken.
  void Record(const MatchSetup& setup, int64_t now_s);
  // The match is settled and forgotten. Should that fail, the next start seals it and finds
  // it settled already.
  void Settled(const std::string& match_id);

  // The answer to a request about a match this process does not hold: for one given back at
  // start, a sentence that says what became of the player's stake.
  Answer NoMatch(const std::string& match_id, const std::string& account_id);
  // The `match_end` of each match given back at start that the account may have begun to
  // play, for the first connection it signs in on; empty after that.
  std::vector<std::string> EndsFor(const std::string& account_id);

 private:
  // The matches written down under other runs.
  std::vector<OpenMatchRecord> Others();
  // Seals those of `records` whose run is gone; the ones left (a run still alive, a match the
  // store failed to seal).
  std::vector<OpenMatchRecord> Seal(const std::vector<OpenMatchRecord>& records, int64_t now_s);

  Store& store_;
  std::function<void(const char*)> crash_point_;
  std::string run_;
  std::chrono::milliseconds retry_every_;
  std::mutex retry_mutex_;
  std::condition_variable retry_cv_;
  bool stopping_ = false;
  std::thread retry_;  // joined by the destructor, before anything it uses goes
  std::mutex mutex_;
  std::map<std::string, SweptMatch> swept_;                      // match -> what became of it
  std::map<std::string, std::vector<std::string>> untold_;  // account -> matches to tell it of
};

}  // namespace velmora::server

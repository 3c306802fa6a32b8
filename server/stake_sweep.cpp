#include "server/stake_sweep.h"

#include <chrono>
#include <cstdio>
#include <utility>
#include <thread>

#include "server/match_hub.h"
#include "server/protocol.h"
#include "server/secrets.h"

namespace velmora::server {
namespace {

using nlohmann::json;

const char* const kGivenBack =
    "That match ended when the game service restarted. Your stake has been given back.";
const char* const kPaidOut = "That match ended when the game service restarted, after its pot was paid.";

// Whether a key's first answer moved coins (a claim that sealed it holds no balance).
bool MovedCoins(const KeyedResult& k) {
  json first = json::parse(k.answer, nullptr, false);
  return first.is_object() && first.contains("coins");
}

// Claims the key with an answer that moves nothing, unless it was used before; whether its
// first use moved coins.
bool ClaimOrFind(Store& store, const std::string& account_id, const std::string& key, const char* kind,
                 int64_t now_s) {
  KeyedResult k = store.RunKeyed(account_id, key, kind, now_s,
                                 [](KeyedTx&) -> std::optional<std::string> { return json{{"void", true}}.dump(); });
  if (k.outcome == KeyedResult::Outcome::kApplied) return false;
  if (k.outcome != KeyedResult::Outcome::kReplayed) throw StoreError("the key " + key + " belongs to another request");
  return MovedCoins(k);
}

}  // namespace

SweptMatch SweepMatch(Store& store, const OpenMatchRecord& record, int64_t now_s,
                      const std::function<void()>& gave_one) {
  SweptMatch out;
  out.match_id = record.match_id;
  out.stake = record.stake;
  out.seats = record.accounts.size();
  const std::string& id = record.match_id;
  try {
    // Stakes first: once every stake key is claimed, what was taken is all there will be.
    for (const std::string& account : record.accounts) {
      if (ClaimOrFind(store, account, MatchHub::MatchKey(id, "stake", account), "match_stake", now_s)) {
        out.staked.insert(account);
      }
    }
    // Then the prize: once every prize key is claimed, a prize not paid never will be.
    bool paid = false;
    for (const std::string& account : record.accounts) {
      paid = ClaimOrFind(store, account, MatchHub::MatchKey(id, "prize", account), "match_settle", now_s) || paid;
    }
    for (const std::string& account : record.accounts) {
      const bool give_back = !paid && out.staked.count(account) > 0;
      KeyedResult k = store.RunKeyed(account, MatchHub::MatchKey(id, "refund", account), "match_settle", now_s,
                                     [&](KeyedTx& tx) -> std::optional<std::string> {
                                       if (!give_back) return json{{"void", true}}.dump();
                                       std::optional<int64_t> coins = tx.Move(record.stake, "refund");
                                       if (!coins) return std::nullopt;
                                       return json{{"coins", *coins}}.dump();
                                     });
      if (k.outcome == KeyedResult::Outcome::kApplied && give_back) {
        out.refunded.insert(account);
        if (gave_one) gave_one();
      }
      if (k.outcome == KeyedResult::Outcome::kRefused) throw StoreError("a refund was refused");
      if (k.outcome == KeyedResult::Outcome::kOtherKind) throw StoreError("a refund key belongs to another request");
      // A refund key claimed empty while its stake stays taken would keep those coins for good.
      if (k.outcome == KeyedResult::Outcome::kReplayed && give_back && !MovedCoins(k)) {
        throw StoreError("the refund of a taken stake was claimed without paying it");
      }
    }
    out.outcome = paid ? SweptMatch::Outcome::kPaid : SweptMatch::Outcome::kRefunded;
  } catch (const std::exception& e) {
    out.outcome = SweptMatch::Outcome::kFailed;
    out.error = e.what();
  }
  return out;
}

StakeSweep::StakeSweep(Store& store, std::function<void(const char*)> crash_point,
                       std::chrono::milliseconds retry_every)
    : store_(store), crash_point_(std::move(crash_point)), run_(NewAccountId()), retry_every_(retry_every) {}

StakeSweep::~StakeSweep() {
  {
    std::lock_guard lock(retry_mutex_);
    stopping_ = true;
  }
  retry_cv_.notify_all();
  if (retry_.joinable()) retry_.join();
}

void StakeSweep::Start(std::function<int64_t()> now_s) {
  store_.HoldRun(run_);
  // A database notices a dead process's connection a moment after it died: a server started
  // again at once asks again after a second about the runs that still looked alive.
  std::vector<OpenMatchRecord> left = Seal(Others(), now_s());
  if (!left.empty()) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    left = Seal(Others(), now_s());
  }
  if (left.empty()) return;
  // Runs that still look alive (another server on the store, or a machine that went away
  // and whose connection the database has not noticed yet), and matches the store failed
  // to seal, are looked at again while this server serves, until none is left. What is
  // written down is read again each time: a live server forgets the matches it settles.
  std::fprintf(stderr, "velmora-server: %zu matches of other runs are looked at again every %lld ms\n", left.size(),
               static_cast<long long>(retry_every_.count()));
  retry_ = std::thread([this, now_s = std::move(now_s)] {
    std::unique_lock lock(retry_mutex_);
    for (bool more = true; more;) {
      if (retry_cv_.wait_for(lock, retry_every_, [this] { return stopping_; })) return;
      lock.unlock();
      try {
        more = !Seal(Others(), now_s()).empty();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-server: looking at the matches of other runs failed: %s\n", e.what());
      }
      lock.lock();
    }
  });
}

std::vector<OpenMatchRecord> StakeSweep::Others() {
  std::vector<OpenMatchRecord> records = store_.OpenMatches();
  std::erase_if(records, [&](const OpenMatchRecord& r) { return r.run == run_; });
  return records;
}

std::vector<OpenMatchRecord> StakeSweep::Seal(const std::vector<OpenMatchRecord>& records, int64_t now_s) {
  std::map<std::string, bool> gone;  // run -> whether its process is gone
  for (const OpenMatchRecord& record : records) {
    if (!gone.count(record.run)) gone[record.run] = store_.RunGone(record.run);
  }
  std::vector<OpenMatchRecord> left;
  int refunded = 0, matches = 0, failed = 0;
  for (const OpenMatchRecord& record : records) {
    if (!gone[record.run]) {  // another server still serves it
      left.push_back(record);
      continue;
    }
    SweptMatch m = SweepMatch(store_, record, now_s, [this] {
      if (crash_point_) crash_point_("sweep-refunded");
    });
    if (m.outcome == SweptMatch::Outcome::kFailed) {
      ++failed;
      std::fprintf(stderr, "velmora-server: match %s of an ended run could not be settled (%s); tried again later\n",
                   record.match_id.c_str(), m.error.c_str());
      left.push_back(record);
      continue;
    }
    try {
      store_.RemoveOpenMatch(record.match_id);
    } catch (const std::exception& e) {
      // Sealed: the next start finds nothing more to do with it.
      std::fprintf(stderr, "velmora-server: match %s stays written down: %s\n", record.match_id.c_str(), e.what());
    }
    if (!m.refunded.empty()) {
      ++matches;
      refunded += static_cast<int>(m.refunded.size());
      std::string who;
      for (const std::string& a : m.refunded) who += (who.empty() ? "" : ", ") + a;
      std::fprintf(stderr, "velmora-server: match %s ended with its server; gave back %zu of %zu stakes of %lld (%s)\n",
                   record.match_id.c_str(), m.refunded.size(), m.seats, static_cast<long long>(m.stake),
                   who.c_str());
    }
    std::lock_guard lock(mutex_);
    // Its players may have seen it begin only when every stake was in.
    if (m.outcome == SweptMatch::Outcome::kRefunded && m.staked.size() == m.seats) {
      for (const std::string& a : m.staked) untold_[a].push_back(record.match_id);
    }
    swept_[record.match_id] = std::move(m);
  }
  if (matches > 0 || failed > 0) {
    std::fprintf(stderr, "velmora-server: gave back %d stakes of %d matches left by ended runs%s\n", refunded, matches,
                 failed > 0 ? "; some could not be settled yet" : "");
  }
  return left;
}

void StakeSweep::Record(const MatchSetup& setup, int64_t now_s) {
  OpenMatchRecord r;
  r.match_id = setup.id;
  r.run = run_;
  r.stake = setup.room.stake;
  for (const MatchSeat& s : setup.seats) r.accounts.push_back(s.account_id);
  r.at = now_s;
  store_.AddOpenMatch(r);
}

void StakeSweep::Settled(const std::string& match_id) {
  try {
    store_.RemoveOpenMatch(match_id);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-server: settled match %s stays written down: %s\n", match_id.c_str(), e.what());
  }
}

Answer StakeSweep::NoMatch(const std::string& match_id, const std::string& account_id) {
  std::lock_guard lock(mutex_);
  auto it = swept_.find(match_id);
  if (it == swept_.end() || it->second.staked.count(account_id) == 0) return Answer::Error(code::kNoMatch);
  return Answer::Error(code::kNoMatch, it->second.outcome == SweptMatch::Outcome::kPaid ? kPaidOut : kGivenBack);
}

std::vector<std::string> StakeSweep::EndsFor(const std::string& account_id) {
  std::vector<std::string> matches;
  {
    std::lock_guard lock(mutex_);
    auto it = untold_.find(account_id);
    if (it == untold_.end()) return {};
    matches = std::move(it->second);
    untold_.erase(it);
  }
  int64_t coins = 0;
  try {
    if (std::optional<AccountRecord> a = store_.FindAccount(account_id)) coins = a->coins;
  } catch (const std::exception&) {
  }
  std::vector<std::string> out;
  std::lock_guard lock(mutex_);
  for (const std::string& id : matches) {
    const SweptMatch& m = swept_.at(id);
    // The seed and the rolls went with the server: there is nothing to check the dice by.
    out.push_back(json{{"type", "match_end"},
                       {"match", id},
                       {"winner", -1},
                       {"reason", "abandoned"},
                       {"pot", m.stake * static_cast<int64_t>(m.seats)},
                       {"prize", m.stake},
                       {"coins", coins},
                       {"seed", ""},
                       {"rolls", json::array()}}
                      .dump());
  }
  return out;
}

}  // namespace velmora::server

#include "server/match_hub.h"

#include <openssl/rand.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "server/ledger.h"
#include "server/secrets.h"
#include "server/stake_sweep.h"

namespace velmora::server {
namespace {

using nlohmann::json;

constexpr int64_t kChatFee = 10;
constexpr int64_t kSettleRetryMs = 2000;
constexpr int64_t kKeepEndedMs = 5 * 60 * 1000;  // an ended match still answers its players
constexpr int64_t kKeepLogMs = 60 * 60 * 1000;
constexpr size_t kTakeUpThreads = 4;  // matches taken up together once Redis is back
const char* const kRoomsClosed =
    "Coin rooms are closed for a moment: part of the service is out of reach. Your coins are safe.";
const char* const kRoomsOpen = "Coin rooms are open again.";
const char* const kMatchMoving = "The match is moving to another server. Try again in a moment.";

// Set while a request relayed by another instance runs, so that it is never relayed on.
thread_local bool t_relayed = false;

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) throw std::runtime_error("no randomness for a seed");
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : buf) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// An unbiased shuffle of who sits where, so the longest waiter does not always roll first.
template <class T>
void Shuffle(std::vector<T>& v) {
  for (size_t i = v.size(); i > 1; --i) {
    uint32_t r = 0;
    uint32_t limit = UINT32_MAX - UINT32_MAX % static_cast<uint32_t>(i);
    do {
      if (RAND_bytes(reinterpret_cast<unsigned char*>(&r), sizeof r) != 1) return;
    } while (r >= limit);
    std::swap(v[i - 1], v[r % i]);
  }
}

Answer StepError(const Match::Step& step) {
  Answer a = Answer::Error(step.error);
  if (step.error == code::kRateLimited) {
    a.fields["retryAfter"] = step.retry_after;
    a.message = "Please wait a moment before sending another message.";
  }
  return a;
}

}  // namespace

void LocalDelivery::Push(const std::string& account_id, const std::string& frame) {
  if (!PushHere(account_id, frame) && remote) remote(account_id, frame);
}

bool LocalDelivery::PushHere(const std::string& account_id, const std::string& frame) {
  std::shared_ptr<Peer> peer;
  bool gone = false;
  {
    std::lock_guard lock(mutex_);
    auto it = peers_.find(account_id);
    if (it == peers_.end()) return false;
    peer = it->second.lock();
    if (!peer) {
      peers_.erase(it);
      gone = true;
    }
  }
  if (gone && on_unbound) on_unbound(account_id);
  if (!peer) return false;
  peer->Push(frame);
  return true;
}

void LocalDelivery::PushAll(const std::string& frame) {
  std::vector<std::shared_ptr<Peer>> peers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [account, weak] : peers_) {
      if (auto p = weak.lock()) peers.push_back(std::move(p));
    }
  }
  for (auto& p : peers) p->Push(frame);
}

void LocalDelivery::Bind(const std::string& account_id, const std::weak_ptr<Peer>& peer) {
  bool fresh = false;
  {
    std::lock_guard lock(mutex_);
    fresh = peers_.count(account_id) == 0;
    peers_[account_id] = peer;
  }
  if (fresh && on_bound) on_bound(account_id);
}

bool LocalDelivery::Unbind(const std::string& account_id, const std::weak_ptr<Peer>& peer) {
  bool same = false;
  {
    std::lock_guard lock(mutex_);
    auto it = peers_.find(account_id);
    if (it == peers_.end()) return false;
    const std::weak_ptr<Peer>& bound = it->second;
    same = !bound.owner_before(peer) && !peer.owner_before(bound);
    if (same) peers_.erase(it);
  }
  if (same && on_unbound) on_unbound(account_id);
  return same;
}

bool LocalDelivery::Connected(const std::string& account_id) {
  std::lock_guard lock(mutex_);
  auto it = peers_.find(account_id);
  return it != peers_.end() && !it->second.expired();
}

struct MatchHub::Pool {
  boost::asio::thread_pool threads{2};
};

MatchHub::MatchHub(Store& store, const ServiceConfig& config, SharedState shared)
    : store_(store), config_(config), shared_(std::move(shared)), delivery_(local_), pool_(std::make_unique<Pool>()) {
  if (const char* at = std::getenv("VELMORA_TEST_CRASH_AT")) crash_at_ = at;
  if (const char* at = std::getenv("VELMORA_TEST_FAIL_ONCE_AT")) fail_once_at_ = at;
  timer_ = std::thread([this] { TimerLoop(); });
}

MatchHub::~MatchHub() {
  {
    std::lock_guard lock(timer_mutex_);
    stopping_ = true;
  }
  timer_cv_.notify_all();
  timer_.join();
  // The steps under way (a request relayed for a player who left, say) finish while the
  // cluster is still there; only then do relayed requests and take-overs stop.
  pool_->threads.join();
  // A take-over or a relayed request still running calls back through cluster_: it is
  // waited for while cluster_ is still there, and only then is the cluster let go.
  if (cluster_) cluster_->Stop();
  cluster_.reset();
}

void MatchHub::AbandonAll() {
  std::vector<std::shared_ptr<Live>> all;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, live] : matches_) all.push_back(live);
  }
  for (auto& live : all) {
    std::lock_guard lock(live->mutex);
    if (live->match.phase() == Match::Phase::kOver && live->match.settled()) continue;
    Match::Step step = live->match.Abandon(NowMs());
    Commit(*live, step);
  }
}

int64_t MatchHub::NowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + config_.clock_offset * 1000;
}

size_t MatchHub::MatchCount() {
  std::lock_guard lock(mutex_);
  return matches_.size();
}

std::string MatchHub::MatchKey(const std::string& match_id, const char* what, const std::string& account_id) {
  std::string key = "match/" + match_id + "/" + what + "/" + account_id;
  // Client keys have at most 64 bytes.
  if (key.size() <= 64) key.append(65 - key.size(), '.');
  return key;
}

void MatchHub::Run(std::function<void()> work) {
  boost::asio::post(pool_->threads, [work = std::move(work)] {
    try {
      work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velmora-server: a match step failed: %s\n", e.what());
    }
  });
}

std::shared_ptr<MatchHub::Live> MatchHub::Find(const std::string& match_id) {
  std::lock_guard lock(mutex_);
  auto it = matches_.find(match_id);
  return it == matches_.end() ? nullptr : it->second;
}

void MatchHub::Unseat(const std::string& account_id, const std::string& match_id) {
  {
    std::lock_guard lock(mutex_);
    auto it = seated_.find(account_id);
    if (it != seated_.end() && it->second == match_id) seated_.erase(it);
  }
  if (cluster_) {
    try {
      cluster_->Unseat(account_id, match_id);
    } catch (const SharedStateError&) {
      // A seat left behind names a match nobody holds; it keeps nobody out of the queues.
    }
  }
}

bool MatchHub::SeatedInRunningMatch(const std::string& account_id) {
  {
    std::lock_guard lock(mutex_);
    if (seated_.count(account_id)) return true;
  }
  if (!cluster_) return false;
  try {
    // A seat that names a match nobody holds any more keeps nobody out.
    std::optional<std::string> elsewhere = cluster_->SeatOf(account_id);
    return elsewhere && cluster_->HolderOf(*elsewhere);
  } catch (const SharedStateError&) {
    return false;
  }
}

// --- Queues and match-making ---

Answer MatchHub::Join(const QueueJoin& r, const SignedIn& who, const std::weak_ptr<Peer>& peer,
                      std::function<void()>& after) {
  std::optional<Room> room = FindRoom(r.room);
  if (!room) return Answer::Error(code::kUnknownRoom);
  {
    std::lock_guard lock(mutex_);
    auto it = seated_.find(who.account_id);
    if (it != seated_.end()) {
      Answer a = Answer::Error(code::kInMatch);
      a.fields["match"] = it->second;
      return a;
    }
  }
  if (cluster_) {
    if (!cluster_->Healthy()) return Answer::Error(code::kInternal, kRoomsClosed);
    std::optional<std::string> elsewhere = cluster_->SeatOf(who.account_id);
    if (elsewhere && cluster_->HolderOf(*elsewhere)) {
      Answer a = Answer::Error(code::kInMatch);
      a.fields["match"] = *elsewhere;
      return a;
    }
  }
  std::optional<AccountRecord> account = store_.FindAccount(who.account_id);
  if (!account) return Answer::Error(code::kInternal);
  if (account->coins < room->stake) return Answer::Error(code::kInsufficientCoins);
  local_.Bind(who.account_id, peer);
  shared_.queues->Join(room->key, QueueTicket{who.account_id, config_.instance, NowMs()});
  after = [this, room = *room] {
    try {
      MakeMatches(room);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velmora-server: match-making in %s failed: %s\n", room.key.c_str(), e.what());
    }
  };
  return Answer::Ok({{"room", room->key}, {"game", room->game}, {"seats", room->seats}, {"stake", room->stake}});
}

Answer MatchHub::LeaveQueue(const SignedIn& who) {
  shared_.queues->Leave(who.account_id);
  return Answer::Ok();
}

void MatchHub::MakeMatches(const Room& room) {
  for (;;) {
    std::vector<QueueTicket> group = shared_.queues->TakeGroup(room.key, room.seats);
    if (group.empty()) return;
    // A ticket given back while its player sat down in another match plays no second one:
    // it is dropped, and the others wait on at the head of the queue.
    std::vector<QueueTicket> free;
    for (const QueueTicket& t : group) {
      if (!SeatedInRunningMatch(t.account_id)) free.push_back(t);
    }
    if (free.size() < group.size()) {
      shared_.queues->ReturnGroup(room.key, free);
      continue;
    }
    std::vector<QueueTicket> order = group;  // as they waited, for a return to the queue
    Shuffle(group);
    MatchSetup setup;
    setup.id = NewAccountId();
    setup.room = room;
    setup.seed_hex = RandomHex(32);
    setup.timing.turn_ms = config_.turn_ms;
    setup.timing.start_ms = config_.start_ms;
    setup.timing.grace_ms = config_.grace_ms;
    std::vector<int> numbers = SeatNumbers(room.game, room.seats);
    const int64_t now_s = config_.Now();

    // Every seat is looked up before anything is written, so that a group with a player gone
    // costs nothing.
    std::vector<std::string> short_of_coins;
    bool store_failed = false;
    for (size_t i = 0; i < group.size() && !store_failed; ++i) {
      const std::string& account_id = group[i].account_id;
      try {
        std::optional<AccountRecord> a = store_.FindAccount(account_id);
        if (a && a->coins >= room.stake) {
          setup.seats.push_back({numbers[i], account_id, a->display_name, a->country, a->picture});
        } else {
          short_of_coins.push_back(account_id);
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-server: looking up a seat failed: %s\n", e.what());
        store_failed = true;
      }
    }
    auto give_back = [&](const std::vector<std::string>& out_of_queue) {
      // Those who cannot pay leave the queue; the others wait on at its head.
      std::vector<QueueTicket> back;
      for (const QueueTicket& t : order) {
        if (std::find(out_of_queue.begin(), out_of_queue.end(), t.account_id) == out_of_queue.end()) {
          back.push_back(t);
        }
      }
      for (const std::string& account_id : out_of_queue) {
        delivery_.Push(account_id,
                       json{{"type", "queue_left"}, {"room", room.key}, {"reason", "insufficient_coins"}}.dump());
      }
      shared_.queues->ReturnGroup(room.key, back);
    };
    if (store_failed || !short_of_coins.empty()) {
      give_back(short_of_coins);
      if (store_failed) return;
      continue;
    }

    // The setup is logged before any coin moves: whoever holds the match after a crash finds
    // it, and gives back exactly the stakes that were taken.
    const int64_t now = NowMs();
    json setup_event = Match::SetupEvent(setup, now);
    auto live = std::make_shared<Live>(Match(setup_event));
    live->setup = setup_event;
    std::lock_guard match_lock(live->mutex);
    try {
      if (cluster_ && !cluster_->Hold(setup.id)) throw SharedStateError("the match has no lease");
      if (!Log(*live, setup_event)) throw SharedStateError("the match's lease is another's");
      // Its players sit in it before any stake is taken: should this instance die before it
      // tells them, a player who signs in elsewhere is sent back to this match (taken over
      // from its log) instead of queueing for another while its stake lies here.
      if (cluster_) {
        std::vector<std::string> players;
        for (const MatchSeat& s : setup.seats) players.push_back(s.account_id);
        cluster_->SeatAll(players, setup.id);
      }
      if (sweep_) sweep_->Record(setup, now_s);
    } catch (const std::exception& e) {
      // Nothing was taken: the players wait on.
      std::fprintf(stderr, "velmora-server: match %s has no log: %s\n", setup.id.c_str(), e.what());
      if (cluster_) cluster_->Done(setup.id);
      give_back({});
      return;
    }
    CrashPoint("setup-logged");

    bool all_paid = true;
    for (const MatchSeat& seat : setup.seats) {
      const std::string& account_id = seat.account_id;
      try {
        KeyedResult k = store_.RunKeyed(account_id, MatchKey(setup.id, "stake", account_id), "match_stake", now_s,
                                        [&](KeyedTx& tx) -> std::optional<std::string> {
                                          std::optional<int64_t> left = tx.Move(-room.stake, "stake");
                                          if (!left) return std::nullopt;
                                          return json{{"coins", *left}}.dump();
                                        });
        if (k.outcome != KeyedResult::Outcome::kApplied && k.outcome != KeyedResult::Outcome::kReplayed) {
          if (k.outcome == KeyedResult::Outcome::kRefused) short_of_coins.push_back(account_id);
          all_paid = false;
          break;
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-server: taking a stake failed: %s\n", e.what());
        store_failed = true;
        all_paid = false;
        break;
      }
      CrashPoint("stake-taken");
    }
    if (all_paid) CrashPoint("stakes-taken");

    Match::Step step = all_paid ? live->match.Staked(NowMs()) : live->match.Abandon(NowMs());
    bool logged = false;
    try {
      logged = true;
      for (const json& e : step.events) logged = logged && Log(*live, e);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velmora-server: the log of match %s failed: %s\n", setup.id.c_str(), e.what());
      logged = false;
    }
    if (!logged) {
      // Another instance holds it now, or will from its log, and settles its stakes: nobody
      // here is told of it. Should Redis come back without the log, the setup kept aside
      // gives back what was taken.
      live->lost = true;
      if (cluster_) cluster_->Forget(setup.id);
      {
        std::lock_guard lock(mutex_);
        kept_aside_[setup.id] = Kept{setup_event, live->events};
      }
      std::fprintf(stderr, "velmora-server: match %s goes to another instance before it starts\n", setup.id.c_str());
      return;
    }
    {
      std::lock_guard lock(mutex_);
      matches_[setup.id] = live;
      if (all_paid) {
        for (const MatchSeat& s : setup.seats) seated_[s.account_id] = setup.id;
      }
    }
    if (!all_paid) {
      // Given up before it began: the stakes taken go back, and the group waits on.
      for (const MatchSeat& s : setup.seats) Unseat(s.account_id, setup.id);
      Settle(*live);
      Arm(*live);
      give_back(short_of_coins);
      if (store_failed) return;
      continue;
    }
    for (const MatchSeat& s : setup.seats) {
      json start = live->match.Snapshot(s.seat, now);
      start["type"] = "match_start";
      delivery_.Push(s.account_id, start.dump());
    }
    Arm(*live);
  }
}

void MatchHub::FailPoint(const char* point) {
  if (fail_once_at_ != point || failed_once_.exchange(true)) return;
  std::fprintf(stderr, "velmora-server: failing once at \"%s\" as told by VELMORA_TEST_FAIL_ONCE_AT\n", point);
  throw SharedStateError(std::string("failing once at ") + point);
}

void MatchHub::CrashPoint(const char* point) const {
  if (crash_at_ != point) return;
  std::fprintf(stderr, "velmora-server: stopping dead at \"%s\" as told by VELMORA_TEST_CRASH_AT\n", point);
  std::fflush(stderr);
  ::_exit(70);
}

// --- Requests of a seated player ---

Answer MatchHub::Act(const std::string& match_id, const SignedIn& who,
                     const std::function<Answer(Live&, int seat, int64_t now)>& decide) {
  std::shared_ptr<Live> live = Find(match_id);
  if (!live && cluster_) {
    TakeUpIfKept(match_id);  // kept aside since Redis was away: its player asks for it
    live = Find(match_id);
    if (!live) {
      std::lock_guard lock(mutex_);
      // Being replayed here right now: there in a moment.
      if (taking_over_.count(match_id)) return Answer::Error(code::kInternal, kMatchMoving);
    }
  }
  if (!live) return sweep_ ? sweep_->NoMatch(match_id, who.account_id) : Answer::Error(code::kNoMatch);
  std::lock_guard lock(live->mutex);
  if (live->lost) return Answer::Error(code::kInternal, kMatchMoving);
  int seat = live->match.SeatOf(who.account_id);
  if (seat < 0) return Answer::Error(code::kNoMatch);
  const Match::Player* p = live->match.PlayerAt(seat);
  if (p && p->state == Match::SeatState::kAway && (t_relayed || local_.Connected(who.account_id))) {
    // A seat taken for away asks something over a live connection: it is back. (A take-over
    // right after Redis returned may not reach a player on another instance whose channel
    // is not yet listened to again, and takes that seat for away.)
    Match::Step back = live->match.Back(seat, NowMs());
    Commit(*live, back);
    if (live->lost) return Answer::Error(code::kInternal, kMatchMoving);
  }
  Answer a = decide(*live, seat, NowMs());
  // The step could not be logged: it did not happen, and the match goes on elsewhere.
  if (live->lost) return Answer::Error(code::kInternal, kMatchMoving);
  return a;
}

Answer MatchHub::Roll(const MatchRoll& r, const SignedIn& who) {
  if (auto a = Relay(r.match, who, {{"op", "roll"}, {"match", r.match}, {"turn", r.turn}, {"nonce", r.nonce}})) return *a;
  return Act(r.match, who, [&](Live& live, int seat, int64_t now) {
    Match::Step step = live.match.Roll(seat, r.turn, r.nonce, now);
    if (!step.ok()) return StepError(step);
    int value = live.match.rolls().back().value;
    Commit(live, step);
    return Answer::Ok({{"value", value}});
  });
}

Answer MatchHub::Move(const MatchMove& r, const SignedIn& who) {
  if (auto a = Relay(r.match, who, {{"op", "move"}, {"match", r.match}, {"turn", r.turn}, {"token", r.token}})) return *a;
  return Act(r.match, who, [&](Live& live, int seat, int64_t now) {
    Match::Step step = live.match.Move(seat, r.turn, r.token, now);
    if (!step.ok()) return StepError(step);
    Commit(live, step);
    return Answer::Ok();
  });
}

Answer MatchHub::Chat(const MatchChat& r, const SignedIn& who) {
  if (auto a = Relay(r.match, who, {{"op", "chat"}, {"match", r.match}, {"phrase", r.phrase}, {"key", r.key}})) return *a;
  return Act(r.match, who, [&](Live& live, int seat, int64_t now) {
    // The chat and its fee go together: a key used before is answered as it was the first
    // time; otherwise the chat is logged, then paid for, and only then told. A chat that
    // cannot be logged costs nothing; one logged but not paid (the coins went meanwhile, the
    // store failed, the instance died) is told to nobody.
    Answer refusal;
    auto short_of_coins = [&] { refusal = Answer::Error(code::kInsufficientCoins, "You don't have enough coins!"); };
    KeyedResult first = store_.RunKeyed(who.account_id, r.key, "match_chat", config_.Now(),
                                        [&](KeyedTx& tx) -> std::optional<std::string> {
                                          if (tx.Coins() < kChatFee) short_of_coins();
                                          return std::nullopt;  // only a look: nothing is kept
                                        });
    if (first.outcome != KeyedResult::Outcome::kRefused || !refusal.ok()) return KeyedAnswer(first, refusal);
    Match::Step step = live.match.Chat(seat, r.phrase, now);
    if (!step.ok()) return StepError(step);
    if (!Write(live, step)) return Answer::Error(code::kInternal, kMatchMoving);
    CrashPoint("chat-logged");
    KeyedResult k;
    try {
      k = store_.RunKeyed(who.account_id, r.key, "match_chat", config_.Now(),
                          [&](KeyedTx& tx) -> std::optional<std::string> {
                            std::optional<int64_t> left = tx.Move(-kChatFee, "chat");
                            if (!left) {
                              short_of_coins();
                              return std::nullopt;
                            }
                            return json{{"coins", *left}}.dump();
                          });
    } catch (...) {
      step.messages.clear();
      Finish(live, step);
      throw;
    }
    if (k.outcome != KeyedResult::Outcome::kApplied) step.messages.clear();
    Finish(live, step);
    return KeyedAnswer(k, refusal);
  });
}

Answer MatchHub::Leave(const MatchLeave& r, const SignedIn& who) {
  if (auto a = Relay(r.match, who, {{"op", "leave"}, {"match", r.match}})) return *a;
  return Act(r.match, who, [&](Live& live, int seat, int64_t now) {
    Match::Step step = live.match.Leave(seat, now);
    Commit(live, step);
    Unseat(who.account_id, live.match.id());
    return Answer::Ok();
  });
}

Answer MatchHub::State(const MatchState& r, const SignedIn& who) {
  if (auto a = Relay(r.match, who, {{"op", "state"}, {"match", r.match}})) return *a;
  return Act(r.match, who, [&](Live& live, int seat, int64_t now) {
    const Match& m = live.match;
    json state = m.Snapshot(seat, now);
    Answer a = Answer::Ok({{"state", state}});
    // Over and paid: a player who missed its end (away, or on an instance that died) hears
    // it now, with the seed that checks its dice.
    if (m.phase() == Match::Phase::kOver && m.settled() && m.staked()) {
      if (const Match::Player* p = m.PlayerAt(seat)) a.fields["end"] = EndFrame(m, *p, state["rolls"]);
    }
    return a;
  });
}

// --- Connections ---

void MatchHub::OnSignedIn(const std::string& account_id, const std::weak_ptr<Peer>& peer, std::function<void()>& after) {
  std::string match_id;
  {
    std::lock_guard lock(mutex_);
    auto it = seated_.find(account_id);
    if (it != seated_.end()) match_id = it->second;
  }
  if (match_id.empty() && cluster_) {
    // Seated in a match another instance holds: its messages come here, and it is told the
    // player is back.
    std::optional<std::string> elsewhere;
    try {
      elsewhere = cluster_->SeatOf(account_id);
    } catch (const SharedStateError&) {
    }
    if (!elsewhere) return;
    local_.Bind(account_id, peer);
    after = [this, account_id, match_id = *elsewhere] {
      Relay(match_id, SignedIn{account_id, ""}, {{"op", "back"}, {"match", match_id}});
    };
    return;
  }
  if (match_id.empty()) {
    // Its match was given back at start: it hears how it ended.
    if (sweep_) {
      if (std::vector<std::string> ends = sweep_->EndsFor(account_id); !ends.empty()) {
        after = [peer, ends] {
          if (std::shared_ptr<Peer> p = peer.lock()) {
            for (const std::string& frame : ends) p->Push(frame);
          }
        };
      }
    }
    return;
  }
  local_.Bind(account_id, peer);
  after = [this, account_id, match_id] { Returned(account_id, match_id); };
}

void MatchHub::Returned(const std::string& account_id, const std::string& match_id) {
  {
    std::shared_ptr<Live> live = Find(match_id);
    if (!live) return;
    std::lock_guard lock(live->mutex);
    int seat = live->match.SeatOf(account_id);
    if (seat < 0 || live->match.phase() == Match::Phase::kOver) return;
    const int64_t now = NowMs();
    json resume = live->match.Snapshot(seat, now);
    resume["type"] = "match_resume";
    delivery_.Push(account_id, resume.dump());
    Match::Step step = live->match.Back(seat, now);
    Commit(*live, step);
  }
}

void MatchHub::Closed(const std::string& account_id, const std::weak_ptr<Peer>& peer) {
  // Only the connection the player plays from counts; an older one closing changes nothing.
  if (!local_.Unbind(account_id, peer)) return;
  Run([this, account_id] {
    // Signed in again meanwhile: nothing was lost.
    if (local_.Connected(account_id)) return;
    shared_.queues->Leave(account_id);
    std::string match_id;
    {
      std::lock_guard lock(mutex_);
      auto it = seated_.find(account_id);
      if (it != seated_.end()) match_id = it->second;
    }
    if (match_id.empty() && cluster_) {
      // The match is another instance's: it is told the player has gone.
      if (std::optional<std::string> elsewhere = cluster_->SeatOf(account_id)) {
        Relay(*elsewhere, SignedIn{account_id, ""}, {{"op", "away"}, {"match", *elsewhere}});
      }
      return;
    }
    if (match_id.empty()) return;
    Departed(account_id, match_id);
  });
}

void MatchHub::Departed(const std::string& account_id, const std::string& match_id) {
  std::shared_ptr<Live> live = Find(match_id);
  if (!live) return;
  std::lock_guard lock(live->mutex);
  int seat = live->match.SeatOf(account_id);
  if (seat < 0) return;
  Match::Step step = live->match.Away(seat, NowMs());
  Commit(*live, step);
}

// --- Committing steps ---

void MatchHub::Commit(Live& live, Match::Step& step) {
  if (Write(live, step)) Finish(live, step);
}

bool MatchHub::Write(Live& live, const Match::Step& step) {
  Match& m = live.match;
  if (live.lost) return false;
  if (cluster_ && !live.log_broken) {
    // Among several instances the log is the match: a step that cannot be logged is told to
    // nobody, and whichever instance takes the match next goes on from its log.
    bool logged = true;
    try {
      for (const json& e : step.events) {
        if (!Log(live, e)) {
          logged = false;
          break;
        }
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velmora-server: the log of match %s failed: %s; it goes on from its log\n",
                   m.id().c_str(), e.what());
      logged = false;
    }
    if (!logged) {
      Drop(live, /*keep_aside=*/true);
      if (live.behind) {
        // The log is ahead of what was written here: the match is taken up again from it at
        // once, and its players are sent where it stands.
        Run([this, id = m.id()] {
          if (!Find(id) && Retake(id) && !TakeOver(id)) cluster_->Done(id);
        });
      }
      return false;
    }
  } else if (!live.log_broken) {
    try {
      for (const json& e : step.events) shared_.logs->Append(m.id(), e.dump());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velmora-server: the log of match %s failed: %s; the match is given up\n", m.id().c_str(),
                   e.what());
      live.log_broken = true;
    }
  }
  return true;
}

void MatchHub::Finish(Live& live, const Match::Step& step) {
  Match& m = live.match;
  Deliver(live, step.messages);
  if (live.log_broken && m.phase() != Match::Phase::kOver) {
    Match::Step gone = m.Abandon(NowMs());
    Deliver(live, gone.messages);
  }
  // Seats that have left for good may join another match.
  for (const Match::Player& p : m.players()) {
    if (p.state == Match::SeatState::kLeft || m.phase() == Match::Phase::kOver) Unseat(p.who.account_id, m.id());
  }
  if (m.phase() == Match::Phase::kOver && !m.settled()) Settle(live);
  Arm(live);
}

void MatchHub::Deliver(const Live& live, const std::vector<json>& messages) {
  const Match& m = live.match;
  for (const json& msg : messages) {
    const std::string type = msg.at("type").get<std::string>();
    if (type == "match_end") continue;  // each seat's own, once the coins are paid
    const int about = msg.value("seat", -1);
    const std::string frame = msg.dump();
    for (const Match::Player& p : m.players()) {
      if (type == "chat" && p.who.seat == about) continue;
      if (p.state == Match::SeatState::kLeft && !(type == "seat_left" && p.who.seat == about)) continue;
      delivery_.Push(p.who.account_id, frame);
    }
  }
}

void MatchHub::Settle(Live& live) {
  Match& m = live.match;
  const Room& room = m.room();
  const int64_t now_s = config_.Now();
  if (m.staked()) CrashPoint("end-logged");
  try {
    auto credit = [&](const std::string& account_id, const char* what, int64_t amount, const char* reason) {
      KeyedResult k = store_.RunKeyed(account_id, MatchKey(m.id(), what, account_id), "match_settle", now_s,
                                      [&](KeyedTx& tx) -> std::optional<std::string> {
                                        std::optional<int64_t> c = tx.Move(amount, reason);
                                        if (!c) return std::nullopt;
                                        return json{{"coins", *c}}.dump();
                                      });
      if (k.outcome != KeyedResult::Outcome::kApplied && k.outcome != KeyedResult::Outcome::kReplayed) {
        throw StoreError("a credit of the match was refused");
      }
    };
    if (!m.staked()) {
      // Given up before it began: each stake's key is claimed now, so that a stake nobody
      // took can never be taken any more, and only a stake that was taken is given back.
      for (const Match::Player& p : m.players()) {
        KeyedResult k = store_.RunKeyed(p.who.account_id, MatchKey(m.id(), "stake", p.who.account_id), "match_stake",
                                        now_s, [](KeyedTx&) -> std::optional<std::string> {
                                          return json{{"void", true}}.dump();
                                        });
        if (k.outcome != KeyedResult::Outcome::kReplayed) continue;
        json first = json::parse(k.answer, nullptr, false);
        if (first.is_object() && first.contains("coins")) credit(p.who.account_id, "refund", room.stake, "refund");
      }
    } else if (m.end_reason() == "abandoned") {
      for (const Match::Player& p : m.players()) credit(p.who.account_id, "refund", room.stake, "refund");
    } else if (const Match::Player* w = m.PlayerAt(m.winner())) {
      credit(w->who.account_id, "prize", m.pot(), "prize");
    }
  } catch (const std::exception& e) {
    // Every credit has its own key: trying again pays nothing twice.
    std::fprintf(stderr, "velmora-server: settling match %s failed: %s; trying again\n", m.id().c_str(), e.what());
    live.settle_retry_at = NowMs() + kSettleRetryMs;
    return;
  }
  live.settle_retry_at = -1;
  CrashPoint("prize-paid");
  const int64_t now = NowMs();
  Match::Step step = m.Settled(now);
  if (!live.log_broken) {
    try {
      for (const json& e : step.events) Log(live, e);
      shared_.logs->Close(m.id(), kKeepLogMs);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velmora-server: the log of match %s failed: %s\n", m.id().c_str(), e.what());
    }
  }
  // Paid: it runs no more. Its lease stays this instance's while it is kept, so that a player
  // who comes back on another instance still reaches it and hears how it ended. Should the
  // unlisting fail, whoever takes it finds it settled, or settles it again under the same
  // ledger keys, which pays nothing twice.
  if (cluster_) cluster_->Ended(m.id());
  if (sweep_) sweep_->Settled(m.id());
  live.purge_at = now + kKeepEndedMs;
  if (!m.staked()) return;  // its players never saw it begin
  const json rolls = m.Snapshot(-1, now)["rolls"];
  for (const Match::Player& p : m.players()) delivery_.Push(p.who.account_id, EndFrame(m, p, rolls).dump());
}

json MatchHub::EndFrame(const Match& m, const Match::Player& p, const json& rolls) {
  int64_t coins = 0;
  try {
    if (std::optional<AccountRecord> a = store_.FindAccount(p.who.account_id)) coins = a->coins;
  } catch (const std::exception&) {
  }
  // What the settling paid this seat: its stake back from a match given up, the pot to the
  // winner.
  int64_t prize = 0;
  if (m.end_reason() == "abandoned") {
    prize = m.room().stake;
  } else if (m.winner() == p.who.seat) {
    prize = m.pot();
  }
  return {{"type", "match_end"},
          {"match", m.id()},
          {"winner", m.winner()},
          {"reason", m.end_reason()},
          {"pot", m.pot()},
          {"prize", prize},
          {"coins", coins},
          {"seed", m.seed_hex()},
          {"rolls", rolls}};
}

// --- Clocks ---

void MatchHub::Arm(Live& live) {
  int64_t at = live.match.NextDue();
  if (live.settle_retry_at >= 0) at = live.settle_retry_at;
  if (live.purge_at >= 0) at = live.purge_at;
  if (at < 0 || at == live.armed_at) return;
  live.armed_at = at;
  Schedule(live.match.id(), at);
}

void MatchHub::Schedule(const std::string& match_id, int64_t at) {
  {
    std::lock_guard lock(timer_mutex_);
    due_.emplace(at, match_id);
  }
  timer_cv_.notify_one();
}

void MatchHub::TimerLoop() {
  std::unique_lock lock(timer_mutex_);
  while (!stopping_) {
    if (due_.empty()) {
      timer_cv_.wait(lock);
      continue;
    }
    auto first = due_.begin();
    int64_t wait = first->first - NowMs();
    if (wait > 0) {
      timer_cv_.wait_for(lock, std::chrono::milliseconds(std::min<int64_t>(wait, 1000)));
      continue;
    }
    std::string id = first->second;
    due_.erase(first);
    Run([this, id] { OnDue(id); });
  }
}

void MatchHub::OnDue(const std::string& match_id) {
  std::shared_ptr<Live> live = Find(match_id);
  if (!live) return;
  std::lock_guard lock(live->mutex);
  live->armed_at = -1;
  const int64_t now = NowMs();
  Match& m = live->match;
  if (live->purge_at >= 0) {
    if (now >= live->purge_at) {
      {
        std::lock_guard hub(mutex_);
        matches_.erase(match_id);
      }
      if (cluster_) cluster_->Done(match_id);  // its lease retires with it
      return;
    }
  } else if (m.phase() == Match::Phase::kOver) {
    if (!m.settled() && live->settle_retry_at >= 0 && now >= live->settle_retry_at) Settle(*live);
  } else {
    Match::Step step = m.Tick(now);
    Commit(*live, step);
    return;
  }
  Arm(*live);
}

}  // namespace velmora::server

namespace velmora::server {

// --- Among several instances ---

void MatchHub::JoinCluster(const std::string& url, const RedisSharedStateOptions& options, ClusterTiming timing) {
  Cluster::Hooks hooks;
  hooks.call = [this](const std::string& request) { return OnRelayed(request); };
  hooks.push = [this](const std::string& account_id, const std::string& frame) { local_.PushHere(account_id, frame); };
  hooks.take_over = [this](const std::string& match_id) { return TakeOver(match_id); };
  hooks.lost = [this](const std::string& match_id) { LetGo(match_id); };
  hooks.health = [this](bool healthy) { OnHealth(healthy); };
  hooks.scanned = [this] {
    // A match whose taking up failed on the way (Redis slow or gone again) is tried again
    // with each scan: nobody else may know of it, with Redis having come back empty.
    bool waiting = false;
    {
      std::lock_guard lock(mutex_);
      waiting = !kept_aside_.empty();
    }
    if (waiting) TakeUpKeptAside();
  };
  cluster_ = std::make_unique<Cluster>(url, config_.instance, options, timing, std::move(hooks));
  local_.remote = [this](const std::string& account_id, const std::string& frame) {
    return cluster_->PushRemote(account_id, frame);
  };
  local_.on_bound = [this](const std::string& account_id) { cluster_->Listen(account_id); };
  local_.on_unbound = [this](const std::string& account_id) { cluster_->Unlisten(account_id); };
  // Only now may the other instances reach this one, and its scans take matches over.
  cluster_->Start();
}

void MatchHub::SweepLeftStakes() {
  if (cluster_ || sweep_) throw std::logic_error("the stakes are swept once, by a server serving alone");
  auto sweep = std::make_unique<StakeSweep>(store_, [this](const char* point) { CrashPoint(point); });
  sweep->Start([this] { return config_.Now(); });
  sweep_ = std::move(sweep);
}

bool MatchHub::Retake(const std::string& match_id) { return !let_go_ && cluster_->Hold(match_id); }

void MatchHub::Stop() {
  if (cluster_) {
    let_go_ = true;
    cluster_->LetGoAll();
  } else {
    AbandonAll();
  }
}

bool MatchHub::Log(Live& live, const json& event) {
  const std::string& id = live.match.id();
  if (!cluster_) {
    shared_.logs->Append(id, event.dump());
    return true;
  }
  const std::string text = event.dump();
  const std::string lease = cluster_->LeaseName(id);
  const auto count = static_cast<int64_t>(live.events.size());
  int64_t n = shared_.logs->AppendAt(id, text, count, lease, config_.instance);
  if (n == 0) {
    // The lease ran out with nobody taking it (a Redis that came back empty): taken again.
    if (!Retake(id)) return false;
    n = shared_.logs->AppendAt(id, text, count, lease, config_.instance);
    if (n == 0) return false;
  }
  if (n == count + 1) {
    live.events.push_back(text);
    return true;
  }
  const int64_t held = -1 - n;
  if (held > count) {
    // The log holds events this instance never heard were written (an append whose answer
    // was lost): the match goes on from the log, and its players are told where it stands.
    std::fprintf(stderr, "velmora-server: the log of match %s holds %lld events, %lld written here; it goes on from its log\n",
                 id.c_str(), static_cast<long long>(held), static_cast<long long>(count));
    live.behind = true;
    return false;
  }
  // Redis came back without the log, or with part of it: this instance still holds every
  // event it wrote, and puts them back before the new one.
  if (!RepairLog(id, live.events)) return false;
  n = shared_.logs->AppendAt(id, text, count, lease, config_.instance);
  if (n != count + 1) return false;
  live.events.push_back(text);
  try {
    Reseat(live);
  } catch (const SharedStateError&) {
    // Each seat is known here; a player signing in elsewhere asks again later.
  }
  return true;
}

void MatchHub::Reseat(const Live& live) {
  const Match& m = live.match;
  if (m.phase() == Match::Phase::kOver) return;
  for (const Match::Player& p : m.players()) {
    if (p.state != Match::SeatState::kLeft) cluster_->Seat(p.who.account_id, m.id());
  }
}

bool MatchHub::RepairLog(const std::string& match_id, const std::vector<std::string>& events) {
  std::vector<std::string> log = shared_.logs->Read(match_id);
  if (log.size() > events.size() || !std::equal(log.begin(), log.end(), events.begin())) {
    std::fprintf(stderr, "velmora-server: the log of match %s is not the one written here (%zu events, %zu here)\n",
                 match_id.c_str(), log.size(), events.size());
    return false;
  }
  if (log.size() == events.size()) return true;
  int64_t n = shared_.logs->Rewrite(match_id, events, cluster_->LeaseName(match_id), config_.instance);
  if (n != static_cast<int64_t>(events.size())) return false;  // another instance holds it now
  std::fprintf(stderr, "velmora-server: the log of match %s had %zu of its %zu events; written again\n",
               match_id.c_str(), log.size(), events.size());
  return true;
}

void MatchHub::Drop(Live& live, bool keep_aside) {
  live.lost = true;
  const std::string id = live.match.id();
  {
    std::lock_guard lock(mutex_);
    matches_.erase(id);
    if (keep_aside && live.match.phase() != Match::Phase::kOver) kept_aside_[id] = Kept{live.setup, live.events};
    for (auto it = seated_.begin(); it != seated_.end();) {
      it = it->second == id ? seated_.erase(it) : std::next(it);
    }
  }
  if (cluster_) cluster_->Forget(id);
  std::fprintf(stderr, "velmora-server: instance %s no longer holds match %s\n", config_.instance.c_str(), id.c_str());
}

void MatchHub::LetGo(const std::string& match_id) {
  std::shared_ptr<Live> live = Find(match_id);
  if (!live) return;
  std::lock_guard lock(live->mutex);
  if (!live->lost) Drop(*live, /*keep_aside=*/true);
}

void MatchHub::TakeUpKeptAside() {
  std::vector<std::pair<std::string, Kept>> kept;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, k] : kept_aside_) kept.emplace_back(id, std::move(k));
    kept_aside_.clear();
  }
  // Every match that could not log its step while Redis was away waits here: a few threads
  // take them up together, so that the last is back seconds after Redis, not a minute.
  // (A player who asks about one meanwhile has it taken up at once: TakeUpIfKept.)
  const size_t threads = std::min<size_t>(kTakeUpThreads, kept.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < kept.size(); i = next++) TakeUp(kept[i].first, std::move(kept[i].second));
  };
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& t : helpers) t.join();
}

void MatchHub::TakeUp(const std::string& id, Kept k) {
  if (Find(id)) return;  // taken up already by a scan of this instance
  try {
    FailPoint("take-up");
    // Another instance may have it by now; otherwise it goes on here from its log (put
    // back from what this instance wrote when Redis lost it), or, when nothing of it is
    // left, ends with every stake given back.
    if (!Retake(id)) {
      if (!cluster_->Healthy()) throw SharedStateError("Redis is away");
      // This instance's own scan may have taken its lease already, its replay still to come:
      // it goes on here now. Another instance's is left to it. One that nobody holds (its
      // lease ran out just now) is tried again with the next scan.
      const std::optional<std::string> holder = cluster_->HolderOf(id);
      if (!holder) throw SharedStateError("its lease is between holders");
      if (*holder != config_.instance) return;
    }
    if (!TakeOver(id, &k)) cluster_->Done(id);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-server: match %s waits for Redis: %s\n", id.c_str(), e.what());
    std::lock_guard lock(mutex_);
    kept_aside_.emplace(id, std::move(k));
  }
}

void MatchHub::TakeUpIfKept(const std::string& match_id) {
  if (!cluster_ || !cluster_->Healthy()) return;
  Kept k;
  {
    std::lock_guard lock(mutex_);
    auto it = kept_aside_.find(match_id);
    if (it == kept_aside_.end()) return;
    k = std::move(it->second);
    kept_aside_.erase(it);
  }
  TakeUp(match_id, std::move(k));
}

std::optional<Answer> MatchHub::Relay(const std::string& match_id, const SignedIn& who, json request) {
  if (!cluster_ || t_relayed) return std::nullopt;
  // A match of this instance's that waits to be taken up again after Redis was away: its
  // player asks, so it is taken up now.
  if (!Find(match_id)) TakeUpIfKept(match_id);
  if (Find(match_id)) return std::nullopt;
  request["account"] = who.account_id;
  std::optional<std::string> answer;
  try {
    answer = cluster_->CallHolder(match_id, request.dump());
  } catch (const SharedStateError&) {
    return Answer::Error(code::kInternal, kRoomsClosed);
  }
  if (!answer) {
    // Nobody answers for it: no such match, or one on its way to another instance.
    std::optional<std::string> seat;
    try {
      seat = cluster_->SeatOf(who.account_id);
    } catch (const SharedStateError&) {
    }
    if (seat && *seat == match_id) return Answer::Error(code::kInternal, kMatchMoving);
    return std::nullopt;
  }
  json j = json::parse(*answer, nullptr, false);
  if (!j.is_object()) return Answer::Error(code::kInternal);
  Answer a;
  a.code = j.value("code", "");
  a.message = j.value("message", "");
  a.fields = j.value("fields", json::object());
  return a;
}

// A request of a player connected to another instance, for a match held here. That instance
// has checked the player's session.
std::string MatchHub::OnRelayed(const std::string& request) {
  json r = json::parse(request, nullptr, false);
  Answer a = Answer::Error(code::kBadRequest);
  t_relayed = true;
  try {
    if (r.is_object()) {
      SignedIn who{r.value("account", ""), ""};
      const std::string op = r.value("op", ""), match = r.value("match", "");
      if (op == "roll") {
        a = Roll(MatchRoll{match, r.value("turn", int64_t{0}), r.value("nonce", "")}, who);
      } else if (op == "move") {
        a = Move(MatchMove{match, r.value("turn", int64_t{0}), r.value("token", 0)}, who);
      } else if (op == "chat") {
        a = Chat(MatchChat{match, r.value("phrase", 0), r.value("key", "")}, who);
      } else if (op == "leave") {
        a = Leave(MatchLeave{match}, who);
      } else if (op == "state") {
        a = State(MatchState{match}, who);
      } else if (op == "back") {
        Returned(who.account_id, match);
        a = Answer::Ok();
      } else if (op == "away") {
        if (!local_.Connected(who.account_id)) Departed(who.account_id, match);
        a = Answer::Ok();
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-server: a relayed %s failed: %s\n", r.is_object() ? r.value("op", "?").c_str() : "?",
                 e.what());
    a = Answer::Error(code::kInternal);
  }
  t_relayed = false;
  return json{{"code", a.code}, {"message", a.message}, {"fields", a.fields}}.dump();
}

bool MatchHub::TakeOver(const std::string& match_id, const Kept* given) {
  {
    // Taken up here already, or on its way: a scan and the return of Redis may both find it,
    // and only one of them replays it and writes on.
    std::lock_guard lock(mutex_);
    if (matches_.count(match_id) || !taking_over_.insert(match_id).second) return true;
  }
  struct Taken {
    MatchHub& hub;
    const std::string& id;
    ~Taken() {
      std::lock_guard lock(hub.mutex_);
      hub.taking_over_.erase(id);
    }
  } taken{*this, match_id};
  Kept kept;
  {
    std::lock_guard lock(mutex_);
    auto it = kept_aside_.find(match_id);
    if (it != kept_aside_.end()) {
      kept = std::move(it->second);
      kept_aside_.erase(it);
    }
  }
  if (given) kept = *given;
  struct PutBack {  // should the take-over fail on the way, what was kept aside stays so
    MatchHub& hub;
    const std::string& id;
    Kept& kept;
    bool done = false;
    ~PutBack() {
      if (done || (kept.events.empty() && !kept.setup.is_object())) return;
      std::lock_guard lock(hub.mutex_);
      hub.kept_aside_.emplace(id, std::move(kept));
    }
  } put_back{*this, match_id, kept};
  const json* setup = kept.setup.is_object() ? &kept.setup : nullptr;
  std::vector<std::string> log = shared_.logs->Read(match_id);  // a failure: tried again later
  if (!kept.events.empty() && log.size() < kept.events.size() &&
      std::equal(log.begin(), log.end(), kept.events.begin())) {
    // Redis came back without the log, or with part of it, and this instance still has what
    // it wrote: that goes back, and the match goes on from it.
    if (!RepairLog(match_id, kept.events)) throw SharedStateError("the log of match " + match_id + " is another's");
    log = kept.events;
  }
  put_back.done = true;
  if (log.empty() && setup) log.push_back("");  // replays to nothing: given up below
  if (log.empty()) {
    std::fprintf(stderr, "velmora-server: match %s has no log to take over\n", match_id.c_str());
    return false;
  }
  std::shared_ptr<Live> live;
  bool broken = false;
  try {
    if (log.front().empty()) throw std::runtime_error("its log is gone");
    live = std::make_shared<Live>(Match::Replay(log));
    live->setup = json::parse(log.front());
  } catch (const std::exception& e) {
    // What cannot be replayed is given up: from its setup alone, every stake goes back.
    std::fprintf(stderr, "velmora-server: match %s does not replay (%s); it is abandoned\n", match_id.c_str(), e.what());
    try {
      json first = log.front().empty() && setup ? *setup : json::parse(log.front());
      live = std::make_shared<Live>(Match(first));
      live->setup = first;
      broken = true;
    } catch (const std::exception& e2) {
      std::fprintf(stderr, "velmora-server: match %s has no setup that reads (%s); its stakes stay in the ledger\n",
                   match_id.c_str(), e2.what());
      return false;
    }
  }
  std::lock_guard match_lock(live->mutex);
  Match& m = live->match;
  if (!broken) live->events = log;
  {
    std::lock_guard lock(mutex_);
    matches_[match_id] = live;
    // The players of a match that never began may sit in another one by now.
    if (m.phase() != Match::Phase::kOver && m.staked()) {
      for (const Match::Player& p : m.players()) {
        if (p.state != Match::SeatState::kLeft) seated_[p.who.account_id] = match_id;
      }
    }
  }
  const int64_t now = NowMs();
  if (broken) {
    live->log_broken = true;
    Match::Step step = m.Abandon(now);
    Commit(*live, step);
    return true;
  }
  if (m.phase() == Match::Phase::kOver) {
    if (!m.settled()) {
      Settle(*live);  // under the match's own ledger keys: what was paid is not paid again
    } else {
      // Kept as its holder kept it, for the players who come back to hear its end.
      cluster_->Ended(match_id);
      live->purge_at = now + kKeepEndedMs;
    }
    Arm(*live);
    return true;
  }
  if (!m.staked()) {
    // Its holder stopped before every stake was in: it never began. What was taken goes back,
    // and its players who are still connected wait on at the head of the queue, as after a
    // match that could not start here; the others search again when they come back.
    Match::Step step = m.Abandon(now);
    Commit(*live, step);
    std::vector<QueueTicket> back;
    for (const Match::Player& p : m.players()) {
      const std::string& account_id = p.who.account_id;
      if (SeatedInRunningMatch(account_id)) continue;  // came back elsewhere and sat down
      if (local_.Connected(account_id)) {
        back.push_back({account_id, config_.instance, live->setup.value("at", int64_t{0})});
      } else if (cluster_->Reachable(account_id)) {
        back.push_back({account_id, "", live->setup.value("at", int64_t{0})});
      }
    }
    const Room room = m.room();
    shared_.queues->ReturnGroup(room.key, back);
    Run([this, room] { MakeMatches(room); });
    return true;
  }
  {
    // The turn under way starts again, and no grace runs out for the time it had no holder.
    Match::Step step = m.Resumed(now);
    Commit(*live, step);
    if (live->lost) return true;
  }
  // Every seat is told where the match stands; a seat with nobody connected anywhere is away.
  std::vector<std::pair<int, std::string>> seats;
  for (const Match::Player& p : m.players()) {
    if (p.state != Match::SeatState::kLeft) seats.emplace_back(p.who.seat, p.who.account_id);
  }
  for (const auto& [seat, account_id] : seats) {
    json resume = m.Snapshot(seat, now);
    resume["type"] = "match_resume";
    bool reached = local_.PushHere(account_id, resume.dump()) || cluster_->PushRemote(account_id, resume.dump());
    const Match::Player* p = m.PlayerAt(seat);
    if (!reached && p && p->state == Match::SeatState::kPlaying) {
      Match::Step step = m.Away(seat, now);
      Commit(*live, step);
      if (live->lost) return true;
    }
  }
  Arm(*live);
  return true;
}

void MatchHub::CheckLogs() {
  std::vector<std::shared_ptr<Live>> all;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, live] : matches_) all.push_back(live);
  }
  for (auto& live : all) {
    std::lock_guard lock(live->mutex);
    Match& m = live->match;
    if (live->lost || live->log_broken || m.settled() || live->events.empty()) continue;
    const std::string& id = m.id();
    try {
      const auto count = shared_.logs->Count(id);
      if (count == static_cast<int64_t>(live->events.size())) continue;
      // The lease is this instance's again first (Redis may have lost it too).
      bool ok = count < static_cast<int64_t>(live->events.size()) && Retake(id) && RepairLog(id, live->events);
      if (!ok) {
        Drop(*live, /*keep_aside=*/true);  // goes on from its log
        continue;
      }
      Reseat(*live);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velmora-server: checking the log of match %s failed: %s\n", id.c_str(), e.what());
    }
  }
}

void MatchHub::OnHealth(bool healthy) {
  if (healthy) {
    CheckLogs();
    TakeUpKeptAside();
  }
  json notice = {{"type", "notice"},
                 {"code", healthy ? "rooms_open" : "rooms_closed"},
                 {"message", healthy ? kRoomsOpen : kRoomsClosed}};
  local_.PushAll(notice.dump());
}

}  // namespace velmora::server

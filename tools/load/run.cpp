/*
 * Runs a load test from sign-in to the final figures. Bots report events from their own threads,
 * and each report that changes the books is posted to the home shard, so the maps and counters
 * need no lock; the connection counts are atomics instead. Sign-ins fill an idle list, Pump turns
 * idle bots into queued groups, and match reports lead to Resolve, which counts a match as
 * finished or lost. Tick watches the deadlines. Closing goes from BeginClosing through the last
 * balance reads to FinishClosing and StopWhenClosed, and Execute joins the threads before it sums
 * the shards.
 */
#include "tools/load/run.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace velmora::load {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using nlohmann::json;

namespace {

// Deadlines are checked once per tick, so one may be noticed about 200 ms late.
constexpr auto kTick = std::chrono::milliseconds(200);
// With no connection open for this long, and every attempt failing, nothing more can happen.
constexpr auto kUnreachable = std::chrono::seconds(10);
// Caps the fault texts alone; the counts in lost_ and lost_by_ go on past it.
constexpr int kMaxFaultsListed = 10;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Nearest rank.
double Percentile(std::vector<float>& v, double q) {
  // An empty sample gives 0. It must leave here, since the clamp below needs an upper bound of at
  // least 1.
  if (v.empty()) return 0;
  // With 7 samples and q 0.5 this is ceil(3.5) = 4, so the value at index 3 of the sorted order; q
  // 1.0 gives the largest sample.
  size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())));
  rank = std::clamp<size_t>(rank, 1, v.size());
  // Reorders the caller's vector but keeps its values, so asking the same vector for another
  // percentile still works.
  std::nth_element(v.begin(), v.begin() + static_cast<long>(rank - 1), v.end());
  return std::round(v[rank - 1] * 1000.0) / 1000.0;
}

// Takes the number after the last underscore: "SAL_2_PLAYER_MCH_500" gives 500. A key without an
// underscore, or with no number there, gives 0, and then no bot with a balance of 0 or more counts
// as too poor.
int64_t StakeOf(const std::string& room) {
  size_t cut = room.rfind('_');
  if (cut == std::string::npos) return 0;
  try {
    return std::stoll(room.substr(cut + 1));
  } catch (...) {
    return 0;
  }
}

}  // namespace

// Resolves the servers while the caller waits and throws if one can't be resolved. endpoints_ and
// hosts_ are filled together, so one index fits both. options.threads must be at least 1, because
// the first shard becomes the home shard.
Run::Run(const LoadOptions& options, std::string run_name, std::string password)
    : options_(options), run_name_(std::move(run_name)), password_(std::move(password)) {
  asio::io_context resolving;
  tcp::resolver resolver(resolving);
  for (const auto& s : options_.servers) {
    boost::system::error_code ec;
    auto found = resolver.resolve(s.host, std::to_string(s.port), ec);
    if (ec || found.empty()) throw std::runtime_error("cannot resolve " + s.text + ": " + ec.message());
    // Just the first address found for a server is used.
    endpoints_.push_back(found.begin()->endpoint());
    hosts_.push_back(s.host + ":" + std::to_string(s.port));
  }
  uint64_t seed = options_.seed;
  for (int i = 0; i < options_.threads; ++i) {
    // Gives each shard its own seed, repeatable for the same options: seed 0 with two threads
    // yields 1 and 2.
    shards_.push_back(std::make_unique<Shard>(seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(i) + 1));
  }
  home_ = shards_.front().get();
}

Run::~Run() = default;

// asio::post does not run f inside this call. A report made while Pump or Resolve is in the middle
// of a loop therefore waits until that handler has returned.
void Run::Post(std::function<void()> f) { asio::post(home_->io, std::move(f)); }

// Raises the peak without a lock. A failed exchange reloads peak, so the loop ends once this
// thread has stored its count or another has stored one at least as high.
void Run::ConnectionOpened() {
  int now = ++open_;
  int peak = peak_open_.load();
  while (now > peak && !peak_open_.compare_exchange_weak(peak, now)) {
  }
}

void Run::ConnectionClosed() { --open_; }

// A running total that is not reset when a later attempt succeeds; Tick reads it together with the
// open count.
void Run::ConnectFailed() { ++connect_failures_; }

// --- bots ---

// Starts new bots while fewer than the allowed number are signing in; the first wave is
// every seat of the concurrent matches.
void Run::Spawn() {
  // With concurrency 100 and 4 bots per match the wave is 400. At 32 sign-ins in parallel, bots 1
  // to 32 start at once, and each success or failure calls Spawn again to start the next.
  int wave = options_.concurrency * options_.bots_per_match;
  while (!closing_ && signing_in_ < options_.sign_in_parallel && next_bot_ <= wave) NewBot()->Start();
}

// Creates and registers a bot but does not start it. It is counted in signing_in_ here, so the
// caller must call Start, or CheckReady would wait for a result that never comes. bots_ holds the
// bot until the end, for its last balance and its session.
std::shared_ptr<Bot> Run::NewBot() {
  int n = next_bot_++;
  std::string name = "load-" + run_name_ + "-" + std::to_string(n);
  Shard& shard = *shards_[static_cast<size_t>(n) % shards_.size()];
  auto bot = std::make_shared<Bot>(*this, shard, n, name);
  // The user name contains the run name, so a kept session is found again only when the run name
  // is the same.
  if (sessions_) {
    if (auto it = sessions_->sessions.find(name); it != sessions_->sessions.end()) bot->SetSession(it->second);
  }
  bots_[n].bot = bot;
  ++signing_in_;
  return bot;
}

void Run::BotSignedIn(const std::shared_ptr<Bot>& bot, int64_t coins) {
  Post([this, bot, coins] {
    BotEntry& e = bots_[bot->number()];
    // A repeated report stops here, so the bot's coins are added to coins_before_ once and
    // signing_in_ falls once.
    if (e.signed_in) return;
    e.signed_in = true;
    coins_before_ += coins;
    --signing_in_;
    e.state = closing_ ? BotState::kSpent : BotState::kIdle;
    // A bot that can't pay the stake is never queued, though its coins stay in the ledger. Pump
    // may start another in its place.
    if (coins < StakeOf(options_.room)) e.state = BotState::kSpent;
    if (e.state == BotState::kIdle) idle_.push_back(bot->number());
    Spawn();
    CheckReady();
    Pump();
  });
}

// Play begins once the first wave has signed in, so that sign-ins do not weigh on the figures.
void Run::CheckReady() {
  // Failed sign-ins count as settled too: play can begin with fewer bots than the wave, as long as
  // one has signed in.
  if (ready_ || closing_ || signing_in_ > 0 || next_bot_ <= options_.concurrency * options_.bots_per_match) return;
  bool any = false;
  for (auto& [n, e] : bots_) any = any || e.signed_in;
  if (!any) {
    if (faults_.size() < kMaxFaultsListed) faults_.push_back("no bot could sign in: " + last_sign_in_fault_);
    BeginClosing("no bot signed in");
    return;
  }
  ready_ = true;
  play_begun_ = Clock::now();
  // The file holds the number of connections open at this moment. If it can't be opened, the run
  // goes on without it.
  if (!options_.ready_file.empty()) {
    if (FILE* f = std::fopen(options_.ready_file.c_str(), "w")) {
      std::fprintf(f, "%d\n", open_.load());
      std::fclose(f);
    }
  }
}

void Run::BotSignInFailed(const std::shared_ptr<Bot>& bot, std::string why) {
  Post([this, bot, why] {
    BotEntry& e = bots_[bot->number()];
    // Only a bot still starting can fail to sign in. Without this test a second report would lower
    // signing_in_ twice.
    if (e.state != BotState::kStarting) return;
    e.state = BotState::kSpent;
    --signing_in_;
    ++sign_in_failures_;
    last_sign_in_fault_ = why;
    bot->Close();
    Spawn();
    CheckReady();
    Pump();
  });
}

// Nothing to record: Pump counted the bot as queued before it called Join.
void Run::BotQueued(const std::shared_ptr<Bot>&) {}

void Run::BotQueueRefused(const std::shared_ptr<Bot>& bot, std::string code) {
  Post([this, bot, code] {
    BotEntry& e = bots_[bot->number()];
    // queued_ falls only for a bot that Pump counted, and the state change below keeps it from
    // falling twice.
    if (e.state == BotState::kQueued) --queued_;
    e.state = BotState::kSpent;
    if (closing_) return;
    // Lack of coins concerns this bot alone, so the run goes on and Pump looks for others.
    if (code != "insufficient_coins") {
      // Nothing another bot could do better: the service refuses this room.
      if (faults_.size() < kMaxFaultsListed) faults_.push_back("queue_join " + options_.room + " refused: " + code);
      BeginClosing("queue refused");
      return;
    }
    Pump();
  });
}

void Run::BotMatchStarted(const std::shared_ptr<Bot>& bot, std::string match) {
  Post([this, bot, match] {
    BotEntry& e = bots_[bot->number()];
    if (e.state == BotState::kQueued) --queued_;
    // Each seated bot reports the same match. The first report creates the entry and counts it as
    // started and active; the others find it there.
    auto [it, fresh] = matches_.try_emplace(match);
    MatchEntry& m = it->second;
    if (fresh) {
      m.started = Clock::now();
      ++started_;
      ++active_;
      // started_ has just grown, so this holds once for each new match.
      if (hostile_planted_ < started_ && options_.hostile) {
        // One bot of every match also tries what must be refused.
        std::string other;
        // Looks for another match still in play to hand to the hostile bot; the name stays empty
        // when there is none.
        for (auto& [id, o] : matches_) {
          if (id != match && !o.resolved) other = id;
          if (!other.empty()) break;
        }
        bot->SetHostile(true, other);
        ++hostile_planted_;
      }
    }
    // The set lets a bot's stake count once per match. BotMatchEnded does the same insert, so the
    // stake is counted whichever report is handled first.
    if (m.bots.insert(bot->number()).second) stakes_ += StakeOf(options_.room);
    if (m.resolved) {  // given up already: this bot takes no part in it
      e.state = BotState::kSpent;
      e.tainted = true;
      bot->Abandon();
      return;
    }
    e.state = BotState::kPlaying;
    Pump();
  });
}

void Run::BotMatchEnded(const std::shared_ptr<Bot>& bot, MatchReport report) {
  Post([this, bot, report = std::move(report)] {
    BotEntry& e = bots_[bot->number()];
    bot->SetHostile(false);
    // A bot that Resolve has already marked spent stays spent; only one still playing may return
    // to the idle list.
    if (e.state == BotState::kPlaying) {
      // Negative coins mean the balance is not known, and then the bot is not taken for broke. At
      // a stake of 100, 90 coins end its play and -1 does not.
      bool broke = report.coins >= 0 && report.coins < StakeOf(options_.room);
      e.state = e.tainted || broke || report.reason == "lost" || closing_ ? BotState::kSpent : BotState::kIdle;
      if (e.state == BotState::kIdle) idle_.push_back(bot->number());
    }
    auto it = matches_.find(report.match);
    if (it != matches_.end()) {
      MatchEntry& m = it->second;
      if (m.bots.insert(bot->number()).second) stakes_ += StakeOf(options_.room);
      m.ended.insert(bot->number());
      if (report.prize < 0) {
        prizes_unknown_ = true;
      } else {
        prizes_ += report.prize;
      }
      // The seats report on the same match, so the largest count is kept rather than the sum.
      m.rolls = std::max(m.rolls, report.rolls);
      // A bot that missed the end leaves the verdict to the seats that saw it.
      if (report.prize < 0) {
        m.missed_end = true;
      } else if (m.reason.empty() || report.reason != m.reason) {
        // Seats that disagree are joined: "rules" and then "last_seat" give "rules/last_seat",
        // which Resolve accepts as neither and counts as lost.
        m.reason = m.reason.empty() ? report.reason : m.reason + "/" + report.reason;
      }
      // When no seat saw the end, the last report's reason has to serve.
      if (m.reason.empty() && m.missed_end && m.ended.size() == m.bots.size()) m.reason = report.reason;
      if (!report.fault.empty() && m.fault.empty()) m.fault = bot->username() + ": " + report.fault;
      // Both are sets, so a repeated report can't make the match look complete. A match already
      // given up is not resolved again.
      if (!m.resolved && m.ended.size() == m.bots.size()) Resolve(report.match, m, "");
    }
    Pump();
  });
}

void Run::BotCoins(const std::shared_ptr<Bot>& bot, std::optional<int64_t> coins) {
  Post([this, bot, coins] {
    BotEntry& e = bots_[bot->number()];
    // Drops answers that were not asked for and repeated ones, so coins_waiting_ reaches 0 exactly
    // when each asked bot has answered. An answer without a balance also counts, and Figures lists
    // it as unread.
    if (!e.coins_asked || e.coins_answered) return;
    e.coins_answered = true;
    e.coins_after = coins;
    --coins_waiting_;
    if (closing_ && coins_waiting_ == 0) FinishClosing();
  });
}

// Puts idle bots into the queue, a match's seats at a time, while fewer than the wanted
// matches run or wait.
void Run::Pump() {
  if (!ready_ || closing_) return;
  int seats = options_.bots_per_match;
  int spare_bots = 0;
  for (;;) {
    // Rounds up, so a partly matched group still counts as one match to come: 5 bots queued with 4
    // per match make 2. bots_per_match must not be 0, as it is the divisor.
    int waiting_groups = (queued_ + seats - 1) / seats;
    // Waiting groups count as matches in both limits, so no more are queued than the concurrency
    // allows or the run still needs.
    if (active_ + waiting_groups >= options_.concurrency || started_ + waiting_groups >= options_.matches) break;
    std::vector<int> group;
    while (static_cast<int>(group.size()) < seats && !idle_.empty()) {
      int n = idle_.front();
      idle_.pop_front();
      // Numbers whose bot is no longer idle are dropped here.
      if (bots_[n].state == BotState::kIdle) group.push_back(n);
    }
    if (static_cast<int>(group.size()) < seats) {
      // Too few for a whole match: the bots go back to the front of the list, and the shortfall is
      // what may be started anew.
      for (int n : group) idle_.push_front(n);
      spare_bots = seats - static_cast<int>(group.size());
      break;
    }
    for (int n : group) {
      bots_[n].state = BotState::kQueued;
      ++queued_;
      bots_[n].bot->Join();
    }
  }
  // Bots spent (out of coins, given up) are replaced by new ones, within reason.
  if (spare_bots > 0 && signing_in_ == 0) {
    // Limits the bots ever created, as numbers are not reused: concurrency 10 with 4 bots per
    // match gives 176. Replacements wait until no sign-in is in flight, so repeated calls don't
    // start them twice.
    int cap = 4 * options_.concurrency * options_.bots_per_match + 16;
    for (int i = 0; i < spare_bots && next_bot_ <= cap; ++i) NewBot()->Start();
  }
}

// Settles a match; callers must not pass one already resolved, or active_ would fall twice. An
// empty lost_as means the verdict comes from the seats' reports; otherwise it is the category
// itself, such as "stuck".
void Run::Resolve(const std::string& id, MatchEntry& m, const std::string& lost_as) {
  m.resolved = true;
  --active_;
  std::string category = lost_as;
  if (category.empty()) {
    if (!m.fault.empty()) {
      // Searches within the text because reasons may be joined, as in "rules/lost".
      category = m.reason.find("lost") != std::string::npos ? "dropped" : "dice";
    } else if (m.reason != "rules" && m.reason != "last_seat") {
      category = m.reason.empty() ? "unknown" : m.reason;
    }
  }
  if (category.empty()) {
    ++finished_;
    // Rolls of a lost match are left out of the verified dice.
    dice_verified_ += m.rolls;
  } else {
    ++lost_;
    ++lost_by_[category];
    if (category == "dice") ++dice_failures_;
    if (faults_.size() < kMaxFaultsListed) {
      std::string what = m.fault.empty() ? "ended \"" + m.reason + "\"" : m.fault;
      if (!lost_as.empty()) what = lost_as;
      faults_.push_back("match " + id + ": " + what);
    }
    // Its bots still seated give it up and play no further part.
    for (int n : m.bots) {
      // Bots that have reported the end keep their state and may play on.
      if (m.ended.count(n)) continue;
      BotEntry& e = bots_[n];
      e.tainted = true;
      e.state = BotState::kSpent;
      e.bot->Abandon();
    }
  }
  // BeginClosing sets closing_ before it resolves open matches, so this can't start it again.
  if (!closing_ && finished_ + lost_ >= options_.matches) BeginClosing("done");
}

// --- the run's course ---

void Run::Tick() {
  auto now = Clock::now();
  if (closing_) {
    // Stops waiting for balances that have not come; those bots count as unread.
    if (now - closing_since_ > closing_budget_) FinishClosing();
  } else {
    if (now >= play_deadline_) BeginClosing("time limit");
    if (!closing_) {
      std::vector<std::string> stuck;
      for (auto& [id, m] : matches_) {
        // A match's age runs from the first bot's report of its start.
        if (!m.resolved && now - m.started > match_deadline_) stuck.push_back(id);
      }
      for (const auto& id : stuck) Resolve(id, matches_[id], "stuck");
    }
    if (!closing_) {
      if (open_.load() > 0) {
        // The default time point means that the clock is not running; one open connection is
        // enough to reset it.
        unreachable_since_ = Clock::time_point{};
      } else if (unreachable_since_ == Clock::time_point{}) {
        unreachable_since_ = now;
      } else if (now - unreachable_since_ > kUnreachable && connect_failures_.load() > 0) {
        if (faults_.size() < kMaxFaultsListed) faults_.push_back("no server could be reached for 10 s");
        BeginClosing("servers unreachable");
      }
    }
    if (options_.progress && now - last_progress_ >= std::chrono::seconds(5)) ProgressLine();
  }
  // StopWhenClosed now uses the same timer, and setting it again here would cancel its wait.
  if (finished_closing_) return;
  tick_->expires_after(kTick);
  tick_->async_wait([this](boost::system::error_code ec) {
    if (!ec) Tick();
  });
}

void Run::ProgressLine() {
  last_progress_ = Clock::now();
  std::fprintf(stderr, "velmora-load: %.0f s: %d of %d matches ended (%d lost), %d playing, %d bots queued, %d connections\n",
               Seconds(last_progress_ - begun_), finished_ + lost_, options_.matches, lost_, active_, queued_, open_.load());
}

// The first reason wins and later calls do nothing. closing_ is set before the matches are
// resolved, which also keeps Pump from queueing more bots.
void Run::BeginClosing(const char* why) {
  if (closing_) return;
  closing_ = true;
  end_reason_ = why;
  auto now = Clock::now();
  play_ended_ = now;
  closing_since_ = now;
  // A run that never became ready gets a play time of 0.
  if (!ready_) play_begun_ = now;
  std::vector<std::string> open_matches;
  for (auto& [id, m] : matches_) {
    if (!m.resolved) open_matches.push_back(id);
  }
  for (const auto& id : open_matches) Resolve(id, matches_[id], "unfinished (" + end_reason_ + ")");
  // Read every balance once more. A bot still waiting in a queue leaves it first.
  for (auto& [n, e] : bots_) {
    if (!e.signed_in) continue;
    e.coins_asked = true;
    // Answers arrive through Post, so none can bring the count to 0 before this loop has asked
    // them all.
    ++coins_waiting_;
    e.bot->ReadCoins();
  }
  if (coins_waiting_ == 0) FinishClosing();
}

// Reached by the last balance answer, by having no balance to read, or by the closing budget
// running out; the flag lets the first of these through alone.
void Run::FinishClosing() {
  if (finished_closing_) return;
  finished_closing_ = true;
  stopping_ = true;
  for (auto& [n, e] : bots_) e.bot->Close();
  // The closing handshakes get a moment; then every thread stops.
  StopWhenClosed(Clock::now() + std::chrono::seconds(1));
}

// Checks every 20 ms until no connection is open or the time is up. Stopping the contexts makes
// their run calls return in spite of the work guards.
void Run::StopWhenClosed(Clock::time_point until) {
  if (open_.load() <= 0 || Clock::now() >= until) {
    for (auto& s : shards_) s->io.stop();
    return;
  }
  tick_->expires_after(std::chrono::milliseconds(20));
  tick_->async_wait([this, until](boost::system::error_code) { StopWhenClosed(until); });
}

// Blocks until the run is over, with the calling thread serving as the home thread. Call it once
// per Run: the contexts stay stopped afterwards. UseSessions has to come before it.
json Run::Execute(bool& ok) {
  begun_ = Clock::now();
  auto limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options_.time_limit_s));
  // Closing time is taken out of the limit: 600 s leaves 590 s of play and 10 s to close, 20 s
  // leaves 16 s and 4 s.
  closing_budget_ = std::min<Clock::duration>(std::chrono::seconds(10), limit / 5);
  play_deadline_ = begun_ + limit - closing_budget_;
  match_deadline_ = options_.match_deadline_s > 0
                        ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options_.match_deadline_s))
                        : limit;
  last_progress_ = begun_;

  tick_ = std::make_unique<asio::steady_timer>(home_->io);
  asio::signal_set signals(home_->io, SIGINT, SIGTERM);
  // A signal ends the run in order, with figures. The wait is set once, so a second signal is
  // caught but has no effect.
  signals.async_wait([this](boost::system::error_code ec, int) {
    if (!ec) BeginClosing("interrupted");
  });
  Post([this] {
    Spawn();
    Tick();
    if (options_.drop_every_ms > 0) ScheduleCut();
  });

  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  // Keeps a shard's run call from returning while it has nothing to do.
  for (auto& s : shards_) guards.push_back(asio::make_work_guard(s->io));
  std::vector<std::thread> threads;
  for (size_t i = 1; i < shards_.size(); ++i) threads.emplace_back([s = shards_[i].get()] { s->io.run(); });
  home_->io.run();
  for (auto& s : shards_) s->io.stop();
  // From here on no other thread touches the bots or the shard figures, so both are read without a
  // lock.
  for (auto& t : threads) t.join();
  signals.cancel();
  if (sessions_) {
    for (auto& [n, e] : bots_) {
      // An empty session is not stored, so an older one under that name is kept.
      if (!e.bot->session().empty()) sessions_->sessions[e.bot->username()] = e.bot->session();
    }
  }
  return Figures(ok);
}

// Call only after the shard threads have been joined, as it reads their figures directly.
json Run::Figures(bool& ok) {
  ShardFigures all;
  for (auto& s : shards_) {
    auto& f = s->figures;
    all.roll_rtt_ms.insert(all.roll_rtt_ms.end(), f.roll_rtt_ms.begin(), f.roll_rtt_ms.end());
    all.move_rtt_ms.insert(all.move_rtt_ms.end(), f.move_rtt_ms.begin(), f.move_rtt_ms.end());
    all.rolls += f.rolls;
    all.moves += f.moves;
    all.chats += f.chats;
    all.chat_fees += f.chat_fees;
    all.chats_in_doubt += f.chats_in_doubt;
    all.chats_refused += f.chats_refused;
    all.chats_received += f.chats_received;
    all.turns_expired += f.turns_expired;
    all.reconnects += f.reconnects;
    all.resume_ms.insert(all.resume_ms.end(), f.resume_ms.begin(), f.resume_ms.end());
    all.cuts += f.cuts;
    all.ended_while_cut += f.ended_while_cut;
    for (auto& [k, v] : f.errors) all.errors[k] += v;
    for (auto& [k, v] : f.notices) all.notices[k] += v;
    for (auto& [k, v] : f.hostile_refused) all.hostile_refused[k] += v;
    for (auto& [k, v] : f.hostile_accepted) all.hostile_accepted[k] += v;
  }
  int64_t coins_after = 0;
  int unread = 0;
  int signed_in = 0;
  for (auto& [n, e] : bots_) {
    if (!e.signed_in) continue;
    ++signed_in;
    if (e.coins_after && *e.coins_after >= 0) {
      coins_after += *e.coins_after;
    } else {
      // One unread balance is enough to leave the ledger unbalanced.
      ++unread;
    }
  }
  double play_s = Seconds(play_ended_ - play_begun_);
  // Bot by bot: what it had, less its stakes and chat fees, plus its prizes. With every seat
  // a bot's, the stakes and prizes cancel out and the coins before are the coins after plus
  // the chat fees.
  int64_t expected = coins_before_ - stakes_ + prizes_ - all.chat_fees;
  // A bot that missed its match's end (a cut connection) does not know its prize: then only
  // the sum over every seat can be checked, and it needs every seat to be a bot's.
  // A chat whose answer never came may have been charged: the coins may fall short of the
  // count by up to its fee for each of those, and never by more or by a part of a fee.
  auto short_by_doubt = [&](int64_t shortfall) {
    // With two chats in doubt, a shortfall of 0, 10 or 20 passes; 5, 30 and -10 do not.
    return shortfall >= 0 && shortfall % 10 == 0 && shortfall <= 10 * all.chats_in_doubt;
  };
  // With a prize unknown and people in some seats nothing can be checked, so the ledger counts as
  // unbalanced. If the bots hold all the seats, the check below decides.
  bool balanced = unread == 0 && (prizes_unknown_ ? options_.bots_per_match == options_.seats
                                                  : short_by_doubt(expected - coins_after));
  if (options_.bots_per_match == options_.seats) {
    balanced = balanced && short_by_doubt(coins_before_ - coins_after - all.chat_fees);
  }
  ok = finished_ == options_.matches && lost_ == 0 && dice_failures_ == 0 && balanced && signed_in > 0 &&
       all.hostile_accepted.empty();

  json j;
  j["matches_requested"] = options_.matches;
  j["matches_finished"] = finished_;
  // Includes matches that never started: of 100 requested with 90 finished and 4 lost this is 10,
  // and "never_started" is 6, so the entries of "lost_by" add up to it.
  j["matches_lost"] = options_.matches - finished_;
  j["lost_by"] = json::object();
  for (auto& [k, v] : lost_by_) j["lost_by"][k] = v;
  if (options_.matches - finished_ - lost_ > 0) j["lost_by"]["never_started"] = options_.matches - finished_ - lost_;
  j["coins_before"] = coins_before_;
  j["coins_after"] = coins_after;
  j["coins_unread"] = unread;
  j["coins_expected"] = expected;
  j["stakes"] = stakes_;
  j["prizes"] = prizes_;
  j["chat_fees"] = all.chat_fees;
  j["chats_in_doubt"] = all.chats_in_doubt;
  j["ledger_balanced"] = balanced;
  j["chats"] = all.chats;
  j["chats_refused"] = all.chats_refused;
  j["chats_received"] = all.chats_received;
  j["rolls"] = all.rolls;
  j["moves"] = all.moves;
  j["rolls_per_s"] = play_s > 0 ? std::round(static_cast<double>(all.rolls) / play_s * 10.0) / 10.0 : 0.0;
  j["roll_rtt_ms_p50"] = Percentile(all.roll_rtt_ms, 0.50);
  j["roll_rtt_ms_p90"] = Percentile(all.roll_rtt_ms, 0.90);
  j["roll_rtt_ms_p99"] = Percentile(all.roll_rtt_ms, 0.99);
  j["roll_rtt_ms_max"] = Percentile(all.roll_rtt_ms, 1.0);
  j["move_rtt_ms_p50"] = Percentile(all.move_rtt_ms, 0.50);
  j["move_rtt_ms_p99"] = Percentile(all.move_rtt_ms, 0.99);
  j["dice_verified"] = dice_verified_;
  j["dice_failures"] = dice_failures_;
  j["turns_expired"] = all.turns_expired;
  // The highest number open at one time, not the total opened.
  j["connections"] = peak_open_.load();
  j["bots"] = signed_in;
  j["sign_in_failures"] = sign_in_failures_;
  j["reconnects"] = all.reconnects;
  if (options_.drop_every_ms > 0) {
    j["cuts"] = all.cuts;
    j["cuts_resumed"] = static_cast<int64_t>(all.resume_ms.size());
    j["ended_while_cut"] = all.ended_while_cut;
    j["resume_ms_p50"] = Percentile(all.resume_ms, 0.50);
    j["resume_ms_p99"] = Percentile(all.resume_ms, 0.99);
    j["resume_ms_max"] = Percentile(all.resume_ms, 1.0);
  }
  // Set to an object first, so that an empty list prints as {} and not as null.
  j["errors"] = json::object();
  for (auto& [k, v] : all.errors) j["errors"][k] = v;
  j["notices"] = json::object();
  for (auto& [k, v] : all.notices) j["notices"][k] = v;
  if (options_.hostile) {
    j["hostile_refused"] = json::object();
    for (auto& [k, v] : all.hostile_refused) j["hostile_refused"][k] = v;
    j["hostile_accepted"] = json::object();
    for (auto& [k, v] : all.hostile_accepted) j["hostile_accepted"][k] = v;
  }
  j["game"] = options_.game;
  j["seats"] = options_.seats;
  j["bots_per_match"] = options_.bots_per_match;
  j["room"] = options_.room;
  j["concurrency"] = options_.concurrency;
  j["servers"] = static_cast<int>(endpoints_.size());
  j["threads"] = options_.threads;
  j["play_s"] = std::round(play_s * 1000.0) / 1000.0;
  j["elapsed_s"] = std::round(Seconds(Clock::now() - begun_) * 1000.0) / 1000.0;
  j["end"] = end_reason_;
  j["faults"] = faults_;
  if (sign_in_failures_ > 0) j["sign_in_fault"] = last_sign_in_fault_;
  j["ok"] = ok;
  return j;
}

}  // namespace velmora::load

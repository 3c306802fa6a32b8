/*
 * Runs one simulated player over a WebSocket: it connects, signs in, queues for a match, rolls and
 * moves at a set pace, and hands its results to Run. The public calls post their work to the
 * shard's io context, where the socket and timer handlers run too. Request files each message in
 * pending_ under its id; OnMessage passes the answer to OnAnswer and applies other messages to the
 * current match, after which Act picks the next step. Dropped raises gen_ so that handlers of the
 * old socket do nothing, then reconnects; the match is kept across the break and brought up to
 * date by a match_state request.
 */
#include "tools/load/bot.h"

#include <boost/asio/post.hpp>
#include <boost/beast/websocket.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tools/load/run.h"

namespace velmora::load {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using nlohmann::json;

namespace {

constexpr auto kConnectTime = std::chrono::seconds(5);
// Snapshots carry up to four profile pictures; nothing the service sends comes near this.
constexpr size_t kLargestFrame = 8 * 1024 * 1024;
constexpr auto kChatGap = std::chrono::milliseconds(2200);  // the service allows one per 2 s
// MaybeChat adds 1 to a remainder of this, so phrases run from 1 to 22.
constexpr int kPhrases = 22;
// After a reconnection the match may take a moment to reappear (another instance taking it
// over); it is asked for this often before it counts as lost.
constexpr int kStateRetries = 15;

// A field that is absent or not a string reads as empty, so an oddly shaped message does not throw
// here.
std::string Str(const json& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The fallback of -1 means unknown for a seat, a turn or a number of coins; a fractional number
// such as 3.0 counts as absent too.
int64_t Int(const json& m, const char* key, int64_t otherwise = -1) {
  auto it = m.find(key);
  return it != m.end() && it->is_number_integer() ? it->get<int64_t>() : otherwise;
}

}  // namespace

Bot::Bot(Run& run, Shard& shard, int number, std::string username)
    : run_(run),
      shard_(shard),
      number_(number),
      username_(std::move(username)),
      action_timer_(shard.io),
      retry_timer_(shard.io) {
  // Bots are spread over the servers by number: with 3 servers, bot 7 starts on server 1. The
  // count must not be zero.
  server_ = static_cast<size_t>(number) % run.server_count();
}

Bot::~Bot() = default;

// The bot must already be held by a shared_ptr; the copy in each handler keeps it alive until that
// handler has run.
void Bot::Start() {
  asio::post(shard_.io, [self = shared_from_this()] { self->Connect(); });
}

// The wish is kept in queued_ even when nothing can be sent now, and Registered sends the join
// after a reconnection.
void Bot::Join() {
  asio::post(shard_.io, [self = shared_from_this()] {
    self->queued_ = true;
    if (self->open_ && self->signed_in_ && !self->match_) self->Request(Kind::kJoin, {{"type", "queue_join"}, {"room", self->run_.options().room}});
  });
}

void Bot::Abandon() {
  asio::post(shard_.io, [self = shared_from_this()] {
    // While this is set, ApplySnapshot answers any match the service still offers with a leave
    // instead of playing it.
    self->abandoned_ = true;
    self->queued_ = false;
    self->action_timer_.cancel();
    if (self->match_ && self->open_ && self->signed_in_) {
      self->Request(Kind::kLeave, {{"type", "leave"}, {"match", self->match_->id}});
    }
    // The match goes without Report, so Run gets no BotMatchEnded for it from here.
    self->match_.reset();
  });
}

void Bot::ReadCoins() {
  asio::post(shard_.io, [self = shared_from_this()] {
    // Run gets its answer at once when the bot is offline, instead of waiting for a connection.
    if (!self->open_ || !self->signed_in_) {
      self->run_.BotCoins(self, std::nullopt);
      return;
    }
    // This outlasts a broken connection: Registered asks for the account again if the answer was
    // lost.
    self->want_ = Want::kCoinsAfter;
    self->Request(Kind::kAccount, {{"type", "get_account"}});
  });
}

void Bot::Close() {
  asio::post(shard_.io, [self = shared_from_this()] {
    // Set before the timers are cancelled, so that neither Connect nor the retry in Dropped opens
    // a new connection.
    self->closing_ = true;
    self->action_timer_.cancel();
    self->retry_timer_.cancel();
    if (!self->ws_) return;
    if (self->open_) {
      beast::get_lowest_layer(*self->ws_).expires_after(std::chrono::seconds(2));
      uint64_t gen = self->gen_;
      self->ws_->async_close(websocket::close_code::normal, [self, gen](beast::error_code) {
        // A read that fails during the close can reach Dropped first, which raises gen_ and
        // reports the closure; this test keeps it from being reported twice.
        if (gen == self->gen_ && self->open_) {
          self->open_ = false;
          self->run_.ConnectionClosed();
        }
        beast::get_lowest_layer(*self->ws_).close();
      });
    } else {
      beast::get_lowest_layer(*self->ws_).close();
    }
  });
}

// --- the connection ---

void Bot::Connect() {
  if (closing_ || run_.stopping()) return;
  // Handlers of an earlier socket carry the older number and return when they compare it with
  // gen_.
  ++gen_;
  uint64_t gen = gen_;
  open_ = false;
  writing_ = false;
  signed_in_ = false;
  // Frames not yet sent are discarded along with their requests; after sign-in the bot asks for
  // the match's state instead of repeating them.
  out_.clear();
  pending_.clear();
  in_.clear();
  ws_ = std::make_unique<Ws>(shard_.io);
  auto& tcp = beast::get_lowest_layer(*ws_);
  tcp.expires_after(kConnectTime);
  tcp.async_connect(run_.endpoint(server_),
                    [self = shared_from_this(), gen](beast::error_code ec) { self->OnConnected(gen, ec); });
}

void Bot::OnConnected(uint64_t gen, beast::error_code ec) {
  if (gen != gen_) return;
  if (ec) {
    run_.ConnectFailed();
    Dropped(gen, "connect");
    return;
  }
  // Small frames leave at once instead of waiting to be merged, which would otherwise show up in
  // the round-trip figures.
  beast::get_lowest_layer(*ws_).socket().set_option(asio::ip::tcp::no_delay(true), ec);
  // The WebSocket stream keeps its own timeouts from here on; the TCP deadline set in Connect
  // would otherwise cut a healthy connection after five seconds.
  beast::get_lowest_layer(*ws_).expires_never();
  auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
  timeouts.handshake_timeout = kConnectTime;
  ws_->set_option(timeouts);
  ws_->read_message_max(kLargestFrame);
  ws_->async_handshake(run_.host_header(server_), "/",
                       [self = shared_from_this(), gen](beast::error_code ec) { self->OnHandshake(gen, ec); });
}

void Bot::OnHandshake(uint64_t gen, beast::error_code ec) {
  if (gen != gen_) return;
  if (ec) {
    run_.ConnectFailed();
    Dropped(gen, "handshake");
    return;
  }
  open_ = true;
  // Reset only after a full handshake, so the backoff keeps growing against a server that accepts
  // connections but fails the handshake.
  failures_ = 0;
  run_.ConnectionOpened();
  Read(gen);
  Request(Kind::kHello, {{"type", "hello"}, {"version", 1}, {"client", "velmora-load"}});
}

void Bot::Read(uint64_t gen) {
  ws_->async_read(in_, [self = shared_from_this(), gen](beast::error_code ec, size_t) { self->OnRead(gen, ec); });
}

void Bot::OnRead(uint64_t gen, beast::error_code ec) {
  if (gen != gen_) return;
  if (ec) {
    Dropped(gen, "read");
    return;
  }
  const std::string text = beast::buffers_to_string(in_.data());
  // The text is copied out first, because the next read fills the same buffer.
  in_.consume(in_.size());
  Trace("<-", text);
  // With exceptions turned off, bad input gives a discarded value, which is not an object and so
  // is counted as an error below.
  json m = json::parse(text, nullptr, false);
  if (m.is_object()) {
    OnMessage(m);
  } else {
    Error("not_json_from_server");
  }
  // One read is under way at a time, and it is renewed only while this connection is still the
  // current one.
  if (gen == gen_ && open_) Read(gen);
}

void Bot::Send(const std::string& frame) { SendRaw(frame); }

void Bot::SendRaw(std::string frame, bool binary) {
  // Without an open connection the frame is dropped silently; a request's entry in pending_ then
  // stays until Dropped or Connect clears the map.
  if (!open_) return;
  Trace("->", frame);
  out_.emplace_back(std::move(frame), binary);
  // A WebSocket stream allows one write at a time, so while writing_ is set a frame only joins
  // out_, and the finished write picks it up.
  if (!writing_) Write(gen_);
}

void Bot::Write(uint64_t gen) {
  if (gen != gen_ || out_.empty() || !open_) {
    writing_ = false;
    return;
  }
  writing_ = true;
  ws_->binary(out_.front().second);
  // The buffer only refers to the string, so the frame stays at the front of out_ until the write
  // has completed.
  ws_->async_write(asio::buffer(out_.front().first),
                   [self = shared_from_this(), gen](beast::error_code ec, size_t) {
                     if (gen != self->gen_) return;
                     self->writing_ = false;
                     if (ec) {
                       self->Dropped(gen, "write");
                       return;
                     }
                     self->out_.pop_front();
                     self->Write(gen);
                   });
}

// The connection broke (or never came up): come back with backoff, the next server first.
// With VELMORA_LOAD_TRACE set, every frame a bot sends and receives goes to standard error,
// cut short, with the seconds since the run began: what a stuck match's bots last heard.
void Bot::Trace(const char* way, const std::string& frame) const {
  static const bool on = std::getenv("VELMORA_LOAD_TRACE") != nullptr;
  if (!on) return;
  // Set by the first traced line of whichever bot comes first, and shared by all bots in the
  // process.
  static const auto begun = Clock::now();
  const double at = std::chrono::duration<double>(Clock::now() - begun).count();
  std::fprintf(stderr, "%9.3f %s %s %.*s\n", at, username_.c_str(), way, static_cast<int>(std::min<size_t>(frame.size(), 220)),
               frame.c_str());
}

void Bot::Dropped(uint64_t gen, const char* where) {
  // One broken socket can fail both a read and a write; the first to arrive raises gen_, and the
  // second ends here.
  if (gen != gen_) return;
  Trace("xx", std::string("connection lost: ") + where + " (server " + std::to_string(server_) + ")");
  ++gen_;  // whatever else is in flight on the old connection is ignored
  if (open_) {
    open_ = false;
    run_.ConnectionClosed();
  }
  signed_in_ = false;
  writing_ = false;
  action_timer_.cancel();
  for (const auto& [id, p] : pending_) {
    // Without an answer nobody can tell whether the chat was accepted and charged, so it is
    // counted apart from both the accepted and the refused ones.
    if (p.kind == Kind::kChat) ++shard_.figures.chats_in_doubt;
  }
  pending_.clear();
  // A frame too large is refused by closing the connection; that is its answer.
  for (auto& [kind, expect] : raw_probes_) {
    // Probes for which a closed connection is an expected outcome get their verdict here; the
    // others are discarded without one.
    if (std::find(expect.begin(), expect.end(), "closed") != expect.end()) ProbeVerdict(kind, expect, "closed");
  }
  raw_probes_.clear();
  if (ws_) {
    beast::error_code ignored;
    beast::get_lowest_layer(*ws_).socket().close(ignored);
  }
  if (closing_ || run_.stopping()) return;
  ++failures_;
  if (run_.server_count() > 1) server_ = (server_ + 1) % run_.server_count();
  // The wait doubles with each failure in a row: 200, 400, 800, 1600 and 3200 ms, then 4000 ms
  // from the sixth on. Up to 99 random ms are added so that bots cut off together do not all
  // return at once.
  auto wait = std::chrono::milliseconds(std::min(4000, 100 << std::min(failures_, 6)));
  wait += std::chrono::milliseconds(shard_.rng() % 100);
  // The timer is shared with the sign-in, queue and match_state retries; setting it cancels any of
  // those still waiting.
  retry_timer_.expires_after(wait);
  retry_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (ec || self->closing_) return;
    ++self->shard_.figures.reconnects;
    self->Connect();
  });
}

int64_t Bot::Request(Kind kind, json body) {
  // Ids keep counting across reconnections, so a new request never reuses the id of an older one.
  int64_t id = next_id_++;
  body["id"] = id;
  // The time is taken before the frame joins out_, so round-trip figures include any wait behind
  // earlier frames.
  pending_[id] = Pending{kind, Clock::now(), {}, {}};
  Send(body.dump());
  return id;
}

// --- messages ---

void Bot::OnMessage(const json& m) {
  std::string type = Str(m, "type");
  if (m.contains("re")) {
    int64_t re = Int(m, "re", 0);
    auto it = pending_.find(re);
    if (it == pending_.end()) {
      // An error whose re is 0 or not an integer, and which matches no request, is taken as the
      // answer to the oldest raw probe, or counted as a plain error if there is none.
      if (re == 0 && type == "error") {
        if (!raw_probes_.empty()) {
          auto [kind, expect] = raw_probes_.front();
          raw_probes_.pop_front();
          ProbeVerdict(kind, expect, Str(m, "code"));
        } else {
          Error(Str(m, "code"));
        }
      }
      return;
    }
    Pending p = std::move(it->second);
    // The entry must be gone before the answer is handled: ApplySnapshot takes a roll or move
    // still in pending_ as being on its way and would hold back the next try.
    pending_.erase(it);
    OnAnswer(p, m);
    return;
  }
  if (type == "match_start" || type == "match_resume") {
    if (over_.count(Str(m, "match"))) return;  // ended for this bot already
    if (match_ && match_->id != Str(m, "match")) {
      // Nobody plays two matches at once: the service's fault, and the first match is lost.
      LoseMatch("seated in match " + Str(m, "match") + " while this one still ran");
    }
    // Worked out before ApplySnapshot replaces match_. The match is tested again afterwards,
    // because an abandoned bot or a snapshot without an id leaves it unset.
    bool fresh = !match_ || match_->id != Str(m, "match");
    ApplySnapshot(m);
    if (fresh && match_) run_.BotMatchStarted(shared_from_this(), match_->id);
    Act();
    return;
  }
  if (type == "queue_left") {
    queued_ = false;
    run_.BotQueueRefused(shared_from_this(), Str(m, "reason"));
    return;
  }
  if (type == "notice") {
    ++shard_.figures.notices[Str(m, "code")];
    return;
  }
  if (!match_ || Str(m, "match") != match_->id) return;  // an older match's late word
  Match& g = *match_;
  if (type == "turn") {
    int64_t turn = Int(m, "turn");
    if (turn < g.turn) return;
    // A snapshot may already have brought this turn further. If it put turn 12 in the phase
    // "move", a late "turn" message for 12 must not clear the moves and make the bot roll again.
    bool again = turn == g.turn && (g.rolled || g.phase == "move" || g.phase == "moving");
    g.seat = static_cast<int>(Int(m, "seat"));
    if (again) return;  // already known from a snapshot
    g.turn = turn;
    g.phase = "roll";
    g.moves.clear();
    g.rolled = g.moved = false;
    if (hostile_ && g.seat != g.you) ProbeOutOfTurn();
    Act();
  } else if (type == "rolled") {
    RollRecord r{Int(m, "turn"), static_cast<int>(Int(m, "seat")), Str(m, "nonce"), static_cast<int>(Int(m, "value", 0))};
    // Kept even when it belongs to another turn, since EndMatch compares everything seen with the
    // rolls revealed at the end.
    g.seen.push_back(r);
    if (r.turn != g.turn) return;
    g.moves.clear();
    if (auto it = m.find("moves"); it != m.end() && it->is_array()) {
      for (const auto& t : *it) {
        if (t.is_number_integer()) g.moves.push_back(t.get<int>());
      }
    }
    bool automatic = m.value("auto", false);
    // With moves 0 and 2 and no "auto" the phase is "move" and Act chooses a token; an automatic
    // move or an empty list gives "moving", on which Act does nothing.
    g.phase = automatic || g.moves.empty() ? "moving" : "move";
    Act();
  } else if (type == "moved") {
    g.phase = "moved";
    if (Int(m, "next") == -1) g.phase = "over";
  } else if (type == "expired") {
    if (Int(m, "seat") == g.you) ++shard_.figures.turns_expired;
  } else if (type == "chat") {
    ++shard_.figures.chats_received;
  } else if (type == "seat_left") {
    if (Int(m, "seat") == g.you) LoseMatch("the bot's seat left the match (" + Str(m, "reason") + ")");
  } else if (type == "match_end") {
    EndMatch(m);
  }
}

void Bot::OnAnswer(const Pending& p, const json& m) {
  bool ok = Str(m, "type") == "ok";
  std::string code = ok ? std::string() : Str(m, "code");
  switch (p.kind) {
    case Kind::kHello:
      if (!ok) {
        run_.BotSignInFailed(shared_from_this(), "hello: " + code);
        return;
      }
      SignIn();
      return;
    case Kind::kRegister:
    case Kind::kLogin:
    case Kind::kResume:
      if (ok) {
        Registered(m);
        return;
      }
      if (code == "rate_limited") {
        // At least one second, even when the service names no delay or zero.
        auto wait = std::chrono::seconds(std::max<int64_t>(1, Int(m, "retryAfter", 1)));
        retry_timer_.expires_after(wait);
        retry_timer_.async_wait([self = shared_from_this(), gen = gen_](beast::error_code ec) {
          if (!ec && gen == self->gen_) self->SignIn();
        });
        return;
      }
      if (p.kind == Kind::kRegister && code == "username_taken") {
        // The name may exist because an earlier registration went through and its answer was lost,
        // so the bot signs in with the same password.
        Request(Kind::kLogin, {{"type", "login"}, {"username", username_}, {"password", run_.password()}});
        return;
      }
      if (p.kind == Kind::kResume) {  // the session ended (or the instance forgot it): sign in again
        // Must come before SignIn, which would otherwise choose to resume the same session again.
        session_.clear();
        SignIn();
        return;
      }
      run_.BotSignInFailed(shared_from_this(), (p.kind == Kind::kRegister ? "register: " : "login: ") + code);
      return;
    case Kind::kAccount: {
      if (!ok) {
        Error(code);
        if (want_ == Want::kCoinsAfter) run_.BotCoins(shared_from_this(), std::nullopt);
        if (want_ == Want::kCoinsBefore) run_.BotSignInFailed(shared_from_this(), "get_account: " + code);
        want_ = Want::kNothing;
        return;
      }
      int64_t coins = m.contains("account") ? Int(m["account"], "coins") : -1;
      Want w = want_;
      // Cleared so that a later sign-in does not ask for the account again.
      want_ = Want::kNothing;
      if (w == Want::kCoinsBefore) run_.BotSignedIn(shared_from_this(), coins);
      if (w == Want::kCoinsAfter) run_.BotCoins(shared_from_this(), coins);
      return;
    }
    case Kind::kJoin:
      if (ok) {
        run_.BotQueued(shared_from_this());
      } else if (code == "in_match") {
        // Seated in a match this bot lost track of: pick it up again.
        if (std::string id = Str(m, "match"); !id.empty()) Request(Kind::kState, {{"type", "match_state"}, {"match", id}});
      } else {
        queued_ = false;
        run_.BotQueueRefused(shared_from_this(), code);
      }
      return;
    case Kind::kLeaveQueue:
    case Kind::kLeave:
      return;
    case Kind::kRoll: {
      if (ok) {
        auto& f = shard_.figures;
        f.roll_rtt_ms.push_back(std::chrono::duration<float, std::milli>(Clock::now() - p.sent).count());
        ++f.rolls;
        MaybeChat();
        if (hostile_) ProbeReplay();
        return;
      }
      // The match ended while the roll was on its way, which is an ordinary race and not counted
      // as an error.
      if (code == "match_over") return;
      Error(code);
      // The refused roll has left pending_, so the snapshot clears g.rolled and Act can roll again
      // if the turn still stands.
      if (match_) Request(Kind::kState, {{"type", "match_state"}, {"match", match_->id}});
      return;
    }
    case Kind::kMove:
      if (ok) {
        auto& f = shard_.figures;
        f.move_rtt_ms.push_back(std::chrono::duration<float, std::milli>(Clock::now() - p.sent).count());
        ++f.moves;
        return;
      }
      if (code == "match_over") return;
      Error(code);
      if (match_) Request(Kind::kState, {{"type", "match_state"}, {"match", match_->id}});
      return;
    case Kind::kChat:
      if (ok) {
        ++shard_.figures.chats;
        // Only accepted chats add a fee; refused ones and those in doubt leave the sum alone.
        shard_.figures.chat_fees += 10;
      } else if (code == "rate_limited" || code == "insufficient_coins" || code == "match_over") {
        ++shard_.figures.chats_refused;
      } else {
        if (code == "internal") ++shard_.figures.chats_in_doubt;
        Error(code);
      }
      return;
    case Kind::kState:
      // A match already reported must not be opened again by a late snapshot, or it would be
      // reported twice.
      if (ok && m.contains("state") && m["state"].is_object() && over_.count(Str(m["state"], "match"))) return;
      if (ok && m.contains("state") && m["state"].is_object()) {
        bool fresh = !match_ || match_->id != Str(m["state"], "match");
        // Read before NoteResumed runs, since the choice further down depends on how things stood
        // when the answer came.
        const bool was_cut = cut_at_.has_value();
        NoteResumed();
        ApplySnapshot(m["state"]);
        if (fresh && match_) run_.BotMatchStarted(shared_from_this(), match_->id);
        if (match_ && match_->phase == "over" && m.contains("end") && m["end"].is_object()) {
          // It ended while this bot was away: its end comes with the answer, dice and all.
          EndMatch(m["end"]);
          return;
        }
        // The order matters: an end sent along with the state gets the full dice check, a
        // deliberate cut comes next, and only what remains counts as a lost match.
        if (match_ && match_->phase == "over" && was_cut) {
          EndedWhileCut(m["state"]);
          return;
        }
        if (match_ && match_->phase == "over") {
          LoseMatch("the match ended while the bot was disconnected, and the service did not say how");
          return;
        }
        Act();
        return;
      }
      if (!match_) {
        // Sent back to a match it was never told of (its instance died before it could): the
        // match is on its way to another instance, or was given up before it began. The
        // queue is tried again in a while, which sends it to the match or queues it anew.
        if (code == "no_match" || code == "not_signed_in" || code == "internal") {
          retry_timer_.expires_after(std::chrono::seconds(1));
          retry_timer_.async_wait([self = shared_from_this(), gen = gen_](beast::error_code ec) {
            if (!ec && gen == self->gen_ && !self->match_ && self->queued_ && self->signed_in_) {
              self->Request(Kind::kJoin, {{"type", "queue_join"}, {"room", self->run_.options().room}});
            }
          });
        } else {
          Error(code);
        }
        return;
      }
      // "internal": the instance that held the match is gone and another is taking it over.
      if (code == "no_match" || code == "not_signed_in" || code == "internal") {
        // The first 15 refusals each lead to another request a second later, and the 16th gives
        // the match up. Registered sets the count back to zero at every sign-in with a match in
        // hand.
        if (++match_->state_retries > kStateRetries) {
          LoseMatch("the service no longer knows the match");
          return;
        }
        retry_timer_.expires_after(std::chrono::seconds(1));
        retry_timer_.async_wait([self = shared_from_this(), gen = gen_](beast::error_code ec) {
          if (!ec && gen == self->gen_ && self->match_ && self->signed_in_) {
            self->Request(Kind::kState, {{"type", "match_state"}, {"match", self->match_->id}});
          }
        });
        return;
      }
      Error(code);
      return;
    case Kind::kProbe:
      ProbeAnswer(p, m);
      return;
  }
}

// A known session is resumed first. Without one, a bot still at its first sign-in registers, and a
// bot past that stage logs in to the account it already has.
void Bot::SignIn() {
  if (!session_.empty()) {
    Request(Kind::kResume, {{"type", "resume"}, {"session", session_}});
  } else if (want_ == Want::kSignIn) {
    Request(Kind::kRegister, {{"type", "register"},
                              {"username", username_},
                              {"password", run_.password()},
                              {"displayName", "Bot " + std::to_string(number_)},
                              {"country", "Iceland"}});
  } else {
    Request(Kind::kLogin, {{"type", "login"}, {"username", username_}, {"password", run_.password()}});
  }
}

void Bot::Registered(const json& m) {
  session_ = Str(m, "session");
  signed_in_ = true;
  if (want_ == Want::kSignIn) {
    // The first sign-in is complete only when the account's answer reaches Run through
    // BotSignedIn, so nothing is queued from here.
    want_ = Want::kCoinsBefore;
    Request(Kind::kAccount, {{"type", "get_account"}});
    return;
  }
  // An account question whose answer was lost with the old connection is put again.
  if (want_ == Want::kCoinsBefore || want_ == Want::kCoinsAfter) Request(Kind::kAccount, {{"type", "get_account"}});
  // Back after a break: the service sends the running match of its own accord; ask as well,
  // since it may have ended meanwhile.
  if (match_) {
    match_->state_retries = 0;
    Request(Kind::kState, {{"type", "match_state"}, {"match", match_->id}});
  } else if (queued_) {
    Request(Kind::kJoin, {{"type", "queue_join"}, {"room", run_.options().room}});
  }
}

void Bot::ApplySnapshot(const json& s) {
  std::string id = Str(s, "match");
  if (id.empty()) return;
  if (abandoned_) {
    Request(Kind::kLeave, {{"type", "leave"}, {"match", id}});
    return;
  }
  if (!match_ || match_->id != id) {
    match_.emplace();
    match_->id = id;
    // From here the match is what a reconnection asks about; with the wish still set, the bot
    // would queue again once the match is over.
    queued_ = false;
    probes_sent_ = 0;
  }
  Match& g = *match_;
  g.game = Str(s, "game");
  g.commitment = Str(s, "commitment");
  g.you = static_cast<int>(Int(s, "you"));
  g.seats = static_cast<int>(Int(s, "seats", 0));
  // The service's word holds: a step not taken there is taken again, unless its request is
  // still on its way.
  bool roll_on_way = false, move_on_way = false;
  for (const auto& [id, p] : pending_) {
    roll_on_way = roll_on_way || p.kind == Kind::kRoll;
    move_on_way = move_on_way || p.kind == Kind::kMove;
  }
  int64_t turn = Int(s, "turn", 0);
  // A request still pending from an older turn says nothing about this one and must not hold back
  // its step.
  if (turn != g.turn) roll_on_way = move_on_way = false;
  // A roll that is only waiting out its pace is not in pending_, so the flag drops and Act
  // schedules it afresh; the timer cancels the earlier wait, so only one roll goes out.
  g.rolled = roll_on_way;
  g.moved = move_on_way;
  g.turn = turn;
  g.seat = static_cast<int>(Int(s, "seat"));
  g.phase = Str(s, "phase");
  g.moves.clear();
  if (auto it = s.find("moves"); it != s.end() && it->is_array()) {
    for (const auto& t : *it) {
      if (t.is_number_integer()) g.moves.push_back(t.get<int>());
    }
  }
  if (auto it = s.find("rolls"); it != s.end()) {
    std::vector<RollRecord> listed;
    if (ParseRolls(*it, listed)) {
      // What this bot saw itself stays; rolls it missed while away come from the snapshot.
      for (const auto& r : listed) {
        if (std::find(g.seen.begin(), g.seen.end(), r) == g.seen.end()) g.seen.push_back(r);
      }
    }
  }
}

// --- playing ---

void Bot::Act() {
  // May be called after any message: the rolled and moved flags keep a second call from scheduling
  // the same step again.
  if (!match_ || abandoned_) return;
  Match& g = *match_;
  if (g.seat != g.you) return;
  if (g.phase == "roll" && !g.rolled) ScheduleRoll();
  if (g.phase == "move" && !g.moved && !g.moves.empty()) ScheduleMove();
}

void Bot::AfterPace(std::function<void()> step) {
  const auto& o = run_.options();
  int wait = o.pace_min_ms;
  // Both ends are included: from 200 to 500 ms, the remainder of 301 adds 0 to 300. A maximum not
  // above the minimum gives the minimum.
  if (o.pace_max_ms > o.pace_min_ms) wait += static_cast<int>(shard_.rng() % (o.pace_max_ms - o.pace_min_ms + 1));
  if (wait == 0) {
    // With no pace set the step runs inside this call, so the caller must have set its flag
    // before.
    step();
    return;
  }
  action_timer_.expires_after(std::chrono::milliseconds(wait));
  // The steps capture a bare this, and the shared pointer held here is what keeps the bot alive
  // during the wait.
  action_timer_.async_wait([self = shared_from_this(), step = std::move(step)](beast::error_code ec) {
    if (!ec) step();
  });
}

void Bot::ScheduleRoll() {
  Match& g = *match_;
  g.rolled = true;
  std::string id = g.id;
  int64_t turn = g.turn;
  AfterPace([this, id, turn] {
    // Match, turn and connection can all change during the wait, so they are checked again. If
    // only the connection is gone, the flag is cleared so that the roll can be tried again.
    if (!match_ || match_->id != id || match_->turn != turn || !open_ || !signed_in_) {
      if (match_ && match_->id == id && match_->turn == turn) match_->rolled = false;
      return;
    }
    if (hostile_) Probe();
    SendRoll();
  });
}

void Bot::ScheduleMove() {
  Match& g = *match_;
  g.moved = true;
  std::string id = g.id;
  int64_t turn = g.turn;
  // Drawn now and carried by value, because the list can change during the wait. Act has made sure
  // it is not empty, which the remainder needs.
  int token = g.moves[shard_.rng() % g.moves.size()];
  AfterPace([this, id, turn, token] {
    if (!match_ || match_->id != id || match_->turn != turn || !open_ || !signed_in_) {
      if (match_ && match_->id == id && match_->turn == turn) match_->moved = false;
      return;
    }
    if (hostile_) ProbeIllegalToken();
    SendMove(token);
  });
}

std::string Bot::Nonce() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
  std::string n(16, ' ');
  // The alphabet has exactly 64 characters, so each index is valid.
  for (char& c : n) c = kAlphabet[shard_.rng() % 64];
  return n;
}

void Bot::SendRoll() {
  Match& g = *match_;
  std::string nonce = Nonce();
  // The bot's own record of the nonce it chose, with 0 for a value not yet known; EndMatch hands
  // it to CheckDice.
  g.mine.push_back(RollRecord{g.turn, g.you, nonce, 0});
  json body = {{"type", "roll"}, {"match", g.id}, {"turn", g.turn}, {"nonce", nonce}};
  int64_t id = Request(Kind::kRoll, body);
  // Request added the id to its own copy, so it is set here too and the saved frame matches what
  // was sent.
  body["id"] = id;
  last_roll_frame_ = body.dump();
}

void Bot::SendMove(int token) {
  Match& g = *match_;
  Request(Kind::kMove, {{"type", "move"}, {"match", g.id}, {"turn", g.turn}, {"token", token}});
}

void Bot::MaybeChat() {
  int every = run_.options().chat_every;
  if (every <= 0 || !match_) return;
  // With chat_every at 3 the bot chats after its 3rd, 6th and 9th counted roll. A chat that falls
  // within kChatGap is skipped, not postponed.
  if (++my_rolls_ % every != 0) return;
  auto now = Clock::now();
  if (now - last_chat_ < kChatGap) return;
  last_chat_ = now;
  int phrase = 1 + static_cast<int>(shard_.rng() % kPhrases);
  // Run name, bot number and a rising count keep the key different for every chat the bot sends in
  // a run.
  std::string key = "chat-" + run_.run_name() + "-" + std::to_string(number_) + "-" + std::to_string(++chat_number_);
  Request(Kind::kChat, {{"type", "chat"}, {"match", match_->id}, {"phrase", phrase}, {"key", key}});
}

void Bot::EndMatch(const json& m) {
  Match& g = *match_;
  MatchReport r;
  r.match = g.id;
  r.reason = Str(m, "reason");
  r.winner = static_cast<int>(Int(m, "winner"));
  r.you = g.you;
  r.prize = Int(m, "prize", 0);
  r.coins = Int(m, "coins");
  std::vector<RollRecord> revealed;
  if (!ParseRolls(m.value("rolls", json()), revealed)) {
    r.fault = "the list of rolls at the end is malformed";
  } else {
    r.rolls = static_cast<int>(revealed.size());
    // The commitment comes from the snapshot and the seed from the end message; the revealed rolls
    // are checked against both what the bot saw and the nonces it sent.
    r.fault = CheckDice(g.id, g.commitment, Str(m, "seed"), revealed, g.seen, g.mine);
  }
  Report(std::move(r));
}

// Needs a current match. Only the id, seat and reason are filled in, and the remaining fields keep
// the defaults of MatchReport.
void Bot::LoseMatch(const std::string& why) {
  MatchReport r;
  r.match = match_->id;
  r.reason = "lost";
  r.fault = why;
  r.you = match_->you;
  Report(std::move(r));
}

void Bot::Report(MatchReport r) {
  // Remembered before the match is released, so that a late start, resume or state message for it
  // is ignored.
  over_.insert(r.match);
  action_timer_.cancel();
  // References to the match are dead after this, which is why callers copy what they need into the
  // report and do not touch the match afterwards.
  match_.reset();
  run_.BotMatchEnded(shared_from_this(), std::move(r));
}

// An answer without a code is counted under "?".
void Bot::Error(const std::string& code) { ++shard_.figures.errors[code.empty() ? "?" : code]; }

}  // namespace velmora::load

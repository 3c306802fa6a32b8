/*
 * Holds the device's single coin-room match and keeps it in step with the game service. Requests
 * leave through Send; what happens in the match arrives in OnPush, which updates the turn, timer
 * and seat fields and then queues the message in events_, to be taken off with PopEvent. Whole
 * match descriptions pass through CoinRoomSnapshot::Parse into TakeSnapshot, which resets those
 * fields and prepares the gameplay scene. Tick notices a lost connection, and RequestState then
 * fetches a new description. Attach has to come first, since without a service requests are only
 * answered with "no connection".
 */
#include "gameplay/coin_room.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "frontend/main_menu.h"
#include "frontend/online_account.h"
#include "frontend/register.h"
#include "frontend/show_toast.h"
#include "frontend/start_menu.h"
#include "gameplay/game_initializer.h"
#include "platform/engine.h"
#include "platform/picture.h"
#include "rules/fair_dice.h"
#include "rules/game_controller.h"
#include "services/database.h"
#include "services/game_constants.h"

namespace velmora {

using GC = GameConstants;

namespace {

// Service seats play these colours: Ludo round the board, Snakes and Ladders as the red
// player's table seats them (by seat count).
const std::string* const kLudoColours[4] = {&GC::RED, &GC::BLUE, &GC::YELLOW, &GC::GREEN};
// TakeSnapshot picks row 0 for two seats and row 2 for four, then the column by the service's seat
// number: seat 2 of four plays GREEN. The REDs after a row's last seat only fill it up.
const std::string* const kSnakesColours[3][4] = {
    {&GC::RED, &GC::YELLOW, &GC::RED, &GC::RED},
    {&GC::RED, &GC::BLUE, &GC::YELLOW, &GC::RED},
    {&GC::RED, &GC::BLUE, &GC::GREEN, &GC::YELLOW},
};

// Limits for a picture that arrives as text: 262144 bytes once decoded from base64, and 1024
// pixels on either side. One that passes is shown as a square of 128.
constexpr size_t kLargestPictureBytes = 256 * 1024;
constexpr int kLargestPictureSide = 1024;
constexpr int kShownPictureSide = 128;

// A missing field and one of another type both give an empty string. The type is tested first
// because get would throw on a mismatch, and these fields come from outside the program.
std::string TextField(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Leaves *out alone on failure, which IntOr relies on for its fallback. A number written with a
// fraction, such as 3.0, does not count as an integer.
bool Int(const Json& j, const char* key, int64_t* out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return false;
  *out = it->get<int64_t>();
  return true;
}

int64_t IntOr(const Json& j, const char* key, int64_t fallback) {
  int64_t v = fallback;
  return Int(j, key, &v) ? v : fallback;
}

bool Bool(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Keeps the list's order, because CheckDice compares rolls by position. Entries that are not
// objects are skipped; a missing seat becomes -1 and a missing value 0.
std::vector<CoinRoomRoll> RollsOf(const Json& j) {
  std::vector<CoinRoomRoll> rolls;
  auto it = j.find("rolls");
  if (it == j.end() || !it->is_array()) return rolls;
  for (const Json& r : *it) {
    if (!r.is_object()) continue;
    CoinRoomRoll roll;
    roll.turn = IntOr(r, "turn", 0);
    roll.seat = static_cast<int>(IntOr(r, "seat", -1));
    roll.nonce = TextField(r, "nonce");
    roll.value = static_cast<int>(IntOr(r, "value", 0));
    rolls.push_back(std::move(roll));
  }
  return rolls;
}

bool IsMainMenu(const std::string& scene) { return scene == GC::MAINMENU_SCENE || scene == GC::MAIN_MENU_SAL_SCENE; }

}  // namespace

// ---- Snapshot

std::optional<CoinRoomSnapshot> CoinRoomSnapshot::Parse(const Json& j, std::string* why) {
  // Refuses a description only for what a match cannot do without: its id, the game, the seat
  // count and the own seat. Everything after those is clamped or given a default, so one odd field
  // does not cost the player the match.
  auto fail = [&](const char* what) -> std::optional<CoinRoomSnapshot> {
    if (why) *why = what;
    return std::nullopt;
  };
  if (!j.is_object()) return fail("not an object");
  CoinRoomSnapshot s;
  s.match = TextField(j, "match");
  s.game = TextField(j, "game");
  s.room = TextField(j, "room");
  if (s.match.empty() || s.match.size() > 128) return fail("no match id");
  if (s.game != "ludo" && s.game != "snakes") return fail("unknown game");
  int64_t v = 0;
  if (!Int(j, "seats", &v) || (v != 2 && v != 4)) return fail("seat count");
  s.seats = static_cast<int>(v);
  if (!Int(j, "you", &v) || v < 0 || v > 3) return fail("own seat");
  s.you = static_cast<int>(v);
  // Two Ludo players sit opposite each other, in seats 0 and 2 of the four. Snakes and Ladders
  // numbers its seats without a gap, so there seat 1 of two is valid and seat 2 is not.
  if (s.ludo() && s.seats == 2 && s.you != 0 && s.you != 2) return fail("own seat");
  if (!s.ludo() && s.you >= s.seats) return fail("own seat");
  s.stake = std::max<int64_t>(0, IntOr(j, "stake", 0));
  s.commitment = TextField(j, "commitment");
  // The lower bound of 1000 also keeps Fill from dividing by zero.
  s.turnMs = static_cast<int>(std::clamp<int64_t>(IntOr(j, "turnMs", 33400), 1000, 600000));
  s.startMs = static_cast<int>(std::clamp<int64_t>(IntOr(j, "startMs", 5000), 0, 60000));
  s.turn = IntOr(j, "turn", 0);
  s.seat = static_cast<int>(IntOr(j, "seat", 0));
  // Only a starting value for whose turn it is, so an impossible seat falls back to 0 instead of
  // failing the whole description.
  if (s.seat < 0 || s.seat > 3) s.seat = 0;
  s.phase = TextField(j, "phase");
  s.value = static_cast<int>(IntOr(j, "value", 0));
  // Has to follow turnMs, which is both its default and its upper bound.
  s.leftMs = static_cast<int>(std::clamp<int64_t>(IntOr(j, "leftMs", s.turnMs), 0, s.turnMs));
  s.winner = static_cast<int>(IntOr(j, "winner", -1));
  if (auto it = j.find("moves"); it != j.end() && it->is_array())
    for (const Json& m : *it)
      if (m.is_number_integer() && m.get<int>() >= 0 && m.get<int>() <= 3) s.moves.push_back(m.get<int>());
  if (auto it = j.find("players"); it != j.end() && it->is_array()) {
    for (const Json& p : *it) {
      if (!p.is_object()) continue;
      const int64_t seat = IntOr(p, "seat", -1);
      if (seat < 0 || seat > 3) continue;
      CoinRoomPlayer& player = s.players[seat];
      player.seated = true;
      // The fallback counts from one: an unusable name in seat 2 becomes "Player 3".
      player.name = CoinRoom::CheckedName(TextField(p, "name"), "Player " + std::to_string(seat + 1));
      player.country = CoinRoom::PlainText(TextField(p, "country"), 64) ? TextField(p, "country") : std::string();
      player.picture = TextField(p, "picture");
      player.points = static_cast<int>(std::clamp<int64_t>(IntOr(p, "points", 5), 0, 99));
      const std::string state = TextField(p, "state");
      // An unknown or missing state counts as playing.
      player.state = state == "away" || state == "left" ? state : "playing";
    }
  }
  // Seats and tokens the message leaves out keep -1, the lowest value the clamps below let
  // through.
  for (auto& seat : s.box) seat.fill(-1);
  if (auto pos = j.find("position"); pos != j.end() && pos->is_object()) {
    auto box = pos->find("box");
    if (box != pos->end() && box->is_array()) {
      for (size_t seat = 0; seat < 4 && seat < box->size(); ++seat) {
        const Json& b = (*box)[seat];
        // Ludo sends a list of up to four tokens for each seat; Snakes and Ladders sends one
        // number, kept in the place of token 0.
        if (s.ludo() && b.is_array()) {
          for (size_t t = 0; t < 4 && t < b.size(); ++t)
            if (b[t].is_number_integer()) s.box[seat][t] = std::clamp(b[t].get<int>(), -1, 57);
        } else if (!s.ludo() && b.is_number_integer()) {
          s.box[seat][0] = std::clamp(b.get<int>(), -1, 99);
        }
      }
    }
    auto unlocked = pos->find("unlocked");
    if (unlocked != pos->end() && unlocked->is_array())
      for (size_t seat = 0; seat < 4 && seat < unlocked->size(); ++seat)
        s.unlocked[seat] = (*unlocked)[seat].is_boolean() && (*unlocked)[seat].get<bool>();
  }
  s.rolls = RollsOf(j);
  return s;
}

// ---- Checks

std::string CoinRoom::CheckedName(const std::string& name, const std::string& fallback) {
  return PlainText(name, 24) ? name : fallback;
}

// Decodes the text by hand, one character per round, and refuses it at the first bad byte. The
// limit counts bytes, not characters: a name of 24 bytes holds only eight characters of three
// bytes each.
bool CoinRoom::PlainText(const std::string& name, size_t maxBytes) {
  const bool fallback = false;
  if (name.empty() || name.size() > maxBytes) return fallback;
  // UTF-8, shortest forms only, no control characters (C0, DEL, C1), no surrogates.
  size_t i = 0;
  while (i < name.size()) {
    const auto c = static_cast<unsigned char>(name[i]);
    uint32_t cp = 0;
    int extra = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, extra = 3;
    } else {
      return fallback;
    }
    // The character's last byte stands at i + extra and must still lie inside the text. A text of
    // two bytes that begins with 0xE2 needs index 2 and is refused before anything past its end is
    // read.
    if (i + extra >= name.size()) return fallback;
    for (int k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(name[i + k]);
      if ((cc & 0xC0) != 0x80) return fallback;
      // Each following byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The smallest code point that needs this many extra bytes. C0 80 decodes to 0 with one extra
    // byte, below 0x80, and so is refused as an overlong form.
    static constexpr uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fallback;
    // U+2028 and U+2029 are Unicode's line and paragraph separators, which could break a
    // single-line label.
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029) return fallback;
    i += extra + 1;
  }
  // A name of nothing but spaces shows as nothing.
  return name.find_first_not_of(' ') != std::string::npos;
}

std::optional<Sprite> CoinRoom::CheckedPicture(const std::string& base64) {
  // Base64 turns three bytes into four characters, so the limit allows 349528 characters, measured
  // before any decoding. That length can still hold 262146 bytes, two too many, hence the exact
  // test after decoding.
  if (base64.empty() || base64.size() > (kLargestPictureBytes + 2) / 3 * 4) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes = Base64Decode(base64);
  if (!bytes || bytes->empty() || bytes->size() > kLargestPictureBytes) return std::nullopt;
  std::optional<Picture> picture = DecodeImage(bytes->data(), bytes->size());
  if (!picture || picture->width > kLargestPictureSide || picture->height > kLargestPictureSide) return std::nullopt;
  const Texture texture = PictureBank::Add(CentredSquare(*picture, kShownPictureSide));
  Sprite sprite = Sprite::FromPath(texture.path);
  sprite.width = sprite.height = kShownPictureSide;
  return sprite;
}

std::string DiceCheck::Line() const {
  if (!done) return "Dice check: " + (problem.empty() ? std::string("the service revealed no seed") : problem);
  if (!ok) return "Dice check FAILED: " + problem;
  if (count == 1) return "Dice check: the 1 roll verified";
  return "Dice check: all " + std::to_string(count) + " rolls verified";
}

// Checks in three steps: the seed must match the commitment, every roll must follow from the seed,
// and the list must agree with what was shown. Without a seed, done stays false, which Line
// reports as not checked rather than failed. ok is set only at the very end, so each early return
// leaves it false with a reason in problem.
DiceCheck CoinRoom::CheckDice(const std::string& match, const std::string& commitment, const std::string& seedHex,
                              const std::vector<CoinRoomRoll>& rolls, const std::vector<CoinRoomRoll>& seen) {
  DiceCheck check;
  if (seedHex.empty()) return check;
  check.done = true;
  check.count = static_cast<int>(rolls.size());
  // Lowered first, so a commitment written with capital hex digits is treated like its
  // small-letter form.
  std::string committed = commitment;
  std::transform(committed.begin(), committed.end(), committed.begin(), [](unsigned char c) { return std::tolower(c); });
  std::vector<fair::RollRecord> records;
  for (const CoinRoomRoll& r : rolls) records.push_back({r.turn, r.seat, r.nonce, r.value});
  const fair::DiceCheck verdict = fair::Verify(committed, seedHex, match, records);
  if (!verdict.seedMatches) {
    check.problem = "the revealed seed does not match the commitment made at the start";
    return check;
  }
  if (!verdict.ok()) {
    const int64_t turn = verdict.badTurns.empty() ? 0 : verdict.badTurns.front();
    check.problem = std::to_string(verdict.total - verdict.verified) + " of " + std::to_string(verdict.total) +
                    " rolls do not follow from the seed (the first in turn " + std::to_string(turn) + ")";
    return check;
  }
  // Rolls can follow from the seed and still not be the ones the players saw, so the revealed list
  // must begin with the seen ones, in the same order. It may be longer: with three seen and five
  // revealed, the first three are compared.
  for (size_t i = 0; i < seen.size(); ++i) {
    if (i >= rolls.size()) {
      check.problem = "the list leaves out rolls shown during the match";
      return check;
    }
    if (!(seen[i] == rolls[i])) {
      check.problem = "roll " + std::to_string(i + 1) + " is not the one shown during the match";
      return check;
    }
  }
  check.ok = true;
  return check;
}

// ---- The one match

const std::array<std::string, 22>& CoinRoom::Phrases() {
  static const std::array<std::string, 22> phrases = {"Hi!",
                                                      "Hello!",
                                                      "Play Fast!",
                                                      "No Please!",
                                                      "Okay!",
                                                      "I need to go, Sorry!",
                                                      "Don\u2019t run away!",
                                                      "Some urgent work, Bye!",
                                                      "Bye! Bye!",
                                                      "Why you hit me?",
                                                      "Game is not over yet!",
                                                      "You can\u2019t beat me!",
                                                      "Hahahahaha!",
                                                      "Today is My Day!",
                                                      "All the best!",
                                                      "I am the Best!",
                                                      "Boom Boom",
                                                      "Velmora is Awesome!",
                                                      "Yeah!",
                                                      "Oops!",
                                                      "OMG",
                                                      "LOL"};
  return phrases;
}

CoinRoom& CoinRoom::Get() {
  static CoinRoom instance;
  return instance;
}

void CoinRoom::Reset() {
  // The service may be gone already: it is forgotten, not touched. A handler it still holds
  // points at this object, which lives as long as the process.
  Get() = CoinRoom();
}

// The service is held by plain pointer and may be null. The handler captures this object, so it
// has to outlive the service's use of it, which the static instance in Get provides.
void CoinRoom::Attach(IGameService* service, Engine* engine) {
  service_ = service;
  engine_ = engine;
  if (service_) service_->SetPushHandler([this](const Json& m) { OnPush(m); });
}

// Without a service the handler runs before Send returns. Callers therefore set their flags first,
// as Join does with queued_ and RequestState with asking_; set afterwards, they would overwrite
// what the reply had just cleared.
void CoinRoom::Send(const std::string& type, Json fields, IGameService::ReplyHandler done) {
  if (!service_) {
    if (done) done(ServiceReply::NoConnection());
    return;
  }
  OnlineAccount::Call(type, std::move(fields), std::move(done));
}

// Turns the service's seats so that this player is local seat 0. Ludo turns by four even with two
// players: for the player in seat 2, seat 0 gives (0 - 2) % 4 = -2, plus 4 is 2, the opposite
// side. The added n is needed because C++ keeps the minus sign in a remainder. Without a match, or
// for a seat outside it, the result is -1.
int CoinRoom::Local(int serverSeat) const {
  if (!snapshot_ || serverSeat < 0 || serverSeat > 3) return -1;
  const int n = snapshot_->ludo() ? 4 : snapshot_->seats;
  if (serverSeat >= n) return -1;
  return ((serverSeat - snapshot_->you) % n + n) % n;
}

// The inverse of Local: for the Ludo player in seat 2, local seat 2 is (2 + 2) % 4 = 0. A valid
// number does not mean that somebody sits there; players[seat].seated tells that.
int CoinRoom::Server(int localSeat) const {
  if (!snapshot_ || localSeat < 0 || localSeat > 3) return -1;
  const int n = snapshot_->ludo() ? 4 : snapshot_->seats;
  if (localSeat >= n) return -1;
  return (localSeat + snapshot_->you) % n;
}

// queued_ is set before the answer and taken back if the request fails. After a success it lasts
// until a match description arrives, the service sends queue_left, or LeaveQueue is called.
void CoinRoom::Join(const std::string& room, IGameService::ReplyHandler done) {
  queued_ = true;
  queueLeft_.clear();
  Send("queue_join", Json{{"room", room}}, [this, done = std::move(done)](const ServiceReply& reply) {
    if (!reply.ok) queued_ = false;
    if (done) done(reply);
  });
}

void CoinRoom::LeaveQueue() {
  if (!queued_) return;
  queued_ = false;
  Send("queue_leave", Json::object(), nullptr);
}

// Gives the reason once and forgets it. An empty result means no queue_left has come since,
// because OnPush replaces an empty reason with "left".
std::string CoinRoom::TakeQueueLeft() {
  std::string why;
  why.swap(queueLeft_);
  return why;
}

// frontSince_ is the moment the present front event got there, so it starts again for the next
// one. OnPush sets it only when the queue was empty.
void CoinRoom::PopEvent() {
  if (events_.empty()) return;
  events_.pop_front();
  frontSince_ = Clock::now();
}

// turnSeat_ uses the service's numbering, so it is compared with the own service seat, not with
// local seat 0.
bool CoinRoom::MayRoll() const {
  return snapshot_ && !end_ && !left_ && connected_ && phase_ == "roll" && turnSeat_ == snapshot_->you;
}

bool CoinRoom::TimerRunning() const { return snapshot_ && !end_ && (phase_ == "roll" || phase_ == "move"); }

// Maps the time left onto 0.085 to 0.92 of the bar: with 15000 of 30000 ms left it gives 0.085 +
// 0.4175 = 0.5025. While leftAt_ still lies ahead, as during a glide, nothing is taken off.
// Without a match the bar is full.
float CoinRoom::Fill(Clock::time_point now) const {
  if (!snapshot_) return 0.92f;
  double left = leftMs_;
  if (TimerRunning() && now > leftAt_) left -= std::chrono::duration<double, std::milli>(now - leftAt_).count();
  left = std::clamp(left, 0.0, static_cast<double>(snapshot_->turnMs));
  return static_cast<float>(0.085 + 0.835 * left / snapshot_->turnMs);
}

// Only asks: the phase and the roll change when the "rolled" message arrives. The turn number says
// which turn the request is meant for, and each request carries a new nonce. Without a match
// nothing is sent and done is not called.
void CoinRoom::Roll(IGameService::ReplyHandler done) {
  if (!snapshot_) return;
  Send("roll", Json{{"match", snapshot_->match}, {"turn", turnNo_}, {"nonce", OnlineAccount::NewKey()}},
       std::move(done));
}

// Like Roll, it changes nothing here; phase_ moves on with the service's "moved" message.
void CoinRoom::Move(int token, IGameService::ReplyHandler done) {
  if (!snapshot_) return;
  Send("move", Json{{"match", snapshot_->match}, {"turn", turnNo_}, {"token", token}}, std::move(done));
}

void CoinRoom::Chat(int phrase, IGameService::ReplyHandler done) {
  if (!snapshot_) return;
  Send("chat", Json{{"match", snapshot_->match}, {"phrase", phrase}, {"key", OnlineAccount::NewKey()}},
       [done = std::move(done)](const ServiceReply& reply) {
         // The fee is the service's: the device keeps the balance it reports.
         if (auto coins = OnlineAccount::CoinsIn(reply.body); reply.ok && coins)
           Database::SetPlayerCoins(Register::userId, OnlineAccount::DeviceCoins(*coins));
         if (done) done(reply);
       });
}

// Works once per match and not after its end. left_ stops Tick and MayRoll, and resultRecorded
// keeps a later match_end from counting the same match again in RecordResult.
void CoinRoom::Leave() {
  if (!snapshot_ || left_ || end_) return;
  left_ = true;
  // Leaving forfeits: that is this player's loss, whatever the service says after.
  if (!resultRecorded) {
    resultRecorded = true;
    const std::string& u = Register::userId;
    snapshot_->ludo() ? Database::setVsMultiplayerLoses(u) : Database::setVsMultiplayerLosesSAL(u);
  }
  SendLeave(snapshot_->match, 0);
}

// Up to six sends in all, with tries running from 0 to 5. The retries stop as soon as another
// match has taken this one's place.
void CoinRoom::SendLeave(const std::string& match, int tries) {
  // Sent again while the service cannot be reached: a player who left is not kept seated.
  Send("leave", Json{{"match", match}}, [this, match, tries](const ServiceReply& reply) {
    if (reply.noConnection() && tries < 5 && snapshot_ && snapshot_->match == match) SendLeave(match, tries + 1);
  });
}

// Asks where the match stands, one question at a time, guarded by asking_. The match id is copied
// because the snapshot may belong to another match when the answer comes, and such an answer is
// dropped.
void CoinRoom::RequestState() {
  if (!snapshot_ || asking_) return;
  asking_ = true;
  const std::string match = snapshot_->match;
  Send("match_state", Json{{"match", match}}, [this, match](const ServiceReply& reply) {
    asking_ = false;
    if (!snapshot_ || snapshot_->match != match) return;
    // Unreachable, or the match on its way to another instance of the service (the one that
    // held it has gone and another is taking it over): asked again later, longer each time
    // up to a limit. The device is back only once it knows where the match stands; the
    // instance that takes the match over also says so of its own accord.
    const bool moving = reply.code == "internal" || reply.code == "rate_limited";
    if (reply.noConnection() || moving) {
      moving_ = moving_ || moving;
      // The wait is set from the present value and then doubled: 0.5, 1, 2, 4 and 8 seconds while
      // the service cannot be reached, and no more than 2 while the match is moving.
      nextTry_ = Clock::now() + std::chrono::milliseconds(static_cast<int>(backoff_ * 1000));
      backoff_ = std::min(backoff_ * 2, moving ? 2.0 : 8.0);
      return;
    }
    backoff_ = 0.5;
    moving_ = false;
    if (!reply.ok) {
      // The service no longer knows the match for this player: it has ended without us.
      if (reply.code == "no_match" && !end_) {
        // Builds an ending locally and queues a match_end event, so whoever reads the events sees
        // an end like any other. RecordResult is not called, so it counts as neither a win nor a
        // loss.
        CoinRoomEnd e;
        e.reason = "abandoned";
        end_ = e;
        events_.push_back(Json{{"type", "match_end"}, {"match", match}, {"winner", -1}, {"reason", "gone"}});
      }
      return;
    }
    auto state = reply.body.find("state");
    if (state == reply.body.end()) return;
    std::optional<CoinRoomSnapshot> s = CoinRoomSnapshot::Parse(*state);
    if (!s || s->match != match) return;
    // Comes before the ending is handled: TakeSnapshot empties events_, which would drop a
    // match_end queued earlier, and the dice check needs the commitment and rolls it stores.
    TakeSnapshot(std::move(*s), false);
    // It ended while this device was away: its end comes with the answer, with the seed
    // that checks the dice, and is taken as if it had been pushed.
    if (auto end = reply.body.find("end"); end != reply.body.end() && end->is_object()) OnPush(*end);
  });
}

void CoinRoom::Tick(Clock::time_point now) {
  if (!snapshot_ || !service_) return;
  if (end_ || left_) return;
  const bool up = service_->Connected();
  // Entered once per loss, as connected_ is cleared inside. Setting nextTry_ to now lets the first
  // state question go out without a wait.
  if (!up && connected_) {
    connected_ = false;
    backoff_ = 0.5;
    nextTry_ = now;
    GameController::isNetworkAvaiable = false;
    if (engine_) ShowToast::MyShowToastMethod(*engine_, "Connection lost. Reconnecting\u2026");
  }
  if (!connected_ && !asking_ && now >= nextTry_) RequestState();
  if (up && !connected_ && !asking_ && !rebuild_ && !moving_) {
    // Back on line: the answer to the state question has rebuilt the board.
    connected_ = true;
  }
}

// Replaces everything known about the match. A fresh one also starts from the beginning: balance
// asked for, first turn, scene change. Otherwise the board is rebuilt for a match already running,
// and an ending known for that match is kept.
void CoinRoom::TakeSnapshot(CoinRoomSnapshot s, bool fresh) {
  // Has to be worked out before snapshot_ is overwritten below.
  const bool sameMatch = snapshot_ && snapshot_->match == s.match;
  if (fresh || !sameMatch) {
    end_.reset();
    left_ = false;
    resultRecorded = false;
    rollsSeen_.clear();
  }
  rollsSeen_ = s.rolls;
  moving_ = false;
  // Events still waiting are dropped, because the description already contains their effect and
  // playing them on the new board would apply them twice.
  events_.clear();
  frontSince_ = Clock::now();
  turnNo_ = s.turn;
  turnSeat_ = s.seat;
  phase_ = s.phase;
  autoMove_ = false;
  leftMs_ = s.leftMs;
  leftAt_ = Clock::now();
  queued_ = false;
  snapshot_ = std::move(s);
  // A description can arrive after the match is over. The ending made here has no seed or coins; a
  // match_end message that follows replaces it.
  if (snapshot_->phase == "over" && !end_) {
    CoinRoomEnd e;
    e.winner = snapshot_->winner;
    e.reason = "rules";
    end_ = e;
  }

  // The match settings and the names, as the main menu leaves them for a match.
  const CoinRoomSnapshot& m = *snapshot_;
  const bool ludo = m.ludo();
  const std::string& colour =
      ludo ? *kLudoColours[m.you] : *kSnakesColours[m.seats == 2 ? 0 : 2][m.you];
  GameInitializer::SetGame(ludo ? GC::VELMORA : GC::SNAKES_AND_LADDER, GC::ONLINE_MULTIPLAYER, colour, m.seats);
  // Stakes are 64 bits wide and matchCost is an int, so a larger stake is capped rather than
  // wrapped.
  MainMenu::matchCost = static_cast<int>(std::min<int64_t>(m.stake, INT32_MAX));
  MainMenu::roomForPlayers = m.seats;
  std::string* names[4] = {&MainMenu::player1Name, &MainMenu::player2Name, &MainMenu::player3Name,
                           &MainMenu::player4Name};
  // Names go by local seat, so player1Name is this device's player. An empty seat leaves its name
  // as it was.
  for (int local = 0; local < 4; ++local) {
    const int seat = Server(local);
    if (seat >= 0 && m.players[seat].seated) *names[local] = m.players[seat].name;
  }

  if (fresh) {
    // The stakes are taken as the match is made: the device shows the balance that leaves.
    Send("get_account", Json::object(), [](const ServiceReply& reply) {
      if (auto coins = OnlineAccount::CoinsIn(reply.body); reply.ok && coins)
        Database::SetPlayerCoins(Register::userId, OnlineAccount::DeviceCoins(*coins));
    });
    GameController::playerTurn = 0;
    startPending_ = true;
    const std::string scene = engine_ ? engine_->activeScene() : std::string();
    if (IsMainMenu(scene) || !engine_) {
      StartMenu::startGame = true;  // the main menu gives way to the match after its delay
    } else if (scene != GC::GAMEPLAY_SCENE) {
      engine_->LoadScene(GC::GAMEPLAY_SCENE);
    }
    return;
  }
  // A match taken up again: the board is built anew from what the service says.
  connected_ = true;
  // With the match's scene already open, a flag asks for the rebuild; from any other scene,
  // startPending_ is set and the scene is loaded.
  if (engine_ && engine_->activeScene() == GC::GAMEPLAY_SCENE && GameInitializer::IsCoinRoom()) {
    rebuild_ = true;
  } else if (engine_) {
    startPending_ = true;
    engine_->LoadScene(GC::GAMEPLAY_SCENE);
  }
}

// Stores the balance first, so it is taken over even when Leave has already counted the result.
// The win or loss is then counted once, and not at all for a match that was abandoned or is gone.
void CoinRoom::RecordResult() {
  if (!end_ || !snapshot_) return;
  if (auto coins = end_->coins) Database::SetPlayerCoins(Register::userId, OnlineAccount::DeviceCoins(*coins));
  if (resultRecorded || end_->reason == "abandoned" || end_->reason == "gone") return;
  resultRecorded = true;
  const std::string& u = Register::userId;
  const bool won = end_->winner == snapshot_->you;
  if (snapshot_->ludo()) {
    won ? Database::setVsMultiplayerWins(u) : Database::setVsMultiplayerLoses(u);
  } else {
    won ? Database::setVsMultiplayerWinsSAL(u) : Database::setVsMultiplayerLosesSAL(u);
  }
}

// The single entry for the service's messages. Queue news, notices and match descriptions are
// dealt with first and return; the rest must name the current match. Those update the fields and
// are then queued unchanged, so the fields may run ahead of the events still waiting.
void CoinRoom::OnPush(const Json& m) {
  if (!m.is_object()) return;
  const bool trace = std::getenv("VELMORA_TRACE_COIN_ROOM") != nullptr;
  if (trace) std::fprintf(stderr, "coin room <- %s\n", m.dump().substr(0, 300).c_str());
  const std::string type = TextField(m, "type");
  // A match's description carries pictures that cut its line short: who sits where, apart.
  if (trace && (type == "match_start" || type == "match_resume"))
    std::fprintf(stderr, "coin room: this device sits in seat %lld\n", static_cast<long long>(IntOr(m, "you", -1)));
  if (type == "queue_left") {
    queued_ = false;
    queueLeft_ = TextField(m, "reason");
    if (queueLeft_.empty()) queueLeft_ = "left";
    return;
  }
  if (type == "notice") {
    // A sentence of the service's own; shown only when it is plain text of a sensible length.
    const std::string text = TextField(m, "message");
    if (engine_ && PlainText(text, 200))
      ShowToast::MyShowToastMethod(*engine_, text);
    return;
  }
  if (type == "match_start" || type == "match_resume") {
    std::string why;
    std::optional<CoinRoomSnapshot> s = CoinRoomSnapshot::Parse(m, &why);
    if (!s) {
      std::fprintf(stderr, "velmora: a coin-room match this game cannot read (%s); ignored\n", why.c_str());
      return;
    }
    // A resumed match this device does not hold, for instance after a restart, is also treated as
    // fresh.
    const bool fresh = type == "match_start" || !snapshot_ || snapshot_->match != s->match;
    TakeSnapshot(std::move(*s), fresh);
    return;
  }
  // Drops late messages from an earlier match, which would otherwise change the turn and timer of
  // this one.
  if (!snapshot_ || TextField(m, "match") != snapshot_->match) return;

  const auto now = Clock::now();
  const int seat = static_cast<int>(IntOr(m, "seat", -1));
  if (type == "turn") {
    turnNo_ = IntOr(m, "turn", turnNo_);
    turnSeat_ = seat;
    phase_ = "roll";
    autoMove_ = false;
    // leftMs_ is the time left at the moment leftAt_, so the two are set together. Fill works out
    // the present value from them.
    leftMs_ = static_cast<int>(std::clamp<int64_t>(IntOr(m, "leftMs", snapshot_->turnMs), 0, snapshot_->turnMs));
    // The turn's time starts once the glide of the move before has had its time.
    leftAt_ = now + std::chrono::milliseconds(std::clamp<int64_t>(IntOr(m, "glideMs", 0), 0, 10000));
    if (seat >= 0 && seat < 4) snapshot_->players[seat].points = static_cast<int>(IntOr(m, "points", 5));
  } else if (type == "rolled") {
    turnNo_ = IntOr(m, "turn", turnNo_);
    turnSeat_ = seat;
    phase_ = "move";
    autoMove_ = Bool(m, "auto");
    leftMs_ = static_cast<int>(std::clamp<int64_t>(IntOr(m, "leftMs", leftMs_), 0, snapshot_->turnMs));
    leftAt_ = now;
    // Kept for the end: CheckDice compares these rolls with the list revealed together with the
    // seed.
    rollsSeen_.push_back(CoinRoomRoll{IntOr(m, "turn", 0), seat, TextField(m, "nonce"), static_cast<int>(IntOr(m, "value", 0))});
  } else if (type == "moved" || type == "expired") {
    // The bar stands still between a move and the next turn.
    const double ran = now > leftAt_ ? std::chrono::duration<double, std::milli>(now - leftAt_).count() : 0.0;
    // Writes the time already used into leftMs_: with 20000 ms left and 5000 gone, 15000 remain.
    // The new phase stops TimerRunning, so Fill then stays at that value.
    leftMs_ = static_cast<int>(std::clamp(static_cast<double>(leftMs_) - ran, 0.0, static_cast<double>(snapshot_->turnMs)));
    leftAt_ = now;
    phase_ = type;
    if (type == "expired" && seat >= 0 && seat < 4)
      snapshot_->players[seat].points = static_cast<int>(std::clamp<int64_t>(IntOr(m, "points", 0), 0, 99));
  } else if (type == "seat_away" || type == "seat_back" || type == "seat_left") {
    if (seat >= 0 && seat < 4)
      snapshot_->players[seat].state = type == "seat_away" ? "away" : type == "seat_back" ? "playing" : "left";
  } else if (type == "match_end") {
    CoinRoomEnd e;
    e.winner = static_cast<int>(IntOr(m, "winner", -1));
    e.reason = TextField(m, "reason");
    e.pot = IntOr(m, "pot", 0);
    e.prize = std::max<int64_t>(0, IntOr(m, "prize", 0));
    int64_t coins = 0;
    // Left unset when the message has no whole number here, and RecordResult then keeps the stored
    // balance.
    if (Int(m, "coins", &coins)) e.coins = coins;
    e.seed = TextField(m, "seed");
    e.rolls = RollsOf(m);
    e.check = CheckDice(snapshot_->match, snapshot_->commitment, e.seed, e.rolls, rollsSeen_);
    if (trace)
      std::fprintf(stderr, "coin room: the match ended (%s), seat %d won; dice: %s\n", e.reason.c_str(), e.winner,
                   e.check.Line().c_str());
    end_ = std::move(e);
    phase_ = "over";
    // Runs after end_ is set, since it reads the winner, reason and coins from there.
    RecordResult();
  } else if (type != "chat") {
    return;  // nothing this game knows
  }
  if (events_.empty()) frontSince_ = now;
  events_.push_back(m);
}

}  // namespace velmora

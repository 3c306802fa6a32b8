/*
 * Turns requests and passing time into match events, and events into state, for the Ludo and
 * snakes rooms. A deciding call such as Roll or Tick builds events and hands them one by one to
 * Record, where Apply changes the state and writes the client messages; Conclude then adds the end
 * once there is a winner or fewer than two seats remain. Replay feeds logged events through the
 * same Apply, so its checks also define what a log may contain. A match runs from setup through
 * staked and start, then rolls, moves and expiries, to end and settled.
 */
#include "server/match.h"

#include <algorithm>
#include <stdexcept>

#include "rules/fair_dice.h"
#include "server/protocol.h"

namespace velmora::server {
namespace {

using nlohmann::json;

// A room key is accepted only if it ends in one of these amounts, so a new stake has to be added
// here before its rooms exist.
constexpr int64_t kStakes[] = {100, 500, 5000, 25000, 50000, 100000, 250000, 500000, 750000};

// What the clients take to show a move, in milliseconds. A Ludo token glides a quarter of a
// second a square; a captured one walks home six times as fast, while the capturer lands.
constexpr int64_t kDieMs = 700;         // the die turning before the token sets off
constexpr int64_t kLudoStepMs = 250;    // one square of the glide
constexpr int64_t kLandMs = 300;        // the last landing and the hand-over
constexpr int64_t kSnakesStepMs = 280;  // one square of the larger board
constexpr int64_t kRideMs = 400;        // onto a ladder or a snake, plus a row of ride each
constexpr int64_t kRideRowMs = 190;
constexpr int64_t kMaxGlideMs = 8000;

std::string SeatStateName(Match::SeatState s) {
  switch (s) {
    case Match::SeatState::kPlaying:
      return "playing";
    case Match::SeatState::kAway:
      return "away";
    case Match::SeatState::kLeft:
      return "left";
  }
  return "playing";
}

// A refusal carries a code and no events, so a caller has nothing to log or send on for it.
Match::Step Refused(const char* code) {
  Match::Step step;
  step.error = code;
  return step;
}

}  // namespace

// The key has to start with a known prefix and the rest has to be exactly a listed stake:
// "SAL_2_PLAYER_MCH_500" gives snakes, two seats, stake 500. Anything else gives nullopt.
std::optional<Room> FindRoom(const std::string& key) {
  struct Kind {
    const char* prefix;
    const char* game;
    int seats;
  };
  static const Kind kinds[] = {{"SAL_2_PLAYER_MCH_", "snakes", 2},
                               {"SAL_4_PLAYER_MCH_", "snakes", 4},
                               {"2_PLAYER_MCH_", "ludo", 2},
                               {"4_PLAYER_MCH_", "ludo", 4}};
  for (const Kind& k : kinds) {
    std::string prefix = k.prefix;
    if (key.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = key.substr(prefix.size());
    for (int64_t stake : kStakes) {
      // Comparing text instead of parsing a number turns away signs, leading zeros and trailing
      // characters: "0500" is not "500".
      if (rest == std::to_string(stake)) return Room{key, k.game, k.seats, stake};
    }
    // No prefix in the table begins with another, so once one has matched the remaining kinds
    // cannot.
    return std::nullopt;
  }
  return std::nullopt;
}

// Two-seat Ludo uses seats 0 and 2, so a seat number is not an index into a match's players; look
// seats up with PlayerAt.
std::vector<int> SeatNumbers(const std::string& game, int seats) {
  if (game == "ludo" && seats == 2) return {0, 2};
  std::vector<int> out;
  for (int s = 0; s < seats; ++s) out.push_back(s);
  return out;
}

// Worked through: a roll of 4 that captures a token on box 11 takes 700 for the die, 4 * 250 for
// the glide, 12 * 250 / 6 = 500 for the walk home and 300 to land, 2500 ms in all. A negative
// token means nothing moved and only the die is shown.
int64_t LudoGlideMs(const LudoPosition& before, int roll, int token, const LudoPosition& after) {
  if (token < 0) return kDieMs;
  const int seat = before.toMove;
  // A token leaving the yard takes a single step whatever the die shows.
  const int steps = before.box[seat][token] == LudoPosition::kYard ? 1 : roll;
  int64_t walk = 0;
  for (int p = 0; p < 4; ++p) {
    if (p == seat) continue;
    for (int t = 0; t < 4; ++t) {
      if (before.box[p][t] >= 0 && after.box[p][t] == LudoPosition::kYard) {
        // Captured tokens walk at the same time, so the longest walk counts and not the sum.
        // Multiplying before dividing by 6 keeps the fraction of a step that whole-number division
        // would drop on every square.
        walk = std::max<int64_t>(walk, (before.box[p][t] + 1) * kLudoStepMs / 6);
      }
    }
  }
  // The result is added to the next turn's deadline, so the cap also limits how far a move can
  // push that deadline back.
  return std::min(kMaxGlideMs, kDieMs + steps * kLudoStepMs + walk + kLandMs);
}

// A final box other than from + roll means a ride followed the walk. From 12 with a 4 the walk
// ends on 16; if the race then stands on 45, the ride crosses 4 - 1 = 3 rows of ten and costs 400
// + 3 * 190 = 970, giving 700 + 1120 + 970 + 300 = 3090 ms.
int64_t SnakesGlideMs(const SnakesRace& before, int roll, const SnakesRace& after) {
  const int seat = before.toMove;
  const int from = before.box[seat], to = after.box[seat];
  if (from == to) return kDieMs;
  const int landed = from + roll;
  int64_t ride = 0;
  if (to != landed) ride = kRideMs + std::abs(to / 10 - landed / 10) * kRideRowMs;
  return std::min(kMaxGlideMs, kDieMs + roll * kSnakesStepMs + ride + kLandMs);
}

// The timings are written into the event, so a replay uses the values the match began with and not
// the current defaults. The event also holds the secret seed, which clients get only with
// match_end; before that they see the commitment.
json Match::SetupEvent(const MatchSetup& s, int64_t now) {
  json seats = json::array();
  for (const MatchSeat& m : s.seats) {
    seats.push_back(
        {{"seat", m.seat}, {"account", m.account_id}, {"name", m.name}, {"country", m.country}, {"picture", m.picture}});
  }
  return {{"e", "setup"},
          {"match", s.id},
          {"room", s.room.key},
          {"seed", s.seed_hex},
          {"players", std::move(seats)},
          {"turnMs", s.timing.turn_ms},
          {"startMs", s.timing.start_ms},
          {"graceMs", s.timing.grace_ms},
          {"points", s.timing.points},
          {"chatGapMs", s.timing.chat_gap_ms},
          {"at", now}};
}

// Builds the state from the setup event alone. The room is looked up again from its key, so game,
// seats and stake are never read from the log. Bad content throws std::runtime_error, while a
// missing or mistyped field throws the JSON library's own exception, which Replay converts.
Match::Match(const json& e) {
  if (e.at("e").get<std::string>() != "setup") throw std::runtime_error("a match log begins with its setup");
  id_ = e.at("match").get<std::string>();
  std::optional<Room> room = FindRoom(e.at("room").get<std::string>());
  if (!room) throw std::runtime_error("a match of an unknown room");
  room_ = *room;
  seed_hex_ = e.at("seed").get<std::string>();
  std::optional<std::string> seed = fair::FromHex(seed_hex_);
  if (!seed || seed->size() != 32) throw std::runtime_error("a seed has 32 bytes in hex");
  seed_ = *seed;
  commitment_ = fair::Commitment(seed_);
  timing_.turn_ms = e.at("turnMs").get<int64_t>();
  timing_.start_ms = e.at("startMs").get<int64_t>();
  timing_.grace_ms = e.at("graceMs").get<int64_t>();
  timing_.points = e.at("points").get<int>();
  timing_.chat_gap_ms = e.at("chatGapMs").get<int64_t>();
  std::vector<int> numbers = SeatNumbers(room_.game, room_.seats);
  const json& seats = e.at("players");
  // This has to come before the loop, which indexes numbers by the position of each seat.
  if (seats.size() != numbers.size()) throw std::runtime_error("a match's seats do not fit its room");
  for (size_t i = 0; i < seats.size(); ++i) {
    Player p;
    p.who.seat = seats[i].at("seat").get<int>();
    if (p.who.seat != numbers[i]) throw std::runtime_error("a match's seats are numbered as the rules number them");
    p.who.account_id = seats[i].at("account").get<std::string>();
    p.who.name = seats[i].at("name").get<std::string>();
    p.who.country = seats[i].at("country").get<std::string>();
    p.who.picture = seats[i].at("picture").get<std::string>();
    p.points = timing_.points;
    players_.push_back(std::move(p));
  }
  ludo_game_ = room_.game == "ludo";
  ludo_ = StartPosition(room_.seats);
  snakes_ = StartRace(room_.seats);
  // The first seat in order begins, unless it leaves before the start. The rules' own toMove is
  // brought into line with seat_ by BeginTurn.
  seat_ = numbers.front();
  deadline_ = e.at("at").get<int64_t>() + timing_.start_ms;
  // The setup counts as an event, so after a replay events_ equals the length of the log.
  events_ = 1;
}

Match Match::Replay(const std::vector<std::string>& log) {
  if (log.empty()) throw std::runtime_error("an empty match log");
  try {
    Match m(json::parse(log.front()));
    // No message list is passed, so a replay rebuilds the state without telling the clients
    // anything again.
    for (size_t i = 1; i < log.size(); ++i) m.Apply(json::parse(log[i]));
    return m;
  } catch (const json::exception& e) {
    throw std::runtime_error(std::string("a broken match log: ") + e.what());
  }
}

// The roll is worked out from these arguments and the match keeps no generator state, so a resumed
// match needs nothing but its log to go on rolling.
int Match::RollValue(int64_t turn, int seat, const std::string& nonce) const {
  return fair::RollValue(seed_, id_, turn, seat, nonce);
}

const Match::Player* Match::PlayerAt(int seat) const {
  for (const Player& p : players_) {
    if (p.who.seat == seat) return &p;
  }
  return nullptr;
}

// For events, where an unknown seat means a broken log, hence the throw; PlayerAt returns null for
// the same case. The pointer stays good because players_ does not change size after construction.
Match::Player* Match::MutablePlayer(int seat) {
  for (Player& p : players_) {
    if (p.who.seat == seat) return &p;
  }
  throw std::runtime_error("an event names a seat the match does not have");
}

int Match::SeatOf(const std::string& account_id) const {
  for (const Player& p : players_) {
    if (p.who.account_id == account_id) return p.who.seat;
  }
  return -1;
}

// Seats that are away still count: they keep their place, and their turns, until their grace runs
// out.
int Match::ActiveCount() const {
  int n = 0;
  for (const Player& p : players_) n += p.state != SeatState::kLeft;
  return n;
}

// Walks the turn order from the seat after this one and skips those that left. With four snakes
// seats and seat 0 gone, seat 3 is followed by 1. The last step comes back to the starting seat,
// so a sole remaining seat gets itself; -1 means everyone has left.
int Match::NextActiveSeat(int seat) const {
  int s = seat;
  for (size_t i = 0; i < players_.size(); ++i) {
    s = ludo_game_ ? NextSeatInTurn(s, room_.seats) : (s + 1) % room_.seats;
    const Player* p = PlayerAt(s);
    if (p && p->state != SeatState::kLeft) return s;
  }
  return -1;
}

std::vector<int> Match::MovesFor(int value) const {
  std::vector<int> out;
  if (ludo_game_) {
    LudoMoves m = LegalMoves(ludo_, value);
    for (int i = 0; i < m.count; ++i) out.push_back(m.token[i]);
  } else {
    // Snakes has no choice of token, so the roll is tried on a copy: token 0 is offered if the
    // piece would change box, and nothing otherwise. This relies on snakes_.toMove agreeing with
    // seat_, which BeginTurn sees to.
    SnakesRace after = velmora::Roll(snakes_, value);
    if (after.box[seat_] != snakes_.box[seat_]) out.push_back(0);
  }
  return out;
}

// True when the player has nothing to decide: snakes, no legal move, or movable tokens that all
// share one box. Tokens on boxes 5 and 9 are a real choice and give false.
bool Match::AutoMove(const std::vector<int>& moves) const {
  if (!ludo_game_ || moves.empty()) return true;
  for (int t : moves) {
    if (ludo_.box[seat_][t] != ludo_.box[seat_][moves.front()]) return false;
  }
  return true;
}

// Every turn gets a new number, also when the same seat goes again, and this is how a late request
// for an earlier turn is told apart.
void Match::BeginTurn(int seat, int64_t at, int64_t delay_ms, std::vector<json>* messages) {
  seat_ = seat;
  if (ludo_game_) {
    ludo_.toMove = static_cast<int8_t>(seat);
  } else {
    snakes_.toMove = static_cast<int8_t>(seat);
  }
  phase_ = Phase::kRoll;
  value_ = 0;
  moves_.clear();
  ++turn_;
  // The time for showing the last move comes on top of the turn: at 10000 with a glide of 2500 and
  // 33400 per turn, the deadline is 45900.
  deadline_ = at + delay_ms + timing_.turn_ms;
  if (messages) {
    messages->push_back({{"type", "turn"},
                         {"match", id_},
                         {"turn", turn_},
                         {"seat", seat},
                         {"leftMs", timing_.turn_ms},
                         {"glideMs", delay_ms},
                         {"points", PlayerAt(seat)->points}});
  }
}

void Match::Apply(const json& e, std::vector<json>* messages) {
  const std::string kind = e.at("e").get<std::string>();
  const int64_t at = e.at("at").get<int64_t>();
  auto say = [&](json m) {
    if (messages) messages->push_back(std::move(m));
  };
  if (phase_ == Phase::kOver && kind != "settled") throw std::runtime_error("an event after the end of its match");
  ++events_;
  if (kind == "staked") {
    if (phase_ != Phase::kStart || staked_) throw std::runtime_error("a match's stakes are taken once, before it starts");
    staked_ = true;
    deadline_ = at + timing_.start_ms;
  } else if (kind == "start") {
    if (phase_ != Phase::kStart) throw std::runtime_error("a match starts once");
    staked_ = true;  // a log of an instance that took the stakes before it logged the setup
    BeginTurn(seat_, at, 0, messages);
  } else if (kind == "resumed") {
    // The turn gets its full time again, even if the die was already rolled. No case is needed for
    // a finished match, since the check above has thrown by then.
    if (phase_ == Phase::kStart) {
      deadline_ = at + timing_.start_ms;
    } else {
      deadline_ = at + timing_.turn_ms;
    }
    for (Player& p : players_) {
      if (p.state == SeatState::kAway) p.away_until = at + timing_.grace_ms;
    }
  } else if (kind == "roll") {
    const int seat = e.at("seat").get<int>();
    const int64_t turn = e.at("turn").get<int64_t>();
    const int value = e.at("value").get<int>();
    // The logged value is checked for turn, seat and range but not computed again from the seed.
    if (phase_ != Phase::kRoll || seat != seat_ || turn != turn_ || value < 1 || value > 6) {
      throw std::runtime_error("a roll out of turn in a match log");
    }
    RollRecord r{turn, seat, e.at("nonce").get<std::string>(), value};
    rolls_.push_back(r);
    value_ = value;
    // The legal tokens are derived from the position and not logged; the move event that follows
    // is checked against them.
    moves_ = MovesFor(value);
    phase_ = Phase::kMove;
    // The roll leaves deadline_ as it was, so rolling and choosing a token share one turn's time.
    say({{"type", "rolled"},
         {"match", id_},
         {"turn", turn},
         {"seat", seat},
         {"value", value},
         {"nonce", r.nonce},
         {"moves", moves_},
         {"auto", AutoMove(moves_)},
         {"leftMs", std::max<int64_t>(0, deadline_ - at)}});
  } else if (kind == "move") {
    const int token = e.at("token").get<int>();
    if (phase_ != Phase::kMove || e.at("turn").get<int64_t>() != turn_) {
      throw std::runtime_error("a move out of turn in a match log");
    }
    // A negative token is a pass and is valid only when there is no legal move: with moves 1 and
    // 3, -1 is refused, and with an empty list it is accepted.
    if (token >= 0 ? std::find(moves_.begin(), moves_.end(), token) == moves_.end() : !moves_.empty()) {
      throw std::runtime_error("an illegal move in a match log");
    }
    const int seat = seat_;
    json captured = json::array();
    bool home = false, extra = false;
    int next = -1;
    int64_t glide = 0;
    if (ludo_game_) {
      // The position before the move is kept because captures and the glide time are both found by
      // comparing it with the result.
      LudoPosition before = ludo_;
      LudoOutcome out = velmora::Apply(ludo_, LudoMove{static_cast<int8_t>(token), static_cast<int8_t>(value_)});
      for (int p = 0; p < 4; ++p) {
        for (int t = 0; t < 4; ++t) {
          if (p != seat && before.box[p][t] >= 0 && out.next.box[p][t] == LudoPosition::kYard) {
            captured.push_back({p, t});
          }
        }
      }
      ludo_ = out.next;
      home = out.reachedHome;
      extra = out.extraTurn;
      glide = LudoGlideMs(before, value_, token, ludo_);
      if (ludo_.winner < 0) next = ludo_.toMove;
    } else {
      SnakesRace before = snakes_;
      snakes_ = velmora::Roll(snakes_, value_);
      home = snakes_.winner >= 0;
      // An extra turn in snakes is read from the rules leaving toMove on the same seat.
      extra = !home && snakes_.toMove == seat;
      glide = SnakesGlideMs(before, value_, snakes_);
      if (snakes_.winner < 0) next = snakes_.toMove;
    }
    // The rules do not know that players leave, so their choice of the next seat is corrected
    // here. extraTurns is cleared whenever the turn goes to a seat the rules did not pick, so that
    // no count carries over to it.
    if (next >= 0 && PlayerAt(next)->state == SeatState::kLeft) {
      if (ludo_game_) ludo_.extraTurns = 0;
      next = NextActiveSeat(next);
    }
    if (next >= 0 && ActiveCount() <= 1) next = -1;
    say({{"type", "moved"},
         {"match", id_},
         {"turn", turn_},
         {"seat", seat},
         {"token", token},
         {"value", value_},
         {"captured", std::move(captured)},
         {"home", home},
         {"extra", extra},
         {"next", next}});
    if (next >= 0) {
      BeginTurn(next, at, glide, messages);
    } else {
      // Zero means no deadline. The phase stays kMove until the end event, which Conclude records
      // right after the move.
      deadline_ = 0;
    }
  } else if (kind == "expire") {
    if ((phase_ != Phase::kRoll && phase_ != Phase::kMove) || e.at("turn").get<int64_t>() != turn_) {
      throw std::runtime_error("an expiry of another turn in a match log");
    }
    const int seat = seat_;
    Player* p = MutablePlayer(seat);
    // Points lost are not given back by later moves, so a seat that starts with 5 is out at its
    // fifth expiry, whenever that comes.
    p->points = std::max(0, p->points - 1);
    if (ludo_game_) ludo_.extraTurns = 0;
    if (p->points == 0) {
      p->state = SeatState::kLeft;
      p->left_reason = "points";
    }
    // The seat has to be marked as left before this line, because both ActiveCount and
    // NextActiveSeat depend on it. A roll not yet played is forfeited with the turn.
    int next = ActiveCount() > 1 ? NextActiveSeat(seat) : -1;
    say({{"type", "expired"}, {"match", id_}, {"turn", turn_}, {"seat", seat}, {"points", p->points}, {"next", next}});
    if (p->points == 0) say({{"type", "seat_left"}, {"match", id_}, {"seat", seat}, {"reason", "points"}});
    if (next >= 0) {
      BeginTurn(next, at, 0, messages);
    } else {
      deadline_ = 0;
    }
  } else if (kind == "left") {
    const int seat = e.at("seat").get<int>();
    Player* p = MutablePlayer(seat);
    if (p->state == SeatState::kLeft) throw std::runtime_error("a seat leaves once");
    p->state = SeatState::kLeft;
    p->left_reason = e.at("reason").get<std::string>();
    say({{"type", "seat_left"}, {"match", id_}, {"seat", seat}, {"reason", p->left_reason}});
    // Only the departure of the seat to move changes the turn; any other seat is simply skipped
    // when its turn comes.
    if (seat == seat_ && ActiveCount() >= 1) {
      if (ludo_game_) ludo_.extraTurns = 0;
      int next = NextActiveSeat(seat);
      // Before the start only the seat that will begin changes: the turn number stays 0 and the
      // countdown runs on.
      if (phase_ == Phase::kStart) {
        seat_ = next;
        if (ludo_game_) ludo_.toMove = static_cast<int8_t>(next);
        if (!ludo_game_) snakes_.toMove = static_cast<int8_t>(next);
      } else if (ActiveCount() > 1) {
        BeginTurn(next, at, 0, messages);
      }
    }
  } else if (kind == "away") {
    Player* p = MutablePlayer(e.at("seat").get<int>());
    if (p->state != SeatState::kPlaying) throw std::runtime_error("only a seat playing goes away");
    p->state = SeatState::kAway;
    // Going away does not stop the turn clock, so an absent seat can still lose points during its
    // grace.
    p->away_until = at + timing_.grace_ms;
    say({{"type", "seat_away"}, {"match", id_}, {"seat", p->who.seat}, {"graceMs", timing_.grace_ms}});
  } else if (kind == "back") {
    Player* p = MutablePlayer(e.at("seat").get<int>());
    if (p->state != SeatState::kAway) throw std::runtime_error("only a seat away comes back");
    p->state = SeatState::kPlaying;
    p->away_until = 0;
    say({{"type", "seat_back"}, {"match", id_}, {"seat", p->who.seat}});
  } else if (kind == "chat") {
    Player* p = MutablePlayer(e.at("seat").get<int>());
    p->last_chat_ms = at;
    say({{"type", "chat"}, {"match", id_}, {"seat", p->who.seat}, {"phrase", e.at("phrase").get<int>()}});
  } else if (kind == "end") {
    // The seed and the complete list of rolls go out together here, so that players can check the
    // dice against the commitment they were shown earlier.
    phase_ = Phase::kOver;
    winner_ = e.at("winner").get<int>();
    end_reason_ = e.at("reason").get<std::string>();
    deadline_ = 0;
    say({{"type", "match_end"},
         {"match", id_},
         {"winner", winner_},
         {"reason", end_reason_},
         {"pot", pot()},
         {"seed", seed_hex_},
         {"rolls", RollsJson()}});
  } else if (kind == "settled") {
    if (phase_ != Phase::kOver) throw std::runtime_error("a match is settled after its end");
    settled_ = true;
  } else {
    throw std::runtime_error("an unknown event \"" + kind + "\" in a match log");
  }
}

// Apply runs first: if it throws, the event never reaches step.events, so that list holds only
// events the state has accepted, in the order they were applied.
void Match::Record(Step& step, json event) {
  Apply(event, &step.messages);
  step.events.push_back(std::move(event));
}

// The end is an event of its own and not a side effect of Apply, so a replay takes it from the
// log. A winner by the rules comes before the last-seat case, and if no seat remains the winner is
// -1.
void Match::Conclude(Step& step, int64_t now) {
  if (phase_ == Phase::kOver) return;
  int rules = ludo_game_ ? ludo_.winner : snakes_.winner;
  if (rules >= 0) {
    Record(step, {{"e", "end"}, {"winner", rules}, {"reason", "rules"}, {"at", now}});
    return;
  }
  if (ActiveCount() <= 1) {
    int last = -1;
    for (const Player& p : players_) {
      if (p.state != SeatState::kLeft) last = p.who.seat;
    }
    Record(step, {{"e", "end"}, {"winner", last}, {"reason", "last_seat"}, {"at", now}});
  }
}

// A repeated request carries an old turn number or finds the phase moved on, and is refused as
// stale instead of rolling twice. The roll has to be recorded first because that fills moves_;
// when there is nothing to choose, the move or the pass (-1) follows in the same step.
Match::Step Match::Roll(int seat, int64_t turn, const std::string& nonce, int64_t now) {
  Step step;
  if (phase_ == Phase::kOver) return Refused(code::kMatchOver);
  if (phase_ == Phase::kStart || turn != turn_) return Refused(code::kStale);
  if (seat != seat_) return Refused(code::kNotYourTurn);
  if (phase_ != Phase::kRoll) return Refused(code::kStale);
  int value = RollValue(turn, seat, nonce);
  Record(step, {{"e", "roll"}, {"turn", turn}, {"seat", seat}, {"nonce", nonce}, {"value", value}, {"at", now}});
  if (AutoMove(moves_)) {
    int token = moves_.empty() ? -1 : moves_.front();
    Record(step, {{"e", "move"}, {"turn", turn}, {"seat", seat}, {"token", token}, {"at", now}});
  }
  Conclude(step, now);
  return step;
}

Match::Step Match::Move(int seat, int64_t turn, int token, int64_t now) {
  Step step;
  if (phase_ == Phase::kOver) return Refused(code::kMatchOver);
  if (phase_ == Phase::kStart || turn != turn_) return Refused(code::kStale);
  if (seat != seat_) return Refused(code::kNotYourTurn);
  if (phase_ != Phase::kMove) return Refused(code::kStale);
  if (std::find(moves_.begin(), moves_.end(), token) == moves_.end()) return Refused(code::kIllegalMove);
  Record(step, {{"e", "move"}, {"turn", turn}, {"seat", seat}, {"token", token}, {"at", now}});
  Conclude(step, now);
  return step;
}

Match::Step Match::CheckChat(int seat, int64_t now) const {
  Step step;
  const Player* p = PlayerAt(seat);
  if (phase_ == Phase::kOver) return Refused(code::kMatchOver);
  if (!p || p->state == SeatState::kLeft) return Refused(code::kNoMatch);
  // With a gap of 2000, a phrase at 10000 and another try at 10500, the wait is 1500 ms, rounded
  // up to 2 seconds so that a client retrying on time is not refused again. The starting value of
  // last_chat_ms is half of INT64_MIN, which leaves room for this sum without overflow.
  int64_t wait = p->last_chat_ms + timing_.chat_gap_ms - now;
  if (wait > 0) {
    step.error = code::kRateLimited;
    step.retry_after = (wait + 999) / 1000;
  }
  return step;
}

Match::Step Match::Chat(int seat, int phrase, int64_t now) {
  // The check is made again here, because the state may have changed since the caller's own
  // CheckChat.
  Step step = CheckChat(seat, now);
  if (!step.ok()) return step;
  Record(step, {{"e", "chat"}, {"seat", seat}, {"phrase", phrase}, {"at", now}});
  return step;
}

// Leaving twice, or after the end, gives an empty step that still counts as ok, so callers need
// not check first. Away and Back work the same way.
Match::Step Match::Leave(int seat, int64_t now) {
  Step step;
  const Player* p = PlayerAt(seat);
  if (phase_ == Phase::kOver || !p || p->state == SeatState::kLeft) return step;
  Record(step, {{"e", "left"}, {"seat", seat}, {"reason", "quit"}, {"at", now}});
  Conclude(step, now);
  return step;
}

Match::Step Match::Away(int seat, int64_t now) {
  Step step;
  const Player* p = PlayerAt(seat);
  if (phase_ == Phase::kOver || !p || p->state != SeatState::kPlaying) return step;
  Record(step, {{"e", "away"}, {"seat", seat}, {"at", now}});
  return step;
}

Match::Step Match::Back(int seat, int64_t now) {
  Step step;
  const Player* p = PlayerAt(seat);
  if (phase_ == Phase::kOver || !p || p->state != SeatState::kAway) return step;
  Record(step, {{"e", "back"}, {"seat", seat}, {"at", now}});
  return step;
}

Match::Step Match::Tick(int64_t now) {
  Step step;
  if (!staked_) return step;  // nothing runs before every stake is in
  // One event can make way for another, such as several graces that ran out together, so the loop
  // goes on until nothing is due. The guard bounds it even if a turn time of zero makes each new
  // turn due at once.
  for (int guard = 0; guard < 64 && phase_ != Phase::kOver; ++guard) {
    // The earliest of what has come due goes first.
    int64_t due = INT64_MAX;
    int away_seat = -1;
    for (const Player& p : players_) {
      if (p.state == SeatState::kAway && p.away_until <= now && p.away_until < due) {
        due = p.away_until;
        away_seat = p.who.seat;
      }
    }
    // On a tie the turn deadline goes before a grace. With no seat away, due is still INT64_MAX
    // and the last test always holds.
    if (deadline_ > 0 && deadline_ <= now && deadline_ <= due) {
      if (phase_ == Phase::kStart) {
        Record(step, {{"e", "start"}, {"at", now}});
      } else {
        // Events are stamped with now and not with the time they fell due, so the next turn gets
        // its full length and a late tick does not run through a series of expiries.
        Record(step, {{"e", "expire"}, {"turn", turn_}, {"seat", seat_}, {"at", now}});
      }
    } else if (away_seat >= 0) {
      Record(step, {{"e", "left"}, {"seat", away_seat}, {"reason", "dropped"}, {"at", now}});
    } else {
      break;
    }
    Conclude(step, now);
  }
  return step;
}

// Apply throws on a second staked event; the test here makes a repeated call harmless. Settled
// guards its event in the same way.
Match::Step Match::Staked(int64_t now) {
  Step step;
  if (phase_ == Phase::kStart && !staked_) Record(step, {{"e", "staked"}, {"at", now}});
  return step;
}

Match::Step Match::Resumed(int64_t now) {
  Step step;
  if (phase_ != Phase::kOver) Record(step, {{"e", "resumed"}, {"at", now}});
  return step;
}

Match::Step Match::Abandon(int64_t now) {
  Step step;
  if (phase_ != Phase::kOver) Record(step, {{"e", "end"}, {"winner", -1}, {"reason", "abandoned"}, {"at", now}});
  return step;
}

Match::Step Match::Settled(int64_t now) {
  Step step;
  if (phase_ == Phase::kOver && !settled_) Record(step, {{"e", "settled"}, {"at", now}});
  return step;
}

// Follows the conditions of Tick, so a timer set from it wakes when there is work. The time
// returned may already have passed.
int64_t Match::NextDue() const {
  if (phase_ == Phase::kOver || !staked_) return -1;
  int64_t due = deadline_ > 0 ? deadline_ : -1;
  for (const Player& p : players_) {
    if (p.state == SeatState::kAway && (due < 0 || p.away_until < due)) due = p.away_until;
  }
  return due;
}

std::string Match::PhaseName(Phase p) {
  switch (p) {
    case Phase::kStart:
      return "start";
    case Phase::kRoll:
      return "roll";
    case Phase::kMove:
      return "move";
    case Phase::kOver:
      return "over";
  }
  return "over";
}

// Ludo lists the boxes of every seat on the board, also those unused in a two-seat match, while
// snakes lists only the room's seats.
json Match::Position() const {
  if (ludo_game_) {
    json box = json::array();
    for (const auto& seat : ludo_.box) box.push_back({seat[0], seat[1], seat[2], seat[3]});
    return {{"box", std::move(box)}};
  }
  json box = json::array(), unlocked = json::array();
  for (int s = 0; s < room_.seats; ++s) {
    box.push_back(snakes_.box[s]);
    unlocked.push_back(snakes_.unlocked[s]);
  }
  return {{"box", std::move(box)}, {"unlocked", std::move(unlocked)}};
}

json Match::RollsJson() const {
  json out = json::array();
  for (const RollRecord& r : rolls_) {
    out.push_back({{"turn", r.turn}, {"seat", r.seat}, {"nonce", r.nonce}, {"value", r.value}});
  }
  return out;
}

// Holds what a player may see during play: the commitment but not the seed, and no account ids.
// The value and moves are blanked outside kMove.
json Match::Snapshot(int you, int64_t now) const {
  json players = json::array();
  for (const Player& p : players_) {
    players.push_back({{"seat", p.who.seat},
                       {"name", p.who.name},
                       {"country", p.who.country},
                       {"picture", p.who.picture},
                       {"points", p.points},
                       {"state", SeatStateName(p.state)}});
  }
  int64_t left = 0;
  if (phase_ == Phase::kStart) {
    left = std::max<int64_t>(0, deadline_ - now);
  } else if (phase_ != Phase::kOver) {
    // During the glide the deadline is further off than one turn: 35900 ms remaining is shown as
    // 33400.
    left = std::clamp<int64_t>(deadline_ - now, 0, timing_.turn_ms);
  }
  return {{"match", id_},
          {"game", room_.game},
          {"room", room_.key},
          {"stake", room_.stake},
          {"seats", room_.seats},
          {"you", you},
          {"commitment", commitment_},
          {"turnMs", timing_.turn_ms},
          {"startMs", timing_.start_ms},
          {"players", std::move(players)},
          {"turn", turn_},
          {"seat", seat_},
          {"phase", PhaseName(phase_)},
          {"value", phase_ == Phase::kMove ? value_ : 0},
          {"moves", phase_ == Phase::kMove ? moves_ : std::vector<int>{}},
          {"leftMs", left},
          {"position", Position()},
          {"rolls", RollsJson()},
          {"winner", winner_}};
}

// Together with Snapshot this is what operator== compares, so a new state field belongs in one of
// the two, or a replay that gets it wrong will still compare equal.
json Match::Inner() const {
  json seats = json::array();
  for (const Player& p : players_) {
    seats.push_back({p.away_until, p.last_chat_ms, p.left_reason});
  }
  return {{"deadline", deadline_},     {"seats", std::move(seats)}, {"extra", ludo_.extraTurns},
          {"toMove", ludo_.toMove},   {"salToMove", snakes_.toMove}, {"reason", end_reason_},
          {"settled", settled_},      {"events", events_},           {"value", value_},
          {"staked", staked_}};
}

}  // namespace velmora::server

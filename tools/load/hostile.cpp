// What a hostile bot tries during its own matches. Each try must be refused with the error
// the protocol names for it, and the match must go on for the others (and for this bot,
// which plays its real turns as any bot does).
#include <boost/asio/post.hpp>
#include <algorithm>

#include "tools/load/bot.h"
#include "tools/load/run.h"

namespace velmora::load {

using nlohmann::json;

namespace {

// Over the largest frame a signed-in connection may send.
constexpr size_t kOversized = 400 * 1024;
// The oversized frame ends the connection: it comes once a match, after a few turns.
constexpr int kOversizedAfter = 6;

}  // namespace

void Bot::SetHostile(bool hostile, std::string other_match) {
  boost::asio::post(shard_.io, [self = shared_from_this(), hostile, other = std::move(other_match)] {
    self->hostile_ = hostile;
    self->other_match_ = other;
  });
}

void Bot::SendProbe(const std::string& kind, json body, std::vector<std::string> expect) {
  int64_t id = next_id_++;
  body["id"] = id;
  pending_[id] = Pending{Kind::kProbe, Clock::now(), kind, std::move(expect)};
  Send(body.dump());
}

void Bot::SendRawProbe(const std::string& kind, std::string frame, bool binary, std::vector<std::string> expect) {
  raw_probes_.emplace_back(kind, std::move(expect));
  SendRaw(std::move(frame), binary);
}

void Bot::ProbeAnswer(const Pending& p, const json& m) {
  std::string got = m.value("type", "") == "ok" ? "ok" : m.value("code", "?");
  ProbeVerdict(p.probe, p.expect, got);
}

void Bot::ProbeVerdict(const std::string& kind, const std::vector<std::string>& expect, const std::string& got) {
  if (std::find(expect.begin(), expect.end(), got) != expect.end()) {
    ++shard_.figures.hostile_refused[kind];
  } else {
    ++shard_.figures.hostile_accepted[kind + " answered " + got];
  }
}

// At its own turn, before the real roll: one of the tries that need no particular moment.
void Bot::Probe() {
  if (!match_) return;
  Match& g = *match_;
  int n = probes_sent_++;
  if (n >= kOversizedAfter && !oversized_sent_) {
    oversized_sent_ = true;
    std::string big = json{{"type", "chat"}, {"id", next_id_++}, {"match", g.id}, {"phrase", 1},
                           {"key", std::string(kOversized, 'x')}}
                          .dump();
    SendRawProbe("oversized_frame", std::move(big), false, {"too_large", "closed"});
    return;
  }
  switch (n % 5) {
    case 0: {
      // Another player's match (or, with none running, one that does not exist).
      std::string other = other_match_.empty() || other_match_ == g.id ? std::string(32, 'f') : other_match_;
      SendProbe("other_match", {{"type", "roll"}, {"match", other}, {"turn", g.turn}, {"nonce", Nonce()}},
                {"no_match", "match_over"});
      break;
    }
    case 1:
      SendRawProbe("malformed_json", "{\"type\": \"roll\", \"match\": \"" + g.id + "\", \"turn\": ", false, {"bad_request"});
      break;
    case 2:
      SendProbe("wrong_field", {{"type", "roll"}, {"match", g.id}, {"turn", "seven"}, {"nonce", Nonce()}}, {"bad_request"});
      break;
    case 3:
      SendProbe("bad_nonce", {{"type", "roll"}, {"match", g.id}, {"turn", g.turn}, {"nonce", "no spaces allowed!"}},
                {"bad_request"});
      break;
    case 4:
      SendRawProbe("binary_frame", "{\"type\": \"get_account\", \"id\": 1}", true, {"bad_request"});
      break;
  }
}

// Another seat is to roll: roll in its place, now and then.
void Bot::ProbeOutOfTurn() {
  if (++others_turns_ % 3 != 1 || !open_ || !signed_in_) return;
  Match& g = *match_;
  SendProbe("out_of_turn_roll", {{"type", "roll"}, {"match", g.id}, {"turn", g.turn}, {"nonce", Nonce()}},
            {"not_your_turn", "stale", "match_over"});
}

// Before the real choice: a token the roll does not let move.
void Bot::ProbeIllegalToken() {
  Match& g = *match_;
  for (int t = 0; t < 4; ++t) {
    if (std::find(g.moves.begin(), g.moves.end(), t) != g.moves.end()) continue;
    SendProbe("illegal_token", {{"type", "move"}, {"match", g.id}, {"turn", g.turn}, {"token", t}}, {"illegal_move"});
    return;
  }
}

// The roll just answered, sent once more: its step has passed.
void Bot::ProbeReplay() {
  if (last_roll_frame_.empty()) return;
  json again = json::parse(last_roll_frame_, nullptr, false);
  if (!again.is_object()) return;
  again.erase("id");
  SendProbe("replayed_roll", std::move(again), {"stale", "not_your_turn", "match_over"});
}

}  // namespace velmora::load

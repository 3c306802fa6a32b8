// Connections cut at random while matches run: the bot's side (Cut, NoteResumed) and the
// run's timer that picks the bot. A cut bot reconnects, signs in with its session and asks
// for its match; the time until the match's state is back is what a player waits.
#include <boost/asio/post.hpp>
#include <vector>

#include "tools/load/bot.h"
#include "tools/load/run.h"

namespace velmora::load {

void Bot::Cut() {
  boost::asio::post(shard_.io, [self = shared_from_this()] {
    if (!self->open_ || !self->signed_in_ || !self->match_ || self->closing_ || self->cut_at_) return;
    ++self->shard_.figures.cuts;
    self->cut_at_ = Clock::now();
    // No closing handshake: the server learns of it from the broken socket, as from a phone.
    self->Dropped(self->gen_, "cut");
  });
}

void Bot::NoteResumed() {
  if (!cut_at_) return;
  shard_.figures.resume_ms.push_back(std::chrono::duration<float, std::milli>(Clock::now() - *cut_at_).count());
  cut_at_.reset();
}

void Bot::EndedWhileCut(const nlohmann::json& snapshot) {
  ++shard_.figures.ended_while_cut;
  MatchReport r;
  r.match = match_->id;
  r.reason = "ended while cut";
  r.winner = snapshot.contains("winner") && snapshot["winner"].is_number_integer() ? snapshot["winner"].get<int>() : -1;
  r.you = match_->you;
  r.rolls = snapshot.contains("rolls") && snapshot["rolls"].is_array() ? static_cast<int>(snapshot["rolls"].size()) : 0;
  r.prize = -1;
  Report(std::move(r));
}

void Run::ScheduleCut() {
  if (!cut_timer_) cut_timer_ = std::make_unique<boost::asio::steady_timer>(home_->io);
  cut_timer_->expires_after(std::chrono::milliseconds(options_.drop_every_ms));
  cut_timer_->async_wait([this](boost::system::error_code ec) {
    if (ec || closing_ || finished_closing_) return;
    if (ready_) {
      std::vector<Bot*> playing;
      for (auto& [n, e] : bots_) {
        if (e.state == BotState::kPlaying) playing.push_back(e.bot.get());
      }
      if (!playing.empty()) playing[home_->rng() % playing.size()]->Cut();
    }
    ScheduleCut();
  });
}

}  // namespace velmora::load

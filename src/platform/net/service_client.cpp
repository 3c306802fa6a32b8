#include "platform/net/service_client.h"

#include <cstdio>

#include "platform/service_url.h"

namespace velmora {

namespace {
#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0"
#endif
const char* const kClientName = "velmora " VELMORA_VERSION;
}  // namespace

ServiceClient::ServiceClient(std::unique_ptr<IMessageSocket> socket, std::string url,
                             std::chrono::milliseconds timeLimit)
    : socket_(std::move(socket)), urls_(ServiceUrl::SplitList(url)), timeLimit_(timeLimit) {}

void ServiceClient::SetAddress(const std::string& url) {
  Disconnect();
  urls_ = ServiceUrl::SplitList(url);
  current_ = 0;
  failedInRound_ = 0;
}

void ServiceClient::NextAddress() {
  if (!urls_.empty()) current_ = (current_ + 1) % urls_.size();
}

void ServiceClient::Send(const std::string& type, Json fields, ReplyHandler done) {
  if (!fields.is_object()) fields = Json::object();
  if (urls_.empty() || !socket_) {
    early_.emplace_back(std::move(done), ServiceReply::NoConnection());
    if (wake_) wake_();
    return;
  }
  Request r;
  r.id = nextId_++;
  r.type = type;
  fields["type"] = type;
  fields["id"] = r.id;
  if (fields.dump().size() > (session_.empty() ? kLargestRequest : kLargestSignedInRequest)) {
    // The service would close the connection over it; it is refused here instead.
    early_.emplace_back(std::move(done), ServiceReply{false, "too_large", "This is too large to send to the game service.",
                                                      Json::object()});
    if (wake_) wake_();
    return;
  }
  r.fields = std::move(fields);
  r.done = std::move(done);
  r.deadline = Clock::now() + timeLimit_;
  waiting_.push_back(std::move(r));
  if (state_ == State::Idle) Connect();
  else if (state_ == State::Ready) Flush();
}

void ServiceClient::SetWakeHook(std::function<void()> hook) {
  wake_ = hook;
  if (socket_) socket_->SetEventHook(std::move(hook));
}

double ServiceClient::SecondsUntilDue() const {
  if (!early_.empty()) return 0;
  Clock::time_point next = Clock::time_point::max();
  for (const Request& r : waiting_) next = std::min(next, r.deadline);
  for (const auto& [id, r] : inFlight_) next = std::min(next, r.deadline);
  if (state_ != State::Idle && state_ != State::Ready) next = std::min(next, controlDeadline_);
  if (next == Clock::time_point::max()) return 1e9;
  return std::max(0.0, std::chrono::duration<double>(next - Clock::now()).count());
}

void ServiceClient::Connect() {
  state_ = State::Connecting;
  controlId_ = 0;
  controlDeadline_ = Clock::now() + timeLimit_;
  connection_ = socket_->Open(urls_[current_]);
}

void ServiceClient::Disconnect() {
  if (state_ == State::Idle) return;
  socket_->Close();
  std::vector<std::pair<ReplyHandler, ServiceReply>> due;
  FailAll(ServiceReply::NoConnection(), due);
  state_ = State::Idle;
  for (auto& d : due) early_.push_back(std::move(d));
}

void ServiceClient::SendControl(const std::string& type, Json fields) {
  controlId_ = nextId_++;
  controlDeadline_ = Clock::now() + timeLimit_;
  fields["type"] = type;
  fields["id"] = controlId_;
  socket_->SendText(fields.dump());
}

void ServiceClient::Flush() {
  while (state_ == State::Ready && !waiting_.empty() && inFlight_.size() < kMaxInFlight) {
    Request r = std::move(waiting_.front());
    waiting_.pop_front();
    socket_->SendText(r.fields.dump());
    inFlight_.emplace(r.id, std::move(r));
  }
}

void ServiceClient::FailAll(const ServiceReply& reply, std::vector<std::pair<ReplyHandler, ServiceReply>>& due) {
  // Oldest first, so that answers keep the order of their requests.
  std::vector<Request> all;
  for (auto& [id, r] : inFlight_) all.push_back(std::move(r));
  for (auto& r : waiting_) all.push_back(std::move(r));
  inFlight_.clear();
  waiting_.clear();
  std::sort(all.begin(), all.end(), [](const Request& a, const Request& b) { return a.id < b.id; });
  for (auto& r : all) due.emplace_back(std::move(r.done), reply);
  controlId_ = 0;
}

ServiceReply ServiceClient::ReplyFrom(const Json& answer) {
  ServiceReply reply;
  reply.body = answer;
  const auto type = answer.find("type");
  if (type != answer.end() && type->is_string() && *type == "ok") {
    reply.ok = true;
    return reply;
  }
  auto text = [&](const char* key) {
    auto it = answer.find(key);
    return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  reply.code = text("code");
  reply.message = text("message");
  if (reply.code.empty()) reply.code = "internal";
  if (reply.message.empty()) reply.message = "The game service could not complete the request.";
  return reply;
}

void ServiceClient::HandleControlAnswer(const ServiceReply& reply,
                                        std::vector<std::pair<ReplyHandler, ServiceReply>>& due) {
  controlId_ = 0;
  if (state_ == State::Greeting) {
    if (!reply.ok) {
      // A service of another protocol version (or one that refuses us) can serve nothing:
      // every waiting request gets its reason, and the next request tries afresh.
      FailAll(reply, due);
      socket_->Close();
      state_ = State::Idle;
      return;
    }
    if (!session_.empty()) {
      state_ = State::Resuming;
      SendControl("resume", Json{{"session", session_}});
      return;
    }
    state_ = State::Ready;
    return;
  }
  if (state_ == State::Resuming) {
    // A session the service no longer knows is forgotten here; the requests go on without it
    // and those that need one are answered "not_signed_in", which tells the caller.
    if (!reply.ok && (reply.code == "session_invalid" || reply.code == "bad_request")) session_.clear();
    state_ = State::Ready;
  }
}

void ServiceClient::HandleText(const std::string& text, std::vector<std::pair<ReplyHandler, ServiceReply>>& due) {
  Json answer = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!answer.is_object()) {
    std::fprintf(stderr, "velmora: the game service sent a frame that is not a JSON object; ignored\n");
    return;
  }
  auto re = answer.find("re");
  if (re == answer.end()) {
    if (push_) push_(answer);
    return;
  }
  if (!re->is_number_integer()) return;
  const int64_t id = re->get<int64_t>();
  if (id != 0 && id == controlId_) {
    HandleControlAnswer(ReplyFrom(answer), due);
    return;
  }
  auto it = inFlight_.find(id);
  if (it == inFlight_.end()) {
    // An answer to no request of ours (re 0: a frame the service could not read), or to one
    // that has timed out already.
    if (id == 0) std::fprintf(stderr, "velmora: the game service reports: %s\n", answer.dump().c_str());
    return;
  }
  due.emplace_back(std::move(it->second.done), ReplyFrom(answer));
  inFlight_.erase(it);
}

void ServiceClient::Poll() {
  // Nothing sent, nothing waiting and no connection: nothing to read and no time limit to watch.
  if (early_.empty() && state_ == State::Idle && inFlight_.empty() && waiting_.empty()) return;
  std::vector<std::pair<ReplyHandler, ServiceReply>> due;
  due.swap(early_);

  if (socket_) {
    for (SocketEvent& ev : socket_->TakeEvents()) {
      if (ev.connection != connection_ || state_ == State::Idle) continue;  // an earlier connection
      switch (ev.kind) {
        case SocketEvent::Kind::Opened:
          if (state_ == State::Connecting) {
            failedInRound_ = 0;
            state_ = State::Greeting;
            SendControl("hello", Json{{"version", kProtocolVersion}, {"client", kClientName}});
          }
          break;
        case SocketEvent::Kind::Text:
          HandleText(ev.text, due);
          break;
        case SocketEvent::Kind::Closed: {
          // This instance is gone (or was never there): the next one is tried. Requests not
          // sent yet go along to it while the list has addresses not tried in this round;
          // those sent may have arrived, and their callers decide.
          const bool neverOpened = state_ == State::Connecting;
          NextAddress();
          if (neverOpened && ++failedInRound_ < urls_.size()) {
            Connect();
            break;
          }
          failedInRound_ = 0;
          FailAll(ServiceReply::NoConnection(), due);
          state_ = State::Idle;
          break;
        }
      }
    }
  }

  // Time limits: a greeting that does not come back, or an answer that does not, means the
  // service is not there for us; the connection is dropped and made anew on the next request.
  const Clock::time_point now = Clock::now();
  bool stuck = state_ != State::Idle && state_ != State::Ready && now >= controlDeadline_;
  for (auto it = inFlight_.begin(); it != inFlight_.end();) {
    if (now >= it->second.deadline) {
      due.emplace_back(std::move(it->second.done), ServiceReply::NoConnection());
      it = inFlight_.erase(it);
      stuck = true;
    } else {
      ++it;
    }
  }
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (now >= it->deadline) {
      due.emplace_back(std::move(it->done), ServiceReply::NoConnection());
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  if (stuck) {
    socket_->Close();
    NextAddress();
    failedInRound_ = 0;
    FailAll(ServiceReply::NoConnection(), due);
    state_ = State::Idle;
  }

  if (state_ == State::Ready) Flush();
  if (state_ == State::Idle && !waiting_.empty()) Connect();

  // Handlers last: they may send new requests, which wait for the next Poll.
  for (auto& [done, reply] : due)
    if (done) done(reply);
}

}  // namespace velmora

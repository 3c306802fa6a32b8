#pragma once
// The game service client: the protocol (greeting, request numbers, answers, the session
// after a reconnection, time limits) over any message socket. Everything here runs on the main
// thread; the socket does its own waiting elsewhere.
#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/game_service.h"
#include "platform/net/message_socket.h"

namespace velmora {

class ServiceClient : public IGameService {
 public:
  using Clock = std::chrono::steady_clock;

  // The protocol version this client speaks.
  static constexpr int kProtocolVersion = 1;
  // At most this many requests wait for their answers at once; the rest wait their turn.
  static constexpr size_t kMaxInFlight = 32;
  // The largest frame the service takes, and once a session is bound (a profile picture).
  static constexpr size_t kLargestRequest = 64 * 1024;
  static constexpr size_t kLargestSignedInRequest = 384 * 1024;

  // `url`: one address, or several instances of the service as a list (commas or spaces
  // between them). A connection that drops, or cannot be made, is made anew on the next
  // address, and so on round; the session goes along. A request waiting to be sent tries every
  // address once before it is answered "no_connection". Empty: there is no service to reach,
  // and every request answers "no_connection".
  ServiceClient(std::unique_ptr<IMessageSocket> socket, std::string url,
                std::chrono::milliseconds timeLimit = std::chrono::seconds(5));

  void Send(const std::string& type, Json fields, ReplyHandler done) override;
  void SetSession(const std::string& token) override { session_ = token; }
  void SetPushHandler(PushHandler handler) override { push_ = std::move(handler); }
  void Poll() override;
  // The address the client connects to now (the list's first, until a connection drops).
  std::string Address() const override { return urls_.empty() ? std::string() : urls_[current_]; }
  bool Connected() const override { return state_ == State::Ready; }
  void SetWakeHook(std::function<void()> hook) override;
  double SecondsUntilDue() const override;

  const std::string& session() const { return session_; }
  // Whether the greeting (and the session, when there is one) went through on a live connection.
  bool ready() const { return state_ == State::Ready; }
  // Requests sent or waiting to be sent whose answers have not been delivered.
  size_t outstanding() const { return waiting_.size() + inFlight_.size(); }
  // Drops the connection; outstanding requests answer "no_connection" at the next Poll.
  void Disconnect();
  // Points the client at other addresses (one or a list, as for the constructor; empty:
  // none); the connection is made anew, on the first of them.
  void SetAddress(const std::string& url);
  const std::vector<std::string>& addresses() const { return urls_; }

 private:
  enum class State { Idle, Connecting, Greeting, Resuming, Ready };
  struct Request {
    int64_t id = 0;
    std::string type;
    Json fields;
    ReplyHandler done;
    Clock::time_point deadline;
  };

  void Connect();
  // The next address of the list (the same one when there is one).
  void NextAddress();
  void HandleText(const std::string& text, std::vector<std::pair<ReplyHandler, ServiceReply>>& due);
  void HandleControlAnswer(const ServiceReply& reply, std::vector<std::pair<ReplyHandler, ServiceReply>>& due);
  void SendControl(const std::string& type, Json fields);
  void Flush();
  void FailAll(const ServiceReply& reply, std::vector<std::pair<ReplyHandler, ServiceReply>>& due);
  static ServiceReply ReplyFrom(const Json& answer);

  std::unique_ptr<IMessageSocket> socket_;
  std::vector<std::string> urls_;
  size_t current_ = 0;
  size_t failedInRound_ = 0;  // addresses that could not be reached since the last connection came up
  std::chrono::milliseconds timeLimit_;
  std::string session_;
  PushHandler push_;

  State state_ = State::Idle;
  long connection_ = 0;
  int64_t nextId_ = 1;
  int64_t controlId_ = 0;                  // the greeting or the session request in flight
  Clock::time_point controlDeadline_;
  std::deque<Request> waiting_;            // not yet sent
  std::map<int64_t, Request> inFlight_;    // sent, by id
  // Answers found outside Poll (a request made with no address); delivered at the next Poll.
  std::vector<std::pair<ReplyHandler, ServiceReply>> early_;
  std::function<void()> wake_;
};

}  // namespace velmora

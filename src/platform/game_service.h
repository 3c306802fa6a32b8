#pragma once
// The game service (accounts, the coin wallet, the rewards of a signed-in player) as the app's
// logic sees it: requests whose answers arrive later on the main thread, and messages the
// service sends of its own accord. The wire protocol lives behind this interface
// (platform/net/); the scenes never see a socket.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace velmora {

using Json = nlohmann::json;

// The notice shown whenever the service cannot be reached or does not answer in time.
inline const std::string kNoConnectionNotice = "No connection to the game service";

// One answer of the service.
struct ServiceReply {
  bool ok = false;
  // Empty when ok; otherwise the service's error code, or "no_connection" when it could not be
  // reached, the connection dropped before the answer, or the answer took too long.
  std::string code;
  // Empty when ok; one sentence fit to show to the player as it is.
  std::string message;
  // The fields of the answer (the whole answer object; "type" and "re" included).
  Json body = Json::object();

  bool noConnection() const { return code == "no_connection"; }
  static ServiceReply NoConnection() { return {false, "no_connection", kNoConnectionNotice, Json::object()}; }
};

class IGameService {
 public:
  using ReplyHandler = std::function<void(const ServiceReply&)>;
  using PushHandler = std::function<void(const Json&)>;

  virtual ~IGameService() = default;

  // Sends the request `type` with `fields` (an object; "type" and "id" are filled in). `done`
  // runs exactly once, on the main thread during a later Poll, never inside Send: with the
  // answer, or with a "no_connection" reply when the service is unreachable or has not
  // answered within the time limit. A request may have reached the service even when its reply
  // says "no_connection"; requests that change coins carry a key so that sending them again is
  // safe. Connecting, the protocol greeting and re-binding the session after a reconnection
  // happen inside.
  virtual void Send(const std::string& type, Json fields, ReplyHandler done) = 0;

  // The session token that binds the connection to an account, sent again whenever the
  // connection has to be made anew; empty for none. Set after a sign-in, cleared at log-out.
  virtual void SetSession(const std::string& token) = 0;

  // Runs for every message the service sends of its own accord (no "re"), on the main thread
  // during Poll. Replaces the previous handler; an empty function drops such messages.
  virtual void SetPushHandler(PushHandler handler) = 0;

  // Delivers the answers, time-outs and pushed messages that are due. Called once per frame by
  // the engine, on the main thread.
  virtual void Poll() = 0;

  // Called from any thread whenever news for Poll arrive, so that a frame loop asleep for want
  // of work wakes up. Replaces the previous hook; an empty function for none.
  virtual void SetWakeHook(std::function<void()> hook) = 0;
  // Seconds until Poll has work without news from the network (the earliest time limit);
  // a large number when nothing waits.
  virtual double SecondsUntilDue() const = 0;

  // Whether a connection is up and greeted (and signed in again, when there is a session).
  // Nothing reconnects by itself: the next request makes the connection anew.
  virtual bool Connected() const = 0;

  // Where the service is (for messages); empty when no address is set.
  virtual std::string Address() const = 0;
};

}  // namespace velmora

#pragma once
// A WebSocket carrying text frames, as the service client needs it. What happens on the wire
// (opened, a frame came in, closed) is reported as events that the client collects on the main
// thread; each connection has its own number, so events of an earlier connection can be told
// apart from those of the current one.
#include <functional>
#include <string>
#include <vector>

namespace velmora {

struct SocketEvent {
  enum class Kind { Opened, Text, Closed };
  Kind kind = Kind::Closed;
  long connection = 0;  // the number Open returned
  std::string text;     // the frame for Text; why, for Closed
};

class IMessageSocket {
 public:
  virtual ~IMessageSocket() = default;
  // Starts connecting to `url` (ws:// or wss://) and returns the new connection's number; an
  // Opened or a Closed event for it follows. A connection still open is closed first.
  virtual long Open(const std::string& url) = 0;
  // Queues a text frame on the current connection; dropped when it is not open.
  virtual void SendText(std::string text) = 0;
  // Closes the current connection; its Closed event follows unless it was closed already.
  virtual void Close() = 0;
  // The events since the previous call, oldest first. Called on the main thread.
  virtual std::vector<SocketEvent> TakeEvents() = 0;
  // Runs on the socket's own thread right after an event is queued; empty for none.
  virtual void SetEventHook(std::function<void()> hook) = 0;
};

}  // namespace velmora

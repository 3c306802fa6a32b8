#pragma once
// The browser's WebSocket, for the game in a web page. The browser reports what happens on the
// wire on the page's own thread between frames; the events wait here until TakeEvents.
#include <memory>

#include "platform/net/message_socket.h"

namespace velmora {

class BrowserSocket : public IMessageSocket {
 public:
  BrowserSocket() = default;
  ~BrowserSocket() override;
  BrowserSocket(const BrowserSocket&) = delete;
  BrowserSocket& operator=(const BrowserSocket&) = delete;

  long Open(const std::string& url) override;
  void SendText(std::string text) override;
  void Close() override;
  std::vector<SocketEvent> TakeEvents() override;
  void SetEventHook(std::function<void()> hook) override;

  // One connection: the browser's handle and its number, what its callbacks are given.
  struct Link {
    BrowserSocket* owner = nullptr;
    long number = 0;
    int handle = 0;
    bool open = false;
    bool closed = false;
  };
  // Called by the connection's callbacks.
  void Push(SocketEvent event);
  // Ends a connection: no callback of it comes any more.
  static void Release(Link& link);

 private:
  std::unique_ptr<Link> link_;
  long nextNumber_ = 1;
  std::vector<SocketEvent> events_;
  std::function<void()> hook_;
};

}  // namespace velmora

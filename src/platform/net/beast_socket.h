#pragma once
// The desktop's WebSocket (Boost.Beast, with OpenSSL for wss://). The network waits on a thread
// of its own, started with the first connection; events reach the main thread through
// TakeEvents.
#include <memory>

#include "platform/net/message_socket.h"
#include "platform/service_url.h"

namespace velmora {

class BeastSocket : public IMessageSocket {
 public:
  BeastSocket();
  ~BeastSocket() override;
  BeastSocket(const BeastSocket&) = delete;
  BeastSocket& operator=(const BeastSocket&) = delete;

  long Open(const std::string& url) override;
  void SendText(std::string text) override;
  void Close() override;
  std::vector<SocketEvent> TakeEvents() override;
  void SetEventHook(std::function<void()> hook) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora

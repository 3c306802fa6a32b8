#pragma once
// The way back to a connection for messages the server sends of its own accord (a match
// pushes its moves through it). Safe from any thread; does nothing once the connection has
// gone.
#include <string>

namespace velmora::server {

class Peer {
 public:
  virtual ~Peer() = default;
  virtual void Push(std::string frame) = 0;
};

}  // namespace velmora::server

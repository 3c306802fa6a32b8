#pragma once
// The network side: a listener that only accepts, and one session object per connection
// whose reads and writes run on the connection's own strand. Frames are handed, one at a
// time per connection, to a pool of workers that run the service (storage and password
// hashing block); answers come back to the connection's strand to be written.
#include <cstdint>
#include <memory>
#include <string>

namespace velmora::server {

class Service;

struct ListenOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 0;  // 0: any free port
  std::string tls_cert;  // PEM files; both empty for plain WebSocket
  std::string tls_key;
  int network_threads = 2;
  int workers = 8;
};

class Listener {
 public:
  // Binds at once; throws std::runtime_error with a readable message on failure.
  Listener(Service& service, const ListenOptions& options);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  uint16_t port() const;
  bool tls() const;
  // Serves until SIGINT or SIGTERM.
  void Run();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::server

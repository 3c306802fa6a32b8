/*
 * Runs WebSocket connections, plain or over TLS, on one background thread and hands what happens
 * on them back as queued events. Public calls post work to that thread, so connection state needs
 * no lock; the event queue and its hook are shared between threads and sit behind a mutex. A
 * connection goes through name lookup, TCP connect, an optional TLS handshake and the WebSocket
 * upgrade, then keeps one read pending while writes leave a queue one by one. Each pending
 * operation holds a shared pointer to its connection, so a replaced one lives until its handlers
 * have run.
 */
#include "platform/net/beast_socket.h"

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace velmora {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Limits TCP connect and TLS handshake together, then the upgrade separately: a connect taking 3 s
// leaves 2 s for TLS, after which the upgrade gets a fresh 5 s. Name lookup is not covered.
constexpr auto kConnectLimit = std::chrono::seconds(5);
// Answers may carry a profile picture; nothing the service sends comes near this.
constexpr size_t kLargestFrame = 8 * 1024 * 1024;

// Hides from the owner whether the stream is encrypted. Its methods run on the network thread,
// since implementations keep their state without a lock.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual void Start() = 0;
  virtual void Send(std::string text) = 0;
  virtual void Close() = 0;
  // Cuts the connection off at once, without the closing handshake.
  virtual void Abort() = 0;
};

}  // namespace

struct BeastSocket::Impl {
  // Made by the first secure connection, on the network thread: reading the system's
  // authorities takes a while, and a start that never connects securely need not wait for it.
  std::optional<ssl::context> tls;  // outlives every stream that uses it
  asio::io_context io;
  // Keeps `io.run()` from returning while no operation is pending, as between two connections.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::thread thread;
  std::atomic<long> numbers{0};
  std::shared_ptr<Connection> current;  // touched on the network thread only

  std::mutex mutex;
  std::vector<SocketEvent> events;
  std::function<void()> hook;  // under `mutex`

  ssl::context& Tls() {
    if (tls) return *tls;
    tls.emplace(ssl::context::tls_client);
    tls->set_default_verify_paths();
    // An operator's own authority (for a service with a certificate of its own making).
    if (const char* ca = std::getenv("VELMORA_SERVICE_CA"); ca && *ca) {
      boost::system::error_code ec;
      tls->load_verify_file(ca, ec);
    }
    tls->set_verify_mode(ssl::verify_peer);
    return *tls;
  }

  // The hook runs with `mutex` held, so it must not call TakeEvents or SetEventHook: the mutex is
  // not recursive and the thread would block on itself.
  void Post(SocketEvent ev) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(std::move(ev));
    if (hook) hook();
  }

  // The work guard comes before the thread, or `run()` could find nothing to do and return at
  // once.
  void EnsureThread() {
    if (thread.joinable()) return;
    work.emplace(io.get_executor());
    thread = std::thread([this] { io.run(); });
  }
};

namespace {

template <bool kTls>
class StreamConnection : public Connection, public std::enable_shared_from_this<StreamConnection<kTls>> {
 public:
  using Stream = std::conditional_t<kTls, websocket::stream<ssl::stream<beast::tcp_stream>>,
                                    websocket::stream<beast::tcp_stream>>;

  StreamConnection(BeastSocket::Impl& owner, long number, ServiceUrl url)
      : owner_(owner), number_(number), url_(std::move(url)), resolver_(owner.io), ws_(MakeStream(owner)) {}

  void Start() override {
    auto self = this->shared_from_this();
    resolver_.async_resolve(url_.host, url_.port, [self](beast::error_code ec, tcp::resolver::results_type found) {
      if (self->finished_) return;
      if (ec) return self->Finish("the service's address cannot be found: " + ec.message());
      auto& tcpLayer = beast::get_lowest_layer(self->ws_);
      tcpLayer.expires_after(kConnectLimit);
      tcpLayer.async_connect(found, [self](beast::error_code ec2, const tcp::endpoint&) {
        if (self->finished_) return;
        if (ec2) return self->Finish("cannot connect: " + ec2.message());
        self->Secure();
      });
    });
  }

  // Text sent before the upgrade completes waits in the queue, and the upgrade's handler starts
  // it. Once open, a queue of exactly one means no write is in flight: a first frame starts
  // writing, a second makes the size 2 and is left to the first one's completion.
  void Send(std::string text) override {
    if (finished_) return;
    writes_.push_back(std::move(text));
    if (open_ && writes_.size() == 1) WriteNext();
  }

  void Close() override {
    if (finished_) return;
    if (open_) {
      auto self = this->shared_from_this();
      // Bounds the closing handshake, so a silent peer cannot hold the connection open.
      beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(2));
      ws_.async_close(websocket::close_code::normal, [self](beast::error_code) { self->Finish("closed"); });
    } else {
      Abort();
    }
  }

  void Abort() override {
    resolver_.cancel();
    Finish("closed");
  }

 private:
  static Stream MakeStream(BeastSocket::Impl& owner) {
    if constexpr (kTls) {
      return Stream(owner.io, owner.Tls());
    } else {
      return Stream(owner.io);
    }
  }

  void Secure() {
    if constexpr (kTls) {
      auto self = this->shared_from_this();
      auto& tlsLayer = ws_.next_layer();
      // Sent in the handshake so that a server with several names can pick the matching
      // certificate; it has to be set before the handshake starts.
      if (!SSL_set_tlsext_host_name(tlsLayer.native_handle(), url_.host.c_str()))
        return Finish("cannot set the TLS server name");
      // Peer verification alone accepts a valid certificate for another host; this also ties it to
      // the host asked for.
      tlsLayer.set_verify_callback(ssl::host_name_verification(url_.host));
      tlsLayer.async_handshake(ssl::stream_base::client, [self](beast::error_code ec) {
        if (self->finished_) return;
        if (ec) return self->Finish("TLS handshake failed: " + ec.message());
        self->Upgrade();
      });
    } else {
      Upgrade();
    }
  }

  void Upgrade() {
    // From here the WebSocket layer keeps its own timeouts, and the TCP layer's timer, still
    // running from the connect, would otherwise cut off a healthy connection.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout limits = websocket::stream_base::timeout::suggested(beast::role_type::client);
    limits.handshake_timeout = kConnectLimit;
    ws_.set_option(limits);
    ws_.read_message_max(kLargestFrame);
    ws_.text(true);
    auto self = this->shared_from_this();
    // An IPv6 address needs brackets to keep its colons apart from the port's: host `::1` with
    // port 8080 gives `[::1]:8080`.
    const std::string hostHeader =
        (url_.host.find(':') != std::string::npos ? "[" + url_.host + "]" : url_.host) + ":" + url_.port;
    ws_.async_handshake(hostHeader, url_.path, [self](beast::error_code ec) {
      if (ec) return self->Finish("the service refused the connection: " + ec.message());
      if (self->finished_) return;
      self->open_ = true;
      self->owner_.Post({SocketEvent::Kind::Opened, self->number_, {}});
      self->ReadNext();
      if (!self->writes_.empty()) self->WriteNext();
    });
  }

  void ReadNext() {
    auto self = this->shared_from_this();
    ws_.async_read(buffer_, [self](beast::error_code ec, size_t) {
      if (ec) return self->Finish(ec == websocket::error::closed ? "the service closed the connection"
                                                                  : "connection lost: " + ec.message());
      self->owner_.Post({SocketEvent::Kind::Text, self->number_, beast::buffers_to_string(self->buffer_.data())});
      // The buffer is emptied after each message, because the next read appends to it.
      self->buffer_.consume(self->buffer_.size());
      self->ReadNext();
    });
  }

  // The stream allows one write at a time, and the frame has to stay in place until its write
  // completes, hence the pop in the handler.
  void WriteNext() {
    auto self = this->shared_from_this();
    ws_.async_write(asio::buffer(writes_.front()), [self](beast::error_code ec, size_t) {
      // A connection finished meanwhile keeps its queue until it goes: the write in flight
      // still points into it.
      if (self->finished_) return;
      if (ec) return self->Finish("connection lost: " + ec.message());
      self->writes_.pop_front();
      if (!self->writes_.empty()) self->WriteNext();
    });
  }

  // Several pending operations may fail together; the flag lets the first reason through and keeps
  // it to one Closed event. Closing the socket makes the remaining operations complete with
  // errors, which releases their hold on the connection.
  void Finish(const std::string& why) {
    if (finished_) return;
    finished_ = true;
    open_ = false;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    owner_.Post({SocketEvent::Kind::Closed, number_, why});
  }

  BeastSocket::Impl& owner_;
  long number_;
  ServiceUrl url_;
  tcp::resolver resolver_;
  Stream ws_;
  beast::flat_buffer buffer_;
  std::deque<std::string> writes_;
  bool open_ = false;
  bool finished_ = false;
};

}  // namespace

BeastSocket::BeastSocket() : impl_(std::make_unique<Impl>()) {}

BeastSocket::~BeastSocket() {
  if (impl_->thread.joinable()) {
    Impl* impl = impl_.get();
    // Posted before the work guard goes, so that `run()` cannot return without aborting the
    // connection. The abort still queues a Closed event, so whatever the hook uses must outlive
    // this destructor.
    asio::post(impl->io, [impl] {
      if (impl->current) impl->current->Abort();
      impl->current.reset();
    });
    impl->work.reset();
    // The aborted operations finish at once; whatever still waits after a moment is cut off.
    for (int i = 0; i < 50 && !impl->io.stopped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(4));
    // Reached after about 200 ms at the latest (50 waits of 4 ms).
    impl->io.stop();
    impl->thread.join();
  }
}

long BeastSocket::Open(const std::string& url) {
  const long number = ++impl_->numbers;
  ServiceUrl parsed = ServiceUrl::Parse(url);
  if (!parsed.ok) {
    // Reported from the calling thread, as no network thread is needed for an address that cannot
    // be used.
    impl_->Post({SocketEvent::Kind::Closed, number, "not a ws:// or wss:// address: " + url});
    return number;
  }
  impl_->EnsureThread();
  Impl* impl = impl_.get();
  asio::post(impl->io, [impl, number, parsed] {
    // The old connection may report Closed after the new one has started; its number tells them
    // apart.
    if (impl->current) impl->current->Close();
    if (parsed.tls) {
      impl->current = std::make_shared<StreamConnection<true>>(*impl, number, parsed);
    } else {
      impl->current = std::make_shared<StreamConnection<false>>(*impl, number, parsed);
    }
    impl->current->Start();
  });
  return number;
}

void BeastSocket::SendText(std::string text) {
  if (!impl_->thread.joinable()) return;
  Impl* impl = impl_.get();
  asio::post(impl->io, [impl, text = std::move(text)]() mutable {
    if (impl->current) impl->current->Send(std::move(text));
  });
}

void BeastSocket::Close() {
  if (!impl_->thread.joinable()) return;
  Impl* impl = impl_.get();
  asio::post(impl->io, [impl] {
    if (impl->current) impl->current->Close();
    impl->current.reset();
  });
}

// Waits for a hook that is running, so once this returns the previous hook is no longer in use.
void BeastSocket::SetEventHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->hook = std::move(hook);
}

std::vector<SocketEvent> BeastSocket::TakeEvents() {
  std::vector<SocketEvent> out;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  out.swap(impl_->events);
  return out;
}

}  // namespace velmora

/*
 * Serves WebSocket clients over TCP or TLS, from the upgrade request to the closing handshake.
 * Listener gives each accepted socket a Session on its own strand, kept alive by the handlers that
 * hold it. A text frame goes from OnRead into the inbox, through Handle to a worker, and back
 * through OnHandled to the outbox, which Write empties one frame at a time. The flags and queues
 * need no lock because they are touched on the strand alone. A signal ends Run, and the destructor
 * then waits for the workers.
 */
#include "server/listener.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/protocol.h"
#include "server/service.h"

namespace velmora::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kHandshakeTime = std::chrono::seconds(20);
constexpr auto kIdleTime = std::chrono::seconds(300);
// Far above any frame the service accepts: the session answers `too_large` itself long
// before this, and only the closing handshake ever reads up to it.
constexpr size_t kWebSocketBackstop = 4 * 1024 * 1024;

// Next is the layer under the WebSocket: a plain TCP stream, or a TLS stream over one. The service
// and the worker pool are held by reference, so both must outlive the session.
template <class Next>
class Session : public Peer, public std::enable_shared_from_this<Session<Next>> {
 public:
  static constexpr bool kTls = !std::is_same_v<Next, beast::tcp_stream>;

  template <class... Args>
  Session(Service& service, asio::thread_pool& workers, tcp::socket socket, Args&... tls)
      : service_(service), workers_(workers), ws_(std::move(socket), tls...) {}
  // The last reference has gone, so no request of the connection is in progress.
  ~Session() override { service_.Closed(state_); }

  // May be called from another thread: the frame is posted to the strand, so the call returns
  // before anything is written, and a frame for a connection that has ended by then is dropped in
  // Send.
  void Push(std::string frame) override {
    asio::post(ws_.get_executor(),
               [self = this->shared_from_this(), frame = std::move(frame)]() mutable { self->Send(std::move(frame)); });
  }

  // Separate from the constructor because shared_from_this needs an owning shared_ptr. The 20
  // second deadline set here is not renewed: it covers the TLS handshake and the reading of the
  // upgrade request together.
  void Run() {
    state_.peer = this->shared_from_this();
    beast::error_code ec;
    auto remote = beast::get_lowest_layer(ws_).socket().remote_endpoint(ec);
    state_.address = ec ? "unknown" : remote.address().to_string();
    beast::get_lowest_layer(ws_).expires_after(kHandshakeTime);
    if constexpr (kTls) {
      ws_.next_layer().async_handshake(ssl::stream_base::server,
                                       beast::bind_front_handler(&Session::OnTls, this->shared_from_this()));
    } else {
      ReadUpgrade();
    }
  }

 private:
  void OnTls(beast::error_code ec) {
    if (!ec) ReadUpgrade();
  }

  void ReadUpgrade() {
    parser_.emplace();
    // A header above 8 KiB or a request with a body fails the read, and OnUpgrade then ends the
    // session without a response.
    parser_->header_limit(8 * 1024);
    parser_->body_limit(0);
    http::async_read(ws_.next_layer(), buffer_, *parser_,
                     beast::bind_front_handler(&Session::OnUpgrade, this->shared_from_this()));
  }

  void OnUpgrade(beast::error_code ec, size_t) {
    if (ec) return;
    request_ = parser_->release();
    parser_.reset();
    if (!websocket::is_upgrade(request_) || request_.target() != "/") {
      bool found = request_.target() == "/";
      auto response = std::make_shared<http::response<http::string_body>>(
          found ? http::status::upgrade_required : http::status::not_found, request_.version());
      response->set(http::field::content_type, "text/plain");
      response->body() = found ? "This is the Velmora game service: connect with a WebSocket.\n"
                               : "The Velmora game service answers at / only.\n";
      response->keep_alive(false);
      response->prepare_payload();
      http::async_write(ws_.next_layer(), *response,
                        [self = this->shared_from_this(), response](beast::error_code, size_t) { self->Shut(); });
      return;
    }
    // From here the WebSocket layer keeps time; the deadline from Run would otherwise still cut
    // the connection.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.handshake_timeout = kHandshakeTime;
    timeouts.idle_timeout = kIdleTime;
    // A ping goes out after half the idle time, 150 seconds of silence, so a quiet client that
    // answers stays and a dead one is dropped at 300.
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(kWebSocketBackstop);
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
      res.set(http::field::server, std::string("velmora-server ") + VELMORA_VERSION);
    }));
    ws_.async_accept(request_, beast::bind_front_handler(&Session::OnAccept, this->shared_from_this()));
  }

  void Shut() {
    beast::error_code ec;
    if constexpr (kTls) {
      beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
    } else {
      ws_.next_layer().socket().shutdown(tcp::socket::shutdown_send, ec);
    }
  }

  void OnAccept(beast::error_code ec) {
    if (ec) return;
    open_ = true;
    Read();
  }

  // signed_in_ changes when an answer returns, so a frame sent right behind a sign-in is still
  // measured by kFrameLimit if it is read before that answer.
  size_t Limit() const { return signed_in_ ? kSignedInFrameLimit : kFrameLimit; }

  // Callers need not know whether a read is pending: the guard keeps it to one at a time, which
  // the stream requires. OnHandled relies on this.
  void Read() {
    if (reading_ || closing_ || !open_) return;
    reading_ = true;
    ws_.async_read_some(frame_, 16 * 1024, beast::bind_front_handler(&Session::OnRead, this->shared_from_this()));
  }

  void OnRead(beast::error_code ec, size_t) {
    reading_ = false;
    if (ec) {
      open_ = false;  // closed by the peer, timed out or broken: nothing left to answer
      return;
    }
    if (closing_) {
      frame_.consume(frame_.size());
      return;
    }
    // Tested after each chunk, before the message is complete, so an oversized one is caught
    // without being gathered whole.
    if (frame_.size() > Limit()) {
      // The rest of the message is never read; the close handshake discards it.
      frame_.consume(frame_.size());
      Send(ErrorFrame(0, code::kTooLarge));
      CloseAfterWrites(websocket::close_code::too_big);
      return;
    }
    if (!ws_.is_message_done()) {
      Read();
      return;
    }
    if (!ws_.got_text()) {
      frame_.consume(frame_.size());
      Send(ErrorFrame(0, code::kBadRequest, "The game service reads text frames only."));
    } else {
      inbox_.push_back(beast::buffers_to_string(frame_.data()));
      frame_.consume(frame_.size());
      // Handle may take this frame out of the inbox at once, but busy_ then counts for it: one in
      // work and two waiting make three against the limit.
      Handle();
    }
    // A client past its allowance of unanswered requests is simply not read from until
    // the answers catch up.
    if (inbox_.size() + (busy_ ? 1 : 0) < kInFlightLimit) Read();
  }

  // Starts the oldest waiting frame if none is in work. busy_ stays set until OnHandled, so
  // handled frames are answered in the order they came and state_ serves one request at a time.
  void Handle() {
    if (busy_ || inbox_.empty() || closing_) return;
    busy_ = true;
    std::string frame = std::move(inbox_.front());
    inbox_.pop_front();
    asio::post(workers_, [self = this->shared_from_this(), frame = std::move(frame)] {
      Reply reply = self->service_.HandleFrame(self->state_, frame);
      // Read here, while this request still owns state_; the strand gets a copy and need not touch
      // the state.
      bool signed_in = !self->state_.who.empty();
      std::function<void()> after = std::move(reply.after);
      asio::post(self->ws_.get_executor(), [self, reply = std::move(reply), signed_in]() mutable {
        self->OnHandled(std::move(reply), signed_in);
      });
      // Runs after the answer is posted, so a Push it makes to this connection lands behind the
      // answer. The connection's next frame may already be in work on another worker meanwhile.
      if (after) after();
    });
  }

  void OnHandled(Reply reply, bool signed_in) {
    busy_ = false;
    signed_in_ = signed_in;
    Send(std::move(reply.frame));
    // Frames left in the inbox stay unanswered, since Handle starts nothing once closing_ is set.
    if (reply.close) {
      CloseAfterWrites(websocket::close_code::policy_error);
      return;
    }
    Handle();
    Read();
  }

  // Still takes frames while a close waits for the outbox to empty; these go out ahead of the
  // close frame. Once Close has run, they are dropped.
  void Send(std::string frame) {
    if (!open_ || closed_) return;
    outbox_.push_back(std::move(frame));
    if (!writing_) Write();
  }

  void Write() {
    if (outbox_.empty()) {
      writing_ = false;
      if (close_code_) Close();
      return;
    }
    writing_ = true;
    ws_.text(true);
    // The buffer points into the front element, which stays until OnWrite pops it. Appending to a
    // deque leaves its elements in place, so Send may add frames during the write.
    ws_.async_write(asio::buffer(outbox_.front()), beast::bind_front_handler(&Session::OnWrite, this->shared_from_this()));
  }

  void OnWrite(beast::error_code ec, size_t) {
    outbox_.pop_front();
    if (ec) {
      open_ = false;
      outbox_.clear();
      writing_ = false;
      return;
    }
    Write();
  }

  void CloseAfterWrites(websocket::close_code code) {
    closing_ = true;
    close_code_ = code;
    if (!writing_) Close();
  }

  void Close() {
    if (!open_ || closed_) return;
    closed_ = true;
    // A read in progress ends with the peer's close frame; the close waits for it.
    ws_.async_close(*close_code_, [self = this->shared_from_this()](beast::error_code) { self->open_ = false; });
  }

  Service& service_;
  asio::thread_pool& workers_;
  websocket::stream<Next> ws_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  http::request<http::empty_body> request_;
  beast::flat_buffer frame_;
  ConnectionState state_;  // touched only by the request in progress
  std::deque<std::string> inbox_;
  std::deque<std::string> outbox_;
  bool open_ = false, reading_ = false, writing_ = false, busy_ = false, closing_ = false, closed_ = false;
  bool signed_in_ = false;
  std::optional<websocket::close_code> close_code_;
};

}  // namespace

struct Listener::Impl {
  Impl(Service& s, const ListenOptions& o)
      : service(s),
        options(o),
        ioc(o.network_threads),
        acceptor(ioc),
        signals(ioc, SIGINT, SIGTERM),
        workers(static_cast<size_t>(o.workers)) {}

  void Accept() {
    // The socket gets its own strand as executor, which is what serialises the session's handlers
    // across the network threads. An aborted accept ends the loop; other errors lead on to the
    // next accept.
    acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted) return;
      if (!ec) {
        // Pushes and answers are small frames written one after another: sent at once, not
        // held back until the previous one is acknowledged.
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        if (tls) {
          std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(service, workers, std::move(socket), *tls)
              ->Run();
        } else {
          std::make_shared<Session<beast::tcp_stream>>(service, workers, std::move(socket))->Run();
        }
      }
      Accept();
    });
  }

  Service& service;
  ListenOptions options;
  asio::io_context ioc;
  tcp::acceptor acceptor;
  // Caught from the start, before the server says it listens: a SIGTERM that comes at once is
  // kept until Run waits for it, not taken by the default action.
  asio::signal_set signals;
  asio::thread_pool workers;
  std::optional<ssl::context> tls;
};

Listener::Listener(Service& service, const ListenOptions& options) : impl_(std::make_unique<Impl>(service, options)) {
  if (!options.tls_cert.empty()) {
    impl_->tls.emplace(ssl::context::tls_server);
    impl_->tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                            ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    try {
      impl_->tls->use_certificate_chain_file(options.tls_cert);
      impl_->tls->use_private_key_file(options.tls_key, ssl::context::pem);
    } catch (const std::exception& e) {
      throw std::runtime_error("cannot load the TLS certificate or key: " + std::string(e.what()));
    }
  }
  beast::error_code ec;
  auto address = asio::ip::make_address(options.host, ec);
  if (ec) throw std::runtime_error("not an address: " + options.host);
  tcp::endpoint endpoint(address, options.port);
  // Each step runs only if those before it succeeded, so ec holds the first failure.
  impl_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(endpoint, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("cannot listen on " + options.host + ":" + std::to_string(options.port) + ": " +
                                   ec.message());
}

Listener::~Listener() {
  // Request jobs use the service and post back to ioc, so they must finish before Impl goes.
  // Answers posted to the stopped ioc are discarded unsent.
  impl_->ioc.stop();
  impl_->workers.join();
}

// Asks the socket, so port 0 in the options comes back as the port the system chose. It throws
// once a signal has closed the acceptor.
uint16_t Listener::port() const { return impl_->acceptor.local_endpoint().port(); }
bool Listener::tls() const { return impl_->tls.has_value(); }

void Listener::Run() {
  impl_->signals.async_wait([this](beast::error_code, int) {
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->ioc.stop();
  });
  impl_->Accept();
  std::vector<std::thread> threads;
  // The calling thread is one of the network threads: with 2 configured, one more is started here.
  for (int i = 1; i < impl_->options.network_threads; ++i) threads.emplace_back([this] { impl_->ioc.run(); });
  impl_->ioc.run();
  for (auto& t : threads) t.join();
}

}  // namespace velmora::server

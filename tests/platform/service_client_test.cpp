// The game service client over the real WebSocket against a small scripted peer on loopback:
// the greeting, answers matched to their requests, time limits, a refused protocol version,
// the session bound again after a reconnection, pushed messages, and what happens when nobody
// listens at all. The real service is exercised by the scene tests.
#include "platform/net/service_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>
#include <thread>

#include "platform/net/beast_socket.h"
#include "platform/service_url.h"

namespace velmora {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// One connection as the peer sees it.
class PeerConnection {
 public:
  // Only a reference is kept, so the stream must outlive this object. Serve() holds both on its
  // stack while the script runs.
  explicit PeerConnection(websocket::stream<tcp::socket>& ws) : ws_(ws) {}
  // The next frame as JSON; a discarded value when the client went away.
  Json Read() {
    // Blocks the peer's thread until a whole message has arrived or the connection fails.
    beast::flat_buffer buffer;
    beast::error_code ec;
    ws_.read(buffer, ec);
    // A failed read gives a null Json, while text that does not parse gives a discarded one,
    // because parse() runs with exceptions off. A loop that should end on both has to test for
    // both.
    if (ec) return Json();
    return Json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
  }
  void Write(const Json& message) { WriteText(message.dump()); }
  // Takes raw text so that a script can also send frames that are not JSON. The error code is
  // dropped: the overload without it would throw on the peer's thread if the client had already
  // gone.
  void WriteText(const std::string& text) {
    beast::error_code ec;
    ws_.text(true);
    ws_.write(asio::buffer(text), ec);
  }
  // The "re" field carries the id of the request back, which is how the client finds the waiting
  // handler. Both "type" and "re" are set after the caller's fields and override them. The request
  // must be a JSON object, since value() throws on other types.
  void Ok(const Json& request, Json fields = Json::object()) {
    fields["type"] = "ok";
    fields["re"] = request.value("id", 0);
    Write(fields);
  }
  // Answers the greeting; returns the greeting for a look.
  Json Greet() {
    // The greeting has to be read and answered before anything else. A script that calls Read()
    // first would take the hello for a request.
    Json hello = Read();
    Ok(hello, Json{{"version", 1}, {"server", "scripted peer"}});
    return hello;
  }
  void Drop() {
    beast::error_code ec;
    // Closes the TCP socket underneath the WebSocket without a closing handshake, so the client
    // sees a lost connection and not an orderly goodbye.
    ws_.next_layer().close(ec);
  }

 private:
  websocket::stream<tcp::socket>& ws_;
};

// Accepts connections one after another on a free loopback port and runs the script on each.
class ScriptedPeer {
 public:
  using Script = std::function<void(PeerConnection&, int connectionNumber)>;
  // Port 0 lets the system pick a free port, so tests running side by side do not collide. The
  // chosen number is then read back for url().
  explicit ScriptedPeer(Script script) : script_(std::move(script)), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    port_ = acceptor_.local_endpoint().port();
    // Started in the constructor body, when every member is initialised, including stopping_ and
    // connections_, which are declared after the thread.
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedPeer() {
    // Must be set before the connection below, because Serve() looks at the flag as soon as accept
    // returns.
    stopping_ = true;
    // A connection of our own wakes the blocked accept.
    beast::error_code ec;
    tcp::socket poke(io_);
    poke.connect({asio::ip::make_address("127.0.0.1"), port_}, ec);
    // Waits for a running script to return. A script still blocked in Read() holds this up until
    // its client has gone away.
    thread_.join();
  }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/"; }
  int connections() const { return connections_; }

 private:
  void Serve() {
    // n counts accepted sockets and connections_ counts finished handshakes. If the first
    // handshake failed, the next script would get n = 2 while connections() said 1.
    for (int n = 1;; ++n) {
      tcp::socket socket(io_);
      beast::error_code ec;
      acceptor_.accept(socket, ec);
      // Checked before the handshake, since the destructor's wake-up connection never speaks
      // WebSocket and ws.accept() would wait for it.
      if (ec || stopping_) return;
      websocket::stream<tcp::socket> ws(std::move(socket));
      ws.accept(ec);
      if (ec) continue;
      ++connections_;
      PeerConnection conn(ws);
      // Runs on the peer's thread, one connection at a time. The next accept happens only after
      // the script returns and ws has closed its socket, so a script that never returns blocks any
      // reconnection.
      script_(conn, n);
    }
  }

  Script script_;
  // Declared before the acceptor, which is built from it and must be destroyed first.
  asio::io_context io_;
  tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::thread thread_;
  // Both atomics are shared between the peer's thread and the test's thread without a lock.
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
};

// Polls the client as the frame loop would, until `done` holds or the time is up.
bool PollUntil(ServiceClient& client, const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
  // Handlers are expected to run inside Poll() on the test's own thread, which is why the tests
  // change plain locals in them without locking. A `done` that always returns false simply keeps
  // the client running for the whole limit.
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    client.Poll();
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  // One last round for an answer that arrived during the final sleep.
  client.Poll();
  return done();
}

// `limit` is the time the client allows a request, separate from the limit of PollUntil().
std::unique_ptr<ServiceClient> Client(const std::string& url, std::chrono::milliseconds limit = 2000ms) {
  return std::make_unique<ServiceClient>(std::make_unique<BeastSocket>(), url, limit);
}

TEST(ServiceClientTest, GreetsOnceAndMatchesAnswersToTheirRequestsInAnyOrder) {
  Json greeting;
  ScriptedPeer peer([&](PeerConnection& c, int) {
    // Written on the peer's thread. The test reads it only after all three answers have arrived,
    // and the script sends those later than this assignment.
    greeting = c.Greet();
    // Three requests arrive; they are answered last first.
    Json a = c.Read(), b = c.Read(), d = c.Read();
    for (const Json& r : {d, b, a}) c.Ok(r, Json{{"echo", r.value("word", "")}});
    c.Read();  // until the client goes
  });
  auto client = Client(peer.url());
  std::vector<std::string> answers;
  // Stays true while the three requests are sent, so a handler called from within Send() would
  // fail the check.
  bool insideSend = true;
  for (const char* word : {"one", "two", "three"}) {
    client->Send("echo", Json{{"word", word}}, [&, word = std::string(word)](const ServiceReply& r) {
      EXPECT_FALSE(insideSend);
      ASSERT_TRUE(r.ok) << r.code;
      EXPECT_EQ(r.body.value("echo", ""), word) << "each answer reaches the handler of its own request";
      answers.push_back(word);
    });
  }
  insideSend = false;
  ASSERT_TRUE(PollUntil(*client, [&] { return answers.size() == 3; }));
  EXPECT_EQ(answers, (std::vector<std::string>{"three", "two", "one"}));
  EXPECT_EQ(greeting.value("type", ""), "hello");
  EXPECT_EQ(greeting.value("version", 0), ServiceClient::kProtocolVersion);
  EXPECT_EQ(peer.connections(), 1);
  // The client goes while the locals its handlers refer to still exist, and its going ends the
  // script's last Read(), so the peer's thread can be joined.
  client.reset();
}

TEST(ServiceClientTest, NobodyListeningOrNoAddressAnswersNoConnectionAtOnce) {
  // A port nobody listens on: bind one, note it, let it go.
  unsigned short freePort;
  {
    // Both objects close at the end of the block, which leaves the port without a listener.
    asio::io_context io;
    tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
    freePort = a.local_endpoint().port();
  }
  for (const std::string& url : {"ws://127.0.0.1:" + std::to_string(freePort) + "/", std::string(), std::string("http://x/")}) {
    SCOPED_TRACE(url);
    // The 5000 ms limit is longer than the 2000 ms polled below, so a client that sat out its time
    // limit would fail the test.
    auto client = Client(url, 5000ms);
    int calls = 0;
    ServiceReply got;
    client->Send("get_account", {}, [&](const ServiceReply& r) {
      ++calls;
      got = r;
    });
    EXPECT_EQ(calls, 0) << "never inside Send";
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PollUntil(*client, [&] { return calls > 0; }, 2000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms) << "a refused connection does not wait for the time limit";
    EXPECT_TRUE(got.noConnection());
    EXPECT_EQ(got.message, kNoConnectionNotice);
    // Further polls would bring out a second call of the same handler.
    for (int i = 0; i < 5; ++i) client->Poll();
    EXPECT_EQ(calls, 1) << "exactly once";
  }
}

TEST(ServiceClientTest, AnAnswerThatDoesNotComeTimesOutAndTheNextRequestConnectsAfresh) {
  ScriptedPeer peer([&](PeerConnection& c, int n) {
    c.Greet();
    Json r = c.Read();
    // The first connection gets its greeting answered but never its request. The script must still
    // return once the client leaves, or the peer could not accept the second connection.
    if (n == 1) {
      c.Read();  // silent: waits until the client gives up and goes
      return;
    }
    c.Ok(r, Json{{"n", n}});
    c.Read();
  });
  auto client = Client(peer.url(), 300ms);
  std::optional<ServiceReply> first, second, late;
  client->Send("slow", {}, [&](const ServiceReply& r) { first = r; });
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PollUntil(*client, [&] { return first.has_value(); }));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(first->noConnection());
  // The clock starts after Send(), so slightly less than the 300 ms limit may be measured; 280 ms
  // leaves room for that.
  EXPECT_GE(waited, 280ms);
  EXPECT_LT(waited, 1500ms);
  client->Send("again", {}, [&](const ServiceReply& r) { second = r; });
  ASSERT_TRUE(PollUntil(*client, [&] { return second.has_value(); }));
  ASSERT_TRUE(second->ok) << second->code;
  // The script echoes its connection number, so 2 proves that the answer came over a new
  // connection.
  EXPECT_EQ(second->body.value("n", 0), 2);
  EXPECT_EQ(peer.connections(), 2);
  client.reset();
}

TEST(ServiceClientTest, AnotherProtocolVersionRefusesEveryRequestWithItsReason) {
  ScriptedPeer peer([&](PeerConnection& c, int) {
    Json hello = c.Read();
    // The error carries the id of the hello, so it refuses the greeting itself. No request is ever
    // answered by this peer, and both waiting handlers must receive this code and message.
    c.Write({{"type", "error"}, {"re", hello.value("id", 0)}, {"code", "version"},
             {"message", "This game needs an update to play online."}});
    c.Read();
  });
  auto client = Client(peer.url());
  std::vector<ServiceReply> replies;
  for (int i = 0; i < 2; ++i) client->Send("login", {}, [&](const ServiceReply& r) { replies.push_back(r); });
  ASSERT_TRUE(PollUntil(*client, [&] { return replies.size() == 2; }));
  for (const ServiceReply& r : replies) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, "version");
    EXPECT_EQ(r.message, "This game needs an update to play online.");
  }
  client.reset();
}

TEST(ServiceClientTest, AReconnectionBindsTheSessionAgainBeforeAnyRequest) {
  // Guards `seen`, which the peer's thread fills and the test's thread compares.
  std::mutex m;
  std::vector<std::string> seen;  // "n:type" for every frame the peer reads
  ScriptedPeer peer([&](PeerConnection& c, int n) {
    auto note = [&](const Json& j) {
      std::lock_guard<std::mutex> lock(m);
      std::string entry = std::to_string(n);
      entry += ":";
      entry += j.value("type", "?");
      if (j.contains("session")) {
        entry += "=";
        entry += j.value("session", "");
      }
      seen.push_back(entry);
    };
    Json hello = c.Greet();
    note(hello);
    for (;;) {
      Json r = c.Read();
      if (r.is_discarded() || r.is_null()) return;
      note(r);
      // Answers the "resume" frame as well as the requests, since Greet() deals only with the
      // hello.
      c.Ok(r);
      if (r.value("type", "") == "first") {
        c.Drop();  // the connection is lost right after the answer
        return;
      }
    }
  });
  auto client = Client(peer.url());
  client->SetSession("tok123");
  int answered = 0;
  // Adds 1 only for a successful reply, so a failure leaves the count short and the wait below
  // runs out.
  client->Send("first", {}, [&](const ServiceReply& r) { answered += r.ok; });
  ASSERT_TRUE(PollUntil(*client, [&] { return answered == 1; }));
  // The drop reaches the client; the next request makes a new connection.
  PollUntil(*client, [&] { return false; }, 100ms);
  client->Send("second", {}, [&](const ServiceReply& r) { answered += r.ok; });
  ASSERT_TRUE(PollUntil(*client, [&] { return answered == 2; }));
  std::lock_guard<std::mutex> lock(m);
  // On both connections the order is hello, resume with the token, then the request. The token was
  // set once, so the second resume comes from the client itself.
  EXPECT_EQ(seen, (std::vector<std::string>{"1:hello", "1:resume=tok123", "1:first", "2:hello", "2:resume=tok123",
                                            "2:second"}));
  client.reset();
}

TEST(ServiceClientTest, PushedMessagesGoToTheirHandlerAndBrokenFramesAreIgnored) {
  ScriptedPeer peer([&](PeerConnection& c, int) {
    c.Greet();
    Json r = c.Read();
    // The broken frames go out ahead of the real answer on the same connection. If one of them
    // made the client give up the connection, that answer would never arrive.
    c.WriteText("this is not JSON");
    c.WriteText("[1, 2, 3]");
    c.Write({{"type", "match_found"}, {"room", "2_PLAYER_MCH_100"}});
    // An error with "re" 0 belongs to no waiting request. It must neither finish the pending one
    // nor reach the push handler.
    c.Write({{"type", "error"}, {"re", 0}, {"code", "bad_request"}, {"message", "?"}});
    c.Ok(r, Json{{"still", "sound"}});
    c.Read();
  });
  auto client = Client(peer.url());
  std::vector<Json> pushed;
  client->SetPushHandler([&](const Json& j) { pushed.push_back(j); });
  std::optional<ServiceReply> reply;
  client->Send("get_account", {}, [&](const ServiceReply& r) { reply = r; });
  ASSERT_TRUE(PollUntil(*client, [&] { return reply.has_value(); }));
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->body.value("still", ""), "sound");
  // The peer sent the push before the answer, so once the reply is in, the push has been handled
  // too. Exactly one entry shows that the other three frames were kept from the handler.
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0].value("type", ""), "match_found");
  client.reset();
}

TEST(ServiceClientTest, AtMostThirtyTwoRequestsWaitAtOnceAndOversizedOnesNeverLeave) {
  // Written by the peer's thread and read by the test's.
  std::atomic<int> readBeforeAnswering{0};
  ScriptedPeer peer([&](PeerConnection& c, int) {
    c.Greet();
    std::vector<Json> batch;
    // Reads a full batch without answering any of it. A client that allowed fewer requests in
    // flight would stall here, and the test would time out.
    for (size_t i = 0; i < ServiceClient::kMaxInFlight; ++i) batch.push_back(c.Read());
    readBeforeAnswering = static_cast<int>(batch.size());
    // Nothing more may come while these wait; the client sends the rest once they are answered.
    std::this_thread::sleep_for(150ms);
    for (const Json& r : batch) c.Ok(r);
    // The remaining 8 of the 40 requests, 32 having been answered above.
    for (int i = 0; i < 8; ++i) c.Ok(c.Read());
    c.Read();
  });
  auto client = Client(peer.url());
  int ok = 0;
  std::optional<ServiceReply> big;
  for (int i = 0; i < 40; ++i) client->Send("n", {{"i", i}}, [&](const ServiceReply& r) { ok += r.ok; });
  // 70 * 1024 is 71680 characters of picture alone. The script answers just 40 requests, so the
  // "too_large" reply has to come from the client itself.
  client->Send("update_profile", {{"pictureJpeg", std::string(70 * 1024, 'A')}}, [&](const ServiceReply& r) { big = r; });
  ASSERT_TRUE(PollUntil(*client, [&] { return ok == 40 && big; }));
  EXPECT_EQ(readBeforeAnswering, 32);
  EXPECT_FALSE(big->ok);
  EXPECT_EQ(big->code, "too_large");
  client.reset();
}

// A port nobody listens on: bound, noted and let go.
unsigned short DeadPort() {
  asio::io_context io;
  tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

// Notes "peer:connection:type[=session]" for every frame a scripted peer reads.
class FrameLog {
 public:
  // Called from the threads of several peers, hence the lock. A resume with the session "tok9" on
  // the first connection of peer "x" becomes "x:1:resume=tok9".
  void Note(const std::string& peer, int n, const Json& j) {
    std::lock_guard<std::mutex> lock(m_);
    std::string entry = peer + ":" + std::to_string(n) + ":" + j.value("type", "?");
    if (j.contains("session")) {
      entry += '=';
      entry += j.value("session", "");
    }
    seen_.push_back(entry);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(m_);
    std::vector<std::string> out;
    // Swapping empties the log, so a later Take() returns only what was noted since.
    out.swap(seen_);
    return out;
  }

 private:
  std::mutex m_;
  std::vector<std::string> seen_;
};

// Several instances of the service: a connection that cannot be made goes on to the next
// address with the requests still waiting, one that drops comes back on the next address, and
// the list goes round; the session is bound again on each.
TEST(ServiceClientTest, ARefusedOrDroppedInstanceGivesWayToTheNextOfTheListWithTheSession) {
  // Declared before the peers, so it is still there when their destructors join the threads that
  // write to it.
  FrameLog log;
  // Each peer answers every request; a request named "drop" is answered, then the connection
  // is lost.
  auto script = [&](const std::string& name) {
    // The name is copied because the parameter is gone once script() returns; the log is captured
    // by reference and shared by both peers.
    return [&, name](PeerConnection& c, int n) {
      log.Note(name, n, c.Greet());
      for (;;) {
        Json r = c.Read();
        if (r.is_discarded() || r.is_null()) return;
        log.Note(name, n, r);
        c.Ok(r, Json{{"by", name}});
        if (r.value("type", "") == "drop") {
          c.Drop();
          return;
        }
      }
    };
  };
  ScriptedPeer x(script("x")), y(script("y"));
  const std::string dead = "ws://127.0.0.1:" + std::to_string(DeadPort()) + "/";
  // Mixes a comma with a space and a bare space on purpose, as both separate addresses.
  auto client = Client(dead + ", " + x.url() + " " + y.url());
  ASSERT_EQ(client->addresses(), (std::vector<std::string>{dead, x.url(), y.url()}));
  client->SetSession("tok9");
  auto call = [&](const std::string& type) {
    std::optional<ServiceReply> got;
    client->Send(type, {}, [&](const ServiceReply& r) { got = r; });
    EXPECT_TRUE(PollUntil(*client, [&] { return got.has_value(); })) << type;
    // A drop after the answer reaches the client too.
    PollUntil(*client, [&] { return false; }, 100ms);
    // Gives the name of the peer that answered, the error code if the reply has no "by" field, or
    // "nothing" if no reply came, so a failed comparison shows what happened.
    return got.value_or(ServiceReply{}).body.value("by", got ? got->code : "nothing");
  };

  EXPECT_EQ(call("drop"), "x") << "the first address refused: the request went on to the next";
  // The drop by x has already moved the client on to y, before any new request is sent.
  EXPECT_EQ(client->Address(), y.url());
  EXPECT_EQ(call("drop"), "y");
  EXPECT_EQ(client->Address(), dead) << "round to the first again";
  // The list starts again at the dead address, which refuses, so the request goes on to x and
  // opens its second connection.
  EXPECT_EQ(call("stay"), "x");
  EXPECT_EQ(client->Address(), x.url());
  EXPECT_EQ(call("stay"), "x") << "a connection that holds stays where it is";
  // The dead address leaves no entry. The last "stay" follows without a hello or resume, which
  // shows that connection 2 of x was used again.
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"x:1:hello", "x:1:resume=tok9", "x:1:drop", "y:1:hello",
                                                  "y:1:resume=tok9", "y:1:drop", "x:2:hello", "x:2:resume=tok9",
                                                  "x:2:stay", "x:2:stay"}));
  client.reset();
}

TEST(ServiceClientTest, AnInstanceThatStopsAnsweringGivesWayToTheNextAndAllDownAnswersOnce) {
  // One that greets and then answers nothing: the request's time runs out and the next goes
  // to the other address.
  ScriptedPeer silent([&](PeerConnection& c, int) {
    c.Greet();
    // Reads and ignores frames until the client leaves, when Read() returns null.
    while (!c.Read().is_null()) {
    }
  });
  ScriptedPeer live([&](PeerConnection& c, int) {
    c.Greet();
    for (Json r = c.Read(); !r.is_null() && !r.is_discarded(); r = c.Read()) c.Ok(r);
  });
  {
    auto client = Client(silent.url() + "," + live.url(), 300ms);
    std::optional<ServiceReply> first, second;
    client->Send("slow", {}, [&](const ServiceReply& r) { first = r; });
    ASSERT_TRUE(PollUntil(*client, [&] { return first.has_value(); }));
    // Unlike a refused connection, where the request moves on to the next address, a request
    // already sent is not repeated, as that could carry it out twice.
    EXPECT_TRUE(first->noConnection()) << "a request sent may have arrived: its caller decides";
    // The time-out alone moves the client to the next address, so the following request does not
    // meet the silent peer again.
    EXPECT_EQ(client->Address(), live.url());
    client->Send("again", {}, [&](const ServiceReply& r) { second = r; });
    ASSERT_TRUE(PollUntil(*client, [&] { return second.has_value(); }));
    EXPECT_TRUE(second->ok) << second->code;
  }
  // Every address down: one "no_connection" per request, at once, and no endless round.
  const std::string a = "ws://127.0.0.1:" + std::to_string(DeadPort()) + "/";
  const std::string b = "ws://127.0.0.1:" + std::to_string(DeadPort()) + "/";
  auto client = Client(a + ", " + b, 5000ms);
  // The second round checks that a failed trip through the list leaves the client able to try
  // again and report again.
  for (int round = 0; round < 2; ++round) {
    int calls = 0;
    client->Send("get_account", {}, [&](const ServiceReply& r) {
      ++calls;
      EXPECT_TRUE(r.noConnection());
    });
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PollUntil(*client, [&] { return calls > 0; }, 2000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    for (int i = 0; i < 5; ++i) client->Poll();
    EXPECT_EQ(calls, 1);
  }
}

TEST(ServiceUrlTest, ListsSplitAtCommasAndSpaces) {
  struct Case {
    const char* text;
    std::vector<std::string> urls;
  };
  // Runs of commas, spaces and tabs count as one separator, and those at either end add no empty
  // entries: the third case holds five separators or more but gives three addresses.
  for (const Case& c : {Case{"ws://a:1/", {"ws://a:1/"}}, Case{"ws://a:1/, ws://b:2/", {"ws://a:1/", "ws://b:2/"}},
                        Case{" ws://a:1/  wss://b/\t,ws://c:3/ ,", {"ws://a:1/", "wss://b/", "ws://c:3/"}},
                        Case{" , ", {}}, Case{"", {}}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ServiceUrl::SplitList(c.text), c.urls);
  }
}

TEST(ServiceUrlTest, TakesWebSocketAddressesOnly) {
  struct Case {
    const char* url;
    bool ok, tls;
    const char* host;
    const char* port;
    const char* path;
  };
  // Without a port, ws takes 80 and wss takes 443; without a path, it is "/". An IPv6 host loses
  // its brackets. Refused are another scheme, a missing host, a port above 65535, one with
  // letters, one left empty after the colon, and a user name before the host.
  for (const Case& c : {Case{"ws://127.0.0.1:7460/", true, false, "127.0.0.1", "7460", "/"},
                        Case{"wss://games.example.com", true, true, "games.example.com", "443", "/"},
                        Case{"ws://[::1]:9000/play", true, false, "::1", "9000", "/play"},
                        Case{"ws://localhost", true, false, "localhost", "80", "/"},
                        Case{"http://127.0.0.1:80/", false, false, "", "", ""},
                        Case{"ws://:80/", false, false, "", "", ""},
                        Case{"ws://host:99999/", false, false, "", "", ""},
                        Case{"ws://host:12ab/", false, false, "", "", ""},
                        Case{"ws://user@host/", false, false, "", "", ""},
                        Case{"ws://host:/", false, false, "", "", ""}}) {
    SCOPED_TRACE(c.url);
    ServiceUrl u = ServiceUrl::Parse(c.url);
    EXPECT_EQ(u.ok, c.ok);
    // For a refused address only `ok` is checked; the empty strings in those cases are just
    // fillers.
    if (!c.ok) continue;
    EXPECT_EQ(u.tls, c.tls);
    EXPECT_EQ(u.host, c.host);
    EXPECT_EQ(u.port, c.port);
    EXPECT_EQ(u.path, c.path);
  }
  // Loopback() has to recognise both the numeric address and the name localhost, whatever the
  // port.
  EXPECT_TRUE(ServiceUrl::Parse("ws://127.0.0.1:7460/").Loopback());
  EXPECT_TRUE(ServiceUrl::Parse("ws://localhost:1/").Loopback());
  EXPECT_FALSE(ServiceUrl::Parse("wss://games.example.com/").Loopback());
}

}  // namespace
}  // namespace velmora

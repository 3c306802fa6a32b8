// Frames the protocol does not allow: each gets its error, and the connection either stays
// usable or is closed cleanly; the server lives on.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "tests/server/fixture.h"

namespace velmora::test {
namespace {

using BadInputTest = ServiceTest;

TEST_P(BadInputTest, MalformedRequestsAreAnsweredAndTheConnectionStaysSound) {
  auto c = Connect();
  struct Case {
    std::string frame;
    const char* code;
    int re;
  } cases[] = {
      {"this is not json", "bad_request", 0},
      {"{\"type\": \"hello\", \"id\": 5", "bad_request", 0},
      {"[1, 2, 3]", "bad_request", 0},
      {"\"hello\"", "bad_request", 0},
      {"{}", "bad_request", 0},
      {R"({"type": "get_account"})", "bad_request", 0},
      {R"({"type": "get_account", "id": 0})", "bad_request", 0},
      {R"({"type": "get_account", "id": -4})", "bad_request", 0},
      {R"({"type": "get_account", "id": 1.5})", "bad_request", 0},
      {R"({"type": "get_account", "id": "7"})", "bad_request", 0},
      {R"({"type": "get_account", "id": 9007199254740993})", "bad_request", 0},
      {R"({"id": 8})", "bad_request", 8},
      {R"({"type": 3, "id": 9})", "bad_request", 9},
      {R"({"type": "make_me_rich", "id": 10})", "unknown_type", 10},
      {R"({"type": "login", "id": 11, "username": "rosa"})", "bad_request", 11},
      {R"({"type": "login", "id": 12, "username": ["rosa"], "password": "password1"})", "bad_request", 12},
      {R"({"type": "wallet_debit", "id": 13, "key": "key-00001", "amount": 5, "reason": "stake"})", "not_signed_in",
       13},
      {R"({"type": "rewards_status", "id": 14, "localDate": "2026-02-30"})", "bad_request", 14},
      {std::string(20, '[') + std::string(20, ']'), "bad_request", 0},
  };
  for (const Case& k : cases) {
    c->SendText(k.frame);
    json a = c->Receive();
    EXPECT_EQ(a["type"], "error") << k.frame;
    EXPECT_EQ(a["code"], k.code) << k.frame;
    EXPECT_EQ(a["re"], k.re) << k.frame;
    EXPECT_FALSE(a.value("message", "").empty()) << k.frame;
  }
  c->SendBinary("\x01\x02\x03");
  EXPECT_EQ(c->Receive()["code"], "bad_request");
  // Still the same connection, still greeted, and it can sign in.
  EXPECT_EQ(Outcome(c->Call(RegisterRequest("rosa"))), "ok");
  EXPECT_EQ(Outcome(c->Call({{"type", "get_account"}})), "ok");

  // A text frame that is not UTF-8 breaks the WebSocket itself: it is closed as invalid.
  c->SendText("{\"type\": \"login\", \"id\": 15, \"username\": \"\xff\xfe\", \"password\": \"password1\"}");
  EXPECT_EQ(c->WaitClosed(), 1007);
}

TEST_P(BadInputTest, HelloComesFirstAndVersionsMustMatch) {
  Client c(server_->port());
  EXPECT_EQ(Outcome(c.Call({{"type", "get_account"}})), "hello_first");
  EXPECT_EQ(Outcome(c.Call(RegisterRequest("rosa"))), "hello_first");
  EXPECT_EQ(Outcome(c.Hello()), "ok");
  EXPECT_EQ(Outcome(c.Call(RegisterRequest("rosa"))), "ok");

  Client old(server_->port());
  json a = old.Call({{"type", "hello"}, {"version", 2}, {"client", "velmora 9"}});
  EXPECT_EQ(Outcome(a), "version");
  EXPECT_EQ(a["message"], "This game needs an update to play online.");
  EXPECT_EQ(a["version"], 1);
  EXPECT_EQ(old.WaitClosed(), 1008);
}

TEST_P(BadInputTest, OversizedFramesAreRefusedAndTheConnectionClosed) {
  auto c = Connect();
  c->SendText(std::string(64 * 1024 + 1, ' '));
  json a = c->Receive();
  EXPECT_EQ(a["code"], "too_large");
  EXPECT_EQ(a["re"], 0);
  EXPECT_EQ(c->WaitClosed(), 1009);

  // A frame of exactly 64 KiB is read (and refused only for what it holds).
  auto d = Connect();
  std::string padded = R"({"type": "get_account", "id": 3, "pad": ")";
  padded += std::string(64 * 1024 - padded.size() - 2, 'x') + "\"}";
  ASSERT_EQ(padded.size(), 64u * 1024);
  d->SendText(padded);
  EXPECT_EQ(d->Receive()["code"], "not_signed_in");

  // Signed in, a connection may send a picture-sized frame, but not a larger one; a huge
  // frame is cut off without being read to its end.
  SignUp(*d, "rosa");
  std::string big = R"({"type": "get_account", "id": 4, "pad": ")" + std::string(300 * 1024, 'x') + "\"}";
  d->SendText(big);
  EXPECT_EQ(Outcome(d->Receive()), "ok");
  d->SendText(std::string(1024 * 1024, 'x'));
  EXPECT_EQ(d->Receive()["code"], "too_large");
  EXPECT_EQ(d->WaitClosed(), 1009);

  EXPECT_EQ(Outcome(Connect()->Call(RegisterRequest("pablo"))), "ok");
}

TEST_P(BadInputTest, PipelinedRequestsAreAnsweredInOrder) {
  auto c = Connect();
  SignUp(*c, "rosa");
  // More than the 32 a client may keep waiting: the server reads them as it catches up.
  for (int i = 0; i < 100; ++i) {
    c->SendText(json({{"type", "wallet_history"}, {"id", 1000 + i}, {"limit", 1}}).dump());
  }
  for (int i = 0; i < 100; ++i) {
    json a = c->Receive();
    ASSERT_EQ(a["re"], 1000 + i);
    EXPECT_EQ(Outcome(a), "ok");
  }
}

TEST_P(BadInputTest, PlainHttpAndOtherPathsAreTurnedAway) {
  // A WebSocket at another path is refused at the handshake.
  EXPECT_ANY_THROW({
    boost::asio::io_context ioc;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws(ioc);
    ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), server_->port()});
    ws.handshake("127.0.0.1", "/admin");
  });
  EXPECT_EQ(Outcome(Connect()->Hello()), "ok");
}

VELMORA_ON_BOTH_ENGINES(BadInputTest);

}  // namespace
}  // namespace velmora::test

#pragma once
// One player of the coin-room tests on a connection of its own: registered when made, and
// keeping what the server pushed while it waited for an answer.
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/harness.h"

namespace velmora::test {

class Player {
 public:
  // `wait` is how long a push is waited for unless a call says otherwise.
  Player(uint16_t port, const std::string& user, std::chrono::milliseconds wait = std::chrono::seconds(20))
      : user_(user), wait_(wait), c_(std::make_unique<Client>(port)) {
    c_->Hello();
    json a = Call({{"type", "register"},
                   {"username", user},
                   {"password", "password1"},
                   {"displayName", user},
                   {"country", "Chile"}});
    if (Outcome(a) != "ok") throw std::runtime_error("register failed: " + a.dump());
    session_ = a["session"];
    account_ = a["account"]["id"];
  }
  // The same player on a new connection, not signed in yet.
  void Reconnect(uint16_t port) {
    c_.reset();
    inbox_.clear();
    c_ = std::make_unique<Client>(port);
    c_->Hello();
  }
  // The same player on a new connection, signed in again with its session; the answer.
  json Resume(uint16_t port) {
    Reconnect(port);
    return Call({{"type", "resume"}, {"session", session_}});
  }
  // The connection goes, as when a phone loses its network.
  void Drop() {
    c_.reset();
    inbox_.clear();
  }

  json Call(json request) {
    int64_t id = next_id_++;
    request["id"] = id;
    c_->SendText(request.dump());
    for (;;) {
      json m = c_->Receive(std::chrono::seconds(30));
      if (m.contains("re") && m["re"] == id) return m;
      inbox_.push_back(std::move(m));
    }
  }
  // The next message the server sent of its own accord.
  json NextPush() { return NextPush(wait_); }
  json NextPush(std::chrono::milliseconds timeout) {
    if (!inbox_.empty()) {
      json m = std::move(inbox_.front());
      inbox_.pop_front();
      return m;
    }
    return c_->Receive(timeout);
  }
  // The next push of `type`, passing over the others.
  json Next(const std::string& type) { return Next(type, wait_); }
  json Next(const std::string& type, std::chrono::milliseconds timeout) {
    for (;;) {
      json m = NextPush(timeout);
      if (m.value("type", "") == type) return m;
    }
  }
  // Nothing arrives for `ms`: what the server pushed meanwhile comes before the answer to a
  // request sent afterwards. (A read with a time limit would end the connection.)
  bool Quiet(int ms, const std::string& type = "") {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    Call({{"type", "get_account"}});
    for (const json& m : inbox_) {
      if (type.empty() || m.value("type", "") == type) {
        std::fprintf(stderr, "%s was told: %s\n", user_.c_str(), m.dump().c_str());
        return false;
      }
    }
    return true;
  }
  void ClearInbox() { inbox_.clear(); }
  // What was pushed to the player up to an answer sent now, taken from the inbox.
  std::vector<json> Drain() {
    Call({{"type", "get_account"}});
    std::vector<json> out(inbox_.begin(), inbox_.end());
    inbox_.clear();
    return out;
  }
  int64_t Coins() { return Call({{"type", "get_account"}})["account"]["coins"]; }
  json State(const std::string& match) { return Call({{"type", "match_state"}, {"match", match}})["state"]; }

  Client& client() { return *c_; }
  const std::string& user() const { return user_; }
  const std::string& session() const { return session_; }
  const std::string& account() const { return account_; }

 private:
  std::string user_, session_, account_;
  std::chrono::milliseconds wait_;
  std::unique_ptr<Client> c_;
  std::deque<json> inbox_;
  int64_t next_id_ = 1;
};

}  // namespace velmora::test

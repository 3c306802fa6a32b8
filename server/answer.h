#pragma once
// What a request handler hands back: the fields of an "ok" answer, or an error code with
// its sentence and any extra fields (such as `retryAfter`).
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace velmora::server {

struct Answer {
  std::string code;  // empty for "ok"
  std::string message;
  nlohmann::json fields = nlohmann::json::object();
  bool close = false;  // close the connection after sending

  static Answer Ok(nlohmann::json fields = nlohmann::json::object()) {
    Answer a;
    a.fields = std::move(fields);
    return a;
  }
  static Answer Error(std::string code, std::string message = {}) {
    Answer a;
    a.code = std::move(code);
    a.message = std::move(message);
    return a;
  }
  bool ok() const { return code.empty(); }
};

// The settings of a running service; the defaults are the protocol's.
struct ServiceConfig {
  int64_t session_ttl = 30 * 24 * 3600;  // from a session's last use
  int64_t reset_token_ttl = 3600;
  int login_limit_account = 5;  // attempts a minute
  int login_limit_address = 20;
  int64_t clock_offset = 0;  // seconds added to the system clock (tests of dates and expiry)
  std::string instance = "local";  // this instance's name among those sharing queues and matches
  // Coin-room match clocks, in milliseconds.
  int64_t turn_ms = 33400;
  int64_t start_ms = 5000;
  int64_t grace_ms = 60000;

  int64_t Now() const;
};

}  // namespace velmora::server

#pragma once
// The command line of velmora-server.
#include <cstdint>
#include <string>
#include <vector>

#include "server/answer.h"
#include "server/listener.h"

namespace velmora::server {

struct Options {
  enum class Action { kServe, kResetToken, kHelp, kVersion };
  Action action = Action::kServe;
  std::string data_dir;
  std::string postgres_url;
  std::string reset_user;
  std::string redis_url;  // empty: this instance serves alone, with its shared state in process
  std::string instance;   // this instance's name among many; empty: the machine's name and port
  ListenOptions listen;
  ServiceConfig service;
  int store_connections = 8;
};

// Fills `out`, or returns a message for the user (exit code 2).
std::string ParseOptions(const std::vector<std::string>& args, Options& out);
const char* UsageText();

}  // namespace velmora::server

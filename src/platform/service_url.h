#pragma once
// The address of the game service: ws://host[:port][/path] or wss://...
#include <string>

namespace velmora {

struct ServiceUrl {
  bool ok = false;  // false for anything that is not a usable ws:// or wss:// address
  bool tls = false;
  std::string host;  // without the brackets of an IPv6 address
  std::string port;  // 80 or 443 when the address names none
  std::string path;  // "/" when the address names none
  static ServiceUrl Parse(const std::string& url);
  // Whether the host is this machine (a loopback name or address).
  bool Loopback() const;
};

}  // namespace velmora

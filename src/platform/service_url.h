#pragma once
// The address of the game service: ws://host[:port][/path] or wss://...
#include <string>
#include <vector>

namespace velmora {

struct ServiceUrl {
  bool ok = false;  // false for anything that is not a usable ws:// or wss:// address
  bool tls = false;
  std::string host;  // without the brackets of an IPv6 address
  std::string port;  // 80 or 443 when the address names none
  std::string path;  // "/" when the address names none
  static ServiceUrl Parse(const std::string& url);
  // The addresses of a list, in order: one address, or several with commas or spaces between
  // them ("ws://game-1:7460/, ws://game-2:7460/"). Empty entries are skipped; nothing is checked.
  static std::vector<std::string> SplitList(const std::string& text);
  // Whether the host is this machine (a loopback name or address).
  bool Loopback() const;
};

}  // namespace velmora

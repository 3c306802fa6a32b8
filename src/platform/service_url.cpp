/*
 * Cuts a service address into scheme, host, port and path by string search alone, with no name
 * lookup. Parse sets ok only after its last check, so an early return can leave other fields
 * partly filled and callers must test ok first.
 */
#include "platform/service_url.h"

#include <cstdlib>

namespace velmora {

ServiceUrl ServiceUrl::Parse(const std::string& url) {
  ServiceUrl u;
  std::string rest;
  if (url.rfind("ws://", 0) == 0) {
    rest = url.substr(5);
  } else if (url.rfind("wss://", 0) == 0) {
    u.tls = true;
    rest = url.substr(6);
  } else {
    return u;
  }
  const size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  u.path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (authority.empty() || authority.find('@') != std::string::npos) return u;
  if (authority.front() == '[') {  // [v6 address]:port
    const size_t close = authority.find(']');
    if (close == std::string::npos) return u;
    // "[::1]:7460" gives host "::1", and the text after the bracket, ":7460", gives port "7460".
    u.host = authority.substr(1, close - 1);
    std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return u;
      u.port = after.substr(1);
    }
  } else {
    const size_t colon = authority.rfind(':');
    u.host = authority.substr(0, colon);
    if (colon != std::string::npos) u.port = authority.substr(colon + 1);
  }
  // A bare trailing colon, as in "host:", gets no default: the port stays empty and the next check
  // refuses it.
  if (u.port.empty() && authority.back() != ':') u.port = u.tls ? "443" : "80";
  // At most five characters keeps the strtol result far from overflow.
  if (u.host.empty() || u.port.empty() || u.port.size() > 5) return u;
  for (char c : u.port)
    if (c < '0' || c > '9') return u;
  const long port = std::strtol(u.port.c_str(), nullptr, 10);
  if (port < 1 || port > 65535) return u;
  u.ok = true;
  return u;
}

std::vector<std::string> ServiceUrl::SplitList(const std::string& text) {
  std::vector<std::string> out;
  std::string item;
  // The added space ends the last item, so it needs no separate push after the loop.
  for (char c : text + ' ') {
    if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return out;
}

bool ServiceUrl::Loopback() const {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

}  // namespace velmora

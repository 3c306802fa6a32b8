#pragma once
// Where the game service is: assets/settings/service.ini, read once.
#include <string>

namespace velmora {

struct ServiceSettings {
  // The address the settings give (one, or several instances of the service as a list with
  // commas or spaces between them), or the built-in one (equal to the shipped file's) when the
  // file cannot be read or names no usable address.
  static const std::string& Url();
  // The addresses in the text of a settings file, as a list with ", " between them; empty when
  // it names none. Entries that are not ws:// or wss:// addresses are left out, each with a
  // message on standard error.
  static std::string Parse(const std::string& text);
  static inline const std::string kBuiltInUrl = "ws://127.0.0.1:7460/";
};

}  // namespace velmora

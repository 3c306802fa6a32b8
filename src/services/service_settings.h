#pragma once
// Where the game service is: assets/settings/service.ini, read once.
#include <string>

namespace velmora {

struct ServiceSettings {
  // The address the settings give, or the built-in one (equal to the shipped file's) when the
  // file cannot be read or names none.
  static const std::string& Url();
  // The address in the text of a settings file; empty when it names none.
  static std::string Parse(const std::string& text);
  static inline const std::string kBuiltInUrl = "ws://127.0.0.1:7460/";
};

}  // namespace velmora

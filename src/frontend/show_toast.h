#pragma once
// Short notices and sharing, as this platform offers them.
#include <string>

namespace velmora {

class Engine;

class ShowToast {
 public:
  // Shows `text` as a short notice near the bottom of the window for about two seconds;
  // notices posted while one is up follow one after another.
  static void MyShowToastMethod(Engine& engine, const std::string& text);
};

class ShareSheet {
 public:
  // Subject and body go to the clipboard and a short notice says so.
  static void Share(Engine& engine, const std::string& subject, const std::string& body);
};

}  // namespace velmora

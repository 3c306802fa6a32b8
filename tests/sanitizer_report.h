#pragma once
// Finding a sanitizer's report in what a program the tests started has written. The programs
// the tests start are built like the tests, so in the sanitizer build a fault in one of them
// shows up in its output, and the test that ran it fails with the report.
#include <string>

namespace velmora::test {

// The first report of AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer in `text`,
// from the start of its line on (at most `limit` characters); empty when there is none, as
// always in a build without them.
inline std::string SanitizerReport(const std::string& text, size_t limit = 8000) {
  size_t first = std::string::npos;
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "ERROR: UndefinedBehaviorSanitizer",
                           "runtime error:"}) {
    const size_t at = text.find(mark);
    if (at < first) first = at;
  }
  if (first == std::string::npos) return {};
  const size_t line = first == 0 ? std::string::npos : text.rfind('\n', first - 1);
  return text.substr(line == std::string::npos ? 0 : line + 1, limit);
}

}  // namespace velmora::test

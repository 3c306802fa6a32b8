#pragma once
// The local date and time, replaceable by a fixed clock in tests.
#include <string>

namespace velmora {

struct LocalDateTime {
  int year = 1970, month = 1, day = 1;  // day = day of the month, 1-31
  int hour = 0, minute = 0, second = 0;
  // The date part as an ISO day text, "YYYY-MM-DD".
  std::string DayText() const;
  std::string Text() const;  // "YYYY-MM-DD HH:MM:SS"
};

class IClock {
 public:
  virtual ~IClock() = default;
  virtual LocalDateTime Now() const = 0;
};

// The machine's local time.
class SystemClock : public IClock {
 public:
  LocalDateTime Now() const override;
};

// A clock that shows whatever the test sets.
class FixedClock : public IClock {
 public:
  explicit FixedClock(LocalDateTime t = {}) : now_(t) {}
  void Set(LocalDateTime t) { now_ = t; }
  LocalDateTime Now() const override { return now_; }
 private:
  LocalDateTime now_;
};

}  // namespace velmora

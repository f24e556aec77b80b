#pragma once
// A clock that stands still until someone sleeps on it; every pause is kept,
// so a test counts the waits asked for instead of timing them.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/file_time.h"
#include "platform/win/time_source.h"

class SteppedClock : public win::TimeSource {
 public:
  // Starts at the given UTC date and time.
  SteppedClock(int year, int month, int day, int hour, int minute, int second, int millisecond = 0) {
    // Days from 1601-01-01 to the date, by the proleptic Gregorian calendar.
    auto daysFromCivil = [](int y, int m, int d) {
      y -= m <= 2;
      const int era = (y >= 0 ? y : y - 399) / 400;
      const int yoe = y - era * 400;
      const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
      const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
      return static_cast<int64_t>(era) * 146097 + doe - 719468;  // days since 1970-01-01
    };
    const int64_t unixMs = ((daysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60000LL +
                           second * 1000LL + millisecond;
    now_ = win::kFileTimeUnixEpoch + static_cast<uint64_t>(unixMs) * 10000u;
    previous_ = win::SetTimeSource(this);
  }
  ~SteppedClock() override { win::SetTimeSource(previous_); }

  uint64_t FileTimeNow() override { return now_; }
  uint64_t MonotonicNanoseconds() override { return mono_; }
  std::chrono::nanoseconds RealTimeFor(uint64_t) override { return std::chrono::nanoseconds(0); }
  void Sleep(uint32_t ms) override {
    pauses.push_back(ms);
    Advance(ms + (sleepExtraMs.empty() ? 0 : TakeExtra()));
    if (onSleep) onSleep();
  }
  void Advance(int64_t ms) {
    now_ += static_cast<uint64_t>(ms * 10000);
    mono_ += static_cast<uint64_t>(ms * 1000000);
  }

  std::vector<uint32_t> pauses;
  // Milliseconds added to (or taken from) the next sleeps, one per sleep.
  std::vector<int> sleepExtraMs;
  std::function<void()> onSleep;

 private:
  int TakeExtra() {
    const int e = sleepExtraMs.front();
    sleepExtraMs.erase(sleepExtraMs.begin());
    return e;
  }
  uint64_t now_ = 0, mono_ = 0;
  win::TimeSource *previous_ = nullptr;
};

// Local time is UTC while one lives, so a stepped clock's time is what the
// texts show.
class UtcZone {
 public:
  UtcZone() {
    const char *tz = std::getenv("TZ");
    if (tz) old_ = tz, had_ = true;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~UtcZone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  UtcZone(const UtcZone &) = delete;
  UtcZone &operator=(const UtcZone &) = delete;

 private:
  std::string old_;
  bool had_ = false;
};

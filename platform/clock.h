// The clock as the door sees it: local date and time, seconds since midnight and BIOS ticks.
#pragma once

#include <cstdint>
#include <string>

namespace lintelkit {

// A broken-down local time.
struct LocalTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The source of "now". Tests use FakeClock and never sleep.
class Clock {
 public:
  virtual ~Clock() = default;
  // Local wall-clock time in milliseconds since 1970-01-01 00:00 local time.
  virtual int64_t NowMs() const = 0;
};

// Reads the system's clock in the local time zone.
class SystemClock final : public Clock {
 public:
  int64_t NowMs() const override;
};

// A clock that moves only when told to.
class FakeClock final : public Clock {
 public:
  FakeClock() { Set(1995, 3, 14, 21, 7, 45); }
  int64_t NowMs() const override { return now_; }
  void Set(int year, int month, int day, int hour, int minute, int second);
  void SetMs(int64_t ms) { now_ = ms; }
  void Advance(int64_t ms) { now_ += ms; }

 private:
  int64_t now_ = 0;
};

LocalTime BreakDown(int64_t localMs);
int64_t LocalMsFrom(const LocalTime& t);

std::string DateText(const Clock& clock);       // mm-dd-yyyy
std::string TimeText(const Clock& clock);       // hh:mm:ss
// ISO 8601 with the local time zone's offset from UTC at that time (TZ as the system has
// it, summer time included): yyyy-mm-ddThh:mm:ss+hh:mm.
std::string IsoDateTimeText(const Clock& clock);
int32_t SecondsSinceMidnight(const Clock& clock);  // hours*3600 + minutes*60 + seconds
int16_t MinuteOfDay(const Clock& clock);        // hours*60 + minutes
uint32_t TickCount(const Clock& clock);         // 18.2 ticks a second since midnight, as the BIOS counts

}  // namespace lintelkit

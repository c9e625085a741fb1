// The clock as the door sees it: local date and time, seconds since midnight and BIOS ticks,
// and the steady clock that measures how long things take.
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
  // Local wall-clock time in milliseconds since 1970-01-01 00:00 local time: for a time of day
  // or a date. It may step either way at any moment (NTP, the sysop setting the date).
  virtual int64_t NowMs() const = 0;
  // Milliseconds from some fixed moment on a clock that never steps: for how long something
  // took, and for the deadlines of waits.
  virtual int64_t SteadyMs() const = 0;
};

// Reads the system's clock in the local time zone, and its monotonic clock.
class SystemClock final : public Clock {
 public:
  int64_t NowMs() const override;
  int64_t SteadyMs() const override;
};

// A clock that moves only when told to. Its steady reading starts equal to its wall reading and
// stays so until the wall clock is stepped.
class FakeClock final : public Clock {
 public:
  FakeClock() { Set(1995, 3, 14, 21, 7, 45); }
  int64_t NowMs() const override { return now_; }
  int64_t SteadyMs() const override { return steady_; }
  // The wall clock to a moment: time passes to it when it lies ahead (both readings move on); a
  // moment behind is a step back of the wall clock alone.
  void Set(int year, int month, int day, int hour, int minute, int second);
  void SetMs(int64_t ms);
  // Time passes (ms at least 0): both readings move on.
  void Advance(int64_t ms) {
    now_ += ms;
    steady_ += ms;
  }
  // The wall clock alone steps by ms, forward or back, as NTP steps a system clock.
  void StepWall(int64_t ms) { now_ += ms; }

 private:
  int64_t now_ = 0;
  int64_t steady_ = 0;
};

// The time of day as a call counts it: the wall clock's reading when the call began, carried on
// by the steady clock, so that a step of the system's clock during the call moves none of its
// timers (the idle time, the minutes in the door). Before Start it reads as the wall clock.
class CallClock final : public Clock {
 public:
  CallClock() = default;
  explicit CallClock(const Clock* wall) : wall_(wall) {}
  void Start();  // from now on: the wall clock's reading of this moment, carried on
  bool Started() const { return started_; }
  int64_t NowMs() const override;
  int64_t SteadyMs() const override { return wall_ ? wall_->SteadyMs() : 0; }
  // The steady reading at which this clock will read callMs (a deadline for the waits).
  int64_t SteadyAt(int64_t callMs) const { return SteadyMs() + (callMs - NowMs()); }

 private:
  const Clock* wall_ = nullptr;
  bool started_ = false;
  int64_t wallAtStart_ = 0;
  int64_t steadyAtStart_ = 0;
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

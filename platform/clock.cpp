// Clock readings: the system's local time, the fake clock of the tests, and the text forms.
#include "platform/clock.h"

#include <sys/time.h>
#include <time.h>

#include <cstdio>
#include <ctime>

namespace lintelkit {

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int y, int m, int d) {
  // January and February count as months 10 and 11 of the year before, so a leap day ends the
  // counted year and shifts no other month.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. On the era's last day, 146096, this gives
  // 145999 / 365 = 399; without the last term it would give 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

int64_t SystemClock::NowMs() const {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &local);
  // With the zone's offset added, BreakDown gets local fields by plain division and needs no zone
  // lookup.
  return (static_cast<int64_t>(seconds) + local.tm_gmtoff) * 1000 + tv.tv_usec / 1000;
}

int64_t SystemClock::SteadyMs() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second) {
  SetMs(LocalMsFrom(LocalTime{year, month, day, hour, minute, second, 0}));
}

void FakeClock::SetMs(int64_t ms) {
  // A step back leaves steady_ alone, so it never decreases here.
  if (ms > now_) steady_ += ms - now_;
  now_ = ms;
}

void CallClock::Start() {
  if (!wall_) return;
  wallAtStart_ = wall_->NowMs();
  steadyAtStart_ = wall_->SteadyMs();
  started_ = true;
}

int64_t CallClock::NowMs() const {
  if (!wall_) return 0;
  if (!started_) return wall_->NowMs();
  // Started at wall 1000 and steady 500, a steady reading of 800 gives 1300, wherever the wall
  // clock now stands.
  return wallAtStart_ + (wall_->SteadyMs() - steadyAtStart_);
}

LocalTime BreakDown(int64_t localMs) {
  int64_t days = localMs / 86400000;
  int64_t rest = localMs % 86400000;
  // Division truncates toward zero, so a moment before 1970 borrows a day: -1 becomes day -1 and
  // 86399999 ms, which is 1969-12-31 23:59:59.999.
  if (rest < 0) {
    rest += 86400000;
    --days;
  }
  LocalTime t;
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3600000);
  t.minute = static_cast<int>(rest / 60000 % 60);
  t.second = static_cast<int>(rest / 1000 % 60);
  t.millisecond = static_cast<int>(rest % 1000);
  return t;
}

int64_t LocalMsFrom(const LocalTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400000 + t.hour * 3600000LL +
         t.minute * 60000LL + t.second * 1000LL + t.millisecond;
}

std::string DateText(const Clock& clock) {
  const LocalTime t = BreakDown(clock.NowMs());
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.month, t.day, t.year % 10000);
  return text;
}

std::string TimeText(const Clock& clock) {
  const LocalTime t = BreakDown(clock.NowMs());
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

std::string IsoDateTimeText(const Clock& clock) {
  const LocalTime t = BreakDown(clock.NowMs());
  // The offset is the time zone's at that local time: mktime finds whether summer time holds.
  tm local{};
  local.tm_year = t.year - 1900;
  local.tm_mon = t.month - 1;
  local.tm_mday = t.day;
  local.tm_hour = t.hour;
  local.tm_min = t.minute;
  local.tm_sec = t.second;
  local.tm_isdst = -1;
  long offset = 0;
  // If mktime fails, the text ends in +00:00.
  if (mktime(&local) != static_cast<time_t>(-1)) offset = local.tm_gmtoff;
  const char sign = offset < 0 ? '-' : '+';
  // The sign is printed separately, so the division works on the magnitude: -12600 seconds gives
  // 210 minutes, shown as -03:30.
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", t.year % 10000, t.month, t.day,
                t.hour, t.minute, t.second, sign, minutes / 60, minutes % 60);
  return text;
}

int32_t SecondsSinceMidnight(const Clock& clock) {
  const LocalTime t = BreakDown(clock.NowMs());
  return t.hour * 3600 + t.minute * 60 + t.second;
}

int16_t MinuteOfDay(const Clock& clock) {
  const LocalTime t = BreakDown(clock.NowMs());
  return static_cast<int16_t>(t.hour * 60 + t.minute);
}

uint32_t TickCount(const Clock& clock) {
  // The second remainder brings a negative reading into 0 to 86399999.
  const int64_t msToday = ((clock.NowMs() % 86400000) + 86400000) % 86400000;
  // Multiplying first keeps the fraction and needs 64 bits: the day's last millisecond gives
  // 15724799818 / 10000 = 1572479 ticks.
  return static_cast<uint32_t>(msToday * 182 / 10000);
}

}  // namespace lintelkit

// The clock's ISO 8601 text: the local time with its zone's offset, summer time included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/clock.h"

namespace lintelkit {
namespace {

// Sets TZ for one test and puts the old value back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (had_) setenv("TZ", old_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(IsoDateTimeText, GivesTheZonesOffsetAtThatTime) {
  struct Case {
    const char* zone;  // POSIX rules, so that no time zone database is needed
    int month, day, hour;
    const char* expected;
  };
  const Case cases[] = {
      {"UTC0", 1, 3, 9, "2027-01-03T09:05:07+00:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1, 3, 9, "2027-01-03T09:05:07+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 7, 14, 23, "2027-07-14T23:05:07+02:00"},
      {"NST3:30NDT,M3.2.0,M11.1.0", 12, 31, 0, "2027-12-31T00:05:07-03:30"},
  };
  for (const Case& c : cases) {
    TimeZone zone(c.zone);
    FakeClock clock;
    clock.Set(2027, c.month, c.day, c.hour, 5, 7);
    EXPECT_EQ(IsoDateTimeText(clock), c.expected) << c.zone;
  }
}

}  // namespace
}  // namespace lintelkit

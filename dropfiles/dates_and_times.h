// Dates and times as boards write them, each parser named after its rule.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace lintelkit {

// Logon times to a minute of the day (hours × 60 + minutes).
// "hh:mm" read by position: the number of its first 2 characters × 60 + its last 2.
int16_t MinuteFromFirstTwoAndLastTwo(const std::string& hhmm);
// The hours before the colon × 60 + the minutes after it; without a colon as
// MinuteFromFirstTwoAndLastTwo (DOOR.SYS line 44: "9:05" is minute 545).
int16_t MinuteFromHoursColonMinutes(const std::string& time);

// The clock's hh:mm and its date as mm-dd-yy.
std::string ClockHoursMinutes(const Clock& clock);
std::string ClockMmDdYy(const Clock& clock);

// Board dates to the call record's mm-dd-yy.
// mm/dd/yy, mm-dd-yyyy, m/d/yy (with a time behind it) as mm-dd-yy; a text of another shape
// keeps its first 8 characters with every / made a dash (CALLINFO.BBS line 18).
std::string MmDdYyOrFirstEightDashed(const std::string& text);
// mm/dd/yy, mm-dd-yy, four-digit years, one-digit months and days as mm-dd-yy; a text that is
// no such date is kept as it was written, so a write-back never makes up a date (DOOR.SYS line 17).
std::string MmDdYyOrAsWritten(const std::string& text);
// yymmdd as the board's users file keeps it, to mm-dd-yy (empty stays empty).
std::string MmDdYyFromYymmdd(const std::string& stored);
// mm-dd-yy (also with "/", one-digit parts or a four-digit year) back to yymmdd; a text of
// another shape is taken apart by position (characters 7-8, 1-2, 4-5).
std::string YymmddFromMmDdYy(const std::string& date);

// The day number of USERS.SYS: (year × 36525 − 69397500) \ 100 + day + the days before the
// month, with no leap-day correction.
int32_t DayNumber(int year, int month, int day);

}  // namespace lintelkit

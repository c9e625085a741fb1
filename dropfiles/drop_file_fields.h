// The field conversions the text drop files share: ports, logon times, dates and Y/N.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace lintelkit {

// The port of a text such as COM1 or COM1: (the number after its first 3 characters); a
// text that does not start with COM is the port number itself (1 gives 1).
int16_t PortFromText(const std::string& text);

// hh:mm as a minute of the day: the number of its first 2 characters × 60 + its last 2.
int16_t MinuteFromLogonTime(const std::string& logonTime);

// The clock's hh:mm.
std::string ClockLogonTime(const Clock& clock);
// The clock's date as mm-dd-yy.
std::string ClockShortDate(const Clock& clock);

// A date as boards write it (mm/dd/yy, mm-dd-yyyy, m/d/yy, with a time behind it) as mm-dd-yy;
// a text of another shape keeps its first 8 characters with every / made a dash.
std::string ShortDate(const std::string& text);

// Y/N and flag conversions.
inline std::string YesNo(bool yes) { return yes ? "Y" : "N"; }

}  // namespace lintelkit

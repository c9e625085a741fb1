// The field conversions the text drop files share: ports, seconds left and Y/N.
#pragma once

#include <cstdint>
#include <string>

#include "dropfiles/call_record.h"
#include "dropfiles/dates_and_times.h"
#include "text/number_text.h"
#include "platform/clock.h"

namespace lintelkit {

// The port of a text such as COM1 or COM1: (the number after its first 3 characters); a
// text that does not start with COM is the port number itself (1 gives 1).
int16_t PortFromText(const std::string& text);

// A time left in minutes as a text drop file gives it: MinutesLeft holds at most 32767, and
// the whole value is kept for the write-back.
int16_t TakeMinutesLeft(CallRecord& call, double minutes);
// The minutes left that a text drop file gets back: MinutesLeftNow, or, when the board's value
// with the sysop's minutes is more than 16 bits hold, that value less the minutes in the door.
int32_t MinutesLeftToWrite(const CallRecord& call);

// A time left in seconds, as a board that counts in seconds gives it: kept with the clock's
// second of the day, and the whole minutes it holds returned as MinutesLeft.
int16_t TakeSecondsLeft(CallRecord& call, const Clock& clock, double seconds);
// The seconds left now for such a board: what it gave, less the seconds since then and the
// minutes the sysop took away (or plus those he gave); never below 0.
int32_t SecondsLeftNow(const CallRecord& call, const Clock& clock);
// The seconds since that time left was read (across midnight too).
int32_t SecondsSinceTimeLeftRead(const CallRecord& call, const Clock& clock);

// A number line as a short or a long integer (NumberFromText, rounded, brought into range).
inline int16_t ShortNumber(const std::string& line) { return ToInt16(NumberFromText(line)); }
inline int32_t LongNumber(const std::string& line) { return ToInt32(NumberFromText(line)); }
// A Y flag line: yes (-1 for a drop-file flag, 1 for a 1/0 one) when the line is exactly Y, else 0.
inline int16_t YFlag(const std::string& line, int16_t yes = -1) { return line == "Y" ? yes : 0; }
// And back: Y or N.
inline std::string YesNo(bool yes) { return yes ? "Y" : "N"; }

}  // namespace lintelkit

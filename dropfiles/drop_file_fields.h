// The field conversions the text drop files share: ports, seconds left and Y/N.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// A text line for the write-back: line n exactly as read (blanks kept) when, trimmed, it still
// is value; otherwise value.
std::string LineAsRead(const CallRecord& call, int n, const std::string& value);

// One line of a text drop file for its reader and its writer at once: what the reader takes
// from it into the call record, and what the writer gives back for it. A format lists its
// lines once, in a table whose entry n - 1 is line n; take or give may be nullptr (a line the
// reader takes with another, a line the writer leaves out).
struct LineField {
  void (*take)(CallRecord& call, const std::string& line);
  std::string (*give)(const CallRecord& call, int n);
};

// The plain kinds of line, for a call-record member. A text line is taken as read and given
// back as read when unchanged; a number line is taken with NumberFromText (rounded to the
// member's width) and given back in bare form; a Y flag line is taken as yes (-1, or 1 for a
// 1/0 flag) when it is exactly Y and given back as Y or N.
template <auto Member>
constexpr LineField TextLine() {
  return {[](CallRecord& call, const std::string& line) { call.*Member = line; },
          [](const CallRecord& call, int n) { return LineAsRead(call, n, call.*Member); }};
}
template <auto Member>
constexpr LineField NumberLine() {
  return {[](CallRecord& call, const std::string& line) {
            if constexpr (sizeof(call.*Member) == sizeof(int16_t)) call.*Member = ShortNumber(line);
            else call.*Member = LongNumber(line);
          },
          [](const CallRecord& call, int) { return BareForm(call.*Member); }};
}
template <auto Member, int16_t Yes = -1>
constexpr LineField YFlagLine() {
  return {[](CallRecord& call, const std::string& line) { call.*Member = YFlag(line, Yes); },
          [](const CallRecord& call, int) { return YesNo(call.*Member == Yes); }};
}

// The reader's side: each line of line (index n is line n) that the table has, in line order.
template <size_t Count>
void TakeLines(CallRecord& call, const std::vector<std::string>& line, const std::array<LineField, Count>& table) {
  for (size_t n = 1; n <= Count && n < line.size(); ++n)
    if (table[n - 1].take) table[n - 1].take(call, line[n]);
}
// The writer's side: lines first..last of the table, in order (entry 0 of the result is line first).
template <size_t Count>
std::vector<std::string> GiveLines(const CallRecord& call, const std::array<LineField, Count>& table, size_t first,
                                   size_t last) {
  std::vector<std::string> lines;
  for (size_t n = first; n <= last && n <= Count; ++n) {
    const LineField& field = table[n - 1];
    lines.push_back(field.give ? field.give(call, static_cast<int>(n)) : std::string());
  }
  return lines;
}

}  // namespace lintelkit

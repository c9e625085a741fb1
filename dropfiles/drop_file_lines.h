// Helpers the text drop-file readers and writers share: lines by number, ports, times, dates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dropfiles/call_record.h"
#include "platform/clock.h"

namespace lintelkit {

// The lines of a text drop file: the format's lines 1..count (trimmed when asked), and the
// lines behind them, which go into call.DropFileTrailingLines untrimmed for the write-back.
class DropFileLines {
 public:
  DropFileLines(CallRecord& call, int location, int count, bool trim);
  // Line n (from 1); empty behind the end of the file.
  const std::string& operator[](int n) const;
  // The number of the last line up to count that is not empty.
  int Count() const { return static_cast<int>(lines_.size()); }

 private:
  std::vector<std::string> lines_;
};

// Writes the format's lines followed by the trailing lines kept from reading; a line that,
// trimmed, is what was read goes back exactly as read.
void WriteDropFileLines(const CallRecord& call, std::vector<std::string> lines);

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

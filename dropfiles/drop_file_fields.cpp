// The field conversions the text drop files share: ports, seconds left and Y/N.
#include "dropfiles/drop_file_fields.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "text/blanks_and_case.h"
#include "text/number_text.h"

namespace lintelkit {
namespace {

// Turns drop-file text and times into CallRecord values and works out what goes back. The Take
// functions keep the 32-bit value read beside the 16-bit one they return, so they must run before
// the functions that later subtract from it.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int16_t PortFromText(const std::string& text) {
  const std::string port = TrimBlanks(text);
  if (UpperCase(port.substr(0, 3)) == "COM") return ToInt16(NumberFromText(port.substr(3)));
  if (!port.empty() && IsDigit(port[0])) return ToInt16(NumberFromText(port));
  return ToInt16(NumberFromText(port.size() > 3 ? port.substr(3) : std::string()));
}

int16_t TakeMinutesLeft(CallRecord& call, double minutes) {
  call.dropFile.timeLeft.minutesRead = ToInt32(minutes);
  return ToInt16(minutes);
}

int32_t MinutesLeftToWrite(const CallRecord& call) {
  const int64_t whole = int64_t{call.dropFile.timeLeft.minutesRead} - call.MinutesDeducted - call.MinutesInDoor;
  if (whole <= INT16_MAX) return call.MinutesLeftNow;
  return static_cast<int32_t>(std::min<int64_t>(whole, INT32_MAX));
}

int16_t TakeSecondsLeft(CallRecord& call, const Clock& clock, double seconds) {
  call.dropFile.timeLeft.secondsRead = ToInt32(seconds);
  call.dropFile.timeLeft.secondsReadAtMs = clock.SteadyMs();
  return ToInt16(std::floor(static_cast<double>(call.dropFile.timeLeft.secondsRead) / 60));
}

int32_t SecondsSinceTimeLeftRead(const CallRecord& call, const Clock& clock) {
  // On the steady clock: a step of the system's clock is no time used.
  const int64_t elapsed = (clock.SteadyMs() - call.dropFile.timeLeft.secondsReadAtMs) / 1000;
  return static_cast<int32_t>(std::clamp<int64_t>(elapsed, 0, INT32_MAX));
}

int32_t SecondsLeftNow(const CallRecord& call, const Clock& clock) {
  const int32_t elapsed = SecondsSinceTimeLeftRead(call, clock);
  const int64_t left = int64_t{call.dropFile.timeLeft.secondsRead} - elapsed - int64_t{call.MinutesDeducted} * 60;
  return static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX));
}

}  // namespace lintelkit

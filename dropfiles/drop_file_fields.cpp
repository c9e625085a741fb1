// The field conversions the text drop files share: ports, logon times, dates and Y/N.
#include "dropfiles/drop_file_fields.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "dropfiles/numbers.h"

namespace lintelkit {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int16_t PortFromText(const std::string& text) {
  const std::string port = TrimBlanks(text);
  if (UpperCase(port.substr(0, 3)) == "COM") return ToInt16(NumberFromText(port.substr(3)));
  if (!port.empty() && IsDigit(port[0])) return ToInt16(NumberFromText(port));
  return ToInt16(NumberFromText(port.size() > 3 ? port.substr(3) : std::string()));
}

int16_t MinuteFromLogonTime(const std::string& logonTime) {
  const std::string hours = logonTime.substr(0, 2);
  const std::string minutes = logonTime.size() >= 2 ? logonTime.substr(logonTime.size() - 2) : logonTime;
  return ToInt16(NumberFromText(hours) * 60 + NumberFromText(minutes));
}

std::string ClockLogonTime(const Clock& clock) { return TimeText(clock).substr(0, 5); }

std::string ClockShortDate(const Clock& clock) {
  const std::string date = DateText(clock);  // mm-dd-yyyy
  return date.substr(0, 6) + date.substr(8, 2);
}

std::string ShortDate(const std::string& text) {
  const std::string date = TrimBlanks(text);
  // Month, day and year as digit runs split by "/" or "-".
  std::vector<std::string> parts(1);
  size_t i = 0;
  for (; i < date.size() && parts.size() <= 3; ++i) {
    const char c = date[i];
    if (IsDigit(c)) {
      parts.back() += c;
    } else if ((c == '/' || c == '-') && parts.size() < 3) {
      parts.emplace_back();
    } else {
      break;
    }
  }
  const bool shaped = parts.size() == 3 && (i == date.size() || date[i] == ' ') &&
                      std::all_of(parts.begin(), parts.end(), [](const std::string& p) { return !p.empty(); }) &&
                      parts[0].size() <= 2 && parts[1].size() <= 2 && (parts[2].size() == 2 || parts[2].size() == 4);
  if (shaped) {
    auto two = [](const std::string& p) { return p.size() == 1 ? "0" + p : p.substr(p.size() - 2); };
    return two(parts[0]) + "-" + two(parts[1]) + "-" + two(parts[2]);
  }
  std::string kept = date.substr(0, 8);
  std::replace(kept.begin(), kept.end(), '/', '-');
  return kept;
}

int16_t TakeSecondsLeft(CallRecord& call, const Clock& clock, double seconds) {
  call.SecondsLeftRead = ToInt32(seconds);
  call.SecondsLeftReadAt = SecondsSinceMidnight(clock);
  return ToInt16(std::floor(static_cast<double>(call.SecondsLeftRead) / 60));
}

int32_t SecondsLeftNow(const CallRecord& call, const Clock& clock) {
  constexpr int32_t kSecondsPerDay = 86400;
  int32_t elapsed = SecondsSinceMidnight(clock) - call.SecondsLeftReadAt;
  if (elapsed < 0) elapsed += kSecondsPerDay;  // midnight has passed
  const int64_t left = int64_t{call.SecondsLeftRead} - elapsed - int64_t{call.MinutesDeducted} * 60;
  return static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX));
}

}  // namespace lintelkit

// Dates and times as boards write them, each parser named after its rule: logon times to minutes of the day, board dates to mm-dd-yy and back, the USERS.SYS day number.
#include "dropfiles/dates_and_times.h"

#include <algorithm>
#include <vector>

#include "text/blanks_and_case.h"
#include "text/number_text.h"

namespace lintelkit {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int16_t MinuteFromFirstTwoAndLastTwo(const std::string& logonTime) {
  const std::string hours = logonTime.substr(0, 2);
  const std::string minutes = logonTime.size() >= 2 ? logonTime.substr(logonTime.size() - 2) : logonTime;
  return ToInt16(NumberFromText(hours) * 60 + NumberFromText(minutes));
}

std::string ClockHoursMinutes(const Clock& clock) { return TimeText(clock).substr(0, 5); }

std::string ClockMmDdYy(const Clock& clock) {
  const std::string date = DateText(clock);  // mm-dd-yyyy
  return date.substr(0, 6) + date.substr(8, 2);
}

std::string MmDdYyOrFirstEightDashed(const std::string& text) {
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


// hh:mm as a minute of the day: the hours times 60 plus the minutes. Without a colon the
// first two characters are the hours and the last two the minutes.
int16_t MinuteFromHoursColonMinutes(const std::string& time) {
  const size_t colon = time.find(':');
  if (colon != std::string::npos)
    return ToInt16(NumberFromText(time.substr(0, colon)) * 60 + NumberFromText(time.substr(colon + 1)));
  const std::string last = time.size() >= 2 ? time.substr(time.size() - 2) : time;
  return ToInt16(NumberFromText(time.substr(0, 2)) * 60 + NumberFromText(last));
}

// A DOOR.SYS date as mm-dd-yy. Boards write mm/dd/yy, mm-dd-yy, four-digit years and
// one-digit months or days; all of them become mm-dd-yy. A text that is no such date is
// kept as it was, so the write-back never makes up a date.
std::string MmDdYyOrAsWritten(const std::string& text) {
  std::string parts[3];
  size_t part = 0;
  for (char c : text) {
    if (c == '/' || c == '-') {
      if (++part == 3) return text;
    } else {
      parts[part] += c;
    }
  }
  if (part != 2 || !AllDigits(parts[0]) || !AllDigits(parts[1]) || !AllDigits(parts[2]) ||
      parts[0].size() > 2 || parts[1].size() > 2 || (parts[2].size() != 2 && parts[2].size() != 4))
    return text;
  auto twoDigits = [](const std::string& digits) { return digits.size() == 1 ? "0" + digits : digits; };
  return twoDigits(parts[0]) + "-" + twoDigits(parts[1]) + "-" + parts[2].substr(parts[2].size() - 2);
}

// yymmdd as the users file keeps it, to the call record's mm-dd-yy.
std::string MmDdYyFromYymmdd(const std::string& stored) {
  if (stored.empty()) return "";
  auto part = [&](size_t from) { return from < stored.size() ? stored.substr(from, 2) : std::string(); };
  return part(2) + "-" + part(4) + "-" + part(0);
}

// mm-dd-yy (also with "/", one-digit parts or a four-digit year) back to yymmdd; a text of
// another shape is taken apart by position (characters 7-8, 1-2, 4-5).
std::string YymmddFromMmDdYy(const std::string& date) {
  const std::string text = TrimBlanks(date);
  if (text.empty()) return "";
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == '-' || c == '/') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  const bool digits = std::all_of(parts.begin(), parts.end(), [](const std::string& p) {
    return !p.empty() && p.size() <= 4 && std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; });
  });
  if (parts.size() == 3 && digits && parts[0].size() <= 2 && parts[1].size() <= 2) {
    auto two = [](const std::string& p) { return p.size() == 1 ? "0" + p : p.substr(p.size() - 2); };
    return two(parts[2]) + two(parts[0]) + two(parts[1]);
  }
  auto part = [&](size_t from) { return from < text.size() ? text.substr(from, 2) : std::string(); };
  return part(6) + part(0) + part(3);
}

int32_t DayNumber(int year, int month, int day) {
  static constexpr int kDaysBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int offset = month >= 1 && month <= 12 ? kDaysBefore[month] : 0;
  return static_cast<int32_t>((int64_t{year} * 36525 - 69397500) / 100) + day + offset;
}

}  // namespace lintelkit

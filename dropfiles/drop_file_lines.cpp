// The line helpers of the text drop files: numbered lines with the trailing lines kept, ports, times and dates.
#include "dropfiles/drop_file_lines.h"

#include <algorithm>

#include "dropfiles/drop_files.h"
#include "dropfiles/numbers.h"
#include "platform/errors.h"

namespace lintelkit {
namespace {

// Lines behind a format's last line that are kept for the write-back (boards add their own).
constexpr int kTrailingLinesKept = 64;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

DropFileLines::DropFileLines(CallRecord& call, int location, int count, bool trim) {
  const std::vector<std::string> all = ReadLineArray(call, location, count + kTrailingLinesKept, false);
  // Empty lines at the very end cannot be told from lines the file does not have.
  size_t last = all.size() - 1;
  while (last > 0 && all[last].empty()) --last;
  const size_t own = std::min(last, static_cast<size_t>(count));
  lines_.assign(all.begin() + 1, all.begin() + 1 + static_cast<std::ptrdiff_t>(own));
  if (trim) {
    for (std::string& line : lines_) line = TrimBlanks(line);
  }
  call.DropFileTrailingLines.assign(all.begin() + 1 + static_cast<std::ptrdiff_t>(own),
                                    all.begin() + 1 + static_cast<std::ptrdiff_t>(last));
}

const std::string& DropFileLines::operator[](int n) const {
  static const std::string kEmpty;
  return n >= 1 && n <= Count() ? lines_[static_cast<size_t>(n - 1)] : kEmpty;
}

void WriteDropFileLines(const CallRecord& call, std::vector<std::string> lines) {
  // A line the call did not change goes back with the blanks it was read with.
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = LineAsRead(call, static_cast<int>(i + 1), lines[i]);
  lines.insert(lines.end(), call.DropFileTrailingLines.begin(), call.DropFileTrailingLines.end());
  WriteTextDropFile(call, lines);
}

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

}  // namespace lintelkit

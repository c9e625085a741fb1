// The league tool's failures: where (a file, or file:line) and what, with the system's error number.
#pragma once

#include <stdexcept>
#include <string>

namespace league {

struct LeagueFailure : std::runtime_error {
  LeagueFailure(std::string place, const std::string& message, int number = 0)
      : std::runtime_error(message), where(std::move(place)), errorNumber(number) {}
  std::string where;  // the file (or file:line) the failure is about
  int errorNumber;    // errno of the failed call, 0 when none
};

}  // namespace league

// Blanks and letter case in text: trimming, and ASCII upper and lower case (bytes above 127 untouched).
#pragma once

#include <string>
#include <string_view>

namespace lintelkit {

std::string TrimBlanks(std::string_view text);       // both ends
std::string TrimLeadingBlanks(std::string_view text);
std::string TrimTrailingBlanks(std::string_view text);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

}  // namespace lintelkit

// Blanks and letter case in text: trimming and ASCII upper and lower case (other bytes untouched).
#include "text/blanks_and_case.h"

namespace lintelkit {

namespace {

// Only the space counts, so tabs and line ends stop the trimming and stay in the text.
bool IsBlank(char c) { return c == ' '; }

}  // namespace

std::string TrimLeadingBlanks(std::string_view text) {
  // In empty or all-blank text start ends at text.size(), which substr accepts, giving an empty
  // string.
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return std::string(text.substr(start));
}
std::string TrimTrailingBlanks(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}
// The inner call's temporary string lives until the outer call has returned its own copy, so the
// view never dangles.
std::string TrimBlanks(std::string_view text) { return TrimLeadingBlanks(TrimTrailingBlanks(text)); }

std::string UpperCase(std::string_view text) {
  std::string result(text);
  // Spelling out the range keeps the result independent of the locale.
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}
std::string LowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

}  // namespace lintelkit

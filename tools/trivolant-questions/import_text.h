// Imported text made storable: HTML entities and the Open Trivia DB encodings decoded, UTF-8
// turned into code page 437.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace questions_tool {

// Decodes &name; &#n; &#xh; entities. An entity it does not know is reported in unknown and the
// text returned as far as it got.
std::string DecodeHtmlEntities(std::string_view text, std::string& unknown);
// The two other encodings Open Trivia DB offers; nullopt when text is not of that form.
std::optional<std::string> DecodeBase64(std::string_view text);
std::optional<std::string> DecodePercent(std::string_view text);

// UTF-8 text as code page 437 bytes, with typographic quotes, dashes and the ellipsis as their
// plain forms, line breaks and tabs as blanks, and the ends trimmed. On failure returns
// nullopt and says why in reason (invalid UTF-8, or a character with no printable form).
std::optional<std::string> Cp437FromUtf8(std::string_view text, std::string& reason);

}  // namespace questions_tool

// The standings as web pages: pyramid.html and, in the points game, scores.html.
#pragma once

#include <string>

namespace trivolant {

inline constexpr const char* kWebDirVariable = "TRIVOLANT_WEB_DIR";

// When TRIVOLANT_WEB_DIR names a folder, writes the pages there from PlayerTable as the
// standings build left it (each page replaced in one step), headed with the board's name. Does nothing otherwise. A page
// that cannot be written is told to the sysop (Platform::TellSysop) and skipped, never an
// error of the call; false when that happened.
bool WriteWebStandings();

// Code page 437 text as HTML text: the glyphs in UTF-8, the markup characters as entities.
std::string HtmlText(const std::string& cp437);

}  // namespace trivolant

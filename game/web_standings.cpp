// The web standings: self-contained HTML pages of the pyramid and the points table for the board's web site.
#include "game/web_standings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "text/numbers.h"
#include "framework/door.h"
#include "game/game.h"
#include "game/pyramid_frame.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/file_replace.h"
#include "platform/platform.h"

namespace trivolant {

using lintelkit::door;

namespace {

// One style sheet inside each page, nothing loaded from elsewhere. On a phone the places stand
// one below the other, number and name on one line; from 48em (768 px) up each row of the
// pyramid is one line of boxes a seventh of the width each, so that the seven places of the
// bottom row always stand side by side and the rows above are centred over them.
const char* const kStyle =
    "*{box-sizing:border-box}"
    "body{margin:0;padding:1em .5em;background:#000;color:#ccc;"
    "font-family:system-ui,-apple-system,'Segoe UI',sans-serif;line-height:1.3}"
    "h1{margin:0 0 .2em;text-align:center;color:#fff;font-size:1.6em;overflow-wrap:anywhere}"
    "p.asof{margin:0 0 1em;text-align:center;color:#ee5;font-size:.9em}"
    "ol.pyramid{list-style:none;margin:0 auto;padding:0;max-width:90em}"
    "ol.pyramid>li{margin:0 0 .7em}"
    "div.place{display:flex;align-items:baseline;gap:.6em;margin:0 0 .3em;border:1px solid #888;"
    "border-radius:.3em;padding:.35em .6em;background:#111;overflow-wrap:anywhere}"
    "div.place b{flex:0 0 2em;text-align:right;font-size:.85em;color:#999;font-weight:normal}"
    "div.place span{min-width:0;font-weight:bold}"
    "div.empty span{color:#555}"
    "@media (min-width:48em){"
    "ol.pyramid>li{display:flex;justify-content:center;gap:.4em;margin:0 0 .4em}"
    "div.place{display:block;flex:0 0 calc((100% - 2.4em)/7);margin:0;padding:.3em;text-align:center}"
    "div.place b{display:block;text-align:center;font-size:.75em}}"
    "li.row1 span{color:#fff}li.row2 span{color:#f55}li.row3 span{color:#5ff}"
    "li.row4 span{color:#5f5}li.row5 span{color:#ff5}li.row6 span{color:#f5f}li.row7 span{color:#ccc}"
    "table{margin:0 auto;border-collapse:collapse;width:100%;max-width:40em}"
    "th,td{padding:.3em .5em;border-bottom:1px solid #333;text-align:left}"
    "th{color:#5ff}td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}"
    "td.name{color:#fff;overflow-wrap:anywhere}td.points{color:#55f;font-weight:bold}"
    "p.luck{text-align:center;color:#5f5;margin-top:1.2em}";

// The page's title and heading: the board's name (line 2 of the configuration) and what the
// page shows. The same whoever stands on top (the bulletins' male and female titles are theirs).
std::string Heading(const std::string& what) {
  const std::string board = lintelkit::TrimBlanks(door.call.BbsName);
  return board.empty() ? what : HtmlText(board) + " &#8211; " + what;
}

std::string Page(const std::string& heading, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" + heading + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>" + heading +
         "</h1>\n" + body + "</body>\n</html>\n";
}

// When the standings were made: ISO 8601 with the time zone, for visitors anywhere.
std::string AsOf() {
  const std::string when = lintelkit::IsoDateTimeText(door.platform->clock());
  return "<p class=\"asof\">As of <time datetime=\"" + when + "\">" + when + "</time></p>\n";
}

// A place counts as empty in two cases: First holds the kEmptyName marker, or FullName is nothing
// but blanks. The pyramid still draws such a place, while the points table leaves it out.
bool EmptyPlace(const PlayerRecord& entry) {
  return entry.First == kEmptyName || lintelkit::TrimBlanks(entry.FullName).empty();
}

std::string PyramidPage() {
  std::string body = AsOf() + "<ol class=\"pyramid\">\n";
  for (int row = 1; row <= kPyramidRows; ++row) {
    body += "<li class=\"row" + std::to_string(row) + "\">";
    const int first = FirstPlaceOfRow(row);
    for (int place = first; place < first + row; ++place) {
      const PlayerRecord& entry = game.PlayerTable[place];
      const bool empty = EmptyPlace(entry);
      body += std::string("<div class=\"place") + (empty ? " empty" : "") + "\"><b>" + std::to_string(place) +
              "</b><span>" + (empty ? std::string("&#8212;") : HtmlText(lintelkit::TrimBlanks(entry.FullName))) +
              "</span></div>";
    }
    body += "</li>\n";
  }
  body += "</ol>\n<p class=\"luck\">Have you tried your luck lately?</p>\n";
  return Page(Heading("Trivolant Pyramid"), body);
}

std::string ScoresPage() {
  std::string body = AsOf() +
                     "<table>\n<thead><tr><th class=\"n\">#</th><th>Player</th><th class=\"n\">Points</th></tr>"
                     "</thead>\n<tbody>\n";
  for (int i = 1; i <= game.RankingCount && i <= kPlayerTableSize; ++i) {
    const PlayerRecord& entry = game.PlayerTable[i];
    if (EmptyPlace(entry)) continue;
    body += "<tr><td class=\"n\">" + std::to_string(i) + "</td><td class=\"name\">" +
            HtmlText(lintelkit::TrimBlanks(entry.FullName)) + "</td><td class=\"n points\">" +
            std::to_string(entry.Points) + "</td></tr>\n";
  }
  body += "</tbody>\n</table>\n";
  return Page(Heading("Trivolant Point Standing"), body);
}

// Replaces folder/name in one step (ReplaceFile: through a link, owner and mode kept; the
// standings lock is held, so one temporary name serves). The pages are an extra beside the
// standings files: a page the folder does not take is told to the sysop and skipped, and the
// call goes on.
bool WritePage(const std::string& folder, const std::string& name, const std::string& html) {
  const std::string target = folder + (folder.back() == '/' ? "" : "/") + name;
  try {
    lintelkit::ReplaceFile(target, html, {.sync = false, .temporarySuffix = ".~tmp"});
    return true;
  } catch (const lintelkit::RuntimeError& error) {
    door.platform->TellSysop("web page " + name + " skipped: " + error.what());
    return false;
  }
}

}  // namespace

// Works on single bytes, since code page 437 has one byte per character, while the result may take
// several bytes for each. "A<B" becomes "A&lt;B". Both kinds of quote are replaced too, so the
// result also fits inside a quoted attribute.
std::string HtmlText(const std::string& cp437) {
  std::string out;
  // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and reach
  // the glyph lookup as wrong numbers.
  for (unsigned char c : cp437) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // 0x7F is left out of the plain range because it is a control character in Unicode, though
        // the PC has a glyph for it.
        if (c >= 0x20 && c < 0x7F)
          out += static_cast<char>(c);
        else
          lintelkit::AppendUtf8(out, lintelkit::Cp437Glyph(c));  // the PC's glyph, never a control
    }
  }
  return out;
}

bool WriteWebStandings() {
  const std::string folder = lintelkit::door.platform->Environment(kWebDirVariable);
  if (folder.empty()) return true;
  bool written = WritePage(folder, "pyramid.html", PyramidPage());
  if (PointsGame()) written = WritePage(folder, "scores.html", ScoresPage()) && written;
  return written;
}

}  // namespace trivolant

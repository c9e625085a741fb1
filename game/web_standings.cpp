// The web standings: self-contained HTML pages of the pyramid and the points table for the board's web site.
#include "game/web_standings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dropfiles/numbers.h"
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

// One style sheet inside each page: no file from elsewhere, readable from a phone's width up.
const char* const kStyle =
    "body{margin:0;padding:1em .5em;background:#000;color:#ccc;"
    "font-family:system-ui,-apple-system,'Segoe UI',sans-serif;line-height:1.3}"
    "h1{margin:0 0 .2em;text-align:center;color:#fff;font-size:1.6em}"
    "p.asof{margin:0 0 1em;text-align:center;color:#ee5;font-size:.9em}"
    "ol.pyramid{list-style:none;margin:0 auto;padding:0;max-width:64em}"
    "ol.pyramid>li{display:flex;flex-wrap:wrap;justify-content:center;gap:.3em;margin:0 0 .3em}"
    "div.place{flex:0 1 8.5em;min-width:6.5em;border:1px solid #888;border-radius:.3em;"
    "padding:.25em .3em;text-align:center;overflow-wrap:anywhere;background:#111}"
    "div.place b{display:block;font-size:.75em;color:#999;font-weight:normal}"
    "div.place span{font-weight:bold}"
    "div.empty span{color:#555}"
    "li.row1 span{color:#fff}li.row2 span{color:#f55}li.row3 span{color:#5ff}"
    "li.row4 span{color:#5f5}li.row5 span{color:#ff5}li.row6 span{color:#f5f}li.row7 span{color:#ccc}"
    "table{margin:0 auto;border-collapse:collapse;width:100%;max-width:40em}"
    "th,td{padding:.3em .5em;border-bottom:1px solid #333;text-align:left}"
    "th{color:#5ff}td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}"
    "td.name{color:#fff;overflow-wrap:anywhere}td.points{color:#55f;font-weight:bold}"
    "p.luck{text-align:center;color:#5f5;margin-top:1.2em}";

std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" + title + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n" + body +
         "</body>\n</html>\n";
}

std::string AsOf() {
  const lintelkit::Clock& clock = door.platform->clock();
  return "<p class=\"asof\">As of " + lintelkit::DateText(clock) + " at " + lintelkit::TimeText(clock) + "</p>\n";
}

bool EmptyPlace(const PlayerRecord& entry) {
  return entry.First == kEmptyName || lintelkit::TrimBlanks(entry.FullName).empty();
}

std::string PyramidPage(bool female) {
  const std::string title = female ? "Trivolette" : "Trivolant";
  std::string body = "<h1>" + title + " Pyramid</h1>\n" + AsOf() + "<ol class=\"pyramid\">\n";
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
  return Page(title + " Pyramid", body);
}

std::string ScoresPage(bool female) {
  const std::string title = female ? "Trivolette Point Standing" : "Trivolant Point Standing";
  std::string body = "<h1>" + title + "</h1>\n" + AsOf() +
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
  return Page(title, body);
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

std::string HtmlText(const std::string& cp437) {
  std::string out;
  for (unsigned char c : cp437) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (c >= 0x20 && c < 0x7F)
          out += static_cast<char>(c);
        else
          lintelkit::AppendUtf8(out, lintelkit::Cp437Glyph(c));  // the PC's glyph, never a control
    }
  }
  return out;
}

bool WriteWebStandings(bool female) {
  const std::string folder = lintelkit::door.platform->Environment(kWebDirVariable);
  if (folder.empty()) return true;
  bool written = WritePage(folder, "pyramid.html", PyramidPage(female));
  if (PointsGame()) written = WritePage(folder, "scores.html", ScoresPage(female)) && written;
  return written;
}

}  // namespace trivolant

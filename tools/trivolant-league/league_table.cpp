// The league rule, and the league's tables as bulletins and as a web page.
#include "tools/trivolant-league/league_table.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

#include "game/web_standings.h"

namespace league {

// Turns each board's own order of players into points that compare across boards, sorts all
// players into one ranking, and renders a finished league file as text lines or as one HTML page.
// RankLeague goes by the order of a packet's players, not by their place field, so that order must
// be best first. The two renderers keep the order they are given and calculate no ranks. They
// share small helpers that cut times at fixed positions, so made and asOf must already have the
// form yyyy-mm-ddThh:mm:ssZ.
LeagueTables RankLeague(std::vector<BoardPacket> boards) {
  // The boards table is filled from this same vector further down, so this sort is what puts it in
  // address order. The vector is a copy, and the caller's order stays as it was.
  std::sort(boards.begin(), boards.end(), [](const BoardPacket& a, const BoardPacket& b) { return a.board < b.board; });
  LeagueTables tables;
  for (const BoardPacket& board : boards) {
    const int n = static_cast<int>(board.players.size());
    for (int k = 0; k < n; ++k) {
      const PlayerRow& row = board.players[k];
      LeagueEntry entry;
      // With n = 3, k runs 0, 1, 2 and gives 3, 2, 1 points. Two players with the same place still
      // get different points.
      entry.leaguePoints = n - k;
      entry.board = board.board;
      entry.name = row.name;
      entry.place = row.place;
      // A row with 2 challenges and 3 losses counts as 0 defended, not -1.
      entry.defended = std::max(0, row.challenged - row.lost);
      entry.lost = row.lost;
      tables.players.push_back(entry);
    }
  }
  // Negating the first two lets one ascending comparison put more points and more defences first,
  // while fewer losses win as they stand. 10 points, 4 defended, 1 lost becomes (-10, -4, 1) and
  // sorts before (-10, -3, 0).
  auto strength = [](const LeagueEntry& e) { return std::make_tuple(-e.leaguePoints, -e.defended, e.lost); };
  std::stable_sort(tables.players.begin(), tables.players.end(), [&](const LeagueEntry& a, const LeagueEntry& b) {
    // Named copies are needed because std::tie binds references and cannot take the temporaries
    // that strength returns.
    const auto sa = strength(a), sb = strength(b);
    // Address and name only fix the order among equals. They stay out of strength so that they
    // cannot split a shared rank.
    return std::tie(sa, a.board, a.name) < std::tie(sb, b.board, b.name);
  });
  for (size_t i = 0; i < tables.players.size(); ++i) {
    LeagueEntry& entry = tables.players[i];
    // The entry before already has its final rank, so a tie copies it and anything else takes its
    // own position. Strengths A, B, B, C give ranks 1, 2, 2, 4.
    entry.rank = i > 0 && strength(tables.players[i - 1]) == strength(entry) ? tables.players[i - 1].rank
                                                                             : static_cast<int>(i + 1);
  }
  std::map<FtnAddress, std::string> best;
  // emplace leaves an existing key alone. As the players are already in rank order, the first one
  // met for a board is its best, so this must follow the sort.
  for (const LeagueEntry& entry : tables.players) best.emplace(entry.board, entry.name);
  for (const BoardPacket& board : boards) {
    LeagueBoard row;
    row.address = board.board;
    row.sequence = board.sequence;
    row.asOf = board.made;
    row.game = board.game;
    row.players = static_cast<int>(board.players.size());
    row.plays = board.plays;
    row.bbsName = board.bbsName;
    // A board without players has no key in the map and gets an empty name.
    row.bestPlayer = best.count(board.board) ? best[board.board] : "";
    tables.boards.push_back(row);
  }
  return tables;
}

namespace {

const std::string kEsc = "\x1b";

// The text cut or padded to width bytes.
std::string Column(const std::string& text, size_t width) {
  std::string cell = text.substr(0, width);
  // Pads a short text with blanks; a longer one was cut above. Width is in bytes, which matches
  // screen columns for single-byte text such as code page 437.
  cell.resize(width, ' ');
  return cell;
}

// Unlike Column this does not cut: a number wider than its column pushes the line out rather than
// lose digits.
std::string Right(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A text of 20 bytes gets 30 blanks before it, one of 80 or more gets none. Colour sequences are
// joined outside this call, so they do not count.
std::string Centred(const std::string& text) {
  const size_t blanks = text.size() < 80 ? (80 - text.size()) / 2 : 0;
  return std::string(blanks, ' ') + text;
}

// "2026-12-24T10:00:00Z" as "2026-12-24 10:00 UTC", or its date alone.
std::string WhenText(const std::string& moment) { return moment.substr(0, 10) + " " + moment.substr(11, 5) + " UTC"; }
std::string DateOf(const std::string& moment) { return moment.substr(0, 10); }

// Falls back to the address both for a board without a name and for one the boards table does not
// list.
std::string BoardName(const LeagueFile& league, const FtnAddress& address) {
  for (const LeagueBoard& board : league.boards)
    if (board.address == address) return board.bbsName.empty() ? AddressText(address) : board.bbsName;
  return AddressText(address);
}

}  // namespace

std::vector<std::string> LeagueBulletin(const LeagueFile& league, bool ansi) {
  // Gives an empty text for the plain bulletin, so the same lines build both forms. Cells are
  // padded before colours are joined to them, which keeps the columns aligned.
  auto colour = [&](const char* sequence) { return ansi ? kEsc + "[" + sequence + "m" : std::string(); };
  std::vector<std::string> lines;
  // The black background is set before the screen is cleared, as many terminals fill a cleared
  // screen with the current background.
  if (ansi) lines.push_back(kEsc + "[40m" + kEsc + "[2J");
  lines.push_back(colour("0;1;37") + Centred(league.league));
  lines.push_back(colour("0;1;33") + Centred("Standings of " + WhenText(league.made)));
  lines.push_back("");
  // These widths and blanks add up to 79 columns and must match those of the rows below.
  lines.push_back(colour("0;1;36") + " " + Column("Board", 22) + " " + Column("Address", 13) + " " + Right("Players", 7) +
                  " " + Right("Plays", 6) + " " + Column("Best player", 15) + " " + Column("As of", 10));
  for (const LeagueBoard& b : league.boards)
    lines.push_back(colour("0;1;37") + " " + Column(b.bbsName.empty() ? "-" : b.bbsName, 22) + " " +
                    colour("0;37") + Column(AddressText(b.address), 13) + " " + colour("0;1;34") +
                    Right(std::to_string(b.players), 7) + " " + Right(std::to_string(b.plays), 6) + " " +
                    colour("0;1;32") + Column(b.bestPlayer.empty() ? "-" : b.bestPlayer, 15) + " " +
                    colour("0;37") + DateOf(b.asOf));
  lines.push_back("");
  // This heading takes 76 columns, and its widths must likewise change together with the rows
  // below.
  lines.push_back(colour("0;1;36") + " " + Right("Rank", 4) + "  " + Column("Player", 30) + "  " + Column("Board", 22) +
                  "  " + Right("Place", 5) + "  " + Right("Points", 6));
  // With 130 players, 100 are listed and the line after the loop tells of 30 more.
  const size_t shown = std::min(league.players.size(), kBulletinPlayers);
  for (size_t i = 0; i < shown; ++i) {
    const LeagueEntry& e = league.players[i];
    lines.push_back(colour("0;1;33") + " " + Right(std::to_string(e.rank), 4) + "  " + colour("0;1;37") +
                    Column(e.name, 30) + "  " + colour("0;37") + Column(BoardName(league, e.board), 22) + "  " +
                    Right(std::to_string(e.place), 5) + "  " + colour("0;1;34") +
                    Right(std::to_string(e.leaguePoints), 6));
  }
  if (league.players.size() > shown)
    lines.push_back(colour("0;37") + " ... and " + std::to_string(league.players.size() - shown) + " more players");
  if (league.players.empty()) lines.push_back(colour("0;37") + " Nobody has played in the league yet.");
  lines.push_back("");
  // The closing sequence returns to plain grey, so that the green does not run on into whatever is
  // shown next.
  lines.push_back(colour("0;1;32") + Centred("League points: one for every player of your own board you stand at or above") +
                  colour("0;37"));
  return lines;
}

namespace {

using trivolant::HtmlText;  // the web standings' escaping: code page 437 to HTML text

// Placed inside the page itself, so the page needs no style file beside it.
const char* const kStyle =
    "*{box-sizing:border-box}"
    "body{margin:0;padding:1em .5em;background:#000;color:#ccc;"
    "font-family:system-ui,-apple-system,'Segoe UI',sans-serif;line-height:1.3}"
    "h1{margin:0 0 .2em;text-align:center;color:#fff;font-size:1.6em;overflow-wrap:anywhere}"
    "h2{margin:1.2em auto .4em;max-width:48em;color:#5ff;font-size:1.1em}"
    "p.asof{margin:0 0 1em;text-align:center;color:#ee5;font-size:.9em}"
    "table{margin:0 auto;border-collapse:collapse;width:100%;max-width:48em}"
    "th,td{padding:.3em .5em;border-bottom:1px solid #333;text-align:left;overflow-wrap:anywhere}"
    "th{color:#5ff}td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}"
    "td.name{color:#fff}td.points{color:#55f;font-weight:bold}"
    "p.rule{text-align:center;color:#5f5;margin-top:1.2em}";

}  // namespace

std::string LeaguePage(const LeagueFile& league) {
  // Escaped once here, then used for both the title element and the heading.
  const std::string title = HtmlText(league.league);
  std::string body = "<p class=\"asof\">Standings of <time datetime=\"" + league.made +
                     "\">" + WhenText(league.made) + "</time></p>\n";
  body += "<h2>Boards</h2>\n<table class=\"boards\">\n<thead><tr><th>Board</th><th>Address</th>"
          "<th class=\"n\">Players</th><th class=\"n\">Plays</th><th>Best player</th><th>As of</th></tr></thead>\n<tbody>\n";
  for (const LeagueBoard& b : league.boards)
    body += "<tr><td class=\"name\">" + HtmlText(b.bbsName) + "</td><td>" + AddressText(b.address) + "</td><td class=\"n\">" +
            std::to_string(b.players) + "</td><td class=\"n\">" + std::to_string(b.plays) + "</td><td>" +
            HtmlText(b.bestPlayer) + "</td><td><time datetime=\"" + b.asOf + "\">" + DateOf(b.asOf) + "</time></td></tr>\n";
  body += "</tbody>\n</table>\n";
  body += "<h2>Players</h2>\n<table class=\"players\">\n<thead><tr><th class=\"n\">#</th><th>Player</th><th>Board</th>"
          "<th class=\"n\">Place</th><th class=\"n\">Points</th></tr></thead>\n<tbody>\n";
  for (const LeagueEntry& e : league.players)
    body += "<tr><td class=\"n\">" + std::to_string(e.rank) + "</td><td class=\"name\">" + HtmlText(e.name) + "</td><td>" +
            HtmlText(BoardName(league, e.board)) + "</td><td class=\"n\">" + std::to_string(e.place) +
            "</td><td class=\"n points\">" + std::to_string(e.leaguePoints) + "</td></tr>\n";
  body += "</tbody>\n</table>\n<p class=\"rule\">League points: one for every player of your own board you stand at or "
          "above.</p>\n";
  // The page declares UTF-8 although names are held in code page 437, so every name has to pass
  // through HtmlText before it is joined in.
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" + title +
         "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>" + title + "</h1>\n" + body +
         "</body>\n</html>\n";
}

}  // namespace league

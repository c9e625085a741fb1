// The league rule and the league's two tables (players of all boards, and boards), made into
// the bulletins league.txt and league.ans and the web page league.html.
//
// The rule: a player's league points are the number of players of his own board whom he
// stands at or above in that board's own standings (himself included): the best of a board of
// n players gets n, the next n-1, the last 1. Only players who have played at least once
// count. A pyramid board orders them by place, a points board by points, each as its game
// does; so neither kind of game is worth more than the other, and a board's settings (stakes,
// deductions) change nothing. Equal league points are decided by the challenges the players
// withstood (more first), then by the challenges they lost (fewer first); players equal in all
// three share a rank, and stand in the order of board address and name.
#pragma once

#include <string>
#include <vector>

#include "tools/trivolant-league/league_packet.h"

namespace league {

inline constexpr size_t kBulletinPlayers = 100;  // players the bulletins list (the page lists all)

struct LeagueTables {
  std::vector<LeagueBoard> boards;    // by address
  std::vector<LeagueEntry> players;   // by rank
};

// The league made from the last packet of every board (one a board).
LeagueTables RankLeague(std::vector<BoardPacket> boards);

// The bulletins (lines without their ends) and the page, from a league file as received.
std::vector<std::string> LeagueBulletin(const LeagueFile& league, bool ansi);
std::string LeaguePage(const LeagueFile& league);

}  // namespace league

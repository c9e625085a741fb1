// A board's own standings as the league counts them, read from the game's files under the door's locks.
#pragma once

#include <string>

#include "tools/trivolant-league/league_packet.h"

namespace league {

// What the game's configuration and player file say, in the board's order (players who have
// played at least once). The configuration is read as the door reads it; relative names in it
// are the play directory's, which is the configuration's own directory. The player file is
// read in one go under the door's shared lock (an update a killed door left is settled first),
// so a run while callers play sees either the records before a play or after it.
struct BoardStandings {
  std::string bbsName;               // line 2 of the configuration
  GameKind game = GameKind::Pyramid;
  int64_t plays = 0;                 // challenges played: the players' times challenged added up
  std::vector<PlayerRow> players;    // best first, at most kMaximumPlayers
};
// Throws LeagueFailure.
BoardStandings ReadBoardStandings(const std::string& gameConfiguration);

// The players of a player file's bytes in the board's order (the rule's input): pyramid places
// (ties by record number), or points as the game ranks them; those who never played left out.
std::vector<PlayerRow> OrderPlayers(const std::string& playerFileBytes, GameKind game);

}  // namespace league

// The three things a board does in a league: send its packet, receive the league file, and
// (the hub) merge the members' packets into the league.
#pragma once

#include <functional>
#include <string>

#include "tools/trivolant-league/league_config.h"

namespace league {

// Where a run's lines go: Info (what was done) to standard output; Notice (an older packet
// let alone), Warning and Error to standard error and the system log.
enum class Level { Info, Notice, Warning, Error };
using Report = std::function<void(Level level, const std::string& where, const std::string& text)>;

// What a run needs from outside besides the section: the time, and the web folder.
struct RunContext {
  Report report;
  std::string now;          // UTC, yyyy-mm-ddThh:mm:ssZ
  int64_t nowSeconds = 0;   // the same as seconds since 1970 (a floor for sequence numbers)
  std::string webFolder;    // TRIVOLANT_WEB_DIR, empty: no page
  int busyWaitSeconds = 60;
};

// Each returns the exit status: 0 done, 1 something was refused or failed (and reported).
// Failures of the run itself throw LeagueFailure.
int SendPacket(const LeagueConfig& config, const RunContext& run);
int ReceiveLeague(const LeagueConfig& config, const RunContext& run);
int MergeLeague(const LeagueConfig& config, const RunContext& run);

// File names: a board's packet and the league file for a member.
std::string PacketFileName(const FtnAddress& board, uint64_t sequence);
std::string LeagueFileName(const FtnAddress& member, uint64_t round);
// Whether an inbound name is a packet's (*.tlp) or a league file's (*.tll), with the
// ".N" the mailer adds to a name that was there already, in any letter case.
bool IsPacketName(const std::string& name);
bool IsLeagueFileName(const std::string& name);

}  // namespace league

// The league section of a board: its own file (league.cfg beside the game's configuration), read and checked.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/trivolant-league/ftn_address.h"

namespace league {

// A fault of the league section, with the file and line it stands on (0: the file as a whole).
struct ConfigError : std::runtime_error {
  ConfigError(std::string file, int line, const std::string& message)
      : std::runtime_error(message), path(std::move(file)), lineNumber(line) {}
  std::string path;
  int lineNumber;
};

// One member board as the hub knows it.
struct Member {
  FtnAddress address;
  std::string key;  // the board's signing key: a secret, never shown
  int line = 0;     // where the section names it
};

inline constexpr size_t kMinimumKeyLength = 16;
inline constexpr size_t kMaximumKeyLength = 128;
inline constexpr size_t kMaximumLeagueName = 60;
inline constexpr size_t kMaximumMembers = 200;

// The league section. Paths are absolute: a relative one is taken from the section's directory.
struct LeagueConfig {
  std::string path;                   // the section's own file
  std::string directory;              // the directory it stands in
  std::string league;                 // the league's name, the same on every board of it
  FtnAddress address;                 // this board's address
  FtnAddress hub;                     // the hub's address (the hub: its own)
  std::string outbound;               // the mailer's outbound for the default zone
  int defaultZone = 0;                // the zone of that outbound (default: this board's zone)
  std::string inbound;                // where the mailer puts files from password-protected sessions
  std::string files;                  // the league's own files: state, packets to send, refused ones
  std::string bulletins;              // where league.txt and league.ans go (default: the section's directory)
  std::string game;                   // the game's configuration file; empty: this board plays no game
  Flavour flavour = Flavour::Normal;  // how the attaches are sent (default normal; the hub's hold)
  std::string key;                    // a member's signing key, shared with the hub: a secret
  std::vector<Member> members;        // the hub's members

  bool IsHub() const { return !members.empty(); }
  const Member* FindMember(const FtnAddress& board) const;
};

// Reads and checks a league section; throws ConfigError.
LeagueConfig ReadLeagueConfig(const std::string& path);
// The same from the section's text (path names it in messages and gives the directory).
LeagueConfig ParseLeagueConfig(const std::string& path, const std::string& text);

// Whether others than the owner and the group may read the file (the keys would be theirs).
bool ReadableByOthers(const std::string& path);

}  // namespace league

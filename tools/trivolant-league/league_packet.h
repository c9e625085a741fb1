// The two files a league sends: a board's standings packet (member to hub) and the league file
// (hub to each member). Both are data only: versioned text of bounded size, fixed fields, every
// text stripped of control bytes, a SHA-256 checksum against tearing and an HMAC-SHA-256
// signature with the member board's key against forgery.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/trivolant-league/ftn_address.h"

namespace league {

inline constexpr int kPacketVersion = 1;
inline constexpr size_t kMaximumPacketBytes = 256 * 1024;        // a board's packet
inline constexpr size_t kMaximumLeagueFileBytes = 8 * 1024 * 1024;  // the league file
inline constexpr size_t kMaximumPlayers = 1000;                  // players of one board in a packet
inline constexpr size_t kMaximumLeaguePlayers = 20000;           // players in the league file
inline constexpr size_t kMaximumNameLength = 30;                 // a player's name, as the player file holds it
inline constexpr size_t kMaximumBoardName = 60;                  // the board's name

enum class GameKind { Pyramid, Points };

// One player of a board, as the board ranks him.
struct PlayerRow {
  int place = 0;               // pyramid place, or rank by points, on his board
  std::string name;            // as the board's player file holds it, trailing blanks off
  int challenged = 0;          // times challenged
  int lost = 0;                // times lost when challenged
  int32_t points = 0;          // points (points game)
  std::string lastPlayed;      // yymmdd
  bool operator==(const PlayerRow&) const = default;
};

// A board's standings packet: its players in its own order (best first).
struct BoardPacket {
  std::string league;              // the league's name
  FtnAddress board;                // the sending board
  uint64_t sequence = 0;           // grows with every packet the board sends
  std::string made;                // when it was made, UTC, yyyy-mm-ddThh:mm:ssZ
  std::string bbsName;             // the board's name
  GameKind game = GameKind::Pyramid;
  int64_t plays = 0;               // challenges played on the board (all its players)
  std::vector<PlayerRow> players;  // at most kMaximumPlayers, in the board's order
  bool operator==(const BoardPacket&) const = default;
};

// One board in the league file.
struct LeagueBoard {
  FtnAddress address;
  uint64_t sequence = 0;       // of the packet its rows come from
  std::string asOf;            // when that packet was made (a board that missed rounds keeps its date)
  GameKind game = GameKind::Pyramid;
  int players = 0;
  int64_t plays = 0;
  std::string bbsName;
  std::string bestPlayer;      // its best player in the league ("" when it has none)
  bool operator==(const LeagueBoard&) const = default;
};

// One player in the league's ranking.
struct LeagueEntry {
  int rank = 0;                // 1 = best; equal entries share a rank
  int leaguePoints = 0;        // by the league rule (league_table.h)
  FtnAddress board;
  std::string name;
  int place = 0;               // his place or rank on his board
  int defended = 0;            // challenges he withstood
  int lost = 0;                // challenges he lost
  bool operator==(const LeagueEntry&) const = default;
};

// The league file as the hub sends it to one member.
struct LeagueFile {
  std::string league;
  FtnAddress hub;
  FtnAddress recipient;        // the member it is signed for
  uint64_t round = 0;          // grows with every merge
  std::string made;
  std::vector<LeagueBoard> boards;    // by address
  std::vector<LeagueEntry> players;   // by rank
  bool operator==(const LeagueFile&) const = default;
};

// A text as it may stand in a packet: control bytes made blanks, blanks at both ends dropped,
// cut to at most limit bytes. Code page 437 bytes above 127 pass as they are.
std::string PacketText(std::string_view text, size_t limit);

// The file's bytes, signed with key.
std::string EncodeBoardPacket(const BoardPacket& packet, std::string_view key);
std::string EncodeLeagueFile(const LeagueFile& file, std::string_view key);

// Why a file was refused.
enum class Refusal {
  None,
  Torn,         // incomplete or damaged: the checksum does not match, or no end
  Malformed,    // not this format, or a field out of its bounds
  Version,      // a version this program does not know
  Unsigned,     // the signature does not match the key of the board it names (tampered or forged)
  NotMember,    // names a board that is no member of the league (hub), or is not for this board
  OtherLeague,  // of another league, or from another hub
};
const char* RefusalText(Refusal refusal);

// What decoding found. The signature is checked by Verify* against the key of the board the
// file names, which the caller looks up from the decoded address.
template <typename T>
struct Decoded {
  Refusal refusal = Refusal::None;
  std::string detail;        // what exactly was wrong, for the log (never a key)
  T value;
  std::string body;          // the signed bytes
  std::string signature;     // the signature's hexadecimal text
};

Decoded<BoardPacket> DecodeBoardPacket(std::string_view bytes);
Decoded<LeagueFile> DecodeLeagueFile(std::string_view bytes);
// Whether the decoded file's signature is key's.
bool SignatureMatches(std::string_view body, std::string_view signature, std::string_view key);

}  // namespace league

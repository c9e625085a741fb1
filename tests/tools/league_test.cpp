// The league tool's parts: SHA-256 and HMAC against the published vectors, addresses and the
// outbound's names, the packets' codec and its refusals, the league rule, the section's syntax,
// file attaches in the outbound, and merge and receive on scratch directories.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/trivolant-league/board_standings.h"
#include "tools/trivolant-league/ftn_address.h"
#include "tools/trivolant-league/league_commands.h"
#include "tools/trivolant-league/league_config.h"
#include "tools/trivolant-league/league_error.h"
#include "tools/trivolant-league/league_packet.h"
#include "tools/trivolant-league/league_table.h"
#include "tools/trivolant-league/outbound_attach.h"
#include "tools/trivolant-league/sha256.h"

namespace league {
namespace {

namespace fs = std::filesystem;

// Exercises the league tool from its hashing up to whole merge and receive runs. The early tests
// work on values in memory: digests, addresses, signed packets, ranking, player records and
// configuration text. The later ones use fixtures that give each test a temporary directory, where
// files are put into an inbound, a run is made, and the outbound, state and bulletins are read
// back. Helpers build re-signed packets and raw player records, so that a case can be wrong in one
// chosen way. Within the merge and receive tests order matters, since a second run relies on the
// state left by the first.
std::string Unhex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

TEST(LeagueSha256, MatchesTheFipsVectorsWholeAndInPieces) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const std::vector<Case> cases = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // Twenty characters are enough to tell the cases apart and keep the million-letter message out
    // of the output.
    SCOPED_TRACE(c.message.substr(0, 20));
    EXPECT_EQ(HexText(Sha256Of(c.message)), c.digest);
    // Fed in uneven pieces across the 64-byte blocks.
    Sha256 pieces;
    // The piece lengths run 1, 14, 27, 40 and on to 105, then 21, so that cuts fall at many
    // positions inside a block. The empty message gets no Update at all, which checks Finish on a
    // fresh object.
    for (size_t at = 0, step = 1; at < c.message.size(); at += step, step = step % 97 + 13)
      pieces.Update(std::string_view(c.message).substr(at, step));
    EXPECT_EQ(HexText(pieces.Finish()), c.digest);
  }
}

// The cases cover keys shorter than the 64-byte block and keys of 131 bytes, which HMAC hashes
// before use; the last also has data longer than a block.
TEST(LeagueHmac, MatchesTheRfc4231Vectors) {
  struct Case {
    std::string key, data;
    const char* mac;
  };
  const std::vector<Case> cases = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {Unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const Case& c : cases) EXPECT_EQ(HexText(HmacSha256(c.key, c.data)), c.mac) << c.data.substr(0, 20);
  EXPECT_TRUE(SameInConstantTime("abc", "abc"));
  EXPECT_FALSE(SameInConstantTime("abc", "abd"));
  // Texts of different length compare as unequal, even when one begins the other.
  EXPECT_FALSE(SameInConstantTime("abc", "ab"));
}

TEST(LeagueAddress, ParsesFtnAddressesAndNamesTheirOutboundFiles) {
  struct Case {
    const char* text;
    bool valid;
    const char* shown;
    const char* directory;  // for the outbound /ob of zone 2
    const char* stem;
  };
  // The stem is net and node as four hex digits each: 250 is 00fa and 10 is 000a. A zone other
  // than the outbound's own adds three hex digits to the directory, so 4095 gives .fff. A point
  // moves into a directory named after its node, with the point number as the stem. Point 0 equals
  // no point, and the domain after @ is dropped.
  const std::vector<Case> cases = {
      {"2:250/10", true, "2:250/10", "/ob", "00fa000a"},
      {"2:250/10.0", true, "2:250/10", "/ob", "00fa000a"},
      {"2:5020/1042.7", true, "2:5020/1042.7", "/ob/139c0412.pnt", "00000007"},
      {"1:261/38@fidonet", true, "1:261/38", "/ob.001", "01050026"},
      {"4095:65535/65535", true, "4095:65535/65535", "/ob.fff", "ffffffff"},
      {"250/10", false, "", "", ""},
      {"2:250", false, "", "", ""},
      {"0:1/1", false, "", "", ""},
      {"2:65536/1", false, "", "", ""},
      {"2:250/10.", false, "", "", ""},
      {"2:250/10 ", false, "", "", ""},
      {"2:250/10@", false, "", "", ""},
      {"2:250/../10", false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto address = ParseFtnAddress(c.text);
    // Must stop the test on a mismatch, because the address is dereferenced below.
    ASSERT_EQ(address.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(AddressText(*address), c.shown);
    // The slash at the end of the outbound's name does not show up in the directory expected.
    const OutboundNames names = OutboundFor("/ob/", 2, *address);
    EXPECT_EQ(names.directory, c.directory);
    EXPECT_EQ(names.stem, c.stem);
  }
  const OutboundNames hub = OutboundFor("/var/spool/ftn/outb", 2, *ParseFtnAddress("2:250/1"));
  EXPECT_EQ(hub.FlowFile(Flavour::Normal), "/var/spool/ftn/outb/00fa0001.flo");
  EXPECT_EQ(hub.FlowFile(Flavour::Hold), "/var/spool/ftn/outb/00fa0001.hlo");
  EXPECT_EQ(hub.FlowFile(Flavour::Crash), "/var/spool/ftn/outb/00fa0001.clo");
  // The busy flag takes no flavour: one flag covers the three flow files of the node.
  EXPECT_EQ(hub.BusyFlag(), "/var/spool/ftn/outb/00fa0001.bsy");
}

// The base for most packet tests. Some of them search its encoded text for "JANE DOE", "players 2"
// or the fields 5 and 1, so a change here has to be followed there.
BoardPacket SamplePacket() {
  BoardPacket p;
  p.league = "Lakeside League";
  p.board = *ParseFtnAddress("2:250/10");
  p.sequence = 7;
  p.made = "2026-12-24T10:00:00Z";
  p.bbsName = "Lakeside BBS";
  p.game = GameKind::Pyramid;
  p.plays = 12;
  p.players = {{1, "JANE DOE", 5, 1, 0, "261224"}, {2, "JOHN SMITH", 3, 2, 0, "261223"}};
  return p;
}

// Both keys are longer than the 16 characters the configuration asks for, and they differ, so a
// signature by one cannot pass for the other.
constexpr const char* kKeyA = "key-of-board-a-0123456789";
constexpr const char* kKeyB = "key-of-board-b-9876543210";

// The packet's body re-signed after a change, as a forger with the key would (or without it).
std::string Resigned(std::string body, const std::string& key) {
  // Both digests are taken over the body alone; the signature does not cover the checksum line.
  return body + "sha256 " + HexText(Sha256Of(body)) + "\nhmac-sha256 " + HexText(HmacSha256(key, body)) + "\n";
}
// Finds the signature line from the end, then searches backwards from its start for the checksum
// line. The "sha256 " inside "hmac-sha256 " begins after that start, so it is not mistaken for the
// checksum.
std::string BodyOf(const std::string& bytes) { return bytes.substr(0, bytes.rfind("sha256 ", bytes.rfind("hmac-sha256"))); }

TEST(LeaguePacket, RoundTripsAndVerifiesWithTheBoardsKeyOnly) {
  const BoardPacket p = SamplePacket();
  const std::string bytes = EncodeBoardPacket(p, kKeyA);
  // Decoding takes no key: it checks form and checksum and hands back body and signature, and
  // whose key signed them is a question of its own.
  const auto decoded = DecodeBoardPacket(bytes);
  ASSERT_EQ(decoded.refusal, Refusal::None) << decoded.detail;
  EXPECT_EQ(decoded.value, p);
  EXPECT_TRUE(SignatureMatches(decoded.body, decoded.signature, kKeyA));
  EXPECT_FALSE(SignatureMatches(decoded.body, decoded.signature, kKeyB));
  EXPECT_EQ(bytes.find(kKeyA), std::string::npos);  // the key never travels
  // rfind with position 0 can match only at the start, so this asserts a prefix.
  EXPECT_EQ(bytes.rfind("trivolant-league-packet 1\nleague Lakeside League\nboard 2:250/10\nsequence 7\n", 0), 0u);
}

TEST(LeaguePacket, RefusesTornTamperedForeignAndOutOfBoundsFiles) {
  const std::string good = EncodeBoardPacket(SamplePacket(), kKeyA);
  const std::string body = BodyOf(good);
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string changed = body;
    // The text to replace must occur in the body, since replace throws on a position that was not
    // found; just the first occurrence changes.
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  std::string players = "players 1001\n";
  // The rows are well formed and as many as the header says, so it is their number that gets the
  // packet refused.
  for (int i = 1; i <= 1001; ++i) players += "player " + std::to_string(i) + "\tP" + std::to_string(i) + "\t0\t0\t0\t261224\n";
  struct Case {
    const char* what;
    std::string bytes;
    Refusal refusal;  // from decoding
    bool signedByA;   // when decoded: whether A's key signed it
  };
  // The checksum line is 72 characters: 7 for its label, 64 hex digits and a line end. Skipping
  // body.size() + 72 therefore leaves the signature line alone, with no checksum before it. Cases
  // of bad content are signed again with A's key, so that the checksum does not refuse them first.
  const std::vector<Case> cases = {
      {"whole", good, Refusal::None, true},
      {"cut short", good.substr(0, good.size() / 2), Refusal::Torn, false},
      {"cut in the signature", good.substr(0, good.size() - 10), Refusal::Torn, false},
      {"a byte changed, checksum left", replaced("JANE DOE", "JANE DOF") + good.substr(body.size()), Refusal::Torn, false},
      {"changed and checksummed without the key", replaced("\t5\t1\t", "\t9\t0\t") + good.substr(body.size() + 72),
       Refusal::Torn, false},
      {"changed and re-signed with another key", Resigned(replaced("\t5\t1\t", "\t9\t0\t"), kKeyB), Refusal::None, false},
      {"B's rows claiming to be A's", Resigned(replaced("board 2:250/10", "board 2:250/10"), kKeyB), Refusal::None, false},
      {"a newer version", "trivolant-league-packet 2\n" + good.substr(good.find('\n') + 1), Refusal::Version, false},
      {"no packet at all", "PK\x03\x04 an archive", Refusal::Malformed, false},
      {"an unknown line", Resigned(body + "exec rm -rf /\n", kKeyA), Refusal::Malformed, false},
      {"a place of 0", Resigned(replaced("player 1\t", "player 0\t"), kKeyA), Refusal::Malformed, false},
      {"a count that does not match", Resigned(replaced("players 2", "players 3"), kKeyA), Refusal::Malformed, false},
      {"too many players", Resigned(body.substr(0, body.find("players 2")) + players, kKeyA), Refusal::Malformed, false},
      {"a name too long", Resigned(replaced("JANE DOE", std::string(31, 'J')), kKeyA), Refusal::Malformed, false},
      {"too large", good + std::string(kMaximumPacketBytes, 'x'), Refusal::Malformed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto decoded = DecodeBoardPacket(c.bytes);
    EXPECT_EQ(decoded.refusal, c.refusal) << decoded.detail;
    // A refused packet has no signature to judge, so signedByA is not looked at for those rows.
    if (decoded.refusal == Refusal::None) {
      EXPECT_EQ(SignatureMatches(decoded.body, decoded.signature, kKeyA), c.signedByA);
    }
  }
}

TEST(LeaguePacket, NamesArriveWithoutControlBytes) {
  BoardPacket p = SamplePacket();
  // The escape and the tab each become a blank, and the bell at the end leaves nothing behind. The
  // tab matters most, as it separates the fields of a player's line.
  p.players[0].name = "JANE\x1b[2J\tDOE\x07";
  p.bbsName = "Lake\rside\nBBS";
  const auto decoded = DecodeBoardPacket(EncodeBoardPacket(p, kKeyA));
  ASSERT_EQ(decoded.refusal, Refusal::None) << decoded.detail;
  EXPECT_EQ(decoded.value.players[0].name, "JANE [2J DOE");
  EXPECT_EQ(decoded.value.bbsName, "Lake side BBS");
  // A control byte a forger puts into a signed packet is made a blank as well.
  std::string body = BodyOf(EncodeBoardPacket(SamplePacket(), kKeyA));
  // The literal is split because the D would otherwise be read as another hex digit of the escape.
  // The change is made after encoding, so the cleaning seen here is the decoder's.
  body.replace(body.find("JANE DOE"), 8, "JANE\x1b" "DOE");
  const auto forged = DecodeBoardPacket(Resigned(body, kKeyA));
  ASSERT_EQ(forged.refusal, Refusal::None) << forged.detail;
  EXPECT_EQ(forged.value.players[0].name, "JANE DOE");
}

TEST(LeagueFileCodec, RoundTripsForItsMember) {
  LeagueFile f;
  f.league = "Lakeside League";
  f.hub = *ParseFtnAddress("2:250/1");
  f.recipient = *ParseFtnAddress("2:250/10");
  f.round = 3;
  f.made = "2026-12-24T11:00:00Z";
  // Ranking a single packet fills both tables with consistent rows for the round trip.
  const LeagueTables tables = RankLeague({SamplePacket()});
  f.boards = tables.boards;
  f.players = tables.players;
  const auto decoded = DecodeLeagueFile(EncodeLeagueFile(f, kKeyA));
  ASSERT_EQ(decoded.refusal, Refusal::None) << decoded.detail;
  EXPECT_EQ(decoded.value, f);
  EXPECT_TRUE(SignatureMatches(decoded.body, decoded.signature, kKeyA));
  EXPECT_FALSE(SignatureMatches(decoded.body, decoded.signature, kKeyB));
  // A correctly signed packet of the other kind is refused for its form, so the two kinds of file
  // cannot stand in for each other.
  EXPECT_EQ(DecodeLeagueFile(EncodeBoardPacket(SamplePacket(), kKeyA)).refusal, Refusal::Malformed);
}

TEST(LeagueRule, CountsThePlayersEachStandsAboveOnHisOwnBoard) {
  BoardPacket pyramid = SamplePacket();  // 2:250/10: three players by place
  // League points go by order on the board, not by the place number: with places 1, 3 and 4 the
  // three players get 3, 2 and 1.
  pyramid.players = {{1, "ANN", 4, 0, 0, "261224"}, {3, "BOB", 2, 1, 0, "261224"}, {4, "CY", 0, 0, 0, "261220"}};
  BoardPacket points = SamplePacket();  // 2:250/20: two players by points, and big numbers
  points.board = *ParseFtnAddress("2:250/20");
  points.game = GameKind::Points;
  points.bbsName = "Points BBS";
  points.plays = 40;
  points.players = {{1, "DORA", 6, 1, 90000, "261224"}, {2, "ED", 1, 0, 2500, "261224"}};
  BoardPacket empty = SamplePacket();  // 2:250/5: nobody has played yet
  empty.board = *ParseFtnAddress("2:250/5");
  empty.players = {};
  // The boards are handed over out of address order on purpose, since the result is expected in
  // order.
  const LeagueTables t = RankLeague({points, pyramid, empty});

  struct Expected {
    int rank, leaguePoints;
    const char* name;
  };
  // ANN 3 (the best of three); DORA 2 with 5 withstood; BOB 2 with 1; ED 1 with 1 withstood;
  // CY 1 with none. 90,000 points weigh no more than a place.
  const std::vector<Expected> expected = {{1, 3, "ANN"}, {2, 2, "DORA"}, {3, 2, "BOB"}, {4, 1, "ED"}, {5, 1, "CY"}};
  // Stops the test before the loop would index past a shorter result.
  ASSERT_EQ(t.players.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(t.players[i].name, expected[i].name);
    EXPECT_EQ(t.players[i].rank, expected[i].rank) << expected[i].name;
    EXPECT_EQ(t.players[i].leaguePoints, expected[i].leaguePoints) << expected[i].name;
  }
  ASSERT_EQ(t.boards.size(), 3u);  // by address
  EXPECT_EQ(AddressText(t.boards[0].address), "2:250/5");
  // A board without players still has its row, with an empty best player.
  EXPECT_EQ(t.boards[0].bestPlayer, "");
  EXPECT_EQ(t.boards[1].bestPlayer, "ANN");
  EXPECT_EQ(t.boards[1].players, 3);
  EXPECT_EQ(t.boards[2].bestPlayer, "DORA");
  EXPECT_EQ(t.boards[2].plays, 40);
  EXPECT_EQ(t.boards[2].asOf, "2026-12-24T10:00:00Z");

  // Players equal in all three share a rank, in the order of board and name.
  BoardPacket other = pyramid;
  other.board = *ParseFtnAddress("1:1/1");
  // The places here run 1, 2, 3 and on the other board 1, 3, 4, yet the players tie pair by pair,
  // so gaps in the places cost nothing.
  other.players = {{1, "ZED", 4, 0, 0, "261224"}, {2, "X", 2, 1, 0, "261224"}, {3, "Y", 0, 0, 0, "261224"}};
  const LeagueTables tied = RankLeague({pyramid, other});
  // ZED comes before ANN because 1:1/1 sorts before 2:250/10.
  EXPECT_EQ(tied.players[0].name, "ZED");
  EXPECT_EQ(tied.players[1].name, "ANN");
  EXPECT_EQ(tied.players[0].rank, 1);
  EXPECT_EQ(tied.players[1].rank, 1);
  // Two players share rank 1, so rank 2 is skipped.
  EXPECT_EQ(tied.players[2].rank, 3);
}

// Builds one 81-byte player record at the fixed offsets used below. The first word of the name
// goes to offset 2 and the whole name to offset 32. The caller keeps them within 15 and 30
// characters, and gives exactly six for the date: another length would shift the fields after it.
std::string Record(int id, const std::string& name, int place, int challenged, int lost, int points,
                   const std::string& played) {
  // Starting from blanks pads the text fields that the name does not fill.
  std::string r(81, ' ');
  auto put16 = [&](size_t at, int v) {
    // Low byte first; the masks also make negative values come out as two's complement.
    r[at] = static_cast<char>(v & 255);
    r[at + 1] = static_cast<char>((v >> 8) & 255);
  };
  put16(0, id);
  const std::string first = name.substr(0, name.find(' '));
  r.replace(2, first.size(), first);
  r.replace(32, name.size(), name);
  r.replace(62, 6, played);
  put16(68, place);
  put16(70, challenged);
  put16(72, lost);
  put16(74, 0);
  // The cast to unsigned makes the shifts well defined for negative points; the four bytes go in
  // low byte first.
  for (int i = 0; i < 4; ++i) r[76 + i] = static_cast<char>((static_cast<uint32_t>(points) >> (8 * i)) & 255);
  r[80] = 'M';
  return r;
}

// A slot that nobody holds: the name fields filled with X, no place and a date of zeros. The
// league tests put it after the real players.
std::string Unused(int id) {
  std::string r = Record(id, "XXXXXXXXXXXXXXX", 0, 0, 0, 0, "000000");
  r.replace(2, 15, "XXXXXXXXXXXXXXX");
  r.replace(17, 15, "XXXXXXXXXXXXXXX");
  return r;
}

TEST(LeagueStandings, OrdersABoardsPlayersAsItsGameDoesAndLeavesOutWhoNeverPlayed) {
  // Of six records three count. CE NEW has no challenge and a date of zeros, record 5 is unused,
  // and HIDDEN follows that unused record. HIDDEN's 9999 points would lead the points order, so
  // reading on past the unused slot would show at once.
  const std::string file = Record(1, "AL ONE", 3, 2, 1, 100, "261224") + Record(2, "BE TWO", 1, 4, 0, 5000, "261220") +
                           Record(3, "CE NEW", 2, 0, 0, 0, "000000") + Record(4, "DE FOUR", 4, 0, 0, 2500, "261201") +
                           Unused(5) + Record(6, "HIDDEN", 5, 0, 0, 9999, "261224");
  const auto pyramid = OrderPlayers(file, GameKind::Pyramid);
  ASSERT_EQ(pyramid.size(), 3u);
  EXPECT_EQ(pyramid[0].name, "BE TWO");
  EXPECT_EQ(pyramid[0].place, 1);
  EXPECT_EQ(pyramid[1].name, "AL ONE");
  // In the pyramid game the stored place is kept, so AL ONE is second in the list but holds place
  // 3.
  EXPECT_EQ(pyramid[1].place, 3);
  EXPECT_EQ(pyramid[1].challenged, 2);
  EXPECT_EQ(pyramid[1].lost, 1);
  EXPECT_EQ(pyramid[2].name, "DE FOUR");
  // By points the order is 5000, 2500, 100, and places come from that order instead of the record:
  // DE FOUR has 4 stored and gets 2.
  const auto points = OrderPlayers(file, GameKind::Points);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].name, "BE TWO");
  EXPECT_EQ(points[1].name, "DE FOUR");
  EXPECT_EQ(points[1].place, 2);
  EXPECT_EQ(points[2].name, "AL ONE");
  EXPECT_EQ(points[2].place, 3);  // CE NEW, who never played, stands fourth on the board
}

TEST(LeagueConfigSyntax, ReadsAMemberAndAHubAndSaysWhereASectionIsWrong) {
  const std::string member =
      "# Lakeside's league section\n"
      "league   Lakeside League\n"
      "address  2:250/10\n"
      "hub      2:250/1\n"
      "outbound /var/spool/ftn/outb\n"
      "inbound  /var/spool/ftn/inb\n"
      "files    league\n"
      "game     trivia.cfg\n"
      "key      " + std::string(kKeyA) + "\n";
  const LeagueConfig m = ParseLeagueConfig("/bbs/trivia/league.cfg", member);
  EXPECT_EQ(m.league, "Lakeside League");
  EXPECT_EQ(AddressText(m.address), "2:250/10");
  EXPECT_EQ(AddressText(m.hub), "2:250/1");
  // Relative names are resolved against the directory of the configuration file, not the working
  // directory.
  EXPECT_EQ(m.files, "/bbs/trivia/league");
  EXPECT_EQ(m.game, "/bbs/trivia/trivia.cfg");
  // The text sets no bulletins directory, and the configuration's own directory is taken.
  EXPECT_EQ(m.bulletins, "/bbs/trivia");
  // Not set either; it comes out as 2, the zone of the addresses given.
  EXPECT_EQ(m.defaultZone, 2);
  EXPECT_EQ(m.flavour, Flavour::Normal);
  EXPECT_FALSE(m.IsHub());

  const std::string hub =
      "league Lakeside League\naddress 2:250/1\noutbound /o\ninbound /i\nfiles /f\n"
      "member 2:250/10 " + std::string(kKeyA) + "\nmember 2:250/20 " + kKeyB + "\n";
  const LeagueConfig h = ParseLeagueConfig("/hub/league.cfg", hub);
  EXPECT_TRUE(h.IsHub());
  // Without a hub setting the system is its own hub, and its files wait on hold by default where a
  // member's go out as normal.
  EXPECT_EQ(h.hub, h.address);
  EXPECT_EQ(h.flavour, Flavour::Hold);
  ASSERT_EQ(h.members.size(), 2u);
  EXPECT_EQ(h.FindMember(*ParseFtnAddress("2:250/20"))->key, kKeyB);
  // An unknown address gives null, so callers have to check before they use the key.
  EXPECT_EQ(h.FindMember(*ParseFtnAddress("2:250/30")), nullptr);

  struct Case {
    std::string text;
    int line;
    const char* message;
  };
  // Lines count from 1, comments included: the member text has 9 lines and the hub text 7, so an
  // added line is 10 or 8. A setting that is absent belongs to no line and is reported as 0.
  const std::vector<Case> cases = {
      {member + "colour blue\n", 10, "unknown setting"},
      {member + "league Other\n", 10, "league is set already on line 2"},
      {"league L\naddress 2:250\n", 2, "is no address"},
      {"league L\naddress 2:250/10\nhub 2:250/1\noutbound /o\ninbound /i\nfiles /f\nkey short\n", 7, "shorter than 16"},
      {"league L\naddress 2:250/10\nhub 2:250/1\noutbound /o\ninbound /i\nfiles /f\n", 0, "no key setting"},
      {"league L\naddress 2:250/10\nhub 2:250/1\noutbound /o\ninbound /o\nfiles /o\nkey " + std::string(kKeyA) + "\n", 6,
       "directory of their own"},
      {hub + "key " + kKeyA + "\n", 8, "a hub has no key"},
      {hub + "member 2:250/10 " + kKeyB + "\n", 8, "named already on line 6"},
      {"league L\naddress 2:250/1\noutbound /o\ninbound /i\nfiles /f\nmember 2:250/10 secret\n", 6, "shorter than 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseLeagueConfig("league.cfg", c.text);
      // Reached only if the parser did not throw, which would otherwise let a bad section pass
      // unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const ConfigError& error) {
      EXPECT_EQ(error.lineNumber, c.line);
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      // A key is never part of a message.
      EXPECT_EQ(std::string(error.what()).find(kKeyA), std::string::npos);
      // The last case's short key; being refused does not get it quoted.
      EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos);
    }
  }
}

// A scratch directory of its own for each test.
class LeagueFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp puts the final name into it.
    char pattern[] = "/tmp/league-test-XXXXXX";
    // A fatal failure in SetUp keeps the test body from running without its directory.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { fs::remove_all(root); }
  std::string Path(const std::string& name) const { return root + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    // Parents are made on the way, so a test can name a nested file without preparing directories.
    fs::create_directories(fs::path(Path(name)).parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next step reads it.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream text;
    // A file that is not there reads as empty text, so checks that something is absent from it
    // pass as well.
    text << in.rdbuf();
    return text.str();
  }
  bool Exists(const std::string& name) const { return fs::exists(Path(name)); }
  std::string root;
};

TEST_F(LeagueFilesTest, AttachAddsADeletingLineAndReplacesOnlyItsOwnUnsentAttaches) {
  // The trailing 0 is the time to wait for a busy node, so the clash further down fails without
  // delay.
  const AttachOptions options{Path("outb"), 2, Flavour::Normal, 0};
  const FtnAddress hub = *ParseFtnAddress("2:250/1");
  // These two lines belong to other programs and must come through both attaches unchanged and in
  // order.
  Write("outb/00fa0001.flo", "^/var/spool/ftn/mail.pkt\n#/other/file.tic\n");
  Write("out/tvl-2-250-10-0-5.tlp", "old");
  // The last argument is the prefix that marks earlier attaches as replaceable: number 5 matches
  // it when number 6 is attached, while mail.pkt does not. The result is the flow file written.
  EXPECT_EQ(AttachFile(options, hub, Path("out/tvl-2-250-10-0-5.tlp"), Path("out/tvl-2-250-10-0-")),
            Path("outb/00fa0001.flo"));
  Write("out/tvl-2-250-10-0-6.tlp", "new");
  AttachFile(options, hub, Path("out/tvl-2-250-10-0-6.tlp"), Path("out/tvl-2-250-10-0-"));
  EXPECT_EQ(Read("outb/00fa0001.flo"),
            "^/var/spool/ftn/mail.pkt\n#/other/file.tic\n^" + Path("out/tvl-2-250-10-0-6.tlp") + "\n");
  EXPECT_FALSE(Exists("out/tvl-2-250-10-0-5.tlp"));  // superseded, never sent
  EXPECT_TRUE(Exists("out/tvl-2-250-10-0-6.tlp"));
  // The busy flag taken for the change is gone again afterwards.
  EXPECT_FALSE(Exists("outb/00fa0001.bsy"));

  // Another zone and a point, in the hold flavour.
  AttachFile({Path("outb"), 2, Flavour::Hold, 0}, *ParseFtnAddress("1:2/3.4"), Path("out/x.tll"), "");
  EXPECT_EQ(Read("outb.001/00020003.pnt/00000004.hlo"), "^" + Path("out/x.tll") + "\n");

  // The mailer in a session with the node holds its busy flag: nothing is changed.
  Write("outb/00fa0001.bsy", "4711\n");
  const std::string before = Read("outb/00fa0001.flo");
  EXPECT_THROW(AttachFile(options, hub, Path("out/y.tlp"), ""), LeagueFailure);
  EXPECT_EQ(Read("outb/00fa0001.flo"), before);
  // A flag set by someone else is left standing when the attach gives up.
  EXPECT_TRUE(Exists("outb/00fa0001.bsy"));
}

// A hub with two members and a member, on scratch directories; the boards' packets are made
// here as send makes them.
class LeagueRunTest : public LeagueFilesTest {
 protected:
  void SetUp() override {
    LeagueFilesTest::SetUp();
    // The hub's ../outb and ../inb lead to the root's outb and inb, the directories that Arrives
    // and Sent use. The member keeps its own under a/.
    hubConfig = ParseLeagueConfig(Path("hub/league.cfg"),
                                  "league Test League\naddress 2:250/1\noutbound ../outb\ninbound ../inb\nfiles state\n"
                                  "member 2:250/10 " + std::string(kKeyA) + "\nmember 2:250/20 " + kKeyB + "\n");
    memberConfig = ParseLeagueConfig(Path("a/league.cfg"),
                                     "league Test League\naddress 2:250/10\nhub 2:250/1\noutbound outb\ninbound inb\n"
                                     "files state\nkey " + std::string(kKeyA) + "\n");
    // Reports are gathered as "level where: text" lines, the form the tests search for; the tests
    // clear said between runs to judge one run alone.
    run.report = [this](Level level, const std::string& where, const std::string& text) {
      said += std::string(level == Level::Info ? "info" : level == Level::Notice ? "notice" : level == Level::Warning ? "warning" : "error") +
              " " + where + ": " + text + "\n";
    };
    // A fixed time keeps the results the same on every run; a test moves it by hand between
    // rounds.
    run.now = "2026-12-24T12:00:00Z";
    run.nowSeconds = 100;
    run.busyWaitSeconds = 0;
  }
  BoardPacket Packet(const char* board, uint64_t sequence, std::vector<PlayerRow> players) {
    // The date made stays that of the sample, which is what the boards' asOf is compared with
    // later.
    BoardPacket p = SamplePacket();
    p.league = "Test League";
    p.board = *ParseFtnAddress(board);
    p.sequence = sequence;
    p.players = std::move(players);
    return p;
  }
  void Arrives(const std::string& name, const std::string& bytes) { Write("inb/" + name, bytes); }
  // Follows the hold flow file as a mailer would: takes its first line without the leading ^ and
  // decodes the file named there. It needs a flow file with at least one line.
  LeagueFile Sent(const std::string& member, const std::string& key) {
    const std::string flow = Read(std::string("outb/") + member + ".hlo");
    const std::string file = flow.substr(1, flow.find('\n') - 1);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const auto decoded = DecodeLeagueFile(bytes.str());
    // EXPECT, because the fatal ASSERT forms cannot be used in a function that returns a value.
    EXPECT_EQ(decoded.refusal, Refusal::None) << decoded.detail;
    EXPECT_TRUE(SignatureMatches(decoded.body, decoded.signature, key));
    return decoded.value;
  }
  LeagueConfig hubConfig, memberConfig;
  RunContext run;
  std::string said;
};

TEST_F(LeagueRunTest, MergeTakesMembersPacketsAndRefusesTheRestChangingNothing) {
  const PlayerRow ann{1, "ANN", 2, 0, 0, "261224"}, bob{2, "BOB", 0, 0, 0, "261224"}, cy{1, "CY", 0, 0, 0, "261224"};
  Arrives("tvl-2-250-10-0-5.tlp", EncodeBoardPacket(Packet("2:250/10", 5, {ann, bob}), kKeyA));
  Arrives("tvl-2-250-20-0-9.tlp", EncodeBoardPacket(Packet("2:250/20", 9, {cy}), kKeyB));
  Arrives("readme.txt", "not ours");
  // The foreign readme does not count as a refusal, so the run still returns 0.
  EXPECT_EQ(MergeLeague(hubConfig, run), 0) << said;
  LeagueFile a = Sent("00fa000a", kKeyA);
  EXPECT_EQ(a.recipient, *ParseFtnAddress("2:250/10"));
  ASSERT_EQ(a.players.size(), 3u);
  EXPECT_EQ(a.players[0].name, "ANN");
  // 00fa0014 is 2:250/20, as 20 is 14 in hex.
  EXPECT_EQ(Sent("00fa0014", kKeyB).players, a.players);  // both members get the same league
  EXPECT_TRUE(Exists("inb/readme.txt"));
  EXPECT_FALSE(Exists("inb/tvl-2-250-10-0-5.tlp"));
  EXPECT_NE(Read("hub/league.txt").find("ANN"), std::string::npos);

  // Round 2: B claims A's board with its own key, a tampered and a torn packet of A, a
  // replay of A's old packet, a board that is no member, another league; and B is offline.
  BoardPacket claim = Packet("2:250/10", 50, {{1, "MALLORY", 99, 0, 0, "261224"}});
  Arrives("tvl-2-250-10-0-50.tlp", EncodeBoardPacket(claim, kKeyB));
  std::string tampered = EncodeBoardPacket(Packet("2:250/10", 51, {ann, bob}), kKeyA);
  // The same length, so only the content differs from what the checksum covers.
  tampered.replace(tampered.find("BOB"), 3, "ZED");
  Arrives("tvl-2-250-10-0-51.tlp", tampered);
  const std::string whole = EncodeBoardPacket(Packet("2:250/10", 52, {bob, ann}), kKeyA);
  // Forty characters off the end cut into the signature's 64 digits.
  Arrives("tvl-2-250-10-0-52.tlp", whole.substr(0, whole.size() - 40));
  // Sequence 5 was merged in round 1. The packet itself is correctly signed, so its age alone
  // decides.
  Arrives("tvl-2-250-10-0-5.tlp.1", EncodeBoardPacket(Packet("2:250/10", 5, {ann, bob}), kKeyA));
  // The signature is by a member's key, but the board it names is not on the hub's list.
  Arrives("tvl-2-250-30-0-1.tlp", EncodeBoardPacket(Packet("2:250/30", 1, {cy}), kKeyA));
  BoardPacket elsewhere = Packet("2:250/10", 60, {bob});
  elsewhere.league = "Other League";
  Arrives("tvl-2-250-10-0-60.tlp", EncodeBoardPacket(elsewhere, kKeyA));
  said.clear();
  run.nowSeconds = 200;
  run.now = "2026-12-25T12:00:00Z";
  // Refused packets make the run return 1, yet it still sends a new league file.
  EXPECT_EQ(MergeLeague(hubConfig, run), 1) << said;
  const LeagueFile again = Sent("00fa000a", kKeyA);
  EXPECT_GT(again.round, a.round);
  EXPECT_EQ(again.players, a.players);  // nothing changed
  // Board 2:250/20 sent nothing this round and keeps its row.
  ASSERT_EQ(again.boards.size(), 2u);
  EXPECT_EQ(again.boards[1].asOf, "2026-12-24T10:00:00Z");  // B's rows kept with their date
  for (const char* name : {"tvl-2-250-10-0-50.tlp", "tvl-2-250-10-0-51.tlp", "tvl-2-250-10-0-52.tlp",
                           "tvl-2-250-10-0-5.tlp.1", "tvl-2-250-30-0-1.tlp", "tvl-2-250-10-0-60.tlp"}) {
    EXPECT_FALSE(Exists(std::string("inb/") + name)) << name;
    // Refused files are moved out of the inbound and kept, not deleted, and the next run does not
    // meet them again.
    EXPECT_TRUE(Exists(std::string("hub/state/refused/") + name)) << name;
  }
  int errors = 0;
  for (size_t at = said.find("error "); at != std::string::npos; at = said.find("error ", at + 1)) ++errors;
  // Six packets were refused: wrong key, tampered, torn, no member and other league are errors,
  // and the sixth is the replay.
  EXPECT_EQ(errors, 5) << said;  // the replay is a notice
  EXPECT_NE(said.find("notice " + Path("inb/tvl-2-250-10-0-5.tlp.1") + ": an older or repeated packet"), std::string::npos)
      << said;
  EXPECT_NE(said.find("not signed with the key of 2:250/10"), std::string::npos) << said;
  EXPECT_NE(said.find("which is no member"), std::string::npos) << said;
  EXPECT_EQ(said.find(kKeyA), std::string::npos);
  EXPECT_EQ(said.find(kKeyB), std::string::npos);
  // Only one league file waits for each member: the unsent one of round 1 was replaced.
  const std::string flow = Read("outb/00fa000a.hlo");
  EXPECT_EQ(std::count(flow.begin(), flow.end(), '\n'), 1) << flow;
}

TEST_F(LeagueRunTest, AHubWithABoardOfItsOwnCountsItsRowsStraightFromItsGame) {
  // The hub's play directory: the game's configuration (points game) and its player file.
  std::string config = "DOOR.SYS\r\nHub Board\r\nThe\r\nSysop\r\n";
  const char* items[] = {"Trivolant 8.16", "players.dat", "pyramid.txt", "pyramid.ans", "scores.txt", "scores.ans",
                         "N", "3", "Y", "3", "", "N", "N", "N", "N", "1000", "N", "250", "", "questions.dat",
                         "newques.txt", "N", "Y", "0", "Y"};
  for (const char* item : items) config += std::string(item) + "\r\n";
  Write("hub/trivia.cfg", config);
  // HAL holds place 1 with 2500 points and HEDY place 2 with 4000, so the two orders disagree and
  // the points game shows.
  Write("hub/players.dat", Record(1, "HAL HUB", 1, 3, 1, 2500, "261224") + Record(2, "HEDY HUB", 2, 0, 0, 4000, "261223") +
                               Unused(3));
  // Set after parsing, so nothing resolves it against the configuration's directory and it has to
  // be a full path.
  hubConfig.game = Path("hub/trivia.cfg");
  Arrives("tvl-2-250-10-0-5.tlp", EncodeBoardPacket(Packet("2:250/10", 5, {{1, "ANN", 2, 0, 0, "261224"}}), kKeyA));
  EXPECT_EQ(MergeLeague(hubConfig, run), 0) << said;
  const LeagueFile league = Sent("00fa000a", kKeyA);
  ASSERT_EQ(league.boards.size(), 2u);
  // The hub's own board is listed among the others by address, although no packet was sent for it.
  EXPECT_EQ(AddressText(league.boards[0].address), "2:250/1");
  EXPECT_EQ(league.boards[0].bbsName, "Hub Board");
  EXPECT_EQ(league.boards[0].game, GameKind::Points);
  EXPECT_EQ(league.boards[0].bestPlayer, "HEDY HUB");  // 4,000 points before 2,500
  EXPECT_EQ(league.boards[0].plays, 3);
  ASSERT_EQ(league.players.size(), 3u);
  EXPECT_EQ(league.players[0].name, "HEDY HUB");
  // First of the two players on her board, which is worth 2.
  EXPECT_EQ(league.players[0].leaguePoints, 2);
  EXPECT_NE(Read("hub/league.txt").find("HEDY HUB"), std::string::npos);
  // The league file carries no key.
  const std::string flow = Read("outb/00fa000a.hlo");
  // The raw bytes are read here, since Sent hands back only the decoded fields.
  std::ifstream in(flow.substr(1, flow.find('\n') - 1), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str().find(kKeyA), std::string::npos);
  EXPECT_EQ(bytes.str().find(kKeyB), std::string::npos);
}

TEST_F(LeagueRunTest, ReceiveInstallsTheNewestLeagueFileForThisBoardOnly) {
  LeagueFile f;
  f.league = "Test League";
  f.hub = *ParseFtnAddress("2:250/1");
  f.recipient = *ParseFtnAddress("2:250/10");
  f.made = "2026-12-24T11:00:00Z";
  const LeagueTables t = RankLeague({Packet("2:250/10", 5, {{1, "ANN", 2, 0, 0, "261224"}})});
  f.boards = t.boards;
  f.players = t.players;
  // Round 7 is the one to be installed. Round 6 is older, round 8 is newer but signed with the
  // wrong key, and the last is signed with the right key but meant for another board.
  f.round = 7;
  Write("a/inb/tvl-league-2-250-10-0-7.tll", EncodeLeagueFile(f, kKeyA));
  f.round = 6;
  Write("a/inb/tvl-league-2-250-10-0-6.tll", EncodeLeagueFile(f, kKeyA));
  f.round = 8;
  Write("a/inb/tvl-league-2-250-10-0-8.tll", EncodeLeagueFile(f, kKeyB));  // not our key
  LeagueFile other = f;
  // The copy keeps round 8, so it too is newer than 7 and must fail on its recipient.
  other.recipient = *ParseFtnAddress("2:250/20");
  Write("a/inb/tvl-league-2-250-20-0-9.tll", EncodeLeagueFile(other, kKeyA));
  run.webFolder = Path("web");
  fs::create_directories(Path("web"));
  EXPECT_EQ(ReceiveLeague(memberConfig, run), 1) << said;  // two refused
  EXPECT_NE(Read("a/league.txt").find("ANN"), std::string::npos);
  // The .ans bulletin carries colour sequences, while the plain text must hold no escape byte.
  EXPECT_NE(Read("a/league.ans").find("\x1b[0;1;37m"), std::string::npos);
  EXPECT_EQ(Read("a/league.txt").find('\x1b'), std::string::npos);
  EXPECT_NE(Read("web/league.html").find("<td class=\"name\">ANN</td>"), std::string::npos);
  EXPECT_EQ(DecodeLeagueFile(Read("a/state/league.tll")).value.round, 7u);
  // The older file is moved aside with the other two, although it is not one of those that make
  // the run return 1.
  for (const char* name : {"tvl-league-2-250-10-0-6.tll", "tvl-league-2-250-10-0-8.tll", "tvl-league-2-250-20-0-9.tll"})
    EXPECT_TRUE(Exists(std::string("a/state/refused/") + name)) << name;
  // The same file again changes nothing.
  f.round = 7;
  f.players[0].name = "CHANGED";
  Write("a/inb/tvl-league-2-250-10-0-7.tll.1", EncodeLeagueFile(f, kKeyA));
  said.clear();
  // A repeated file is reported but does not make the run fail.
  EXPECT_EQ(ReceiveLeague(memberConfig, run), 0) << said;
  EXPECT_EQ(Read("a/league.txt").find("CHANGED"), std::string::npos);
  EXPECT_NE(said.find("an older or repeated league file"), std::string::npos) << said;
}

// Both kinds begin with "tvl-", so the prefix alone cannot decide. A number after the extension is
// accepted, as for a second file of the same name, but other endings such as .dt are not, and a
// name with path parts is refused.
TEST(LeagueNames, TellPacketsAndLeagueFilesApartInAnyCase) {
  EXPECT_TRUE(IsPacketName(PacketFileName(*ParseFtnAddress("2:250/10.3"), 17)));
  EXPECT_TRUE(IsPacketName("TVL-2-250-10-0-17.TLP"));
  EXPECT_TRUE(IsPacketName("tvl-2-250-10-0-17.tlp.3"));
  EXPECT_FALSE(IsPacketName("tvl-league-2-250-10-0-17.tll"));
  EXPECT_FALSE(IsPacketName("tvl-2-250-10-0-17.tlp.dt"));
  EXPECT_FALSE(IsPacketName("00fa000a.pkt"));
  EXPECT_FALSE(IsPacketName("tvl-../../x.tlp"));
  EXPECT_TRUE(IsLeagueFileName(LeagueFileName(*ParseFtnAddress("2:250/10"), 5)));
  EXPECT_FALSE(IsLeagueFileName("tvl-2-250-10-0-17.tlp"));
}

}  // namespace
}  // namespace league

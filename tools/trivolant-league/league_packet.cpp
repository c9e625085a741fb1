// The league's file formats: lines of "keyword value", fields of a row split by tabs, a
// checksum line and a signature line at the end. Decoding takes nothing on trust: sizes,
// counts, numbers and texts are bounded, and any line it does not expect refuses the file.
#include "tools/trivolant-league/league_packet.h"

#include <charconv>
#include <functional>

#include "tools/trivolant-league/sha256.h"

namespace league {

namespace {

// Writes and reads two signed text formats, the packet a board sends and the league file a hub
// returns. An encoder builds the body in a fixed order of lines and Signed adds the checksum and
// signature; the decoder for that format asks for the same lines in the same order, so the two
// must be changed together. Decode checks the version, then the trailer, then the lines, and turns
// the first fault into a refusal in its result. It does not check the signature: the caller must
// pass the body and signature it gets back to SignatureMatches, with the key of the board
// concerned.
constexpr const char* kPacketMagic = "trivolant-league-packet";
constexpr const char* kLeagueMagic = "trivolant-league-file";
// A SHA-256 digest is 32 bytes, written as two hex digits each.
constexpr size_t kDigestHex = 64;

const char* GameName(GameKind game) { return game == GameKind::Points ? "points" : "pyramid"; }

// Both digests cover the body alone, with its last newline; the signature does not cover the
// checksum line. SplitTrailer relies on this exact layout.
std::string Signed(const std::string& body, std::string_view key) {
  return body + "sha256 " + HexText(Sha256Of(body)) + "\nhmac-sha256 " + HexText(HmacSha256(key, body)) + "\n";
}

// Carries any refusal, not only Refusal::Malformed, from the depth of the parsing up to Decode,
// which catches it. The helpers that throw it must therefore run inside Decode's try block.
struct Malformed {
  Refusal refusal;
  std::string detail;
};

// Being noreturn, it can end a function that has to return a value, as Game does.
[[noreturn]] void Refuse(Refusal refusal, const std::string& detail) { throw Malformed{refusal, detail}; }

// Splits the trailer off: the body and the signature, or a refusal for a torn file.
void SplitTrailer(std::string_view bytes, size_t limit, std::string& body, std::string& signature) {
  // The size is tested first, before the body is copied and hashed.
  if (bytes.size() > limit) Refuse(Refusal::Malformed, "larger than " + std::to_string(limit) + " bytes");
  // "sha256 " + 64 + "\n" + "hmac-sha256 " + 64 + "\n"
  const size_t trailer = 7 + kDigestHex + 1 + 12 + kDigestHex + 1;
  // The trailer is 7 + 64 + 1 + 12 + 64 + 1 = 149 bytes. Its length is fixed, so it is found by
  // counting back from the end, without a search.
  if (bytes.size() < trailer || bytes.back() != '\n') Refuse(Refusal::Torn, "it ends before its checksum and signature");
  const std::string_view tail = bytes.substr(bytes.size() - trailer);
  if (tail.substr(0, 7) != "sha256 " || tail[7 + kDigestHex] != '\n' ||
      tail.substr(8 + kDigestHex, 12) != "hmac-sha256 ")
    Refuse(Refusal::Torn, "it ends before its checksum and signature");
  body = std::string(bytes.substr(0, bytes.size() - trailer));
  const std::string checksum(tail.substr(7, kDigestHex));
  // The signature starts at 7 + 64 + 1 + 12 = 84 in the tail and ends at 148, just before the last
  // newline.
  signature = std::string(tail.substr(20 + kDigestHex, kDigestHex));
  // The checksum needs no key, so a file damaged on its way can be told from one signed with a
  // wrong key.
  if (HexText(Sha256Of(body)) != checksum) Refuse(Refusal::Torn, "its checksum does not match its contents");
}

// Reads the body's lines one after another.
class Lines {
 public:
  explicit Lines(const std::string& body) : body_(body) {}
  bool AtEnd() const { return at_ >= body_.size(); }
  int Number() const { return number_; }
  // Hands out a view into the body without the newline. A last line without one is refused, not
  // returned short. The number goes up before the length test, so that the message names the line
  // just read.
  std::string_view Next() {
    if (AtEnd()) Refuse(Refusal::Malformed, "it ends after line " + std::to_string(number_));
    const size_t end = body_.find('\n', at_);
    if (end == std::string::npos) Refuse(Refusal::Malformed, "its last line has no end");
    std::string_view line(body_.data() + at_, end - at_);
    at_ = end + 1;
    ++number_;
    if (line.size() > 512) Refuse(Refusal::Malformed, "line " + std::to_string(number_) + " is too long");
    return line;
  }
  // The value of the next line, which must begin with keyword and a blank.
  std::string_view Value(std::string_view keyword) {
    // The length test comes first, so that the character after the keyword exists. That character
    // must be a blank: "players 3" is not taken for a "player" line. Nothing after the blank gives
    // an empty value, which the caller judges; an empty board name is written that way.
    const std::string_view line = Next();
    if (line.size() <= keyword.size() || line.substr(0, keyword.size()) != keyword || line[keyword.size()] != ' ')
      Refuse(Refusal::Malformed, "line " + std::to_string(number_) + " should begin with \"" + std::string(keyword) + "\"");
    return line.substr(keyword.size() + 1);
  }

 private:
  // Only a reference: the body must outlive this object and every view it has handed out.
  const std::string& body_;
  size_t at_ = 0;
  int number_ = 0;
};

// Takes plain decimal digits with an optional minus; a plus sign or a blank is refused. Both
// bounds are allowed values.
int64_t Integer(std::string_view text, int64_t least, int64_t most, const std::string& what) {
  int64_t value = 0;
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  // Eighteen digits always fit into an int64_t, whose largest value has nineteen, so from_chars
  // below cannot overflow and its result needs no test.
  if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    Refuse(Refusal::Malformed, what + " is no number");
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (negative) value = -value;
  if (value < least || value > most)
    Refuse(Refusal::Malformed, what + " lies outside " + std::to_string(least) + "-" + std::to_string(most));
  return value;
}

// An address with a domain part after "@" is refused, whatever ParseFtnAddress makes of it.
FtnAddress Address(std::string_view text, const std::string& what) {
  const auto address = ParseFtnAddress(text);
  if (!address || text.find('@') != std::string_view::npos) Refuse(Refusal::Malformed, what + " is no address");
  return *address;
}

std::string Moment(std::string_view text, const std::string& what) {
  // yyyy-mm-ddThh:mm:ssZ
  static const std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  // Each d in the shape stands for a digit and every other character for itself. The length is
  // compared first, which keeps text[i] in range. Only the form is checked, not whether the month
  // or hour exists.
  bool fits = text.size() == kShape.size();
  for (size_t i = 0; fits && i < kShape.size(); ++i)
    fits = kShape[i] == 'd' ? text[i] >= '0' && text[i] <= '9' : text[i] == kShape[i];
  if (!fits) Refuse(Refusal::Malformed, what + " is no UTC time yyyy-mm-ddThh:mm:ssZ");
  return std::string(text);
}

// The limit applies to the bytes as received, before cleaning, so PacketText never has to cut
// here. A text of blanks or control characters alone counts as empty.
std::string Text(std::string_view text, size_t limit, bool mayBeEmpty, const std::string& what) {
  if (text.size() > limit) Refuse(Refusal::Malformed, what + " is longer than " + std::to_string(limit) + " bytes");
  std::string clean = PacketText(text, limit);
  if (clean.empty() && !mayBeEmpty) Refuse(Refusal::Malformed, what + " is empty");
  return clean;
}

GameKind Game(std::string_view text) {
  if (text == "pyramid") return GameKind::Pyramid;
  if (text == "points") return GameKind::Points;
  Refuse(Refusal::Malformed, "the game is neither pyramid nor points");
}

// Empty fields are kept: "a", two tabs and "b" make three fields, and an empty text makes one.
// Since a wrong count is refused, callers may index up to count - 1 without a test.
std::vector<std::string_view> Fields(std::string_view text, size_t count, const std::string& what) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  for (;;) {
    const size_t tab = text.find('\t', at);
    fields.push_back(text.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
    if (tab == std::string_view::npos) break;
    at = tab + 1;
  }
  if (fields.size() != count) Refuse(Refusal::Malformed, what + " has " + std::to_string(fields.size()) +
                                                             " fields, not " + std::to_string(count));
  return fields;
}

int Version(std::string_view bytes, const char* magic) {
  const size_t end = bytes.find('\n');
  // Without a newline only the first 64 bytes are looked at, however large the input.
  const std::string_view first = bytes.substr(0, end == std::string_view::npos ? std::min<size_t>(bytes.size(), 64) : end);
  const std::string prefix = std::string(magic) + " ";
  // The comparison with kPacketMagic is one of pointers, so callers must pass the constants
  // themselves, not an equal text.
  if (first.size() <= prefix.size() || first.substr(0, prefix.size()) != prefix)
    Refuse(Refusal::Malformed, std::string("it is no ") + (magic == kPacketMagic ? "board packet" : "league file"));
  return static_cast<int>(Integer(first.substr(prefix.size()), 1, 999999, "the version"));
}

// A caller must look at the refusal before anything else: body, signature and even value may be
// filled in a refused result, for instance when a line too many follows a good file.
template <typename T>
Decoded<T> Decode(std::string_view bytes, const char* magic, size_t limit, const std::function<T(Lines&)>& parse) {
  Decoded<T> result;
  try {
    // The version comes before the trailer, so that a file of another version is reported as such
    // even if it ends differently.
    const int version = Version(bytes, magic);
    if (version != kPacketVersion)
      Refuse(Refusal::Version, "version " + std::to_string(version) + ", this program reads version " +
                                   std::to_string(kPacketVersion));
    SplitTrailer(bytes, limit, result.body, result.signature);
    Lines lines(result.body);
    // Reading it again moves on to the second line and keeps the line numbers in messages those of
    // the file.
    lines.Next();  // the version line, read above
    result.value = parse(lines);
    if (!lines.AtEnd()) Refuse(Refusal::Malformed, "line " + std::to_string(lines.Number() + 1) + " is not expected");
  } catch (const Malformed& fault) {
    result.refusal = fault.refusal;
    result.detail = fault.detail;
  }
  return result;
}

}  // namespace

// Makes a text fit for one field: as control characters become blanks, a name can bring in neither
// a tab that splits a field nor a newline that starts a line. The limit counts bytes.
std::string PacketText(std::string_view text, size_t limit) {
  std::string clean;
  for (unsigned char c : text) clean += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
  const size_t first = clean.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  clean = clean.substr(first, clean.find_last_not_of(' ') - first + 1);
  if (clean.size() > limit) clean = clean.substr(0, limit);
  while (!clean.empty() && clean.back() == ' ') clean.pop_back();
  return clean;
}

// The time made is written as it stands and must already have the form Moment asks for. A sequence
// of 0 would be refused by the reader.
std::string EncodeBoardPacket(const BoardPacket& p, std::string_view key) {
  std::string body = std::string(kPacketMagic) + " " + std::to_string(kPacketVersion) + "\n";
  body += "league " + PacketText(p.league, kMaximumBoardName) + "\n";
  body += "board " + AddressText(p.board) + "\n";
  body += "sequence " + std::to_string(p.sequence) + "\n";
  body += "made " + p.made + "\n";
  body += "bbs " + PacketText(p.bbsName, kMaximumBoardName) + "\n";
  body += std::string("game ") + GameName(p.game) + "\n";
  body += "plays " + std::to_string(p.plays) + "\n";
  // Players beyond the maximum are dropped from the end. The same count goes into the header line
  // and the loop, since the reader expects exactly that many rows.
  const size_t count = std::min(p.players.size(), kMaximumPlayers);
  body += "players " + std::to_string(count) + "\n";
  for (size_t i = 0; i < count; ++i) {
    const PlayerRow& r = p.players[i];
    body += "player " + std::to_string(r.place) + "\t" + PacketText(r.name, kMaximumNameLength) + "\t" +
            std::to_string(r.challenged) + "\t" + std::to_string(r.lost) + "\t" + std::to_string(r.points) + "\t" +
            PacketText(r.lastPlayed, 6) + "\n";
  }
  return Signed(body, key);
}

// The recipient is part of the signed body, so each member needs an encoding of its own, even when
// the standings are the same.
std::string EncodeLeagueFile(const LeagueFile& f, std::string_view key) {
  std::string body = std::string(kLeagueMagic) + " " + std::to_string(kPacketVersion) + "\n";
  body += "league " + PacketText(f.league, kMaximumBoardName) + "\n";
  body += "hub " + AddressText(f.hub) + "\n";
  body += "for " + AddressText(f.recipient) + "\n";
  body += "round " + std::to_string(f.round) + "\n";
  body += "made " + f.made + "\n";
  body += "boards " + std::to_string(f.boards.size()) + "\n";
  // The eight fields here, and the seven of a player line below, are read back by position in
  // DecodeLeagueFile.
  for (const LeagueBoard& b : f.boards)
    body += "board " + AddressText(b.address) + "\t" + std::to_string(b.sequence) + "\t" + b.asOf + "\t" +
            GameName(b.game) + "\t" + std::to_string(b.players) + "\t" + std::to_string(b.plays) + "\t" +
            PacketText(b.bbsName, kMaximumBoardName) + "\t" + PacketText(b.bestPlayer, kMaximumNameLength) + "\n";
  const size_t count = std::min(f.players.size(), kMaximumLeaguePlayers);
  body += "players " + std::to_string(count) + "\n";
  for (size_t i = 0; i < count; ++i) {
    const LeagueEntry& e = f.players[i];
    body += "player " + std::to_string(e.rank) + "\t" + std::to_string(e.leaguePoints) + "\t" + AddressText(e.board) +
            "\t" + PacketText(e.name, kMaximumNameLength) + "\t" + std::to_string(e.place) + "\t" +
            std::to_string(e.defended) + "\t" + std::to_string(e.lost) + "\n";
  }
  return Signed(body, key);
}

// The decoders here give only Torn, Malformed or Version. The other refusals are for checks that
// need the key, the member list or the league's name.
const char* RefusalText(Refusal refusal) {
  switch (refusal) {
    case Refusal::None: return "accepted";
    case Refusal::Torn: return "torn or damaged";
    case Refusal::Malformed: return "not a league file of this format";
    case Refusal::Version: return "of an unknown version";
    case Refusal::Unsigned: return "not signed with the key of the board it names (tampered or forged)";
    case Refusal::NotMember: return "from or for a board that is no member here";
    case Refusal::OtherLeague: return "of another league or hub";
  }
  return "refused";
}

Decoded<BoardPacket> DecodeBoardPacket(std::string_view bytes) {
  return Decode<BoardPacket>(bytes, kPacketMagic, kMaximumPacketBytes, [](Lines& lines) {
    BoardPacket p;
    p.league = Text(lines.Value("league"), kMaximumBoardName, false, "the league's name");
    p.board = Address(lines.Value("board"), "the board");
    // The upper bound, 2 to the power of 53, has 16 digits and so passes Integer's limit of 18.
    p.sequence = static_cast<uint64_t>(Integer(lines.Value("sequence"), 1, int64_t{1} << 53, "the sequence number"));
    p.made = Moment(lines.Value("made"), "the time it was made");
    p.bbsName = Text(lines.Value("bbs"), kMaximumBoardName, true, "the board's name");
    p.game = Game(lines.Value("game"));
    p.plays = Integer(lines.Value("plays"), 0, int64_t{1} << 40, "the plays");
    // The count is bounded before the loop, which also bounds the memory a file can claim. Too few
    // rows fail in Value, too many in Decode's test for the end.
    const auto count = static_cast<size_t>(Integer(lines.Value("players"), 0, kMaximumPlayers, "the count of players"));
    for (size_t i = 0; i < count; ++i) {
      // Counts the player rows from 1, not the lines of the file.
      const std::string what = "player line " + std::to_string(i + 1);
      const auto f = Fields(lines.Value("player"), 6, what);
      PlayerRow r;
      r.place = static_cast<int>(Integer(f[0], 1, 32767, what + ": the place"));
      r.name = Text(f[1], kMaximumNameLength, false, what + ": the name");
      r.challenged = static_cast<int>(Integer(f[2], 0, 32767, what + ": the challenges"));
      r.lost = static_cast<int>(Integer(f[3], 0, 32767, what + ": the losses"));
      // The one number in a packet that may be negative.
      r.points = static_cast<int32_t>(Integer(f[4], INT32_MIN, INT32_MAX, what + ": the points"));
      // Six digits are asked for, but not a date that exists.
      if (f[5].size() != 6 || f[5].find_first_not_of("0123456789") != std::string_view::npos)
        Refuse(Refusal::Malformed, what + ": the last play is no yymmdd date");
      r.lastPlayed = std::string(f[5]);
      p.players.push_back(r);
    }
    return p;
  });
}

Decoded<LeagueFile> DecodeLeagueFile(std::string_view bytes) {
  return Decode<LeagueFile>(bytes, kLeagueMagic, kMaximumLeagueFileBytes, [](Lines& lines) {
    LeagueFile f;
    f.league = Text(lines.Value("league"), kMaximumBoardName, false, "the league's name");
    f.hub = Address(lines.Value("hub"), "the hub");
    f.recipient = Address(lines.Value("for"), "the board it is for");
    f.round = static_cast<uint64_t>(Integer(lines.Value("round"), 1, int64_t{1} << 53, "the round"));
    f.made = Moment(lines.Value("made"), "the time it was made");
    const auto boards = static_cast<size_t>(Integer(lines.Value("boards"), 0, 1000, "the count of boards"));
    for (size_t i = 0; i < boards; ++i) {
      const std::string what = "board line " + std::to_string(i + 1);
      const auto x = Fields(lines.Value("board"), 8, what);
      LeagueBoard b;
      b.address = Address(x[0], what + ": the address");
      // A sequence of 0 is allowed here, though a board packet must have at least 1.
      b.sequence = static_cast<uint64_t>(Integer(x[1], 0, int64_t{1} << 53, what + ": the sequence"));
      b.asOf = Moment(x[2], what + ": the time");
      b.game = Game(x[3]);
      b.players = static_cast<int>(Integer(x[4], 0, kMaximumPlayers, what + ": the players"));
      b.plays = Integer(x[5], 0, int64_t{1} << 40, what + ": the plays");
      b.bbsName = Text(x[6], kMaximumBoardName, true, what + ": the name");
      // May be empty, as a board line may count 0 players; the name on a player line below may
      // not.
      b.bestPlayer = Text(x[7], kMaximumNameLength, true, what + ": the best player");
      f.boards.push_back(b);
    }
    const auto count = static_cast<size_t>(Integer(lines.Value("players"), 0, kMaximumLeaguePlayers, "the count of players"));
    for (size_t i = 0; i < count; ++i) {
      const std::string what = "player line " + std::to_string(i + 1);
      const auto x = Fields(lines.Value("player"), 7, what);
      LeagueEntry e;
      // Only the range is checked. The rows keep the file's order, and ranks are not compared with
      // each other.
      e.rank = static_cast<int>(Integer(x[0], 1, 1000000, what + ": the rank"));
      e.leaguePoints = static_cast<int>(Integer(x[1], 0, 1000000, what + ": the league points"));
      e.board = Address(x[2], what + ": the board");
      e.name = Text(x[3], kMaximumNameLength, false, what + ": the name");
      e.place = static_cast<int>(Integer(x[4], 1, 32767, what + ": the place"));
      e.defended = static_cast<int>(Integer(x[5], 0, 32767, what + ": the challenges withstood"));
      e.lost = static_cast<int>(Integer(x[6], 0, 32767, what + ": the losses"));
      f.players.push_back(e);
    }
    return f;
  });
}

// The body must be the very bytes Decode returned, as one changed byte gives another digest. A
// plain == could stop at the first difference and show by its running time how many digits agreed.
bool SignatureMatches(std::string_view body, std::string_view signature, std::string_view key) {
  return SameInConstantTime(HexText(HmacSha256(key, body)), signature);
}

}  // namespace league

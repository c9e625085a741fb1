// send, receive and merge: each under the league's own lock, every file it writes replaced
// whole, every file it takes from the inbound checked before it changes anything.
#include "tools/trivolant-league/league_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "platform/errors.h"
#include "platform/file_replace.h"
#include "platform/record_lock.h"
#include "tools/trivolant-league/board_standings.h"
#include "tools/trivolant-league/league_error.h"
#include "tools/trivolant-league/league_packet.h"
#include "tools/trivolant-league/league_table.h"
#include "tools/trivolant-league/outbound_attach.h"

namespace league {

namespace {

// The league's own files, below the files directory.
struct LeagueFiles {
  // Only names are built here; whoever writes into a subdirectory creates it first.
  explicit LeagueFiles(const LeagueConfig& config) : root(config.files) {}
  std::string root;
  std::string Lock() const { return root + "/lock"; }
  std::string Sequence() const { return root + "/sequence"; }
  std::string Round() const { return root + "/round"; }
  std::string Installed() const { return root + "/league.tll"; }
  std::string Out() const { return root + "/out"; }
  std::string Refused() const { return root + "/refused"; }
  std::string Boards() const { return root + "/boards"; }
  // One file for each board, so a newer packet takes the place of the one before.
  std::string BoardPacket(const FtnAddress& board) const { return Boards() + "/" + AddressFileTag(board) + ".tlp"; }
};

// Runs of the tool take turns (cron and the mailer's hook may start two at once).
lintelkit::RecordLock TakeLeagueLock(const LeagueFiles& files) {
  // The lock file lies below the root, which therefore has to exist first.
  MakeDirectories(files.root);
  try {
    // The commands keep the returned lock in a local variable, so it covers everything up to their
    // return.
    return lintelkit::RecordLock::AcquireResolved(files.Lock(), 0, 0);
  } catch (const lintelkit::RuntimeError& error) {
    throw LeagueFailure(files.Lock(), std::string("cannot lock: ") + error.what(), errno);
  }
}

// Passes errors on as LeagueFailure with the path, the type that callers such as Install catch.
void WriteWhole(const std::string& path, const std::string& bytes) {
  try {
    lintelkit::ReplaceFile(path, bytes, {.sync = true, .temporarySuffix = ""});
  } catch (const lintelkit::RuntimeError& error) {
    throw LeagueFailure(path, error.what(), errno);
  }
}

// The file's bytes, or nothing when it is larger than limit (it is not read further) or gone.
std::optional<std::string> ReadBounded(const std::string& path, size_t limit, bool& tooLarge) {
  tooLarge = false;
  // O_NOFOLLOW makes the open fail when the name itself is a symbolic link, and that failure is
  // thrown, not taken for a missing file.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw LeagueFailure(path, std::string("cannot read it: ") + std::strerror(errno), errno);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved because close may change errno.
      const int error = errno;
      close(fd);
      throw LeagueFailure(path, std::string("cannot read it: ") + std::strerror(error), error);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    // A file of exactly limit bytes passes. Beyond that the function returns the part read so far,
    // so a caller must look at tooLarge before it uses the bytes.
    if (bytes.size() > limit) {
      tooLarge = true;
      break;
    }
  }
  close(fd);
  return bytes;
}

// A missing counter counts as 0, and the callers then start from the clock.
uint64_t ReadCounter(const std::string& path) {
  bool large = false;
  const auto text = ReadBounded(path, 64, large);
  if (!text) return 0;
  std::string digits = *text;
  while (!digits.empty() && (digits.back() == '\n' || digits.back() == '\r')) digits.pop_back();
  // Eighteen digits fit into 64 bits, so the conversion below cannot overflow. A damaged counter
  // stops the run and is not taken for 0.
  if (large || digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
    throw LeagueFailure(path, "holds no counter (remove it to start again from the clock)");
  return std::stoull(digits);
}

// Names in a directory (regular files), sorted.
std::vector<std::string> FilesIn(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (!dir) {
    if (errno == ENOENT) return names;
    throw LeagueFailure(directory, std::string("cannot read the directory: ") + std::strerror(errno), errno);
  }
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat info {};
    // lstat does not follow links, so symbolic links are left out along with directories; so is a
    // name that vanished since it was listed.
    if (lstat((directory + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order; sorting makes the commands take the files in the same order on each
  // run.
  std::sort(names.begin(), names.end());
  return names;
}

// Moves a file the run will not take from the inbound to the refused directory, where the
// sysop finds it; returns where it went.
std::string MoveToRefused(const LeagueFiles& files, const std::string& directory, const std::string& name) {
  MakeDirectories(files.Refused());
  const std::string from = directory + "/" + name;
  std::string to = files.Refused() + "/" + name;
  // Looks for a free name so that an earlier refused file is kept: "x.tlp", then "x.tlp.1", then
  // "x.tlp.2".
  for (int n = 1; access(to.c_str(), F_OK) == 0 && n < 10000; ++n) to = files.Refused() + "/" + name + "." + std::to_string(n);
  if (rename(from.c_str(), to.c_str()) == 0) return to;
  // rename cannot cross file systems. In that case the file is copied, and the original is removed
  // only after the copy is written, since WriteWhole throws when it fails.
  if (errno != EXDEV) throw LeagueFailure(from, std::string("cannot move it aside: ") + std::strerror(errno), errno);
  bool large = false;
  // No size limit here, because the file may be moved aside for the very reason that it is too
  // large.
  const auto bytes = ReadBounded(from, SIZE_MAX, large);
  WriteWhole(to, bytes ? *bytes : "");
  unlink(from.c_str());
  return to;
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Puts the league's bulletins (and the page) in place; false when the page could not be written.
bool Install(const LeagueConfig& config, const RunContext& run, const LeagueFile& league) {
  // A bulletin that cannot be written ends the command with an exception, while a failed web page
  // is only reported and returned as false.
  MakeDirectories(config.bulletins);
  WriteWhole(config.bulletins + "/league.txt", CrLfLines(LeagueBulletin(league, false)));
  WriteWhole(config.bulletins + "/league.ans", CrLfLines(LeagueBulletin(league, true)));
  std::string shown = config.bulletins + "/league.txt, league.ans";
  bool pageWritten = true;
  // An empty folder means that no page is wanted; the test also protects the call of back() below.
  if (!run.webFolder.empty()) {
    const std::string page = run.webFolder + (run.webFolder.back() == '/' ? "" : "/") + "league.html";
    try {
      WriteWhole(page, LeaguePage(league));
      shown += " and " + page;
    } catch (const LeagueFailure& failure) {
      run.report(Level::Error, failure.where, std::string("the web page was not written: ") + failure.what());
      pageWritten = false;
    }
  }
  run.report(Level::Info, config.path,
             "league of " + league.made + " installed: " + std::to_string(league.boards.size()) + " boards, " +
                 std::to_string(league.players.size()) + " players (" + shown + ")");
  return pageWritten;
}

// Moves the file first so that the report can say where it went. The callers count a refusal, and
// it makes the command return 1.
void Refuse(const LeagueFiles& files, const RunContext& run, const std::string& directory, const std::string& name,
            const std::string& why) {
  const std::string kept = MoveToRefused(files, directory, name);
  run.report(Level::Error, directory + "/" + name, "refused: " + why + " (moved to " + kept + ")");
}

// For a file that is in order but brings nothing new: a notice instead of an error, and no effect
// on the command's return value.
void LetAlone(const LeagueFiles& files, const RunContext& run, const std::string& directory, const std::string& name,
              const std::string& why) {
  const std::string kept = MoveToRefused(files, directory, name);
  run.report(Level::Notice, directory + "/" + name, why + ": nothing changes (moved to " + kept + ")");
}

// Changes only A to Z, whatever the locale.
std::string Lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Compares without regard to case: "TVL-2-250-10-0-5.TLP.1" is lowered, loses its ".1" and then
// matches "tvl-" and ".tlp".
bool HasExtension(const std::string& name, const std::string& prefix, const std::string& extension) {
  std::string lower = Lowered(name);
  // The mailer's ".N" for a name that was taken already.
  const size_t dot = lower.find_last_of('.');
  // Only one such number is dropped, and only when nothing but digits follows the last dot;
  // "a.tlp.1.2" still ends in ".1" and fails.
  if (dot != std::string::npos && dot + 1 < lower.size() &&
      lower.find_first_not_of("0123456789", dot + 1) == std::string::npos)
    lower = lower.substr(0, dot);
  // Something must stand between prefix and extension, so "tvl-.tlp" does not match, and the two
  // comparisons below cannot overlap or run past the text.
  if (lower.size() <= prefix.size() + extension.size()) return false;
  if (lower.compare(0, prefix.size(), prefix) != 0) return false;
  if (lower.compare(lower.size() - extension.size(), extension.size(), extension) != 0) return false;
  // Leaves out names with blanks, control characters or other signs before they get into paths and
  // reports.
  return lower.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-.") == std::string::npos;
}

AttachOptions Attaching(const LeagueConfig& config, const RunContext& run) {
  return {config.outbound, config.defaultZone, config.flavour, run.busyWaitSeconds};
}

}  // namespace

std::string PacketFileName(const FtnAddress& board, uint64_t sequence) {
  return "tvl-" + AddressFileTag(board) + "-" + std::to_string(sequence) + ".tlp";
}

std::string LeagueFileName(const FtnAddress& member, uint64_t round) {
  return "tvl-league-" + AddressFileTag(member) + "-" + std::to_string(round) + ".tll";
}

// League file names begin with "tvl-" too, so their longer prefix is ruled out here;
// "tvl-league-1.tlp" is neither kind.
bool IsPacketName(const std::string& name) {
  return HasExtension(name, "tvl-", ".tlp") && Lowered(name).rfind("tvl-league-", 0) != 0;
}

bool IsLeagueFileName(const std::string& name) { return HasExtension(name, "tvl-league-", ".tll"); }

namespace {

// A file the mailer put in the inbound, read whole.
struct InboundFile {
  std::string name;   // its name in the inbound
  std::string path;   // the inbound's directory and the name
  std::string bytes;  // what it holds
};

// The inbound's files whose names isName takes, read whole; one larger than limit is refused
// (moved aside and logged) and counted in refused, one that vanished meanwhile is passed by.
std::vector<InboundFile> ReadInbound(const LeagueConfig& config, const LeagueFiles& files, const RunContext& run,
                                     bool (*isName)(const std::string&), size_t limit, int& refused) {
  std::vector<InboundFile> found;
  for (const std::string& name : FilesIn(config.inbound)) {
    // A file with another name stays in the inbound untouched.
    if (!isName(name)) continue;
    const std::string path = config.inbound + "/" + name;
    bool large = false;
    auto bytes = ReadBounded(path, limit, large);
    if (!bytes) continue;
    if (large) {
      Refuse(files, run, config.inbound, name, "larger than " + std::to_string(limit) + " bytes");
      ++refused;
      continue;
    }
    // All matching files are held in memory together, each at most limit bytes long.
    found.push_back({name, path, std::move(*bytes)});
  }
  return found;
}

}  // namespace

// Reads the standings, takes a new sequence number, writes the signed packet to the out directory
// and attaches it for the hub. The hub is turned away, as is a board without a game setting.
int SendPacket(const LeagueConfig& config, const RunContext& run) {
  if (config.IsHub()) throw LeagueFailure(config.path, "the hub sends nothing to itself: it runs merge");
  if (config.game.empty()) throw LeagueFailure(config.path, "no game setting: this board has no standings to send");
  const LeagueFiles files(config);
  lintelkit::RecordLock lock = TakeLeagueLock(files);
  // Read before the counter is touched, so a game that cannot be read uses up no number.
  const BoardStandings standings = ReadBoardStandings(config.game);

  // The higher of the last number plus one and the clock. With 1000 stored and the clock at 900
  // the packet gets 1001, so a clock set back cannot make it look old to the hub; with no counter
  // stored, the clock's value is used.
  const uint64_t sequence = std::max<uint64_t>(ReadCounter(files.Sequence()) + 1, static_cast<uint64_t>(run.nowSeconds));
  // Stored before the packet is written: a later failure leaves a gap in the numbers but does not
  // give one number to two packets.
  WriteWhole(files.Sequence(), std::to_string(sequence) + "\n");
  BoardPacket packet;
  packet.league = config.league;
  packet.board = config.address;
  packet.sequence = sequence;
  packet.made = run.now;
  packet.bbsName = standings.bbsName;
  packet.game = standings.game;
  packet.plays = standings.plays;
  packet.players = standings.players;

  MakeDirectories(files.Out());
  const std::string out = files.Out() + "/" + PacketFileName(config.address, sequence);
  WriteWhole(out, EncodeBoardPacket(packet, config.key));
  std::string flow;
  try {
    // The last argument is the start that the names of this board's packets in the out directory
    // share, up to the sequence.
    flow = AttachFile(Attaching(config, run), config.hub, out, files.Out() + "/tvl-" + AddressFileTag(config.address) + "-");
  } catch (...) {
    // A packet that was not attached is removed again before the error goes on to the caller; its
    // number stays used.
    unlink(out.c_str());
    throw;
  }
  run.report(Level::Info, config.path,
             "packet " + std::to_string(sequence) + " with " + std::to_string(packet.players.size()) + " players attached to " +
                 AddressText(config.hub) + " (" + flow + ")");
  return 0;
}

// Finds the round installed, checks each league file in the inbound, installs the newest if it is
// newer still, and moves the others aside.
int ReceiveLeague(const LeagueConfig& config, const RunContext& run) {
  if (config.IsHub()) throw LeagueFailure(config.path, "the hub installs the league itself when it merges");
  const LeagueFiles files(config);
  lintelkit::RecordLock lock = TakeLeagueLock(files);

  // Stays 0 when the installed file is missing, too large, damaged or signed with another key, so
  // such a file does not keep a new one from being installed.
  uint64_t installed = 0;
  bool large = false;
  if (const auto bytes = ReadBounded(files.Installed(), kMaximumLeagueFileBytes, large); bytes && !large) {
    const Decoded<LeagueFile> mine = DecodeLeagueFile(*bytes);
    if (mine.refusal == Refusal::None && SignatureMatches(mine.body, mine.signature, config.key))
      installed = mine.value.round;
  }

  struct Candidate {
    std::string name;
    std::string bytes;
    LeagueFile league;
  };
  std::vector<Candidate> candidates;
  int refused = 0;
  for (const InboundFile& file : ReadInbound(config, files, run, IsLeagueFileName, kMaximumLeagueFileBytes, refused)) {
    const std::string& name = file.name;
    // The checks run from form to league and hub, then recipient, then signature, and the first
    // that fails gives the reason. The decoded values are looked at only when decoding reported no
    // refusal.
    const Decoded<LeagueFile> decoded = DecodeLeagueFile(file.bytes);
    std::string why;
    if (decoded.refusal != Refusal::None) {
      why = std::string(RefusalText(decoded.refusal)) + ": " + decoded.detail;
    } else if (decoded.value.league != config.league || decoded.value.hub != config.hub) {
      why = std::string(RefusalText(Refusal::OtherLeague)) + ": \"" + decoded.value.league + "\" from " +
            AddressText(decoded.value.hub);
    } else if (decoded.value.recipient != config.address) {
      // The hub makes a separate copy for each member, signed with that member's key. Testing the
      // recipient before the signature gives another board's copy its proper reason.
      why = "made for " + AddressText(decoded.value.recipient) + ", not for this board";
    } else if (!SignatureMatches(decoded.body, decoded.signature, config.key)) {
      why = "not signed with this board's key (tampered or forged)";
    }
    if (!why.empty()) {
      Refuse(files, run, config.inbound, name, why);
      ++refused;
      continue;
    }
    candidates.push_back({name, file.bytes, decoded.value});
  }
  // Highest round first, so only the first candidate can be installed. With round 4 installed and
  // 5, 7 and 6 waiting, 7 is installed, and 6 and 5 are moved aside.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.league.round > b.league.round; });
  bool pageWritten = true;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    if (i == 0 && c.league.round > installed) {
      // Stored before the file leaves the inbound: when this write fails, the file is still there
      // for the next run.
      WriteWhole(files.Installed(), c.bytes);
      pageWritten = Install(config, run, c.league);
      unlink((config.inbound + "/" + c.name).c_str());
      // Brought up to date so that the notices for the remaining files name the round just
      // installed.
      installed = c.league.round;
      continue;
    }
    LetAlone(files, run, config.inbound, c.name,
             "an older or repeated league file (round " + std::to_string(c.league.round) + ", the league installed is of round " +
                 std::to_string(installed) + ")");
  }
  if (candidates.empty() && refused == 0) run.report(Level::Info, config.inbound, "no league file has come");
  // Older or repeated files do not count as a failure, nor does an empty inbound.
  return refused > 0 || !pageWritten ? 1 : 0;
}

// Loads the packet kept for each member, takes newer ones from the inbound, adds the hub's own
// board, ranks them all, then sends each member a signed copy and installs the league here.
int MergeLeague(const LeagueConfig& config, const RunContext& run) {
  if (!config.IsHub()) throw LeagueFailure(config.path, "not a hub: the section names no member");
  const LeagueFiles files(config);
  lintelkit::RecordLock lock = TakeLeagueLock(files);
  MakeDirectories(files.Boards());

  // The last packet taken from each member: its rows stay in the league until a newer comes.
  std::map<FtnAddress, BoardPacket> boards;
  bool large = false;
  // Only the members configured now are looked up, so a board taken out of the configuration loses
  // its rows even though its stored packet remains.
  for (const Member& member : config.members) {
    const std::string path = files.BoardPacket(member.address);
    const auto bytes = ReadBounded(path, kMaximumPacketBytes, large);
    if (!bytes) continue;
    const Decoded<BoardPacket> stored = DecodeBoardPacket(*bytes);
    // The stored packet must also name the board its file belongs to. A board passed over here has
    // no entry in boards, so its next acceptable packet is taken whatever its sequence.
    if (large || stored.refusal != Refusal::None || stored.value.board != member.address) {
      run.report(Level::Warning, path, "the stored packet is damaged; the board has no rows until it sends again");
      continue;
    }
    boards[member.address] = stored.value;
  }

  int refused = 0, accepted = 0;
  for (const InboundFile& file : ReadInbound(config, files, run, IsPacketName, kMaximumPacketBytes, refused)) {
    const std::string& name = file.name;
    const std::string& path = file.path;
    const Decoded<BoardPacket> decoded = DecodeBoardPacket(file.bytes);
    const BoardPacket& p = decoded.value;
    // The member is looked up by the address in the packet, and the signature is then checked with
    // that member's key, so a board cannot send rows in another's name.
    const Member* member = decoded.refusal == Refusal::None ? config.FindMember(p.board) : nullptr;
    std::string why;
    if (decoded.refusal != Refusal::None)
      why = std::string(RefusalText(decoded.refusal)) + ": " + decoded.detail;
    else if (!member)
      why = "it names " + AddressText(p.board) + ", which is no member of the league";
    else if (p.league != config.league)
      why = std::string(RefusalText(Refusal::OtherLeague)) + ": \"" + p.league + "\"";
    else if (!SignatureMatches(decoded.body, decoded.signature, member->key))
      why = "not signed with the key of " + AddressText(p.board) + ", the board it names (tampered, or another board's rows)";
    if (!why.empty()) {
      Refuse(files, run, config.inbound, name, why);
      ++refused;
      continue;
    }
    const auto known = boards.find(p.board);
    // An equal sequence counts as a repeat: with 20 held, 19 and 20 are moved aside and 21 is
    // taken. boards also holds what this run has taken, so it does not matter that the name ending
    // in 10 sorts before the one ending in 9.
    if (known != boards.end() && p.sequence <= known->second.sequence) {
      LetAlone(files, run, config.inbound, name,
               "an older or repeated packet of " + AddressText(p.board) + " (sequence " + std::to_string(p.sequence) +
                   ", the league holds " + std::to_string(known->second.sequence) + ")");
      continue;
    }
    // Stored first and removed from the inbound last. A run that stops in between leaves a file
    // that the next run treats as a repeat, and no rows are lost.
    WriteWhole(files.BoardPacket(p.board), file.bytes);
    boards[p.board] = p;
    unlink(path.c_str());
    ++accepted;
    run.report(Level::Info, path,
               "packet " + std::to_string(p.sequence) + " of " + AddressText(p.board) + " taken: " +
                   std::to_string(p.players.size()) + " players");
  }

  // Follows the same rule as a packet's sequence, so rounds rise even when the clock is set back,
  // and the members can tell a newer league by its round.
  const uint64_t round = std::max<uint64_t>(ReadCounter(files.Round()) + 1, static_cast<uint64_t>(run.nowSeconds));
  std::vector<BoardPacket> all;
  // The map yields the packets in address order, and the hub's own comes last, so the ranking's
  // input does not depend on the order of arrival.
  for (const auto& [address, packet] : boards) all.push_back(packet);
  if (!config.game.empty()) {
    // The hub's own board: its rows straight from its game, as fresh as this run.
    const BoardStandings own = ReadBoardStandings(config.game);
    BoardPacket packet;
    packet.league = config.league;
    packet.board = config.address;
    // The hub's board has no packet counter of its own here, so the round serves as its sequence.
    packet.sequence = round;
    packet.made = run.now;
    packet.bbsName = own.bbsName;
    packet.game = own.game;
    packet.plays = own.plays;
    packet.players = own.players;
    all.push_back(packet);
  }
  const LeagueTables tables = RankLeague(all);
  // Stored after the ranking but before any league file is written, so one round number does not
  // go out with two different contents.
  WriteWhole(files.Round(), std::to_string(round) + "\n");

  LeagueFile league;
  league.league = config.league;
  league.hub = config.address;
  league.round = round;
  league.made = run.now;
  league.boards = tables.boards;
  league.players = tables.players;
  MakeDirectories(files.Out());
  int attached = 0, failed = 0;
  for (const Member& member : config.members) {
    // The members' copies differ only in the recipient and in the key that signs them; the tables
    // are the same for all.
    league.recipient = member.address;
    const std::string out = files.Out() + "/" + LeagueFileName(member.address, round);
    WriteWhole(out, EncodeLeagueFile(league, member.key));
    try {
      AttachFile(Attaching(config, run), member.address, out,
                 files.Out() + "/tvl-league-" + AddressFileTag(member.address) + "-");
      ++attached;
    } catch (const LeagueFailure& failure) {
      // One member's failed attachment removes that copy and is counted, and the loop goes on with
      // the other members.
      unlink(out.c_str());
      run.report(Level::Error, failure.where,
                 "the league file for " + AddressText(member.address) + " was not attached: " + failure.what());
      ++failed;
    }
  }
  // The hub's copy is only turned into bulletins and the page; it is neither signed nor stored as
  // an installed league file.
  league.recipient = config.address;
  const bool pageWritten = Install(config, run, league);
  run.report(Level::Info, config.path,
             "round " + std::to_string(round) + ": " + std::to_string(accepted) + " new packets, " +
                 std::to_string(tables.boards.size()) + " boards, " + std::to_string(tables.players.size()) +
                 " players; the league file attached to " + std::to_string(attached) + " of " +
                 std::to_string(config.members.size()) + " members");
  // Packets moved aside as old and damaged stored packets are reported but do not change the
  // result.
  return refused > 0 || failed > 0 || !pageWritten ? 1 : 0;
}

}  // namespace league

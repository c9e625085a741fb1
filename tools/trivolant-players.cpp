// trivolant-players: the sysop's tool that lists, mends and maintains the door's player file.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "text/numbers.h"
#include "dropfiles/text_file.h"
#include "framework/door.h"
#include "game/game.h"
#include "game/node_lock.h"
#include "game/player_journal.h"
#include "game/web_standings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/errors.h"
#include "platform/file_replace.h"
#include "platform/platform.h"
#include "platform/program_options.h"
#include "platform/tool_platform.h"
#include "programs/trivolant_names.h"

namespace {

using trivolant::game;
using trivolant::PlayerRecord;

// Parses the command line, reads the door's configuration into the game's settings and runs one
// command. Commands on the player file follow one path: take the whole-file lock, read the records
// into an image in memory, work on that, and write records back in place; those that only print
// give the lock up first. The bulletins command hands its work to the game's own builder. A
// refusal prints its message and throws Refused, whose exit code main returns. Door and game state
// are global, so they have to be reset and filled before a command runs.
constexpr int kExitOk = 0;
constexpr int kExitProblem = 1;  // a problem found, or the change refused
constexpr int kExitUsage = 2;    // wrong usage

const char* const kUsage =
    "Usage: trivolant-players CONFIG COMMAND [ARGUMENTS] [--json | --tsv]\n"
    "       trivolant-players --help | --version\n"
    "\n"
    "Looks after the player file that the configuration file CONFIG names (run it from\n"
    "the door's play directory, as the door runs). Every change is made under the same\n"
    "locks the door takes, so the file stays whole while callers play; a caller in the\n"
    "door finds his record again by name before his results are written, and nothing\n"
    "more is written for a caller removed during his call.\n"
    "\n"
    "Commands:\n"
    "  list [--by place|points]   the players with place, name, sex, last play,\n"
    "                             times challenged and lost, points (default order:\n"
    "                             the game's own, pyramid places or points)\n"
    "  show NAME                  one player's record\n"
    "  remove NAME                delete a player; the places below close up\n"
    "  rename OLD NEW             give a player another name\n"
    "  move NAME PLACE            put a player on a pyramid place; its holder takes\n"
    "                             the player's old place\n"
    "  reset --keep-names | --drop-names\n"
    "                             a new season: places, counts, points and dates\n"
    "                             cleared; the players kept, or all dropped\n"
    "  check [--repair]           find duplicate names, duplicate or missing places\n"
    "                             and damaged records; --repair mends what is safe\n"
    "  bulletins                  rebuild the standings files now\n"
    "\n"
    "After every change (remove, rename, move, reset, a repair that mended anything)\n"
    "the standings are rebuilt, or the tool says plainly that they were not. remove\n"
    "and reset first copy the player file as it was to the same name with ~ behind it.\n"
    "\n"
    "--json prints JSON, --tsv tab-separated lines with a header line.\n"
    "Names are matched in upper case, as the door stores them.\n"
    "\n"
    "Exit status: 0 done, 1 a problem found, the change refused, or the standings not\n"
    "rebuilt after it; 2 wrong usage.\n";

enum class Format { Text, Tsv, Json };

// A failure already reported on standard error.
struct Refused {
  int exitCode;
};

// Throws rather than exits, so the destructors of the callers' locals run on the way to main, the
// file lock's among them. Checks can call it as a plain statement, since control does not come
// back.
[[noreturn]] void Fail(const std::string& where, const std::string& message, int code = kExitProblem) {
  std::cerr << "trivolant-players: " << where << ": " << message << "\n";
  throw Refused{code};
}

// The platform of a program without a caller: the system clock, no screen to show, and the
// game's lines for the sysop (a web page skipped) on standard error.
class PlayersToolPlatform final : public lintelkit::ToolPlatform {
 public:
  int told = 0;  // lines told so far

 protected:
  // The sysop runs the tool at his terminal: standard error is his, and the system log is
  // left to the door.
  void LogToSystem(std::string_view, lintelkit::LogPriority) override {}
  bool WriteSysopLine(std::string_view line) override {
    std::cerr << "trivolant-players: " << line << "\n";
    ++told;
    return true;
  }
};

// Reads the configuration as the door does: the framework's lines (four, six for GTUSER.BBS),
// then the game's items with their rules.
void ReadConfiguration(const std::string& path) {
  if (!lintelkit::DosFileExists(path)) Fail(path, "no such configuration file");
  // The kit's lines into the call record as the door takes them (standings the tool creates
  // are then named as the configuration spells them, as the door's are), then the game's items.
  lintelkit::TextFile config = lintelkit::OpenDoorSettings(path);
  trivolant::ReadGameSettings(config);
  config.Close();
  if (game.settings.PlayerFile.empty()) Fail(path, "names no player file (item 2)");
}

const std::string& PlayerFile() { return game.settings.PlayerFile; }

std::string Trimmed(const std::string& text) { return lintelkit::TrimTrailingBlanks(text); }

// The player file as the records it holds; used = the unbroken run of used records from
// record 1, which is all the game ever looks at.
struct PlayerFileImage {
  std::vector<PlayerRecord> records;  // [0] is record 1
  int64_t bytes = 0;                  // the file's length
  size_t used = 0;
};

// Loads the whole records and leaves out a cut-off tail, which bytes still counts; that is how
// check notices it. With 81-byte records, 8110 bytes give 100 records and 10 bytes over. Call it
// with the lock held, or the door could change the file between two reads.
PlayerFileImage ReadImage() {
  PlayerFileImage image;
  auto file = lintelkit::RecordFile::Open(PlayerFile(), lintelkit::OpenKind::RecordsRead,
                                          trivolant::kPlayerRecordLength);
  image.bytes = file.FileLength();
  const int64_t whole = image.bytes / static_cast<int64_t>(trivolant::kPlayerRecordLength);
  for (int64_t n = 1; n <= whole; ++n) image.records.push_back(trivolant::DecodePlayerRecord(file.ReadRecord(n)));
  file.Close();
  // Stops at the first unused record. For used, used, unused, used it gives 2, and the fourth
  // record is in records but outside the range the commands search.
  while (image.used < image.records.size() && !trivolant::IsUnusedRecord(image.records[image.used]))
    ++image.used;
  return image;
}

// Writes records first..last (1-based) of the image back in place.
void WriteRecords(const PlayerFileImage& image, size_t first, size_t last) {
  // An image without players gives the range 1..0; then the file is not even opened.
  if (first > last) return;
  auto file = lintelkit::RecordFile::Open(PlayerFile(), lintelkit::OpenKind::RecordsReadWrite,
                                          trivolant::kPlayerRecordLength);
  for (size_t n = first; n <= last; ++n)
    file.WriteRecord(static_cast<int64_t>(n), trivolant::EncodePlayerRecord(image.records[n - 1]));
  file.Close();
}

// The whole-file lock that excludes every record update of the door while the tool works.
trivolant::NodeLock LockPlayerFile() {
  const std::string path = trivolant::PlayerFilePath();  // one search for the test, the lock and the journal
  if (!lintelkit::LinuxFileExists(path)) {
    // A relative name is looked up in the current directory, as the door does in its
    // start-up directory: say which directory, since a tool run elsewhere lands here too.
    const std::string& name = PlayerFile();
    // For an absolute name or one with a drive letter the current directory would explain nothing,
    // so the message leaves it out.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
      Fail(name, "no player file yet (no one has played)");
    // With an error_code a failure gives an empty path, where the plain form would throw and the
    // message below would be lost.
    std::error_code error;
    const std::string here = std::filesystem::current_path(error).string();
    Fail(name, "no player file in " + here +
                   " yet (no one has played here; run the tool in the door's play directory)");
  }
  // The caller has to keep the returned object from before the image is read until after the last
  // write. Otherwise an old image could overwrite what the door stored in between.
  trivolant::NodeLock lock = trivolant::NodeLock::AcquireResolved(path, 0, 0);
  // An update that a killed door left in the intent journal is finished (or a torn one dropped)
  // first, as the next door would: replayed later, it would write its records over the tool's
  // changes, at record numbers that a removal may have given to other players.
  trivolant::SettleJournalLocked(path);
  return lock;
}

std::string UpperName(const std::string& name) { return lintelkit::UpperCase(lintelkit::TrimBlanks(name)); }

// "1 player", "3 players".
std::string Counted(size_t count, const std::string& thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// Copies the player file as it stands to the same name with "~" behind it, before a change
// that cannot be undone otherwise (remove, reset): in one step, with the player file's mode,
// replacing the backup of the change before. Returns the backup's name.
std::string BackUpPlayerFile() {
  const std::string path = trivolant::PlayerFilePath();
  const std::string backup = path + "~";
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, std::string("cannot read it for the backup: ") + std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  try {
    lintelkit::ReplaceFile(backup, bytes.str());
  } catch (const lintelkit::RuntimeError& error) {
    Fail(backup, std::string("no backup, so nothing is changed: ") + error.what());
  }
  struct stat mode {};
  if (stat(path.c_str(), &mode) == 0) chmod(backup.c_str(), mode.st_mode & 07777);
  return backup;
}

// The one used record carrying the name; refuses none, or more than one.
size_t FindPlayer(const PlayerFileImage& image, const std::string& name) {
  // Stored names are 30 characters wide, so a longer one is cut to match.
  const std::string wanted = UpperName(name).substr(0, 30);
  // Gathers every match instead of stopping at the first, so that a change is refused when it is
  // unclear which record is meant. The result is an index from 0, one less than the record number
  // shown to the sysop.
  std::vector<size_t> found;
  for (size_t i = 0; i < image.used; ++i)
    if (Trimmed(image.records[i].FullName) == wanted) found.push_back(i);
  if (found.empty()) Fail(PlayerFile(), "no player named " + wanted);
  if (found.size() > 1)
    Fail(PlayerFile(), std::to_string(found.size()) + " records carry the name " + wanted + " (see check)");
  return found[0];
}

// ------------------------------------------------------------------------------------------
// Output.

struct Row {
  int place = 0;          // pyramid place, or rank in the points order
  size_t record = 0;      // record number
  // Points into the image, which has to outlive the rows and keep its vector unresized meanwhile.
  const PlayerRecord* player = nullptr;
};

// JSON strings carry UTF-8: the name's code page 437 bytes are given as their glyphs.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // The unsigned type matters: as a signed char, byte 0x82 would be negative and be taken for a
  // control character.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (c >= 0x80) {
      // Byte 0x82, an e with an acute accent, comes out as the two bytes C3 A9.
      lintelkit::AppendUtf8(out, lintelkit::Cp437Glyph(c));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A new player's date of last play.
bool NeverPlayed(const std::string& played) { return played == "000000"; }

// Tab-separated fields hold no tab or line end.
std::string TsvField(const std::string& text) {
  std::string out = text;
  // Each such character becomes one blank, so a damaged name cannot add a column or a row. Other
  // bytes stay in code page 437, unlike in JSON.
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

void PrintRows(const std::vector<Row>& rows, Format format, bool detailed) {
  std::string out;
  if (format == Format::Json) out += detailed ? "" : "[";
  if (format == Format::Tsv)
    out += std::string("place\tname\tsex\tlast_played\tchallenged\tlost\tpoints") +
           (detailed ? "\trecord\tfirst\tlast" : "") + "\n";
  if (format == Format::Text && !detailed)
    out += "Place  Name                            Sex  Played  Chall  Lost     Points\n";
  bool first = true;
  for (const Row& row : rows) {
    const PlayerRecord& p = *row.player;
    const std::string name = Trimmed(p.FullName);
    const std::string sex = lintelkit::TrimBlanks(p.Sex);
    const std::string played = Trimmed(p.LastPlayed);
    if (format == Format::Json) {
      out += first ? "" : ",";
      out += "{\"place\":" + std::to_string(row.place) + ",\"name\":" + JsonString(name) +
             ",\"sex\":" + JsonString(sex) + ",\"last_played\":" + (NeverPlayed(played) ? "null" : JsonString(played)) +
             ",\"challenged\":" + std::to_string(p.TimesChallenged) +
             ",\"lost\":" + std::to_string(p.TimesLost) + ",\"points\":" + std::to_string(p.Points);
      if (detailed)
        out += ",\"record\":" + std::to_string(row.record) + ",\"first\":" + JsonString(Trimmed(p.First)) +
               ",\"last\":" + JsonString(Trimmed(p.Last));
      out += "}";
    } else if (format == Format::Tsv) {
      out += std::to_string(row.place) + "\t" + TsvField(name) + "\t" + TsvField(sex) + "\t" + TsvField(played) +
             "\t" + std::to_string(p.TimesChallenged) + "\t" + std::to_string(p.TimesLost) + "\t" +
             std::to_string(p.Points);
      if (detailed)
        out += "\t" + std::to_string(row.record) + "\t" + TsvField(Trimmed(p.First)) + "\t" + TsvField(Trimmed(p.Last));
      out += "\n";
    } else if (detailed) {
      out += "Name:            " + name + "\n";
      out += "First, last:     " + Trimmed(p.First) + ", " + Trimmed(p.Last) + "\n";
      out += "Record:          " + std::to_string(row.record) + "\n";
      out += std::string(trivolant::PointsGame() ? "Rank:            " : "Place:           ") + std::to_string(row.place) + "\n";
      out += "Sex:             " + (sex.empty() ? std::string("(not asked yet)") : sex) + "\n";
      out += "Last played:     " + (NeverPlayed(played) ? std::string("never") : played) + "\n";
      out += "Challenged/lost: " + std::to_string(p.TimesChallenged) + "/" + std::to_string(p.TimesLost) + "\n";
      out += "Points:          " + std::to_string(p.Points) + "\n";
    } else {
      char line[160];
      std::snprintf(line, sizeof line, "%5d  %-30s  %-3s  %-6s  %5d  %4d  %9ld\n", row.place, name.c_str(),
                    sex.c_str(), played.c_str(), p.TimesChallenged, p.TimesLost, static_cast<long>(p.Points));
      out += line;
    }
    first = false;
  }
  if (format == Format::Json) out += detailed ? "\n" : "]\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// The used players in the order asked: pyramid places (ties by record number), or points as
// the game ranks them (its own sort over the first 300, the rest behind in file order).
std::vector<Row> OrderedRows(const PlayerFileImage& image, bool byPoints) {
  std::vector<Row> rows;
  if (byPoints) {
    // The game's sort works on a table of fixed size, so no more players than that can be ranked
    // by it.
    const size_t ranked = std::min<size_t>(image.used, trivolant::kRankingListSize);
    // The table counts from 1 and carries the record number beside the points, so that each entry
    // still leads to its record after the sort.
    auto list = std::make_unique<trivolant::RankingTable>();
    for (size_t i = 0; i < ranked; ++i)
      (*list)[i + 1] = {static_cast<float>(image.records[i].Points), static_cast<float>(i + 1)};
    trivolant::SortByPoints(*list, static_cast<int>(ranked));
    for (size_t i = 1; i <= ranked; ++i) {
      // The table holds record numbers as floats; this turns one back into a number fit for
      // indexing.
      const auto record = static_cast<size_t>(lintelkit::RoundHalfEven((*list)[i].RecordNumber));
      rows.push_back({static_cast<int>(i), record, &image.records[record - 1]});
    }
    // Ranks go on where the sort stopped. With a table of 300 and 305 players, records 301 to 305
    // get ranks 301 to 305 whatever their points.
    for (size_t i = ranked; i < image.used; ++i)
      rows.push_back({static_cast<int>(i + 1), i + 1, &image.records[i]});
    return rows;
  }
  for (size_t i = 0; i < image.used; ++i) rows.push_back({image.records[i].Place, i + 1, &image.records[i]});
  // Has to be a stable sort: for a place held twice it keeps the lower record number first.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.place < b.place; });
  return rows;
}

// ------------------------------------------------------------------------------------------
// Commands.

int List(bool byPoints, Format format) {
  auto lock = LockPlayerFile();
  const PlayerFileImage image = ReadImage();
  // The image is a copy in memory, so the door need not wait while the list is printed.
  lock.Release();
  PrintRows(OrderedRows(image, byPoints), format, false);
  return kExitOk;
}

int Show(const std::string& name, Format format) {
  auto lock = LockPlayerFile();
  const PlayerFileImage image = ReadImage();
  lock.Release();
  const size_t index = FindPlayer(image, name);
  // A rank in the points order exists only once all players are sorted, so every row is made and
  // the one with the right record number is picked.
  for (const Row& row : OrderedRows(image, trivolant::PointsGame()))
    if (row.record == index + 1) PrintRows({row}, format, true);
  return kExitOk;
}

// Moves records behind a removed one down by one, renumbering them, and frees the last.
void CloseUp(PlayerFileImage& image, size_t index) {
  // Saved first, since the shift below overwrites this record. Take A, B, C, D in records 1 to 4
  // on places 3, 1, 2, 4 and remove B: the places behind 1 move up, giving A 2, C 1 and D 3, then
  // C and D move to records 2 and 3 and record 4 is freed. A removed place below 1 leaves no gap,
  // so then no place changes.
  const int place = image.records[index].Place;
  if (place >= 1)
    for (size_t i = 0; i < image.used; ++i)
      if (i != index && image.records[i].Place > place) --image.records[i].Place;
  // Runs from the gap towards the end, so each record is copied before it is itself overwritten.
  // The number field must follow the new position, as check compares the two.
  for (size_t i = index; i + 1 < image.used; ++i) {
    image.records[i] = image.records[i + 1];
    image.records[i].Id = static_cast<int16_t>(i + 1);
  }
  image.records[image.used - 1] = trivolant::UnusedPlayerRecord(static_cast<int32_t>(image.used));
  WriteRecords(image, 1, image.used);  // places changed before the removed record too
  // Comes after the write, which has to cover the freed last record too.
  --image.used;
}

int Remove(const std::string& name) {
  auto lock = LockPlayerFile();
  PlayerFileImage image = ReadImage();
  const size_t index = FindPlayer(image, name);
  const std::string removed = Trimmed(image.records[index].FullName);
  const std::string backup = BackUpPlayerFile();
  CloseUp(image, index);
  std::cout << "removed " << removed << "; " << Counted(image.used, "player") << " left (the file before kept as "
            << backup << ")\n";
  return kExitOk;
}

// First and last name as the door makes them from a full name.
void SetNames(PlayerRecord& record, const std::string& name) {
  // The first word is the first name and the second word the last name: JO ANN CALLER gives JO and
  // ANN. A name of one word serves as both, so JO gives JO and JO.
  const size_t blank = name.find(' ');
  std::string first = blank == std::string::npos ? name : name.substr(0, blank);
  std::string last = name;
  if (blank != std::string::npos) {
    const std::string rest = lintelkit::TrimBlanks(name.substr(blank + 1));
    last = rest.substr(0, rest.find(' '));
  }
  // The record's fields have a fixed width, so each text is filled up with blanks. The callers'
  // comparisons trim these again.
  auto padded = [](std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
  };
  record.First = padded(first.substr(0, 15), 15);
  record.Last = padded(last.substr(0, 15), 15);
  record.FullName = padded(name, 30);
}

int Rename(const std::string& oldName, const std::string& newName) {
  // Everything that can be judged from the new name alone is tested before the lock, so a bad name
  // does not hold up the door.
  const std::string wanted = UpperName(newName);
  if (wanted.empty()) Fail(newName, "the new name is empty");
  if (wanted.size() > 30) Fail(wanted, "has " + std::to_string(wanted.size()) + " characters, at most 30 fit");
  // An unused record is known by this name. A player who carried it would end the run of used
  // records and hide everybody behind him.
  if (wanted.substr(0, 15) == trivolant::kEmptyName) Fail(wanted, "marks an unused record");
  for (unsigned char c : wanted)
    if (c < 0x20 || c == 0x7F) Fail(newName, "holds a control character");
  auto lock = LockPlayerFile();
  PlayerFileImage image = ReadImage();
  const size_t index = FindPlayer(image, oldName);
  // The player's own record is left out, so giving him the name he already has is no clash.
  for (size_t i = 0; i < image.used; ++i)
    if (i != index && Trimmed(image.records[i].FullName) == wanted) Fail(PlayerFile(), wanted + " is already a player");
  SetNames(image.records[index], wanted);
  // Only this record changes, so the others are not written; the place and the counts stay with
  // the player.
  WriteRecords(image, index + 1, index + 1);
  std::cout << "renamed " << UpperName(oldName) << " to " << wanted << "\n";
  return kExitOk;
}

int Move(const std::string& name, const std::string& placeText) {
  if (placeText.empty() || placeText.find_first_not_of("0123456789") != std::string::npos ||
      placeText.size() > 5 || std::stol(placeText) < 1 || std::stol(placeText) > 32767)
    Fail(placeText, "is not a place (1 to 32767)", kExitUsage);
  const int place = static_cast<int>(std::stol(placeText));
  if (trivolant::PointsGame()) Fail(PlayerFile(), "in the points game the places follow the points; nobody is moved");
  auto lock = LockPlayerFile();
  PlayerFileImage image = ReadImage();
  const size_t index = FindPlayer(image, name);
  // The pyramid's places run 1..players; a place past the last would leave a gap above it.
  if (place > static_cast<int>(image.used))
    Fail(PlayerFile(), "place " + placeText + " lies outside 1-" + std::to_string(image.used) +
                           " (" + Counted(image.used, "player") + "); nobody is moved");
  std::vector<size_t> holders;
  for (size_t i = 0; i < image.used; ++i)
    if (i != index && image.records[i].Place == place) holders.push_back(i);
  if (holders.size() > 1) Fail(PlayerFile(), "place " + placeText + " is held twice (see check)");
  const int old = image.records[index].Place;
  image.records[index].Place = static_cast<int16_t>(place);
  std::cout << Trimmed(image.records[index].FullName) << " moved from place " << old << " to " << place;
  if (!holders.empty()) {
    image.records[holders[0]].Place = static_cast<int16_t>(old);
    WriteRecords(image, holders[0] + 1, holders[0] + 1);
    std::cout << "; " << Trimmed(image.records[holders[0]].FullName) << " takes place " << old;
  }
  std::cout << "\n";
  WriteRecords(image, index + 1, index + 1);
  return kExitOk;
}

int Reset(bool keepNames) {
  auto lock = LockPlayerFile();
  PlayerFileImage image = ReadImage();
  const size_t players = image.used;
  const std::string backup = BackUpPlayerFile();
  if (keepNames) {
    for (size_t i = 0; i < image.used; ++i) {
      PlayerRecord& r = image.records[i];
      r.Id = static_cast<int16_t>(i + 1);
      r.LastPlayed = "000000";
      r.Place = static_cast<int16_t>(i + 1);  // as if each had just joined, in file order
      r.TimesChallenged = r.TimesLost = r.Reserved = 0;
      r.Points = 0;
    }
    WriteRecords(image, 1, image.used);
    std::cout << "new season: " << Counted(players, "player") << " kept, places, counts, points and dates cleared";
  } else {
    const size_t count = std::max<size_t>(image.records.size(), trivolant::kNewPlayerFileRecords);
    image.records.resize(count);
    for (size_t i = 0; i < count; ++i) image.records[i] = trivolant::UnusedPlayerRecord(static_cast<int32_t>(i + 1));
    WriteRecords(image, 1, count);
    std::cout << "new season: " << Counted(players, "player") << " dropped";
  }
  std::cout << " (the file before kept as " << backup << ")\n";
  return kExitOk;
}

struct Problem {
  size_t record;         // 0: the file as a whole
  std::string text;
  bool mended = false;
};

bool PrintableName(const std::string& text) {
  // Bytes from 0x80 up pass, as they are letters and signs in code page 437.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

int Check(bool repair, Format format, bool& changedFile) {
  auto lock = LockPlayerFile();
  PlayerFileImage image = ReadImage();
  std::vector<Problem> problems;
  std::vector<size_t> changed;  // records to write back (1-based)
  const auto length = static_cast<int64_t>(trivolant::kPlayerRecordLength);

  if (image.bytes % length != 0)
    problems.push_back({image.records.size() + 1, "the file ends inside this record (" +
                                                      std::to_string(image.bytes % length) + " of 81 bytes)"});
  // Used records behind the first unused one are never seen by the game: closed up on repair.
  std::vector<size_t> hidden;
  for (size_t i = image.used; i < image.records.size(); ++i)
    if (!trivolant::IsUnusedRecord(image.records[i])) hidden.push_back(i);
  if (!hidden.empty()) {
    Problem p{image.used + 1, std::to_string(hidden.size()) +
                                  " used records stand behind this unused one; the game never sees them"};
    if (repair) {
      size_t to = image.used;
      for (size_t from : hidden) {
        image.records[to] = image.records[from];
        image.records[from] = trivolant::UnusedPlayerRecord(static_cast<int32_t>(from + 1));
        changed.push_back(to + 1);
        changed.push_back(from + 1);
        ++to;
      }
      image.used = to;
      p.mended = true;
    }
    problems.push_back(p);
  }

  for (size_t i = 0; i < image.used; ++i) {
    PlayerRecord& r = image.records[i];
    const size_t number = i + 1;
    auto note = [&](const std::string& text, bool mendable, const std::function<void()>& mend) {
      Problem p{number, text};
      if (repair && mendable) {
        mend();
        changed.push_back(number);
        p.mended = true;
      }
      problems.push_back(p);
    };
    if (r.Id != static_cast<int16_t>(number))
      note("its number field says " + std::to_string(r.Id), true, [&] { r.Id = static_cast<int16_t>(number); });
    if (Trimmed(r.FullName).empty()) note("the name is blank", false, [] {});
    if (!PrintableName(r.FullName) || !PrintableName(r.First) || !PrintableName(r.Last))
      note("a name holds control characters", false, [] {});
    if (r.Sex != "M" && r.Sex != "F" && r.Sex != " ")
      note("sex " + JsonString(r.Sex) + " is none of M, F or blank", true, [&] { r.Sex = " "; });
    if (r.LastPlayed.find_first_not_of("0123456789") != std::string::npos)
      note("last played " + JsonString(r.LastPlayed) + " is not a yymmdd date", true, [&] { r.LastPlayed = "000000"; });
    if (r.TimesChallenged < 0 || r.TimesLost < 0)
      note("a negative challenge count", true, [&] {
        r.TimesChallenged = std::max<int16_t>(r.TimesChallenged, 0);
        r.TimesLost = std::max<int16_t>(r.TimesLost, 0);
      });
    if (r.Reserved != 0) note("the reserved field is not 0", true, [&] { r.Reserved = 0; });
  }

  std::map<std::string, std::vector<size_t>> names;
  for (size_t i = 0; i < image.used; ++i) names[Trimmed(image.records[i].FullName)].push_back(i + 1);
  for (const auto& [name, records] : names) {
    if (records.size() < 2 || name.empty()) continue;
    std::string list;
    for (size_t n : records) list += (list.empty() ? "" : ", ") + std::to_string(n);
    problems.push_back({records[0], "the name " + name + " is carried by records " + list +
                                        " (remove or rename one of them)"});
  }

  // The pyramid game's places are 1..players, each held once.
  if (!trivolant::PointsGame() && image.used > 0) {
    std::map<int, std::vector<size_t>> holders;
    for (size_t i = 0; i < image.used; ++i) holders[image.records[i].Place].push_back(i + 1);
    std::vector<std::string> faults;
    for (const auto& [place, records] : holders) {
      if (place < 1 || place > static_cast<int>(image.used))
        faults.push_back("place " + std::to_string(place) + " lies outside 1-" + std::to_string(image.used));
      else if (records.size() > 1)
        faults.push_back("place " + std::to_string(place) + " is held " + std::to_string(records.size()) + " times");
    }
    for (int place = 1; place <= static_cast<int>(image.used); ++place)
      if (!holders.count(place)) faults.push_back("place " + std::to_string(place) + " is held by nobody");
    const bool mend = repair && !faults.empty();
    if (mend) {
      // Places given anew in their present order (ties by record number): nobody jumps.
      std::vector<size_t> order(image.used);
      for (size_t i = 0; i < image.used; ++i) order[i] = i;
      std::stable_sort(order.begin(), order.end(),
                       [&](size_t a, size_t b) { return image.records[a].Place < image.records[b].Place; });
      for (size_t k = 0; k < order.size(); ++k) {
        if (image.records[order[k]].Place != static_cast<int16_t>(k + 1)) changed.push_back(order[k] + 1);
        image.records[order[k]].Place = static_cast<int16_t>(k + 1);
      }
    }
    for (const std::string& fault : faults) problems.push_back({0, fault, mend});
  }

  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  for (size_t number : changed) WriteRecords(image, number, number);
  lock.Release();
  changedFile = !changed.empty();

  bool left = false;
  std::string out = format == Format::Json ? "[" : format == Format::Tsv ? "record\tproblem\tmended\n" : "";
  for (size_t k = 0; k < problems.size(); ++k) {
    const Problem& p = problems[k];
    left = left || !p.mended;
    if (format == Format::Json) {
      out += (k ? "," : "") + std::string("{\"record\":") + std::to_string(p.record) +
             ",\"problem\":" + JsonString(p.text) + ",\"mended\":" + (p.mended ? "true" : "false") + "}";
    } else if (format == Format::Tsv) {
      out += std::to_string(p.record) + "\t" + TsvField(p.text) + "\t" + (p.mended ? "yes" : "no") + "\n";
    } else {
      out += PlayerFile() + (p.record ? ": record " + std::to_string(p.record) : std::string()) + ": " + p.text +
             (p.mended ? " (mended)" : "") + "\n";
    }
  }
  if (format == Format::Json) out += "]\n";
  if (format == Format::Text) {
    // The players and problems there are now: after a repair what it mended is counted apart.
    const size_t mended = static_cast<size_t>(
        std::count_if(problems.begin(), problems.end(), [](const Problem& p) { return p.mended; }));
    const size_t open = problems.size() - mended;
    out += PlayerFile() + ": " + Counted(image.used, "player") + ", " +
           (open == 0 ? std::string("no problems") : Counted(open, "problem")) + (mended && open ? " left" : "") +
           (mended ? " (" + std::to_string(mended) + " mended)" : std::string()) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return left ? kExitProblem : kExitOk;
}

// Makes the standings files (and the web pages) anew from the player file, as the door does
// after a play, and says which (on standard error when standard output carries JSON or TSV).
// afterChange: a change was just made, and a failure here must say plainly that it stands
// while the standings do not show it.
int RebuildStandings(bool afterChange, Format format) {
  std::ostream& say = format == Format::Text ? std::cout : std::cerr;
  auto& platform = static_cast<PlayersToolPlatform&>(*lintelkit::door.platform);
  const int toldBefore = platform.told;
  try {
    trivolant::BuildBulletin();
  } catch (const lintelkit::RuntimeError& error) {
    std::cerr << "trivolant-players: " << (afterChange ? "the change is made, but " : "")
              << "the standings were not rebuilt: " << error.what()
              << (afterChange ? " (run the bulletins command once that is mended)" : "") << "\n";
    return kExitProblem;
  }
  // The files as they stand on disk (the settings hold them upper-cased).
  auto onDisk = [](const std::string& name) { return lintelkit::ResolveDosPath(name); };
  say << "standings rebuilt: " << onDisk(game.settings.PyramidBulletin) << ", "
      << onDisk(game.settings.PyramidBulletinAnsi);
  if (trivolant::PointsGame())
    say << ", " << onDisk(game.settings.ScoresBulletin) << ", " << onDisk(game.settings.ScoresBulletinAnsi);
  const std::string web = lintelkit::door.platform->Environment(trivolant::kWebDirVariable);
  const bool pagesFailed = platform.told != toldBefore;
  if (!web.empty() && !pagesFailed) say << " and the pages in " << web;
  say << "\n";
  if (pagesFailed) {
    std::cerr << "trivolant-players: the web pages in " << web << " were not all written\n";
    return kExitProblem;
  }
  return kExitOk;
}

int Run(int argc, char** argv) {
  std::vector<std::string> words;
  Format format = Format::Text;
  std::optional<std::string> by;
  bool repair = false, keepNames = false, dropNames = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (argc == 2 && word == "--help") {
      std::cout << kUsage;
      return kExitOk;
    }
    if (argc == 2 && word == "--version") {
      std::cout << lintelkit::VersionText(
          {.name = "trivolant-players", .version = trivolant::kVersion, .licence = trivolant::kLicence});
      return kExitOk;
    }
    if (word == "--json") {
      format = Format::Json;
    } else if (word == "--tsv") {
      format = Format::Tsv;
    } else if (word == "--repair") {
      repair = true;
    } else if (word == "--keep-names") {
      keepNames = true;
    } else if (word == "--drop-names") {
      dropNames = true;
    } else if (word == "--by") {
      if (i + 1 >= argc) Fail("--by", "needs place or points", kExitUsage);
      by = argv[++i];
      if (*by != "place" && *by != "points") Fail("--by", "takes place or points", kExitUsage);
    } else if (word.size() > 1 && word[0] == '-' && word != "-") {
      Fail(word, "unknown option (see --help)", kExitUsage);
    } else {
      words.push_back(word);
    }
  }
  if (words.size() < 2) Fail(words.empty() ? "usage" : words[0], "needs CONFIG and a COMMAND (see --help)", kExitUsage);
  const std::string& command = words[1];
  const std::vector<std::string> args(words.begin() + 2, words.end());
  struct Shape {
    size_t arguments;
    bool formats, byOption, repairOption, namesOption;
  };
  static const std::map<std::string, Shape> kShapes = {
      {"list", {0, true, true, false, false}},       {"show", {1, true, false, false, false}},
      {"remove", {1, false, false, false, false}},   {"rename", {2, false, false, false, false}},
      {"move", {2, false, false, false, false}},     {"reset", {0, false, false, false, true}},
      {"check", {0, true, false, true, false}},      {"bulletins", {0, false, false, false, false}},
  };
  const auto shape = kShapes.find(command);
  if (shape == kShapes.end()) Fail(command, "unknown command (see --help)", kExitUsage);
  const Shape& s = shape->second;
  if (args.size() != s.arguments)
    Fail(command, "takes " + std::to_string(s.arguments) + (s.arguments == 1 ? " argument" : " arguments"),
         kExitUsage);
  if ((format != Format::Text && !s.formats) || (by && !s.byOption) || (repair && !s.repairOption) ||
      ((keepNames || dropNames) && !s.namesOption))
    Fail(command, "does not take that option (see --help)", kExitUsage);
  if (command == "reset" && keepNames == dropNames)
    Fail(command, "needs --keep-names or --drop-names", kExitUsage);

  lintelkit::WarnToolRunAsRoot("trivolant-players");
  PlayersToolPlatform platform;
  lintelkit::ResetDoor(&platform);
  trivolant::ResetGame();
  ReadConfiguration(words[0]);
  if (command == "list") return List(by ? *by == "points" : trivolant::PointsGame(), format);
  if (command == "show") return Show(args[0], format);
  if (command == "bulletins") return RebuildStandings(false, format);
  // The changes: each made whole under the player file's lock (or refused, changing nothing),
  // then the standings made anew to show it.
  int code = kExitOk;
  bool changed = true;
  if (command == "remove") code = Remove(args[0]);
  if (command == "rename") code = Rename(args[0], args[1]);
  if (command == "move") code = Move(args[0], args[1]);
  if (command == "reset") code = Reset(keepNames);
  if (command == "check") code = Check(repair, format, changed);
  if (!changed) return code;
  return std::max(code, RebuildStandings(true, format));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const Refused& refused) {
    // Fail has printed the message already, so only the code is passed on.
    return refused.exitCode;
  } catch (const lintelkit::RuntimeError& error) {
    std::cerr << "trivolant-players: error " << error.code << ": " << error.what() << "\n";
    return kExitProblem;
  } catch (const lintelkit::DoorEnd&) {
    // Game code that the tool shares with the door can end a run by throwing DoorEnd; for the tool
    // that means the command did not finish.
    std::cerr << "trivolant-players: the game ended the run early\n";
    return kExitProblem;
  } catch (const std::exception& error) {
    std::cerr << "trivolant-players: " << error.what() << "\n";
    return kExitProblem;
  }
}

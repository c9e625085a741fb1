// The standings files: the pyramid in ANSI and plain text and, in the points game, the points list in both forms.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "text/numbers.h"
#include "game/game.h"
#include "game/node_lock.h"
#include "game/pyramid_frame.h"
#include "game/web_standings.h"
#include "platform/dos_path.h"
#include "platform/file_replace.h"

namespace trivolant {

using lintelkit::ClearScreen;
using lintelkit::door;
using lintelkit::GetInput;
using lintelkit::ShowText;

namespace {

const std::string kEsc = "\x1b";
const char kVertical = '\xB3';

// Blanks that centre a text of this length on an 80-column line (halves to the even neighbour).
std::string CentringBlanks(size_t length) {
  const auto blanks = lintelkit::RoundHalfEven((80.0 - static_cast<double>(length)) / 2);
  return std::string(blanks > 0 ? static_cast<size_t>(blanks) : 0, ' ');
}
std::string Centred(const std::string& text) { return CentringBlanks(text.size()) + text; }

std::vector<std::string> RowLabels(int row) {
  std::vector<std::string> labels;
  const int first = FirstPlaceOfRow(row);
  for (int place = first; place < first + row; ++place) labels.push_back(PlaceLabel(place));
  return labels;
}

// The label line of a pyramid row: the indent, then each label (behind its colour) and a bar.
std::string LabelLine(int row, const std::string& colour) {
  std::string line = std::string(PyramidIndent(row), ' ') + kVertical;
  for (const std::string& label : RowLabels(row)) {
    if (colour.empty()) {
      line += label + kVertical;
    } else {
      line += colour + label + kEsc + "[0;37m" + kVertical;
    }
  }
  return line;
}

// Where the standings files go, each resolved once before the first of them is replaced: each
// replacement renames into the directory, which would make the next name's search read the
// whole directory again. When two of the names could be one file (the same last component,
// ignoring case), each is resolved just before it is written instead, as a file the first
// replacement created must then be found by the next.
class StandingsTargets {
 public:
  explicit StandingsTargets(const std::vector<const std::string*>& names) {
    for (const std::string* name : names) resolved_.push_back(lintelkit::ResolveDosPath(*name));
    for (size_t a = 0; a < resolved_.size() && !late_; ++a)
      for (size_t b = a + 1; b < resolved_.size() && !late_; ++b)
        late_ = lintelkit::UpperCase(LastComponent(resolved_[a])) == lintelkit::UpperCase(LastComponent(resolved_[b]));
    names_ = names;
  }
  // The path to write the file named `name` (one of those given) to.
  std::string PathOf(const std::string& name) const {
    if (late_) return lintelkit::ResolveDosPath(name);
    for (size_t k = 0; k < names_.size(); ++k)
      if (names_[k] == &name) return resolved_[k];
    return lintelkit::ResolveDosPath(name);
  }

 private:
  static std::string_view LastComponent(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
  }
  std::vector<const std::string*> names_;
  std::vector<std::string> resolved_;
  bool late_ = false;
};

void ReplaceStandingsFile(const StandingsTargets& targets, const std::string& name,
                          const std::vector<std::string>& lines) {
  ReplaceResolvedTextFile(targets.PathOf(name), lines, false);
}

// The same for a file's bytes already made (its lines with their CR LF). Not synced: the
// standings are made from the player file, which is, and the next rebuild makes them again.
void ReplaceStandingsBytes(const StandingsTargets& targets, const std::string& name, const std::string& bytes) {
  lintelkit::ReplaceFile(targets.PathOf(name), bytes, {.sync = false, .temporarySuffix = ".~tmp"});
}

void WritePyramidFiles(const StandingsTargets& targets, bool female) {
  static const char* kRowColour[kPyramidRows + 1] = {"",        "[0;1;37;5m", "[0;1;31m",
                                                      "[0;1;36m", "[0;1;32m",   "[0;1;33m",
                                                      "[0;1;35m", ""};
  const std::string title = Centred(female ? "Trivolette" : "    Trivolant");
  const std::string clear = kEsc + "[40m" + kEsc + "[2J";
  std::vector<std::string> ansi = {clear, kEsc + "[0;1;37m" + title, ""};
  std::vector<std::string> plain = {clear, title, ""};

  ansi.push_back(kEsc + "[0;37m" + PyramidFrameLine(1));
  for (int row = 1; row <= kPyramidRows; ++row) {
    const std::string colour = row < kPyramidRows ? kEsc + kRowColour[row] : "";
    ansi.push_back(LabelLine(row, colour));
    if (row < kPyramidRows) {
      ansi.push_back((row == 1 ? kEsc + "[0;37m" : "") + PyramidFrameLine(2 * row + 1));
    } else {
      ansi.push_back(PyramidFrameLine(15));
    }

    std::string joined;
    for (const std::string& label : RowLabels(row)) joined += (joined.empty() ? "" : " ") + label;
    plain.push_back(Centred(joined));
    plain.push_back("");
  }

  const std::string luck = Centred("Have you tried your luck lately?") + kEsc + "[0;37m";
  ansi.push_back(kEsc + "[0;1;32m" + luck);
  plain.push_back(luck);

  ReplaceStandingsFile(targets, game.settings.PyramidBulletinAnsi, ansi);
  ReplaceStandingsFile(targets, game.settings.PyramidBulletin, plain);
}

void WriteScoreFiles(const StandingsTargets& targets, bool female) {
  const std::string title = Centred(female ? "Trivolette Point Standing" : "Trivolant Point Standing");
  const lintelkit::Clock& clock = door.platform->clock();
  const std::string asOf =
      Centred("As of " + lintelkit::DateText(clock) + " at " + lintelkit::TimeText(clock));
  // Both files' bytes are made in one go each (lines ending in CR LF), a line of 70 visible
  // characters per ranked player.
  const int count = std::min(game.RankingCount, kPlayerTableSize);
  std::string plain, ansi;
  plain.reserve(static_cast<size_t>(count + 3) * 72 + title.size() + asOf.size());
  ansi.reserve(static_cast<size_t>(count + 3) * 92 + title.size() + asOf.size());
  plain.append(title).append("\r\n").append(asOf).append("\r\n\r\n");
  ansi.append(kEsc).append("[0;1;36m").append(title).append("\r\n");
  ansi.append(kEsc).append("[0;1;33m").append(asOf).append("\r\n\r\n");
  std::string line;
  for (int i = 1; i <= count; ++i) {
    const PlayerRecord& entry = game.PlayerTable[i];
    // The name, a blank and dots to 60 columns; the points right-aligned in the last 10.
    const std::string_view name = entry.FullName;
    line.assign(name.substr(0, name.find_last_not_of(' ') + 1));
    if (line.size() < 60) line += ' ';
    line.resize(60, '.');
    const std::string points = lintelkit::SignForm(entry.Points);
    if (points.size() < 10) line.append(10 - points.size(), ' ');
    line.append(points, points.size() > 10 ? points.size() - 10 : 0);
    plain.append(line).append("\r\n");
    ansi.append(kEsc).append("[0;1;37m").append(line, 0, 60).append(kEsc).append("[0;1;34m").append(line, 60).append("\r\n");
  }
  ansi.append(kEsc).append("[0;37m\r\n");
  ReplaceStandingsBytes(targets, game.settings.ScoresBulletin, plain);
  ReplaceStandingsBytes(targets, game.settings.ScoresBulletinAnsi, ansi);
}

}  // namespace

void ReplaceTextFile(const std::string& name, const std::vector<std::string>& lines, bool sync) {
  ReplaceResolvedTextFile(lintelkit::ResolveDosPath(name), lines, sync);
}

void ReplaceResolvedTextFile(const std::string& linuxPath, const std::vector<std::string>& lines, bool sync) {
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string bytes;
  bytes.reserve(size);
  for (const std::string& line : lines) bytes.append(line).append("\r\n");
  // Through a link, owner and mode kept; one temporary name per file (its callers hold the
  // file's lock), so what a killed node left is taken over by the next replacement.
  lintelkit::ReplaceFile(linuxPath, bytes, {.sync = sync, .temporarySuffix = ".~tmp"});
}

void BuildBulletin() {
  game.PlayerFileCreated = false;
  // Rebuilds of all nodes take turns, and each reads the player file once its turn has come:
  // the standings that replace the files last are always made from the newest player file.
  // The temporary files have one name per standings file, so whatever a node killed in the
  // middle left behind is written over and renamed by the next rebuild.
  const std::string playerFilePath = PlayerFilePath();
  NodeLock lock = LockStandings(playerFilePath);
  // The players as the file holds them now: from what the node holds when nobody else has
  // written since the node's last look (its own results applied), else read afresh.
  ReloadPlayersForStandings(playerFilePath);
  ClearScreen(0);
  ShowText("Please wait while I build the Bulletin!",
           {.colour = 11, .row = 10, .newLine = true, .centre = true});

  const bool female = lintelkit::TrimTrailingBlanks(game.PlayerTable[1].Sex) == "F";
  const bool points = PointsGame();
  std::vector<const std::string*> names = {&game.settings.PyramidBulletinAnsi, &game.settings.PyramidBulletin};
  if (points) names.insert(names.end(), {&game.settings.ScoresBulletin, &game.settings.ScoresBulletinAnsi});
  const StandingsTargets targets(names);
  WritePyramidFiles(targets, female);
  if (points) WriteScoreFiles(targets, female);
  WriteWebStandings();
}

}  // namespace trivolant

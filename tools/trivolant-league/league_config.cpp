// The league section's syntax: one setting a line, "keyword value", blank lines and lines
// beginning with "#" ignored. Every keyword but "member" stands at most once.
#include "tools/trivolant-league/league_config.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace league {

namespace {

// Turns the text of a league section into a checked LeagueConfig, or throws ConfigError at the
// first fault, so that a caller gets a whole configuration or none. One pass over the lines puts
// members straight into the result and all other settings, with their line numbers, into a map.
// Only then are the settings checked against each other, because member lines may stand anywhere
// and their presence is what makes the board a hub. Paths are normalised on the way, which lets
// them be compared as text.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Bytes from 0x80 up pass, so accented letters are allowed; as a signed char they would count as
// below 0x20. A tab is refused like other control characters.
bool Printable(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// The absolute directory of the file, so that the tool may change into the play directory.
std::string DirectoryOf(const std::string& path) {
  // With an error_code a failure is returned instead of thrown, and "." takes the directory's
  // place.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return ".";
  return absolute.lexically_normal().parent_path().string();
}

// With the directory "/bbs", "net/../out/" becomes "/bbs/out". Closing slashes go, so that two
// spellings of one directory compare equal; the size test keeps a lone "/".
std::string Absolute(const std::string& directory, const std::string& path) {
  std::string result = std::filesystem::path(path.empty() || path[0] == '/' ? path : directory + "/" + path)
                           .lexically_normal()
                           .string();
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

// A key: one word of printable ASCII, long enough to be guessed by nobody.
void CheckKey(const std::string& file, int line, const std::string& key) {
  // Both limits are themselves allowed. None of the messages here quotes the key, which keeps it
  // out of the logs.
  if (key.size() < kMinimumKeyLength)
    throw ConfigError(file, line, "the key is shorter than " + std::to_string(kMinimumKeyLength) + " characters");
  if (key.size() > kMaximumKeyLength)
    throw ConfigError(file, line, "the key is longer than " + std::to_string(kMaximumKeyLength) + " characters");
  // The value is the whole rest of the line, so a remark written after the key is refused here
  // because of its blank.
  for (unsigned char c : key)
    if (c <= 0x20 || c >= 0x7F)
      throw ConfigError(file, line, "the key must be one word of printable ASCII characters");
}

}  // namespace

// The pointer leads into members and holds only as long as that vector is neither changed nor
// destroyed.
const Member* LeagueConfig::FindMember(const FtnAddress& board) const {
  for (const Member& member : members)
    if (member.address == board) return &member;
  return nullptr;
}

LeagueConfig ParseLeagueConfig(const std::string& path, const std::string& text) {
  static const char* const kKeywords[] = {"league",    "address", "hub",  "outbound", "default-zone", "inbound",
                                          "files",     "bulletins", "game", "flavour",  "key",          "member"};
  LeagueConfig config;
  config.path = path;
  config.directory = DirectoryOf(path);
  std::map<std::string, std::pair<std::string, int>> values;  // keyword -> value, line
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  while (std::getline(lines, raw)) {
    ++number;
    // Trimming also takes the carriage return off, so a file with CRLF line ends reads the same.
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    const size_t blank = line.find_first_of(" \t");
    const std::string keyword = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? "" : Trim(line.substr(blank));
    bool known = false;
    for (const char* k : kKeywords) known = known || keyword == k;
    // A misspelt keyword stops the run instead of being passed over. It is quoted only if
    // printable, so that a wrong file cannot send control characters to the terminal.
    if (!known) throw ConfigError(path, number, "unknown setting \"" + (Printable(keyword) ? keyword : "?") + "\"");
    if (value.empty()) throw ConfigError(path, number, keyword + " needs a value");
    if (!Printable(value)) throw ConfigError(path, number, keyword + " holds a control character");
    if (keyword == "member") {
      const size_t gap = value.find_first_of(" \t");
      if (gap == std::string::npos) throw ConfigError(path, number, "member needs an address and the board's key");
      const auto address = ParseFtnAddress(value.substr(0, gap));
      if (!address) throw ConfigError(path, number, "member: \"" + value.substr(0, gap) + "\" is no address zone:net/node[.point]");
      const std::string key = Trim(value.substr(gap));
      CheckKey(path, number, key);
      // The parsed addresses are compared, not their spelling. The line kept with each member
      // serves this message.
      for (const Member& m : config.members)
        if (m.address == *address)
          throw ConfigError(path, number, "member " + AddressText(*address) + " is named already on line " + std::to_string(m.line));
      if (config.members.size() >= kMaximumMembers)
        throw ConfigError(path, number, "more than " + std::to_string(kMaximumMembers) + " members");
      config.members.push_back({*address, key, number});
      continue;
    }
    if (values.count(keyword))
      throw ConfigError(path, number, keyword + " is set already on line " + std::to_string(values[keyword].second));
    values[keyword] = {value, number};
  }

  // Fetches a setting that must be there, with its line for later messages. A missing one has no
  // line to point at, hence 0.
  auto required = [&](const std::string& keyword) -> std::pair<std::string, int> {
    auto found = values.find(keyword);
    if (found == values.end()) throw ConfigError(path, 0, "no " + keyword + " setting");
    return found->second;
  };
  auto address = [&](const std::string& keyword) {
    const auto [value, line] = required(keyword);
    const auto parsed = ParseFtnAddress(value);
    if (!parsed) throw ConfigError(path, line, keyword + ": \"" + value + "\" is no address zone:net/node[.point]");
    return *parsed;
  };

  const auto [name, nameLine] = required("league");
  if (name.size() > kMaximumLeagueName)
    throw ConfigError(path, nameLine, "the league's name is longer than " + std::to_string(kMaximumLeagueName) + " characters");
  config.league = name;
  config.address = address("address");
  // No keyword says that a board is the hub: one member line is enough. The rules for hub, flavour
  // and key below all hang on this.
  const bool hub = !config.members.empty();
  if (values.count("hub")) {
    config.hub = address("hub");
    if (hub && config.hub != config.address)
      throw ConfigError(path, values["hub"].second, "a hub (a section with members) is its own hub: hub must be its address");
  } else if (hub) {
    config.hub = config.address;
  } else {
    // The map holds no hub at this point, so the call is made only for the error it throws. A hub
    // may leave the setting out, a member board may not.
    required("hub");
  }
  if (!hub && config.hub == config.address)
    throw ConfigError(path, values["hub"].second, "this board's own address is named as the hub, but no member is");
  // The hub's own rows come from its game setting; as a member too it would stand in the league
  // twice.
  if (hub && config.FindMember(config.address))
    throw ConfigError(path, config.FindMember(config.address)->line,
                      "the hub is no member of its own: its board's rows come from its game setting");

  config.outbound = Absolute(config.directory, required("outbound").first);
  config.inbound = Absolute(config.directory, required("inbound").first);
  config.files = Absolute(config.directory, required("files").first);
  config.bulletins = values.count("bulletins") ? Absolute(config.directory, values["bulletins"].first) : config.directory;
  if (values.count("game")) config.game = Absolute(config.directory, values["game"].first);

  config.defaultZone = config.address.zone;
  if (values.count("default-zone")) {
    const auto [zone, line] = values["default-zone"];
    // The tests run from left to right: by the time std::stoi is called the text is one to four
    // digits, so it can neither throw nor overflow. "4096" passes the first tests and fails the
    // last.
    if (zone.empty() || zone.size() > 4 || zone.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(zone) < 1 || std::stoi(zone) > 4095)
      throw ConfigError(path, line, "default-zone must be a zone number 1-4095");
    config.defaultZone = std::stoi(zone);
  }
  config.flavour = hub ? Flavour::Hold : Flavour::Normal;
  if (values.count("flavour")) {
    const auto [flavour, line] = values["flavour"];
    const auto parsed = ParseFlavour(flavour);
    if (!parsed) throw ConfigError(path, line, "flavour must be normal, hold, crash, direct or immediate");
    config.flavour = *parsed;
  }
  if (values.count("key")) {
    const auto [key, line] = values["key"];
    // Refused rather than ignored, so that nobody takes this key for the one the members' packets
    // are checked with.
    if (hub) throw ConfigError(path, line, "a hub has no key of its own: each member's key stands on its member line");
    CheckKey(path, line, key);
    config.key = key;
  } else if (!hub) {
    required("key");
  }
  // Both sides have been through Absolute, so "in/" and "in" count as the same directory.
  if (config.files == config.inbound || config.files == config.outbound)
    throw ConfigError(path, values["files"].second, "the league's files need a directory of their own, not the mailer's");
  return config;
}

LeagueConfig ReadLeagueConfig(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ConfigError(path, 0, std::string("cannot read it: ") + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  // The size is tested once the whole file is in memory; the limit spares the parser, not the
  // reading.
  if (text.str().size() > 1024 * 1024) throw ConfigError(path, 0, "is larger than 1 MiB: no league section");
  return ParseLeagueConfig(path, text.str());
}

// Only the permission bit for others counts: mode 0644 gives true, 0640 false. A file that cannot
// be examined also gives false.
bool ReadableByOthers(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  return (info.st_mode & S_IROTH) != 0;
}

}  // namespace league

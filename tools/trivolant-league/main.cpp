// trivolant-league: a board's part in a Trivolant league over its FidoNet-technology mailer.
#include <ctime>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/program_options.h"
#include "platform/system_log.h"
#include "programs/trivolant_names.h"
#include "tools/trivolant-league/league_commands.h"
#include "tools/trivolant-league/league_config.h"
#include "tools/trivolant-league/league_error.h"

namespace {

// Runs one league command from the command line and turns its outcome into an exit status. The
// arguments are checked before the configuration is read, so a wrong call ends with 2 without
// opening it. Run then fills a context with the time, the web directory and Say as the reporter,
// and returns whatever the chosen command returns. Exceptions end in main, which reports them
// through Say and exits with 1.
constexpr int kExitOk = 0;
constexpr int kExitProblem = 1;
constexpr int kExitUsage = 2;
constexpr const char* kProgram = "trivolant-league";

const char* const kUsage =
    "Usage: trivolant-league CONFIG send|receive|merge\n"
    "       trivolant-league --help | --version\n"
    "\n"
    "Plays a Trivolant league between boards over their FidoNet-technology mailer\n"
    "(binkd or another mailer with a Binkley-style outbound). CONFIG is the board's\n"
    "league section (league.cfg beside the game's configuration; see\n"
    "trivolant-league(1)).\n"
    "\n"
    "Commands:\n"
    "  send      a member board: write this board's standings packet, signed with\n"
    "            its key, and attach it to the hub in the outbound\n"
    "  receive   a member board: take the league file the hub sent from the inbound\n"
    "            and install it as the bulletins league.txt and league.ans (and\n"
    "            league.html in $TRIVOLANT_WEB_DIR)\n"
    "  merge     the hub: take the members' packets from the inbound, rebuild the\n"
    "            league and attach the league file to every member\n"
    "\n"
    "A packet or league file that is torn, tampered with, from a board that is no\n"
    "member, or signed with another board's key is refused, moved to the refused\n"
    "directory below the league's files and logged; an older or repeated one changes\n"
    "nothing.\n"
    "\n"
    "Exit status: 0 done, 1 a problem (something refused or not written, reported on\n"
    "standard error and in the system log), 2 wrong usage.\n";

// Info goes to standard output alone; the other levels go to standard error and the system log.
// The log line leaves out the program's name, which main has set as the log identity.
void Say(league::Level level, const std::string& where, const std::string& text) {
  const std::string line = (where.empty() ? "" : where + ": ") + text;
  if (level == league::Level::Info) {
    std::cout << kProgram << ": " << line << "\n";
    return;
  }
  std::cerr << kProgram << ": " << line << "\n";
  // A level that is neither Error nor Warning is logged as Notice; Info has already returned
  // above.
  lintelkit::WriteSystemLog(line, level == league::Level::Error     ? lintelkit::LogPriority::Error
                                  : level == league::Level::Warning ? lintelkit::LogPriority::Warning
                                                                    : lintelkit::LogPriority::Notice);
}

int Usage(const std::string& message) {
  std::cerr << kProgram << ": " << message << " (see --help)\n";
  return kExitUsage;
}

int Run(int argc, char** argv) {
  // Recognised only as the sole argument: "--help send" falls through to the option check and ends
  // as a usage error.
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << kUsage;
    return kExitOk;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << lintelkit::VersionText(
        {.name = kProgram, .version = trivolant::kVersion, .licence = trivolant::kLicence});
    return kExitOk;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // Comes before the count check, so that a mistyped option is named in the message. A lone "-"
    // passes as an ordinary word.
    if (word.size() > 1 && word[0] == '-') return Usage(word + ": unknown option");
  }
  if (argc != 3) return Usage("needs CONFIG and one of send, receive, merge");
  const std::string command = argv[2];
  if (command != "send" && command != "receive" && command != "merge") return Usage(command + ": unknown command");

  const league::LeagueConfig config = league::ReadLeagueConfig(argv[1]);
  // Only a warning: the command still runs.
  if (league::ReadableByOthers(config.path))
    Say(league::Level::Warning, config.path,
        "others may read it, and with it the league's keys: chmod o-rwx " + config.path);

  league::RunContext run;
  run.report = Say;
  // The clock is read once, so the text and the seconds in the context name the same moment.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  // The text takes 20 characters and its ending null with a four-digit year.
  char moment[32];
  std::strftime(moment, sizeof moment, "%Y-%m-%dT%H:%M:%SZ", &utc);
  run.now = moment;
  run.nowSeconds = static_cast<int64_t>(now);
  // When the variable is not set, webFolder keeps its default.
  if (const char* web = std::getenv("TRIVOLANT_WEB_DIR")) run.webFolder = web;

  if (command == "send") return league::SendPacket(config, run);
  if (command == "receive") return league::ReceiveLeague(config, run);
  // Only merge is left here, since other words were turned away before the configuration was read.
  return league::MergeLeague(config, run);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before Run, whose first message may already go to the system log.
  lintelkit::SetSystemLogIdentity(kProgram);
  try {
    return Run(argc, argv);
  } catch (const league::ConfigError& error) {
    // The line number is added only when it is above zero, as in "league.cfg:12".
    Say(league::Level::Error, error.path + (error.lineNumber > 0 ? ":" + std::to_string(error.lineNumber) : ""),
        error.what());
  } catch (const league::LeagueFailure& failure) {
    Say(league::Level::Error, failure.where, failure.what());
  } catch (const std::exception& error) {
    // The general handler stands last, because an earlier one would catch the league's own errors
    // if they derive from std::exception, and lose where they arose.
    Say(league::Level::Error, "", error.what());
  }
  // Reached only after a caught exception, as the try block returns by itself.
  return kExitProblem;
}

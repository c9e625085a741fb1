// The game's spine: start-up, the settings, the player's names, the log, the title screen,
// the once-a-day rule, the main menu and the quit.
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "text/numbers.h"
#include "game/game.h"
#include "platform/dos_path.h"

namespace trivolant {

using lintelkit::door;

Game game;

// Rebuilt in place: a temporary of the whole struct would cost its size again on the stack.
void ResetGame() {
  std::destroy_at(&game);
  std::construct_at(&game);
}

namespace {

const char* const kLogRule = "****************************************";  // 40 asterisks

// A board in a league keeps its league section (trivolant-league's) in the play directory;
// the league tool installs the league's standings there as these bulletins.
const char* const kLeagueSection = "league.cfg";
const char* const kLeagueBulletin = "league.txt";
const char* const kLeagueBulletinAnsi = "league.ans";

// The sample board's configuration (data/trivia.cfg, which a test holds these to), used by a
// LOCAL call that names no configuration file: the sysop's names, then the game's items.
const char* const kBundledSysopFirst = "The";
const char* const kBundledSysopLast = "Sysop";
const std::array<const char*, kSettingItems + 1> kBundledItems = {
    "",           "Trivolant 8.16", "players.dat", "pyramid.txt", "pyramid.ans",
    "scores.txt", "scores.ans",     "Y",           "3",           "N",
    "3",          "",               "Y",           "N",           "N",
    "N",          "1000",           "N",           "250",         "",
    "questions.dat", "newques.txt", "Y",           "Y",           "0",
    "Y",          "Y",              "Y",           "Y"};

// Applies item number (1 to kSettingItems) as read: its upper-casing, conversion and the rules that look
// at the items read before it. number is the value of a numeric item (24).
void ApplyGameSetting(int item, const std::string& text, double number) {
  using lintelkit::NumberFromText;
  using lintelkit::UpperCase;
  GameSettings& s = game.settings;
  switch (item) {
    case 1: s.Title = text; break;
    case 2: s.PlayerFile = UpperCase(text); break;
    case 3: s.PyramidBulletin = UpperCase(text); break;
    case 4: s.PyramidBulletinAnsi = UpperCase(text); break;
    case 5:
      s.ScoresBulletin = UpperCase(text);
      if (s.ScoresBulletin.empty()) s.ScoresBulletin = "MISSING";
      break;
    case 6:
      s.ScoresBulletinAnsi = UpperCase(text);
      if (s.ScoresBulletinAnsi.empty()) s.ScoresBulletinAnsi = "MISSINGG";
      break;
    case 7: s.KeepLog = UpperCase(text); break;
    case 8: s.GuessCount = lintelkit::ToInt16(NumberFromText(text)); break;
    case 9: s.PointsMode = UpperCase(text); break;
    case 10: s.MinutesPerGuess = lintelkit::ToInt32(NumberFromText(text)); break;
    case 11: s.Item11 = UpperCase(text); break;
    case 12: s.OfferAnswer = UpperCase(text); break;
    case 13: s.HoldQuestion = UpperCase(text); break;
    case 14: s.ResetCountsOnWin = UpperCase(text); break;
    case 15:
      s.TopMayPlay = UpperCase(text);
      if (s.PointsMode == "N") s.TopMayPlay = "N";  // the rule looks at the text as read
      break;
    case 16: s.TopPlayPoints = static_cast<float>(NumberFromText(text)); break;
    case 17: s.DeductOnMiss = UpperCase(text); break;
    case 18: s.MissDeduction = static_cast<float>(NumberFromText(text)); break;
    case 19: s.Item19 = UpperCase(text); break;
    case 20: s.QuestionFile = UpperCase(text); break;
    case 21: s.NewQuestionFile = UpperCase(text); break;
    case 22: s.SysopReplay = UpperCase(text); break;
    case 23: s.ShowAuthor = UpperCase(text); break;
    case 24:
      s.MessageBackground = lintelkit::ToInt16(number);
      if (s.MessageBackground > 9) s.MessageBackground = 0;
      if (!lintelkit::ColourOn()) s.MessageBackground = 0;
      break;
    case 25: s.PlayerQuestions = UpperCase(text); break;
    case 26: s.ForgivingForm = UpperCase(text); break;
    case 27: s.AlternativeAnswers = UpperCase(text); break;
    case 28: s.TypoRule = UpperCase(text); break;
    default: break;
  }
}

// The game's own switches, one row each (the kit knows its own).
const std::array<const char*, 4> kGameSwitches = {
    "/NS",     // the answer is not shown on the sysop's screen
    "/ALAIS",  // play under the caller's alias (the classic spelling)
    "/ALIAS",  // the same, spelled as a sysop types it
    "/NA",     // take the caller for an ANSI terminal
};

// A caller without ANSI may go on or go back.
void RequireAnsi() {
  if (lintelkit::AnsiOn()) return;
  lintelkit::ClearScreen(0);
  lintelkit::ShowText("This DOOR utilizies ANSI graphics and I detect that you are not",
                      {.colour = 7, .row = 1, .column = 1, .newLine = true});
  lintelkit::ShowText("currently using ANSI graphics. You have a choice to continue or return",
                      {.colour = 7, .row = 2, .column = 1, .newLine = true});
  lintelkit::ShowText("return back to the system.",
                      {.colour = 7, .row = 3, .column = 1, .newLine = true});
  lintelkit::GetInput({.autoEnter = lintelkit::AutoEnter::AtLength,
                       .prompt = "Do you wish to continue ? (Y/n) -> ",
                       .promptColour = 7});
  if (lintelkit::UpperCase(door.InputResult) == "N") lintelkit::DoorExit("Y");
}

// Asks the sex when the record holds none.
void AskSex() {
  const std::string& sex = game.CurrentPlayer.Sex;
  if (!sex.empty() && sex != " ") return;
  lintelkit::ClearScreen(0);
  lintelkit::ShowText("Are you Male or Female (M/F) ",
                      {.colour = 14, .row = 2, .centre = true, .codes = true});
  lintelkit::GetInput({.autoEnter = lintelkit::AutoEnter::AtLength});
  game.CurrentPlayer.Sex = lintelkit::UpperCase(door.InputResult) == "F" ? "F" : "M";
}

void ShowTitleScreen() {
  const bool colour = lintelkit::ColourOn();
  const char* file = game.CurrentPlayer.Sex == "F" ? (colour ? "TRFg.DAT" : "TRF.DAT")
                                                   : (colour ? "TRMg.DAT" : "TRM.DAT");
  lintelkit::ShowFile(file, 0, 0);
  lintelkit::ShowText(std::string("Version ") + door.call.DoorVersion,
                      {.colour = 14, .row = 19, .centre = true, .codes = true});
  if (PointsGame())
    lintelkit::ShowText("< Points are in effect >",
                        {.colour = 12, .blink = true, .row = 21, .centre = true, .codes = true});
  lintelkit::ShowText("Press any key to continue",
                      {.colour = 13, .row = 22, .centre = true, .codes = true});
  lintelkit::GetInput({.maxLength = 1,
                       .echoColour = 0,
                       .autoEnter = lintelkit::AutoEnter::AtLength,
                       .promptColour = 0});
}

void ShowHelp() {
  lintelkit::ShowFile("trvl.hlp", 1, 1);
  lintelkit::ClearScreen(0);
}

}  // namespace

// The once-a-day rule: a player whose last play is today may not play again. The challenge
// shows it too when another call of the same player has played today meanwhile.
void ApplyOnceADayRule() {
  if (game.CurrentPlayer.LastPlayed != game.TodayStamp) return;
  ShowPyramid();
  const int background = game.settings.MessageBackground;
  lintelkit::ShowText(
      "Sorry but you have had your chance to play today",
      {.colour = 12, .background = background, .row = 16, .centre = true, .codes = true});
  lintelkit::ShowText("Try again tomorrow!",
                      {.background = background, .row = 18, .centre = true, .codes = true});
  WriteLog("User was already on today");
  lintelkit::PressEnter();
  game.PlayedToday = true;
}

std::string MakeTodayStamp(std::string_view date) {
  const std::string d(date);
  if (d.size() < 10) return d;
  return d.substr(8, 2) + d.substr(0, 2) + d.substr(3, 2);
}

void ReadGameSettings(lintelkit::TextFile& file) {
  for (int item = 1; item <= kSettingItems; ++item) {
    std::string text;
    double number = 0;
    if (!file.AtEnd()) {
      if (item == 24)
        number = file.ReadItemNumber();
      else
        text = file.ReadItemText();
    }
    ApplyGameSetting(item, text, number);
  }
}

void ApplyDerivedSettings() {
  GameSettings& s = game.settings;
  if (s.MinutesPerGuess > 10) s.MinutesPerGuess = 3;
  if (s.MinutesPerGuess == 0) s.MinutesPerGuess = 3;
  s.SecondsPerGuess = s.MinutesPerGuess * 60;
  if (s.GuessCount == 0) s.GuessCount = 3;
  if (s.GuessCount > 10) s.GuessCount = 3;
}

// The settings are upper-cased as they are read; the files they name are still created as
// the configuration spells them (the kit remembers its spellings), or as the bundled items do.
void ReadSettings() {
  lintelkit::TextFile settings = lintelkit::DoorSettings();
  if (settings.IsOpen()) {
    ReadGameSettings(settings);
    settings.Close();
    return;
  }
  // A LOCAL call that names no configuration: the sample board's, sysop's names included.
  auto& call = door.call;
  call.SysopFirstName = kBundledSysopFirst;
  call.SysopLastName = kBundledSysopLast;
  call.SysopName = call.SysopFirstName + " " + call.SysopLastName;
  for (int item = 1; item <= kSettingItems; ++item) {
    lintelkit::RememberSpelling(kBundledItems[item]);
    ApplyGameSetting(item, kBundledItems[item], lintelkit::NumberFromText(kBundledItems[item]));
  }
}

void DerivePlayerNames() {
  auto& call = door.call;
  const std::string& user = call.UserName;
  const size_t blank = user.find(' ');
  if (call.FirstName.empty()) call.FirstName = blank == std::string::npos ? "" : user.substr(0, blank);
  if (blank == std::string::npos) {
    game.PlayerLastName = user;
  } else {
    const size_t next = user.find(' ', blank + 1);
    game.PlayerLastName = user.substr(blank + 1, next == std::string::npos ? std::string::npos
                                                                           : next - blank - 1);
  }
  call.FirstName = lintelkit::UpperCase(call.FirstName);
  game.PlayerLastName = lintelkit::UpperCase(game.PlayerLastName);
  call.UserName = lintelkit::UpperCase(call.UserName);
  if (game.UseAlias && !call.CallerAlias.empty()) {
    const std::string alias = lintelkit::UpperCase(call.CallerAlias);
    call.FirstName = alias;
    game.PlayerLastName = alias;
    call.UserName = alias;
  }
  game.PlayerLastName = SafeText(game.PlayerLastName);
}

void WriteLog(std::string_view text) {
  if (!game.LogOn || !game.log.IsOpen()) return;
  game.LogLines += SafeText(text);
  game.LogLines += lintelkit::kCrLf;
}

void EndLog() {
  if (!game.log.IsOpen()) {
    game.LogOn = false;
    return;
  }
  WriteLog(kLogRule);
  // The lines are cleared and the log closed whether or not the write succeeds, so that an
  // error here, which ends the door, does not come back to write them a second time.
  const std::string lines = std::exchange(game.LogLines, std::string());
  game.LogOn = false;
  lintelkit::AppendFile log = std::move(game.log);
  // The append adds the last line's CR LF itself.
  log.WriteLine(std::string_view(lines).substr(0, lines.size() - lintelkit::kCrLf.size()));
  log.Close();
}

void GameMain() {
  auto& call = door.call;
  // The tables, and the texts and switches the framework takes from the game.
  ResetGame();
  call.DoorName = kDoorName;
  call.DoorShortName = kDoorShortName;
  call.DoorVersion = kDoorVersion;
  door.doorSwitches.assign(kGameSwitches.begin(), kGameSwitches.end());
  door.exitHooks.push_back([] {
    try {
      EndLog();
    } catch (const lintelkit::RuntimeError&) {
      // The door is ending already; a log that cannot be flushed has nobody left to tell.
    }
  });

  // The framework's start-up: configuration, drop file, the caller's line.
  lintelkit::DoorStart();

  // The scrambling key must be right before any question is touched; a wrong one ends in
  // the error report, which tells the sysop what is wrong with it.
  game.QuestionKey = QuestionKeyFrom(lintelkit::door.platform->Environment(kQuestionKeyVariable));

  // Errors from here on reach the error report through RunDoor.
  lintelkit::ClearScreen(0);

  // The game's switches, and the ANSI probe (which "/NA" overrides).
  game.NoShowAnswer = lintelkit::CommandTailHas("/NS");
  game.UseAlias = lintelkit::CommandTailHas("/ALAIS") || lintelkit::CommandTailHas("/ALIAS");
  game.ForceAnsi = lintelkit::CommandTailHas("/NA");
  lintelkit::ProbeAnsi();
  if (game.ForceAnsi) {
    call.AnsiEnabled = -1;
    lintelkit::LocalPrint("ANSI forced on!");
  }

  // Today, for the once-a-day rule.
  game.TodayStamp = MakeTodayStamp(lintelkit::DateText(door.platform->clock()));

  // The caller must see ANSI, or may leave.
  RequireAnsi();

  // The settings: the configuration's items behind the kit's lines, or the bundled ones.
  ReadSettings();
  game.QuestionFile = game.settings.QuestionFile;
  game.NewQuestionFile = game.settings.NewQuestionFile;
  game.QuestionCounterFile = "nextques.dat";

  // The player's names, the words that count the guesses, the day's flag.
  DerivePlayerNames();
  game.PositionName = {"",      "First",   "Second", "Third", "Fourth", "Five",
                       "Sixth", "Seventh", "Eighth", "Ninth", "Tenth"};
  game.PlayedToday = false;

  // The game log, open until the player quits.
  if (KeepsLog()) {
    game.log = lintelkit::AppendFile::Open("trvl.log");
    game.LogOn = true;
    WriteLog(kLogRule);
  }
  WriteLog("User: " + CallerName() + " into door on " +
           lintelkit::DateText(door.platform->clock()) + " " +
           lintelkit::TimeText(door.platform->clock()));

  // The players, then the guess settings that follow from the items.
  LoadPlayers();
  ApplyDerivedSettings();
  // A caller who may play today needs to know whether there is a category file; on a board
  // without one that takes a listing of the directory, read while he looks at the title screen.
  if (game.CurrentPlayer.LastPlayed != game.TodayStamp || (SysopMayReplay() && lintelkit::CallerIsSysop()))
    lintelkit::WhenIdle([] { lintelkit::ResolveDosPath("catdesc.dat", lintelkit::MissingNames::ProvenOnce); });

  // The sex when the record holds none, and the title screen.
  AskSex();
  ShowTitleScreen();
  lintelkit::ClearScreen(0);

  // The sysop may replay, a new player gets his record, the once-a-day rule.
  if (SysopMayReplay() && lintelkit::CallerIsSysop()) game.CurrentPlayer.LastPlayed = "000000";
  if (game.NewPlayer) CreatePlayer();
  ApplyOnceADayRule();

  GameMenu();
}

void GameMenu() {
  const GameSettings& s = game.settings;
  const bool inLeague = lintelkit::DosFileExists(kLeagueSection);  // no league: the menu as ever
  for (;;) {
    int row = 8;
    lintelkit::ClearScreen(0);
    lintelkit::ShowText("Trivolant Main Menu",
                        {.colour = 10, .row = 6, .centre = true, .codes = true});
    std::vector<const char*> lines;
    if (!game.PlayedToday) lines.push_back("(`P`) - @Play the Game@ or press ENTER            ");
    lines.push_back("(`R`) - @View the Ranking Pyramid@                ");
    if (PointsGame() && !s.ScoresBulletin.empty())
      lines.push_back("(`S`) - @View the Players Scores@                 ");
    if (inLeague) lines.push_back("(`L`) - @View the League Standings@               ");
    if (PlayersEnterQuestions())
      lines.push_back("(`E`) - @Enter a new Question@                    ");
    lines.push_back("(^Q^) - }Quit} @the game, return back to the System@");
    lines.push_back("(`H`) - @View the Help File@                      ");
    for (const char* line : lines) {
      lintelkit::ShowText(line, {.row = row, .column = 20, .codes = true});
      ++row;
    }
    row += 2;
    game.MenuRow = row;
    lintelkit::ShowText("What is your Choice  ->  ",
                        {.colour = 14, .row = row, .column = 20, .codes = true});
    if (PointsGame() && game.CurrentPlayer.Points > 0)
      lintelkit::ShowText(
          "You have " + lintelkit::SingleSignForm(game.CurrentPlayer.Points) + " points",
          {.colour = 9, .row = 18, .centre = true, .codes = true});
    lintelkit::GetInput({.echoColour = 12,
                         .autoEnter = lintelkit::AutoEnter::AtLength,
                         .promptColour = 12,
                         .row = row,
                         .column = 46});
    door.InputResult = lintelkit::UpperCase(door.InputResult);
    // The menu acts on what was typed at its own prompt: whatever a play leaves in
    // InputResult (a last guess of "q" or "h") is never taken for a choice.
    const std::string choice = door.InputResult;

    // One play per pass of the menu, so a play that was not put (no questions) does not
    // start again at once. A play may end the game (Q at the challenge or category prompt,
    // or the top player turned away).
    if (!game.PlayedToday && (choice == "P" || choice.empty())) {
      game.EndGameAfterPlay = false;
      PlayQuestion();
      if (game.EndGameAfterPlay) QuitGame();
      continue;
    }
    if (choice == "Q") QuitGame();
    if (choice == "H") ShowHelp();
    if (PlayersEnterQuestions() && choice == "E") EnterQuestion();
    if (choice == "R")
      lintelkit::ShowFile(lintelkit::AnsiOn() ? s.PyramidBulletinAnsi : s.PyramidBulletin, 1, 1);
    if (PointsGame() && choice == "S")
      lintelkit::ShowFile(lintelkit::AnsiOn() ? s.ScoresBulletinAnsi : s.ScoresBulletin, 1, 1);
    if (inLeague && choice == "L")
      lintelkit::ShowFile(lintelkit::AnsiOn() ? kLeagueBulletinAnsi : kLeagueBulletin, 1, 1);
  }
}

void QuitGame() {
  EndLog();
  lintelkit::ClearScreen(0);
  lintelkit::ShowText(std::string("Trivolant - Version ") + door.call.DoorVersion,
                      {.colour = 11, .row = 3, .centre = true, .codes = true});
  lintelkit::DoorExit("Y");
}

}  // namespace trivolant

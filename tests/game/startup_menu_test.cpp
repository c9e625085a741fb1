// Start-up to the main menu on the fake platform: new and returning players, the once-a-day
// rule, the sysop's replay, the switches, the ANSI requirement, the menu and local calls.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/game_fixture.h"

namespace trivolant::testing {
namespace {

// Records hold dates as year, month and day in six digits, so a LastPlayed equal to this value
// means "already played today". The tests use 950301 or 950101 for a player who may still play.
constexpr const char* kToday = "950314";  // the fake clock's date
const std::string kRule(40, '*');

// A test first sets items, caller and any game files, then calls Call, which writes the board's
// files and runs the whole game to its end. What happened is then read from Sent(), the player
// file and the log. Settings changed after Call have no effect on that run. Loops that run several
// calls rely on Sent() holding just the latest one.
class StartupTest : public GameFixture {
 protected:
  // Writes the board and runs a caller on the line through the inputs.
  int Call(const std::vector<std::string>& inputs, const std::string& tail = "TRIVIA.CFG",
           bool answerProbe = true) {
    WriteConfig();
    WriteDoorSys(caller);
    WriteQuestions(SampleQuestions());
    Platform(tail);
    // The hook hangs on the platform object, so it can be set only after Platform has run. Text is
    // appended and not cleared here, so a second Call in one test adds to the first one's screens.
    platform->keyboard().onShow = [this](const lintelkit::VirtualScreen& screen) {
      for (int row = 1; row <= 25; ++row) localSeen += std::string(screen.RowText(row)) + "\n";
    };
    // The probe is answered ahead of the typed inputs. Tests that pass false leave it unanswered,
    // which together with graphics "NG" makes a caller without ANSI; with an answer, even an "NG"
    // caller counts as having it.
    if (answerProbe) AnswerProbe();
    Type(inputs);
    return RunGame();
  }
  // The search resumes one character after each match, so overlapping matches count: "aa" is found
  // twice in "aaa". An empty part would give the text's length plus one.
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  DoorSysCaller caller;
  std::string localSeen;  // every local screen the sysop was shown
};

TEST_F(StartupTest, NewPlayerInThePyramidGameGetsRecordOneOfANewFile) {
  items[7] = "y";  // upper-cased: the log is kept
  // The inputs follow the order of the prompts: the sex question of a new player, any key at the
  // title screen, then the menu choice. A missing or extra entry would shift all later answers.
  ASSERT_EQ(Call({"F\r", "x", "Q\r"}), 0);
  // 40500 bytes are 500 records of 81 bytes: a new file gets its full size at once, not just the
  // first player's record.
  ASSERT_EQ(ReadDosFile("players.dat").size(), 40500u);
  const auto players = ReadPlayers();
  // Names are stored padded with blanks, 15 characters each for first and last and 30 for the full
  // name. Other tests trim before they compare.
  EXPECT_EQ(players[0].First, "JOHN           ");
  EXPECT_EQ(players[0].Last, "SMITH          ");
  EXPECT_EQ(players[0].FullName, "JOHN SMITH" + std::string(20, ' '));
  // Creating a record is not a play: a new player who quits at the menu keeps the zero date and
  // can still play today.
  EXPECT_EQ(players[0].LastPlayed, "000000");
  EXPECT_EQ(players[0].Place, 1);
  EXPECT_EQ(players[0].Sex, "F");
  EXPECT_TRUE(IsUnusedRecord(players[1]));
  const std::string& sent = Sent();
  for (const char* text : {"Hold on a second while I get the other players", "Creating new Users File",
                           "Are you Male or Female (M/F) ", "Version 8.16 ", "Press any key to continue",
                           "Welcome to Trivolant", "Trivolant Main Menu", "Trivolant - Version 8.16 "})
    EXPECT_NE(sent.find(text), std::string::npos) << text;
  EXPECT_EQ(sent.find("< Points are in effect >"), std::string::npos);
  EXPECT_EQ(sent.find("Sorting Points!"), std::string::npos);
  const std::string log = scratch.Read("trvl.log");
  // rfind with position 0 can match only at the very start, so this tests a prefix. The expected
  // text stops before the seconds.
  EXPECT_EQ(log.rfind(kRule + "\r\nUser: JOHN SMITH into door on 03-14-1995 21:07:", 0), 0u) << log;
  // 42 characters are the 40 asterisks plus CR and LF, so the log must also end with a rule line.
  EXPECT_EQ(log.substr(log.size() - 42), kRule + "\r\n");
}

TEST_F(StartupTest, NewPlayerInThePointsGameIsSortedAndCreated) {
  items[9] = "Y";
  // The seeded player fills record 1 and place 1, so the new caller must land in record 2 on place
  // 2.
  WritePlayers({MakePlayer(1, "ANN", "LEE", "ANN LEE", "950301", 1, 300, "F")});
  ASSERT_EQ(Call({"M\r", "x", "Q\r"}), 0);
  const auto players = ReadPlayers();
  EXPECT_EQ(lintelkit::TrimTrailingBlanks(players[1].FullName), "JOHN SMITH");
  EXPECT_EQ(players[1].Place, 2);
  EXPECT_EQ(players[1].Sex, "M");
  EXPECT_EQ(players[0].Points, 300);  // the other player is untouched
  for (const char* text : {"Sorting Points!", "< Points are in effect >", "View the Players Scores"})
    EXPECT_NE(Sent().find(text), std::string::npos) << text;
  EXPECT_EQ(scratch.Exists("trvl.log"), true);
}

TEST_F(StartupTest, ReturningPlayerIsRefusedOnceADayAndTheMenuHidesPlay) {
  WritePlayers({MakePlayer(1, "JOHN", "SMITH", "JOHN SMITH", kToday, 1)});
  // Title key, ENTER after the refusal, P (ignored), quit.
  ASSERT_EQ(Call({"x", "\r", "p\r", "Q\r"}), 0);
  const std::string& sent = Sent();
  EXPECT_EQ(sent.find("Are you Male or Female"), std::string::npos);  // sex is on record
  EXPECT_NE(sent.find("Sorry but you have had your chance to play today"), std::string::npos);
  EXPECT_NE(sent.find("Try again tomorrow!"), std::string::npos);
  EXPECT_EQ(sent.find("Play the Game"), std::string::npos);
  EXPECT_EQ(Count(sent, "Trivolant Main Menu"), 2);  // P did nothing: the menu again
  EXPECT_NE(scratch.Read("trvl.log").find("User was already on today\r\n"), std::string::npos);
  EXPECT_EQ(ReadPlayers()[0].LastPlayed, kToday);
}

TEST_F(StartupTest, SysopReplayLetsTheSysopPlayAgainToday) {
  struct Case {
    const char* replay;
    int userRecord;
    bool refused;
  };
  // Replay needs both the switch at "Y" and user record 1. The second and third cases each drop
  // one of the two and must be refused.
  for (const Case& c : {Case{"Y", 1, false}, Case{"N", 1, true}, Case{"Y", 7, true}}) {
    SCOPED_TRACE(std::string(c.replay) + " record " + std::to_string(c.userRecord));
    items[22] = c.replay;
    caller.userRecord = c.userRecord;  // record 1 of the board's users is its sysop
    WritePlayers({MakePlayer(1, "JOHN", "SMITH", "JOHN SMITH", kToday, 1)});
    // A refusal waits for an ENTER of its own before the menu, hence the extra "\r" in the refused
    // case.
    const std::vector<std::string> inputs =
        c.refused ? std::vector<std::string>{"x", "\r", "Q\r"} : std::vector<std::string>{"x", "Q\r"};
    ASSERT_EQ(Call(inputs), 0);
    EXPECT_EQ(Sent().find("Sorry but you have had your chance") != std::string::npos, c.refused);
    EXPECT_EQ(Sent().find("Play the Game") != std::string::npos, !c.refused);
    EXPECT_EQ(ReadPlayers()[0].LastPlayed, kToday);  // the record itself is not changed
  }
}

TEST_F(StartupTest, AliasSwitchPlaysUnderTheCallersAlias) {
  struct Case {
    const char* alias;
    const char* tail;
    const char* fullName;
    const char* first;
    const char* last;
  };
  for (const Case& c : {Case{"Zorro", "TRIVIA.CFG /ALAIS", "ZORRO", "ZORRO", "ZORRO"},
                        Case{"", "TRIVIA.CFG /ALAIS", "JOHN SMITH", "JOHN", "SMITH"},
                        Case{"Zorro", "TRIVIA.CFG /ALIAS", "ZORRO", "ZORRO", "ZORRO"},
                        Case{"Zorro", "TRIVIA.CFG", "JOHN SMITH", "JOHN", "SMITH"}}) {
    SCOPED_TRACE(std::string(c.tail) + " alias " + c.alias);
    scratch.Write("players.dat", "");
    caller.alias = c.alias;
    ASSERT_EQ(Call({"M\r", "x", "Q\r"}, c.tail), 0);
    // Both spellings are the game's switches: neither is noted as unknown.
    for (const std::string& line : platform->SystemLogTexts())
      EXPECT_EQ(line.find("unknown switch"), std::string::npos) << line;
    const auto players = ReadPlayers();
    EXPECT_EQ(lintelkit::TrimTrailingBlanks(players[0].FullName), c.fullName);
    EXPECT_EQ(lintelkit::TrimTrailingBlanks(players[0].First), c.first);
    EXPECT_EQ(lintelkit::TrimTrailingBlanks(players[0].Last), c.last);
  }
}

TEST_F(StartupTest, CallerWithoutAnsiMayLeaveOrGoOn) {
  const std::string prompt = "Do you wish to continue ? (Y/n) -> ";
  caller.graphics = "NG";
  // "n" leaves before any file of the game is touched.
  ASSERT_EQ(Call({"n\r"}, "TRIVIA.CFG", false), 0);
  EXPECT_NE(Sent().find("This DOOR utilizies ANSI graphics and I detect that you are not"), std::string::npos);
  EXPECT_NE(Sent().find("return back to the system."), std::string::npos);
  EXPECT_NE(Sent().find(prompt), std::string::npos);
  EXPECT_FALSE(lintelkit::DosFileExists("players.dat"));
  EXPECT_EQ(Sent().find("Trivolant Main Menu"), std::string::npos);
  // ENTER alone goes on.
  ASSERT_EQ(Call({"\r", "M\r", "x", "Q\r"}, "TRIVIA.CFG", false), 0);
  EXPECT_NE(Sent().find(prompt), std::string::npos);
  EXPECT_NE(Sent().find("Trivolant Main Menu"), std::string::npos);
  // "/NA" forces ANSI on: no question, and the sysop is told.
  scratch.Write("players.dat", "");
  // "M" is needed again because the emptied player file makes the caller a new player.
  ASSERT_EQ(Call({"M\r", "x", "Q\r"}, "TRIVIA.CFG /NA", false), 0);
  EXPECT_EQ(Sent().find(prompt), std::string::npos);
  // The notice about forced ANSI must not reach the caller's line.
  EXPECT_EQ(Sent().find("ANSI forced on!"), std::string::npos);
  EXPECT_NE(Sent().find("\x1b[6;"), std::string::npos);  // positioned output from then on
}

TEST_F(StartupTest, MenuListsItsLinesInOrderAndMovesThemUp) {
  caller.graphics = "NG";  // plain rendering: the lines arrive as text after their position
  struct Case {
    bool refused;
    const char* points;
    const char* questions;
    std::vector<std::string> lines;  // the expected lines, from row 8 on
  };
  const std::string p = "(P) - Play the Game or press ENTER            ";
  const std::string r = "(R) - View the Ranking Pyramid                ";
  const std::string s = "(S) - View the Players Scores                 ";
  const std::string e = "(E) - Enter a new Question                    ";
  const std::string q = "(Q) - Quit the game, return back to the System";
  const std::string h = "(H) - View the Help File                      ";
  // P depends on the refusal, S on the points game and E on player questions, while R, Q and H
  // appear in all three cases.
  for (const Case& c : {Case{false, "Y", "Y", {p, r, s, e, q, h}}, Case{false, "N", "Y", {p, r, e, q, h}},
                        Case{true, "N", "N", {r, q, h}}}) {
    SCOPED_TRACE(std::string("points ") + c.points + " questions " + c.questions);
    items[9] = c.points;
    items[25] = c.questions;
    WritePlayers({MakePlayer(1, "JOHN", "SMITH", "JOHN SMITH", c.refused ? kToday : "950101", 1, 1500)});
    const std::vector<std::string> inputs =
        c.refused ? std::vector<std::string>{"x", "\r", "Q\r"} : std::vector<std::string>{"x", "Q\r"};
    ASSERT_EQ(Call(inputs), 0);
    const std::string& sent = Sent();
    size_t at = sent.find("Trivolant Main Menu");
    ASSERT_NE(at, std::string::npos);
    int row = 8;
    // Each search starts at the previous match, which enforces the order, and the row in the
    // escape sequence shows that no gap is left for a hidden line. After a miss the position
    // stays, so the remaining lines are still checked.
    for (const auto& line : c.lines) {
      const std::string shown = "\x1b[" + std::to_string(row) + ";20f" + line + "\x1b[0m";
      const size_t next = sent.find(shown, at);
      EXPECT_NE(next, std::string::npos) << line;
      if (next != std::string::npos) at = next;
      ++row;
    }
    // The prompt stands two rows below the row after the last line: six lines fill rows 8 to 13
    // and put it on row 16, three lines fill 8 to 10 and put it on row 13.
    EXPECT_NE(sent.find("\x1b[" + std::to_string(row + 2) + ";20fWhat is your Choice  ->  ", at),
              std::string::npos);
    EXPECT_EQ(sent.find("You have  1500 points") != std::string::npos, std::string(c.points) == "Y");
  }
}

TEST_F(StartupTest, MenuShowsHelpAndStandingsAndIgnoresOtherAnswers) {
  caller.graphics = "NG";
  WritePlayers({MakePlayer(1, "JOHN", "SMITH", "JOHN SMITH", "950101", 1)});
  scratch.Write("trvl.hlp", "HELP TEXT LINE\r\n");
  // The two files differ in text, so the output shows which one was sent.
  scratch.Write("PYRAMID.TXT", "PLAIN PYRAMID\r\n");
  scratch.Write("PYRAMID.ANS", "ANSI PYRAMID\r\n");
  // Help (ENTER after it), pyramid (ENTER), unknown answer, quit.
  ASSERT_EQ(Call({"x", "h\r", "\r", "r\r", "\r", "zz\r", "Q\r"}), 0);
  EXPECT_NE(Sent().find("HELP TEXT LINE"), std::string::npos);
  EXPECT_NE(Sent().find("ANSI PYRAMID"), std::string::npos);  // the caller has ANSI
  // The menu is drawn once at the start and again after the help, the pyramid and the unknown
  // answer.
  EXPECT_EQ(Count(Sent(), "Trivolant Main Menu"), 4);
}

// Local tests do not use Call, because it would also write DOOR.SYS and set up a caller on the
// line. The player's name comes from the configuration's sysop name instead.
TEST_F(StartupTest, LocalCallReadsTheNamedConfigurationAndPlaysAsItsSysop) {
  sysopFirst = "Jane";
  sysopLast = "Root";
  items[2] = "local.dat";
  WriteConfig("trivia.cfg");
  Platform("TRIVIA.CFG LOCAL");
  Type({"F\r", "x", "Q\r"}, true);
  ASSERT_EQ(RunGame(), 0);
  // This name appears only in the configuration written above, so finding the file proves that
  // configuration was read.
  ASSERT_TRUE(lintelkit::DosFileExists("local.dat"));
  const auto players = ReadPlayers("local.dat");
  EXPECT_EQ(lintelkit::TrimTrailingBlanks(players[0].FullName), "JANE ROOT");
  EXPECT_EQ(lintelkit::TrimTrailingBlanks(players[0].Last), "ROOT");
  EXPECT_EQ(game.settings.PlayerFile, "LOCAL.DAT");
  EXPECT_EQ(game.settings.GuessCount, 3);
}

// On Linux the configuration usually has an absolute path: its leading "/" is no switch.
TEST_F(StartupTest, LocalCallReadsAConfigurationNamedByItsAbsolutePath) {
  items[2] = "absolute.dat";
  WriteConfig("trivia.cfg");
  // The path is upper-cased as a whole, so its directories and file must be found without regard
  // to case.
  Platform(lintelkit::UpperCase(scratch.path() + "/trivia.cfg") + " LOCAL");
  Type({"M\r", "x", "Q\r"}, true);
  ASSERT_EQ(RunGame(), 0);
  EXPECT_EQ(game.settings.PlayerFile, "ABSOLUTE.DAT");
  EXPECT_TRUE(lintelkit::DosFileExists("absolute.dat"));
}

TEST_F(StartupTest, LocalCallWithoutConfigurationUsesTheBundledSettings) {
  // No configuration is written or named, so the values checked below can come only from the
  // bundled settings.
  Platform("LOCAL");
  Type({"M\r", "x", "Q\r"}, true);
  ASSERT_EQ(RunGame(), 0);
  const GameSettings& s = game.settings;
  EXPECT_EQ(s.PlayerFile, "PLAYERS.DAT");
  EXPECT_EQ(s.QuestionFile, "QUESTIONS.DAT");
  EXPECT_EQ(s.NewQuestionFile, "NEWQUES.TXT");
  EXPECT_EQ(s.ScoresBulletinAnsi, "SCORES.ANS");
  EXPECT_EQ(s.KeepLog, "Y");
  EXPECT_EQ(s.GuessCount, 3);
  EXPECT_EQ(s.SecondsPerGuess, 180);
  EXPECT_FLOAT_EQ(s.TopPlayPoints, 1000);
  EXPECT_FLOAT_EQ(s.MissDeduction, 250);
  EXPECT_EQ(s.PlayerQuestions, "Y");
  EXPECT_EQ(lintelkit::TrimTrailingBlanks(ReadPlayers()[0].FullName), "THE SYSOP");
  EXPECT_TRUE(scratch.Exists("trvl.log"));
}

// A LOCAL call creates its files as the configuration spells them, as a call from the board
// does, whether the configuration is named or the bundled one is used: a board's bulletin
// menu that names pyramid.ans finds the file the sysop's own first play made.
TEST_F(StartupTest, LocalCallCreatesFilesAsTheConfigurationSpellsThem) {
  struct Case {
    const char* what;
    const char* tail;
    std::vector<std::string> created;  // the names on disk after the call, exactly
  };
  const Case cases[] = {
      {"a named configuration", "TRIVIA.CFG LOCAL",
       {"nextques.dat", "players.dat", "pyramid.ans", "pyramid.txt", "questions.dat", "trivia.cfg",
        "trvl.log"}},
      {"the bundled settings", "LOCAL",
       {"nextques.dat", "players.dat", "pyramid.ans", "pyramid.txt", "questions.dat", "trvl.log"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory board;  // a new play directory: no player file, no standings yet
    if (std::string(c.tail) != "LOCAL") {
      std::string config = "DOOR.SYS\r\nTest BBS\r\nThe\r\nSysop\r\n";
      for (int i = 1; i <= 25; ++i) config += items[i] + "\r\n";  // the sample's lower-case names
      board.Write("trivia.cfg", config);
    }
    std::string bank = EncodeQuestionHeader(static_cast<int64_t>(SampleQuestions().size()) + 1);
    for (const auto& q : SampleQuestions()) bank += EncodeQuestionRecord(q, kDefaultQuestionKey);
    board.Write("questions.dat", bank);
    Platform(c.tail);
    // Sex, the title's key, ENTER to play: the only player stands at place 1 and has nobody to
    // challenge, which builds the standings of the new player file; ENTER, and the game ends.
    Type({"M\r", "x", "\r", "\r"}, true);
    ASSERT_EQ(RunGame(), 0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(board.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.created);
  }
}

TEST_F(StartupTest, LocalCallWithoutSysopNamePlaysAsSysop) {
  sysopFirst = "";
  sysopLast = "";
  WriteConfig("trivia.cfg");
  Platform("TRIVIA.CFG LOCAL");
  Type({"M\r", "x", "Q\r"}, true);
  ASSERT_EQ(RunGame(), 0);
  const auto players = ReadPlayers();
  // With both names blank, the one word SYSOP fills all three name fields; the bundled settings
  // give THE SYSOP instead.
  EXPECT_EQ(lintelkit::TrimTrailingBlanks(players[0].FullName), "SYSOP");
  EXPECT_EQ(lintelkit::TrimTrailingBlanks(players[0].First), "SYSOP");
  EXPECT_EQ(lintelkit::TrimTrailingBlanks(players[0].Last), "SYSOP");
}

TEST_F(StartupTest, WrongQuestionKeyStopsTheDoorAtStartUp) {
  setenv("TRIVOLANT_KEY", "too short", 1);
  const int code = Call({"M\r", "x", "Q\r"});
  unsetenv("TRIVOLANT_KEY");
  EXPECT_EQ(code, 1);  // the error report ends with 1
  EXPECT_FALSE(lintelkit::DosFileExists("players.dat"));
  EXPECT_NE(scratch.Read("LNTKIT.ERR").find("Lintelkit: ERROR #  5  in Line 0 "), std::string::npos)
      << scratch.Read("LNTKIT.ERR");
  // The sysop reads what is wrong with the key, once, in the system log.
  const auto logged = platform->SystemLogTexts();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("TRIVOLANT_KEY"), std::string::npos) << logged[0];
  EXPECT_EQ(Sent().find("Trivolant Main Menu"), std::string::npos);
}

}  // namespace
}  // namespace trivolant::testing

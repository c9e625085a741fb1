// Trivolant, the trivia game: its process-wide tables and the routines of the game.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/text_file.h"
#include "framework/door.h"
#include "game/answer_comparison.h"
#include "game/question_record.h"
#include "platform/append_file.h"

namespace trivolant {

// ---------------------------------------------------------------------------------------------
// Fixed values.

inline constexpr const char* kDoorName = "Trivolant ";
inline constexpr const char* kDoorShortName = "TRVL";
inline constexpr const char* kDoorVersion = "8.16 ";

inline constexpr size_t kPlayerRecordLength = 81;
inline constexpr int kNewPlayerFileRecords = 500;  // records of a new player file, and of each growth
inline constexpr int kPlayerTableSize = 401;       // PlayerTable entries 1..401
inline constexpr int kRankingListSize = 300;       // RankingList pairs 1..300
inline constexpr const char* kEmptyName = "XXXXXXXXXXXXXXX";  // First of an unused record (15)

inline constexpr int kMaxCategories = 10;
// The items the game reads from the configuration file: the classic 25 and the three of the
// answer comparison after them.
inline constexpr int kSettingItems = 28;

// ---------------------------------------------------------------------------------------------
// Data.
//
// Names in these structs: a field in CamelCase without a mark is a classic name, with the
// meaning the game's classic names have always had (PlayerTable, CurrentPlayer, Defender,
// HoldQuestion). A field whose comment begins with "ours:" is a helper of this game beside the
// classic ones, named in the same style. Members in lower case (settings, log) are our
// objects that hold a whole part of the state.

// The items the game reads from the configuration file, in file order, after their rules.
struct GameSettings {
  std::string Title;                // ours: item 1, read and not used
  std::string PlayerFile;           // item 2: path of the player file
  std::string PyramidBulletin;      // item 3: pyramid standings, plain
  std::string PyramidBulletinAnsi;  // item 4: pyramid standings, ANSI
  std::string ScoresBulletin;       // item 5: points standings, plain; empty becomes "MISSING"
  std::string ScoresBulletinAnsi;   // item 6: points standings, ANSI; empty becomes "MISSINGG"
  std::string KeepLog;              // item 7: "Y" keeps trvl.log
  int16_t GuessCount = 0;           // item 8: guesses per question (0 or above 10 gives 3)
  std::string PointsMode;           // item 9: "Y" plays the points game
  int32_t MinutesPerGuess = 0;      // item 10: minutes per guess (0 or above 10 gives 3)
  std::string Item11;               // ours: item 11, read and not used
  std::string OfferAnswer;          // item 12: "Y" offers the answer after a miss
  std::string HoldQuestion;         // item 13: "Y" keeps the question until it is answered
  std::string ResetCountsOnWin;     // item 14: "Y" clears the winner's challenge counters
  std::string TopMayPlay;           // item 15: "Y" lets place 1 play for TopPlayPoints
  float TopPlayPoints = 0;          // item 16: points the place-1 player can win
  std::string DeductOnMiss;         // item 17: "Y" lowers the stake per wrong guess
  float MissDeduction = 0;          // item 18: points taken off per wrong guess
  std::string Item19;               // ours: item 19, read and not used
  std::string QuestionFile;         // item 20: path of the question file
  std::string NewQuestionFile;      // item 21: path of the players' question file
  std::string SysopReplay;          // item 22: "Y" exempts the sysop from the once-a-day rule
  std::string ShowAuthor;           // item 23: "Y" shows who entered the question
  int16_t MessageBackground = 0;    // item 24: background of the pyramid screen (0-9)
  std::string PlayerQuestions;      // item 25: "Y" offers menu choice E
  // ours: the comparison items after the classic 25, each off unless "Y"; a configuration
  // without them plays with the exact comparison.
  std::string ForgivingForm;        // ours: item 26: "Y" sets punctuation, inner blanks, a
                                    // leading THE / A / AN and thousands separators aside
  std::string AlternativeAnswers;   // ours: item 27: "Y" takes every '|' form of an answer
  std::string TypoRule;             // ours: item 28: "Y" forgives a slip from 8 letters, two from 12
  int32_t SecondsPerGuess = 0;      // ours: MinutesPerGuess * 60
  bool operator==(const GameSettings&) const = default;
};

// One record of the player file, fixed texts held at their full width as stored.
struct PlayerRecord {
  int16_t Id = 0;                   // the record's own number
  std::string First;                // 15: first name; kEmptyName in an unused record
  std::string Last;                 // 15: last name
  std::string FullName;             // 30: the name the caller is found by
  std::string LastPlayed;           // 6: yymmdd of last play, "000000" never
  int16_t Place = 0;                // pyramid place (1..28 inside)
  int16_t TimesChallenged = 0;      // times this player was challenged
  int16_t TimesLost = 0;            // times this player lost when challenged
  int16_t Reserved = 0;             // written as 0
  int32_t Points = 0;               // points (points game)
  std::string Sex;                  // 1: "M", "F" or a blank
};

// The caller's values for the whole call.
struct CurrentPlayerValues {
  float RecordNumber = 0;           // ours: the caller's record number (Id)
  std::string LastPlayed;           // date of last play, trailing blanks removed
  float Place = 0;                  // pyramid: Place; points game: rank in RankingList
  float TimesChallenged = 0;        // times challenged
  float TimesLost = 0;              // times lost
  float Points = 0;                 // points
  std::string Sex;                  // "M", "F" or "" / " " when not yet asked
};

// One (points, record number) pair of the points game's ranking.
struct RankingPair {
  float Points = 0;
  float RecordNumber = 0;
};
using RankingTable = std::array<RankingPair, kRankingListSize + 1>;  // index 1..300

// How a file looked when it was last seen: a change by anyone moves its size or its times (or,
// for a file put in its place, its identity).
struct FileStamp {
  uint64_t device = 0, inode = 0;
  int64_t size = -1;
  int64_t modifiedNs = 0, changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

// What the node keeps of the player file between two reads of it: the records the standings
// are made of, as the file held them when the node last saw it (its own writes applied), so
// that the standings rebuilt after a play need not read and decode the whole file again.
struct HeldPlayerRecords {
  bool valid = false;               // the records below are the file's as of stamp
  bool points = false;              // made for the points game (else the pyramid game)
  FileStamp stamp;                  // the player file when it was last seen
  int32_t firstFree = 0;            // FirstFree of the scan that filled them
  int64_t caller = 0;               // the caller's record number, 0 when not in the file
  int rankedCount = 0;              // points game: the records 1..rankedCount in the ranking
  std::map<int64_t, std::string> records;  // record number -> its bytes: the points game's
                                    // records 1..rankedCount + 1, the pyramid's place holders,
                                    // the caller's and the first unused one
};

// The game's process-wide state. A test resets the whole struct with ResetGame.
struct Game {
  GameSettings settings;            // the configuration items, after their rules

  // Switches from the command tail.
  bool NoShowAnswer = false;        // ours: "/NS", the answer is not shown locally during a guess
  bool UseAlias = false;            // ours: "/ALAIS", play under CallerAlias
  bool ForceAnsi = false;           // ours: "/NA", AnsiEnabled forced on after the probe

  // Names and dates.
  std::string PlayerLastName;       // upper case, made safe; the caller's last name (or whole name)
  std::array<std::string, 11> PositionName;  // 1..10: "First" .. "Tenth" ("Five")
  std::string TodayStamp;           // today as yymmdd
  bool PlayedToday = false;         // played today, or not allowed to: menu hides P

  // The game log trvl.log.
  bool LogOn = false;               // ours: KeepLog is "Y" and the log is open
  lintelkit::AppendFile log;        // open from start-up to the call's end
  std::string LogLines;             // ours: the call's lines so far, each ending in CR LF; they
                                    // reach the log in one append when the call ends, so that
                                    // no other node's line falls between them

  // The player file.
  std::array<PlayerRecord, kPlayerTableSize + 1> PlayerTable;  // 1..401: places or ranks
  CurrentPlayerValues CurrentPlayer;  // the caller
  RankingTable RankingList;         // points game: pairs 1..RankingCount
  int RankingCount = 0;             // ours: pairs held in RankingList
  bool NewPlayer = true;            // the caller has no record yet
  int32_t FirstFree = 0;            // first unused record met by the scan, 0 when none
  bool PlayerFileCreated = false;   // the player file was created in this call
  bool JoinedThisCall = false;      // ours: the caller's record was made in this call, so the
                                    // standings do not show him until they are rebuilt
  HeldPlayerRecords heldPlayers;    // ours: what the standings are rebuilt from after a play
  int PlayerFileScans = 0;          // ours: whole reads of the player file in this call

  // The question bank.
  std::string QuestionFile;         // question file in use (setting, or category file)
  std::string QuestionCounterFile = "nextques.dat";  // counter file in use
  std::string NewQuestionFile;      // new-question file in use
  float QuestionNumber = 0;         // record number of the question drawn
  bool QuestionClaimed = false;     // ours: the play moved the counter past QuestionNumber already
  double CounterSeen = 0;           // ours: the counter as the draw left it (a held question moves
                                    // on after its answer only when nobody moved it since)
  std::string QuestionText;         // plain question, trimmed
  std::string AnswerText;           // plain answer, trimmed, upper case; with alternative
                                    // answers its first form, which the clue is built from
  std::vector<std::string> OtherAnswers;  // ours: the answer field's further forms
                                    // (alternative answers on), each right as well
  std::string AuthorText;           // plain author, "" for "PREVIOUS RELEASE"
  std::string ClueText;             // the answer's shape shown to the player
  std::string QuestionKey = kDefaultQuestionKey;  // 13-character scrambling key

  // Categories.
  int CategoryCount = 0;            // descriptions read from catdesc.dat, 0-10
  std::array<std::string, kMaxCategories + 1> CategoryNames;  // 1..CategoryCount
  std::string CategoryPath;         // "" or the qpath directory ending in "/"
  float CategoryNumber = 0;         // the category chosen
  int16_t CategoryQuit = 0;         // 1 when the player answered Q at the selection

  // The play.
  int MenuRow = 8;                  // ours: row of the menu's choice prompt as last shown
  float Stake = 0;                  // points the question is played for
  int16_t Defender = 0;             // challenged place in PlayerTable, 0 when none
  bool NoPlay = false;              // the play ended before a question was put
  bool Answered = false;            // the last guess checked was correct
  bool LastMissed = false;          // the last guess checked was wrong
  std::string AcceptedBy;           // ours: what the log adds to a right answer: the rules
                                    // it needed (" (typo rule)"), "" when it was exact
  bool TieAtTheTop = false;         // ours: a tie at the top was met: place 1 may play for the
                                    // extra points for the rest of the call
  bool AnsweredThisCall = false;    // ours: a question was answered correctly: the counter moves on
                                    // even when HoldQuestion is "Y"
  bool EndGameAfterPlay = false;    // ours: the play ends the game: Q at the challenge or category
                                    // prompt, or the top player turned away
};

extern Game game;

// ---------------------------------------------------------------------------------------------
// The Y/N settings, with the play state that overrides two of them, as the game asks them: one
// predicate per question, so that every file asks it the same way. A setting is on when it
// holds "Y" (the settings are upper-cased as they are read).

inline bool PointsGame() { return game.settings.PointsMode == "Y"; }
inline bool KeepsLog() { return game.settings.KeepLog == "Y"; }
inline bool OffersAnswer() { return game.settings.OfferAnswer == "Y"; }
// The question stays until it is answered correctly, and it has not been yet in this call.
inline bool HoldsQuestion() { return game.settings.HoldQuestion == "Y" && !game.AnsweredThisCall; }
inline bool ResetsCountsOnWin() { return game.settings.ResetCountsOnWin == "Y"; }
// The player at place 1 may play for TopPlayPoints (the setting, or a tie at the top).
inline bool TopMayPlay() { return game.settings.TopMayPlay == "Y" || game.TieAtTheTop; }
// The player at place 1 is turned away: the setting says "N" exactly and no tie overrode it
// (any other text neither turns him away nor lets him play for the extra points).
inline bool TopTurnedAway() { return game.settings.TopMayPlay == "N" && !game.TieAtTheTop; }
inline bool DeductsOnMiss() { return game.settings.DeductOnMiss == "Y"; }
inline bool SysopMayReplay() { return game.settings.SysopReplay == "Y"; }
inline bool ShowsAuthor() { return game.settings.ShowAuthor == "Y"; }
inline bool PlayersEnterQuestions() { return game.settings.PlayerQuestions == "Y"; }
// The comparison rules items 26 to 28 switch on.
inline AnswerRules ComparisonRules() {
  return {.forgivingForm = game.settings.ForgivingForm == "Y",
          .alternativeAnswers = game.settings.AlternativeAnswers == "Y",
          .typoRule = game.settings.TypoRule == "Y"};
}

// Resets every field of the game's state to its start value.
void ResetGame();

// A text from outside the door (drop file, caller, a file others wrote) with every control
// byte (below 32, and DEL) made a blank, so that it can neither steer a terminal that shows
// it nor a file that stores it. Applied where such text enters the game's state.
std::string SafeText(std::string_view text);
// The caller's name as the game shows and stores it: UserName made safe. The call record
// keeps the board's bytes, which go back into the drop file as they were read.
std::string CallerName();
// The record with its names (First, Last, FullName) made safe; MakeNamesSafe does it in place.
PlayerRecord WithSafeNames(PlayerRecord record);
void MakeNamesSafe(PlayerRecord& record);

// ---------------------------------------------------------------------------------------------
// Start-up, settings and menu (game_main.cpp).

// The game's entry, called as the door's body: start-up, menu, quit. Ends through DoorExit.
void GameMain();
// Reads the kSettingItems items from an open configuration file (positioned after the
// framework's lines) and applies their rules; items after the end keep their initial values.
void ReadGameSettings(lintelkit::TextFile& file);
// After the players are loaded: corrects MinutesPerGuess and GuessCount (0 or above 10 give 3) and
// works out SecondsPerGuess.
void ApplyDerivedSettings();
// The game's settings from the door's settings (DoorSettings: the configuration file of a
// board's call, or the one a LOCAL call names), then closed; a LOCAL call that names none
// takes the bundled defaults and the sample board's sysop names.
void ReadSettings();
// yymmdd from a mm-dd-yyyy date.
std::string MakeTodayStamp(std::string_view date);
// Upper-cases the caller's names and derives PlayerLastName (with "/ALAIS").
void DerivePlayerNames();
// Adds one line to the call's lines for the game log when it is on.
void WriteLog(std::string_view text);
// Ends the call's part of the game log: the closing rule after its lines, all of them appended
// to the log in one write, and the log closed. Every end of the call comes here (the quit, a
// hang-up, a time-out, a termination signal, an error); once the log is closed it does nothing.
void EndLog();
// The pyramid and "Sorry but you have had your chance to play today" when the player's last
// play is today; PlayedToday is set then.
void ApplyOnceADayRule();
void GameMenu();
[[noreturn]] void QuitGame();

// ---------------------------------------------------------------------------------------------
// Player file (players.cpp).

std::string EncodePlayerRecord(const PlayerRecord& record);   // 81 bytes
PlayerRecord DecodePlayerRecord(std::string_view bytes);      // shorter input reads as NULs
void DecodePlayerRecordInto(std::string_view bytes, PlayerRecord& record);  // the same, into record
PlayerRecord UnusedPlayerRecord(int32_t number);              // a new file's record n
bool IsUnusedRecord(const PlayerRecord& record);              // First equals kEmptyName
void ClearPlayerTable();
void LoadPlayers();
void LoadPlayers(const std::string& playerFilePath);  // the player file's name already resolved
// LoadPlayers for the standings' rebuild: when the player file is as the node last saw it
// (its size and times unmoved, the records the standings are made of unchanged), the tables
// are made from the records the node holds instead of a read of the whole file.
void ReloadPlayersForStandings(const std::string& playerFilePath);
void CreatePlayer();
// Sorts pairs 1..count of list by points, highest first, in the established order.
void SortByPoints(RankingTable& list, int count);
// Stamps today's date into the caller's record; false (nothing written) when another call of
// his has played today since this one began.
bool MarkPlayed();
// The record update pattern: under a lock on the record, reads record number, lets change
// alter it, writes it back. Other nodes never interleave with one update.
void UpdatePlayerRecord(int32_t number, const std::function<void(PlayerRecord&)>& change);
// The player file's bytes, read in one go under a shared lock (an interrupted update of
// another node settled first).
std::string ReadPlayerFile();
// Reloads PlayerTable and the caller's place and counters from the file as it is now,
// without a message: what a challenge is chosen from.
void RefreshPlayers();
// The player file's records as read at one moment (under the update's lock, or read at hand),
// decoded only where asked for: the scans over all records look at the few bytes they test in
// place. The bytes belong to the caller, who keeps them alive while the view is used.
class PlayerFileView {
 public:
  // Where records come from when they are read as they are asked for (an open file under a
  // lock) rather than from bytes already read.
  class Source {
   public:
    virtual ~Source() = default;
    virtual int64_t Records() const = 0;
    virtual std::string_view Bytes(int64_t n) const = 0;  // as PlayerFileView::Bytes
  };
  explicit PlayerFileView(std::string_view bytes) : bytes_(bytes) {}
  explicit PlayerFileView(const Source& source) : source_(&source) {}
  // The whole records held; a partial last record is not counted.
  int64_t Records() const {
    return source_ ? source_->Records() : static_cast<int64_t>(bytes_.size() / kPlayerRecordLength);
  }
  // Record n (from 1), decoded; a record behind the end reads as NUL bytes.
  PlayerRecord operator()(int64_t n) const;
  // Record n's bytes: 81, fewer for a partial last record, none behind the end.
  std::string_view Bytes(int64_t n) const;
  // The tests below give what the same test on the decoded record gives.
  bool IsUnused(int64_t n) const;     // First equals kEmptyName
  bool EndsUsedRun(int64_t n) const;  // unused, or First all NUL bytes (behind the end)
  // FullName with trailing blanks removed equals name.
  bool HoldsName(int64_t n, std::string_view name) const;
  int16_t Place(int64_t n) const;
  int32_t Points(int64_t n) const;

 private:
  std::string_view bytes_;
  const Source* source_ = nullptr;
};
// A several-record update under the whole-file lock: choose names the record numbers from the
// file as it is (none: nothing is written), change alters those records (in that order), and
// they are written through the intent journal, so that a node killed at any moment leaves
// either all of them written or none.
void UpdatePlayerRecords(const std::function<std::vector<int32_t>(PlayerFileView)>& choose,
                         const std::function<void(std::vector<PlayerRecord>&)>& change);
// Where a player the call remembers stands in the file as it is now (read under the lock of the
// update or read at hand): the remembered record number when that record still carries his
// name (FullName, trailing blanks off), else the last record of the used run that carries it
// (the sysop's tool may have removed records before his, or moved records, meanwhile); 0 when
// no record does any more (he was removed).
int32_t FindPlayerRecord(const PlayerFileView& record, int32_t remembered, std::string_view name);
// FindPlayerRecord, noting in the game log when the player was found elsewhere or not at all.
int32_t LocatePlayerRecord(const PlayerFileView& record, int32_t remembered, std::string_view name);
// The caller's record in the file as it is now (LocatePlayerRecord); CurrentPlayer's record
// number follows it (0: he was removed, and nothing more is written for him in this call).
int32_t LocateCaller(const PlayerFileView& record);

// ---------------------------------------------------------------------------------------------
// Question bank (questions.cpp).

// The record layout and codec (QuestionRecord, Scramble, EncodeQuestionRecord, ...) are in
// game/question_record.h.
std::string BuildClue(std::string_view answer);
// Loads the next question into QuestionText, AnswerText, AuthorText and ClueText. Returns
// false, after telling the player and logging it, when the question file is missing or
// holds no such record; the play must then return to the menu.
bool DrawQuestion();
// The play is sure to put the question drawn (a challenge was chosen): moves the counter past
// it under the counter's lock, so that each play gets its own question and none is skipped.
// When another node claimed that question meanwhile, this play takes the one the counter
// stands at now (it has not been shown yet). A held question (HoldQuestion "Y") is not moved.
void ClaimQuestion();
// After a play: moves the counter past a held question that was answered, unless another node
// moved it since (a question that was claimed has nothing left to move).
void AdvanceQuestionCounter();

// ---------------------------------------------------------------------------------------------
// Categories (categories.cpp).

void SelectCategory();
void SelectCategory(const std::string& categoriesPath);  // catdesc.dat's name already resolved

// ---------------------------------------------------------------------------------------------
// The play, the pyramid, the standings and the question entry (gameplay's files).

void PlayQuestion();
void CheckGuess();
void ShowPyramid();
std::string PlaceLabel(int place);
void ChooseChallenge();
void RecordLoss();
void ExchangePlaces();
void RecordPointsResult();
void BuildBulletin();
// Replaces a text file (lines ending in CR LF) so that a reader never meets a half-written
// one: the lines go to the file's temporary beside it, which is renamed over the file; with
// sync the temporary reaches the disk first. Callers hold a lock that makes them take turns.
void ReplaceTextFile(const std::string& dosName, const std::vector<std::string>& lines, bool sync);
void ReplaceResolvedTextFile(const std::string& linuxPath, const std::vector<std::string>& lines, bool sync);
void EnterQuestion();

}  // namespace trivolant

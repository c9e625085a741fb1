// Lintelkit, the door framework: the door's process-wide state and every routine a door calls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dropfiles/call_record.h"
#include "dropfiles/text_file.h"
#include "platform/caller_keys.h"
#include "platform/errors.h"
#include "platform/platform.h"

namespace lintelkit {

// Thrown by DoorExit and ReportError: unwinds to the program's entry, which ends the
// program with the exit code after everything open has been closed in order.
struct DoorEnd {
  int exitCode = 0;
};

// The exit codes: 0 after a call that ended as calls end (quit, time, hang-up, the sysop),
// 1 after an error (the error report, a drop file or configuration the door cannot use), so
// that a board or a script sees the failure.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitAfterError = 1;

// Fixed texts of the output: CR LF (its classic name is CrLf), ESC and one blank.
inline const std::string kCrLf = "\r\n";
inline const std::string kEsc = "\x1b";
inline const std::string kBlank = " ";

// The time watch's limits and the texts it shows the caller, with the classic values. A door
// changes them inside its body (RunDoor starts every door from these), before DoorStart or at
// any time later: the watch reads them on every pass of the input loop.
//   door.timeWatch.idleLimitSeconds = 600;  // ten minutes without a key
struct TimeWatchSettings {
  int32_t idleLimitSeconds = 300;  // no key from either side for longer than this ends the call
  // Shown when the idle limit ends the call; empty: "Keyboard timeout after 5.0 minutes . . ."
  // with the limit's minutes.
  std::string idleTimeoutText;
  std::string timeUpText = "Sorry, but your time has expired!";  // shown when the time is used up
};

// The framework's process-wide data. A test resets the whole struct with ResetDoor.
// Names: a CamelCase field without a mark is a classic name, the name door authors know it by
// (CursorRow, InputResult, SkipNextNewLine); a field whose comment begins with "ours:" is a
// helper of this kit beside the classic ones; members in lower case are our objects (the call
// record, the platform, screens, files).
struct Door {
  CallRecord call;                  // the call record
  Platform* platform = nullptr;     // clock, screens, keyboard, caller's link
  CallClock callClock;              // ours: the time of day the call's timers count (started by
                                    // start-up; the platform's clock carried on by its steady one)

  // Display state (colour-coded output).
  int16_t CursorRow = 1;            // row of the next text, 1-23
  int16_t CursorCol = 1;            // column of the next text, 1-80
  bool SuppressCodes = false;       // the next ShowText shows colour-code characters literally

  // Framework state.
  std::string CommandTail;          // ours: the whole command tail, upper case, as delivered
  std::string InputResult;          // result of the last input
  int16_t LastKeyCode = 0;          // code of the last key looked at
  int32_t LastKeyTime = 0;          // ClockSeconds of the last key (on the call's clock)
  int16_t SkipNextNewLine = 0;      // 1/0: the next input ends without a line end
  int16_t ChatActive = 0;           // 1/0: a sysop chat is running
  int16_t ChatStartMinute = 0;      // ours: the minute of the day the running chat began
  int16_t HelpBarShown = 0;         // 1/0: rows 24-25 show the key help
  int64_t LastCallerOutputMs = -1;  // ours: the steady clock (SteadyMs) at the last bytes to the caller

  CallerKeys callerKeys;            // reads the caller's bytes as keys (escape sequences whole)
  VirtualScreen callerScreen;       // the caller's screen as the bytes sent to him render it,
                                    // up to callerUnrendered (read it through CallerScreen())
  AnsiInterpreter callerTerminal;   // renders what is sent to the caller on callerScreen
  std::string callerUnrendered;     // ours: bytes sent to the caller not yet rendered there
  TextFile configFile;              // file 1: the configuration file, open from start-up until DoorSettings hands it to the door
  TimeWatchSettings timeWatch;      // ours: the idle limit and the time texts
  // ours: run once each, in order, as the door ends (DoorExit, an error report, the end of its
  // body): the door closes its own files here (a log it keeps open).
  std::vector<std::function<void()>> exitHooks;
  std::vector<std::string> doorSwitches;  // the door's own command-line switches ("/NS"), set before DoorStart
  std::function<void()> idleWork;   // ours: work for the next wait for the caller that would
                                    // block (WhenIdle), none when empty
};

extern Door door;

// The call record's flags as the kit asks them. Each flag is stored as its drop file or the
// start-up left it (-1/0, or 1/0 for the kit's own); these are the only tests of them.
inline bool CallerOnLine() { return door.call.LocalMode == 0; }       // a caller on the line
inline bool LocalDisplayOn() { return door.call.ScreenDisplay != 0; }  // F9: the call shows locally
inline bool AnsiOn() { return door.call.AnsiEnabled != 0; }           // the caller takes ANSI
inline bool ColourOn() { return door.call.ColorEnabled != 0; }        // the caller takes colour
inline bool CallerIsSysop() { return door.call.IsSysop == 1; }        // the caller is the sysop

// Resets every field and attaches the platform.
void ResetDoor(Platform* platform);

// Runs a door: resets the state, runs body, and returns the exit code that DoorExit or
// ReportError ended it with (0 when body returns). Any exception that escapes body is
// reported through ReportError with location 0: a RuntimeError with its number, another
// with the nearest classic error (std::invalid_argument: 5, std::bad_alloc: 7, ...).
int RunDoor(Platform& platform, const std::function<void()>& body);

// ---- Start-up and the call record ----
void DoorStart();
void ProbeAnsi();
// The command tail holds this switch ("LOCAL", "/FD", ...) as one of its blank-separated words.
bool CommandTailHas(std::string_view word);
// A word of the command tail that the door takes as a switch: one of the kit's (LOCAL, /FD,
// /TELNET, ...), one of door.doorSwitches, an interrupt line ("/5") or a word with the
// "%IRQ%" marker. Start-up notes every other word after the first that begins with "/" in the
// system log (a cut "/F" does nothing, and the sysop should know).
bool IsKnownSwitch(std::string_view word);

// The door's own settings: the configuration file, open at the first line behind the kit's
// (lines 1-4: drop file, board, the sysop's first and last name; also 5-6, the port and the
// node, when the drop file is GTUSER.BBS), to read line by line (ReadLine) or item by item
// (ReadItemText, ReadItemNumber) until AtEnd. Call it after DoorStart, in any mode: a board's
// call gives the file start-up read, a LOCAL call the file the command tail names first
// (whose lines 3 and 4 then give the call its sysop's names), and a LOCAL call that names
// none a file that is not open (IsOpen() false: the door takes its own defaults). Each call
// gives the settings from their first line; the file closes when it goes.
//   TextFile settings = DoorSettings();
//   if (settings.IsOpen() && !settings.AtEnd()) level = settings.ReadItemShort();
TextFile DoorSettings();
// The same for a program outside a call (a sysop's tool reading a door's configuration):
// opens the configuration file at path, takes the kit's lines into door.call as start-up
// does (the drop-file path, the board, the sysop's names) and gives it at the door's first line.
TextFile OpenDoorSettings(std::string_view path);

// Remembers how the configuration file spells the names on its lines, so that a file the door
// (or a sysop tool reading the same configuration) creates later keeps that spelling although
// the settings are upper-cased on the way.
void RememberConfigurationSpellings(const std::string& configurationPath);

// ---- Colour-coded output ----
std::pair<std::string, std::string> ColourSequence(int colour, int background);
std::string BlinkForm(const std::string& sequence, int colour);
// The coloured and the plain rendering of a text (codes interpreted unless codes is 0).
std::pair<std::string, std::string> RenderColourCodes(std::string_view text, int colour,
                                                      int background, int blink, int codes);

// The case change ShowText makes to the text it shows.
enum class CaseChange : int8_t { None = 0, Upper = 1, Lower = -1 };

// The options structs (TextOptions, InputOptions, BoxOptions) name a routine's arguments after
// the first in the classic routine's order, and a call names only those it changes. C++ takes
// designated fields in the order they are declared, not in any order: {.colour = 14, .row = 3}
// compiles, {.row = 3, .colour = 14} does not ("designator order for field ... does not
// match declaration order"). The compiler says so at once; nothing is taken wrongly. The
// order is kept because it is the classic argument order that the classic names go with.
//
// Routines that change what they are given: the classic ShowText, ShowFile and ClearScreen
// change their first argument (the case mode converts the caller's text, the file's name is
// trimmed, the background is reduced to 0-7 in the caller's variable). Their plain forms take
// the value and change nothing; the classic forms take the argument's address, so that a call
// shows that it may change it: ShowText(&title, {.caseMode = CaseChange::Upper}).

// ShowText's arguments after the text, named and in their order.
struct TextOptions {
  int colour = 15;
  int background = 0;
  bool blink = false;
  bool beep = false;                // a bell to the caller after the text
  int row = 0;                      // 0: the tracked row
  int column = 0;                   // 0: the tracked column
  bool newLine = false;             // a line end after the text
  bool centre = false;              // centred on the 80 columns (the row as given)
  CaseChange caseMode = CaseChange::None;
  bool codes = false;               // colour codes in the text are interpreted
};
// Shows the text to the caller and on the local screen; the text itself stays as it is.
void ShowText(std::string_view text, const TextOptions& options = {});
// The classic form: the case mode converts *text itself as well.
void ShowText(std::string* text, const TextOptions& options);
void NewLines(int count);
// Clears both screens to the background (8-15 count as 0-7, and so on; 32 and above as 0).
void ClearScreen(int background);
// The classic form: the reduced background is stored back in *background.
void ClearScreen(int16_t* background);
void ClearToEol(int row, int column, int background);

// The two ways output leaves the door.
void SendToCaller(std::string_view bytes);          // only when LocalMode is 0
// The caller's screen as what was sent to him renders it (brought up to date first: the
// rendering waits until it is asked for, or until a few screens' bytes have gathered).
const VirtualScreen& CallerScreen();
// Sends what the caller's line has collected now (every wait of the platform does it first;
// the exit, the error report and the shell do it before they go on).
void FlushCallerOutput();
void WriteLocally(int row, int column, std::string_view bytes);  // only when ScreenDisplay is on
// Plain local-screen operations (the sysop's PC only).
void LocalLocate(int row, int column);
void LocalColour(int colour, int background);
void LocalPrint(std::string_view text);  // at the local cursor, current colour
void LocalBeep();

// ---- Key and line input ----

// How a line ends by its length.
enum class AutoEnter : int8_t {
  Wait = 0,      // the line waits for ENTER and refuses characters beyond maxLength
  AtLength = 1,  // the input ends by itself once the line is maxLength long (one-key answers)
  NoLimit = 2,   // the line waits for ENTER and has no length limit at all
};

// GetInput's arguments, named and in their order.
struct InputOptions {
  int maxLength = 0;                // greatest length of the line; 0 or less: no limit
  int32_t timeout = 0;              // seconds the whole input may take; 0: none; < 0: its magnitude
  int echoColour = 15;
  int echoBackground = 0;
  AutoEnter autoEnter = AutoEnter::Wait;
  std::string_view prompt = {};     // colour-coded text shown before the input
  int promptColour = 15;
  int promptBackground = 0;
  int row = 0;                      // where the prompt goes; 0: the tracked cursor
  int column = 0;
  bool echo = true;                 // show each accepted character
};
void GetInput(const InputOptions& input = {});
// Work the door may do while the caller reads: it runs once, at the next GetInput that would
// otherwise wait for a key (its screen sent first), so that what is slow but likely needed soon
// costs the caller nothing. A key already typed there leaves it for a later wait.
void WhenIdle(std::function<void()> work);
int16_t KeyCode(const std::string& key);

// ---- Time limit, inactivity timeout and carrier watch ----
// The seconds since midnight of the call's clock (door.callClock): a time of day that no step of
// the system's clock moves while the call runs, so every timer built on it counts real seconds.
int32_t ClockSeconds();
// Seconds from an earlier ClockSeconds reading to now; a reading from before midnight
// counts across it (no timer of a call runs for a day).
int32_t SecondsSince(int32_t earlierClockSeconds);
void WatchTime(int32_t& lastKeyTime);
// Whole seconds from now until WatchTime can next act on this last key time (the idle
// timeout, a port-refresh window); at least 1, or 0 when the time limit is already due. The
// input loop sleeps until then.
int32_t SecondsUntilWatchActs(int32_t lastKeyTime);
[[noreturn]] void OnCarrierLost();
// Start-up has set a call up (its clock runs): waits for other nodes then watch the call.
bool CallUnderWay();
// One step of a wait for something another node holds (a lock), tries counting the tries so
// far: a caller who has gone (carrier, closed line, hang-up signal) ends the call as a lost
// carrier does and a time limit that has fallen due as an expired time does, both with the
// write-back; otherwise it waits a bounded step (2 ms, doubling up to 100 ms) in which only the
// line's drop or a hang-up wakes it. Nothing is read from the line and nothing is shown.
void WaitForAnotherNode(int tries);
// Chooses, wraps and attaches the driver of the caller's link (once, at start-up).
void AttachCallerLink();
// Opens the attached link as start-up does (FOSSIL check and message included); the port
// refresh calls it again on the same link.
void OpenCallerPort();

// ---- Status line and help bar ----
void DrawStatusLine();
void ToggleHelpBar();
void WorkOutMinutes();  // the clock routine alone

// ---- Exit and error report ----
[[noreturn]] void DoorExit(std::string_view mode);
// Closes what the door holds open: the configuration file, then the exit hooks (each runs
// once, the first one first). DoorExit and RunDoor call it.
void CloseDoorFiles();
// detail names what failed (the file and the operation, as the RuntimeError says it): shown
// on the local screen under the message and told to the sysop (TellSysop: the system log,
// and standard error unless it is the caller's line). Ends the program with exit code 1.
[[noreturn]] void ReportError(int errorCode, int location, std::string_view detail = {});
// The one line the caller reads when an error ends the door, naming it by DoorName ("the
// door" without one): "Sorry, Trivolant cannot go on because of an error. The sysop has been
// told." once the report is written, "... The sysop could not be told." when it could not be
// (LNTKIT.ERR failed too).
std::string CallerErrorLine(bool sysopTold);
const char* ErrorName(int errorCode);

// ---- Prompts and text-file display ----
void PressEnter();
void PressEnterOrExit();
// Shows a text or ANSI screen file (its name trimmed of blanks): pauseAfter 1 waits for ENTER
// after it, clearFirst 1 clears the screen before it; "File not found!" when it is missing.
void ShowFile(std::string_view name, int pauseAfter, int clearFirst);
// The classic form: the name is trimmed in *name as well.
void ShowFile(std::string* name, int pauseAfter, int clearFirst);

// ---- Local screen utilities ----
using SavedScreen = std::array<uint16_t, 2000>;

inline constexpr int kNoShadow = -1;  // any shadow outside 0-7 draws none

// DrawBox's arguments, named and in their order. The four corners are always given.
struct BoxOptions {
  int topRow = 1;
  int leftColumn = 1;
  int bottomRow = 1;
  int rightColumn = 1;
  int lineStyle = 1;                // 1-4: the frame's line style; any other: blanks
  int frameColour = 15;
  int frameBackground = 0;
  int fillColour = 0;               // fill colour and background both 0: the inside is not filled
  int fillBackground = 0;
  int fillCharacter = ' ';          // the character code of the fill
  int shadow = 0;                   // 0-7: the shadow's background; kNoShadow: none
  std::string_view title = {};      // dropped when longer than the inner width - 4
  int titleColour = 15;
  int titleBackground = 0;
};
void DrawBox(const BoxOptions& box);
void SaveScreen(SavedScreen& cells, int page, int fast);
void BigBanner(std::string_view text, std::string_view fillText, int row, int column,
               int attribute);
void LocalBackspace(int& row, int& column);
int MakeAttribute(int colour, int background);
void SplitAttribute(int& colour, int& background, int attribute);
// Waits count units of 18 ticks; with keyEndsWait a local key ends the wait early (and is taken).
void WaitSeconds(int count, bool keyEndsWait = false);
int64_t WaitSecondsDeadline(int count);  // the steady reading at which WaitSeconds(count) ends
void FlushKeyboard();
void DosVersion(int& major, int& minor);
const std::array<uint8_t, 8>& FontGlyph(uint8_t code);  // the 8x8 font, codes 0-127

// ---- Sysop chat and shell ----
void SysopShell();
void SysopChat();
// Minutes of the sysop chat now running (0 when none): what the caller gets back for it.
int RunningChatMinutes();
void RedrawSavedScreen(const SavedScreen& cells);

}  // namespace lintelkit

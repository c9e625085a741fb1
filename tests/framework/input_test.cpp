// Scenario tests of GetInput: line editing, word wrap, timeout, the caller's bytes and the sysop's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/door.h"
#include "tests/support/fake_door.h"

namespace lintelkit {
namespace {

using testing::BeginRemoteCall;
using testing::FakeDoor;
using testing::FakePlatform;


class InputTest : public ::testing::Test {
 protected:
  // Runs body on a remote call; returns the exit code (-1 when the body returned).
  int RunCall(const std::function<void()>& body, int16_t ansi = -1) {
    // A call that ends inside GetInput, as F8 ends it with code 0, leaves this flag false, and
    // RunCall then passes the exit code on.
    bool returned = false;
    const int code = RunFakeDoor(platform, [&] {
      // The call is begun before body runs, so a body can change door.call for its own case, as
      // the FOSSIL and drop file cases do, without the start of the call overwriting it.
      BeginRemoteCall(ansi);
      body();
      returned = true;
    });
    return returned ? -1 : code;
  }
  std::string Row(int row) const { return std::string(platform.CallerScreen().RowText(row)); }
  std::string LocalRow(int row) { return std::string(platform.screen().RowText(row)); }
  // Gives a copy, so positions from find can be compared across two calls, but begin and end must
  // come from one stored copy.
  std::string Sent() const { return platform.line().sent; }

  FakeDoor fake{"MYDOOR.CFG"};
  FakePlatform& platform = fake.platform;
};

// Takes off blanks at the end and keeps those at the front, so text drawn at the wrong column
// still fails a comparison. A blank row becomes the empty string.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST_F(InputTest, OneKeyAnswerEndsAtTheFirstKeyWithoutEcho) {
  for (int skip : {0, 1}) {
    SCOPED_TRACE(skip);
    // The fake line lives through both passes and collects what is sent, so without this the
    // checks below would search the first pass's bytes as well.
    platform.line().sent.clear();
    platform.CallerTypes(500, "y");
    EXPECT_EQ(RunCall([&] {
                door.SkipNextNewLine = static_cast<int16_t>(skip);
                GetInput({.maxLength = 1, .echoColour = 12, .autoEnter = AutoEnter::AtLength,
                          .echo = false});
              }),
              -1);
    EXPECT_EQ(door.InputResult, "y");
    EXPECT_EQ(door.SkipNextNewLine, 0);
    const std::string sent = Sent();
    EXPECT_EQ(sent.find('y'), std::string::npos) << "no echo";
    // Both sides are truth values: a closing CR LF has to be there exactly when skip is 0. The
    // length is tested first because size() - 2 on a shorter string would wrap round to a huge
    // offset and substr would throw.
    EXPECT_EQ(sent.size() >= 2 && sent.substr(sent.size() - 2) == "\r\n", skip == 0);
  }
}

// Work left for an idle moment runs once, at the first input that would wait for the caller,
// after its prompt has gone out; a key already waiting there leaves it for the next such wait.
TEST_F(InputTest, IdleWorkRunsOnceWhenTheCallerHasHisPromptAndNothingTyped) {
  struct Case {
    const char* what;
    int64_t firstKeyAfterMs;  // 0: typed before the first prompt
    int ranAtInput;           // the input (1 or 2) it ran at
  };
  for (const Case& c : {Case{"nothing typed yet", 500, 1}, Case{"a key typed ahead", 0, 2}}) {
    SCOPED_TRACE(c.what);
    platform.line().sent.clear();
    platform.CallerTypes(c.firstKeyAfterMs, "a");
    platform.CallerTypes(c.firstKeyAfterMs + 500, "b");
    int ran = 0, input = 0;
    std::string sentWhenItRan;
    EXPECT_EQ(RunCall([&] {
                platform.serial().CollectOutput(&platform.clock());
                WhenIdle([&] {
                  ++ran;
                  sentWhenItRan = Sent();
                  EXPECT_EQ(input, c.ranAtInput);
                });
                for (const char* prompt : {"First: ", "Second: "}) {
                  ++input;
                  GetInput({.maxLength = 1, .autoEnter = AutoEnter::AtLength, .prompt = prompt});
                }
              }),
              -1);
    EXPECT_EQ(ran, 1);
    EXPECT_NE(sentWhenItRan.find(c.ranAtInput == 1 ? "First: " : "Second: "), std::string::npos);
    platform.serial().CollectOutput(nullptr);
  }
}

TEST_F(InputTest, FullLineRefusesWithABellAndEnterReturnsIt) {
  platform.CallerTypes(100, "abcdef\r");
  RunCall([] { GetInput({.maxLength = 5, .echoColour = 14, .prompt = "Name: ", .promptColour = 11,
                         .row = 5, .column = 1}); });
  EXPECT_EQ(door.InputResult, "abcde");
  EXPECT_EQ(Trimmed(Row(5)), "Name: abcde");
  const std::string sent = Sent();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 1);
  // A search for f alone would also hit the closing letter of a cursor position such as ESC[5;1f,
  // so the colour reset after an echoed character is part of the search.
  EXPECT_EQ(sent.find("f\x1b[0m"), std::string::npos) << "the sixth character is not echoed";
}

TEST_F(InputTest, BackspaceErasesOnBothScreensWithAndWithoutEcho) {
  for (bool echo : {true, false}) {
    SCOPED_TRACE(echo);
    platform.line().sent.clear();
    platform.screen().Reset();
    platform.CallerTypes(100, "\babc\bd\r");  // the first backspace finds an empty line
    RunCall([&] {
      GetInput({.echoColour = 14, .promptColour = 11, .row = 3, .column = 1, .echo = echo});
    });
    EXPECT_EQ(door.InputResult, "abd");
    EXPECT_EQ(Sent().find("\b \b") != std::string::npos, true);
    // First and last match at the same place mean a single match: the backspace on the empty line
    // sent no erase, and the one after abc did, with echo or without.
    EXPECT_EQ(Sent().find("\b \b"), Sent().rfind("\b \b")) << "one erase sent";
    EXPECT_EQ(Trimmed(Row(3)), echo ? "abd" : "");
    EXPECT_EQ(Trimmed(LocalRow(3)), echo ? "abd" : "");
  }
}

TEST_F(InputTest, CharacterCodesAcceptedAndRefused) {
  struct Case {
    int16_t fossil;
    std::string typed, expected;
  };
  // The literals are split after \x7f and \x1b because a hex escape takes in every hex digit that
  // follows, and the b of the next piece would become part of the number.
  const Case cases[] = {
      {0, "ax\x7f" "b\r", "ab"},            // DEL (127) erases as BACKSPACE does
      {0, "a\x80\xff\x01\x1b" "b\r", "ab"},  // 128-255 and control characters do nothing
      {0, "a*b\r", "a*b"},
      {1, "a*b\r", "ab"},                    // the FOSSIL driver's "*" is never seen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    platform.CallerTypes(100, c.typed);
    RunCall([&] {
      door.call.UseFossil = c.fossil;
      GetInput({.echoColour = 14, .promptColour = 11});
    });
    EXPECT_EQ(door.InputResult, c.expected);
    // A refused code is dropped silently, unlike a character beyond maxLength, which is answered
    // with a bell.
    EXPECT_EQ(platform.screen().Bells(), 0);
  }
}

// A cursor or function key, or a terminal's late answer to a query, at a one-key prompt and
// then at a line: no part of it is a key at either, and one key pressed counts once.
TEST_F(InputTest, TerminalSequencesAreNeitherKeysNorTyped) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;  // one read after the other
  };
  const Case cases[] = {
      {"Down, then x, then ok", {"\x1b[Bx", "ok\r"}},
      {"application-mode Up and F1", {"\x1bOA\x1bOPx", "o\x1bOCk\r"}},
      {"Delete, Home, End", {"\x1b[3~\x1b[1~x", "\x1b[4~ok\r"}},
      {"late cursor position report", {"\x1b[25;80Rx", "ok\r"}},
      {"device attributes", {"\x1b[?62;22cx", "ok\r"}},
      {"a key split over reads", {"\x1b", "[", "Bx", "o\x1b[", "1;5Dk\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.line().sent.clear();
    int64_t at = 100;
    // The time goes up before each call, so the reads arrive at 120, 140, 160 and so on. In the
    // split case ESC, [ and B come 20 ms apart and must still be joined into one key.
    for (const std::string& read : c.reads) platform.CallerTypes(at += 20, read);
    std::string anyKey, line;
    RunCall([&] {
      GetInput({.maxLength = 1, .autoEnter = AutoEnter::AtLength, .echo = false});
      // Copied at once, since the next GetInput puts its own answer in the same place.
      anyKey = door.InputResult;
      GetInput({.echoColour = 14, .row = 5, .column = 1});
      line = door.InputResult;
    });
    EXPECT_EQ(anyKey, "x");
    EXPECT_EQ(line, "ok");
    EXPECT_EQ(Trimmed(Row(5)), "ok");
  }
}

// The ESC key on its own, then an answer typed a moment later, is the answer as typed.
TEST_F(InputTest, AnAnswerTypedAfterTheEscKeyIsKept) {
  // ESC O also opens a sequence, as in application-mode Up, so the O of OHIO would be swallowed if
  // the ESC were still waiting for its rest. The 800 ms gap has to end that wait, where the 20 ms
  // gaps of a split key do not.
  platform.CallerTypes(100, "\x1b");
  platform.CallerTypes(900, "OHIO\r");
  RunCall([] { GetInput({.echoColour = 14, .row = 5, .column = 1}); });
  EXPECT_EQ(door.InputResult, "OHIO");
  EXPECT_EQ(Trimmed(Row(5)), "OHIO");
}

// ENTER as each kind of terminal sends it (CR; CR LF; CR NUL from a telnet client on a raw
// line; LF alone) counts once at line prompts and one-key prompts alike, in one read or split.
TEST_F(InputTest, EveryKindOfEnterCountsOnceAtEveryPrompt) {
  // The CR NUL entry needs its length given, because a string built from a plain literal stops at
  // the NUL and would hold the CR alone.
  const std::string enters[] = {"\r", "\r\n", std::string("\r\0", 2), "\n"};
  for (const std::string& enter : enters) {
    for (bool split : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(enter) + (split ? " split" : ""));
      // One-key prompts end at x without an ENTER, so the ENTER after x is left for the following
      // line prompt and the next one for the second one-key prompt. With CR LF, the LF after m
      // reaches the prompt that waits for x and must not answer it.
      const std::string typed = "m" + enter + "x" + enter + enter + "ok" + enter;
      int64_t at = 100;
      if (split) {
        for (const char byte : typed) platform.CallerTypes(at += 10, std::string(1, byte));
      } else {
        platform.CallerTypes(at, typed);
      }
      std::vector<std::string> answers;
      RunCall([&] {
        auto line = [&] {
          GetInput({});
          answers.push_back(door.InputResult);
        };
        auto oneKey = [&] {
          GetInput({.maxLength = 1, .autoEnter = AutoEnter::AtLength, .echo = false});
          answers.push_back(door.InputResult);
        };
        line();    // "m" ENTER
        oneKey();  // "x"
        line();    // ENTER alone: an empty line
        oneKey();  // ENTER at "press any key"
        line();    // "ok" ENTER
      });
      EXPECT_EQ(answers, (std::vector<std::string>{"m", "x", "", "", "ok"}));
      platform.line().received.clear();  // the last ENTER's LF or NUL, not yet looked at
      platform.line().incoming.clear();
    }
  }
}

TEST_F(InputTest, LocalKeyWinsOverACallerByteInTheSamePass) {
  // Both keys fall due at 200 ms. The sysop's y is the answer, and the caller's x is removed from
  // the line as well, so it can't turn up at a later prompt.
  platform.CallerTypes(200, "x");
  platform.SysopPresses(200, "y");
  RunCall([] { GetInput({.maxLength = 1, .echoColour = 14, .autoEnter = AutoEnter::AtLength,
                         .promptColour = 11}); });
  EXPECT_EQ(door.InputResult, "y");
  EXPECT_EQ(platform.line().received, "") << "the caller's byte was taken and lost";
}

// 15 words of five characters fill columns 1-75; "abcd" reaches column 79 and wraps.
const std::string kFifteenWords = [] {
  // The text is 75 characters long and ends in a blank, so the next character goes to column 76
  // and has a blank before it to wrap at.
  std::string words;
  for (int i = 0; i < 15; ++i) words += "word ";
  return words;
}();

TEST_F(InputTest, WordWrapMovesTheLastWordAndEnterReturnsTheWholeLine) {
  // a to d take columns 76 to 79, the d sets off the wrap, and e to g follow on row 2. The wrap is
  // a matter of display: InputResult gets no line break.
  platform.CallerTypes(100, kFifteenWords + "abcdefg\r");
  RunCall([] { GetInput({.echoColour = 10, .promptColour = 11, .row = 1, .column = 1}); });
  EXPECT_EQ(door.InputResult, kFifteenWords + "abcdefg");
  EXPECT_EQ(Trimmed(Row(1)), Trimmed(kFifteenWords));
  EXPECT_EQ(Trimmed(Row(2)), "abcdefg");
  EXPECT_EQ(Trimmed(LocalRow(2)), "abcdefg");
}

TEST_F(InputTest, BackspaceAtTheStartOfAWrappedLineBringsThePieceBack) {
  // Four backspaces empty the new line, the fifth brings the piece back with its blank.
  platform.CallerTypes(100, kFifteenWords + "abcd\b\b\b\b\bX\r");
  // The cursor is read inside the body, straight after GetInput, so that it shows where the prompt
  // itself left off.
  int16_t rowAfterUnwrap = 0, columnAfterUnwrap = 0;
  RunCall([&] {
    GetInput({.echoColour = 10, .promptColour = 11, .row = 1, .column = 1});
    rowAfterUnwrap = door.CursorRow;
    columnAfterUnwrap = door.CursorCol;
  });
  EXPECT_EQ(door.InputResult, kFifteenWords + "X");
  // These 77 columns are the 75 of the words, the X at 76 and a blank at 77, where the b of abcd
  // had stood before the wrap moved it away.
  EXPECT_EQ(Row(1).substr(0, 77), kFifteenWords + "X ");
  EXPECT_EQ(Trimmed(Row(2)), "");
  EXPECT_EQ(rowAfterUnwrap, 2) << "ENTER's line end follows the X on row 1";
  EXPECT_EQ(columnAfterUnwrap, 1);
}

TEST_F(InputTest, UnwrapReturnsToTheColumnAfterThePrompt) {
  // Twelve words with their blanks take columns 15 to 74 and mmmmm takes 75 to 79. Five backspaces
  // erase the m's on row 2, the sixth returns to row 1, and ? lands at column 75, not at a column
  // counted from the left edge.
  platform.CallerTypes(100, "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmmm\b\b\b\b\b\b?\r");
  RunCall([] { GetInput({.echoColour = 10, .prompt = "Say: ", .promptColour = 11, .row = 1,
                         .column = 10}); });
  // The prompt ends at column 15; 65 characters reach column 79 and "mmmmm" wraps.
  EXPECT_EQ(door.InputResult, "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll ?");
  EXPECT_EQ(Row(1).substr(9, 66),
            "Say: aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll ?");
}

TEST_F(InputTest, TwentyWrapsFillTheStoreAndTheLineGoesOnUnwrapped) {
  std::string typed;
  // Each of the 22 words is 78 letters and a blank, which gives more places to wrap than the
  // store's twenty. The total of 1738 characters stays below the longest line of 2048, so none is
  // refused.
  for (int line = 0; line < 22; ++line) typed += std::string(78, 'a' + line % 26) + " ";
  platform.CallerTypes(100, typed + "\r");
  RunCall([] { GetInput({.echoColour = 10, .promptColour = 11, .row = 1, .column = 1}); });
  EXPECT_EQ(door.InputResult, typed) << "every character kept in order";
  // Twenty wraps end twenty rows (from row 1 to row 21), ENTER one more.
  const std::string sent = Sent();
  size_t lineEnds = 0;
  // The search goes on two bytes further, past the CR LF just found, so no line end is counted
  // twice.
  for (size_t at = sent.find("\r\n"); at != std::string::npos; at = sent.find("\r\n", at + 2))
    ++lineEnds;
  EXPECT_EQ(lineEnds, 21u);
}

// A prompt without a maximum still takes no line longer than 2048 characters: past it each
// key rings the bell as a full line does, and ENTER returns what was taken. Whole words
// (wrapping) and one endless word (never wrapping) alike.
TEST_F(InputTest, ALineWithoutMaximumStopsAtTheLongestLineWithABell) {
  for (const std::string& unit : {std::string("x"), std::string("word ")}) {
    SCOPED_TRACE(unit);
    std::string typed;
    while (typed.size() < 3000) typed += unit;
    platform.line().sent.clear();
    platform.CallerTypes(100, typed + "\r");
    RunCall([] { GetInput({.echoColour = 10, .autoEnter = AutoEnter::NoLimit,
                           .promptColour = 11, .row = 1, .column = 1}); });
    EXPECT_EQ(door.InputResult, typed.substr(0, 2048));
    size_t bells = 0;
    for (const char c : Sent()) bells += c == '\a';
    // Both units build exactly 3000 characters, so 952 are refused with a bell each. In the second
    // pass the line is cut inside a word, after 409 whole units and "wor".
    EXPECT_EQ(bells, typed.size() - 2048);
  }
}

// Erasing a blank takes it out of word wrap's reckoning: the word that then reaches column
// 80 has no blank before it and stays where it is.
TEST_F(InputTest, AnErasedBlankIsNoLongerAPlaceToWrap) {
  // The blank goes to column 71 and is erased, and the b's then start at 71 and run beyond column
  // 80. If the blank were still remembered, they would be moved to the next row.
  const std::string typed = std::string(70, 'a') + " \b" + std::string(20, 'b');
  platform.CallerTypes(100, typed + "\r");
  RunCall([] { GetInput({.echoColour = 10, .promptColour = 11, .row = 1, .column = 1}); });
  EXPECT_EQ(door.InputResult, std::string(70, 'a') + std::string(20, 'b'));
  EXPECT_EQ(Sent().find("\r\n"), Sent().rfind("\r\n")) << "no wrap, only ENTER's line end";
}

TEST_F(InputTest, TimeoutGivesMinusOneAfterItsSecondsWhateverIsTyped) {
  for (int32_t timeout : {30, -30}) {
    SCOPED_TRACE(timeout);
    platform.line().sent.clear();
    // Each pass measures from its own start, so the second does not depend on how far the first
    // moved the clock.
    const int64_t start = platform.fakeClock().NowMs();
    platform.CallerTypes(10000, "ab");
    RunCall([&] { GetInput({.timeout = timeout, .echoColour = 14, .promptColour = 11}); });
    EXPECT_EQ(door.InputResult, "-1");
    // A timeout of 30 ends 31 seconds after the start, and -30 does the same. The keys at 10
    // seconds neither restart the wait nor come back as the answer, which is the text -1.
    EXPECT_EQ(platform.fakeClock().NowMs() - start, 31000);
    EXPECT_EQ(Sent().find("\r\n"), std::string::npos) << "no line end";
  }
}

// One sysop key on a remote call, and what it changes.
struct SysopKeyCase {
  const char* name;
  std::string key;
  int16_t dropFileKind;
  // Runs after the call has ended, on what the key left behind in door and on the local screen.
  std::function<void(FakePlatform&)> check;
};

TEST_F(InputTest, SysopKeysActOnTheCall) {
  const SysopKeyCase cases[] = {
      {"Down", ScanKey(scan::Down), 5,
       [](FakePlatform&) {
         // One Down takes five minutes from the caller: 60 at the start less 5 leaves 55. Up works
         // the other way and makes the deduction negative.
         EXPECT_EQ(door.call.MinutesDeducted, 5);
         EXPECT_EQ(door.call.MinutesLeftNow, 55);
       }},
      {"Left", ScanKey(scan::Left), 5, [](FakePlatform&) { EXPECT_EQ(door.call.SecurityLevel, 9); }},
      {"Right", ScanKey(scan::Right), 5,
       [](FakePlatform& p) {
         EXPECT_EQ(door.call.SecurityLevel, 11);
         EXPECT_NE(p.screen().RowText(25).find("Sec(0)=11"), std::string::npos);
       }},
      {"Home", ScanKey(scan::Home), 5,
       [](FakePlatform& p) {
         EXPECT_EQ(door.HelpBarShown, 1);
         EXPECT_NE(p.screen().RowText(25).find("F10=Chat"), std::string::npos);
       }},
      {"F3", ScanKey(scan::F3), 5,
       [](FakePlatform& p) {
         EXPECT_EQ(door.call.PrinterOn, -1);
         EXPECT_EQ(door.HelpBarShown, 1);
         EXPECT_EQ(p.screen().ReadCell(25, 12).ch, 'Y');
       }},
      {"F4", ScanKey(scan::F4), 5,
       [](FakePlatform& p) {
         EXPECT_EQ(door.call.PageBell, -1);
         EXPECT_EQ(p.screen().ReadCell(25, 24).ch, 'Y');
       }},
      {"F7", ScanKey(scan::F7), 5,
       [](FakePlatform& p) {
         EXPECT_EQ(door.call.CallerAlarm, -1);
         EXPECT_EQ(p.screen().ReadCell(25, 47).ch, 'Y');
       }},
      {"Alt-X on PCBOARD.SYS", ScanKey(scan::AltX), kPcboardSys,
       [](FakePlatform& p) {
         // Alt with a letter sets the flag for PCBOARD.SYS and USERS.SYS calls. The DOOR.SYS case
         // below presses the same key and keeps the blank that was set before the prompt.
         EXPECT_EQ(door.call.SysopFlag, "X");
         EXPECT_EQ(p.screen().ReadCell(24, 74).ch, 'X');
       }},
      {"Alt-N on USERS.SYS", ScanKey(scan::AltN), kUsersSys,
       [](FakePlatform&) { EXPECT_EQ(door.call.SysopFlag, "N"); }},
      {"Alt-X on DOOR.SYS", ScanKey(scan::AltX), kDoorSys,
       [](FakePlatform&) { EXPECT_EQ(door.call.SysopFlag, " "); }},
      {"ESC outside a chat", "\x1b", 5, [](FakePlatform&) { EXPECT_EQ(door.InputResult, "ok"); }},
      {"F1 is no sysop key", ScanKey(scan::F1), 5,
       [](FakePlatform&) { EXPECT_EQ(door.LastKeyCode, 0x3B00); }},
  };
  for (const SysopKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts at the same clock time, so the waits of earlier cases don't add up in its
    // time figures.
    platform.fakeClock().Set(1995, 3, 14, 21, 7, 45);
    // The sysop's key comes a second before the caller's answer, so it acts while the prompt is
    // open. The answer must still be ok, which shows that the key was not typed into the line.
    platform.SysopPresses(1000, c.key);
    platform.CallerTypes(2000, "ok\r");
    EXPECT_EQ(RunCall([&] {
                door.call.DropFileKind = c.dropFileKind;
                door.call.SecurityLevel = 10;
                door.call.SysopFlag = " ";
                GetInput({.echoColour = 14, .promptColour = 11});
              }),
              -1);
    EXPECT_EQ(door.InputResult, "ok");
    c.check(platform);
  }
}

TEST_F(InputTest, TwoUpKeysGiveTenMinutesOnTheStatusLineAtOnce) {
  platform.SysopPresses(1000, ScanKey(scan::Up));
  platform.SysopPresses(1000, ScanKey(scan::Up));
  // ENTER falls due together with the two Up keys, so the new minutes must be drawn by the keys
  // themselves and not by a later refresh.
  platform.SysopPresses(1000, "\r");
  RunCall([] { GetInput({.echoColour = 14, .promptColour = 11}); });
  EXPECT_EQ(door.call.MinutesDeducted, -10);
  EXPECT_EQ(door.call.MinutesLeftNow, 70);
  EXPECT_EQ(std::string(platform.screen().RowText(25).substr(70, 3)), " 70");
}

TEST_F(InputTest, F8DropsTheCallerWithTheGoodbye) {
  platform.SysopPresses(1000, ScanKey(scan::F8));
  // The code is 0 and not -1, so GetInput ended the call and did not return to the body.
  EXPECT_EQ(RunCall([] { GetInput({.echoColour = 14, .promptColour = 11}); }), 0);
  EXPECT_NE(Sent().find("Thank you for using"), std::string::npos);
  EXPECT_EQ(platform.line().closes, 1);
}

TEST_F(InputTest, F9SwitchesTheLocalDisplayOffAndOn) {
  platform.SysopPresses(1000, ScanKey(scan::F9));
  platform.CallerTypes(2000, "hi");
  std::string rowWhileOff, statusWhileOff;
  // The display is off only in the middle of GetInput, from the first F9 at 1000 ms to the second
  // at 3000. The hook looks at the screen in that time, once hi has been taken.
  platform.keyboard().onShow = [&](const VirtualScreen& screen) {
    if (door.call.ScreenDisplay == 0 && door.InputResult == "hi") {
      rowWhileOff = screen.RowText(1);
      statusWhileOff = screen.RowText(25);
    }
  };
  platform.SysopPresses(3000, ScanKey(scan::F9));
  platform.CallerTypes(4000, "!\r");
  RunCall([] { GetInput({.echoColour = 14, .promptColour = 11, .row = 1, .column = 1}); });
  EXPECT_EQ(door.InputResult, "hi!");
  EXPECT_EQ(Trimmed(rowWhileOff), "") << "nothing of the call shown while off";
  EXPECT_EQ(Trimmed(statusWhileOff), "");
  EXPECT_EQ(door.call.ScreenDisplay, -1);
  EXPECT_EQ(platform.screen().ReadCell(1, 3).ch, '!') << "shown again after the second F9";
  // The second F9 also restores the text window to rows 1 to 23, which keeps scrolling text off
  // the status lines in rows 24 and 25.
  EXPECT_EQ(platform.screen().WindowBottom(), 23);
  EXPECT_NE(platform.screen().RowText(25).find("HOME=Help"), std::string::npos);
  EXPECT_EQ(Trimmed(Row(1)), "hi!") << "the caller saw everything";
}

TEST_F(InputTest, StatusLineIsRedrawnAtEveryHalfMinute) {
  // 21:07:45 now; the clock passes 21:08:00 and 21:08:30 before the ENTER at 21:08:31.
  platform.CallerTypes(46000, "\r");
  RunCall([] {
    door.call.MinutesLeft = 40;  // not drawn yet: only a refresh shows the new value
    GetInput({.echoColour = 14, .promptColour = 11});
  });
  // 39 comes from the new value of 40, and the 21:08 below from the minute passed during the wait,
  // so both show that the line was drawn again.
  EXPECT_EQ(door.call.MinutesLeftNow, 39);
  EXPECT_EQ(std::string(platform.screen().RowText(25).substr(74, 5)), "21:08");
}

TEST_F(InputTest, HangupSignalEndsARemoteCallAsALostCarrier) {
  platform.CallerTypes(1000, "a");
  platform.keyboard().onShow = [&](const VirtualScreen&) {
    // Raising the signal once a has been taken puts it in the middle of a line, not before the
    // prompt.
    if (door.InputResult == "a") platform.hangup = true;
  };
  EXPECT_EQ(RunCall([] { GetInput({.echoColour = 14, .promptColour = 11}); }), 0);
  EXPECT_NE(platform.screen().RowText(10).find("Carrier lost ..."), std::string::npos);
  EXPECT_EQ(Sent().find("Thank you"), std::string::npos);
}

TEST(InputLocalTest, TerminationSignalEndsALocalCall) {
  // RunFakeDoor is used directly because RunCall would begin a remote call; the body sets the
  // local fields itself.
  FakeDoor fake("LOCAL");
  fake.platform.hangup = true;
  const int64_t start = fake.platform.fakeClock().NowMs();
  const int code = RunFakeDoor(fake.platform, [] {
    door.call.LocalMode = 1;
    door.call.ScreenDisplay = -1;
    door.call.ConnectSpeed = "LOCAL";
    door.call.MinutesLeftNow = 999;
    GetInput({.echoColour = 14, .promptColour = 11});
    ADD_FAILURE() << "returned";
  });
  EXPECT_EQ(code, 0);
  // The clock has not moved: a signal already raised ends the prompt before any waiting.
  EXPECT_EQ(fake.platform.fakeClock().NowMs(), start);
  EXPECT_NE(fake.platform.screen().RowText(2).find("Returning you to DOS"), std::string::npos);
}

TEST(KeyCodeTest, FirstTwoCharactersLittleEndian) {
  FakeDoor fake;
  EXPECT_EQ(KeyCode("A"), 65);
  EXPECT_EQ(KeyCode("\x1b"), 27);
  EXPECT_EQ(KeyCode(ScanKey(scan::Up)), 0x4800);
  // KeyCode also stores its result in door, so this must be checked before the next call replaces
  // it.
  EXPECT_EQ(door.LastKeyCode, 0x4800);
  EXPECT_EQ(KeyCode(""), 0);
  // The first character counts once and the second 256 times, here 97 + 256 * 98 = 25185. A scan
  // key has 0 as its first character, so Up with 0x48 as its second gives 0x4800.
  EXPECT_EQ(KeyCode("ab"), 'a' + 256 * 'b');
}

}  // namespace
}  // namespace lintelkit

// The sysop's terminal on a pseudo-terminal: what it draws, as a terminal shows it, and the keys.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/virtual_screen.h"

namespace lintelkit {
namespace {

// A pseudo-terminal named by TESTDOOR_CONSOLE, with a thread that keeps reading what the
// console draws (so a full screen never blocks the writer).
class PtyTerminal {
 public:
  explicit PtyTerminal(const char* terminalType, int rows = 25, int cols = 80) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    char name[256];
    int slave = -1;
    if (openpty(&master_, &slave, name, nullptr, &size) != 0) ADD_FAILURE() << "openpty";
    slave_ = slave;  // kept open so the terminal never hangs up under the console
    setenv("TESTDOOR_CONSOLE", name, 1);
    setenv("TERM", terminalType, 1);
    // A UTF-8 sysop unless a test says otherwise (SetLocale).
    SetLocale({{"LANG", "C.UTF-8"}});
    reader_ = std::thread([this] { Read(); });
  }
  // The sysop's locale variables: the ones given, the others unset.
  static void SetLocale(const std::vector<std::pair<std::string, std::string>>& variables) {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(variable);
    for (const auto& [variable, value] : variables) setenv(variable.c_str(), value.c_str(), 1);
  }
  ~PtyTerminal() {
    stop_ = true;
    const char wake = 0;
    ssize_t ignored = write(slave_, &wake, 1);  // lets the reader see the stop
    (void)ignored;
    reader_.join();
    close(slave_);
    close(master_);
    unsetenv("TESTDOOR_CONSOLE");
    SetLocale({{"LANG", "C.UTF-8"}});
  }

  // Everything drawn since the last call: a marker written behind it on the terminal comes
  // out after all of it.
  std::string Drawn() {
    const std::string marker = "<<" + std::to_string(++markers_) + ">>";
    EXPECT_EQ(write(slave_, marker.data(), marker.size()), static_cast<ssize_t>(marker.size()));
    std::unique_lock<std::mutex> lock(mutex_);
    if (arrived_.wait_for(lock, std::chrono::seconds(10),
                          [&] { return received_.find(marker) != std::string::npos; })) {
      const size_t at = received_.find(marker);
      std::string drawn = received_.substr(0, at);
      received_.erase(0, at + marker.size());
      all_ += drawn;
      return drawn;
    }
    ADD_FAILURE() << "the terminal's output did not arrive";
    return "";
  }
  const std::string& AllDrawn() const { return all_; }

  // The sysop drags the terminal's window to another size.
  void Resize(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
  }

  // The keyboard: bytes typed on the terminal.
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  void Read() {
    char block[4096];
    while (true) {
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 1000) < 0) return;
      if (ready.revents & POLLIN) {
        const ssize_t got = read(master_, block, sizeof block);
        if (got <= 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(block, static_cast<size_t>(got));
        arrived_.notify_all();
      } else if (ready.revents) {
        return;
      }
      if (stop_) return;
    }
  }

  int master_ = -1, slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable arrived_;  // the reader thread appended to received_
  std::string received_;  // read from the terminal, not yet handed out
  std::string all_;       // everything handed out so far
  int markers_ = 0;
};

// What a terminal emulator shows after all the given output.
struct Rendered {
  std::vector<std::string> rows;  // 25 rows of text
  int cursorRow = 0, cursorCol = 0;
  bool cursorHidden = false;
  std::vector<std::vector<std::string>> cells;  // character, fg, bg, bold, blink
};

// utf8=false: a terminal that takes every byte as one character (and the line-drawing set).
Rendered Render(const std::string& output, const std::vector<std::pair<int, int>>& places, bool utf8 = true) {
  const std::string file = ::testing::TempDir() + "terminal_output_" + std::to_string(getpid()) + ".bin";
  std::ofstream(file, std::ios::binary) << output;
  std::string command = "/usr/bin/python3 " TEST_SOURCE_DIR "/tests/platform/render_terminal.py " +
                        std::string(utf8 ? "" : "--no-utf8 ") + file;
  for (const auto& [row, col] : places) command += " " + std::to_string(row) + " " + std::to_string(col);
  Rendered rendered;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return rendered;
  std::string text;
  char block[4096];
  size_t got;
  while ((got = fread(block, 1, sizeof block, pipe)) > 0) text.append(block, got);
  EXPECT_EQ(pclose(pipe), 0) << text;
  std::remove(file.c_str());
  std::istringstream lines(text);
  std::string line;
  for (int row = 0; row < 25 && std::getline(lines, line); ++row) rendered.rows.push_back(line);
  std::string word;
  int hidden = 0;
  lines >> word >> rendered.cursorRow >> rendered.cursorCol >> hidden;
  rendered.cursorHidden = hidden != 0;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, '\t')) fields.push_back(field);
    rendered.cells.push_back(fields);
  }
  return rendered;
}

// A small picture: a yellow-on-blue box corner, a blinking bright red glyph, grey text, and a
// white cell in the bottom-right corner.
void DrawPicture(VirtualScreen& screen) {
  screen.Reset();
  screen.PutCell(1, 1, {0xC9, 0x1E});
  screen.PutCell(1, 2, {0xCD, 0x1E});
  screen.PutCell(1, 3, {0xBB, 0x8C});
  screen.SetCursor(2, 1);
  screen.Print("Hello \x01 \x80");
  screen.PutCell(25, 80, {'Z', 0x0F});
  screen.SetCursor(2, 6);
}

// Whether the console ran a shell; the reason it refused in reason ("" when it ran).
// Rows 1-23 say "row N", rows 24 and 25 "status 24" and "status 25"; the cursor on row 20.
VirtualScreen NumberedRows() {
  VirtualScreen screen;
  for (int row = 1; row <= 23; ++row) {
    screen.SetCursor(row, 1);
    screen.Print("row " + std::to_string(row));
  }
  screen.SetCursor(24, 1);
  screen.Print("status 24");
  screen.SetCursor(25, 1);
  screen.Print("status 25");
  screen.SetCursor(20, 7);
  return screen;
}

bool RanShell(SysopConsole& console, std::string& reason) {
  const Outcome shell = console.RunShell();
  reason = shell.whyNot();
  return shell.ok();
}

TEST(TerminalConsole, DrawsTheScreenInSixteenColoursAndRedrawsOnlyWhatChanged) {
  PtyTerminal terminal("xterm-256color");
  auto console = MakeTerminalConsole();
  ASSERT_NE(console, nullptr);
  EXPECT_TRUE(console->Present());
  terminal.Drawn();  // curses' start-up

  VirtualScreen screen;
  DrawPicture(screen);
  console->Show(screen);
  const std::string first = terminal.Drawn();
  EXPECT_NE(first.find("\u2554\u2550"), std::string::npos) << "box glyphs as UTF-8";

  Rendered shown = Render(terminal.AllDrawn(), {{0, 0}, {0, 2}, {1, 0}, {24, 79}});
  ASSERT_EQ(shown.rows.size(), 25u);
  const std::string box = "\u2554\u2550\u2557";
  EXPECT_EQ(shown.rows[0].substr(0, box.size()), box);
  const std::string hello = "Hello \u263A \u00C7";
  EXPECT_EQ(shown.rows[1].substr(0, hello.size()), hello);
  ASSERT_EQ(shown.cells.size(), 4u);
  EXPECT_EQ(shown.cells[0], (std::vector<std::string>{"\u2554", "brightbrown", "blue", "0", "0"}));
  EXPECT_EQ(shown.cells[1], (std::vector<std::string>{"\u2557", "brightred", "black", "0", "1"}));
  EXPECT_EQ(shown.cells[2], (std::vector<std::string>{"H", "white", "black", "0", "0"}));
  EXPECT_EQ(shown.cells[3], (std::vector<std::string>{"Z", "brightwhite", "black", "0", "0"}));
  EXPECT_EQ(shown.cursorRow, 1);
  EXPECT_EQ(shown.cursorCol, 5);
  EXPECT_FALSE(shown.cursorHidden);

  // Nothing changed: nothing is sent.
  console->Show(screen);
  EXPECT_EQ(terminal.Drawn(), "");

  // One cell changed and the cursor hidden: a few bytes, and the terminal agrees.
  screen.PutCell(10, 40, {'#', 0x0A});
  screen.ShowCursor(false);
  console->Show(screen);
  const std::string update = terminal.Drawn();
  EXPECT_LT(update.size(), 60u) << "only the change is drawn";
  shown = Render(terminal.AllDrawn(), {{9, 39}, {0, 0}});
  EXPECT_EQ(shown.cells[0], (std::vector<std::string>{"#", "brightgreen", "black", "0", "0"}));
  EXPECT_EQ(shown.cells[1][0], "\u2554");
  EXPECT_TRUE(shown.cursorHidden);
}

// The sysop's locale says whether his terminal takes UTF-8. Without it the boxes come from
// the terminal's line drawing and the other glyphs as ASCII look-alikes: no byte above 127
// reaches the terminal, and the screen still reads as boxes, letters and colours.
TEST(TerminalConsole, DrawsWithLineDrawingAndAsciiWhenTheLocaleIsNotUtf8) {
  struct Case {
    const char* terminalType;
    std::vector<std::pair<std::string, std::string>> locale;
    bool utf8;
    std::string box, third;  // rows 1 and 3 as the terminal shows them
  };
  const std::string utf8Box = "\u2554\u2550\u2557", utf8Third = "\u250C\u2500\u2510 \u2592\u2588 \u00E9t\u00E9";
  // A solid block is a blank in reverse video.
  const std::string lineBox = "\u250C\u2500\u2510", lineThird = "\u250C\u2500\u2510 \u2592  ete";
  const std::vector<Case> cases = {
      {"xterm-256color", {{"LANG", "C.UTF-8"}}, true, utf8Box, utf8Third},
      {"xterm-256color", {{"LANG", "C"}, {"LC_CTYPE", "en_US.utf8"}}, true, utf8Box, utf8Third},
      {"tmux-256color", {{"LANG", "de_DE.UTF-8"}}, true, utf8Box, utf8Third},
      {"xterm-256color", {{"LANG", "C"}}, false, lineBox, lineThird},
      {"screen-256color", {{"LANG", "POSIX"}}, false, lineBox, lineThird},
      {"xterm-256color", {}, false, lineBox, lineThird},
      {"vt100", {{"LANG", "en_US.ISO-8859-1"}}, false, lineBox, lineThird},
      // The Linux console: in UTF-8 mode (its default) it ignores the line-drawing set, so
      // without a UTF-8 locale it gets plain ASCII.
      {"linux", {{"LANG", "C.UTF-8"}, {"LC_ALL", "C"}}, false, "+=+", "+-+ #  ete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.terminalType) + (c.utf8 ? " UTF-8" : " not UTF-8"));
    PtyTerminal terminal(c.terminalType);
    PtyTerminal::SetLocale(c.locale);
    auto console = MakeTerminalConsole();
    ASSERT_NE(console, nullptr);
    VirtualScreen screen;
    DrawPicture(screen);
    screen.SetCursor(3, 1);
    screen.Print("\xDA\xC4\xBF \xB1\xDB \x82t\x82");
    console->Show(screen);
    terminal.Drawn();
    const std::string drawn = terminal.AllDrawn();
    const bool high = std::any_of(drawn.begin(), drawn.end(), [](char ch) { return (ch & 0x80) != 0; });
    EXPECT_EQ(high, c.utf8) << "bytes above 127 only for a UTF-8 terminal";
    Rendered shown = Render(drawn, {{0, 0}}, c.utf8);
    ASSERT_EQ(shown.rows.size(), 25u);
    EXPECT_EQ(shown.rows[0].substr(0, c.box.size()), c.box) << "the double box, or its stand-in";
    const std::string hello = c.utf8 ? "Hello \u263A \u00C7" : "Hello o C";
    EXPECT_EQ(shown.rows[1].substr(0, hello.size()), hello);
    EXPECT_EQ(shown.rows[2].substr(0, c.third.size()), c.third);
    ASSERT_EQ(shown.cells.size(), 1u);
    EXPECT_EQ(shown.cells[0][2], c.terminalType == std::string("vt100") ? "default" : "blue")
        << "colours as before, none on a terminal without them";
  }
}

// A terminal type this system has no description of (a new emulator's own name, a type
// set on another machine) or none at all still gets the screen, drawn as for an xterm.
TEST(TerminalConsole, DrawsForAnUnknownOrMissingTerminalType) {
  for (const char* terminalType : {"no-such-terminal-type", ""}) {
    SCOPED_TRACE(std::string("TERM=") + terminalType);
    PtyTerminal terminal(terminalType);
    if (*terminalType == 0) unsetenv("TERM");
    auto console = MakeTerminalConsole();
    ASSERT_NE(console, nullptr);
    VirtualScreen screen;
    DrawPicture(screen);
    console->Show(screen);
    terminal.Drawn();
    Rendered shown = Render(terminal.AllDrawn(), {{0, 0}});
    ASSERT_EQ(shown.rows.size(), 25u);
    EXPECT_EQ(shown.rows[0].substr(0, 9), "\u2554\u2550\u2557");
    EXPECT_EQ(shown.rows[1].substr(0, 5), "Hello");
    EXPECT_EQ(shown.cells[0], (std::vector<std::string>{"\u2554", "brown", "blue", "1", "0"}));
  }
}

TEST(TerminalConsole, ShowsBrightAsBoldOnAnEightColourTerminalAndClipsASmallOne) {
  PtyTerminal terminal("xterm", 20, 60);
  auto console = MakeTerminalConsole();
  ASSERT_NE(console, nullptr);
  VirtualScreen screen;
  DrawPicture(screen);
  screen.PutCell(25, 60, {'E', 0x0E});
  console->Show(screen);
  terminal.Drawn();
  // The renderer's screen is 80x25; the terminal has 60x20, so nothing lands beyond that.
  // The door's rows 24 and 25 (the status line) stand on the terminal's last two rows, and
  // the top row says once that the terminal is smaller than the door's screen.
  Rendered shown = Render(terminal.AllDrawn(), {{1, 0}, {19, 59}, {24, 79}});
  EXPECT_EQ(shown.cells[0], (std::vector<std::string>{"\u2554", "brown", "blue", "1", "0"}));
  EXPECT_EQ(shown.cells[1], (std::vector<std::string>{"E", "brown", "black", "1", "0"}));
  EXPECT_EQ(shown.cells[2][0], " ") << "row 25 lies outside a 20-row terminal";
  EXPECT_EQ(shown.rows[0].rfind("This terminal has 60x20, less than the door's 80x25", 0), 0u)
      << shown.rows[0];
}

// A terminal smaller than 80x25 shows the status line on its last two rows and the rows of
// the text window around the cursor; the note goes with the sysop's first key, for good.
TEST(TerminalConsole, SmallTerminalFollowsTheCursorAndKeepsTheStatusLine) {
  PtyTerminal terminal("xterm-256color", 12, 80);
  auto console = MakeTerminalConsole();
  ASSERT_NE(console, nullptr);
  VirtualScreen screen = NumberedRows();
  console->Show(screen);
  terminal.Drawn();
  Rendered shown = Render(terminal.AllDrawn(), {});
  EXPECT_EQ(shown.rows[0].rfind("This terminal has 80x12", 0), 0u) << shown.rows[0];
  EXPECT_EQ(shown.rows[1].substr(0, 6), "row 12");  // 9 text rows end at the cursor's row 20
  EXPECT_EQ(shown.rows[9].substr(0, 6), "row 20");
  EXPECT_EQ(shown.rows[10].substr(0, 9), "status 24");
  EXPECT_EQ(shown.rows[11].substr(0, 9), "status 25");
  EXPECT_EQ(shown.cursorRow, 9);
  EXPECT_EQ(shown.cursorCol, 6);

  terminal.Type("k");
  std::string key;
  for (int polls = 0; polls < 50 && key.empty(); ++polls) {
    pollfd ready{console->WaitDescriptor(), POLLIN, 0};
    poll(&ready, 1, 100);
    key = console->TakeKey();
  }
  EXPECT_EQ(key, "k");
  screen.SetCursor(5, 1);
  console->Show(screen);
  terminal.Drawn();
  shown = Render(terminal.AllDrawn(), {});
  EXPECT_EQ(shown.rows[0].substr(0, 5), "row 1") << "the note has gone; the top follows the cursor";
  EXPECT_EQ(shown.rows[9].substr(0, 6), "row 10");
  EXPECT_EQ(shown.rows[10].substr(0, 9), "status 24");
}

// The sysop's terminal changes its size during the call (no signal comes from a terminal
// named by TESTDOOR_CONSOLE, and the screen may stay as it is): the next Show lays the
// screen out for the new size and draws all of it, smaller and larger again.
TEST(TerminalConsole, TakesTheTerminalsNewSizeAtTheNextShow) {
  PtyTerminal terminal("xterm-256color");
  auto console = MakeTerminalConsole();
  ASSERT_NE(console, nullptr);
  VirtualScreen screen = NumberedRows();
  console->Show(screen);
  terminal.Drawn();

  terminal.Resize(12, 70);
  console->Show(screen);
  std::string drawn = terminal.Drawn();
  Rendered shown = Render(drawn, {});
  ASSERT_EQ(shown.rows.size(), 25u);
  EXPECT_EQ(shown.rows[0].rfind("This terminal has 70x12", 0), 0u) << shown.rows[0];
  EXPECT_EQ(shown.rows[9].substr(0, 6), "row 20");
  EXPECT_EQ(shown.rows[10].substr(0, 9), "status 24");
  EXPECT_EQ(shown.rows[11].substr(0, 9), "status 25");
  EXPECT_EQ(shown.rows[12].find_first_not_of(' '), std::string::npos) << "nothing below row 12";

  terminal.Resize(25, 80);
  console->Show(screen);
  drawn = terminal.Drawn();
  shown = Render(drawn, {});
  EXPECT_EQ(shown.rows[0].substr(0, 5), "row 1");
  EXPECT_EQ(shown.rows[21].substr(0, 6), "row 22");
  EXPECT_EQ(shown.rows[23].substr(0, 9), "status 24");
  EXPECT_EQ(shown.rows[24].substr(0, 9), "status 25");
}

// The local beep sounds on the sysop's terminal, once for each beep.
TEST(TerminalConsole, RingsTheLocalBeep) {
  PtyTerminal terminal("xterm-256color");
  auto console = MakeTerminalConsole();
  ASSERT_NE(console, nullptr);
  VirtualScreen screen;
  console->Show(screen);
  terminal.Drawn();
  screen.Beep();
  screen.Beep();
  console->Show(screen);
  console->Show(screen);
  const std::string drawn = terminal.Drawn();
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\a'), 1) << "curses rings once per Show";
  screen.Beep();
  console->Show(screen);
  EXPECT_NE(terminal.Drawn().find('\a'), std::string::npos);
}

// The last screen stays readable on the terminal's normal screen after the console goes.
TEST(TerminalConsole, LeavesTheLastScreenReadableAtTheEnd) {
  PtyTerminal terminal("xterm-256color");
  auto console = MakeTerminalConsole();
  ASSERT_NE(console, nullptr);
  VirtualScreen screen;
  screen.SetCursor(3, 1);
  screen.Print("Returning you to DOS");
  console->Show(screen);
  terminal.Drawn();
  console.reset();
  const std::string after = terminal.Drawn();
  const size_t normal = after.rfind("\x1b[?1049l");
  ASSERT_NE(normal, std::string::npos) << "curses left its screen";
  EXPECT_NE(after.find("Returning you to DOS", normal), std::string::npos)
      << "the text is written again on the normal screen";
}

// A smoke test of the keyboard on a real terminal.
TEST(TerminalConsole, GivesPcKeysForWhatTheTerminalSends) {
  PtyTerminal terminal("xterm-256color");
  auto console = MakeTerminalConsole();
  ASSERT_NE(console, nullptr);
  const int keyboard = console->WaitDescriptor();
  ASSERT_GE(keyboard, 0);
  EXPECT_EQ(console->TakeKey(), "") << "no key waiting";

  struct Case {
    std::string typed;
    std::vector<std::string> keys;
  };
  // The whole table of sequences is key_decoder_test's; here the terminal's bytes reach it.
  const std::vector<Case> cases = {
      {"\x1b[A\x1b[21~", {ScanKey(scan::Up), ScanKey(scan::F10)}},
      {"\x1b", {"\x1b"}},  // a lone ESC, after the short wait for more
      {"\r\x7f" "a\xc3\xa9", {"\r", "\b", "a", "\x82"}},
  };
  for (const Case& c : cases) {
    terminal.Type(c.typed);
    std::vector<std::string> keys;
    for (int polls = 0; polls < 50 && keys.size() < c.keys.size(); ++polls) {
      pollfd ready{keyboard, POLLIN, 0};
      if (!console->KeyWaiting()) poll(&ready, 1, 100);
      for (std::string key = console->TakeKey(); !key.empty(); key = console->TakeKey()) keys.push_back(key);
    }
    EXPECT_EQ(keys, c.keys) << "typed " << ::testing::PrintToString(c.typed);
  }
}

TEST(TerminalConsole, RunsTheShellAndTakesTheTerminalBack) {
  PtyTerminal terminal("xterm-256color");
  auto console = MakeTerminalConsole();
  ASSERT_NE(console, nullptr);
  VirtualScreen screen;
  DrawPicture(screen);
  console->Show(screen);
  terminal.Drawn();

  std::string reason;
  setenv("SHELL", "/bin/true", 1);
  EXPECT_TRUE(RanShell(*console, reason)) << reason;
  console->Show(screen);
  EXPECT_NE(terminal.Drawn().find("\u2554"), std::string::npos) << "everything drawn again";

  setenv("SHELL", "/nonexistent/shell", 1);
  EXPECT_FALSE(RanShell(*console, reason));
  EXPECT_NE(reason.find("/nonexistent/shell"), std::string::npos) << reason;
  unsetenv("SHELL");
}

TEST(TerminalConsole, IsAbsentWithoutATerminalAndTheNullConsoleKeepsNothing) {
  unsetenv("TESTDOOR_CONSOLE");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    EXPECT_EQ(MakeTerminalConsole(), nullptr);
  }
  EXPECT_EQ(MakeTerminalConsole(true), nullptr) << "standard input and output carry the caller";
  setenv("TESTDOOR_CONSOLE", "/nonexistent/tty", 1);
  EXPECT_EQ(MakeTerminalConsole(), nullptr);
  unsetenv("TESTDOOR_CONSOLE");

  auto none = MakeNullConsole();
  VirtualScreen screen;
  none->Show(screen);
  EXPECT_FALSE(none->Present());
  EXPECT_EQ(none->TakeKey(), "");
  EXPECT_EQ(none->WaitDescriptor(), -1);
  std::string reason;
  EXPECT_FALSE(RanShell(*none, reason));
  EXPECT_FALSE(reason.empty());
}

}  // namespace
}  // namespace lintelkit

// The sysop's terminal: the virtual screen drawn with curses, and the keyboard read as PC keys.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <vector>
#include <string_view>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/descriptor_link.h"
#include "platform/key_decoder.h"
#include "platform/owned_fd.h"
#include "platform/poll_wait.h"
#include "platform/program_names.h"
#include "platform/terminal_output.h"
#include "platform/terminal_type.h"

namespace lintelkit {

namespace {

// The PC's colours 0-7 (black, blue, green, cyan, red, magenta, brown, grey) in curses.
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,
                                                COLOR_CYAN,  COLOR_RED,     COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

// Whether the sysop's terminal takes UTF-8, as his locale says: the first of LC_ALL,
// LC_CTYPE and LANG that is set names a UTF-8 code set (C, POSIX and no locale at all do
// not). The name is enough; the locale need not be installed here.
bool SysopLocaleIsUtf8() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::string name = EnvironmentValue(variable);
    if (name.empty()) continue;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
  }
  return false;
}

// Sets the character type curses draws with: a UTF-8 one when the sysop's terminal takes
// UTF-8 and one is there, else plain C (boxes then come from the terminal's line drawing).
// True when the UTF-8 one was taken.
bool SelectLocale() {
  if (SysopLocaleIsUtf8()) {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      if (std::setlocale(LC_CTYPE, name)) return true;
    }
  }
  std::setlocale(LC_CTYPE, "C");
  return false;
}

class TerminalConsole final : public SysopConsole {
 public:
  // Takes the terminal: output and input streams (owned when ownsStreams) and the device's
  // descriptor when it is not the door's own terminal (-1 then).
  // shellModes: the terminal's settings read before curses started (nullptr: none to give back).
  TerminalConsole(SCREEN* screen, FILE* output, FILE* input, bool ownsStreams, int device, bool utf8,
                  const termios* shellModes)
      : screen_(screen), output_(output), input_(input), ownsStreams_(ownsStreams), device_(device),
        utf8_(utf8), out_(fileno(output)) {
    shellModesKept_ = shellModes != nullptr;
    if (shellModes) shellModes_ = *shellModes;
    events_.Reset(epoll_create1(EPOLL_CLOEXEC));
    epoll_event keys{};
    keys.events = EPOLLIN;
    keys.data.fd = fileno(input_);
    if (events_ && epoll_ctl(events_.Get(), EPOLL_CTL_ADD, fileno(input_), &keys) != 0) events_.Reset();
    set_term(screen_);
    raw();  // every key reaches the door, Ctrl-C and Ctrl-S included
    noecho();
    nonl();  // ENTER comes as CR
    intrflush(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    SetUpColours();
    clear();
  }

  ~TerminalConsole() override {
    set_term(screen_);
    out_.Capture([] { endwin(); });
    RestoreShellModes();
    out_.Capture([this] { delscreen(screen_); });
    LeaveLastScreen();
    out_.Finish(kLastWaitMs);
    if (ownsStreams_) {
      std::fclose(output_);
      std::fclose(input_);
    }
  }

  bool Present() const override { return !gone_; }
  // Readable when a key has come, or when the terminal has room for bytes it is owed.
  int WaitDescriptor() const override { return gone_ ? -1 : events_ ? events_.Get() : fileno(input_); }
  bool KeyWaiting() const override { return !keys_.empty(); }

  void Show(const VirtualScreen& screen) override {
    ShowNow(screen);
    WatchRoom();
  }

  std::string TakeKey() override {
    if (keys_.empty()) ReadKeys();
    if (keys_.empty()) return "";
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    if (noteShown_) {
      noteShown_ = false;  // the sysop has read it: the text rows take the top row back
      drawnValid_ = false;
    }
    return key;
  }

  Outcome RunShell() override;

 private:
  void ShowNow(const VirtualScreen& screen) {
    if (gone_) return;
    set_term(screen_);
    // A terminal that has not taken the last screen yet gets the next one when it has.
    bool repaint = false;
    const bool ready = out_.Ready(repaint);
    if (out_.Gone()) gone_ = true;
    if (!ready) return;
    if (repaint) {
      clearok(curscr, TRUE);  // what it shows is unknown: all of it again
      drawnValid_ = false;
    }
    TakeNewSize();
    out_.Capture([&] { Draw(screen); });
  }

  // While the terminal is owed bytes, the wait descriptor also wakes when it has room, so
  // that the rest (or the whole screen again) goes out as soon as it reads again.
  void WatchRoom() {
    const bool owed = out_.Owed() && !gone_;
    if (!events_ || owed == watchingRoom_) return;
    epoll_event room{};
    room.events = EPOLLOUT;
    room.data.fd = out_.RoomDescriptor();
    epoll_ctl(events_.Get(), owed ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, out_.RoomDescriptor(), &room);
    watchingRoom_ = owed;
  }

  static constexpr int kLastWaitMs = 500;  // for the last screen to reach the terminal at the end

  void Bridge(int master, int in, int out, pid_t child);

  // The terminal's settings as they were before curses: what endwin would set, had its
  // descriptor not been turned to the pipe (curses' own way writes, and could wait).
  void RestoreShellModes() {
    if (shellModesKept_) tcsetattr(fileno(output_), TCSANOW, &shellModes_);
  }

  // Brings curses' screen up to date with the door's (the terminal's bytes go to out_).
  void Draw(const VirtualScreen& screen) {
    if (screen.Bells() > bellsRung_) {
      beep();  // the local beep: the sysop hears it on this terminal
      bellsRung_ = screen.Bells();
    }
    if (drawnValid_ && screen.Version() == drawnVersion_ && LINES == drawnLines_ && COLS == drawnCols_) {
      return;
    }
    if (LINES != drawnLines_ || COLS != drawnCols_) drawnValid_ = false;
    if (!noteSaid_ && (LINES < VirtualScreen::kRows || COLS < VirtualScreen::kCols)) {
      noteSaid_ = true;  // said once: on the top row until the sysop's next key
      noteShown_ = true;
      drawnValid_ = false;
    }
    const std::vector<int> rows = RowLayout(screen.CursorRow());
    const int cols = std::min(COLS, VirtualScreen::kCols);
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
      for (int col = 0; col < cols; ++col) {
        Cell cell = rows[row] > 0 ? screen.ReadCell(rows[row], col + 1) : NoteCell(col);
        Cell& drawn = drawn_[row][col];
        if (drawnValid_ && drawn == cell) continue;
        DrawCell(row, col, cell);
        drawn = cell;
      }
    }
    int cursorRow = -1;
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
      if (rows[row] == screen.CursorRow()) cursorRow = row;
    }
    const int cursorCol = screen.CursorCol() - 1;
    const bool cursorShown = screen.CursorVisible() && cursorRow >= 0 && cursorCol < COLS;
    curs_set(cursorShown ? 1 : 0);
    if (cursorShown) move(cursorRow, cursorCol);
    wnoutrefresh(stdscr);
    doupdate();
    drawnValid_ = true;
    drawnVersion_ = screen.Version();
    drawnLines_ = LINES;
    drawnCols_ = COLS;
    last_ = screen;
    shownAny_ = true;
  }

  // The terminal's size as it is now, asked at every Show: a terminal named by
  // <prefix>_CONSOLE never sends the door SIGWINCH, and where the signal comes it only ends
  // the wait (WakeOnResize). The terminal may have kept, moved or dropped what it showed:
  // all of it is drawn again.
  void TakeNewSize() {
    winsize size{};
    if (ioctl(fileno(output_), TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
    if (size.ws_row == LINES && size.ws_col == COLS) return;
    resizeterm(size.ws_row, size.ws_col);
    clearok(curscr, TRUE);
    drawnValid_ = false;
    // Grown to the door's size: the note that it is too small is no longer true.
    if (LINES >= VirtualScreen::kRows && COLS >= VirtualScreen::kCols) noteShown_ = false;
  }

  void SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    colours_ = true;
    sixteenColours_ = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
    if (sixteenColours_) {
      // One pair per colour and background, none of them pair 0 (the terminal's own colours).
      for (int background = 0; background < 8; ++background) {
        for (int colour = 0; colour < 16; ++colour) {
          const short curses = static_cast<short>(kCursesColour[colour & 7] + (colour & 8));
          init_pair(static_cast<short>(1 + background * 16 + colour), curses, kCursesColour[background]);
        }
      }
    } else {
      // Eight colours, 64 pairs: pair 0 must serve as grey on black, so the pairs are numbered
      // with the colour's bits turned round.
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
      for (int background = 0; background < 8; ++background) {
        for (int colour = 0; colour < 8; ++colour) {
          const int pair = background * 8 + (colour ^ 7);
          if (pair != 0 && pair < COLOR_PAIRS) {
            init_pair(static_cast<short>(pair), kCursesColour[colour], kCursesColour[background]);
          }
        }
      }
    }
  }

  void DrawCell(int row, int col, Cell cell) {
    const int colour = cell.attr & 0x0F, background = (cell.attr >> 4) & 0x07;
    attr_t attributes = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
    short pair = 0;
    if (sixteenColours_) {
      pair = static_cast<short>(1 + background * 16 + colour);
    } else {
      if (colour & 8) attributes |= A_BOLD;
      if (colours_) pair = static_cast<short>(background * 8 + ((colour & 7) ^ 7));
      if (!colours_ && background != 0) attributes |= A_REVERSE;
    }
    if (!utf8_) {
      // No UTF-8: the terminal's line drawing for boxes and blocks (curses puts ASCII in its
      // place where the terminal has none), ASCII look-alikes for the rest.
      const NarrowGlyph narrow = Cp437Narrow(cell.ch);
      chtype drawn = narrow.lineDrawing != 0 && lineDrawing_ ? NCURSES_ACS(narrow.lineDrawing)
                                             : static_cast<chtype>(static_cast<unsigned char>(narrow.ascii));
      if (narrow.solid) drawn = ' ' | A_REVERSE;  // the colour's own cell
      drawn |= attributes | static_cast<chtype>(COLOR_PAIR(pair));
      mvaddchnstr(row, col, &drawn, 1);
      return;
    }
    wchar_t glyph[2] = {static_cast<wchar_t>(Cp437Glyph(cell.ch)), L'\0'};
    if (wcwidth(glyph[0]) != 1) glyph[0] = L'?';
    cchar_t drawn;
    setcchar(&drawn, glyph, attributes, pair, nullptr);
    mvadd_wchnstr(row, col, &drawn, 1);
  }

  // Which row of the door's screen each terminal row shows (0: the note). A terminal of 25
  // rows or more shows rows 1-25 at the top left. A smaller one shows the status line (rows
  // 24 and 25) on its last two rows and as many rows of the text window as fit above them,
  // following the cursor; while the note shows, it takes the top row.
  std::vector<int> RowLayout(int cursorRow) const {
    const int lines = std::max(LINES, 1);
    std::vector<int> rows;
    if (lines >= VirtualScreen::kRows) {
      for (int row = 1; row <= VirtualScreen::kRows; ++row) rows.push_back(row);
      if (noteShown_) rows[0] = 0;
      return rows;
    }
    const int note = noteShown_ ? 1 : 0;
    const int status = std::min(2, lines - note);
    const int text = std::max(lines - note - status, 0);
    constexpr int kTextRows = 23;
    const int top = std::clamp(cursorRow - text, 0, kTextRows - text);
    if (note) rows.push_back(0);
    for (int row = 1; row <= text; ++row) rows.push_back(top + row);
    for (int row = 0; row < status; ++row) rows.push_back(24 + row);
    return rows;
  }

  // The note on a small terminal, black on grey, as cells of the top row.
  Cell NoteCell(int col) const {
    const std::string note = "This terminal has " + std::to_string(COLS) + "x" + std::to_string(LINES) +
                             ", less than the door's 80x25: the rows follow the cursor.";
    const unsigned char ch = col < static_cast<int>(note.size()) ? static_cast<unsigned char>(note[col]) : ' ';
    return Cell{ch, 0x70};
  }

  // After curses has given the terminal back: the last screen stays readable on the normal
  // screen (the goodbye, "Returning you to DOS", an error banner), rows 1-23 down to the last
  // one that holds anything.
  void LeaveLastScreen() {
    if (!shownAny_ || gone_) return;
    int lastRow = 0;
    std::vector<std::string> rows;
    for (int row = 1; row <= 23; ++row) {
      std::string text;
      size_t used = 0;
      for (int col = 1; col <= VirtualScreen::kCols; ++col) {
        const uint8_t ch = last_.ReadCell(row, col).ch;
        if (utf8_) {
          AppendUtf8(text, ch == 0 ? U' ' : Cp437Glyph(ch));
        } else {
          text += Cp437Narrow(ch).ascii;
        }
        if (ch != ' ' && ch != 0) used = text.size();
      }
      text.resize(used);
      if (used > 0) lastRow = row;
      rows.push_back(text);
    }
    for (int row = 0; row < lastRow; ++row) out_.Append(rows[row] + "\r\n");
  }

  // Reads what the keyboard has sent and splits it into keys. A key cut short (a lone ESC, a
  // sequence that a slow link split over two reads) gets a short wait for its rest, as
  // terminals give it; then what has come counts as it stands.
  void ReadKeys() {
    if (gone_) return;
    const int descriptor = fileno(input_);
    if (!ReadBlock(descriptor, 0)) return;
    for (int more = 0; decoder_.Pending() && !gone_; ++more) {
      if (more == 4 || !ReadBlock(descriptor, KeyDecoder::kEscapeWaitMs)) {
        std::vector<std::string> keys;
        decoder_.Expire(keys);
        keys_.insert(keys_.end(), keys.begin(), keys.end());
        return;
      }
    }
  }

  // One read of what waits (within waitMs), decoded; false when nothing came.
  bool ReadBlock(int descriptor, int waitMs) {
    if (!PollWait().Watch(descriptor).WakeWithin(waitMs).UntilReady()) return false;
    char block[256];
    const ssize_t got = read(descriptor, block, sizeof block);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
      gone_ = true;  // the terminal has been closed: stop waiting on it
      return false;
    }
    if (got < 0) return false;
    std::vector<std::string> keys;
    decoder_.Feed(std::string_view(block, static_cast<size_t>(got)), keys);
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    return true;
  }

  SCREEN* screen_;
  FILE* output_;
  FILE* input_;
  bool ownsStreams_;  // the streams were opened on <prefix>_CONSOLE's device
  int device_;        // that device's descriptor, -1 on the door's own terminal
  bool utf8_;                    // the terminal takes UTF-8; else line drawing and ASCII
  TerminalOutput out_;           // where curses' bytes go on to the terminal
  OwnedFd events_;               // epoll set of the keyboard and, while owed, the room to write
  bool watchingRoom_ = false;    // the set holds the room to write
  termios shellModes_{};         // the terminal's settings before curses took it
  bool shellModesKept_ = false;
  // Without UTF-8, its line-drawing set may be used. The Linux console is UTF-8 unless told
  // otherwise and then ignores that set (boxes would show as letters), so it gets ASCII.
  bool lineDrawing_ = EnvironmentValue("TERM").rfind("linux", 0) != 0;
  bool gone_ = false;            // the terminal hung up
  bool colours_ = false;         // the terminal has colours
  bool sixteenColours_ = false;  // and 16 of them with a pair for every combination
  std::array<std::array<Cell, VirtualScreen::kCols>, VirtualScreen::kRows> drawn_{};
  bool drawnValid_ = false;     // drawn_ is what the terminal shows
  uint64_t drawnVersion_ = 0;   // the screen's version that was drawn
  int drawnLines_ = 0, drawnCols_ = 0;  // the terminal's size when drawn
  KeyDecoder decoder_;              // keyboard bytes to PC keys, with what ends inside a key
  std::deque<std::string> keys_;   // keys read and not yet taken
  int bellsRung_ = 0;              // the screen's local beeps rung on this terminal so far
  bool noteSaid_ = false;          // the note that the terminal is too small has been shown
  bool noteShown_ = false;         // it stands on the top row (until the next key)
  bool shownAny_ = false;          // something of the door has been drawn
  VirtualScreen last_;             // the screen as last drawn, left readable at the end
};

// Writes every byte to descriptor; false when it cannot take them.
bool WriteAll(int descriptor, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t wrote = write(descriptor, bytes, count);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes += wrote;
    count -= static_cast<size_t>(wrote);
  }
  return true;
}

// The shell runs in a session of its own on a pseudo-terminal of its own, which the door
// bridges to this terminal byte for byte: /dev/tty, Ctrl-C and job control are the shell's
// and the sysop's alone, whatever terminal the door itself was started from (a caller's line,
// perhaps), and this terminal is never the session's, so the shell's end hangs nothing up.
Outcome TerminalConsole::RunShell() {
  if (gone_) return Outcome::Refused("the sysop's terminal has gone");
  const std::string variable = EnvironmentValue("SHELL");
  const std::string shell = !variable.empty() ? variable : "/bin/sh";
  const int in = fileno(input_), out = fileno(output_);
  winsize size{};
  if (ioctl(out, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) {
    size.ws_row = VirtualScreen::kRows;
    size.ws_col = VirtualScreen::kCols;
  }
  int masterFd = -1, slaveFd = -1;
  if (openpty(&masterFd, &slaveFd, nullptr, nullptr, &size) != 0) {
    return Outcome::Refused(std::string("cannot start a shell: no pseudo-terminal: ") + std::strerror(errno));
  }
  OwnedFd master(masterFd), slave(slaveFd);
  fcntl(master.Get(), F_SETFD, FD_CLOEXEC);
  fcntl(slave.Get(), F_SETFD, FD_CLOEXEC);
  int reportFds[2];
  if (pipe2(reportFds, O_CLOEXEC) != 0) {
    return Outcome::Refused(std::string("cannot start a shell: ") + std::strerror(errno));
  }
  OwnedFd reportRead(reportFds[0]), reportWrite(reportFds[1]);

  set_term(screen_);
  def_prog_mode();
  out_.Capture([] { endwin(); });
  RestoreShellModes();
  out_.Finish(kLastWaitMs);  // the screen's last bytes before the shell's first
  // This terminal passes every key on while the shell runs: the shell's own terminal does
  // the line editing, echo and signal keys.
  termios found{};
  const bool settings = tcgetattr(in, &found) == 0;
  if (settings) {
    termios raw = found;
    cfmakeraw(&raw);
    tcsetattr(in, TCSANOW, &raw);
  }
  static constexpr char kFirstLine[] = "\r\nType EXIT to return to the door.\r\n";
  WriteAll(out, kFirstLine, sizeof kFirstLine - 1);

  const pid_t child = fork();
  if (child == 0) {
    setsid();
    ioctl(slave.Get(), TIOCSCTTY, 0);
    dup2(slave.Get(), STDIN_FILENO);
    dup2(slave.Get(), STDOUT_FILENO);
    dup2(slave.Get(), STDERR_FILENO);
    for (const int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGHUP, SIGTERM, SIGCHLD})
      std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
    const int failure = errno;
    ssize_t ignored = write(reportWrite.Get(), &failure, sizeof failure);
    (void)ignored;
    _exit(127);
  }
  slave.Reset();
  reportWrite.Reset();
  int failure = 0;
  bool started = child > 0;
  if (child < 0) failure = errno;
  if (child > 0) {
    ssize_t got;
    do got = read(reportRead.Get(), &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    started = got != static_cast<ssize_t>(sizeof failure);
    if (started) Bridge(master.Get(), in, out, child);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (settings) tcsetattr(in, TCSANOW, &found);

  // Take the terminal back and draw all of it again.
  set_term(screen_);
  reset_prog_mode();
  clearok(curscr, TRUE);
  drawnValid_ = false;
  out_.Capture([] { refresh(); });
  if (!started) return Outcome::Refused("cannot run " + shell + ": " + std::strerror(failure));
  return Outcome::Done();
}

// Copies the sysop's keys to the shell's terminal and its output back until the shell ends
// (or the sysop's terminal goes, or the board hangs the door up: the shell's session is then
// hung up too).
void TerminalConsole::Bridge(int master, int in, int out, pid_t child) {
  OwnedFd exited(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
  bool hungUp = false;
  char block[4096];
  winsize passed{};
  ioctl(master, TIOCGWINSZ, &passed);
  for (;;) {
    // The sysop's window size reaches the shell's terminal (which signals the shell) before
    // anything more passes; a resize of the door's own terminal also wakes this wait.
    if (winsize size{}; !gone_ && ioctl(out, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
                        (size.ws_row != passed.ws_row || size.ws_col != passed.ws_col)) {
      ioctl(master, TIOCSWINSZ, &size);
      passed = size;
    }
    if (!hungUp && (gone_ || ProcessHangupSignals().arrived)) {
      kill(-child, SIGHUP);
      hungUp = true;
    }
    PollWait wait;
    wait.Watch(master).Watch(gone_ ? -1 : in).Watch(exited.Get());
    // Without a process descriptor (an old kernel) the end is looked for now and then.
    if (!exited) wait.WakeWithin(200);
    wait.UntilReady();
    if (wait.Failed()) break;
    if (wait.Found(master) != 0) {
      const ssize_t got = read(master, block, sizeof block);
      if (got > 0) {
        if (!gone_ && !WriteAll(out, block, static_cast<size_t>(got))) gone_ = true;
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      break;  // EIO: nothing holds the shell's terminal any more
    }
    if (!gone_ && wait.Found(in) != 0) {
      const ssize_t got = read(in, block, sizeof block);
      if (got > 0) {
        WriteAll(master, block, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        gone_ = true;
      }
    }
    siginfo_t ended{};
    if ((!exited || wait.Found(exited.Get()) != 0) &&
        waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == child) {
      // The shell has ended: what it wrote last still goes out, then the bridge ends.
      fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
      for (ssize_t got; (got = read(master, block, sizeof block)) > 0;) {
        if (!gone_) WriteAll(out, block, static_cast<size_t>(got));
      }
      break;
    }
  }
}

// SIGWINCH only ends the wait; the console asks the terminal's size itself at every Show.
// Set before curses starts, so that curses keeps no handler of its own: it would look the
// size up while its descriptor is turned to the pipe, and find none.
void WakeOnResize(int) {}

// Starts curses on a terminal; nullptr when it cannot.
std::unique_ptr<SysopConsole> StartCurses(FILE* output, FILE* input, bool ownsStreams, int device) {
  const bool utf8 = SelectLocale();
  struct sigaction resize {};
  if (sigaction(SIGWINCH, nullptr, &resize) == 0 && resize.sa_handler == SIG_DFL) {
    resize.sa_handler = WakeOnResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = 0;
    sigaction(SIGWINCH, &resize, nullptr);
  }
  std::string terminalType = EnvironmentValue("TERM");
  if (terminalType.empty()) terminalType = "xterm";
  // A type this system has no description of (a new emulator's own name, or one set on the
  // sysop's machine): the terminals in use today all take xterm's sequences. It is looked up
  // first, as a newterm that fails keeps memory it never gives back.
  if (!TerminalTypeKnown(terminalType, fileno(output))) terminalType = "xterm";
  // The settings the sysop's shell had are read before newterm, which already changes them;
  // read after it, the end would give the shell back a terminal without echo or line editing.
  termios shellModes{};
  const bool shellModesRead = tcgetattr(fileno(output), &shellModes) == 0;
  SCREEN* screen = newterm(terminalType.c_str(), output, input);
  if (!screen) return nullptr;
  return std::make_unique<TerminalConsole>(screen, output, input, ownsStreams, device, utf8,
                                           shellModesRead ? &shellModes : nullptr);
}

}  // namespace

std::unique_ptr<SysopConsole> MakeTerminalConsole(bool stdioCarriesCaller) {
  if (const std::string named = EnvironmentValue(ProgramVariable("CONSOLE")); !named.empty()) {
    OwnedFd device(open(named.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!device) return nullptr;
    OwnedFd reading(fcntl(device.Get(), F_DUPFD_CLOEXEC, 0));
    if (!reading || !isatty(device.Get())) return nullptr;
    FILE* output = fdopen(device.Get(), "w");
    if (!output) return nullptr;
    const int written = device.Release();  // the output stream owns it from here
    FILE* input = fdopen(reading.Get(), "r");
    if (!input) {
      std::fclose(output);
      return nullptr;
    }
    reading.Release();  // the input stream owns it from here
    auto console = StartCurses(output, input, true, written);
    if (!console) {
      std::fclose(output);
      std::fclose(input);
    }
    return console;
  }
  if (stdioCarriesCaller || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  return StartCurses(stdout, stdin, false, -1);
}

std::unique_ptr<SysopConsole> MakeTerminalConsole() { return MakeTerminalConsole(false); }

}  // namespace lintelkit

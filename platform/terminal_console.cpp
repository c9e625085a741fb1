// The sysop's terminal: the virtual screen drawn with curses, and the keyboard read as PC keys.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <string_view>

#include "platform/console.h"
#include "platform/cp437.h"

namespace lintelkit {

namespace {

// Scan codes of Alt with a letter, a to z, as the PC keyboard gives them.
constexpr std::array<unsigned char, 26> kAltLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// Alt with 1-9 and 0.
constexpr unsigned char kAltDigitOneScan = 0x78;

constexpr char kEscape = 27;

// The key of a "CSI number ~" sequence (xterm, the Linux console, rxvt).
std::string TildeKey(int number) {
  switch (number) {
    case 1: case 7: return ScanKey(scan::Home);
    case 2: return ScanKey(scan::Ins);
    case 3: return ScanKey(scan::Del);
    case 4: case 8: return ScanKey(scan::End);
    case 5: return ScanKey(scan::PgUp);
    case 6: return ScanKey(scan::PgDn);
    case 11: case 12: case 13: case 14: case 15:
      return ScanKey(static_cast<unsigned char>(scan::F1 + number - 11));
    case 17: case 18: case 19: case 20: case 21:
      return ScanKey(static_cast<unsigned char>(scan::F6 + number - 17));
    default: return "";
  }
}

// The key of a sequence's final letter (ESC [ x or ESC O x).
std::string FinalKey(char final) {
  switch (final) {
    case 'A': return ScanKey(scan::Up);
    case 'B': return ScanKey(scan::Down);
    case 'C': return ScanKey(scan::Right);
    case 'D': return ScanKey(scan::Left);
    case 'H': return ScanKey(scan::Home);
    case 'F': return ScanKey(scan::End);
    case 'P': return ScanKey(scan::F1);
    case 'Q': return ScanKey(scan::F2);
    case 'R': return ScanKey(scan::F3);
    case 'S': return ScanKey(scan::F4);
    case 'M': return "\r";  // keypad ENTER in application mode
    default: return "";
  }
}

// Reads one key from the start of bytes: returns how many bytes it takes (0 when the bytes
// end inside a sequence, so more must come) and sets key ("" for a sequence that is no PC
// key). An ESC that ends the bytes is the ESC key: a terminal sends a whole sequence, Alt
// with a letter included, in one piece.
size_t NextKey(std::string_view bytes, std::string& key) {
  key.clear();
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first == kEscape) {
    if (bytes.size() == 1) {
      key = "\x1b";
      return 1;
    }
    const char second = bytes[1];
    if (second == '[' || second == 'O') {
      // The Linux console's F1-F5: ESC [ [ A to E.
      if (second == '[' && bytes.size() >= 3 && bytes[2] == '[') {
        if (bytes.size() < 4) return 0;
        if (bytes[3] >= 'A' && bytes[3] <= 'E') {
          key = ScanKey(static_cast<unsigned char>(scan::F1 + bytes[3] - 'A'));
        }
        return 4;
      }
      int number = 0;
      bool firstNumber = true;
      for (size_t i = 2; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= '0' && c <= '9') {
          if (firstNumber) number = number * 10 + (c - '0');
        } else if (c == ';') {
          firstNumber = false;  // modifiers (Shift, Ctrl) are not told apart
        } else if (c >= 0x20 && c <= 0x3F) {
          // other parameter and intermediate bytes
        } else if (c >= 0x40 && c <= 0x7E) {
          key = c == '~' ? TildeKey(number) : FinalKey(static_cast<char>(c));
          return i + 1;
        } else {
          return i;  // a broken sequence: dropped up to the byte that broke it
        }
      }
      return 0;
    }
    const auto letter = static_cast<unsigned char>(second);
    if ((letter | 0x20) >= 'a' && (letter | 0x20) <= 'z') {
      key = ScanKey(kAltLetterScan[(letter | 0x20) - 'a']);
      return 2;
    }
    if (letter >= '0' && letter <= '9') {
      key = ScanKey(static_cast<unsigned char>(kAltDigitOneScan + (letter == '0' ? 9 : letter - '1')));
      return 2;
    }
    key = "\x1b";  // ESC followed by something else: the ESC key, then that key
    return 1;
  }
  if (first == 0x7F || first == 8) {
    key = "\b";
    return 1;
  }
  if (first < 0x80) {
    key = std::string(1, static_cast<char>(first));
    return 1;
  }
  // A UTF-8 character: the code page 437 key that shows it, or nothing.
  Utf8Decoder decoder;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char32_t codePoint = 0;
    const Utf8Decoder::Result result = decoder.Feed(static_cast<uint8_t>(bytes[i]), codePoint);
    if (result == Utf8Decoder::Result::Pending) continue;
    if (result == Utf8Decoder::Result::Complete) {
      const int pc = Cp437FromUnicode(codePoint);
      if (pc >= 0x80) key = std::string(1, static_cast<char>(pc));
    }
    return i + 1;
  }
  return 0;
}

// The PC's colours 0-7 (black, blue, green, cyan, red, magenta, brown, grey) in curses.
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,
                                                COLOR_CYAN,  COLOR_RED,     COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

bool SelectUtf8Locale() {
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name)) return true;
  }
  return false;
}

class TerminalConsole final : public SysopConsole {
 public:
  // Takes the terminal: output and input streams (owned when ownsStreams) and the device's
  // descriptor when it is not the door's own terminal (-1 then).
  TerminalConsole(SCREEN* screen, FILE* output, FILE* input, bool ownsStreams, int device)
      : screen_(screen), output_(output), input_(input), ownsStreams_(ownsStreams), device_(device) {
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
    endwin();
    delscreen(screen_);
    if (ownsStreams_) {
      std::fclose(output_);
      std::fclose(input_);
    }
  }

  bool Present() const override { return !gone_; }
  int WaitDescriptor() const override { return gone_ ? -1 : fileno(input_); }
  bool KeyWaiting() const override { return !keys_.empty(); }

  void Show(const VirtualScreen& screen) override {
    if (gone_) return;
    if (drawnValid_ && screen.Version() == drawnVersion_ && LINES == drawnLines_ && COLS == drawnCols_) {
      return;
    }
    set_term(screen_);
    if (LINES != drawnLines_ || COLS != drawnCols_) drawnValid_ = false;
    const int rows = std::min(LINES, VirtualScreen::kRows);
    const int cols = std::min(COLS, VirtualScreen::kCols);
    for (int row = 0; row < rows; ++row) {
      for (int col = 0; col < cols; ++col) {
        const Cell cell = screen.ReadCell(row + 1, col + 1);
        Cell& drawn = drawn_[row][col];
        if (drawnValid_ && drawn == cell) continue;
        Draw(row, col, cell);
        drawn = cell;
      }
    }
    const int cursorRow = screen.CursorRow() - 1, cursorCol = screen.CursorCol() - 1;
    const bool cursorShown = screen.CursorVisible() && cursorRow < LINES && cursorCol < COLS;
    curs_set(cursorShown ? 1 : 0);
    if (cursorShown) move(cursorRow, cursorCol);
    wnoutrefresh(stdscr);
    doupdate();
    drawnValid_ = true;
    drawnVersion_ = screen.Version();
    drawnLines_ = LINES;
    drawnCols_ = COLS;
  }

  std::string TakeKey() override {
    if (keys_.empty()) ReadKeys();
    if (keys_.empty()) return "";
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
  }

  bool RunShell(std::string& reason) override;

 private:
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

  void Draw(int row, int col, Cell cell) {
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
    wchar_t glyph[2] = {static_cast<wchar_t>(Cp437Glyph(cell.ch)), L'\0'};
    if (wcwidth(glyph[0]) != 1) glyph[0] = L'?';
    cchar_t drawn;
    setcchar(&drawn, glyph, attributes, pair, nullptr);
    mvadd_wchnstr(row, col, &drawn, 1);
  }

  // Reads what the keyboard has sent, without waiting, and splits it into keys.
  void ReadKeys() {
    if (gone_) return;
    const int descriptor = fileno(input_);
    pollfd ready{descriptor, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return;
    char block[256];
    const ssize_t got = read(descriptor, block, sizeof block);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
      gone_ = true;  // the terminal has been closed: stop waiting on it
      return;
    }
    if (got < 0) return;
    pending_.append(block, static_cast<size_t>(got));
    size_t at = 0;
    std::string key;
    while (at < pending_.size()) {
      const size_t used = NextKey(std::string_view(pending_).substr(at), key);
      if (used == 0) break;
      at += used;
      if (!key.empty()) keys_.push_back(key);
    }
    pending_.erase(0, at);
  }

  SCREEN* screen_;
  FILE* output_;
  FILE* input_;
  bool ownsStreams_;  // the streams were opened on TRIVOLANT_CONSOLE's device
  int device_;        // that device's descriptor, -1 on the door's own terminal
  bool gone_ = false;            // the terminal hung up
  bool colours_ = false;         // the terminal has colours
  bool sixteenColours_ = false;  // and 16 of them with a pair for every combination
  std::array<std::array<Cell, VirtualScreen::kCols>, VirtualScreen::kRows> drawn_{};
  bool drawnValid_ = false;     // drawn_ is what the terminal shows
  uint64_t drawnVersion_ = 0;   // the screen's version that was drawn
  int drawnLines_ = 0, drawnCols_ = 0;  // the terminal's size when drawn
  std::string pending_;            // keyboard bytes that end inside a sequence
  std::deque<std::string> keys_;   // keys read and not yet taken
};

bool TerminalConsole::RunShell(std::string& reason) {
  if (gone_) {
    reason = "the sysop's terminal has gone";
    return false;
  }
  const char* variable = std::getenv("SHELL");
  const std::string shell = variable && *variable ? variable : "/bin/sh";
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    reason = std::string("cannot start a shell: ") + std::strerror(errno);
    return false;
  }
  set_term(screen_);
  def_prog_mode();
  endwin();
  std::fflush(output_);

  // The door waits as system() does: the sysop's Ctrl-C belongs to the shell.
  struct sigaction ignore {}, oldInterrupt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInterrupt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  const pid_t child = fork();
  if (child == 0) {
    for (const int signal : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM}) std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (device_ >= 0) {
      // The shell works on the console's device. It is not made the shell's controlling
      // terminal: a session leader's exit would hang up every descriptor of a real
      // terminal device, the console's own included.
      dup2(device_, STDIN_FILENO);
      dup2(device_, STDOUT_FILENO);
      dup2(device_, STDERR_FILENO);
    }
    execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
    const int failure = errno;
    ssize_t ignored = write(report[1], &failure, sizeof failure);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int failure = 0;
  bool started = child > 0;
  if (child < 0) failure = errno;
  if (child > 0) {
    ssize_t got;
    do got = read(report[0], &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    started = got != static_cast<ssize_t>(sizeof failure);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close(report[0]);
  sigaction(SIGINT, &oldInterrupt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);

  // Take the terminal back and draw all of it again.
  set_term(screen_);
  reset_prog_mode();
  clearok(curscr, TRUE);
  drawnValid_ = false;
  refresh();
  if (!started) {
    reason = "cannot run " + shell + ": " + std::strerror(failure);
    return false;
  }
  return true;
}

// Starts curses on a terminal; nullptr when it cannot.
std::unique_ptr<SysopConsole> StartCurses(FILE* output, FILE* input, bool ownsStreams, int device) {
  SelectUtf8Locale();
  const char* type = std::getenv("TERM");
  std::string terminalType = type && *type ? type : "xterm";
  SCREEN* screen = newterm(terminalType.c_str(), output, input);
  if (!screen) return nullptr;
  return std::make_unique<TerminalConsole>(screen, output, input, ownsStreams, device);
}

}  // namespace

std::unique_ptr<SysopConsole> MakeTerminalConsole(bool stdioCarriesCaller) {
  if (const char* path = std::getenv("TRIVOLANT_CONSOLE"); path && *path) {
    const int device = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (device < 0) return nullptr;
    const int reading = fcntl(device, F_DUPFD_CLOEXEC, 0);
    FILE* output = isatty(device) ? fdopen(device, "w") : nullptr;
    FILE* input = output && reading >= 0 ? fdopen(reading, "r") : nullptr;
    if (!output || !input) {
      if (output) std::fclose(output); else close(device);
      if (reading >= 0) close(reading);
      return nullptr;
    }
    auto console = StartCurses(output, input, true, device);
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

// The Linux platform: system clock, sysop's terminal, command tail, signals and the one wait.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <utility>

#include "platform/descriptor_link.h"
#include "platform/dos_path.h"
#include "platform/owned_fd.h"
#include "platform/platform.h"
#include "platform/poll_wait.h"
#include "platform/record_lock.h"
#include "platform/socket_console.h"

namespace lintelkit {

namespace {

// The signals a terminal makes from keys (and from a background write's settings change).
constexpr std::array<int, 4> kTerminalSignals = {SIGINT, SIGQUIT, SIGTSTP, SIGTTOU};

// Notes the hang-up for the lines and wakes the wait; only async-signal-safe calls here.
void OnHangupSignal(int) {
  HangupSignals& signals = ProcessHangupSignals();
  const int saved = errno;
  signals.arrived = 1;
  InterruptRecordLockWait();  // a lock wait gives way too
  if (signals.wakeWrite >= 0) {
    const char wake = 1;
    ssize_t ignored = write(signals.wakeWrite, &wake, 1);
    (void)ignored;
  }
  errno = saved;
}

// argv[1..] joined by single blanks, in upper case as DOS hands a program its tail.
std::string CommandTailOf(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
    RememberSpelling(argv[i]);  // a file named here is created as the board spelled it
  }
  for (char& c : tail) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return tail;
}

class LinuxPlatform final : public Platform {
 public:
  LinuxPlatform(int argc, char** argv) {
    clock_ = &systemClock_;
    // The caller's output leaves a screen at a time (see SerialDriver), not a piece at a time.
    serial_.CollectOutput(clock_);
    commandTail_ = CommandTailOf(argc, argv);
    if (argc > 0 && argv[0] && *argv[0]) {
      programName_ = argv[0];
      programName_.erase(0, programName_.rfind('/') + 1);
    }
    SetSystemLogIdentity(programName_);
    // With "/FD" the board's driver is standard input and output: they carry the caller.
    stdioCarriesCaller_ = TailHasWord(commandTail_, "/FD");
    // A device named by <prefix>_CONSOLE is the sysop's whatever the drop file says. The
    // door's own terminal may still be the caller's (a drop file's COM0:STDIO): nothing of a
    // sysop's screen is started on it until start-up has read the drop file (NodeKnown).
    // Started with nothing at all, the door has no drop file to read and no caller.
    const bool named = !EnvironmentValue(ProgramVariable("CONSOLE")).empty();
    console_ = MakeTerminalConsole(stdioCarriesCaller_ || named || !commandTail_.empty());
    terminalPending_ = !console_ && !stdioCarriesCaller_ && !named;
    if (!console_) console_ = MakeNullConsole();

    if (int ends[2]; pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead_.Reset(ends[0]);
      wakeWrite_.Reset(ends[1]);
    }
    HangupSignals& signals = ProcessHangupSignals();
    signals.arrived = 0;
    signals.wakeWrite = wakeWrite_.Get();
    // No SA_RESTART: a send blocked by flow control comes back and sees the hang-up.
    struct sigaction hangup {};
    hangup.sa_handler = OnHangupSignal;
    sigemptyset(&hangup.sa_mask);
    sigaction(SIGHUP, &hangup, &oldHangup_);
    sigaction(SIGTERM, &hangup, &oldTerminate_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &oldPipe_);
    // Ctrl-C, Ctrl-\ and Ctrl-Z are keys of the call: every terminal the door owns is raw,
    // and should one be cooked for a moment (a board's terminal before the line is opened)
    // the signals they make still neither end nor stop the door. SIGTTOU likewise, so that
    // a door in the background may still set its terminal up.
    for (size_t i = 0; i < kTerminalSignals.size(); ++i) {
      sigaction(kTerminalSignals[i], &ignore, &oldTerminalSignal_[i]);
    }
  }

  ~LinuxPlatform() override {
    serial_.Close();
    sigaction(SIGHUP, &oldHangup_, nullptr);
    sigaction(SIGTERM, &oldTerminate_, nullptr);
    sigaction(SIGPIPE, &oldPipe_, nullptr);
    for (size_t i = 0; i < kTerminalSignals.size(); ++i) {
      sigaction(kTerminalSignals[i], &oldTerminalSignal_[i], nullptr);
    }
    ProcessHangupSignals().wakeWrite = -1;
    ProcessHangupSignals().arrived = 0;  // the lines of a later platform start undropped
  }

  // Every wait sends the caller's collected output first: nothing is held while the door waits.
  void WaitForInput(int64_t deadlineMs) override {
    serial_.Flush();
    console_->Show(screen_);
    Link* link = serial_.IsOpen() ? serial_.link() : nullptr;
    if (link && link->ByteWaiting()) return;
    if (console_->KeyWaiting()) return;
    PollWait wait;
    wait.Watch(wakeRead_.Get()).Watch(serial_.WaitDescriptor()).Watch(console_->WaitDescriptor());
    // A modem's carrier drop wakes no descriptor: look at it every so often.
    if (link) wait.WakeWithin(link->CarrierCheckIntervalMs());
    wait.Until(*clock_, deadlineMs);  // EINTR: a signal came, the caller looks again
    DrainWakePipe();
  }

  // Sleeps until untilMs; only a hang-up or termination ends the pause early, so that the
  // door can leave at once.
  void Pause(int64_t untilMs) override {
    serial_.Flush();
    console_->Show(screen_);
    while (!HangupRequested() && PollWait::MillisecondsUntil(*clock_, untilMs) > 0) {
      PollWait().Watch(wakeRead_.Get()).Until(*clock_, untilMs);
      DrainWakePipe();
    }
  }

  void WaitForKey(int64_t deadlineMs) override {
    serial_.Flush();
    console_->Show(screen_);
    if (console_->KeyWaiting() || HangupRequested()) return;
    PollWait().Watch(wakeRead_.Get()).Watch(console_->WaitDescriptor()).Until(*clock_, deadlineMs);
    DrainWakePipe();
  }

  void WaitForCaller(int64_t deadlineMs) override {
    serial_.Flush();
    console_->Show(screen_);
    Link* link = serial_.IsOpen() ? serial_.link() : nullptr;
    if (HangupRequested() || (link && link->ByteWaiting())) return;
    PollWait wait;
    wait.Watch(wakeRead_.Get()).Watch(serial_.WaitDescriptor());
    if (link) wait.WakeWithin(link->CarrierCheckIntervalMs());
    wait.Until(*clock_, deadlineMs);
    DrainWakePipe();
  }

  void WaitForLineDrop(int64_t deadlineMs) override {
    console_->Show(screen_);
    Link* link = serial_.IsOpen() ? serial_.link() : nullptr;
    if (HangupRequested() || (link && link->PeerGone())) return;
    PollWait wait;
    wait.Watch(wakeRead_.Get()).WatchHangUp(serial_.WaitDescriptor());
    if (link) wait.WakeWithin(link->CarrierCheckIntervalMs());
    wait.Until(*clock_, deadlineMs);
    DrainWakePipe();
  }

  bool HangupRequested() const override { return ProcessHangupSignals().arrived != 0; }

  bool WriteSysopLine(std::string_view line) override {
    if (StandardErrorIsCallerLine()) return false;
    std::string text = programName_ + ": ";
    text.append(line);
    text += '\n';
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t wrote = write(STDERR_FILENO, text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return false;
      done += static_cast<size_t>(wrote);
    }
    return true;
  }

  // The door's own terminal becomes the sysop's screen once the drop file has not put the
  // caller there; without a sysop's terminal the node's console socket lets a sysop attach
  // from anywhere.
  void NodeKnown(int node, bool callerOnStandardIo) override {
    if (callerOnStandardIo) stdioCarriesCaller_ = true;
    if (std::exchange(terminalPending_, false) && !callerOnStandardIo) {
      if (auto terminal = MakeTerminalConsole(false)) console_ = std::move(terminal);
    }
    AttachSocketConsoleIfNeeded(*this, node);
  }

  std::unique_ptr<Link> CreateLink(LinkKind kind, int descriptor) override {
    switch (kind) {
      case LinkKind::Serial: return MakeSerialLink();
      case LinkKind::Stdio: return MakeStdioLink();
      case LinkKind::Socket: return MakeSocketLink(descriptor);
    }
    return nullptr;
  }

 private:
  bool stdioCarriesCaller_ = false;  // standard input and output carry the caller
  bool terminalPending_ = false;     // the door's own terminal waits for NodeKnown to be shown on
  std::string programName_ = "door";  // argv[0] without its directory, for TellSysop

  // Standard error is the file that carries the caller (a board's pseudo-terminal is often
  // the door's standard input, output and error at once, and its serial port may be too):
  // the same open file or another open of the same file, the same device reached by another
  // node, or /dev/tty while the caller's terminal is the door's controlling terminal.
  bool StandardErrorIsCallerLine() const {
    struct stat error {};
    if (fstat(STDERR_FILENO, &error) != 0) return true;  // nowhere to write anyway
    // A socket is the board's handed-down connection; a terminal, while the sysop's screen
    // is named elsewhere, is the caller's.
    if (S_ISSOCK(error.st_mode)) return true;
    if (!EnvironmentValue(ProgramVariable("CONSOLE")).empty() && isatty(STDERR_FILENO)) return true;
    auto same = [&](int descriptor) {
      struct stat other {};
      if (descriptor < 0 || fstat(descriptor, &other) != 0) return false;
      if (other.st_dev == error.st_dev && other.st_ino == error.st_ino) return true;
      if (!S_ISCHR(other.st_mode) || !S_ISCHR(error.st_mode)) return false;
      if (other.st_rdev == error.st_rdev) return true;
      const bool errorIsControllingTerminal = error.st_rdev == makedev(5, 0);  // /dev/tty
      return errorIsControllingTerminal && isatty(descriptor) && tcgetsid(descriptor) == getsid(0);
    };
    if (stdioCarriesCaller_ && (same(STDIN_FILENO) || same(STDOUT_FILENO))) return true;
    return same(serial_.WaitDescriptor());
  }
  void DrainWakePipe() {
    if (wakeRead_.Get() < 0) return;
    char drained[64];
    while (read(wakeRead_.Get(), drained, sizeof drained) > 0) {
    }
  }

  SystemClock systemClock_;
  OwnedFd wakeRead_, wakeWrite_;  // the self-pipe the signal handler writes to
  struct sigaction oldHangup_ {}, oldTerminate_ {}, oldPipe_ {};  // put back when the platform goes
  std::array<struct sigaction, 4> oldTerminalSignal_{};  // the same, for kTerminalSignals
};

}  // namespace

bool TailHasWord(std::string_view tail, std::string_view word) {
  size_t at = 0;
  while (at < tail.size()) {
    const size_t start = tail.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    size_t end = tail.find(' ', start);
    if (end == std::string_view::npos) end = tail.size();
    if (tail.substr(start, end - start) == word) return true;
    at = end;
  }
  return false;
}

std::unique_ptr<Platform> MakeLinuxPlatform(int argc, char** argv) {
  return std::make_unique<LinuxPlatform>(argc, argv);
}

}  // namespace lintelkit

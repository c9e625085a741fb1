// The Linux platform: system clock, sysop's terminal, command tail, signals and the one wait.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>

#include "platform/descriptor_link.h"
#include "platform/dos_path.h"
#include "platform/platform.h"
#include "platform/record_lock.h"
#include "platform/socket_console.h"

namespace lintelkit {

namespace {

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
    commandTail_ = CommandTailOf(argc, argv);
    // With "/FD" the board's driver is standard input and output: they carry the caller.
    stdioCarriesCaller_ = commandTail_.find("/FD") != std::string::npos;
    console_ = MakeTerminalConsole(stdioCarriesCaller_);
    if (!console_) console_ = MakeNullConsole();

    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    HangupSignals& signals = ProcessHangupSignals();
    signals.arrived = 0;
    signals.wakeWrite = wake_[1];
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
  }

  ~LinuxPlatform() override {
    serial_.Close();
    sigaction(SIGHUP, &oldHangup_, nullptr);
    sigaction(SIGTERM, &oldTerminate_, nullptr);
    sigaction(SIGPIPE, &oldPipe_, nullptr);
    ProcessHangupSignals().wakeWrite = -1;
    ProcessHangupSignals().arrived = 0;  // the lines of a later platform start undropped
    if (wake_[0] >= 0) close(wake_[0]);
    if (wake_[1] >= 0) close(wake_[1]);
  }

  void WaitForInput(int64_t deadlineMs) override {
    console_->Show(screen_);
    Link* link = serial_.IsOpen() ? serial_.link() : nullptr;
    if (link && link->ByteWaiting()) return;
    if (console_->KeyWaiting()) return;
    pollfd sources[3];
    nfds_t count = 0;
    if (wake_[0] >= 0) sources[count++] = {wake_[0], POLLIN, 0};
    if (const int line = serial_.WaitDescriptor(); line >= 0) sources[count++] = {line, POLLIN, 0};
    if (const int keyboard = console_->WaitDescriptor(); keyboard >= 0) {
      sources[count++] = {keyboard, POLLIN, 0};
    }
    int timeout = TimeoutUntil(deadlineMs);
    // A modem's carrier drop wakes no descriptor: look at it every so often.
    if (link && link->CarrierCheckIntervalMs() >= 0) timeout = std::min(timeout, link->CarrierCheckIntervalMs());
    poll(sources, count, timeout);  // EINTR: a signal came, the caller looks again
    DrainWakePipe();
  }

  // Sleeps until untilMs; only a hang-up or termination ends the pause early, so that the
  // door can leave at once.
  void Pause(int64_t untilMs) override {
    console_->Show(screen_);
    while (!HangupRequested()) {
      const int timeout = TimeoutUntil(untilMs);
      if (timeout == 0) return;
      pollfd wake{wake_[0], POLLIN, 0};
      poll(&wake, wake_[0] >= 0 ? 1 : 0, timeout);
      DrainWakePipe();
    }
  }

  void WaitForKey(int64_t deadlineMs) override {
    console_->Show(screen_);
    if (console_->KeyWaiting() || HangupRequested()) return;
    pollfd sources[2];
    nfds_t count = 0;
    if (wake_[0] >= 0) sources[count++] = {wake_[0], POLLIN, 0};
    if (const int keyboard = console_->WaitDescriptor(); keyboard >= 0) {
      sources[count++] = {keyboard, POLLIN, 0};
    }
    poll(sources, count, TimeoutUntil(deadlineMs));
    DrainWakePipe();
  }

  bool HangupRequested() const override { return ProcessHangupSignals().arrived != 0; }

  // Without a sysop's terminal the node's console socket lets a sysop attach from anywhere.
  void NodeKnown(int node, bool callerOnStandardIo) override {
    if (callerOnStandardIo && !stdioCarriesCaller_) {
      // The drop file, not "/FD", put the caller on our descriptors: the terminal there is
      // his, so only a console named by TRIVOLANT_CONSOLE may stay the sysop's.
      stdioCarriesCaller_ = true;
      console_ = MakeTerminalConsole(true);
      if (!console_) console_ = MakeNullConsole();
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
  int TimeoutUntil(int64_t deadlineMs) const {
    const int64_t left = deadlineMs - clock_->NowMs();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
  }

  void DrainWakePipe() {
    if (wake_[0] < 0) return;
    char drained[64];
    while (read(wake_[0], drained, sizeof drained) > 0) {
    }
  }

  SystemClock systemClock_;
  int wake_[2] = {-1, -1};  // the self-pipe the signal handler writes to
  struct sigaction oldHangup_ {}, oldTerminate_ {}, oldPipe_ {};  // put back when the platform goes
};

}  // namespace

std::unique_ptr<Platform> MakeLinuxPlatform(int argc, char** argv) {
  return std::make_unique<LinuxPlatform>(argc, argv);
}

}  // namespace lintelkit

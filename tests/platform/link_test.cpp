// The Linux drivers of the caller's line, and the Linux platform's wait and signals.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/link.h"
#include "platform/platform.h"

namespace lintelkit {
namespace {

// A link and the far end of its line: what the caller writes, where the caller reads, and how
// the caller goes away.
struct Line {
  std::unique_ptr<Link> link;
  int callerWrites = -1;
  int callerReads = -1;
  std::function<void(Line&)> hangUp;
  int openAnswer = kFossilPresent;
  bool softwareFlowControl = false;  // XON and XOFF from the caller steer the line
};

void CloseIfOpen(int& descriptor) {
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
}

Line SocketLine() {
  int pair[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  return {MakeSocketLink(pair[0]), pair[1], pair[1], [](Line& line) { CloseIfOpen(line.callerWrites); line.callerReads = -1; }};
}

Line PipeStdioLine() {
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  Line line{MakeStdioLink(in[0], out[1]), in[1], out[0], [](Line& l) { CloseIfOpen(l.callerWrites); }};
  return line;
}

// A pseudo-terminal's master is the caller's end; closing it hangs the slave up.
Line PtyLine(bool serial) {
  int master = -1, slave = -1;
  char name[256];
  EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  Line line;
  if (serial) {
    setenv("TESTDOOR_COM1", name, 1);
    line.link = MakeSerialLink();
    close(slave);
    line.openAnswer = 0;
    line.softwareFlowControl = true;
  } else {
    line.link = MakeStdioLink(slave, slave);
  }
  line.callerWrites = line.callerReads = master;
  line.hangUp = [](Line& l) { CloseIfOpen(l.callerWrites); l.callerReads = -1; };
  return line;
}

struct LineKind {
  const char* name;
  std::function<Line()> make;
};

class LinkTest : public ::testing::TestWithParam<LineKind> {};

// Waits (bounded) until the link's descriptor is readable: a pseudo-terminal moves bytes
// over asynchronously.
void AwaitInput(Link& link) {
  if (link.ByteWaiting()) return;
  pollfd ready{link.WaitDescriptor(), POLLIN, 0};
  poll(&ready, 1, 10000);
}

std::string ReadFromCaller(int descriptor, size_t count) {
  std::string got;
  char block[4096];
  while (got.size() < count) {
    pollfd ready{descriptor, POLLIN, 0};
    if (poll(&ready, 1, 10000) <= 0) break;
    const ssize_t n = read(descriptor, block, sizeof block);
    if (n <= 0) break;
    got.append(block, static_cast<size_t>(n));
  }
  return got;
}

TEST_P(LinkTest, CarriesEveryByteBothWaysAndDropsWhenTheCallerGoes) {
  Line line = GetParam().make();
  LinkOpenRequest request;
  EXPECT_EQ(line.link->Open(request), line.openAnswer);
  EXPECT_TRUE(line.link->CarrierPresent());
  EXPECT_FALSE(line.link->ByteWaiting());
  EXPECT_EQ(line.link->TakeByte(), 0) << "nothing received";
  ASSERT_GE(line.link->WaitDescriptor(), 0);

  // Every byte value, controls, CR, 255 and 0 included, arrives unchanged.
  std::string typed;
  for (int byte = 0; byte < 256; ++byte) {
    if (line.softwareFlowControl && (byte == 0x11 || byte == 0x13)) continue;
    typed += static_cast<char>(byte);
  }
  ASSERT_EQ(write(line.callerWrites, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::string received;
  for (int tries = 0; tries < 100 && received.size() < typed.size(); ++tries) {
    AwaitInput(*line.link);
    while (line.link->ByteWaiting()) received += static_cast<char>(line.link->TakeByte());
  }
  EXPECT_EQ(received, typed);

  const std::string sent = "\x1b[2J\xc9\xcd\xbb\r\n" + typed;
  line.link->Send(sent);
  EXPECT_EQ(ReadFromCaller(line.callerReads, sent.size()), sent);

  // Received and not taken, then flushed.
  ASSERT_EQ(write(line.callerWrites, "xyz", 3), 3);
  AwaitInput(*line.link);
  line.link->FlushReceive();
  EXPECT_FALSE(line.link->ByteWaiting());

  line.hangUp(line);
  for (int tries = 0; tries < 100 && line.link->CarrierPresent(); ++tries) {
    pollfd ready{line.link->WaitDescriptor(), POLLIN, 0};
    poll(&ready, 1, 100);
    line.link->ByteWaiting();
  }
  EXPECT_FALSE(line.link->CarrierPresent());
  EXPECT_EQ(line.link->WaitDescriptor(), -1) << "a dropped line wakes no wait";
  line.link->Send("after the caller has gone");  // neither blocks nor raises SIGPIPE
  line.link->Close();
  CloseIfOpen(line.callerWrites);
}

INSTANTIATE_TEST_SUITE_P(Drivers, LinkTest,
                         ::testing::Values(LineKind{"Socket", SocketLine}, LineKind{"StdioPipes", PipeStdioLine},
                                           LineKind{"StdioPty", [] { return PtyLine(false); }},
                                           LineKind{"SerialPty", [] { return PtyLine(true); }}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(StdioLink, LosesTheCarrierOnABrokenPipeAndSendsThroughAFullOne) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  auto link = MakeStdioLink(in[0], out[1]);
  ASSERT_EQ(link->Open({}), kFossilPresent);

  // The output does not wait by itself: sends must wait for room and still deliver all.
  fcntl(out[1], F_SETFL, fcntl(out[1], F_GETFL) | O_NONBLOCK);
  const std::string big(300000, 'b');
  std::string got;
  std::thread caller([&] { got = ReadFromCaller(out[0], big.size()); });
  link->Send(big);
  caller.join();
  EXPECT_EQ(got.size(), big.size());
  EXPECT_TRUE(link->CarrierPresent());

  close(out[0]);  // the caller stops reading: EPIPE, never SIGPIPE
  link->Send("lost");
  EXPECT_FALSE(link->CarrierPresent());
  close(in[0]);
  close(in[1]);
  close(out[1]);
}

TEST(StdioLink, PutsATerminalInRawModeWhileOpen) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  tcgetattr(slave, &before);
  ASSERT_TRUE(before.c_lflag & ICANON);
  auto link = MakeStdioLink(slave, slave);
  link->Open({});
  termios during{};
  tcgetattr(slave, &during);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
  link->Close();
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  close(master);
  close(slave);
}

// A line that is not there answers "not present", has no carrier, and says why (the start-up
// reports it as an error, not as a caller who hung up).
TEST(Links, AnswerNotPresentWhenTheirDescriptorOrDeviceIsMissing) {
  int spare[2];
  ASSERT_EQ(pipe(spare), 0);
  close(spare[0]);  // a descriptor number that is not open
  auto stdio = MakeStdioLink(spare[0], spare[1]);
  EXPECT_NE(stdio->Open({}), kFossilPresent);
  EXPECT_FALSE(stdio->CarrierPresent());
  EXPECT_EQ(stdio->OpenFailure().errorNumber, kBadFileNumber);
  EXPECT_EQ(stdio->OpenFailure().detail, "standard input, the caller's line, is not open: Bad file descriptor");

  auto notASocket = MakeSocketLink(spare[1]);
  EXPECT_NE(notASocket->Open({}), kFossilPresent);
  EXPECT_FALSE(notASocket->CarrierPresent());
  EXPECT_EQ(notASocket->OpenFailure().errorNumber, kBadFileNumber);
  EXPECT_EQ(notASocket->OpenFailure().detail, "socket handle " + std::to_string(spare[1]) +
                                                  " from the drop file is no socket: Socket operation on non-socket");
  close(spare[1]);

  auto notOpen = MakeTelnetLink(MakeSocketLink(99999));  // a filter passes the reason on
  EXPECT_NE(notOpen->Open({}), kFossilPresent);
  EXPECT_EQ(notOpen->OpenFailure().errorNumber, kBadFileNumber);
  EXPECT_EQ(notOpen->OpenFailure().detail, "socket handle 99999 from the drop file is not open: Bad file descriptor");

  setenv("TESTDOOR_COM3", "/nonexistent/ttyS2", 1);
  auto serial = MakeSerialLink();
  LinkOpenRequest request;
  request.port = 3;
  request.fossil = true;
  EXPECT_NE(serial->Open(request), kFossilPresent);
  EXPECT_FALSE(serial->CarrierPresent()) << "no port, no carrier";
  EXPECT_EQ(serial->OpenFailure().errorNumber, kDeviceUnavailable);
  EXPECT_EQ(serial->OpenFailure().detail,
            "cannot open serial port /nonexistent/ttyS2 (COM3): No such file or directory");
  serial->Send("into the void");
  unsetenv("TESTDOOR_COM3");

  // A line that was there: nothing to say.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  auto socket = MakeSocketLink(pair[0]);
  EXPECT_EQ(socket->Open({}), kFossilPresent);
  EXPECT_FALSE(socket->OpenFailure());
  socket.reset();
  close(pair[1]);
}

// COM n on a pseudo-terminal (a board whose telnet or ssh server gives the door a pty as its
// port): raw, and without flow control, which the connection behind the pty does: a caller's
// Ctrl-S and Ctrl-Q reach the door as keys and never stop its output. (On a serial port the
// driver asks for RTS/CTS and XON/XOFF, as a modem line wants.)
TEST(SerialLink, SetsAPseudoTerminalUpRawWithoutFlowControlAndRestoresItAtClose) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  setenv("TESTDOOR_COM2", name, 1);
  termios before{};
  tcgetattr(slave, &before);
  const speed_t speed = cfgetospeed(&before);

  auto link = MakeSerialLink();
  LinkOpenRequest request;
  request.port = 2;
  request.fossil = true;
  EXPECT_EQ(link->Open(request), kFossilPresent);
  termios during{};
  tcgetattr(slave, &during);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(during.c_cflag & CRTSCTS);
  EXPECT_EQ(during.c_iflag & (IXON | IXOFF | IXANY), 0u);
  EXPECT_EQ((during.c_cflag & CSIZE), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(cfgetospeed(&during), speed) << "the speed stays as the board set it";
  // Ctrl-S from the caller: a key for the door, and the door's output still flows after it.
  ASSERT_EQ(write(master, "\x13", 1), 1);
  link->Send("still");
  EXPECT_EQ(ReadFromCaller(master, 5), "still");
  ASSERT_EQ(write(master, "\x11", 1), 1);
  for (const uint8_t key : {uint8_t{0x13}, uint8_t{0x11}}) {
    pollfd ready{slave, POLLIN, 0};
    if (!link->ByteWaiting()) poll(&ready, 1, 10000);  // the pty hands the key over
    EXPECT_EQ(link->TakeByte(), key);
  }

  // The refresh of a long pause: close, open again, and the line still works.
  link->Close();
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  request.fossil = false;
  EXPECT_EQ(link->Open(request), 0);
  link->Send("again");
  EXPECT_EQ(ReadFromCaller(master, 5), "again");
  EXPECT_TRUE(link->CarrierPresent());
  link.reset();
  close(master);
  close(slave);
  unsetenv("TESTDOOR_COM2");
}

// The port refresh of a long pause suspends the line and opens it again: in between the
// terminal stays raw (no echo, no signal keys, CR as CR), and only the last close gives the
// board its cooked settings back. Both drivers that put a terminal into raw mode.
TEST(RawLine, RefreshKeepsTheLineRawAndOnlyTheLastCloseRestoresIt) {
  for (const bool serial : {true, false}) {
    SCOPED_TRACE(serial ? "serial" : "stdio");
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios before{};
    tcgetattr(slave, &before);
    ASSERT_TRUE(before.c_lflag & ISIG) << "a fresh pseudo-terminal is cooked";
    setenv("TESTDOOR_COM1", name, 1);
    std::unique_ptr<Link> link = serial ? MakeSerialLink() : MakeStdioLink(slave, slave);
    LinkOpenRequest request;
    link->Open(request);
    auto lineFlags = [&] {
      termios now{};
      tcgetattr(slave, &now);
      return now.c_lflag & (ICANON | ECHO | ISIG);
    };
    EXPECT_EQ(lineFlags(), 0u);
    link->Suspend();
    EXPECT_EQ(lineFlags(), 0u) << "cooked while the refresh waits";
    link->Open(request);
    EXPECT_EQ(lineFlags(), 0u);
    link->Send("again");
    EXPECT_EQ(ReadFromCaller(master, 5), "again");
    link->Close();
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "the last close gives the board's settings back";
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    link.reset();
    close(master);
    close(slave);
    unsetenv("TESTDOOR_COM1");
  }
}

// The Linux platform, with standard input and output named as the caller's line so that no
// sysop's terminal is looked for.
std::unique_ptr<Platform> MakeTestPlatform() {
  unsetenv("TESTDOOR_CONSOLE");
  char program[] = "testdoor", config[] = "c:\\bbs\\mydoor.cfg", fossil[] = "/fd";
  char* argv[] = {program, config, fossil, nullptr};
  return MakeLinuxPlatform(3, argv);
}

class LinuxPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_ = MakeTestPlatform();
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    caller_ = pair[1];
    platform_->serial().Attach(platform_->CreateLink(Platform::LinkKind::Socket, pair[0]));
    platform_->serial().Open({});
  }
  void TearDown() override {
    platform_.reset();
    close(caller_);
  }
  // Waits with a deadline a minute away; true when the wait came back long before it.
  bool WaitReturnedEarly() {
    const int64_t start = platform_->clock().SteadyMs();
    platform_->WaitForInput(start + 60000);
    return platform_->clock().SteadyMs() - start < 30000;
  }
  std::unique_ptr<Platform> platform_;
  int caller_ = -1;
};

TEST_F(LinuxPlatformTest, TakesTheCommandTailInUpperCaseAndHasNoConsoleOnTheCallersLine) {
  EXPECT_EQ(platform_->commandTail(), "C:\\BBS\\MYDOOR.CFG /FD");
  EXPECT_FALSE(platform_->console().Present());
  EXPECT_FALSE(platform_->HangupRequested());
}

TEST_F(LinuxPlatformTest, WakesWhenTheCallerTypesAndAtOnceWhenBytesAreWaiting) {
  ASSERT_EQ(write(caller_, "AB", 2), 2);
  EXPECT_TRUE(WaitReturnedEarly());
  ASSERT_TRUE(platform_->serial().ByteWaiting());
  EXPECT_EQ(platform_->serial().TakeByte(), 'A');
  // "B" is in the driver's buffer now, not on the descriptor: the wait still comes back.
  EXPECT_TRUE(WaitReturnedEarly());
  EXPECT_EQ(platform_->serial().TakeByte(), 'B');
  // A deadline already past does not wait.
  platform_->WaitForInput(platform_->clock().SteadyMs() - 1000);
}

TEST_F(LinuxPlatformTest, AHangupSignalWakesTheWaitAndDropsTheLine) {
  bool carrierHandlerRan = false;
  platform_->serial().SetCarrierHandler([&] { carrierHandlerRan = true; });
  platform_->serial().EnableCarrierEvent(true);
  raise(SIGHUP);
  EXPECT_TRUE(WaitReturnedEarly());
  EXPECT_TRUE(platform_->HangupRequested());
  EXPECT_TRUE(platform_->serial().CarrierLost());
  // The platform collects what is sent; the event comes when it goes to the line.
  platform_->serial().Send("bye");
  platform_->serial().Flush();
  EXPECT_TRUE(carrierHandlerRan);
  // A pause ends at once too, so the door can leave.
  const int64_t start = platform_->clock().SteadyMs();
  platform_->Pause(start + 60000);
  EXPECT_LT(platform_->clock().SteadyMs() - start, 30000);
}

TEST_F(LinuxPlatformTest, TerminationCountsAsAHangup) {
  raise(SIGTERM);
  EXPECT_TRUE(WaitReturnedEarly());
  EXPECT_TRUE(platform_->HangupRequested());
  EXPECT_TRUE(platform_->serial().CarrierLost());
}

// Standard error takes the sysop's lines unless it is the caller's line: the same terminal as
// the caller's standard input and output, whether the same open file, another open of it, or
// /dev/tty while that terminal is the door's controlling terminal. Each case runs in a child
// of its own (a session with the caller's pseudo-terminal as its controlling terminal), which
// tells by its exit status whether standard error took the line.
TEST(LinuxPlatform, SysopLinesStayOffTheCallersTerminal) {
  enum class Error { Pipe, SameDescriptor, OpenedAgain, ControllingTerminal };
  struct Case {
    const char* what;
    Error error;
    bool toStandardError;
  };
  for (const Case& c : {Case{"a pipe to the board's log", Error::Pipe, true},
                        Case{"the caller's terminal itself", Error::SameDescriptor, false},
                        Case{"the caller's terminal opened again", Error::OpenedAgain, false},
                        Case{"/dev/tty, the caller's terminal", Error::ControllingTerminal, false}}) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setsid();
      if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(3);
      dup2(slave, STDIN_FILENO);
      dup2(slave, STDOUT_FILENO);
      int error = out[1];
      if (c.error == Error::SameDescriptor) error = slave;
      if (c.error == Error::OpenedAgain) error = open(name, O_RDWR | O_NOCTTY);
      if (c.error == Error::ControllingTerminal) error = open("/dev/tty", O_RDWR | O_NOCTTY);
      if (error < 0) _exit(4);
      dup2(error, STDERR_FILENO);
      auto platform = MakeTestPlatform();  // "/FD": the caller is on standard input and output
      const bool written = platform->TellSysop("node 3: a line for the sysop");
      _exit(written ? 1 : 0);
    }
    close(out[1]);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.toStandardError ? 1 : 0) << c.what;
    char said[256] = {};
    const ssize_t got = read(out[0], said, sizeof said - 1);
    if (c.toStandardError) {
      EXPECT_GT(got, 0);
      EXPECT_STREQ(said, "testdoor: node 3: a line for the sysop\n") << c.what;
    }
    close(out[0]);
    close(master);
    close(slave);
  }
}

TEST(LinuxPlatform, IgnoresSigpipe) {
  auto platform = MakeTestPlatform();
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  close(out[0]);
  EXPECT_EQ(write(out[1], "x", 1), -1);  // would have ended the test program with SIGPIPE
  EXPECT_EQ(errno, EPIPE);
  close(out[1]);
}

}  // namespace
}  // namespace lintelkit

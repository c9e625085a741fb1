// The attachable console over a real Unix socket: attach, screens out, keys in, detach, the
// shell handed to the console, refusals, and the socket file's life.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/socket_console.h"
#include "tests/support/fake_platform.h"

namespace lintelkit {
namespace {

using namespace console_wire;
using testing::ScratchDirectory;

// The longest a test waits for something that is already under way (never reached when all is well).
constexpr int kPatienceMs = 5000;

bool Readable(int descriptor, int timeoutMs) {
  pollfd ready{descriptor, POLLIN, 0};
  return poll(&ready, 1, timeoutMs) == 1;
}

int ConnectTo(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(connection);
    return -1;
  }
  return connection;
}

// The console side of a connection: reads whole frames, sends keys and shell answers.
struct Client {
  explicit Client(const std::string& path) : connection(ConnectTo(path)) {}
  ~Client() { Close(); }
  void Close() {
    if (connection >= 0) close(connection);
    connection = -1;
  }
  // The next frame; false when the door closed the connection or nothing came in time.
  bool NextFrame(char& type, std::string& payload) {
    for (;;) {
      const Parse parse = TakeFrame(inbox, type, payload);
      if (parse == Parse::Whole) return true;
      if (parse == Parse::Broken || !Readable(connection, kPatienceMs)) return false;
      char block[8192];
      const ssize_t got = recv(connection, block, sizeof block, 0);
      if (got <= 0) return false;
      inbox.append(block, static_cast<size_t>(got));
    }
  }
  bool NothingWaiting() { return inbox.empty() && !Readable(connection, 0); }
  void Send(char type, std::string_view payload) {
    const std::string frame = Frame(type, payload);
    ASSERT_EQ(send(connection, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
  }
  int connection;
  std::string inbox;
};

// The console MakeSocketConsole makes, nullptr when it is refused (the reason in whyNot).
std::unique_ptr<SysopConsole> Listen(const std::string& directory, int node, std::string& whyNot) {
  auto made = MakeSocketConsole(directory, node);
  whyNot = made.whyNot();
  return made.Take();
}

// Whether the console ran a shell; the reason it refused in reason ("" when it ran).
bool RanShell(SysopConsole& console, std::string& reason) {
  const Outcome shell = console.RunShell();
  reason = shell.whyNot();
  return shell.ok();
}

class SocketConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console = Listen(scratch.path(), 3, whyNot);
    ASSERT_NE(console, nullptr) << whyNot;
    path = scratch.path() + "/testdoor-node3.sock";
  }

  // Lets the console take the new connection and send the screen, as a wait and a show do.
  // The first frame tells the protocol's version; the screen follows.
  void Attach(Client& client, char& type, std::string& payload) {
    ASSERT_GE(client.connection, 0);
    ASSERT_TRUE(Readable(console->WaitDescriptor(), kPatienceMs)) << "the wait must wake for an attach";
    console->Show(screen);
    ASSERT_TRUE(client.NextFrame(type, payload));
    ASSERT_EQ(type, kVersion);
    ASSERT_EQ(payload, kProtocolVersion);
    ASSERT_TRUE(client.NextFrame(type, payload));
  }

  ScratchDirectory scratch;
  std::string whyNot;
  std::unique_ptr<SysopConsole> console;
  std::string path;
  VirtualScreen screen;
};

TEST(ConsoleWire, FramesAndScreensSurviveTheTrip) {
  std::string buffer = Frame(kKey, std::string("\0D", 2)) + Frame(kShell, "") + Frame(kKey, "a");
  buffer.pop_back();  // the last frame is cut short
  char type = 0;
  std::string payload;
  ASSERT_EQ(TakeFrame(buffer, type, payload), Parse::Whole);
  EXPECT_EQ(type, kKey);
  EXPECT_EQ(payload, std::string("\0D", 2));
  ASSERT_EQ(TakeFrame(buffer, type, payload), Parse::Whole);
  EXPECT_EQ(type, kShell);
  EXPECT_TRUE(payload.empty());
  EXPECT_EQ(TakeFrame(buffer, type, payload), Parse::Incomplete);
  std::string huge = Frame(kKey, std::string(kMaxPayload + 1, 'x'));
  EXPECT_EQ(TakeFrame(huge, type, payload), Parse::Broken);

  VirtualScreen screen;
  screen.SetColour(14, 4);
  screen.SetCursor(24, 1);
  screen.Print(std::string("3 \xB0\x00", 4));  // code page 437 and a NUL cell pass unchanged
  screen.PutCell(1, 1, Cell{'*', 0x8F});
  screen.SetCursor(7, 33);
  screen.ShowCursor(false);
  VirtualScreen replica;
  ASSERT_TRUE(DecodeScreen(EncodeScreen(screen), replica));
  EXPECT_EQ(replica.RowText(24), screen.RowText(24));
  EXPECT_EQ(replica.ReadCell(24, 3), (Cell{0xB0, 0x4E}));
  EXPECT_EQ(replica.ReadCell(1, 1), (Cell{'*', 0x8F}));
  EXPECT_EQ(replica.CursorRow(), 7);
  EXPECT_EQ(replica.CursorCol(), 33);
  EXPECT_FALSE(replica.CursorVisible());
  EXPECT_FALSE(DecodeScreen("short", replica));
}

TEST_F(SocketConsoleTest, SocketIsTheNodesAndOwnerOnly) {
  struct stat status {};
  ASSERT_EQ(lstat(path.c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_FALSE(console->Present());
  EXPECT_GE(console->WaitDescriptor(), 0);
  EXPECT_FALSE(Readable(console->WaitDescriptor(), 0));
  console.reset();
  EXPECT_NE(lstat(path.c_str(), &status), 0) << "the socket goes with the console";
}

TEST_F(SocketConsoleTest, AttachedConsoleSeesTheScreenAndSendsKeys) {
  screen.SetCursor(24, 1);
  screen.Print("1 (38400) Jane Doe");
  Client client(path);
  char type = 0;
  std::string payload;
  Attach(client, type, payload);
  ASSERT_EQ(type, kScreen);
  VirtualScreen replica;
  ASSERT_TRUE(DecodeScreen(payload, replica));
  EXPECT_EQ(replica.RowText(24).substr(0, 18), "1 (38400) Jane Doe");
  EXPECT_TRUE(console->Present());

  console->Show(screen);
  EXPECT_TRUE(client.NothingWaiting()) << "an unchanged screen is not sent again";
  screen.Print("!");
  console->Show(screen);
  ASSERT_TRUE(client.NextFrame(type, payload));
  ASSERT_TRUE(DecodeScreen(payload, replica));
  EXPECT_EQ(replica.RowText(24).substr(0, 19), "1 (38400) Jane Doe!");

  client.Send(kKey, ScanKey(scan::F10));
  client.Send(kKey, "a");
  ASSERT_TRUE(Readable(console->WaitDescriptor(), kPatienceMs)) << "the wait must wake for a key";
  EXPECT_EQ(console->TakeKey(), ScanKey(scan::F10));
  EXPECT_TRUE(console->KeyWaiting());
  EXPECT_EQ(console->TakeKey(), "a");
  EXPECT_EQ(console->TakeKey(), "");
  EXPECT_FALSE(Readable(console->WaitDescriptor(), 0)) << "nothing left to wake a wait";

  console.reset();
  ASSERT_TRUE(client.NextFrame(type, payload));
  EXPECT_EQ(type, kEnded);
  EXPECT_EQ(payload, "The door has ended the call on node 3.");
  EXPECT_FALSE(client.NextFrame(type, payload)) << "and closes the connection";
}

// The local beep reaches the attached console (the beeps after the attach); and the
// door's last screen reaches it before the end, even when a frame was still on its way.
TEST_F(SocketConsoleTest, BeepsAndTheLastScreenReachTheConsole) {
  screen.Beep();  // before the attach: not the console's to hear
  Client client(path);
  char type = 0;
  std::string payload;
  Attach(client, type, payload);
  ASSERT_EQ(type, kScreen);
  screen.Beep();
  screen.Beep();
  console->Show(screen);  // beeps between two shows ring once, as on the sysop's terminal
  ASSERT_TRUE(client.NextFrame(type, payload));
  EXPECT_EQ(type, kBell);
  EXPECT_TRUE(client.NothingWaiting());
  screen.Beep();
  console->Show(screen);
  ASSERT_TRUE(client.NextFrame(type, payload));
  EXPECT_EQ(type, kBell);
  EXPECT_TRUE(client.NothingWaiting());

  // The client reads nothing for a while: screens pile up behind a full socket, and the
  // door's last screen comes while a frame is still on its way. Then the client reads again
  // and the door ends.
  for (int round = 0; round < 200; ++round) {
    screen.SetCursor(1, 1);
    screen.Print("round " + std::to_string(round) + " ");
    console->Show(screen);
  }
  screen.SetCursor(5, 1);
  screen.Print("Returning you to DOS");
  console->Show(screen);
  VirtualScreen replica;
  std::string ended;
  bool decoded = true;
  std::thread reader([&] {
    char frameType = 0;
    std::string framePayload;
    while (client.NextFrame(frameType, framePayload)) {
      if (frameType == kScreen) decoded = decoded && DecodeScreen(framePayload, replica);
      if (frameType == kEnded) ended = framePayload;
    }
  });
  console.reset();
  reader.join();
  EXPECT_TRUE(decoded);
  EXPECT_EQ(ended, "The door has ended the call on node 3.");
  EXPECT_EQ(replica.RowText(5).substr(0, 20), "Returning you to DOS") << "the last screen came first";
}

TEST_F(SocketConsoleTest, DetachLeavesTheConsoleReadyForTheNext) {
  char type = 0;
  std::string payload;
  {
    Client first(path);
    Attach(first, type, payload);
    Client second(path);
    ASSERT_TRUE(Readable(console->WaitDescriptor(), kPatienceMs));
    EXPECT_EQ(console->TakeKey(), "");
    ASSERT_TRUE(second.NextFrame(type, payload));
    EXPECT_EQ(type, kRefused);
    EXPECT_EQ(payload, "Another console is attached to node 3.");
    EXPECT_FALSE(second.NextFrame(type, payload)) << "the refused connection is closed";
    EXPECT_TRUE(console->Present()) << "the first console stays attached";
  }
  // The next console attaches before the door has looked at the detach: it is not refused.
  Client again(path);
  Attach(again, type, payload);
  EXPECT_EQ(type, kScreen) << "a new console gets the screen though it did not change";
  again.Close();
  ASSERT_TRUE(Readable(console->WaitDescriptor(), kPatienceMs)) << "a detach wakes the wait";
  EXPECT_EQ(console->TakeKey(), "");
  EXPECT_FALSE(console->Present());
  EXPECT_FALSE(Readable(console->WaitDescriptor(), 0));
}

TEST_F(SocketConsoleTest, ShellRunsOnTheAttachedConsole) {
  std::string reason;
  EXPECT_FALSE(RanShell(*console, reason));
  EXPECT_EQ(reason, "no console is attached to run a shell on");

  struct Case {
    const char* answer;  // the console's answer, nullptr: it detaches instead
    bool ran;
    const char* reason;
  };
  const Case cases[] = {
      {"1", true, ""},
      {"0this console does not run shells (--no-shell)", false, "this console does not run shells (--no-shell)"},
      {nullptr, false, "the console detached before the shell ended"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.answer ? test.answer : "detach");
    Client client(path);
    char type = 0;
    std::string payload;
    Attach(client, type, payload);
    std::thread answering([&] {
      char asked = 0;
      std::string ignored;
      if (!client.NextFrame(asked, ignored) || asked != kShell) return;
      if (test.answer) {
        client.Send(kShellDone, test.answer);
      } else {
        client.Close();
      }
    });
    reason.clear();
    EXPECT_EQ(RanShell(*console, reason), test.ran);
    answering.join();
    EXPECT_EQ(reason, test.reason);
    if (test.answer) {
      console->Show(screen);
      ASSERT_TRUE(client.NextFrame(type, payload));
      EXPECT_EQ(type, kScreen) << "the whole screen again after the shell";
    }
    client.Close();
    if (console->Present()) {
      ASSERT_TRUE(Readable(console->WaitDescriptor(), kPatienceMs));
    }
    console->TakeKey();
    EXPECT_FALSE(console->Present());
  }
}

TEST_F(SocketConsoleTest, OtherUsersAreRefusedByTheirCredentials) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user (uid 65534)";
  // Open the directory and the socket wide, so that only the credential check stands.
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  int answer[2];
  ASSERT_EQ(pipe(answer), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(answer[0]);
    std::string got = "no connection";
    if (setgid(65534) == 0 && setuid(65534) == 0) {
      Client stranger(path);
      char type = 0;
      std::string payload;
      if (stranger.connection >= 0 && stranger.NextFrame(type, payload)) got = std::string(1, type) + payload;
    }
    ssize_t ignored = write(answer[1], got.data(), got.size());
    (void)ignored;
    _exit(0);
  }
  close(answer[1]);
  ASSERT_TRUE(Readable(console->WaitDescriptor(), kPatienceMs));
  EXPECT_EQ(console->TakeKey(), "");
  EXPECT_FALSE(console->Present());
  std::string got;
  char block[256];
  for (ssize_t n; (n = read(answer[0], block, sizeof block)) > 0;) got.append(block, static_cast<size_t>(n));
  close(answer[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(got, std::string(1, kRefused) + "Only the door's own user and root may attach to this console.");
}

TEST(SocketConsoleSetUp, RefusesUnsafePlacesAndClearsDeadSockets) {
  ScratchDirectory scratch;
  const std::string path = scratch.path() + "/testdoor-node4.sock";
  std::string whyNot;

  {
    std::ofstream(path) << "a file of someone's";
    EXPECT_EQ(Listen(scratch.path(), 4, whyNot), nullptr);
    EXPECT_NE(whyNot.find("is in use"), std::string::npos) << whyNot;
    std::ifstream kept(path);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "a file of someone's") << "a file that is no socket is never removed";
    unlink(path.c_str());
  }
  {
    auto live = Listen(scratch.path(), 4, whyNot);
    ASSERT_NE(live, nullptr) << whyNot;
    EXPECT_EQ(Listen(scratch.path(), 4, whyNot), nullptr) << "a running door keeps its node";
    EXPECT_NE(whyNot.find("is in use"), std::string::npos) << whyNot;
  }
  {
    // A socket that a door left behind when it was killed: nobody listens, so it is replaced.
    const int dead = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(dead);
    auto console = Listen(scratch.path(), 4, whyNot);
    EXPECT_NE(console, nullptr) << whyNot;
  }

  const std::string open = scratch.path() + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  EXPECT_EQ(Listen(open, 1, whyNot), nullptr);
  EXPECT_NE(whyNot.find("writable by others"), std::string::npos) << whyNot;
  // Sticky or not, others may create names there: they could squat the node's socket.
  for (const mode_t mode : {01777, 01773, 0770}) {
    ASSERT_EQ(chmod(open.c_str(), mode), 0);
    EXPECT_EQ(Listen(open, 1, whyNot), nullptr) << std::oct << mode;
    EXPECT_NE(whyNot.find("writable by others"), std::string::npos) << whyNot;
  }
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  EXPECT_NE(Listen(open, 1, whyNot), nullptr) << whyNot;
  EXPECT_EQ(Listen(scratch.path() + "/missing", 1, whyNot), nullptr);
}

TEST(SocketConsoleSetUp, OnlyAPlatformWithoutTerminalGetsOne) {
  ScratchDirectory scratch;
  setenv("TESTDOOR_CONSOLE_DIR", scratch.path().c_str(), 1);
  testing::FakePlatform platform;
  AttachSocketConsoleIfNeeded(platform, 2);
  EXPECT_EQ(&platform.console(), &platform.keyboard()) << "a sysop's terminal stays";

  platform.keyboard().present = false;
  AttachSocketConsoleIfNeeded(platform, 2);
  EXPECT_GE(platform.console().WaitDescriptor(), 0);
  EXPECT_TRUE(scratch.Exists("testdoor-node2.sock"));
  SysopConsole* attachable = &platform.console();
  AttachSocketConsoleIfNeeded(platform, 2);
  EXPECT_EQ(&platform.console(), attachable) << "once is enough";
  EXPECT_TRUE(platform.toldSysop.empty());
  unsetenv("TESTDOOR_CONSOLE_DIR");
}

// A directory where others may create names gets no socket, and the sysop is told why.
TEST(SocketConsoleSetUp, ASharedDirectoryIsRefusedAndTheSysopIsTold) {
  ScratchDirectory scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 01777), 0);
  setenv("TESTDOOR_CONSOLE_DIR", scratch.path().c_str(), 1);
  testing::FakePlatform platform;
  platform.keyboard().present = false;
  AttachSocketConsoleIfNeeded(platform, 3);
  EXPECT_EQ(&platform.console(), &platform.keyboard());
  EXPECT_FALSE(scratch.Exists("testdoor-node3.sock"));
  ASSERT_EQ(platform.toldSysop.size(), 1u);
  EXPECT_NE(platform.toldSysop[0].find("node 3"), std::string::npos) << platform.toldSysop[0];
  EXPECT_NE(platform.toldSysop[0].find("writable by others"), std::string::npos);
  ASSERT_EQ(chmod(scratch.path().c_str(), 0700), 0);
  unsetenv("TESTDOOR_CONSOLE_DIR");
}

}  // namespace
}  // namespace lintelkit

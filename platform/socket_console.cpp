// The door's side of the attachable console: the node's Unix socket, the one attached client,
// the screen frames it is sent, the keys it sends, and the shells it runs for the door.
#include "platform/socket_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

#include "platform/owned_fd.h"
#include "platform/poll_wait.h"

namespace lintelkit {


namespace {

using namespace console_wire;

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// The directory may hold the socket when nobody but its owner (the door's user or root) can
// put or replace files in it; a sticky directory such as /tmp lets nobody touch our socket.
Outcome DirectoryIsSafe(const std::string& directory) {
  struct stat status {};
  if (stat(directory.c_str(), &status) != 0) {
    return Outcome::Refused(ErrnoText("console directory " + directory));
  }
  if (!S_ISDIR(status.st_mode)) {
    return Outcome::Refused("console directory " + directory + " is no directory");
  }
  if (status.st_uid != geteuid() && status.st_uid != 0) {
    return Outcome::Refused("console directory " + directory + " belongs to another user");
  }
  // Others who may create names here could put their own socket in the node's place (a
  // sticky directory such as /tmp only stops them removing ours) and collect the sysop's keys.
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Outcome::Refused("console directory " + directory + " is writable by others" +
                            ((status.st_mode & S_ISVTX) != 0 ? " (sticky or not)" : "") + "; set " +
                            ProgramVariable("CONSOLE_DIR") + " to a directory of the door's own");
  }
  return Outcome::Done();
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* here = getcwd(nullptr, 0);
  if (!here) return path;
  std::string absolute = here;
  std::free(here);
  if (absolute.back() != '/') absolute += '/';
  return absolute + path;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A socket file left by a door that did not end cleanly: nobody listens on it any more.
bool IsStaleSocket(const sockaddr_un& address) {
  const OwnedFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!probe) return false;
  return connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
         errno == ECONNREFUSED;
}

// Sends a short frame to a connection that is then closed; a full buffer drops it.
void SendAndClose(OwnedFd connection, char type, std::string_view text) {
  const std::string frame = Frame(type, text);
  ssize_t ignored = send(connection.Get(), frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)ignored;
}

class SocketConsole final : public SysopConsole {
 public:
  SocketConsole(OwnedFd listening, OwnedFd events, std::string path, struct stat made, int node)
      : listening_(std::move(listening)), events_(std::move(events)), path_(std::move(path)), made_(made),
        node_(node) {}

  ~SocketConsole() override {
    if (client_.Valid()) {
      // The last screen first (the goodbye, the error banner), then the end.
      if (!owedScreen_.empty()) outbox_ += Frame(kScreen, owedScreen_);
      outbox_ += Frame(kEnded, "The door has ended the call on node " + std::to_string(node_) + ".");
      Flush();
      // A client that is slow to read gets a second more for the last frames.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      while (client_.Valid() && !outbox_.empty() && WaitForRoom(client_.Get(), until)) Flush();
      client_.Reset();
    }
    // Remove the socket only while it is still the one this console made.
    struct stat now {};
    if (lstat(path_.c_str(), &now) == 0 && now.st_dev == made_.st_dev && now.st_ino == made_.st_ino) {
      unlink(path_.c_str());
    }
  }

  bool Present() const override { return client_.Valid(); }
  int WaitDescriptor() const override { return events_.Get(); }
  bool KeyWaiting() const override { return !keys_.empty(); }

  void Show(const VirtualScreen& screen) override {
    Service();
    if (!client_.Valid()) return;
    if (!bellsKnown_) {
      bellsSent_ = screen.Bells();  // a console that attaches hears only the beeps from then on
      bellsKnown_ = true;
    }
    if (screen.Bells() > bellsSent_) {
      outbox_ += Frame(kBell, "");
      bellsSent_ = screen.Bells();
    }
    if (!screenOwed_ && screen.Version() == sentVersion_) {
      Flush();
      return;
    }
    if (!outbox_.empty()) {
      // A frame still on its way: the next screen waits, but the latest one is kept for the
      // end, so that the console draws the door's last screen before the call has ended.
      if (screen.Version() != owedVersion_) {
        owedScreen_ = EncodeScreen(screen);
        owedVersion_ = screen.Version();
      }
      Flush();
      return;
    }
    outbox_ = Frame(kScreen, EncodeScreen(screen));
    sentVersion_ = screen.Version();
    owedScreen_.clear();
    owedVersion_ = sentVersion_;
    screenOwed_ = false;
    Flush();
  }

  std::string TakeKey() override {
    if (keys_.empty()) Service();
    if (keys_.empty()) return "";
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
  }

  Outcome RunShell() override;

 private:
  // Takes what has arrived: the client's frames (a detach first, so that a console that
  // attaches right after it is not refused), new connections, room to send.
  void Service() {
    Read();
    Accept();
    Flush();
  }

  void Accept() {
    for (;;) {
      OwnedFd connection(accept4(listening_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!connection) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // EAGAIN: nobody else is waiting
      }
      ucred peer {};
      socklen_t size = sizeof peer;
      if (getsockopt(connection.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
          (peer.uid != geteuid() && peer.uid != 0)) {
        SendAndClose(std::move(connection), kRefused, "Only the door's own user and root may attach to this console.");
        continue;
      }
      if (client_.Valid()) {
        SendAndClose(std::move(connection), kRefused,
                     "Another console is attached to node " + std::to_string(node_) + ".");
        continue;
      }
      epoll_event interest{};
      interest.events = EPOLLIN;
      interest.data.fd = connection.Get();
      if (epoll_ctl(events_.Get(), EPOLL_CTL_ADD, connection.Get(), &interest) != 0) continue;
      client_ = std::move(connection);
      wantsWrite_ = false;
      screenOwed_ = true;
      bellsKnown_ = false;
      outbox_ = Frame(kVersion, kProtocolVersion);  // the first frame a console gets
    }
  }

  void Read() {
    while (client_.Valid()) {
      char block[1024];
      const ssize_t got = recv(client_.Get(), block, sizeof block, MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (got <= 0) {
        Detach();  // the console detached (or broke): the call goes on without it
        return;
      }
      inbox_.append(block, static_cast<size_t>(got));
    }
    char type = 0;
    std::string payload;
    for (;;) {
      const Parse parse = TakeFrame(inbox_, type, payload);
      if (parse == Parse::Incomplete) break;
      if (parse == Parse::Broken) {
        Detach();
        return;
      }
      if (type == kKey && !payload.empty()) keys_.push_back(payload);
      if (type == kShellDone) shellAnswer_ = payload;
    }
  }

  // Sends what the outbox holds as far as the client takes it without waiting.
  void Flush() {
    while (client_.Valid() && !outbox_.empty()) {
      const ssize_t sent = send(client_.Get(), outbox_.data(), outbox_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (sent < 0) {
        Detach();
        return;
      }
      outbox_.erase(0, static_cast<size_t>(sent));
    }
    // While bytes wait, the wait descriptor also wakes when the client has room for them.
    const bool wantsWrite = client_.Valid() && !outbox_.empty();
    if (client_.Valid() && wantsWrite != wantsWrite_) {
      epoll_event interest{};
      interest.events = EPOLLIN | (wantsWrite ? EPOLLOUT : 0u);
      interest.data.fd = client_.Get();
      epoll_ctl(events_.Get(), EPOLL_CTL_MOD, client_.Get(), &interest);
      wantsWrite_ = wantsWrite;
    }
  }

  void Detach() {
    if (!client_.Valid()) return;
    epoll_ctl(events_.Get(), EPOLL_CTL_DEL, client_.Get(), nullptr);
    client_.Reset();
    inbox_.clear();
    outbox_.clear();
    wantsWrite_ = false;
  }

  OwnedFd listening_;         // the node's listening socket
  OwnedFd events_;            // epoll set of the listening socket and the client: the wait descriptor
  std::string path_;          // the socket's absolute path, removed at the end
  struct stat made_;          // the socket file as made, so that only it is removed
  int node_;                  // the node number, for the texts
  OwnedFd client_;            // the attached console's connection, when one is attached
  std::string inbox_;         // bytes from the client not yet a whole frame
  std::string outbox_;        // bytes for the client not yet sent
  bool wantsWrite_ = false;   // the epoll set waits for room to send as well
  bool screenOwed_ = false;   // a newly attached client gets the screen whatever its version
  bool bellsKnown_ = false;   // bellsSent_ holds the screen's beeps as the client attached
  int bellsSent_ = 0;         // the screen's local beeps told to the client so far
  std::string owedScreen_;    // the latest screen not yet sent (a frame was on its way)
  uint64_t owedVersion_ = 0;  // its version
  uint64_t sentVersion_ = 0;  // the screen version last sent
  std::deque<std::string> keys_;            // keys received and not yet taken
  std::optional<std::string> shellAnswer_;  // the client's word on the shell it was asked to run
};

// The shell runs on the attached console's terminal: the door asks and waits for the answer.
// The caller is told to wait meanwhile, so nothing else is served.
Outcome SocketConsole::RunShell() {
  Service();
  if (!client_.Valid()) {
    return Outcome::Refused("no console is attached to run a shell on");
  }
  shellAnswer_.reset();
  outbox_ += Frame(kShell, "");
  while (client_.Valid() && !shellAnswer_) {
    PollWait wait;
    wait.Watch(client_.Get(), static_cast<short>(POLLIN | (outbox_.empty() ? 0 : POLLOUT))).UntilReady();
    if (wait.Failed()) break;
    Read();
    Flush();
  }
  screenOwed_ = true;  // the console comes back from the shell and needs the whole screen
  if (!shellAnswer_) {
    return Outcome::Refused(!client_.Valid() ? std::string("the console detached before the shell ended")
                                             : ErrnoText("waiting for the console"));
  }
  const std::string answer = *shellAnswer_;
  shellAnswer_.reset();
  if (!answer.empty() && answer[0] == '1') return Outcome::Done();
  return Outcome::Refused(answer.size() > 1 ? answer.substr(1) : "the console did not run a shell");
}

}  // namespace


Made<std::unique_ptr<SysopConsole>> MakeSocketConsole(const std::string& directory, int node) {
  if (Outcome safe = DirectoryIsSafe(directory); !safe) return safe;
  const std::string path = AbsolutePath(ConsoleSocketPath(directory, node));
  sockaddr_un address{};
  if (!FillAddress(path, address)) return Outcome::Refused("console socket path too long: " + path);

  struct stat existing {};
  if (lstat(path.c_str(), &existing) == 0) {
    // Only a dead socket of our own is cleared away; a live one belongs to a running door.
    if (!S_ISSOCK(existing.st_mode) || existing.st_uid != geteuid() || !IsStaleSocket(address)) {
      return Outcome::Refused("console socket " + path + " is in use");
    }
    unlink(path.c_str());
  }

  OwnedFd listening(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listening) return Outcome::Refused(ErrnoText("console socket"));
  // The socket file is born with owner-only access: nobody can connect between bind and chmod.
  const mode_t oldMask = umask(0177);
  const int bound = bind(listening.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bindError = errno;
  umask(oldMask);
  struct stat made {};
  if (bound != 0) {
    errno = bindError;
    return Outcome::Refused(ErrnoText("console socket " + path));
  }
  if (chmod(path.c_str(), 0600) != 0 || lstat(path.c_str(), &made) != 0 || listen(listening.Get(), 4) != 0) {
    Outcome refused = Outcome::Refused(ErrnoText("console socket " + path));
    unlink(path.c_str());
    return refused;
  }
  OwnedFd events(epoll_create1(EPOLL_CLOEXEC));
  epoll_event interest{};
  interest.events = EPOLLIN;
  interest.data.fd = listening.Get();
  if (!events || epoll_ctl(events.Get(), EPOLL_CTL_ADD, listening.Get(), &interest) != 0) {
    Outcome refused = Outcome::Refused(ErrnoText("console events"));
    unlink(path.c_str());
    return refused;
  }
  return std::unique_ptr<SysopConsole>(
      std::make_unique<SocketConsole>(std::move(listening), std::move(events), path, made, node));
}

void AttachSocketConsoleIfNeeded(Platform& platform, int node) {
  SysopConsole& current = platform.console();
  if (current.Present() || current.WaitDescriptor() >= 0) return;  // a terminal, or already attachable
  if (auto console = MakeSocketConsole(ConsoleSocketDirectory(), node)) {
    platform.SetConsole(console.Take());
  } else {
    platform.TellSysop("no attachable console for node " + std::to_string(node) + ": " + console.whyNot());
  }
}

}  // namespace lintelkit

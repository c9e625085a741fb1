// trivolant-console: attaches a terminal to a running door's node, shows its local screen and
// status line live and sends the sysop's keys; Ctrl-] detaches and leaves the call running.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/console_protocol.h"
#include "platform/owned_fd.h"
#include "platform/program_options.h"
#include "platform/virtual_screen.h"
#include "programs/trivolant_names.h"

namespace {

using namespace lintelkit::console_wire;

// Exit codes.
constexpr int kDone = 0;          // detached, or the door ended the call
constexpr int kNotAttached = 1;   // no door listens there, or it refused the attach
constexpr int kUsage = 2;         // wrong arguments
constexpr int kNoTerminal = 3;    // the client has no terminal to show the screen on

constexpr const char* kUsageText =
    "Usage: trivolant-console [--no-shell] [--door NAME] NODE | SOCKET\n"
    "       trivolant-console --help | --version\n"
    "\n"
    "Attaches this terminal to the door running on node NODE (its socket\n"
    "trivolant-nodeNODE.sock in $TRIVOLANT_CONSOLE_DIR, by default the current\n"
    "directory) or to the socket at the path SOCKET. --door NAME attaches to another\n"
    "door on the Lintelkit kit instead: its socket NAME-nodeNODE.sock in the\n"
    "directory that NAME_CONSOLE_DIR names, NAME upper-cased with - and . as _\n"
    "(--door lucky-number reads LUCKY_NUMBER_CONSOLE_DIR). The door's local screen\n"
    "and status line are shown live and the keys go to the door as the sysop's\n"
    "keys (F10 chat, F8 drop the caller, Home help, ...). F5 runs $SHELL (or\n"
    "/bin/sh) on this terminal unless --no-shell is given.\n"
    "\n"
    "Ctrl-] detaches; the call goes on.\n"
    "\n"
    "Exit codes: 0 detached or the call ended, 1 not attached (no door listening,\n"
    "or the door refused), 2 wrong arguments, 3 no terminal.\n";

// Set by SIGHUP and SIGTERM, so that the terminal is given back before the client ends.
volatile std::sig_atomic_t& StopRequested() {
  static volatile std::sig_atomic_t requested = 0;
  return requested;
}

void OnStopSignal(int) { StopRequested() = 1; }

struct Options {
  std::string door;        // the socket name --door gave; empty: Trivolant's
  std::string socketPath;  // the door's socket
  std::string label;       // what the messages call it: "node 3" or the path
  bool shellAllowed = true;  // F5 may run a shell on this terminal
};

// The client's state while attached.
struct Attachment {
  int connection = -1;           // the socket to the door
  std::string inbox;             // bytes from the door not yet a whole frame
  lintelkit::VirtualScreen replica;  // the door's local screen as last sent
  std::string farewell;          // what the door said when it ended or refused
  bool refused = false;          // the door refused the attach
};

// A door's socket name as --door takes it: letters, digits, "-", "_" and ".", not starting with
// a "." or "-" (it becomes a file name and part of an environment variable's name).
bool IsDoorName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name[0] == '.' || name[0] == '-') return false;
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

// The names of the door --door names: its sockets are NAME-node<N>.sock, its variables
// <NAME upper-cased, "-" and "." as "_">_CONSOLE_DIR and the like.
lintelkit::ProgramNames DoorNames(const std::string& name) {
  lintelkit::ProgramNames names;
  names.socketName = name;
  names.environmentPrefix.clear();
  for (const char c : name) {
    names.environmentPrefix += c == '-' || c == '.' ? '_' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return names;
}

bool IsNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool SendAll(int connection, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t sent = send(connection, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    at += static_cast<size_t>(sent);
  }
  return true;
}

// Whether uid owns the socket at path and the directory that holds it, and nobody but that
// user (and root) can put a name in that directory.
bool OwnsSocketAndDirectory(const std::string& path, uid_t uid) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat socketStatus {}, directoryStatus {};
  if (lstat(path.c_str(), &socketStatus) != 0 || stat(directory.c_str(), &directoryStatus) != 0) return false;
  const bool othersMayWrite = (directoryStatus.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return S_ISSOCK(socketStatus.st_mode) && socketStatus.st_uid == uid && directoryStatus.st_uid == uid &&
         !othersMayWrite;
}

lintelkit::OwnedFd Connect(const std::string& path, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    error = "socket path too long: " + path;
    return {};
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  lintelkit::OwnedFd connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection) {
    error = std::string("socket: ") + std::strerror(errno);
    return {};
  }
  if (connect(connection.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int failure = errno;
    if (failure == ENOENT || failure == ECONNREFUSED) {
      error = "no door is listening on " + path;
    } else if (failure == EACCES || failure == EPERM) {
      error = "not permitted to attach to " + path + " (only the door's own user and root may)";
    } else {
      error = path + ": " + std::strerror(failure);
    }
    return {};
  }
  // Only a door of this user (or root's) may see the sysop's keys: whoever could create a
  // name in the socket's directory could be listening in the door's place. Root may also
  // attach to the door of the user who owns both the socket and its directory (the board's
  // user, whose door it is): nobody else can have put a listener there.
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(connection.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
    error = path + ": cannot tell who listens there: " + std::strerror(errno);
    return {};
  }
  if (peer.uid != getuid() && peer.uid != 0 && !(getuid() == 0 && OwnsSocketAndDirectory(path, peer.uid))) {
    error = "the process listening on " + path + " runs as user " + std::to_string(peer.uid) +
            ", neither you nor root: not attaching";
    return {};
  }
  return connection;
}

// Reads what the door sent; false when the connection has ended.
bool Receive(Attachment& attachment) {
  char block[8192];
  ssize_t got;
  do got = recv(attachment.connection, block, sizeof block, 0);
  while (got < 0 && errno == EINTR && !StopRequested());
  if (got <= 0) return false;
  attachment.inbox.append(block, static_cast<size_t>(got));
  return true;
}

// What one frame asks of the client.
enum class Step { Go, Shell, End };

Step Apply(Attachment& attachment, char type, const std::string& payload) {
  switch (type) {
    case kScreen:
      DecodeScreen(payload, attachment.replica);
      return Step::Go;
    case kShell:
      return Step::Shell;
    case kBell:
      attachment.replica.Beep();  // rung by the terminal at the next Show
      return Step::Go;
    case kVersion:
      if (payload != kProtocolVersion) {
        attachment.refused = true;
        attachment.farewell = "the door speaks console protocol " + payload + ", this console " +
                              std::string(kProtocolVersion) + ": use the console of the door's own release";
        return Step::End;
      }
      return Step::Go;
    case kRefused:
      attachment.refused = true;
      attachment.farewell = payload;
      return Step::End;
    case kEnded:
      attachment.farewell = payload;
      return Step::End;
    default:
      return Step::Go;  // a frame of a later door: not for this client
  }
}

// Waits for the door's first frame, before the terminal is taken: a refusal is then told
// on the plain terminal.
bool AwaitFirstFrame(Attachment& attachment) {
  char type = 0;
  std::string payload;
  for (;;) {
    const Parse parse = TakeFrame(attachment.inbox, type, payload);
    if (parse == Parse::Broken) return false;
    if (parse == Parse::Whole) return Apply(attachment, type, payload) != Step::End;
    if (StopRequested() || !Receive(attachment)) return false;
  }
}

std::string RunShellFor(lintelkit::SysopConsole& terminal, const Options& options) {
  if (!options.shellAllowed) return "0this console does not run shells (--no-shell)";
  const lintelkit::Outcome shell = terminal.RunShell();
  return shell ? "1" : "0" + shell.whyNot();
}

// The attached loop: the door's screens in, the keys out, until a detach or the end.
int Attached(Attachment& attachment, lintelkit::SysopConsole& terminal, const Options& options,
             bool& detached) {
  char type = 0;
  std::string payload;
  for (bool first = true;; first = false) {
    terminal.Show(attachment.replica);
    if (StopRequested()) {
      detached = true;
      return kDone;
    }
    // The first time round, what came with the door's first frame is applied at once.
    if (!first && !terminal.KeyWaiting()) {
      pollfd sources[2] = {{attachment.connection, POLLIN, 0}, {terminal.WaitDescriptor(), POLLIN, 0}};
      const nfds_t count = sources[1].fd >= 0 ? 2 : 1;
      if (poll(sources, count, -1) < 0 && errno != EINTR) return kDone;
      if (sources[0].revents != 0 && !Receive(attachment)) return kDone;
    }
    for (;;) {
      const Parse parse = TakeFrame(attachment.inbox, type, payload);
      if (parse == Parse::Incomplete) break;
      if (parse == Parse::Broken) return kDone;
      const Step step = Apply(attachment, type, payload);
      if (step == Step::End) {
        terminal.Show(attachment.replica);  // the door's last screen, before the end is told
        return attachment.refused ? kNotAttached : kDone;
      }
      if (step == Step::Shell && !SendAll(attachment.connection, Frame(kShellDone, RunShellFor(terminal, options)))) {
        return kDone;
      }
    }
    for (std::string key = terminal.TakeKey(); !key.empty(); key = terminal.TakeKey()) {
      if (key.size() == 1 && key[0] == kDetachKey) {
        detached = true;
        return kDone;
      }
      if (!SendAll(attachment.connection, Frame(kKey, key))) return kDone;
    }
    if (!terminal.Present()) {
      detached = true;  // the terminal itself has gone
      return kDone;
    }
  }
}

bool ParseArguments(int argc, char** argv, Options& options, int& exitCode) {
  std::string target;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsageText, stdout);
      exitCode = kDone;
      return false;
    }
    if (argument == "--version") {
      std::fputs(lintelkit::VersionText({.name = "trivolant-console", .version = trivolant::kVersion,
                                         .licence = trivolant::kLicence})
                     .c_str(),
                 stdout);
      exitCode = kDone;
      return false;
    }
    if (argument == "--no-shell") {
      options.shellAllowed = false;
    } else if (argument == "--door") {
      if (i + 1 >= argc || !IsDoorName(argv[i + 1])) {
        std::fprintf(stderr, "trivolant-console: --door needs a door's socket name (letters, digits, - _ .)\n\n%s",
                     kUsageText);
        exitCode = kUsage;
        return false;
      }
      options.door = argv[++i];
    } else if (argument.size() > 1 && argument[0] == '-') {
      std::fprintf(stderr, "trivolant-console: unknown option %s\n\n%s", argv[i], kUsageText);
      exitCode = kUsage;
      return false;
    } else if (target.empty()) {
      target = argument;
    } else {
      std::fprintf(stderr, "trivolant-console: one node or socket only\n\n%s", kUsageText);
      exitCode = kUsage;
      return false;
    }
  }
  if (target.empty()) {
    std::fputs(kUsageText, stderr);
    exitCode = kUsage;
    return false;
  }
  if (!options.door.empty()) lintelkit::SetProgramNames(DoorNames(options.door));
  if (IsNumber(target)) {
    const int node = std::stoi(target);
    options.socketPath = lintelkit::ConsoleSocketPath(lintelkit::ConsoleSocketDirectory(), node);
    options.label = (options.door.empty() ? "" : options.door + " ") + "node " + std::to_string(node);
  } else {
    options.socketPath = target;
    options.label = target;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  lintelkit::SetProgramNames(trivolant::ProgramNames());
  Options options;
  int exitCode = kDone;
  if (!ParseArguments(argc, argv, options, exitCode)) return exitCode;

  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGHUP, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  Attachment attachment;
  std::string error;
  const lintelkit::OwnedFd connection = Connect(options.socketPath, error);
  attachment.connection = connection.Get();
  if (!connection) {
    std::fprintf(stderr, "trivolant-console: %s\n", error.c_str());
    return kNotAttached;
  }
  std::fprintf(stderr, "Attaching to %s ...\n", options.label.c_str());
  if (!AwaitFirstFrame(attachment)) {
    if (!attachment.farewell.empty()) {
      std::fprintf(stderr, "trivolant-console: %s\n", attachment.farewell.c_str());
      return attachment.refused ? kNotAttached : kDone;
    }
    std::fprintf(stderr, "trivolant-console: the door closed the connection\n");
    return kNotAttached;
  }

  std::unique_ptr<lintelkit::SysopConsole> terminal = lintelkit::MakeTerminalConsole();
  if (!terminal) {
    std::fprintf(stderr, "trivolant-console: standard input and output must be a terminal\n");
    return kNoTerminal;
  }
  bool detached = false;
  exitCode = Attached(attachment, *terminal, options, detached);
  terminal.reset();  // the terminal is the user's again

  if (detached) {
    std::printf("Detached from %s; the call goes on.\n", options.label.c_str());
  } else if (!attachment.farewell.empty()) {
    std::printf("%s\n", attachment.farewell.c_str());
  } else {
    std::printf("The door on %s closed the connection.\n", options.label.c_str());
  }
  return exitCode;
}

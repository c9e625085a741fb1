// Attaching files for the mailer: the flow file under the node's busy flag.
#include "tools/trivolant-league/outbound_attach.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/errors.h"
#include "platform/file_replace.h"
#include "platform/owned_fd.h"
#include "platform/poll_wait.h"
#include "tools/trivolant-league/league_error.h"

namespace league {

void MakeDirectories(const std::string& path) {
  std::string built;
  size_t at = 0;
  while (at != std::string::npos) {
    const size_t next = path.find('/', at + 1);
    built = path.substr(0, next);
    at = next;
    if (built.empty()) continue;
    if (mkdir(built.c_str(), 0777) != 0 && errno != EEXIST)
      throw LeagueFailure(built, std::string("cannot make the directory: ") + std::strerror(errno), errno);
  }
}

namespace {

// The node's busy flag, held while the flow file changes: created only when there is none, so
// that a mailer in a session with the node (which holds the flag itself) finishes first.
class BusyFlag {
 public:
  BusyFlag(const std::string& path, int waitSeconds) : path_(path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    const size_t slash = path.find_last_of('/');
    const std::string directory = path.substr(0, slash);
    lintelkit::OwnedFd watch;
    for (;;) {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        const std::string pid = std::to_string(getpid()) + "\n";
        (void)!write(fd, pid.data(), pid.size());
        close(fd);
        return;
      }
      if (errno != EEXIST) throw LeagueFailure(path, std::string("cannot make the busy flag: ") + std::strerror(errno), errno);
      // Someone holds the flag: wait until a name in the directory goes, up to the deadline.
      if (!watch.Valid()) {
        watch = lintelkit::OwnedFd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
        if (!watch.Valid() || inotify_add_watch(watch.Get(), directory.c_str(), IN_DELETE | IN_MOVED_FROM) < 0)
          throw LeagueFailure(directory, std::string("cannot watch the outbound: ") + std::strerror(errno), errno);
        continue;  // the flag may have gone before the watch began
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        throw LeagueFailure(path, "the node is busy (the mailer is in a session with it, or a stale busy flag is left); "
                                  "nothing attached, try again later", EBUSY);
      pollfd ready{watch.Get(), POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) > 0) {
        char events[4096];
        while (read(watch.Get(), events, sizeof events) > 0) {
        }
      }
    }
  }
  ~BusyFlag() { unlink(path_.c_str()); }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

 private:
  std::string path_;
};

// The file a flow file's line names: behind the mailer's mark ("^" delete, "#" truncate, "~"
// skip, "@" the sent line kept) if any.
std::string NamedFile(const std::string& line) {
  if (!line.empty() && (line[0] == '^' || line[0] == '#' || line[0] == '~' || line[0] == '-' || line[0] == '@'))
    return line.substr(1);
  return line;
}

}  // namespace

std::string AttachFile(const AttachOptions& options, const FtnAddress& address, const std::string& file,
                       const std::string& supersede) {
  if (file.empty() || file[0] != '/' || file.find('\n') != std::string::npos || file.find('\r') != std::string::npos)
    throw LeagueFailure(file, "an attached file must be named by an absolute path of one line");
  const OutboundNames names = OutboundFor(options.outbound, options.defaultZone, address);
  MakeDirectories(names.directory);
  BusyFlag busy(names.BusyFlag(), options.busyWaitSeconds);

  const std::string flow = names.FlowFile(options.flavour);
  std::vector<std::string> kept, superseded;
  {
    std::ifstream in(flow, std::ios::binary);
    if (!in && access(flow.c_str(), F_OK) == 0)
      throw LeagueFailure(flow, std::string("cannot read the flow file: ") + std::strerror(errno), errno);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      const std::string named = NamedFile(line);
      if (!supersede.empty() && named.compare(0, supersede.size(), supersede) == 0 && line[0] != '~') {
        superseded.push_back(named);
        continue;
      }
      kept.push_back(line);
    }
  }
  std::string bytes;
  for (const std::string& line : kept) bytes += line + "\n";
  bytes += "^" + file + "\n";
  try {
    lintelkit::ReplaceFile(flow, bytes, {.sync = true, .temporarySuffix = ""});
  } catch (const lintelkit::RuntimeError& error) {
    throw LeagueFailure(flow, std::string("cannot write the flow file: ") + error.what(), errno);
  }
  for (const std::string& old : superseded)
    if (old != file) unlink(old.c_str());
  return flow;
}

}  // namespace league

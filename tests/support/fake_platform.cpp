// The tests' platform: scripted caller and keyboard on a fake clock.
#include "tests/support/fake_platform.h"

#include "platform/dos_path.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ansi_interpreter.h"

namespace lintelkit::testing {

namespace {
// The tests run as a door of their own names (TESTDOOR_COM1, testdoor-node2.sock, ...).
const bool kTestDoorNames = [] {
  // Runs as static data is initialised, with no call from a test.
  ProgramNames names;
  names.environmentPrefix = "TESTDOOR";
  names.socketName = "testdoor";
  SetProgramNames(names);
  return true;
}();
}  // namespace

// Nothing moves bytes in the background: the link's methods call this first, so the line catches
// up with the clock just when it is looked at. The queue is in time order, so the loop stops at
// the first arrival still to come; at clock 20, arrivals for 10 and 20 move and one for 30 stays.
void FakeLink::Arrive() {
  const int64_t now = clock_.SteadyMs();
  while (!line_->incoming.empty() && line_->incoming.front().atMs <= now) {
    line_->received += line_->incoming.front().bytes;
    line_->incoming.pop_front();
  }
  // A negative time means no drop, while 0 is a real one. Nothing here raises the carrier again.
  if (line_->carrierDropAtMs >= 0 && now >= line_->carrierDropAtMs) line_->carrier = false;
}

int FakeLink::Open(const LinkOpenRequest&) {
  ++line_->opens;
  line_->restored = false;
  return line_->openAnswer;
}
void FakeLink::Close() {
  ++line_->closes;
  line_->restored = true;
}
// Counts as a close too, but leaves restored as it was, which is how a test tells it from Close.
void FakeLink::Suspend() {
  ++line_->closes;
  ++line_->suspends;
}
void FakeLink::Send(std::string_view bytes) {
  // Catching up first means a drop due at this very moment already loses the bytes.
  Arrive();
  if (line_->carrier) line_->sent.append(bytes);
  if (line_->carrier && !bytes.empty()) ++line_->sends;
}
bool FakeLink::ByteWaiting() {
  Arrive();
  return !line_->received.empty();
}
uint8_t FakeLink::TakeByte() {
  Arrive();
  // An empty line also answers 0, the same as a received zero byte, so ask ByteWaiting first.
  if (line_->received.empty()) return 0;
  const uint8_t byte = static_cast<uint8_t>(line_->received.front());
  line_->received.erase(0, 1);
  return byte;
}
void FakeLink::FlushReceive() {
  // Bytes already due are discarded with the rest; later arrivals stay scheduled.
  Arrive();
  line_->received.clear();
}
bool FakeLink::CarrierPresent() {
  Arrive();
  return line_->carrier;
}

std::string FakeConsole::TakeKey() {
  // An empty string means no key is due yet.
  if (keys.empty() || keys.front().atMs > clock_.SteadyMs()) return "";
  std::string key = keys.front().key;
  keys.pop_front();
  return key;
}

Outcome FakeConsole::RunShell() {
  ++shellRuns;
  return shellWorks ? Outcome::Done() : Outcome::Refused("no shell on this console");
}

FakePlatform::FakePlatform(std::string commandTail) {
  clock_ = &fakeClock_;
  auto keyboard = std::make_unique<FakeConsole>(fakeClock_);
  // The plain pointer is taken before ownership moves to console_, and is valid while console_
  // holds this console.
  keyboard_ = keyboard.get();
  console_ = std::move(keyboard);
  commandTail_ = std::move(commandTail);
  serial_.Attach(CreateLink(LinkKind::Serial, -1));
}

std::unique_ptr<Link> FakePlatform::CreateLink(LinkKind kind, int descriptor) {
  line_->lastKind = kind;
  line_->lastDescriptor = descriptor;
  // Links made here share one line, so a later link goes on with the same bytes, carrier and
  // counters.
  return std::make_unique<FakeLink>(line_, fakeClock_);
}

void FakePlatform::WaitForInput(int64_t deadlineMs) {
  ++waits;
  serial_.Flush();  // as the real platform: collected output leaves before a wait
  console_->Show(screen_);
  const int64_t now = fakeClock_.SteadyMs();
  // Something is already there: no time passes.
  const bool keyReady = !keyboard_->keys.empty() && keyboard_->keys.front().atMs <= now;
  const bool byteReady = !line_->received.empty() ||
                         (!line_->incoming.empty() && line_->incoming.front().atMs <= now);
  if (keyReady || byteReady || hangup) return;
  // The clock jumps to the earliest event or the deadline. At 100 with deadline 600, a key at 250
  // and bytes at 180, it advances by 80.
  int64_t next = deadlineMs;
  if (!keyboard_->keys.empty()) next = std::min(next, keyboard_->keys.front().atMs);
  if (!line_->incoming.empty()) next = std::min(next, line_->incoming.front().atMs);
  if (line_->carrierDropAtMs > now) next = std::min(next, line_->carrierDropAtMs);
  if (next > now) fakeClock_.Advance(next - now);
}

void FakePlatform::Pause(int64_t untilMs) {
  ++pauses;
  serial_.Flush();  // as the real platform: collected output leaves before a wait
  console_->Show(screen_);
  // Keys, bytes and a hangup do not shorten a pause; a time already past leaves the clock alone.
  if (untilMs > fakeClock_.SteadyMs()) fakeClock_.Advance(untilMs - fakeClock_.SteadyMs());
}

void FakePlatform::WaitForKey(int64_t deadlineMs) {
  ++waits;
  serial_.Flush();  // as the real platform: collected output leaves before a wait
  console_->Show(screen_);
  const int64_t now = fakeClock_.SteadyMs();
  // Caller bytes and the carrier play no part here, so the clock may pass their times.
  if (hangup || (!keyboard_->keys.empty() && keyboard_->keys.front().atMs <= now)) return;
  int64_t next = deadlineMs;
  if (!keyboard_->keys.empty()) next = std::min(next, keyboard_->keys.front().atMs);
  if (next > now) fakeClock_.Advance(next - now);
}

void FakePlatform::WaitForCaller(int64_t deadlineMs) {
  ++waits;
  serial_.Flush();  // as the real platform: collected output leaves before a wait
  console_->Show(screen_);
  const int64_t now = fakeClock_.SteadyMs();
  const bool byteReady = !line_->received.empty() ||
                         (!line_->incoming.empty() && line_->incoming.front().atMs <= now);
  // The sysop's keys do not end this wait, even when one is due.
  if (hangup || byteReady) return;
  int64_t next = deadlineMs;
  if (!line_->incoming.empty()) next = std::min(next, line_->incoming.front().atMs);
  if (line_->carrierDropAtMs > now) next = std::min(next, line_->carrierDropAtMs);
  if (next > now) fakeClock_.Advance(next - now);
}

void FakePlatform::WaitForLineDrop(int64_t deadlineMs) {
  ++lineDropWaits;
  console_->Show(screen_);
  const int64_t now = fakeClock_.SteadyMs();
  // The drop time is checked as well as the flag, because the flag changes only when the link
  // catches up with the clock.
  const bool dropped = !line_->carrier || (line_->carrierDropAtMs >= 0 && line_->carrierDropAtMs <= now);
  if (hangup || dropped) return;
  int64_t next = deadlineMs;
  if (line_->carrierDropAtMs > now) next = std::min(next, line_->carrierDropAtMs);
  if (next > now) fakeClock_.Advance(next - now);
}

void FakePlatform::CallerTypes(int64_t afterMs, std::string bytes) {
  const int64_t at = fakeClock_.SteadyMs() + afterMs;
  auto& queue = line_->incoming;
  // upper_bound inserts after entries of the same time, so two calls for the same moment keep
  // their order: "a" then "b" arrives as "ab".
  auto it = std::upper_bound(queue.begin(), queue.end(), at,
                             [](int64_t t, const FakeLine::Arrival& a) { return t < a.atMs; });
  queue.insert(it, FakeLine::Arrival{at, std::move(bytes)});
}

void FakePlatform::SysopPresses(int64_t afterMs, std::string key) {
  const int64_t at = fakeClock_.SteadyMs() + afterMs;
  auto& queue = keyboard_->keys;
  auto it = std::upper_bound(queue.begin(), queue.end(), at,
                             [](int64_t t, const FakeConsole::Press& p) { return t < p.atMs; });
  queue.insert(it, FakeConsole::Press{at, std::move(key)});
}

std::vector<std::string> FakePlatform::SystemLogTexts() const {
  std::vector<std::string> texts;
  for (const SystemLogLine& line : systemLog) texts.push_back(line.text);
  return texts;
}

VirtualScreen FakePlatform::CallerScreen() const {
  VirtualScreen screen;
  AnsiInterpreter terminal;
  // The whole of sent is rendered from a blank screen at each call, so the cost grows with the
  // output.
  terminal.Write(screen, line_->sent);
  return screen;
}

bool LinkAsUser(uid_t user, gid_t group, const std::string& target, const std::string& linkPath) {
  if (geteuid() != 0) return false;
  // A child gives up root, so the test process keeps its own identity.
  const pid_t child = fork();
  if (child == 0) {
    // The user id goes last: once it is given up, the process may no longer change its groups.
    const bool made = setgroups(0, nullptr) == 0 && setgid(group) == 0 && setuid(user) == 0 &&
                      symlink(target.c_str(), linkPath.c_str()) == 0;
    // _exit skips the exit handlers and stream buffers copied from the parent.
    _exit(made ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ScratchDirectory::ScratchDirectory() {
  ForgetSpellingsAndDirectories();  // a new directory starts a new board: nothing carried over
  previous_ = std::filesystem::current_path().string();
  std::string pattern = (std::filesystem::temp_directory_path() / "lintelkit-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp writes the final name into the buffer, so it needs a writable, zero-terminated copy.
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) std::abort();
  path_ = buffer.data();
  // The working directory belongs to the whole process, so scratch directories must be nested, the
  // last made being the first destroyed.
  std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
  // The error_code forms do not throw on a file system error, which would end the program inside a
  // destructor.
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary);
  out << bytes;
}

std::string ScratchDirectory::Read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::stringstream all;
  // A file that cannot be opened reads as empty text; Exists tells the two apart.
  all << in.rdbuf();
  return all.str();
}

bool ScratchDirectory::Exists(const std::string& name) const {
  return std::filesystem::exists(path_ + "/" + name);
}

}  // namespace lintelkit::testing

// A platform for tests: a fake clock, a scripted caller and keyboard, and no sleeping. It
// needs the platform layer alone; a door on it is in fake_door.h.
#pragma once

#include <sys/types.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace lintelkit::testing {

// What the fake caller's line holds: bytes that arrive at given times, what the door sent,
// and the carrier. Times are readings of the fake clock's steady side (SteadyMs), which equal
// its wall readings until a test steps the wall clock.
struct FakeLine {
  struct Arrival {
    int64_t atMs;
    std::string bytes;
  };
  std::deque<Arrival> incoming;   // bytes not yet arrived, in time order
  std::string received;           // arrived and not yet taken by the door
  std::string sent;               // everything the door sent, in order
  int sends = 0;                  // link sends that carried bytes (writes to the line)
  bool carrier = true;
  int64_t carrierDropAtMs = -1;   // the carrier drops at this time (-1 never)
  int openAnswer = kFossilPresent;
  LinkFailure openFailure;        // what an open could not open (the line is not there)
  int opens = 0, closes = 0;
  int suspends = 0;               // closes of the port refresh, which keep the door's settings
  bool restored = false;          // the last close gave the board its line settings back
  Platform::LinkKind lastKind = Platform::LinkKind::Serial;
  int lastDescriptor = -1;
};

class FakeLink final : public Link {
 public:
  FakeLink(std::shared_ptr<FakeLine> line, const Clock& clock) : line_(std::move(line)), clock_(clock) {}
  int Open(const LinkOpenRequest& request) override;
  void Close() override;
  void Suspend() override;
  void Send(std::string_view bytes) override;
  bool ByteWaiting() override;
  uint8_t TakeByte() override;
  void FlushReceive() override;
  bool CarrierPresent() override;
  void SetDtr(bool on) override {}
  int WaitDescriptor() const override { return -1; }
  LinkFailure OpenFailure() const override { return line_->openFailure; }

 private:
  void Arrive();
  std::shared_ptr<FakeLine> line_;
  const Clock& clock_;
};

// The sysop's keyboard: keys pressed at given times (ScanKey for function keys).
class FakeConsole final : public SysopConsole {
 public:
  struct Press {
    int64_t atMs;
    std::string key;
  };
  explicit FakeConsole(const Clock& clock) : clock_(clock) {}
  bool Present() const override { return present; }
  void Show(const VirtualScreen& screen) override {
    ++shows;
    if (onShow) onShow(screen);
  }
  std::string TakeKey() override;
  int WaitDescriptor() const override { return -1; }
  Outcome RunShell() override;

  std::deque<Press> keys;
  bool present = true;
  int shows = 0;
  std::function<void(const VirtualScreen&)> onShow;  // sees the local screen at every Show
  int shellRuns = 0;
  bool shellWorks = true;

 private:
  const Clock& clock_;
};

class FakePlatform final : public Platform {
 public:
  explicit FakePlatform(std::string commandTail = "LOCAL");
  void WaitForInput(int64_t deadlineMs) override;
  void Pause(int64_t untilMs) override;  // moves the clock to untilMs
  void WaitForKey(int64_t deadlineMs) override;  // moves the clock to the next key or the deadline
  void WaitForCaller(int64_t deadlineMs) override;  // to the caller's next bytes or the deadline
  void WaitForLineDrop(int64_t deadlineMs) override;  // to the carrier's drop or the deadline
  bool HangupRequested() const override { return hangup; }
  std::string RootWarning() const override { return rootWarning; }
  std::unique_ptr<Link> CreateLink(LinkKind kind, int descriptor) override;

  FakeClock& fakeClock() { return fakeClock_; }
  FakeConsole& keyboard() { return *keyboard_; }
  FakeLine& line() { return *line_; }

  // Scripting, times in milliseconds after the clock's current (steady) reading.
  void CallerTypes(int64_t afterMs, std::string bytes);
  void SysopPresses(int64_t afterMs, std::string key);
  // What the caller's terminal shows: the bytes sent so far rendered by an ANSI interpreter.
  VirtualScreen CallerScreen() const;

  bool hangup = false;
  std::vector<std::string> toldSysop;  // the lines the door wrote for the sysop on standard error
  bool standardErrorIsCallerLine = false;  // TellSysop's lines then reach the system log alone
  std::string rootWarning;  // what RootWarning says (the door as root in another's directory)
  struct SystemLogLine {
    std::string text;
    LogPriority priority;
  };
  std::vector<SystemLogLine> systemLog;  // the lines the door sent to the system log
  // The system log's texts alone, in order.
  std::vector<std::string> SystemLogTexts() const;
  int waits = 0;
  int pauses = 0;
  int lineDropWaits = 0;  // waits of WaitForLineDrop

 protected:
  void LogToSystem(std::string_view line, LogPriority priority) override {
    systemLog.push_back({std::string(line), priority});
  }
  bool WriteSysopLine(std::string_view line) override {
    if (standardErrorIsCallerLine) return false;
    toldSysop.emplace_back(line);
    return true;
  }

 private:
  FakeClock fakeClock_;
  FakeConsole* keyboard_ = nullptr;
  std::shared_ptr<FakeLine> line_ = std::make_shared<FakeLine>();
};

// Makes a symbolic link at linkPath to target as another user would: a child process that takes
// the user's and group's identity (with no further groups) makes it. A link planted by someone
// else; false when that cannot be done here (the tests do not run as root).
bool LinkAsUser(uid_t user, gid_t group, const std::string& target, const std::string& linkPath);

// Makes a scratch directory for a test and changes into it; returns to the old one and
// removes it on destruction.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_;
};

}  // namespace lintelkit::testing

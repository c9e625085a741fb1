// What the door runs on: clock, local screen, console device, sysop's terminal, caller's link,
// command tail, and the one blocking wait for input.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/ansi_interpreter.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/program_names.h"
#include "platform/root_warning.h"
#include "platform/serial_driver.h"
#include "platform/system_log.h"
#include "platform/virtual_screen.h"

namespace lintelkit {

// The platform services the framework calls. The real one waits with poll(); the tests'
// fake one advances its fake clock to the next scripted event instead.
class Platform {
 public:
  virtual ~Platform() = default;

  Clock& clock() { return *clock_; }
  VirtualScreen& screen() { return screen_; }
  SysopConsole& console() { return *console_; }
  SerialDriver& serial() { return serial_; }
  const std::string& commandTail() const { return commandTail_; }
  // An environment variable's value ("" when unset): the framework reads the environment
  // here, as it reads the time from clock().
  virtual std::string Environment(std::string_view name) const { return EnvironmentValue(name); }

  // Writes bytes to the console device "CONS:" at the local cursor.
  void WriteConsole(std::string_view bytes) { cons_.Write(screen_, bytes); }
  AnsiInterpreter& consoleDevice() { return cons_; }

  // Every deadline of a wait is a reading of the steady clock (Clock::SteadyMs), which no step
  // of the system's clock moves.

  // Blocks until a byte from the caller or a local key may be waiting, a hang-up or
  // termination signal arrived, or the clock reaches deadlineMs.
  // Shows the local screen on the sysop's terminal first.
  virtual void WaitForInput(int64_t deadlineMs) = 0;

  // Waits until the clock reaches untilMs whatever arrives meanwhile (waiting input stays
  // waiting): the timed waits that must not end early. Shows the local screen first. The
  // real platform sleeps; the tests' fake one moves its clock.
  virtual void Pause(int64_t untilMs) {
    if (console_) console_->Show(screen_);
    const int64_t left = untilMs - clock().SteadyMs();
    if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
  }

  // Waits until a local key may be waiting, a hang-up or termination arrived, or the clock
  // reaches deadlineMs; bytes from the caller do not end it (they stay waiting). The timed
  // waits that a key may cut short use it.
  virtual void WaitForKey(int64_t deadlineMs) = 0;

  // Waits until a byte from the caller may be waiting, a hang-up or termination arrived, or
  // the clock reaches deadlineMs; local keys do not end it (they stay waiting). The ANSI
  // probe's wait for the terminal's answer uses it. A platform without its own takes the
  // wait for input (a waiting key then ends it too).
  virtual void WaitForCaller(int64_t deadlineMs) { WaitForInput(deadlineMs); }

  // Waits until the caller's line is gone (its other end closed it, the carrier dropped), a
  // hang-up or termination arrived, or the clock reaches deadlineMs; what the caller or the
  // sysop types meanwhile neither ends it nor is taken. The steps of a wait for another node's
  // lock use it. A platform without its own pauses.
  virtual void WaitForLineDrop(int64_t deadlineMs) { Pause(deadlineMs); }

  // A hang-up (SIGHUP) or termination (SIGTERM) reached the door.
  virtual bool HangupRequested() const = 0;

  // Tells the sysop one line: always in the system log, and on standard error too (the
  // program's name in front) unless standard error is the caller's line, where nothing but
  // the call may go. Once start-up knows the node, the line begins with "node N: ".
  // Returns whether standard error carried it.
  bool TellSysop(std::string_view line, LogPriority priority = LogPriority::Error) {
    std::string text = sysopLineNode_ > 0 ? "node " + std::to_string(sysopLineNode_) + ": " : "";
    text.append(line);
    LogToSystem(text, priority);
    return WriteSysopLine(text);
  }
  // The node that the sysop's lines name from now on (0: none).
  void NameNodeInSysopLines(int node) { sysopLineNode_ = node; }

  // The warning for a door run as root in a directory another user owns (the current one,
  // where it makes its files), or "" (RootInOthersDirectoryWarning).
  virtual std::string RootWarning() const { return RootInOthersDirectoryWarning("."); }

  // Makes the driver for the caller's line the drop file and command line name.
  enum class LinkKind { Serial, Stdio, Socket };
  virtual std::unique_ptr<Link> CreateLink(LinkKind kind, int descriptor) = 0;

  // Replaces the sysop's terminal (an attached console takes over a null one).
  void SetConsole(std::unique_ptr<SysopConsole> console) { console_ = std::move(console); }

  // Start-up tells the node number, and whether the caller is on standard input and output,
  // as soon as the drop file has been read. Only then may the door's own terminal become the
  // sysop's screen (when the caller is not on it), and a platform without a sysop's terminal
  // may listen for an attachable console of that node (the Linux platform does both); by
  // default nothing happens.
  virtual void NodeKnown(int node, bool callerOnStandardIo) { (void)node; (void)callerOnStandardIo; }

 protected:
  // TellSysop's two ways out: the system log (syslog(3) unless a platform keeps the lines
  // itself, as the tests' does), and standard error, which by default (no standard error to
  // speak of) is not written; returns whether the line was written there.
  virtual void LogToSystem(std::string_view line, LogPriority priority) { WriteSystemLog(line, priority); }
  virtual bool WriteSysopLine(std::string_view line) { (void)line; return false; }

  Clock* clock_ = nullptr;
  std::unique_ptr<SysopConsole> console_;
  VirtualScreen screen_;
  AnsiInterpreter cons_;
  SerialDriver serial_;
  std::string commandTail_;
  int sysopLineNode_ = 0;  // the node TellSysop's lines name (0: not known yet)
};

// Whether word is one of the blank-separated words of a command tail (exactly, so that a
// configuration path under /usr/local or /srv/fdoors holds no switch).
bool TailHasWord(std::string_view tail, std::string_view word);

// The Linux platform: system clock, the sysop's terminal when there is one, the command
// tail made of argv[1..] joined by blanks and upper-cased, SIGHUP/SIGTERM caught,
// SIGPIPE ignored.
std::unique_ptr<Platform> MakeLinuxPlatform(int argc, char** argv);

}  // namespace lintelkit

// The sysop's terminal's output: what curses writes for it, passed on without ever making
// the door wait for a terminal that does not read (a stalled connection, a stopped window).
#pragma once

#include <string>
#include <string_view>

#include "platform/owned_fd.h"

namespace lintelkit {

// Curses writes to one descriptor and waits until all of it is taken. While Capture runs a
// drawing step, that descriptor number is turned to a pipe; afterwards what came through is
// sent on to the terminal as far as it takes bytes now, the rest kept for later. When more
// than kMaxWaiting bytes are owed, the terminal is taken as stalled: they are dropped, and
// once it takes bytes again the caller is told to draw everything again.
class TerminalOutput {
 public:
  static constexpr size_t kMaxWaiting = 64 * 1024;

  // descriptor: the one curses writes to (the terminal's, while nothing is captured).
  explicit TerminalOutput(int descriptor);
  ~TerminalOutput();
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  template <typename Step>
  void Capture(Step step) {
    Divert();
    step();
    Restore();
    Pass();
  }
  void Append(std::string_view bytes);  // bytes of our own for the terminal, in order
  // Sends what is owed as far as the terminal takes it now; true when nothing is owed any
  // more and the terminal can take a screen. repaint turns true when bytes were dropped and
  // the terminal must be drawn anew.
  bool Ready(bool& repaint);
  // Sends what is owed, waiting at most waitMs in all for the terminal to take it; the rest
  // is dropped (the door is ending, or a shell takes the terminal over).
  void Finish(int waitMs);
  bool Gone() const { return gone_; }  // the terminal has hung up
  // Bytes or a whole screen are owed: a wait should also end when the terminal has room.
  bool Owed() const { return !gone_ && (!waiting_.empty() || dropped_); }
  int RoomDescriptor() const { return writer_.Get(); }  // writable when the terminal has room

 private:
  void Divert();
  void Restore();
  void Pass();

  int descriptor_;
  bool closeOnExec_ = false;  // the descriptor had FD_CLOEXEC, given back on Restore
  OwnedFd saved_;             // the terminal, to put back in the descriptor's place
  OwnedFd writer_;            // the terminal opened anew without blocking (else saved_'s copy)
  OwnedFd pipeRead_, pipeWrite_;
  std::string waiting_;       // bytes for the terminal it has not taken yet
  bool dropped_ = false;      // bytes were dropped; the terminal is owed a whole screen
  bool gone_ = false;
  bool diverted_ = false;
};

}  // namespace lintelkit

// The console device "CONS:": renders what the door writes to it on the virtual screen,
// as an ANSI.SYS driver does.
#pragma once

#include <string>
#include <string_view>

#include "platform/virtual_screen.h"

namespace lintelkit {

// Understands cursor position (H, f), cursor moves (A B C D), save and restore (s u),
// erase display (2J, with home), erase line (K), SGR 0 1 5 7 30-37 40-47, CR, LF, BS, TAB and BEL.
// Any other escape sequence is consumed without effect. Every other byte is shown as its glyph.
// What it draws stays inside the screen's text window: an erase of the display clears the
// window's rows and homes to its top, and glyphs and line erases on rows outside it draw
// nothing (the local screen's rows 24 and 25 are the sysop's status line).
class AnsiInterpreter {
 public:
  void Write(VirtualScreen& screen, std::string_view bytes);
  void Reset();

 private:
  enum class State { Text, Escape, Csi };
  void Execute(VirtualScreen& screen, char final);
  void SelectGraphicRendition(VirtualScreen& screen);
  State state_ = State::Text;
  std::string params_;
  int savedRow_ = 1, savedCol_ = 1;
};

}  // namespace lintelkit

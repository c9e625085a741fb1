// The sysop's terminal: shows the virtual screen and gives the local keyboard's keys.
#pragma once

#include <memory>
#include <string>

#include "platform/virtual_screen.h"

namespace lintelkit {

// Keys come as the PC keyboard gives them: one character for an ordinary key,
// or the character 0 followed by the scan code for a function or cursor key.
namespace scan {
inline constexpr unsigned char F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40,
                               F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44;
inline constexpr unsigned char Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D,
                               End = 0x4F, Down = 0x50, PgDn = 0x51, Ins = 0x52, Del = 0x53;
inline constexpr unsigned char AltX = 0x2D, AltN = 0x31;
}  // namespace scan
inline std::string ScanKey(unsigned char code) { return std::string(1, '\0') + char(code); }

class SysopConsole {
 public:
  virtual ~SysopConsole() = default;
  virtual bool Present() const = 0;                    // a sysop is looking at this console
  virtual void Show(const VirtualScreen& screen) = 0;  // bring the terminal up to date
  virtual std::string TakeKey() = 0;                   // "" when no key is waiting
  virtual int WaitDescriptor() const = 0;              // readable when a key arrives; -1 none
  // A key already read from the terminal is waiting, so a wait must not block on the descriptor.
  virtual bool KeyWaiting() const { return false; }
  // Hands the terminal to a command interpreter and takes it back afterwards.
  // Returns false (with a reason) when no shell can run on this console.
  virtual bool RunShell(std::string& reason) = 0;
};

// No sysop terminal: the screen is kept but not shown, and no key ever arrives.
std::unique_ptr<SysopConsole> MakeNullConsole();
// The terminal the door was started from, or the device named by <prefix>_CONSOLE,
// rendered with ncurses. Returns nullptr when there is no usable terminal.
std::unique_ptr<SysopConsole> MakeTerminalConsole();
// The same, when standard input and output may carry the caller: then only the device named
// by <prefix>_CONSOLE can be the sysop's terminal.
std::unique_ptr<SysopConsole> MakeTerminalConsole(bool stdioCarriesCaller);

}  // namespace lintelkit

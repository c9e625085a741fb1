// The attachable sysop console: a door without a sysop's terminal listens on a Unix socket
// of its node, and trivolant-console shows the local screen and sends the sysop's keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/platform.h"
#include "platform/virtual_screen.h"

namespace lintelkit {

// What travels between the door and an attached console: frames of a type byte, the
// payload's length as 16 bits little-endian, and the payload.
namespace console_wire {
inline constexpr char kScreen = 'S';     // door to console: the whole local screen (EncodeScreen)
inline constexpr char kRefused = 'N';    // door to console: why the attach is refused; then closed
inline constexpr char kEnded = 'E';      // door to console: the door is ending; then closed
inline constexpr char kShell = 'X';      // door to console: run a shell on your terminal now
inline constexpr char kKey = 'K';        // console to door: one key as the PC keyboard gives it
inline constexpr char kShellDone = 'R';  // console to door: "1" the shell ran, or "0" and why not
inline constexpr size_t kMaxPayload = 8192;
// Ctrl-]: the key that detaches the console and leaves the call running.
inline constexpr char kDetachKey = 0x1D;
// 80 x 25 cells (character, attribute) row by row, then cursor row, column and visibility.
inline constexpr size_t kScreenPayload = VirtualScreen::kRows * VirtualScreen::kCols * 2 + 3;

std::string Frame(char type, std::string_view payload);

enum class Parse { Incomplete, Whole, Broken };
// Takes the first frame off the front of buffer when it is complete.
Parse TakeFrame(std::string& buffer, char& type, std::string& payload);

std::string EncodeScreen(const VirtualScreen& screen);
// Copies a screen frame's cells and cursor into replica; false when the payload is no screen.
bool DecodeScreen(std::string_view payload, VirtualScreen& replica);
}  // namespace console_wire

// The directory of the consoles' sockets: TRIVOLANT_CONSOLE_DIR, or the current directory.
std::string ConsoleSocketDirectory();
// The socket of a node in that directory: "<directory>/trivolant-node<N>.sock".
std::string ConsoleSocketPath(const std::string& directory, int node);

// Listens for consoles of the node in directory. The directory must belong to the door's
// user or root and be writable by nobody else (a sticky one included); the socket is made with
// owner-only access and removed when the console goes. Only the door's user and root may
// attach, one console at a time: a second attach is refused while one is attached.
// Returns nullptr (with the reason in whyNot) when it cannot listen.
std::unique_ptr<SysopConsole> MakeSocketConsole(const std::string& directory, int node,
                                                std::string* whyNot = nullptr);

// Gives a platform that has no sysop's terminal (its console shows nothing and reads no
// keyboard) an attachable console for the node; leaves a real terminal alone. When it cannot
// listen, it tells the sysop why (TellSysop).
void AttachSocketConsoleIfNeeded(Platform& platform, int node);

}  // namespace lintelkit

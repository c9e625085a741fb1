// The attachable console's messages: the frames a door and a console client exchange over
// the node's Unix socket. Door and client share this header and need nothing else of each other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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
inline constexpr char kVersion = 'V';    // door to console, first: the protocol's version (kProtocolVersion)
inline constexpr char kBell = 'B';       // door to console: the local beep sounded
// The version this door and console speak. A later one adds frame types (which an earlier
// console passes over) and changes this number only when a frame it knows changes meaning.
inline constexpr std::string_view kProtocolVersion = "1";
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

// Where a door listens and a console looks (the program's names, program_names.h): the
// directory $<prefix>_CONSOLE_DIR, or the current directory.
std::string ConsoleSocketDirectory();
// The socket of a node in that directory: "<directory>/<socketName>-node<N>.sock".
std::string ConsoleSocketPath(const std::string& directory, int node);

}  // namespace lintelkit

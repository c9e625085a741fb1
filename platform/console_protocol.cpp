// The attachable console's frames: framing, and the local screen as a frame's payload.
#include "platform/console_protocol.h"

#include <cstdint>

#include "platform/program_names.h"

namespace lintelkit {

namespace console_wire {

// The length goes low byte first: a screen payload of 4003 bytes (0x0FA3) is sent as A3 0F. It is
// not checked here, so callers must stay within kMaxPayload, beyond which TakeFrame answers
// Broken.
std::string Frame(char type, std::string_view payload) {
  std::string frame;
  frame.reserve(payload.size() + 3);
  frame += type;
  frame += static_cast<char>(payload.size() & 0xFF);
  frame += static_cast<char>((payload.size() >> 8) & 0xFF);
  frame.append(payload);
  return frame;
}

// Meant to be called again until it stops returning Whole, since one read may bring several frames
// or part of one. Otherwise buffer, type and payload stay unchanged, so a Broken buffer remains
// Broken.
Parse TakeFrame(std::string& buffer, char& type, std::string& payload) {
  if (buffer.size() < 3) return Parse::Incomplete;
  // Without the uint8_t casts a length byte from 0x80 up could be sign-extended and spoil the sum.
  const size_t length = static_cast<uint8_t>(buffer[1]) | (static_cast<size_t>(static_cast<uint8_t>(buffer[2])) << 8);
  // Tested before waiting for the payload, so an oversized length is refused as soon as three
  // bytes are in.
  if (length > kMaxPayload) return Parse::Broken;
  if (buffer.size() < 3 + length) return Parse::Incomplete;
  type = buffer[0];
  payload.assign(buffer, 3, length);
  buffer.erase(0, 3 + length);
  return Parse::Whole;
}

// The cell order here must match the loops in DecodeScreen, as no position is sent with a cell.
std::string EncodeScreen(const VirtualScreen& screen) {
  std::string payload;
  payload.reserve(kScreenPayload);
  for (int row = 1; row <= VirtualScreen::kRows; ++row) {
    for (int col = 1; col <= VirtualScreen::kCols; ++col) {
      const Cell cell = screen.ReadCell(row, col);
      payload += static_cast<char>(cell.ch);
      payload += static_cast<char>(cell.attr);
    }
  }
  payload += static_cast<char>(screen.CursorRow());
  payload += static_cast<char>(screen.CursorCol());
  payload += static_cast<char>(screen.CursorVisible() ? 1 : 0);
  return payload;
}

bool DecodeScreen(std::string_view payload, VirtualScreen& replica) {
  // The exact size is what keeps every index below within the payload, so this test must come
  // first.
  if (payload.size() != kScreenPayload) return false;
  size_t at = 0;
  for (int row = 1; row <= VirtualScreen::kRows; ++row) {
    for (int col = 1; col <= VirtualScreen::kCols; ++col) {
      const Cell cell{static_cast<uint8_t>(payload[at]), static_cast<uint8_t>(payload[at + 1])};
      at += 2;
      if (!(replica.ReadCell(row, col) == cell)) replica.PutCell(row, col, cell);
    }
  }
  // After 2000 cells of two bytes, at is 4000, and the last three bytes are row, column and
  // visibility.
  replica.SetCursor(static_cast<uint8_t>(payload[at]), static_cast<uint8_t>(payload[at + 1]));
  replica.ShowCursor(payload[at + 2] != 0);
  return true;
}

}  // namespace console_wire

std::string ConsoleSocketDirectory() {
  const std::string directory = EnvironmentValue(ProgramVariable("CONSOLE_DIR"));
  return !directory.empty() ? directory : ".";
}

// An empty directory means the current one, which also makes back() valid. Door and client must
// both build the path here to meet at the same socket; node 3 in "run" gives "run/", the socket
// name and "-node3.sock".
std::string ConsoleSocketPath(const std::string& directory, int node) {
  std::string path = directory.empty() ? "." : directory;
  if (path.back() != '/') path += '/';
  return path + CurrentProgramNames().socketName + "-node" + std::to_string(node) + ".sock";
}

}  // namespace lintelkit

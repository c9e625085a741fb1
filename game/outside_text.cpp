// Text that came from outside the door (the board's drop file, the caller's keys, files other
// programs wrote) made safe to show on a screen and to store in the game's files.
#include <string>

#include "game/game.h"

namespace trivolant {

std::string SafeText(std::string_view text) {
  std::string safe(text);
  for (char& ch : safe) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) ch = ' ';
  }
  return safe;
}

std::string CallerName() { return SafeText(lintelkit::door.call.UserName); }

namespace {
void MakeSafe(std::string& text) {
  for (char& ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) ch = ' ';
  }
}
}  // namespace

void MakeNamesSafe(PlayerRecord& record) {
  MakeSafe(record.First);
  MakeSafe(record.Last);
  MakeSafe(record.FullName);
}

PlayerRecord WithSafeNames(PlayerRecord record) {
  MakeNamesSafe(record);
  return record;
}

}  // namespace trivolant
